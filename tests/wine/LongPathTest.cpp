// Directories whose full path is longer than MAX_PATH are searched and their files changed.
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "engine/win32/Win32FileServices.h"

namespace chronoset::wine {
namespace {

using win32::Win32FileServices;

// A packed DOS date and time: the high word holds years since 1980, month and day, the low word
// hour, minute and seconds halved. This one is 6 May 2020, 07:08:18.
constexpr std::uint32_t SomeDos = ((2020 - 1980) << 9 | 5 << 5 | 6) << 16 | (7 << 11 | 8 << 5 | 9);

TEST(Win32LongPaths, DeepDirectoriesAreSearchedAndTheirFilesChanged) {
  TempDir dir;
  std::string deep = dir.Path();
  std::string relative;  // below dir
  // CreateDirectoryW makes one level at a time, so each is created on the way down. A level adds
  // 61 characters, which takes the path past 520 within nine rounds.
  for (int level = 0; deep.size() <= 2 * MAX_PATH; ++level) {
    const std::string name = std::string(60, static_cast<char>('a' + level));
    deep += "\\" + name;
    relative += (relative.empty() ? "" : "\\") + name;
    MakeDir(deep);
  }
  MakeFile(deep + "\\file.txt");
  MakeDir(deep + "\\sub");
  ASSERT_GT(deep.size(), 2u * MAX_PATH);

  Win32FileServices services;
  SetCurrentDirectoryW(win32::Widen(dir.Path()).c_str());
  const std::string parentHop = deep + "\\sub\\..\\file.txt";
  const std::string forms[] = {deep + "\\file.txt", parentHop, relative + "\\file.txt",
                               dir.Path() + "/" + relative + "/file.txt"};
  for (const std::string& path : forms) {
    // Cuts the eight characters of "file.txt" and keeps the separator before it, so the search
    // mask can follow directly.
    const std::string folder = path.substr(0, path.size() - 8);
    TSearchRec rec;
    ASSERT_EQ(services.StartDirSearch(folder + "*.*", 0x37, rec), 0) << path;
    int found = 0;
    int code = 0;
    for (; code == 0; code = services.NextDirEntry(rec)) found += rec.Name == "file.txt" || rec.Name == "sub";
    EXPECT_TRUE(services.IsNoMatch(code));
    services.EndDirSearch(rec);
    EXPECT_EQ(found, 2) << path;

    // Put back to 2001 for each form; otherwise the time written through the previous form would
    // satisfy the check below.
    SetTimes(deep + "\\file.txt", {UtcFileTime(2001, 1, 1), UtcFileTime(2001, 1, 1), UtcFileTime(2001, 1, 1)});
    const HFile handle = services.OpenForUpdate(path);
    ASSERT_TRUE(IsValidHandle(handle)) << path;
    EXPECT_EQ(services.SetWriteTimeFromDos(handle, SomeDos), 0);
    services.CloseFileHandle(handle);
    EXPECT_EQ(LocalDosOf(TimesOf(deep + "\\file.txt").LastWrite), SomeDos) << path;
  }

  // Still shared with nobody when reached by the long form.
  const HFile first = services.OpenForUpdate(deep + "\\file.txt");
  ASSERT_TRUE(IsValidHandle(first));
  EXPECT_EQ(OpenErrorOf(services.OpenForUpdate(parentHop)), ERROR_SHARING_VIOLATION);
  services.CloseFileHandle(first);
}

TEST(Win32LongPaths, CurrentDirectoryStaysWithinMaxPath) {
  Win32FileServices services;
  const std::string commandLine = services.CommandLine();
  // With its trailing backslash and terminator the current directory fills MAX_PATH at most.
  const struct {
    // Characters without trailing backslash or terminator: with MAX_PATH at 260, a path of 258
    // just fits and one of 259 does not.
    std::size_t length;
    int code;
  } cases[] = {{MAX_PATH - 2, 0}, {MAX_PATH - 1, ERROR_FILENAME_EXCED_RANGE}, {MAX_PATH + 300, ERROR_FILENAME_EXCED_RANGE}};
  for (const auto& c : cases) {
    TempDir dir;
    std::string path = dir.Path();
    // Reaches the length exactly. A remainder of up to 100 becomes the last name; a longer one
    // gives up 61 characters, which leaves at least 40 for the next name after its backslash.
    while (path.size() < c.length) {
      const std::size_t rest = c.length - path.size() - 1;
      path += "\\" + std::string(rest <= 100 ? rest : 60, 'd');
      MakeDir(path);
    }
    ASSERT_EQ(path.size(), c.length);
    // Starting from the short directory gives a refused change a known place to stay in, which
    // ReadCurrentDir must then report.
    services.ChangeCurrentDir(dir.Path());
    services.ChangeCurrentDir(path);
    EXPECT_EQ(services.TakeIoResult(), c.code) << c.length;
    EXPECT_EQ(services.ReadCurrentDir(), c.code == 0 ? path : dir.Path()) << c.length;
    // Nothing written beyond the current directory's room.
    EXPECT_EQ(services.CommandLine(), commandLine);
  }
}

}  // namespace
}  // namespace chronoset::wine
