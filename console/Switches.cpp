#include "console/Switches.h"

#include <cctype>

namespace chronoset::console {

const char* const UsageLine =
    "CHRONCL [/D:date] [/T:time] [/W:pattern] [/S] [/C] [/A] [/L] [/Q] [/J:journal | /N] [directory]"
    " | CHRONCL /U[:journal] [/L] [/Q]";

const std::vector<std::string>& UsageText() {
  static const std::vector<std::string> text = {
      "Sets the last-write date and time of the files in a directory that match a pattern.",
      "",
      UsageLine,
      "",
      "  /D:date     the new date, as the system's date settings write it (default: today)",
      "  /T:time     the new time, as the system's time settings write it (default: now)",
      "  /W:pattern  the file names to change (default: *.*)",
      "  /S          the directories below the directory too",
      "  /C          the new time as creation time too",
      "  /A          the new time as last-access time too",
      "  /L          list only: check, search and open as a change would, set no time",
      "  /Q          quiet: no progress line, no message when every file was changed",
      "  /J:journal  the journal of the run in this new file (default: one in",
      "              %LOCALAPPDATA%\\Chronoset\\Journal, the newest 20 kept)",
      "  /N          no journal",
      "  /U          restore the times the newest journal not yet restored replaced",
      "  /U:journal  restore from this journal; with /L, list what would be restored",
      "  directory   where to change (default: the current directory)",
      "",
      "Switches may begin with / or -, in either case.",
      "",
      "Exit status:",
      "  0  every matched file changed",
      "  1  some or none changed, or no file found",
      "  2  the input was refused (date, time, directory or drive), or the switches were wrong",
      "  3  the subdirectory table overflowed (the run still went on)",
      "Exit status of /U: 0 every recorded file is back, 1 not every one, 2 no journal to read",
  };
  return text;
}

namespace {

bool IsSwitch(const std::string& item) { return !item.empty() && (item[0] == '/' || item[0] == '-'); }

char Letter(const std::string& item) {
  return item.size() < 2 ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(item[1])));
}

bool* FlagOf(Switches& s, char letter) {
  switch (letter) {
    case 'S': return &s.Recurse;
    case 'C': return &s.CopyCreation;
    case 'A': return &s.CopyAccess;
    case 'L': return &s.ListOnly;
    case 'Q': return &s.Quiet;
  }
  return nullptr;
}

}  // namespace

SwitchReading ReadSwitches(const std::vector<std::string>& items) {
  SwitchReading reading;
  Switches& s = reading.Value;
  for (const std::string& item : items) {
    if (!IsSwitch(item)) {
      if (s.Directory) {
        reading.Error = "Only one directory may be given: " + item;
        break;
      }
      s.Directory = item;
    } else if (item.size() == 2 && item[1] == '?') {
      s.Help = true;
    } else if (const char letter = Letter(item); letter == 'D' || letter == 'T' || letter == 'W') {
      // The letter, a colon and a value that is not empty.
      if (item.size() > 2 && item[2] != ':') {
        reading.Error = "Unknown switch: " + item;
        break;
      }
      if (item.size() <= 3) {
        reading.Error = "Missing value: " + item;
        break;
      }
      const std::string value = item.substr(3);
      if (letter == 'D') s.DateText = value;
      if (letter == 'T') s.TimeText = value;
      if (letter == 'W') s.WildcardText = value;
    } else if (letter == 'J' && (item.size() == 2 || item[2] == ':')) {
      if (item.size() <= 3) {
        reading.Error = "Missing value: " + item;
        break;
      }
      s.JournalFile = item.substr(3);
    } else if (letter == 'U' && (item.size() == 2 || item[2] == ':')) {
      if (item.size() == 3) {
        reading.Error = "Missing value: " + item;
        break;
      }
      s.Restore = true;
      if (item.size() > 3) s.RestoreJournal = item.substr(3);
    } else if (letter == 'N' && item.size() == 2) {
      s.NoJournal = true;
    } else if (bool* flag = FlagOf(s, letter); flag && item.size() == 2) {
      *flag = true;
    } else {
      reading.Error = "Unknown switch: " + item;
      break;
    }
  }
  if (!reading.Error && s.JournalFile && s.NoJournal) reading.Error = "/J and /N exclude each other";
  // A restore takes its times from the journal; the run's switches would mean nothing there.
  if (!reading.Error && s.Restore) {
    for (const std::string& item : items) {
      const char letter = IsSwitch(item) ? Letter(item) : '\0';
      if (letter != 'U' && letter != 'L' && letter != 'Q' && !(IsSwitch(item) && item.size() == 2 && item[1] == '?')) {
        reading.Error = "/U takes no other switch but /L and /Q: " + item;
        break;
      }
    }
  }
  return reading;
}

}  // namespace chronoset::console
