/*
 * Reads the local time in steps of ten milliseconds and compares texts in the ANSI set.
 */
#include "DosLocaleClock.h"

#include <windows.h>

#include "DosText.h"

namespace chronoset {

LocalTime DosLocaleClock::ReadLocalTime() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Integer division drops the last digit: 987 ms becomes 980.
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10 * 10};
}

bool DosLocaleClock::SameTextIgnoringCase(std::string_view a, std::string_view b) {
  // Characters without an ANSI form are replaced before the comparison.
  const std::string ansiA = dos::WideToAnsi(dos::Utf8ToWide(std::string(a)));
  const std::string ansiB = dos::WideToAnsi(dos::Utf8ToWide(std::string(b)));
  return lstrcmpiA(ansiA.c_str(), ansiB.c_str()) == 0;
}

}  // namespace chronoset
