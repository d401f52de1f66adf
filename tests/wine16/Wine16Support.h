// Real files and drives for the DOS layer's tests under Wine: the binding tests' helpers, with
// paths in the 8.3 form the DOS layer reports.
#pragma once

#include "tests/wine/MountedDrive.h"
#include "tests/wine/TestFiles.h"
#undef GetProfileString
#undef GetProfileInt

#include <cstdint>
#include <string>

#include "engine/DateTimeText.h"

namespace chronoset::wine16 {

using win32::Narrow;
using win32::Widen;
using wine::MakeDir;
using wine::MakeFile;
using wine::MountedDrive;
using wine::UnixPathOf;

std::string ShortPathOf(const std::string& path);

// A fresh directory below the temporary directory, in its 8.3 form, removed with its contents.
class TempDir {
 public:
  const std::string& Path() const { return path_; }  // UTF-8, no trailing backslash
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  wine::TempDir dir_;
  std::string path_ = ShortPathOf(dir_.Path());
};

std::string CurrentDir();
// The last-write time as the local DOS layout shows it; 0 when it cannot be read.
std::uint32_t LocalDosWriteTime(const std::string& path);
// The last-access time, set and read as a 64-bit file time.
void SetLastAccessTime(const std::string& path, std::uint64_t time);
std::uint64_t LastAccessTime(const std::string& path);

// The settings this process loaded from WIN.INI when it started.
const DateTimeSettings& StartSettings();

}  // namespace chronoset::wine16
