/*
 * These tests pin down how date and time settings come from WIN.INI and how the DOS locale clock
 * behaves. Settings are read once per process, so a changed key can only be seen by another
 * process: the first test sets keys, starts its own executable again with --print-intl and
 * compares the line that copy prints. The remaining tests call the profile reader and the clock
 * directly in this process.
 */
#include <gtest/gtest.h>

#include "Wine16Support.h"
#include "editions/win32/DosLocaleClock.h"
#include "editions/win32/WinIniProfileReader.h"
#include "tests/wine/IntlKeys.h"

namespace chronoset::wine16 {
namespace {

using wine::IntlKeys;

// What a fresh start of this program reads.
std::string ReadAtNextStart() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd, writeEnd;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return "no pipe";
  // The attributes above make both pipe ends inheritable; the child needs only the write end.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  // The quotes keep a path with spaces in one piece, and the string is a local because
  // CreateProcessW may write into its buffer.
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --print-intl";
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  // The read loop ends only when no write handle is left, so this copy must be closed first;
  // otherwise ReadFile would wait forever after the child has ended.
  CloseHandle(writeEnd);
  std::string output;
  if (started) {
    char chunk[256];
    DWORD got;
    while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0) output.append(chunk, got);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  CloseHandle(readEnd);
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return output;
}

TEST(WinIniIntl, AChangeTakesEffectAtTheNextStartOnly) {
  const DateTimeSettings before = StartSettings();
  {
    IntlKeys keys;
    keys.Set(L"s1159", L"vormittags");
    keys.Set(L"sShortDate", L"dd.MM.yy");
    keys.Set(L"iTLZero", L"1");
    keys.Set(L"iTime", L"1");
    keys.Set(L"sDate", L".-");
    // The designator is cut to seven characters and the separator to the first of its two; iTLZero
    // gives the hour its leading zero.
    EXPECT_EQ(ReadAtNextStart(), "vormitt|dd.MM.yy|hh:mm:ss|.");
    // This process keeps what it read when it started.
    EXPECT_EQ(StartSettings().AmText, before.AmText);
    EXPECT_EQ(StartSettings().ShortDatePicture, before.ShortDatePicture);
  }
  EXPECT_EQ(ReadAtNextStart(), before.AmText + "|" + before.ShortDatePicture + "|" + before.LongTimePicture + "|" +
                                   before.DateSepChar);
}

TEST(WinIniIntl, MissingKeysGiveTheProfileDefault) {
  WinIniProfileReader profile;
  EXPECT_EQ(profile.GetProfileString("intl", "noSuchKey16", "m/d/yy", 256), "m/d/yy");
  // The size counts the terminator, so 3 leaves room for two characters.
  EXPECT_EQ(profile.GetProfileString("intl", "noSuchKey16", "m/d/yy", 3), "m/");
  EXPECT_EQ(profile.GetProfileInt("intl", "noSuchKey16", 7), 7);
}

TEST(DosLocaleClock, CountsHundredthsAndComparesDesignatorsWithoutCase) {
  DosLocaleClock clock;
  EXPECT_FALSE(clock.ReadLocaleItem(0x1D, 2).has_value());
  // One reading may be a multiple of ten by chance; twenty in a row hardly can.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(clock.ReadLocalTime().Milliseconds % 10, 0);
  EXPECT_TRUE(clock.SameTextIgnoringCase("am", "AM"));
  EXPECT_TRUE(clock.SameTextIgnoringCase("nachm.", "NACHM."));
  EXPECT_TRUE(clock.SameTextIgnoringCase("vorm\xc3\xa4", "VORM\xc3\x84"));  // ä and Ä
  EXPECT_FALSE(clock.SameTextIgnoringCase("am", "pm"));
  EXPECT_FALSE(clock.SameTextIgnoringCase("am", "am "));
}

}  // namespace
}  // namespace chronoset::wine16
