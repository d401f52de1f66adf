// The journal through the real programs: runs of the window and of the console, then the
// console's restore, in a journal folder of each test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "GuiDriver.h"
#include "MainForm.h"
#include "tests/wine/ChildProcess.h"
#include "tests/wine/MountedDrive.h"
#include "tests/wine/TestFiles.h"

namespace chronoset::gui {
namespace {

using wine::Times;

using Outcome = wine::ChildOutcome;

// The `+ 1` keeps the backslash. For a path without one, npos + 1 wraps to 0, the folder part is
// empty and the bare program name is left.
std::string ConsolePath() {
  std::string path = Utf8(ProgramPath);
  return path.substr(0, path.find_last_of('\\') + 1) + "CHRONCL.EXE";
}

// CHRONCL with `arguments`, its streams through pipes; `whileRunning` is called once it runs.
Outcome Console(const std::string& arguments, const std::function<void(HANDLE process)>& whileRunning = {}) {
  return wine::RunChild(ConsolePath(), arguments, {}, whileRunning);
}

// Compares all three times exactly, with no allowance for rounding. One differing time is enough
// for false, so a false result does not tell which of them has changed.
bool Same(const Times& a, const Times& b) {
  using wine::operator==;
  return a.Creation == b.Creation && a.LastAccess == b.LastAccess && a.LastWrite == b.LastWrite;
}

// Takes a snapshot keyed by path. The tests read it with `at`, which throws for a path that was
// not in the list, so a snapshot must cover each file that is compared later.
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
  // A folder that does not exist gives the same empty list as one without files, so a check that
  // no journal was written holds in both cases.
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(Utf8(data.cFileName));
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

std::string ReadAll(const std::string& path) {
  std::string text;
  // The sharing flags let the file be read even while another process has it open for writing. A
  // file that cannot be opened reads as empty text, which the searches in the tests then report as
  // a missing line.
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(file);
  return text;
}

// Replaces a file that exists and writes the bytes as they are: line ends and UTF-8 must already
// be in `text`.
void WriteAll(const std::string& path, const std::string& text) {
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

// Gives the date in the system's short form, for typing into the window's date field. 5 April 2010
// is 4/5/2010 under US English settings, but day and month change places under many others, so a
// fixed text would not do.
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
    // Tests pick files by their place in this list: 0 is a.txt, 1 is b.dat, 2 is sub\c.txt and 3
    // the one with the umlaut. New names belong at the end. Two files lie in the subdirectory, so
    // a run reaches all four only when it recurses.
    for (const char* name : {"a.txt", "b.dat", "sub\\c.txt", "sub\\K\xC3\xA4se.txt"}) {
      files.push_back(tree / name);
      wine::MakeFile(files.back());
      wine::SetTimes(files.back(), Old);
    }
    // Read back from the disk instead of taken from `Old`: if the file system stores times more
    // coarsely, the exact comparison in Same still holds.
    before = TimesOfAll(files);
  }
  // Where a run puts its journal when /J names none. It lies below the LOCALAPPDATA that SetUp has
  // set.
  std::string Folder() const { return appData / "Chronoset\\Journal"; }
  void ExpectAllBackAfter(const std::string& journal) const {
    EXPECT_EQ(Console("\"/U:" + journal + "\"").Status, 0u);
    ExpectAllBack();
  }
  // Goes through `files` and looks each one up in `before`, so a test that adds a file has to add
  // it to both.
  void ExpectAllBack() const {
    for (const std::string& path : files) EXPECT_TRUE(Same(wine::TimesOf(path), before.at(path))) << path;
  }
  // Builds the arguments of a recursive run over the whole tree. Date("3/15/2024") gives
  // "/D:3/15/2024" /T:10:20:30 /S and the quoted tree path; runs with different dates leave
  // different times, which tells their results apart.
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
    // The block ends the Program before the console starts, so the restore works on a finished
    // run.
    Program program;
    ASSERT_TRUE(program.Started());
    TypeRun(program, {LocaleDate(2010, 4, 5), "14:05:06", tree.Path(), "*.*"});
    // Without the first box the two files in sub would keep their times, and the count of 4
    // further down would not be reached. The other two bring the creation and access times into
    // the run, so the restore has all three to put back.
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
  // The exit statuses in these tests follow one pattern: 0 when the command did all it was asked,
  // 1 when some files were left out, 2 when it was turned down or, as here, found no journal to
  // work on.
  EXPECT_EQ(again.Status, 2u);
  EXPECT_NE(again.Err.find("No journal left to restore"), std::string::npos) << again.Err;
}

TEST_F(Journal, TwoRunsAreUndoneByTwoRestoresNewestFirst) {
  ASSERT_EQ(Console(Date("3/15/2024")).Status, 0u);
  // The state between the two runs is what the first restore must bring back; the original times
  // may return only with the second.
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
  // Only the last write time differs from `Old`, and it is not the one the run set either. The
  // file therefore matches neither side of its journal entry, and a restore would destroy a change
  // made by someone else.
  const Times byHand{Old.Creation, Old.LastAccess, wine::UtcFileTime(2020, 6, 7, 8, 9, 10)};
  wine::SetTimes(files[2], byHand);
  const Times handTimes = wine::TimesOf(files[2]);

  const Outcome list = Console("/L \"/U:" + journal + "\"");
  // The list already answers 1, as the restore after it does, because one of the four files would
  // be left alone.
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
  // The files are back at their old times by now, so a refused run that had touched the first one
  // would show here.
  EXPECT_TRUE(Same(wine::TimesOf(files[0]), before.at(files[0])));
}

// The journal inside the tree it covers is passed over: no failure, no line for itself.
TEST_F(Journal, TheRunsOwnJournalInsideItsTreeIsNoTargetOfIt) {
  // The journal lies in a subdirectory that the run itself walks through because of /S. If it took
  // its own journal for a target, the count below would be 5 and not 4.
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

// The report inside the tree it reports on is passed over too, with a journal or without one,
// and whether the run reads the files or not.
TEST_F(Journal, TheRunsOwnReportInsideItsTreeIsNoTargetOfIt) {
  const std::string report = tree / "sub\\run.csv";
  for (const char* extra : {"", "/N ", "/N /F:taken,name "}) {
    const bool dated = std::string(extra).find("/F:") != std::string::npos;
    const Outcome run = Console(std::string(extra) + "\"/REPORT:" + report + "\" " +
                                (dated ? "/S \"" + tree.Path() + "\"" : Date("3/15/2024")));
    EXPECT_EQ(run.Status, dated ? 1u : 0u) << extra << run.Out << run.Err;
    EXPECT_EQ(run.Out.find("run.csv"), std::string::npos) << extra << run.Out;
    // Plain text files carry no date: each is named, the report is not.
    EXPECT_NE(run.Out.find(dated ? "0 file(s) changed, 4 not changed" : "Counts: 4 file(s) changed, 0 not changed"),
              std::string::npos)
        << extra << run.Out;
    EXPECT_EQ(ReadAll(report).find("run.csv"), std::string::npos) << extra;
  }
}

TEST_F(Journal, ARunKilledPartWayIsPutBackWholeAndSaysWhatItHadNotReached) {
  // Enough files that the run is still at work when the test sees the first one change.
  std::vector<std::string> many;
  wine::MakeDir(tree / "many");
  // 40 directories of 100 files make 4000 targets.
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
  // `/` binds tighter than `+`, so the path of the directory is complete before the closing quote
  // is added. The callback polls one file and ends the process once its times differ from the
  // snapshot, or when the time limit is reached.
  const Outcome killed = Console("/D:3/15/2024 /T:10:20:30 /S \"" + tree / "many" + "\"", [&](HANDLE process) {
    PumpUntil([&] { return !Same(wine::TimesOf(first), manyBefore.at(first)); }, 60000);
    TerminateProcess(process, 99);
  });
  // 99 is the code given to TerminateProcess and none of the statuses the console returns in these
  // tests, so it proves that the run did not end by itself.
  EXPECT_EQ(killed.Status, 99u);
  int changed = 0;
  for (const std::string& path : many) changed += Same(wine::TimesOf(path), manyBefore.at(path)) ? 0 : 1;
  // The two limits together show that the kill fell inside the run. With no file changed, or with
  // all 4000, the restore below would prove nothing about a broken-off one.
  EXPECT_GT(changed, 0);
  EXPECT_LT(changed, static_cast<int>(many.size())) << "the run ended before it was killed";

  const Outcome restore = Console("/U /Q");
  EXPECT_EQ(restore.Status, 0u) << restore.Out << restore.Err;
  for (const std::string& path : many) EXPECT_TRUE(Same(wine::TimesOf(path), manyBefore.at(path))) << path;
  EXPECT_NE(restore.Out.find("The run was broken off"), std::string::npos) << restore.Out;
  EXPECT_EQ(restore.Out.find("Already restored"), std::string::npos) << restore.Out;
  // Recorded but not changed (where the kill fell inside a directory): counted in one line.
  const std::vector<std::string> journals = FilesIn(Folder());
  ASSERT_EQ(journals.size(), 1u);
  const std::string text = ReadAll(Folder() + "\\" + journals[0]);
  // A killed run leaves no line for its end, so only two lines are not entries. With 302 line ends
  // there are 300 entries; if 250 files had changed, the restore must report 50 as not reached.
  const auto entries = std::count(text.begin(), text.end(), '\n') - 2;  // the header and the restore mark
  // If the kill fell where each recorded file had also been changed, there is nothing to report,
  // and the line is not asked for.
  if (entries > changed) {
    EXPECT_NE(restore.Out.find(std::to_string(entries - changed) + " file(s) not reached"), std::string::npos)
        << restore.Out;
  }
}

TEST_F(Journal, AFolderThatCannotBeWrittenIsAskedAboutInTheWindowAndRefusesTheConsole) {
  // Where the folder should be, a file.
  wine::MakeFile(appData / "Chronoset");
  {
    Program program;
    ASSERT_TRUE(program.Started());
    TypeRun(program, {LocaleDate(2010, 4, 5), "14:05:06", tree.Path(), "*.*"});
    program.SetCheck(ControlOf(program, "CheckRecurseSubDir"), true);
    const auto ask = Change(program);
    ASSERT_TRUE(ask);
    EXPECT_TRUE(ask->Text.ends_with("Change the times without a way to undo them?")) << ask->Text;
    PostMessageW(ask->Handle, WM_COMMAND, IDYES, 0);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(ask->Handle); }));
    const auto box = program.WaitForBox();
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

// The Linux file systems under Wine keep no time past the year 2446, so the files cannot show
// the far time here; the journal must still hold it, and every line of it must read.
TEST_F(Journal, ATimePastTheYear9999IsJournalledInFull) {
  const wine::Sentinels sentinels(tree.Path());
  const std::string journal = appData / "far.txt";
  // 10000 Gregorian years are 3652425 days, so the offset is that and 75 days more. The last write
  // time of 2003-03-03 12:00:05 moves to 3 March 12003 and on to 17 May, the date searched for
  // below. With more than four digits the year carries a plus sign.
  const Outcome run = Console("\"/J:" + journal + "\" /O:+3652500d /S \"" + tree.Path() + "\"");
  const std::string text = ReadAll(journal);
  EXPECT_NE(text.find("\t+12003-05-17T12:00:05.0000000Z\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nEnded\t"), std::string::npos) << run.Out << run.Err << text;
  const Outcome list = Console("/L \"/U:" + journal + "\"");
  // A line that the reader could not make sense of would be listed as skipped, so this checks that
  // the far times can be read back as well as written.
  EXPECT_EQ(list.Out.find("Skipped:"), std::string::npos) << list.Out;
  EXPECT_EQ("", sentinels.Moved());
}

TEST_F(Journal, ARefusedRunLeavesNoJournalAndAListChecksItsJournal) {
  const std::string journal = appData / "j8.txt";
  // There is no month 13, so the run is refused while its arguments are read. The name must stay
  // free, because a journal that exists blocks the next run that names it, and the corrected
  // command follows with the same one.
  EXPECT_EQ(Console("\"/J:" + journal + "\" /D:2024-13-01 \"" + tree.Path() + "\"").Status, 2u);
  EXPECT_EQ(GetFileAttributesW(Wide(journal).c_str()), INVALID_FILE_ATTRIBUTES) << "no journal of a refused run";
  EXPECT_EQ(Console("\"/J:" + journal + "\" /D:2024-12-01 \"" + tree.Path() + "\"").Status, 0u);
  ExpectAllBackAfter(journal);
  // The journal exists now: a list with it is refused as the run would be.
  const Outcome list = Console("/L \"/J:" + journal + "\" /D:2024-12-01 \"" + tree.Path() + "\"");
  EXPECT_EQ(list.Status, 2u) << list.Out << list.Err;
  EXPECT_NE(list.Err.find("No file was changed"), std::string::npos) << list.Err;
}

TEST_F(Journal, ARestoreThatCouldNotFinishIsRetriedBeforeTheRunBefore) {
  ASSERT_EQ(Console(Date("3/15/2024")).Status, 0u);
  const std::map<std::string, Times> afterFirst = TimesOfAll(files);
  ASSERT_EQ(Console(Date("3/16/2024")).Status, 0u);
  Outcome restore;
  {
    // A share mode of 0 keeps other processes from opening b.dat while the handle is held, so the
    // restore must fail on exactly this file.
    const HANDLE held = CreateFileW(Wide(files[1]).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    restore = Console("/U");
    // Closed before the retry, which would otherwise meet the same obstacle.
    CloseHandle(held);
  }
  EXPECT_EQ(restore.Status, 1u);
  EXPECT_NE(restore.Out.find("1 file(s) of "), std::string::npos) << restore.Out;
  EXPECT_NE(restore.Out.find("left to retry"), std::string::npos) << restore.Out;
  const Outcome retry = Console("/U");
  EXPECT_EQ(retry.Status, 0u) << retry.Out << retry.Err;
  EXPECT_NE(retry.Out.find("Retrying the 1 file(s)"), std::string::npos) << retry.Out;
  // The retry has to finish the second run. Had it gone on to the first run instead, the files
  // would not stand at the times between the two.
  for (const std::string& path : files) EXPECT_TRUE(Same(wine::TimesOf(path), afterFirst.at(path))) << path;
  EXPECT_EQ(Console("/U").Status, 0u);
  ExpectAllBack();
}

TEST_F(Journal, ARestoredJournalNamedAgainSaysSoAndStaysAsItIs) {
  const std::string journal = appData / "once.txt";
  ASSERT_EQ(Console("\"/J:" + journal + "\" " + Date("3/15/2024")).Status, 0u);
  ASSERT_EQ(Console("\"/U:" + journal + "\"").Status, 0u);
  // Read after the first restore, so the text already holds whatever that one added. The
  // comparison at the end shows that the second adds nothing more.
  const std::string text = ReadAll(journal);
  const Outcome again = Console("\"/U:" + journal + "\"");
  // Naming a restored journal counts as success, while a plain /U that finds none left ends with
  // 2.
  EXPECT_EQ(again.Status, 0u);
  EXPECT_NE(again.Out.find("nothing is left to restore"), std::string::npos) << again.Out;
  EXPECT_EQ(ReadAll(journal), text);
}

// A directory replaced by a link since the run: the restore does not follow it to its target.
TEST_F(Journal, ARestoreSetsNoTimeThroughADirectoryThatHasBecomeALink) {
  const std::string journal = appData / "linked.txt";
  ASSERT_EQ(Console("\"/J:" + journal + "\" " + Date("3/15/2024")).Status, 0u);
  ASSERT_TRUE(MoveFileW(Wide(tree / "sub").c_str(), Wide(tree / "real").c_str()));
  const Times target = wine::TimesOf(tree / "real\\c.txt");
  const wine::UnixSymlink link(tree / "sub", "real");
  const Outcome restore = Console("\"/U:" + journal + "\"");
  EXPECT_EQ(restore.Status, 1u);
  EXPECT_NE(restore.Out.find("Not restored: " + files[2] + " (it leads through a link now"), std::string::npos)
      << restore.Out;
  EXPECT_TRUE(Same(wine::TimesOf(tree / "real\\c.txt"), target));
  for (const std::size_t i : {0u, 1u}) EXPECT_TRUE(Same(wine::TimesOf(files[i]), before.at(files[i]))) << files[i];
  // Refused, not done: the journal is left to retry, and the next restore refuses again.
  EXPECT_NE(restore.Out.find("left to retry"), std::string::npos) << restore.Out;
  const Outcome again = Console("\"/U:" + journal + "\"");
  EXPECT_EQ(again.Status, 1u) << again.Out;
  EXPECT_NE(again.Out.find("Not restored: " + files[2] + " (it leads through a link now"), std::string::npos) << again.Out;
}

// A run below a mount point, or below a directory link its user named, is undone: the way
// above the run's directory is the user's, the restore judges links below it as the run did.
TEST_F(Journal, ARunBelowALinkedDirectoryIsUndone) {
  using wine::operator==;
  const std::vector<std::string> dirs = {tree / "volume\\t\\sub", tree / "volume\\t"};
  const std::vector<std::string> below = {tree / "volume\\t\\x.txt", tree / "volume\\t\\sub\\y.txt"};
  for (const std::string& dir : {tree / "volume", dirs[1], dirs[0]}) wine::MakeDir(dir);
  for (const std::string& path : below) wine::MakeFile(path);
  for (const std::string& path : {below[0], below[1], dirs[0], dirs[1]}) wine::SetTimes(path, Old);
  const std::map<std::string, Times> was = TimesOfAll({below[0], below[1], dirs[0], dirs[1]});
  const wine::UnixSymlink mountPoint(tree / "mp", "volume");
  const std::string journal = appData / "mounted.txt";
  const Outcome run = Console("/S /E:FD /D:2001-02-03T04:05:06Z \"/J:" + journal + "\" \"" + (tree / "mp\\t") + "\"");
  ASSERT_EQ(run.Status, 0u) << run.Out << run.Err;
  ASSERT_FALSE(Same(wine::TimesOf(below[1]), was.at(below[1])));
  const Outcome restore = Console("\"/U:" + journal + "\"");
  EXPECT_EQ(restore.Status, 0u) << restore.Out << restore.Err;
  EXPECT_NE(restore.Out.find(" 0 not restored"), std::string::npos) << restore.Out;
  for (const std::string& path : below) EXPECT_TRUE(Same(wine::TimesOf(path), was.at(path))) << path;
  // A directory's access time moves as it is listed.
  for (const std::string& dir : dirs) EXPECT_TRUE(wine::TimesOf(dir).LastWrite == was.at(dir).LastWrite) << dir;
  const Outcome again = Console("\"/U:" + journal + "\"");
  EXPECT_EQ(again.Status, 0u);
  EXPECT_NE(again.Out.find("nothing is left to restore"), std::string::npos) << again.Out;
}

// The run's own journal, in the directory the run sets, neither gives that directory its time
// nor hides the time the directory had: the run puts the newest time of its real content, the
// journal its time before the journal was made, and the restore puts that back.
TEST_F(Journal, AJournalInsideTheTreeMovesNoTimeTheRunSetsOrRecords) {
  using wine::operator==;
  const std::string t = tree / "t";
  for (const std::string& dir : {t, t + "\\sub"}) wine::MakeDir(dir);
  const std::vector<std::pair<std::string, ::FILETIME>> made = {
      {t + "\\a.txt", wine::UtcFileTime(2015, 1, 1)},
      {t + "\\sub\\b.txt", wine::UtcFileTime(2016, 6, 1)},
      {t + "\\sub", wine::UtcFileTime(2012, 1, 1)},
      {t, wine::UtcFileTime(2010, 1, 1)}};
  for (const auto& [path, write] : made) {
    if (!path.ends_with("sub") && path != t) wine::MakeFile(path);
    wine::SetTimes(path, {write, write, write});
  }
  const Outcome run = Console("/I /S \"/J:" + t + "\\run.txt\" \"" + t + "\"");
  EXPECT_EQ(run.Status, 0u) << run.Out << run.Err;
  EXPECT_TRUE(wine::TimesOf(t).LastWrite == made[1].second) << run.Out;
  EXPECT_TRUE(wine::TimesOf(t + "\\sub").LastWrite == made[1].second);
  const Outcome restore = Console("\"/U:" + t + "\\run.txt\"");
  EXPECT_EQ(restore.Status, 0u) << restore.Out << restore.Err;
  EXPECT_TRUE(wine::TimesOf(t).LastWrite == made[3].second) << restore.Out;
  EXPECT_TRUE(wine::TimesOf(t + "\\sub").LastWrite == made[2].second) << restore.Out;
}

// A run on the folder that holds the journal folder: the folder is thinned out before the run
// sets anything, so the run's times stay, and the restore puts every directory back.
TEST_F(Journal, TheJournalFolderInsideTheTreeIsPutBackByTheRestore) {
  using wine::operator==;
  const std::string chronoset = appData / "Chronoset";
  wine::MakeDir(chronoset);
  wine::MakeDir(Folder());
  for (int i = 0; i < 20; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "2001-01-01T00-00-%02d.0000000Z.txt", i);
    WriteAll(Folder() + "\\" + name, "an older run's journal\r\n");
  }
  for (const std::string& dir : {Folder(), chronoset}) wine::SetTimes(dir, Old);
  const Outcome run = Console("/S /E:FD /D:2020-01-01T12:00:00Z \"" + chronoset + "\"");
  EXPECT_EQ(run.Status, 0u) << run.Out << run.Err;
  EXPECT_EQ(FilesIn(Folder()).size(), 20u);
  const ::FILETIME set = wine::UtcFileTime(2020, 1, 1, 12);
  for (const std::string& dir : {Folder(), chronoset}) EXPECT_TRUE(wine::TimesOf(dir).LastWrite == set) << dir;
  const Outcome restore = Console("/U");
  EXPECT_EQ(restore.Status, 0u) << restore.Out << restore.Err;
  EXPECT_EQ(restore.Out.find("Left alone"), std::string::npos) << restore.Out;
  for (const std::string& dir : {Folder(), chronoset}) {
    EXPECT_TRUE(wine::TimesOf(dir).LastWrite == Old.LastWrite) << dir << restore.Out;
  }
}

// A crafted journal cannot write to the terminal: its control characters are shown escaped.
TEST_F(Journal, ARestoreShowsAJournalsControlCharactersEscaped) {
  const std::string journal = appData / "crafted.txt";
  // The three old times of an entry, each with its tab in front, to be placed straight after a
  // path.
  const std::string old = "\t2001-01-01T12:00:00.0000000Z\t2002-01-01T12:00:00.0000000Z\t2003-01-01T12:00:00.0000000Z";
  // One header, two entries and the end line, separated by tabs. After the old times each entry
  // has two empty fields and one new time. The header carries a raw escape character; the first
  // path holds an encoded line break that, if printed decoded, would put a forged result on a line
  // of its own.
  WriteAll(journal, "Chronoset journal\t2\tX\x1B[2J\t2024-03-15T12:02:02.0000000Z\tC:\\\t*.*\t\r\n" + tree.Path() +
                        "\\a%0D%0ARestored - fake" + old + "\t\t\t2024-03-15T12:02:02.0000000Z\r\n" + tree.Path() +
                        "\\nul.txt" + old + "\t\t\t2024-03-15T12:02:02.0000000Z\r\nEnded\t2024-03-15T12:02:03.0000000Z\r\n");
  const Outcome restore = Console("\"/U:" + journal + "\"");
  EXPECT_EQ(restore.Out.find('\x1B'), std::string::npos) << restore.Out;
  EXPECT_NE(restore.Out.find("X%1B[2J"), std::string::npos) << restore.Out;
  EXPECT_NE(restore.Out.find("a%0D%0ARestored - fake ("), std::string::npos) << restore.Out;
}

// Files named like devices are changed as files, and their run is undone like any other.
TEST_F(Journal, ARunOnFilesNamedLikeDevicesIsUndone) {
  // Windows path handling can take such names for the devices themselves, for some even with an
  // extension, so a plain open might never reach the file.
  for (const char* name : {"nul.txt", "aux.log", "con"}) {
    files.push_back(tree / name);
    wine::MakeFile(files.back());
    wine::SetTimes(files.back(), Old);
    // SetUp took its snapshot before these files existed, so each is added by hand; without this
    // the lookups by `at` would throw.
    before[files.back()] = wine::TimesOf(files.back());
  }
  const std::string journal = appData / "devices.txt";
  const Outcome run = Console("\"/J:" + journal + "\" " + Date("2024-06-01"));
  ASSERT_EQ(run.Status, 0u) << run.Out;
  for (const std::string& path : files) EXPECT_FALSE(Same(wine::TimesOf(path), before.at(path))) << path;
  const Outcome restore = Console("\"/U:" + journal + "\"");
  EXPECT_EQ(restore.Status, 0u) << restore.Out;
  EXPECT_NE(restore.Out.find("Restored: " + tree / "nul.txt"), std::string::npos) << restore.Out;
  ExpectAllBack();
}

// Two restores of one journal at once, as the shell starts a verb once per folder selected:
// one puts the times back, the other waits and finds it done, and the journal gets one mark.
TEST_F(Journal, TwoRestoresAtOnceRestoreOnceAndMarkTheJournalOnce) {
  // Enough files that the second starts while the first is at work.
  wine::MakeDir(tree / "many");
  for (int d = 0; d < 10; ++d) {
    const std::string dir = tree / ("many\\d" + std::to_string(d));
    wine::MakeDir(dir);
    for (int f = 0; f < 100; ++f) {
      files.push_back(dir + "\\f" + std::to_string(f) + ".txt");
      wine::MakeFile(files.back());
      wine::SetTimes(files.back(), Old);
    }
  }
  before = TimesOfAll(files);
  const std::string journal = appData / "twice.txt";
  ASSERT_EQ(Console("\"/J:" + journal + "\" " + Date("3/15/2024")).Status, 0u);
  Outcome second;
  const Outcome first = Console("\"/U:" + journal + "\"", [&](HANDLE) { second = Console("\"/U:" + journal + "\""); });
  ExpectAllBack();
  const std::string text = ReadAll(journal);
  std::size_t marks = 0;
  for (std::size_t at = text.find("\nRestored\t"); at != std::string::npos; at = text.find("\nRestored\t", at + 1)) {
    ++marks;
  }
  EXPECT_EQ(marks, 1u) << first.Out << second.Out;
  // The other found it restored, or (on a slow machine) gave up waiting.
  const std::string all = std::to_string(files.size()) + " file(s) restored, 0 already restored";
  const bool firstRestored = first.Out.find(all) != std::string::npos;
  const Outcome& other = firstRestored ? second : first;
  EXPECT_NE((firstRestored ? first : second).Out.find(all), std::string::npos) << first.Out << second.Out;
  EXPECT_TRUE((other.Status == 0 && other.Out.find("is restored already") != std::string::npos) ||
              (other.Status == 2 && other.Err.find("is in use") != std::string::npos))
      << other.Status << other.Out << other.Err;
}

// A journal another has open to write (its run still at work, another restore) is not
// restored: after a while the restore says so, sets nothing and marks nothing. A list reads it.
TEST_F(Journal, AJournalInUseIsNotRestoredTillItIsFree) {
  const std::string journal = appData / "held.txt";
  ASSERT_EQ(Console("\"/J:" + journal + "\" " + Date("3/15/2024")).Status, 0u);
  const std::map<std::string, Times> changed = TimesOfAll(files);
  const std::string text = ReadAll(journal);
  const HANDLE held =
      CreateFileW(Wide(journal).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const Outcome refused = Console("\"/U:" + journal + "\"");
  const Outcome list = Console("/L \"/U:" + journal + "\"");
  CloseHandle(held);
  EXPECT_EQ(refused.Status, 2u) << refused.Out << refused.Err;
  EXPECT_NE(refused.Err.find("is in use"), std::string::npos) << refused.Err;
  for (const std::string& path : files) EXPECT_TRUE(Same(wine::TimesOf(path), changed.at(path))) << path;
  EXPECT_EQ(ReadAll(journal), text);
  EXPECT_NE(list.Out.find("Would restore: " + files[0]), std::string::npos) << list.Out << list.Err;
  ExpectAllBackAfter(journal);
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

// The span copies nothing. It points at the table above, which has static storage and so lasts as
// long as the program.
const std::span<const ExpectedControl> MainLayout = Controls;

}  // namespace chronoset::gui
