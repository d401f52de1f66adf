// CHRONCL on the directories of a real tree the test makes: set after their contents and
// restored to the 100 ns, a directory link neither set nor entered, an excluded directory not
// entered, and "newest inside" read from what the run has just set.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <tuple>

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

// The counts name what they count, in the words scripts read where a run takes files alone; an
// empty directory under /I keeps its time and its line, and the run still ends with 0.
TEST_F(DirectoryRun, CountsNameDirectoriesAndAnEmptyOneIsNoFailure) {
  MakeDir(root / "T\\node_modules\\Empty");
  const std::string dir = " \"" + (root / "T\\node_modules") + "\"";
  const struct {
    std::string Arguments, Counts;
  } cases[] = {
      {"/S /I /N" + dir, "Counts: 2 directories changed, 0 not changed, 0 directories not searched."},
      {"/S /E:FD /N /D:2024-06-01T09:30:00Z" + dir,
       "Counts: 1 file(s) and 3 directories changed, 0 not changed, 0 directories not searched."},
      {"/L /S /E:FD" + dir,
       "Counts: 1 file(s) and 3 directories would change, 0 would not, 0 directories not searched."},
      {"/S /N /D:2024-06-01T09:30:00Z" + dir, "Counts: 1 file(s) changed, 0 not changed, 0 directories not searched."},
  };
  for (const auto& c : cases) {
    const ChildOutcome run = Run(c.Arguments);
    EXPECT_EQ(run.Status, 0u) << c.Arguments << "\n" << run.Out << run.Err;
    EXPECT_NE(run.Out.find(c.Counts), std::string::npos) << c.Arguments << "\n" << run.Out;
  }
  const ChildOutcome inside = Run("/S /I /N" + dir);
  EXPECT_NE(inside.Out.find("Not changed: " + (root / "T\\node_modules\\Empty") +
                            "\\ (nothing inside it to take a time from)"),
            std::string::npos)
      << inside.Out;
  EXPECT_NE(inside.Out.find("Information: File(s) in "), std::string::npos) << inside.Out;
}

// A copy whose times were lost gets its original's back, files and directories, to the 100 ns;
// a converted file finds its original by its extension; the run is undone like any other, and
// the original is only read.
TEST(OtherTreeRun, ACopyTakesItsOriginalsTimesAndIsUndone) {
  TempDir root;
  const std::vector<std::string> dirs = {"Orig", "Orig\\Sub", "Orig\\Sub\\Deep", "Copy", "Copy\\Sub", "Copy\\Sub\\Deep"};
  for (const std::string& dir : dirs) MakeDir(root / dir);
  const std::pair<const char*, const char*> files[] = {
      {"a.txt", "a.txt"}, {"Sub\\clip.MOV", "Sub\\clip.mp4"}, {"Sub\\Deep\\d.dat", "Sub\\Deep\\d.dat"}};
  for (const auto& [original, copy] : files) {
    MakeFile(root / ("Orig\\" + std::string(original)));
    MakeFile(root / ("Copy\\" + std::string(copy)));
  }
  MakeFile(root / "Copy\\new.txt");
  // Odd 100-ns digits for each original; the copies all carry the copy's day. Contents first.
  std::int64_t ticks = Ticks(UtcFileTime(2001, 2, 3, 4, 5, 6)) + 1'234'567;
  std::map<std::string, Times> original, lost;
  for (const char* entry : {"a.txt", "Sub\\clip.MOV", "Sub\\Deep\\d.dat", "Sub\\Deep", "Sub", ""}) {
    const std::string path = root / ("Orig" + std::string(*entry ? "\\" : "") + entry);
    SetTimes(path, {At(ticks), At(ticks + 1), At(ticks + 2)});
    original[entry] = TimesOf(path);
    ticks += 86'400 * std::int64_t{10'000'000} + 11;
  }
  const Times copied{UtcFileTime(2024, 11, 2, 10), UtcFileTime(2024, 11, 2, 10), UtcFileTime(2024, 11, 2, 10)};
  for (const char* entry : {"a.txt", "Sub\\clip.mp4", "Sub\\Deep\\d.dat", "new.txt", "Sub\\Deep", "Sub", ""}) {
    const std::string path = root / ("Copy" + std::string(*entry ? "\\" : "") + entry);
    SetTimes(path, copied);
    lost[entry] = TimesOf(path);
  }
  Sentinels sentinels(root / "Copy");
  const std::string journal = root / "run.journal";
  const auto run = [&](const std::string& arguments) { return RunChild(Program(), arguments, root.Path()); };

  const ChildOutcome listed = run("/L /S /E:FD /M:\"" + (root / "Orig") + "\" \"" + (root / "Copy") + "\"");
  EXPECT_NE(listed.Out.find("Would change: " + (root / "Copy\\Sub\\clip.mp4") +
                            " (same path, other extension: Sub\\clip.MOV; write "),
            std::string::npos)
      << listed.Out;
  const ChildOutcome changed = run("/S /E:FD /A /Y:2024-11-02 /M:\"" + (root / "Orig") + "\" /J:\"" + journal + "\" \"" +
                                   (root / "Copy") + "\"");
  EXPECT_EQ(changed.Status, 1u) << changed.Out << changed.Err;
  EXPECT_NE(changed.Out.find("Not changed: " + (root / "Copy\\new.txt") + " (no counterpart)"), std::string::npos)
      << changed.Out << changed.Err;
  for (const auto& [copy, from] : std::vector<std::pair<std::string, std::string>>{
           {"a.txt", "a.txt"}, {"Sub\\clip.mp4", "Sub\\clip.MOV"}, {"Sub\\Deep\\d.dat", "Sub\\Deep\\d.dat"},
           {"Sub\\Deep", "Sub\\Deep"}, {"Sub", "Sub"}, {"", ""}}) {
    const Times now = TimesOf(root / ("Copy" + std::string(copy.empty() ? "" : "\\") + copy));
    EXPECT_EQ(Ticks(now.LastWrite), Ticks(original.at(from).LastWrite)) << copy;
    // Listing a directory moves its access time; a file's stays as set.
    if (copy.find('.') != std::string::npos) {
      EXPECT_EQ(Ticks(now.LastAccess), Ticks(original.at(from).LastAccess)) << copy;
    }
  }
  for (const auto& [entry, times] : original) {
    EXPECT_EQ(Ticks(TimesOf(root / ("Orig" + std::string(entry.empty() ? "" : "\\") + entry)).LastWrite),
              Ticks(times.LastWrite))
        << entry;
  }

  const ChildOutcome restored = run("/U:\"" + journal + "\"");
  EXPECT_EQ(restored.Status, 0u) << restored.Out << restored.Err;
  for (const auto& [entry, times] : lost) {
    EXPECT_EQ(Ticks(TimesOf(root / ("Copy" + std::string(entry.empty() ? "" : "\\") + entry)).LastWrite),
              Ticks(times.LastWrite))
        << entry << " back to the 100 ns";
  }
  EXPECT_EQ(sentinels.Moved(), "");
}

// The report's time form, for a record written by hand.
std::string IsoOf(const ::FILETIME& time) {
  SYSTEMTIME t;
  FileTimeToSystemTime(&time, &t);
  char text[40];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%07lldZ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond, static_cast<long long>(Ticks(time) % 10'000'000));
  return text;
}

// A record of a tree's times, saved before a risky sync, puts them back on another path; a
// damaged row is named and passed over.
TEST(RecordRun, ASavedRecordPutsTheTimesBack) {
  TempDir root;
  for (const char* dir : {"Photos", "Photos\\2023"}) MakeDir(root / dir);
  for (const char* file : {"Photos\\a.jpg", "Photos\\2023\\b.jpg"}) MakeFile(root / file);
  std::int64_t ticks = Ticks(UtcFileTime(2019, 5, 6, 7, 8, 9)) + 7'654'321;
  std::map<std::string, Times> saved;
  std::string csv = "\xEF\xBB\xBFversion,path,relative,kind,outcome,code,reason,source,old_write,old_creation,old_access,"
                    "new_write,new_creation,new_access\r\n";
  for (const auto& [entry, relative, kind] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"Photos\\a.jpg", "a.jpg", "file"}, {"Photos\\2023\\b.jpg", "2023\\b.jpg", "file"},
           {"Photos\\2023", "2023", "directory"}, {"Photos", ".", "directory"}}) {
    SetTimes(root / entry, {At(ticks), At(ticks + 1), At(ticks + 2)});
    saved[entry] = TimesOf(root / entry);
    const Times& t = saved[entry];
    csv += "1,\"" + (root / entry) + "\"," + relative + "," + kind + ",listed,0,,typed," + IsoOf(t.LastWrite) + "," +
           IsoOf(t.Creation) + "," + IsoOf(t.LastAccess) + ",,,\r\n";
    ticks += 86'400 * std::int64_t{10'000'000} + 13;
  }
  csv += "1,\"S:\\cut.jpg,cut.jpg,file\r\n";
  const std::string record = root / "times.csv";
  {
    const HANDLE file = CreateFileW(win32::Widen(record).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, csv.data(), static_cast<DWORD>(csv.size()), &written, nullptr);
    CloseHandle(file);
  }
  // The sync stamped everything, and the tree now lives elsewhere.
  ASSERT_TRUE(MoveFileW(win32::Widen(root / "Photos").c_str(), win32::Widen(root / "Synced").c_str()));
  const Times synced{UtcFileTime(2024, 11, 2, 10), UtcFileTime(2024, 11, 2, 10), UtcFileTime(2024, 11, 2, 10)};
  for (const char* entry : {"Synced\\a.jpg", "Synced\\2023\\b.jpg", "Synced\\2023", "Synced"}) SetTimes(root / entry, synced);
  Sentinels sentinels(root / "Synced");
  const ChildOutcome run = RunChild(Program(), "/S /E:FD /N /M:\"" + record + "\" \"" + (root / "Synced") + "\"",
                                    root.Path());
  EXPECT_EQ(run.Status, 0u) << run.Out << run.Err;
  EXPECT_NE(run.Out.find("Note: " + record + " line 6: not a row of the report's columns; passed over."),
            std::string::npos)
      << run.Out;
  for (const auto& [entry, times] : saved) {
    const std::string now = "Synced" + entry.substr(std::string("Photos").size());
    EXPECT_EQ(Ticks(TimesOf(root / now).LastWrite), Ticks(times.LastWrite)) << now;
  }
  EXPECT_EQ(sentinels.Moved(), "");
}

}  // namespace
}  // namespace chronoset::wine
