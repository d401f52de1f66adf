// Real files for the binding's tests: a private temporary directory and Win32 helpers on it.
#pragma once

#include <windows.h>
#undef GetDriveType
#undef MessageBox

#include <cstdint>
#include <string>
#include <vector>

#include "engine/win32/WideText.h"

namespace chronoset::wine {

// A fresh directory below the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Full path, UTF-8, no trailing backslash.
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

void MakeDir(const std::string& path, DWORD attributes = 0);
void MakeFile(const std::string& path, DWORD attributes = 0);
void RemoveTree(const std::string& path);
DWORD AttributesOf(const std::string& path);

struct Times {
  ::FILETIME Creation{}, LastAccess{}, LastWrite{};
};
Times TimesOf(const std::string& path);
void SetTimes(const std::string& path, const Times& times);
::FILETIME UtcFileTime(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0);
// The UTC time as the local date and time.
SYSTEMTIME LocalTimeOf(const ::FILETIME& utc);
// The UTC time as the DOS layout's local date (high word) and time (low word).
std::uint32_t LocalDosOf(const ::FILETIME& utc);
bool operator==(const ::FILETIME& a, const ::FILETIME& b);

// Files that no run on `dir` may touch: one beside it (in its parent) and one in its drive's
// root, with old times. A run that slips out of its directory changes one of them.
class Sentinels {
 public:
  explicit Sentinels(const std::string& dir);
  ~Sentinels();
  Sentinels(const Sentinels&) = delete;
  Sentinels& operator=(const Sentinels&) = delete;
  // The sentinels whose times moved, one a line; empty when all kept them.
  std::string Moved() const;

 private:
  struct Sentinel {
    std::string Path;
    Times Before;
  };
  std::vector<Sentinel> sentinels_;
};

}  // namespace chronoset::wine
