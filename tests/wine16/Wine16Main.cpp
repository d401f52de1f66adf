// The tests' own start: like the program, the process reads WIN.INI once before anything else.
// With --print-intl it only prints what it read, so a test can see what a fresh start reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "Wine16Support.h"
#include "editions/win32/WinIniProfileReader.h"

namespace chronoset::wine16 {

namespace {
DateTimeSettings startSettings;
}

const DateTimeSettings& StartSettings() { return startSettings; }

}  // namespace chronoset::wine16

int main(int argc, char** argv) {
  chronoset::LoadDateTimeSettingsFromWinIni(chronoset::wine16::startSettings);
  if (argc == 2 && std::strcmp(argv[1], "--print-intl") == 0) {
    const chronoset::DateTimeSettings& s = chronoset::wine16::StartSettings();
    std::printf("%s|%s|%s|%c\n", s.AmText.c_str(), s.ShortDatePicture.c_str(), s.LongTimePicture.c_str(),
                s.DateSepChar);
    return 0;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
