/*
 * These helpers wrap single Win32 file calls for the tests, taking UTF-8 paths and widening them
 * for each call. The two functions that read times answer 0 when the attributes cannot be read,
 * while the short path and the setting of a time throw.
 */
#include "Wine16Support.h"

#include <stdexcept>

namespace chronoset::wine16 {

std::string ShortPathOf(const std::string& path) {
  wchar_t buffer[MAX_PATH];
  const DWORD size = GetShortPathNameW(Widen(path).c_str(), buffer, MAX_PATH);
  // On success the size leaves out the terminator; for a buffer too small it is the size needed,
  // so such a result must not be used as a length.
  if (size == 0 || size >= MAX_PATH) throw std::runtime_error("no short path for " + path);
  return Narrow(std::wstring_view(buffer, size));
}

std::string CurrentDir() {
  wchar_t buffer[MAX_PATH];
  return Narrow(std::wstring_view(buffer, GetCurrentDirectoryW(MAX_PATH, buffer)));
}

std::uint32_t LocalDosWriteTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  return wine::LocalDosOf(data.ftLastWriteTime);
}

void SetLastAccessTime(const std::string& path, std::uint64_t time) {
  HANDLE file = CreateFileW(Widen(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  const ::FILETIME access{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
  const BOOL ok = file != INVALID_HANDLE_VALUE && SetFileTime(file, nullptr, &access, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  // Thrown only after the handle is closed, so a failure leaks nothing.
  if (!ok) throw std::runtime_error("cannot set the times of " + path);
}

std::uint64_t LastAccessTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  return static_cast<std::uint64_t>(data.ftLastAccessTime.dwHighDateTime) << 32 | data.ftLastAccessTime.dwLowDateTime;
}

}  // namespace chronoset::wine16
