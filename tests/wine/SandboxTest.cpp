// The prefix the tests run in (tools/wine-sandbox) reaches no file of the machine by a drive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MountedDrive.h"
#include "TestFiles.h"

namespace chronoset::wine {
namespace {

bool Opens(const std::string& path) {
  const HANDLE file = CreateFileW(win32::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

TEST(Sandbox, NoDriveReachesTheMachinesRoot) {
  // Wine's own Unix form needs no drive, so it shows the file is there to be reached.
  ASSERT_TRUE(Opens("\\\\?\\unix\\etc\\passwd"));

  std::vector<std::string> outside = {"Z:\\etc\\passwd", "\\\\?\\Z:\\etc\\passwd", "\\\\.\\Z:\\etc\\passwd",
                                      "\\etc\\passwd", "C:\\..\\..\\..\\etc\\passwd", "S:\\..\\etc\\passwd"};
  std::string drives;
  const DWORD used = GetLogicalDrives();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if ((used & (1u << (letter - 'A'))) == 0) continue;
    drives += letter;
    const std::string root = std::string(1, letter) + ":\\";
    EXPECT_NE(UnixPathOf(root), "/") << root;
    outside.push_back(root + "etc\\passwd");
  }
  EXPECT_EQ(drives, "BCS") << "the build tree, the prefix's own C: and the scratch area";
  for (const std::string& path : outside) EXPECT_FALSE(Opens(path)) << path;
}

TEST(Sandbox, TheTestsStartOnASandboxDrive) {
  wchar_t buffer[MAX_PATH];
  const std::string current = win32::Narrow(std::wstring_view(buffer, GetCurrentDirectoryW(MAX_PATH, buffer)));
  ASSERT_GE(current.size(), 3u) << current;
  EXPECT_TRUE(current.starts_with("B:\\") || current.starts_with("S:\\")) << current;
  // On tmpfs where the machine has one: the drive type some tests need.
  if (UnixPathOf("S:\\").starts_with("/dev/shm/")) {
    EXPECT_EQ(GetDriveTypeW(L"S:\\"), DRIVE_RAMDISK);
  }
}

}  // namespace
}  // namespace chronoset::wine
