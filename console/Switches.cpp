#include "console/Switches.h"

#include <cctype>
#include <set>

#include "console/TimeChoice.h"
#include "console/Version.h"
#include "engine/FileServices.h"

namespace chronoset::console {

const std::vector<std::string>& UsageLines() {
  static const std::vector<std::string> lines = {
      "CHRONCL [/D:date] [/T:time] [/R:file | /O:offset | /I | /F:source [/P:layout] | /M:tree|record]",
      "        [/W:patterns] [/X:patterns] [/E:entries] [/B:moment] [/Y:moment] [/S] [/C] [/A] [/K]",
      "        [/Z] [/L] [/Q] [/J:journal | /N] [/REPORT:file] [/PAUSE] [directory]",
      "CHRONCL /U[:journal] [/L] [/Q] [/REPORT:file] [/PAUSE]",
      "CHRONCL /ADDMENU | /REMOVEMENU [/PAUSE]",
  };
  return lines;
}

const std::vector<std::string>& UsageText() {
  static const std::vector<std::string> text = [] {
    std::vector<std::string> lines = {
        "Chronoset " CHRONOSET_VERSION
        ": sets the last-write date and time of the files in a directory that match a pattern.",
        "",
    };
    lines.insert(lines.end(), UsageLines().begin(), UsageLines().end());
    lines.insert(lines.end(), {
      "",
      "  /D:date     the new date, as the system's date settings write it or as 2024-02-01,",
      "              or a whole moment such as 2024-02-01T21:05:06Z (default: today)",
      "  /T:time     the new time, as the system's time settings write it or as 21:05:06.5",
      "              (default: now)",
      "  /R:file     the new time is this file's last-write time",
      "  /O:offset   each file's own last-write time moved by a signed offset: +1h, -1d2h30m,",
      "              +90s, -0.5s or -01:30:00; with /R, /F or /M, the time they give moved",
      "  /F:source   each file's time from the file itself: name (the date in its name),",
      "              taken (a picture's date taken, a movie's creation time) or taken,name",
      "              (that, else the name); a file without one keeps its times; sidecar",
      "              before them or alone: the date in its sidecar (a photo export's JSON,",
      "              an editor's XMP) first: /F:sidecar,taken,name",
      "              taken:local reads a movie header's time as the camera's local time",
      "  /M:tree     each entry's times from its counterpart in this other directory tree:",
      "              the same path below it, else the same path with another extension, else",
      "              the same name anywhere in it; one counterpart or none is taken",
      "  /M:record   the same from a saved record of times: a report (.csv or .jsonl) of /L",
      "  /P:layout   where the date stands in the names, as yyyyMMdd_HHmmss (yyyy MM dd HH mm",
      "              ss, other text as it is); a name with a date alone gets 12:00",
      "  /W:pattern  the file names to change (default: *.*); several: /W:*.jpg;*.heic",
      "  /X:pattern  names not to change; one that ends in \\ names directories not entered:",
      "              /X:node_modules\\;*.tmp",
      "  /E:entries  F files (default), D directories, FD both; directories by a pattern of",
      "              their own: /E:D:2024*. A directory is set after everything inside it",
      "  /I          each directory gets the newest last-write time directly inside it",
      "              (implies /E:D)",
      "  /B:moment   only entries last written before the moment: 2024-02-01, 2024-02-01T21:05,",
      "              with Z or +01:00, or an age before the start: 7d, 12h, 1d12h, 30m",
      "  /Y:moment   only entries last written on or after the moment (as /B)",
      "  /S          the directories below the directory too, as many as there are",
      "  /C          the new time as creation time too",
      "  /A          the new time as last-access time too",
      "  /K          keep the last-write time: set only what /C and /A ask for",
      "  /Z          convert the local time with today's offset, as the windows do, not with",
      "              the offset in force on the date",
      "  /L          list only: check, search and open as a change would, set no time",
      "  /Q          quiet: no progress line, no message when every file was changed",
      "  /J:journal  the journal of the run in this new file (default: one in",
      "              %LOCALAPPDATA%\\Chronoset\\Journal, the newest 20 kept)",
      "  /N          no journal",
      "  /REPORT:file",
      "              a record of every entry in this file, replaced: CSV for a .csv name,",
      "              JSON Lines for .jsonl; csv:file or jsonl:file for any other name",
      "  /U          undo the newest run not yet undone: put back the times it replaced;",
      "              this undoes the windows' runs (CHRONS32) too",
      "  /U:journal  undo the run of this journal; with /L, list what would be put back",
      "  directory   where to change (default: the current directory)",
      "",
      "CHRONCL /ADDMENU | CHRONCL /REMOVEMENU",
      "  /ADDMENU    add \"Change time stamps...\" (files, folders) and \"Undo the last",
      "              time-stamp change\" (folders) to the context menu, for this user; again",
      "              from another folder, they start the programs there",
      "  /REMOVEMENU take them away",
      "  /PAUSE      at the end, wait for a key where the program has its console to itself",
      "",
      "Switches may begin with / or -, in either case; each may be given once.",
      "",
      "Exit status:",
      "  0  every matched file changed",
      "  1  some or none changed (also a run broken off by a system error)",
      "  2  the input was refused (date, time, directory, drive, pattern, reference file or",
      "     offset), or the switches were wrong",
      "  4  no file matched",
      "Exit status of /U: 0 every recorded file is back, 1 not every one, 2 no journal to read",
      "  (none left, or it is in use by another restore or its run)",
    });
    return lines;
  }();
  return text;
}

namespace {

// MaybeValue allows the bare switch and the one with a value, but not a colon with nothing after
// it: /U and /U:file pass, "/U:" does not.
enum class Takes { Nothing, Value, MaybeValue };

// One switch: its name (the letters after / or -), whether a value follows a colon, and what
// it sets. A new switch is one more row.
struct SwitchSpec {
  // In upper case, because SpecOf raises the typed name before it compares. ConflictOf tests these
  // same spellings, so a renamed row must be changed there too.
  const char* Name;
  Takes Value;
  // A plain function pointer, so the lambdas in the table cannot capture anything; all they change
  // is the Switches passed in.
  void (*Set)(Switches&, std::string value);
};

const SwitchSpec Specs[] = {
    {"D", Takes::Value, [](Switches& s, std::string v) { s.DateText = std::move(v); }},
    {"T", Takes::Value, [](Switches& s, std::string v) { s.TimeText = std::move(v); }},
    {"W", Takes::Value, [](Switches& s, std::string v) { s.WildcardText = std::move(v); }},
    {"R", Takes::Value, [](Switches& s, std::string v) { s.ReferenceFile = std::move(v); }},
    {"O", Takes::Value, [](Switches& s, std::string v) { s.ShiftText = std::move(v); }},
    {"F", Takes::Value, [](Switches& s, std::string v) { s.FileDateText = std::move(v); }},
    {"P", Takes::Value, [](Switches& s, std::string v) { s.NameLayoutText = std::move(v); }},
    {"M", Takes::Value, [](Switches& s, std::string v) { s.MatchFrom = std::move(v); }},
    {"S", Takes::Nothing, [](Switches& s, std::string) { s.Recurse = true; }},
    {"C", Takes::Nothing, [](Switches& s, std::string) { s.CopyCreation = true; }},
    {"A", Takes::Nothing, [](Switches& s, std::string) { s.CopyAccess = true; }},
    {"K", Takes::Nothing, [](Switches& s, std::string) { s.KeepWriteTime = true; }},
    {"Z", Takes::Nothing, [](Switches& s, std::string) { s.TodaysOffset = true; }},
    {"L", Takes::Nothing, [](Switches& s, std::string) { s.ListOnly = true; }},
    {"Q", Takes::Nothing, [](Switches& s, std::string) { s.Quiet = true; }},
    {"J", Takes::Value, [](Switches& s, std::string v) { s.JournalFile = std::move(v); }},
    {"N", Takes::Nothing, [](Switches& s, std::string) { s.NoJournal = true; }},
    {"U", Takes::MaybeValue, [](Switches& s, std::string v) {
       s.Restore = true;
       if (!v.empty()) s.RestoreJournal = std::move(v);
     }},
    {"X", Takes::Value, [](Switches& s, std::string v) { s.ExcludeText = std::move(v); }},
    {"E", Takes::Value, [](Switches& s, std::string v) { s.EntriesText = std::move(v); }},
    {"I", Takes::Nothing, [](Switches& s, std::string) { s.NewestInside = true; }},
    {"B", Takes::Value, [](Switches& s, std::string v) { s.BeforeText = std::move(v); }},
    {"Y", Takes::Value, [](Switches& s, std::string v) { s.SinceText = std::move(v); }},
    // Spelled out: a registry write is not one letter a typo could give.
    {"ADDMENU", Takes::Nothing, [](Switches& s, std::string) { s.AddMenu = true; }},
    {"REMOVEMENU", Takes::Nothing, [](Switches& s, std::string) { s.RemoveMenu = true; }},
    {"PAUSE", Takes::Nothing, [](Switches& s, std::string) { s.Pause = true; }},
    {"REPORT", Takes::Value, [](Switches& s, std::string v) { s.ReportFile = std::move(v); }},
    {"?", Takes::Nothing, [](Switches& s, std::string) { s.Help = true; }},
};

// Quotes are gone by now, so a directory whose name begins with - must be written as .\-name to be
// taken as one. An empty item is no switch and goes on to be the directory.
bool IsSwitch(const std::string& item) { return !item.empty() && (item[0] == '/' || item[0] == '-'); }

std::string Upper(std::string text) {
  // The cast is needed because toupper is undefined for negative values, which a plain char can
  // hold for bytes above 127.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

const SwitchSpec* SpecOf(const std::string& name) {
  // The whole name must match: /LQ is not /L and /Q together but an unknown switch. The pointer
  // leads into the static table and stays valid.
  const std::string upper = Upper(name);
  for (const SwitchSpec& spec : Specs) {
    if (upper == spec.Name) return &spec;
  }
  return nullptr;
}

// Combinations that cannot mean one thing.
std::optional<std::string> ConflictOf(const Switches& s, const std::set<std::string>& given) {
  const std::variant<TimeChoice, std::string> chosen = ChooseTime(s);
  if (const std::string* conflict = std::get_if<std::string>(&chosen)) return *conflict;
  const TimeChoice& choice = std::get<TimeChoice>(chosen);
  if (s.NameLayoutText && s.FileDateText && (*s.FileDateText == "taken" || *s.FileDateText == "taken:local")) {
    return "/P gives the layout of the date in the names: it cannot go with /F:taken";
  }
  // With /F, /Z is how the files' own local times are read.
  if (s.TodaysOffset && !std::holds_alternative<source::Typed>(choice) &&
      !std::holds_alternative<source::OwnDate>(choice)) {
    return "/Z converts a typed local time: it cannot go with /R, /O or /M";
  }
  if (s.KeepWriteTime && !s.CopyCreation && !s.CopyAccess) return "/K keeps the last-write time: give /C or /A";
  if (s.JournalFile && s.NoJournal) return "/J and /N exclude each other";
  if (s.AddMenu || s.RemoveMenu) {
    const char* const own = s.AddMenu ? "ADDMENU" : "REMOVEMENU";
    for (const std::string& name : given) {
      if (name != own && name != "PAUSE") return std::string("/") + own + " takes no other switch but /PAUSE: /" + name;
    }
    if (s.Directory) return std::string("/") + own + " takes no other switch but /PAUSE: " + *s.Directory;
  }
  // A restore takes its times from the journal; the run's switches would mean nothing there.
  if (s.Restore) {
    for (const std::string& name : given) {
      if (name != "U" && name != "L" && name != "Q" && name != "PAUSE" && name != "REPORT") {
        return "/U takes no other switch but /L, /Q, /REPORT and /PAUSE: /" + name;
      }
    }
    if (s.Directory) return "/U takes no other switch but /L, /Q, /REPORT and /PAUSE: " + *s.Directory;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> CommandLineItems(const std::string& commandLine) {
  std::vector<std::string> items = chronoset::CommandLineItems(commandLine, true);
  // The program's own name.
  if (!items.empty()) items.erase(items.begin());
  return items;
}

// Stops at the first wrong item with Error set. Value then holds just the switches read so far, so
// Error must be looked at before Value is used.
SwitchReading ReadSwitches(const std::vector<std::string>& items) {
  SwitchReading reading;
  Switches& s = reading.Value;
  std::set<std::string> given;
  for (const std::string& item : items) {
    if (!IsSwitch(item)) {
      // Asks whether a directory was given, not whether it has text, so an empty item counts as
      // the one directory.
      if (s.Directory) {
        reading.Error = "Only one directory may be given: " + item;
        return reading;
      }
      s.Directory = item;
      continue;
    }
    // Only the first colon parts name and value, so paths and times keep theirs: /U:C:\a.log has
    // the name U and the value C:\a.log.
    const std::size_t colon = item.find(':');
    // The name starts after the mark, so its length is colon - 1: in /D:2024-02-01 the colon is at
    // 2 and the name is the one letter D. A lone / gives an empty name, which no row has.
    const std::string name = item.substr(1, colon == std::string::npos ? std::string::npos : colon - 1);
    const SwitchSpec* spec = SpecOf(name);
    // A colon after a switch without a value is refused even with nothing behind it, so "/S:" is
    // unknown rather than taken as /S.
    if (spec == nullptr || (spec->Value == Takes::Nothing && colon != std::string::npos)) {
      reading.Error = "Unknown switch: " + item;
      return reading;
    }
    std::string value = colon == std::string::npos ? std::string() : item.substr(colon + 1);
    // The second half catches "/U:", which would otherwise pass for the bare /U and undo the
    // newest run instead of a named one.
    if ((spec->Value == Takes::Value || colon != std::string::npos) && value.empty()) {
      reading.Error = "Missing value: " + item;
      return reading;
    }
    // A second value would silently win over the first.
    if (!given.insert(spec->Name).second) {
      reading.Error = "Switch given twice: " + item;
      return reading;
    }
    spec->Set(s, std::move(value));
  }
  // With /? the combination is not judged, so help can be asked for beside switches that clash. An
  // unknown or repeated switch has returned its error before this.
  if (!s.Help) reading.Error = ConflictOf(s, given);
  return reading;
}

}  // namespace chronoset::console
