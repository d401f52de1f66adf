// A drive letter defined through Wine's mount manager over a Unix directory, with a chosen
// drive type, and removed again. This is how a test meets a CD-ROM drive without a disc.
#pragma once

#include <string>

namespace chronoset::wine {

class MountedDrive {
 public:
  // `unixPath` need not exist (a removable drive without a medium).
  MountedDrive(unsigned driveType, const std::string& unixPath);
  ~MountedDrive();
  MountedDrive(const MountedDrive&) = delete;
  MountedDrive& operator=(const MountedDrive&) = delete;

  char Letter() const { return letter_; }
  // "X:\"
  std::string Root() const { return std::string(1, letter_) + ":\\"; }
  // 1 for A, as DriveTotalSize counts.
  int Number() const { return letter_ - 'A' + 1; }

 private:
  char letter_ = 0;
};

// The Unix path of a Windows path (through Wine's Z: drive and the prefix's drives).
std::string UnixPathOf(const std::string& windowsPath);

// A Unix symbolic link at `link` to `target`, a path relative to the link's directory so that
// it stays inside the tree; removed again. Wine makes none itself, and removing one through it
// would remove its target: both go through the system's own ln and rm.
class UnixSymlink {
 public:
  UnixSymlink(const std::string& link, const std::string& target);
  ~UnixSymlink();
  UnixSymlink(const UnixSymlink&) = delete;
  UnixSymlink& operator=(const UnixSymlink&) = delete;

 private:
  std::string link_, unixLink_;
};

}  // namespace chronoset::wine
