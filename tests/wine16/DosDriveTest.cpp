/*
 * Checks how the DOS layer reports drive types and sizes, using drive letters mounted for each
 * case and then the fixed drive C:.
 */
#include <gtest/gtest.h>

#include "Wine16Support.h"
#include "editions/win32/DosFileServices.h"

namespace chronoset::wine16 {
namespace {

TEST(DosDrives, RemoteAndCdRomDrivesAnswerAsRemote) {
  DosFileServices files;
  TempDir dir;
  // Kept in a variable because the cases below hold only pointers into its text.
  const std::string unixDir = UnixPathOf(dir.Path());
  struct Case {
    unsigned win32Type;
    const char* unixPath;
    std::uint32_t win16Type;
    bool sizeKnown;
  } cases[] = {
      {DRIVE_REMOTE, unixDir.c_str(), DriveType::Remote, true},
      {DRIVE_CDROM, unixDir.c_str(), DriveType::Remote, true},
      {DRIVE_REMOVABLE, "/nonexistent/chronoset-floppy", DriveType::Removable, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.win32Type);
    MountedDrive drive(c.win32Type, c.unixPath);
    // The type call counts drives from 0 and the size call from 1, so C: is 2 for the one and 3
    // for the other.
    EXPECT_EQ(files.GetDriveTypeByNumber(drive.Number() - 1), c.win16Type);
    EXPECT_EQ(files.DriveTotalSize(drive.Number()) != -1, c.sizeKnown);
    if (!c.sizeKnown) {
      // No medium: the drive cannot be made current, which counts as a failed drive selection.
      files.ChangeCurrentDir(std::string(1, drive.Letter()) + ":\\");
      EXPECT_EQ(files.TakeIoResult(), DosError::InvalidDrive);
    }
  }
  EXPECT_EQ(files.GetDriveTypeByNumber(2), DriveType::Fixed);  // C:
  EXPECT_NE(files.DriveTotalSize(3), -1);
  EXPECT_NE(files.DriveTotalSize(0), -1);
  // The first number past Z: in each counting, 26 from 0 and 27 from 1.
  EXPECT_EQ(files.GetDriveTypeByNumber(26), DriveType::Unknown);
  EXPECT_EQ(files.DriveTotalSize(27), -1);
}

}  // namespace
}  // namespace chronoset::wine16
