#include "console/Win32Zone.h"

#include <windows.h>

#include <algorithm>

#include "engine/TimeRecord.h"
#include "engine/win32/WideText.h"

namespace chronoset::console {

namespace {

ZoneChange ChangeOf(const SYSTEMTIME& t) {
  return {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

}  // namespace

std::optional<ZoneRule> Win32ZoneRules::ForYear(int year) {
  if (const auto known = years_.find(year); known != years_.end()) return known->second;
  // The rule of that year (the system keeps the changes of past years), not today's.
  TIME_ZONE_INFORMATION info;
  std::optional<ZoneRule> rule;
  if (year >= 1601 && year <= 30827 && GetTimeZoneInformationForYear(static_cast<USHORT>(year), nullptr, &info)) {
    rule = ZoneRule{static_cast<int>(info.Bias), static_cast<int>(info.StandardBias),
                    static_cast<int>(info.DaylightBias), ChangeOf(info.StandardDate), ChangeOf(info.DaylightDate)};
  }
  years_.emplace(year, rule);
  return rule;
}

int Win32ZoneRules::CurrentOffsetMinutes() {
  TIME_ZONE_INFORMATION info;
  const DWORD zone = GetTimeZoneInformation(&info);
  // Bias is UTC minus local: -60 with a daylight bias of -60 gives -120, returned as +120.
  LONG bias = info.Bias;
  if (zone == TIME_ZONE_ID_DAYLIGHT) bias += info.DaylightBias;
  if (zone == TIME_ZONE_ID_STANDARD) bias += info.StandardBias;
  return static_cast<int>(-bias);
}

std::variant<FILETIME, int> ReadReferenceTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (path.empty() || !GetFileAttributesExW(win32::Widen(path).c_str(), GetFileExInfoStandard, &data)) {
    const DWORD error = GetLastError();
    return error != 0 ? static_cast<int>(error) : UnknownError;
  }
  return FILETIME{data.ftLastWriteTime.dwLowDateTime, data.ftLastWriteTime.dwHighDateTime};
}

std::variant<std::string, int> ReadRecordFile(const std::string& path) {
  const HANDLE file = CreateFileW(win32::PrefixedPath(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  std::variant<std::string, int> result;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) {
    result = static_cast<int>(GetLastError());
  } else if (static_cast<std::uint64_t>(size.QuadPart) > MaxRecordBytes) {
    result = static_cast<int>(ERROR_FILE_TOO_LARGE);
  } else {
    std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t done = 0;
    DWORD read = 0;
    while (done < text.size() &&
           ReadFile(file, text.data() + done, static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1 << 20)),
                    &read, nullptr) &&
           read > 0) {
      done += read;
    }
    text.resize(done);
    result = std::move(text);
  }
  CloseHandle(file);
  return result;
}

}  // namespace chronoset::console
