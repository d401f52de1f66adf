// What differs between the two editions, chosen when a deliverable is built.
#pragma once

#include <cstddef>
#include <string>

#include "engine/FileServices.h"

namespace chronoset {

struct Edition32 {
  static constexpr const char* ExeName = "CHRONS32.EXE";
  static constexpr const char* AboutTail = "Windows 32-Bit.";
  // Longest text a run-state member holds.
  static constexpr std::size_t TextCap = std::string::npos;
  static constexpr std::size_t FormatCap = 256;
  // Date and time reading.
  static constexpr bool TwoDigitYearsInCurrentCentury = true;
  static constexpr bool TrailingDateSeparator = true;
  static constexpr bool MinutesRequired = false;
  // The run copies the stored write time into creation and last-access times when asked.
  static constexpr bool HasCopyOptions = true;
  static constexpr const char* DriveRefusalTail = ": is a CD-Rom Drive.";
  // The scan's scratch path is entry 0 of the directory table.
  static constexpr bool ScratchInTable = true;
  // Message boxes: the platform's own, its button "OK".
  static constexpr bool PictureOkButton = false;
  // A start-up show command of SW_SHOWDEFAULT is replaced by the start-up information's.
  static constexpr bool ShowCommandFromStartupInfo = true;
  // The window's runs are journalled in the user's local application data.
  static constexpr bool WritesJournal = true;

  static bool DriveRefused(FileServices& files, const std::string& pathText) {
    return files.GetDriveType(pathText.substr(0, 3)) == DriveType::CdRom;
  }
  // A pattern the platform matches with every name.
  static bool MatchesEveryName(const std::string& pattern) { return pattern == "*" || pattern == "*.*"; }
  static int ParameterCount(const std::string& commandLine) {
    return chronoset::ParameterCount(commandLine);
  }
  static std::string ParameterText(const std::string& commandLine, int n) {
    return chronoset::ParameterText(commandLine, n);
  }
};

struct Edition16 {
  static constexpr const char* ExeName = "CHRONSET.EXE";
  static constexpr const char* AboutTail = "Windows 16-Bit.";
  static constexpr std::size_t TextCap = 255;
  static constexpr std::size_t FormatCap = 255;
  static constexpr bool TwoDigitYearsInCurrentCentury = false;
  static constexpr bool TrailingDateSeparator = false;
  static constexpr bool MinutesRequired = true;
  static constexpr bool HasCopyOptions = false;
  static constexpr const char* DriveRefusalTail = ": is a Network- or CD-Rom Drive.";
  static constexpr bool ScratchInTable = false;
  static constexpr bool ShowCommandFromStartupInfo = false;
  // The 16-bit platform had no per-user data folder to keep a journal in.
  static constexpr bool WritesJournal = false;
  // Message boxes with the single picture button "&OK".
  static constexpr bool PictureOkButton = true;

  static bool DriveRefused(FileServices& files, const std::string& pathText) {
    if (pathText.empty()) return false;
    const char letter = pathText[0];
    const int drive = (letter >= 'a' && letter <= 'z' ? letter - 32 : letter) - 'A';
    return files.GetDriveTypeByNumber(drive) == DriveType::Remote;
  }
  // DOS matches the 8.3 form: "*" takes only names without an extension.
  static bool MatchesEveryName(const std::string& pattern) { return pattern == "*.*"; }
  // Split at blanks and control characters only; quotes are ordinary characters.
  static int ParameterCount(const std::string& commandLine);
  static std::string ParameterText(const std::string& commandLine, int n);
};

#if defined(CHRONOSET_EDITION16)
using Edition = Edition16;
#else
using Edition = Edition32;
#endif

}  // namespace chronoset
