/*
 * Answers locale, clock and text comparison requests from Win32, converting between narrow and
 * wide text where strings are involved.
 */
#include "Win32LocaleClock.h"

#include <windows.h>

#include <vector>

#include "WideText.h"

namespace chronoset::win32 {

std::optional<std::string> Win32LocaleClock::ReadLocaleItem(std::uint32_t item, std::size_t room) {
  // Room 0 would ask for the size instead of the text.
  if (room == 0) return std::nullopt;
  std::vector<wchar_t> buffer(room);
  // A text longer than `room` makes the call fail, so the caller gets nullopt, not a cut text.
  const int length = GetLocaleInfoW(GetSystemDefaultLCID(), item, buffer.data(), static_cast<int>(room));
  if (length <= 0) return std::nullopt;
  // The length counts the terminator: a one-character item returns 2, and 1 is kept.
  return Narrow(std::wstring_view(buffer.data(), static_cast<std::size_t>(length) - 1));
}

LocalTime Win32LocaleClock::ReadLocalTime() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

bool Win32LocaleClock::SameTextIgnoringCase(std::string_view a, std::string_view b) {
  const std::wstring wideA = Widen(a), wideB = Widen(b);
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, wideA.data(), static_cast<int>(wideA.size()),
                        wideB.data(), static_cast<int>(wideB.size())) == CSTR_EQUAL;
}

}  // namespace chronoset::win32
