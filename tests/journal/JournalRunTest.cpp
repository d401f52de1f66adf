// The journal through the real programs: runs of the window and of the console, then the
// console's restore, in a journal folder of each test's own.
#include <gtest/gtest.h>

#include <map>

#include "GuiDriver.h"
#include "MainForm.h"
#include "tests/wine/ChildProcess.h"
#include "tests/wine/TestFiles.h"

namespace chronoset::gui {
namespace {

using wine::Times;

using Outcome = wine::ChildOutcome;

std::string ConsolePath() {
  std::string path = Utf8(ProgramPath);
  return path.substr(0, path.find_last_of('\\') + 1) + "CHRONCL.EXE";
}

// CHRONCL with `arguments`, its streams through pipes; `whileRunning` is called once it runs.
Outcome Console(const std::string& arguments, const std::function<void(HANDLE process)>& whileRunning = {}) {
  return wine::RunChild(ConsolePath(), arguments, {}, whileRunning);
}

bool Same(const Times& a, const Times& b) {
  using wine::operator==;
  return a.Creation == b.Creation && a.LastAccess == b.LastAccess && a.LastWrite == b.LastWrite;
}

std::map<std::string, Times> TimesOfAll(const std::vector<std::string>& paths) {
  std::map<std::string, Times> times;
  for (const std::string& path : paths) times[path] = wine::TimesOf(path);
  return times;
}

// The names of `dir`'s entries that are files.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileW(Wide(dir + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(Utf8(data.cFileName));
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

std::string LocaleDate(WORD year, WORD month, WORD day) {
  SYSTEMTIME time{};
  time.wYear = year, time.wMonth = month, time.wDay = day;
  wchar_t text[80];
  GetDateFormatW(LOCALE_SYSTEM_DEFAULT, DATE_SHORTDATE, &time, nullptr, text, 80);
  return Utf8(text);
}

// A tree with old times that differ in all three, and a journal folder of the test's own.
class Journal : public testing::Test {
 protected:
  void SetUp() override {
    SetEnvironmentVariableW(L"LOCALAPPDATA", Wide(appData.Path()).c_str());
    wine::MakeDir(tree.Path() + "\\sub");
    for (const char* name : {"a.txt", "b.dat", "sub\\c.txt", "sub\\K\xC3\xA4se.txt"}) {
      files.push_back(tree / name);
      wine::MakeFile(files.back());
      wine::SetTimes(files.back(), Old);
    }
    before = TimesOfAll(files);
  }
  std::string Folder() const { return appData / "Chronoset\\Journal"; }
  void ExpectAllBack() const {
    for (const std::string& path : files) EXPECT_TRUE(Same(wine::TimesOf(path), before.at(path))) << path;
  }
  std::string Date(const char* date) const { return std::string("\"/D:") + date + "\" /T:10:20:30 /S \"" + tree.Path() + "\""; }

  const Times Old{wine::UtcFileTime(2001, 1, 1, 12, 0, 1), wine::UtcFileTime(2002, 2, 2, 12, 0, 3),
                  wine::UtcFileTime(2003, 3, 3, 12, 0, 5)};
  wine::TempDir appData, tree;
  std::vector<std::string> files;
  std::map<std::string, Times> before;
};

TEST_F(Journal, AWindowRunIsPutBackByTheConsole) {
  const wine::Sentinels sentinels(tree.Path());
  {
    Program program;
    ASSERT_TRUE(program.Started());
    TypeRun(program, {LocaleDate(2010, 4, 5), "14:05:06", tree.Path(), "*.*"});
    for (const char* box : {"CheckRecurseSubDir", "CheckCreateDate", "CheckAccessDate"}) {
      program.SetCheck(ControlOf(program, box), true);
    }
    const auto box = Change(program);
    ASSERT_TRUE(box);
    EXPECT_EQ("File(s) in " + tree.Path() + " updated !", box->Text);
    EXPECT_TRUE(program.CloseBox(*box));
  }
  for (const std::string& path : files) EXPECT_FALSE(Same(wine::TimesOf(path), before.at(path))) << path;
  ASSERT_EQ(FilesIn(Folder()).size(), 1u);

  const Outcome restore = Console("/U");
  EXPECT_EQ(restore.Status, 0u) << restore.Out << restore.Err;
  EXPECT_NE(restore.Out.find("4 file(s) restored, 0 already restored, 0 not restored."), std::string::npos)
      << restore.Out;
  ExpectAllBack();
  EXPECT_EQ("", sentinels.Moved());
  // Restored, it is passed over.
  const Outcome again = Console("/U");
  EXPECT_EQ(again.Status, 2u);
  EXPECT_NE(again.Err.find("No journal left to restore"), std::string::npos) << again.Err;
}

TEST_F(Journal, TwoRunsAreUndoneByTwoRestoresNewestFirst) {
  ASSERT_EQ(Console(Date("3/15/2024")).Status, 0u);
  const std::map<std::string, Times> afterFirst = TimesOfAll(files);
  ASSERT_EQ(Console(Date("3/16/2024")).Status, 0u);
  ASSERT_EQ(FilesIn(Folder()).size(), 2u);

  EXPECT_EQ(Console("/U").Status, 0u);
  for (const std::string& path : files) EXPECT_TRUE(Same(wine::TimesOf(path), afterFirst.at(path))) << path;
  EXPECT_EQ(Console("/U").Status, 0u);
  ExpectAllBack();
  EXPECT_EQ(Console("/U").Status, 2u);
}

TEST_F(Journal, AFileChangedByHandSinceTheRunIsLeftAloneAndNamed) {
  const std::string journal = appData / "run.txt";
  ASSERT_EQ(Console("\"/J:" + journal + "\" " + Date("3/15/2024")).Status, 0u);
  EXPECT_TRUE(FilesIn(Folder()).empty()) << "a named journal instead of the folder's";
  const Times byHand{Old.Creation, Old.LastAccess, wine::UtcFileTime(2020, 6, 7, 8, 9, 10)};
  wine::SetTimes(files[2], byHand);
  const Times handTimes = wine::TimesOf(files[2]);

  const Outcome list = Console("/L \"/U:" + journal + "\"");
  EXPECT_EQ(list.Status, 1u);
  EXPECT_NE(list.Out.find("Would restore: " + files[0]), std::string::npos) << list.Out;
  EXPECT_FALSE(Same(wine::TimesOf(files[0]), before.at(files[0]))) << "a list sets nothing";

  const Outcome restore = Console("\"/U:" + journal + "\"");
  EXPECT_EQ(restore.Status, 1u);
  EXPECT_NE(restore.Out.find("Left alone: " + files[2] + " (changed since the run)"), std::string::npos)
      << restore.Out;
  EXPECT_TRUE(Same(wine::TimesOf(files[2]), handTimes));
  for (const std::size_t i : {0u, 1u, 3u}) EXPECT_TRUE(Same(wine::TimesOf(files[i]), before.at(files[i]))) << files[i];
  // A named journal is never replaced: the next run with it is refused.
  const Outcome reused = Console("\"/J:" + journal + "\" " + Date("3/17/2024"));
  EXPECT_EQ(reused.Status, 2u);
  EXPECT_TRUE(Same(wine::TimesOf(files[0]), before.at(files[0])));
}

// The journal inside the tree it covers is passed over: no failure, no line for itself.
TEST_F(Journal, TheRunsOwnJournalInsideItsTreeIsNoTargetOfIt) {
  const std::string journal = tree / "sub\\run.txt";
  const Outcome run = Console("\"/J:" + journal + "\" " + Date("3/15/2024"));
  EXPECT_EQ(run.Status, 0u) << run.Out << run.Err;
  EXPECT_EQ(run.Out.find("run.txt"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("Counts: 4 file(s) changed, 0 not changed"), std::string::npos) << run.Out;
  const Outcome restore = Console("\"/U:" + journal + "\"");
  EXPECT_EQ(restore.Status, 0u) << restore.Out;
  for (const char* verdict : {"Restored: ", "Already restored: ", "Left alone: "}) {
    EXPECT_EQ(restore.Out.find(verdict + journal), std::string::npos) << restore.Out;
  }
  ExpectAllBack();
}

TEST_F(Journal, ARunKilledPartWayIsPutBackWhole) {
  // Enough files that the run is still at work when the test sees the first one change.
  std::vector<std::string> many;
  wine::MakeDir(tree / "many");
  for (int d = 0; d < 40; ++d) {
    const std::string dir = tree / ("many\\d" + std::to_string(d));
    wine::MakeDir(dir);
    for (int f = 0; f < 100; ++f) many.push_back(dir + "\\f" + std::to_string(f) + ".txt");
  }
  for (const std::string& path : many) {
    wine::MakeFile(path);
    wine::SetTimes(path, Old);
  }
  const std::map<std::string, Times> manyBefore = TimesOfAll(many);
  const std::string first = tree / "many\\d0\\f0.txt";
  const Outcome killed = Console("/D:3/15/2024 /T:10:20:30 /S \"" + tree / "many" + "\"", [&](HANDLE process) {
    PumpUntil([&] { return !Same(wine::TimesOf(first), manyBefore.at(first)); }, 60000);
    TerminateProcess(process, 99);
  });
  EXPECT_EQ(killed.Status, 99u);
  int changed = 0;
  for (const std::string& path : many) changed += Same(wine::TimesOf(path), manyBefore.at(path)) ? 0 : 1;
  EXPECT_GT(changed, 0);
  EXPECT_LT(changed, static_cast<int>(many.size())) << "the run ended before it was killed";

  const Outcome restore = Console("/U /Q");
  EXPECT_EQ(restore.Status, 0u) << restore.Out << restore.Err;
  for (const std::string& path : many) EXPECT_TRUE(Same(wine::TimesOf(path), manyBefore.at(path))) << path;
}

TEST_F(Journal, AFolderThatCannotBeWrittenLeavesTheWindowAsItIsAndTheConsoleRefuses) {
  // Where the folder should be, a file.
  wine::MakeFile(appData / "Chronoset");
  {
    Program program;
    ASSERT_TRUE(program.Started());
    TypeRun(program, {LocaleDate(2010, 4, 5), "14:05:06", tree.Path(), "*.*"});
    program.SetCheck(ControlOf(program, "CheckRecurseSubDir"), true);
    const auto box = Change(program);
    ASSERT_TRUE(box);
    EXPECT_EQ("Information", box->Title);
    EXPECT_EQ("File(s) in " + tree.Path() + " updated !", box->Text);
    EXPECT_TRUE(program.CloseBox(*box));
  }
  for (const std::string& path : files) {
    EXPECT_FALSE(Same(wine::TimesOf(path), before.at(path))) << path;
    wine::SetTimes(path, Old);
  }

  for (const std::string& arguments :
       {"\"/J:" + appData / "Chronoset\\run.txt" + "\" " + Date("3/15/2024"), Date("3/15/2024")}) {
    const Outcome refused = Console(arguments);
    EXPECT_EQ(refused.Status, 2u) << arguments;
    EXPECT_NE(refused.Err.find("No file was changed; /N runs without a journal."), std::string::npos) << refused.Err;
    ExpectAllBack();
  }
  EXPECT_EQ(Console("/N " + Date("3/15/2024")).Status, 0u);
}

// The controls these tests use, where the main window's table has them.
const ExpectedControl Controls[] = {
    {"EditDate", "TEdit", At(8, 24, 80, 24), nullptr, -13},
    {"EditTime", "TEdit", At(148, 24, 80, 24), nullptr, -13},
    {"CheckCreateDate", "TCheckBox", At(8, 52, 200, 17), nullptr, -11},
    {"CheckAccessDate", "TCheckBox", At(8, 70, 200, 17), nullptr, -11},
    {"EditPath", "TEdit", At(8, 116, 220, 24), nullptr, -13},
    {"CheckRecurseSubDir", "TCheckBox", At(8, 146, 140, 17), nullptr, -11},
    {"EditWildcard", "TEdit", At(60, 170, 96, 24), nullptr, -13},
    {"BtnChange", "ToxButton", At(28, 204, 80, 24), nullptr, -11},
};

}  // namespace

const std::span<const ExpectedControl> MainLayout = Controls;

}  // namespace chronoset::gui
