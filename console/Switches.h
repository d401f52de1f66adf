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
  bool Recurse = false;
  bool CopyCreation = false;
  bool CopyAccess = false;
  bool ListOnly = false;
  bool Quiet = false;
  bool Help = false;
  // The run's journal: the user's journal folder, unless /J names a file or /N turns it off.
  std::optional<std::string> JournalFile;
  bool NoJournal = false;
  // /U restores the newest journal of the folder not yet restored, /U:journal that one.
  bool Restore = false;
  std::optional<std::string> RestoreJournal;
};

// The one-line synopsis that follows every switch error.
extern const char* const UsageLine;
// What /? prints, one line each.
const std::vector<std::string>& UsageText();

// The items after the program's name. On a wrong item, the reason and nothing else.
struct SwitchReading {
  Switches Value;
  std::optional<std::string> Error;
};
SwitchReading ReadSwitches(const std::vector<std::string>& items);

}  // namespace chronoset::console
