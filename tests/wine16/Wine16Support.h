// Real files and drives for the DOS layer's tests under Wine.
#pragma once

#include <windows.h>
#undef GetDriveType
#undef GetProfileString
#undef GetProfileInt

#include <cstdint>
#include <string>

#include "engine/DateTimeText.h"

namespace chronoset::wine16 {

// A fresh directory below the temporary directory, in its 8.3 form, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }  // UTF-8, no trailing backslash
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
void MakeFile(const std::string& path, DWORD attributes = 0);
void MakeDir(const std::string& path);
std::string ShortPathOf(const std::string& path);
std::string CurrentDir();
// The last-write time as the local DOS layout shows it; 0 when it cannot be read.
std::uint32_t LocalDosWriteTime(const std::string& path);
// The last-access time, set and read as a 64-bit file time.
void SetLastAccessTime(const std::string& path, std::uint64_t time);
std::uint64_t LastAccessTime(const std::string& path);

// A drive letter defined through Wine's mount manager with a drive type, removed again.
class MountedDrive {
 public:
  MountedDrive(unsigned driveType, const std::string& unixPath);
  ~MountedDrive();
  MountedDrive(const MountedDrive&) = delete;
  MountedDrive& operator=(const MountedDrive&) = delete;
  char Letter() const { return letter_; }
  int Index() const { return letter_ - 'A'; }  // 0 for A

 private:
  char letter_ = 0;
};

std::string UnixPathOf(const std::string& windowsPath);

// The settings this process loaded from WIN.INI when it started.
const DateTimeSettings& StartSettings();

}  // namespace chronoset::wine16
