// The console program's switches, read from the items of its command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace chronoset::console {

struct Switches {
  // Missing: the current date or time, as the window starts with.
  std::optional<std::string> DateText;
  std::optional<std::string> TimeText;
  std::string WildcardText = "*.*";
  // Missing: the current directory.
  std::optional<std::string> Directory;
  // The new time from this file's last-write time.
  std::optional<std::string> ReferenceFile;
  // Each file's own last-write time moved by this signed offset.
  std::optional<std::string> ShiftText;
  // Each file's time from its own date: "name", "taken" (a picture's date taken, a movie's
  // creation time) or "taken,name" (that, else the name).
  std::optional<std::string> FileDateText;
  // Each entry's times from its counterpart below this other directory.
  std::optional<std::string> MatchFrom;
  // Where the date stands in the names, in the date settings' letters (yyyy MM dd HH mm ss).
  std::optional<std::string> NameLayoutText;
  // Names not to take: a pattern that ends in a backslash names directories not entered.
  std::optional<std::string> ExcludeText;
  // Which entries are targets: F files, D directories, FD both, D and FD with ":pattern".
  std::optional<std::string> EntriesText;
  // Each directory gets the newest last-write time inside it.
  bool NewestInside = false;
  // Only entries last written before, and on or after, these moments.
  std::optional<std::string> BeforeText, SinceText;
  bool Recurse = false;
  bool CopyCreation = false;
  bool CopyAccess = false;
  // Only the times /C and /A ask for are set.
  bool KeepWriteTime = false;
  // A typed local time is converted with today's offset, as the windows do.
  bool TodaysOffset = false;
  bool ListOnly = false;
  bool Quiet = false;
  bool Help = false;
  // The run's journal: the user's journal folder, unless /J names a file or /N turns it off.
  std::optional<std::string> JournalFile;
  bool NoJournal = false;
  // A record of every entry the run is done with, for scripts: CSV or JSON Lines.
  std::optional<std::string> ReportFile;
  // /U restores the newest journal of the folder not yet restored, /U:journal that one.
  bool Restore = false;
  std::optional<std::string> RestoreJournal;
  // The context menu of files and folders of the current user: added (or moved to this program's folder),
  // or taken away.
  bool AddMenu = false;
  bool RemoveMenu = false;
  // At the end, a key is waited for where the program has its console window to itself.
  bool Pause = false;
};

// The synopsis that follows every switch error, one line each.
const std::vector<std::string>& UsageLines();
// What /? prints, one line each.
const std::vector<std::string>& UsageText();

// The items of a command line after the program's name, as the windows split it, except that
// an item of quotes alone ("") is kept as an empty item: a script's unset variable must not
// vanish and leave the current directory in its place.
std::vector<std::string> CommandLineItems(const std::string& commandLine);

// On a wrong item, the reason and nothing else.
struct SwitchReading {
  Switches Value;
  std::optional<std::string> Error;
};
SwitchReading ReadSwitches(const std::vector<std::string>& items);

}  // namespace chronoset::console
