// CHRONCL on the directories of a real tree the test makes: set after their contents and
// restored to the 100 ns, a directory link neither set nor entered, an excluded directory not
// entered, and "newest inside" read from what the run has just set.
#include <gtest/gtest.h>

#include <map>

#include "ChildProcess.h"
#include "MountedDrive.h"
#include "TestFiles.h"

namespace chronoset::wine {
namespace {

using win32::Narrow;

std::string Program() {
  wchar_t module[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
  const std::string path = Narrow(std::wstring_view(module, length));
  return path.substr(0, path.find_last_of('\\') + 1) + CHRONCL_FROM_TEST;
}

std::int64_t Ticks(const ::FILETIME& time) {
  return static_cast<std::int64_t>(ULARGE_INTEGER{{time.dwLowDateTime, time.dwHighDateTime}}.QuadPart);
}
::FILETIME At(std::int64_t ticks) {
  return {static_cast<DWORD>(ticks), static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32)};
}

class DirectoryRun : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"T", "T\\A", "T\\A\\B", "T\\A\\Locked", "T\\node_modules", "T\\node_modules\\pkg", "O"}) {
      MakeDir(root / dir);
    }
    for (const char* file : {"T\\t.txt", "T\\A\\a.txt", "T\\A\\B\\b.txt", "T\\node_modules\\pkg\\p.js", "O\\o.txt"}) {
      MakeFile(root / file);
    }
    link = std::make_unique<UnixSymlink>(root / "T\\A\\out", "../../O");
    // Old times with odd 100-ns digits, each entry its own; the contents first, so that making
    // them does not move their directories' times afterwards.
    std::int64_t ticks = Ticks(UtcFileTime(2001, 2, 3, 4, 5, 6)) + 1'234'567;
    for (const char* entry : {"T\\t.txt", "T\\A\\a.txt", "T\\A\\B\\b.txt", "T\\node_modules\\pkg\\p.js", "O\\o.txt",
                              "T\\A\\B", "T\\A\\Locked", "T\\node_modules\\pkg", "T\\node_modules", "O", "T\\A", "T"}) {
      SetTimes(root / entry, {At(ticks), At(ticks + 1), At(ticks + 2)});
      old[entry] = TimesOf(root / entry);
      ticks += 86'400 * std::int64_t{10'000'000} + 11;
    }
    SetFileAttributesW(win32::Widen(root / "T\\A\\Locked").c_str(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY);
    sentinels = std::make_unique<Sentinels>(root / "T");
  }
  void TearDown() override { EXPECT_EQ(sentinels->Moved(), ""); }

  ChildOutcome Run(const std::string& arguments) { return RunChild(Program(), arguments, root.Path()); }
  // A directory's access time moves whenever anything lists it (here the system's relatime
  // does), so only a file's is compared.
  bool Kept(const std::string& entry) const {
    const Times now = TimesOf(root / entry);
    const Times& was = old.at(entry);
    const bool directory = (AttributesOf(root / entry) & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return now.LastWrite == was.LastWrite && (directory || now.LastAccess == was.LastAccess);
  }

  TempDir root;
  std::unique_ptr<UnixSymlink> link;
  std::unique_ptr<Sentinels> sentinels;
  std::map<std::string, Times> old;
};

TEST_F(DirectoryRun, DirectoriesAreSetAndRestoredToThe100ns) {
  const std::string journal = root / "run.journal";
  const ChildOutcome run =
      Run("/S /E:FD /X:node_modules\\ /A /D:2024-06-01T09:30:00.1234567Z /J:\"" + journal + "\" \"" + (root / "T") + "\"");
  EXPECT_EQ(run.Status, 1u) << run.Out << run.Err;
  EXPECT_NE(run.Out.find("Not searched: " + (root / "T\\A\\out") + " (a link, not followed)"), std::string::npos)
      << run.Out;
  const std::int64_t stamp = Ticks(UtcFileTime(2024, 6, 1, 9, 30)) + 1'234'567;
  for (const char* entry : {"T", "T\\A", "T\\A\\B", "T\\A\\Locked", "T\\t.txt", "T\\A\\a.txt", "T\\A\\B\\b.txt"}) {
    EXPECT_EQ(Ticks(TimesOf(root / entry).LastWrite), stamp) << entry;
    if (std::string(entry).ends_with(".txt")) {
      EXPECT_EQ(Ticks(TimesOf(root / entry).LastAccess), stamp) << entry;
    }
  }
  for (const char* entry : {"T\\node_modules", "T\\node_modules\\pkg", "T\\node_modules\\pkg\\p.js", "O", "O\\o.txt"}) {
    EXPECT_TRUE(Kept(entry)) << entry;
  }

  const ChildOutcome restore = Run("/U:\"" + journal + "\"");
  EXPECT_EQ(restore.Status, 0u) << restore.Out << restore.Err;
  for (const auto& [entry, times] : old) EXPECT_TRUE(Kept(entry)) << entry << " back to the 100 ns";
}

TEST_F(DirectoryRun, EachDirectoryGetsTheNewestTimeInsideItOnceThatIsSet) {
  const ChildOutcome run = Run("/S /I /N /X:node_modules\\ \"" + (root / "T") + "\"");
  EXPECT_EQ(run.Status, 1u) << run.Out << run.Err;
  // B holds b.txt; A holds a.txt and B (now b.txt's time) and Locked, an empty directory that
  // keeps its time; T holds t.txt, A and node_modules, which the run leaves alone.
  EXPECT_NE(run.Out.find("Not changed: " + (root / "T\\A\\Locked") + "\\ (nothing inside it to take a time from)"),
            std::string::npos)
      << run.Out;
  EXPECT_TRUE(TimesOf(root / "T\\A\\B").LastWrite == old.at("T\\A\\B\\b.txt").LastWrite);
  EXPECT_TRUE(TimesOf(root / "T\\A").LastWrite == old.at("T\\A\\Locked").LastWrite);
  EXPECT_TRUE(TimesOf(root / "T").LastWrite == old.at("T\\node_modules").LastWrite);
  for (const char* entry : {"T\\t.txt", "T\\A\\a.txt", "T\\A\\B\\b.txt", "T\\A\\Locked", "T\\node_modules", "O"}) {
    EXPECT_TRUE(Kept(entry)) << entry;
  }
}

// Wine lists a file's symbolic link as the file it leads to, and opens that: where the open
// leads tells it. A link to a file outside the tree, and one to a file of the same batch, are
// neither set nor read for the newest time inside, and the second is no false "in use".
TEST_F(DirectoryRun, AFileLinkListedAsAFileIsNotSetThroughNorReadForTheNewestTime) {
  const UnixSymlink outside(root / "T\\A\\o-link.txt", "../../O/o.txt");
  const UnixSymlink inBatch(root / "T\\t-link.txt", "t.txt");
  const Times newest{UtcFileTime(2030, 1, 1), UtcFileTime(2030, 1, 1), UtcFileTime(2030, 1, 1)};
  SetTimes(root / "O\\o.txt", newest);
  old["O\\o.txt"] = TimesOf(root / "O\\o.txt");
  const ChildOutcome inside = Run("/S /I /N /X:node_modules\\ \"" + (root / "T") + "\"");
  EXPECT_TRUE(TimesOf(root / "T\\A").LastWrite == old.at("T\\A\\Locked").LastWrite) << inside.Out;
  const ChildOutcome run = Run("/S /N /D:2024-06-01T09:30:00Z \"" + (root / "T") + "\"");
  EXPECT_EQ(run.Status, 1u) << run.Out << run.Err;
  for (const char* link : {"T\\A\\o-link.txt", "T\\t-link.txt"}) {
    EXPECT_NE(run.Out.find("Not changed: " + (root / link) + " (a link, not followed)"), std::string::npos)
        << link << run.Out;
  }
  EXPECT_EQ(run.Out.find("in use"), std::string::npos) << run.Out;
  EXPECT_FALSE(Kept("T\\t.txt"));
  EXPECT_TRUE(Kept("O\\o.txt"));
}

}  // namespace
}  // namespace chronoset::wine
