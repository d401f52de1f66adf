// The undo history: which runs it lists and in what order, what is left of each, the run a
// folder's undo picks, and each entry's times now and after the undo.
#include <gtest/gtest.h>

#include <map>

#include "MemoryFileServices.h"
#include "engine/Journal.h"
#include "ui/window/UndoHistory.h"

namespace chronoset::ui {
namespace {

using namespace journal;
using fakes::FileTimes;
using fakes::MemoryFileServices;

constexpr std::int64_t Second = 10'000'000;
FILETIME T(std::int64_t ticks) { return FileTimeOf(ticks); }

const FileTimes Old{T(11 * Second), T(22 * Second), T(33 * Second)};

// A journal of `directory` whose run set each path's write time to `set`.
std::string JournalOf(const std::string& program, const std::string& directory, const std::string& switches,
                      const std::vector<std::string>& paths, std::int64_t set = 99 * Second) {
  std::string text = FormatHeaderLine({program, T(1), directory, "*.*", switches});
  TSearchRec old;
  old.CreationTime = Old.Creation, old.LastAccessTime = Old.LastAccess, old.LastWriteTime = Old.LastWrite;
  NewTimes times;
  times.LastWrite = T(set);
  for (const std::string& path : paths) AppendEntryLine(text, path, old, times);
  return text;
}

OpenJournal FromTexts(const std::map<std::string, std::string>& texts) {
  return [&texts](const std::string& path) -> std::unique_ptr<LineSource> {
    const auto found = texts.find(path);
    if (found == texts.end()) throw EJournalError("Cannot open the journal " + path);
    return std::make_unique<TextLines>(found->second);
  };
}

TEST(UndoHistory, ListsTheRunsLeftToUndoNewestFirstWithWhatIsLeftOfEach) {
  const std::string folder = "C:\\J";
  const auto name = [](int day) { return "2024-01-0" + std::to_string(day) + "T10-00-00.0000000Z.txt"; };
  std::map<std::string, std::string> texts;
  const auto put = [&](int day, std::string text) { texts[folder + "\\" + name(day)] = std::move(text); };
  put(1, JournalOf("CHRONS32.EXE", "C:\\A", "\"/D:1/2/2024\" \"/T:10:00:00\" /S", {"C:\\A\\a", "C:\\A\\b"}) +
             FormatEndedLine(T(2)));
  put(2, JournalOf("CHRONCL.EXE", "C:\\B", "/F:taken", {"C:\\B\\a"}) + FormatEndedLine(T(2)) +
             FormatRestoredLine(T(3), 0));
  put(3, JournalOf("CHRONCL.EXE", "C:\\C", "/F:taken /S C:\\C", {"C:\\C\\a", "C:\\C\\b", "C:\\C\\d\\"}) +
             FormatEndedLine(T(2)) + FormatRestoredLine(T(3), 1));
  put(5, "not a journal\r\n");
  put(6, JournalOf("CHRONCL.EXE", "C:\\D", "/O:+1h", {"C:\\D\\a"}));
  std::vector<JournalFileInfo> listed;
  for (const auto& [path, text] : texts) listed.push_back({path.substr(folder.size() + 1), text.size()});
  // A run killed before its first record.
  listed.push_back({name(4), 0});

  const std::vector<HistoryRun> runs = UndoableRuns(folder, listed, FromTexts(texts));
  const struct {
    std::string Journal;
    int Entries;
    const char* Source;
    const char* State;  // how it starts
  } expected[] = {
      {name(6), 1, "shift", "broken off, not undone"},
      {name(5), 0, "", "cannot be read: "},
      {name(3), 3, "taken", "undone in part: 1 left to retry"},
      {name(1), 2, "typed", "not undone"},
  };
  ASSERT_EQ(runs.size(), std::size(expected));
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const HistoryRun& run = runs[i];
    SCOPED_TRACE(run.Journal);
    EXPECT_EQ(run.Journal, folder + "\\" + expected[i].Journal);
    EXPECT_EQ(run.Entries, expected[i].Entries);
    EXPECT_EQ(run.Header ? SourceOf(run.Header->Switches) : "", expected[i].Source);
    EXPECT_TRUE(StateOf(run).starts_with(expected[i].State)) << StateOf(run);
  }
}

TEST(UndoHistory, NamesEachRunsSourceInTheReportsWords) {
  const std::pair<const char*, const char*> cases[] = {
      {"\"/D:6/1/2024\" \"/T:9:30 AM\" /S /C", "typed"},
      {"/F:taken /S C:\\Photos", "taken"},
      {"/F:sidecar,taken", "sidecar,taken"},
      {"/P:yyyyMMdd", "name"},
      {"/F:name /O:+1h", "name, shifted"},
      {"/O:-1d", "shift"},
      {"/R:C:\\ref.txt", "reference"},
      {"/M:D:\\Originals /S", "tree"},
      {"/M:C:\\saved.csv", "record"},
      {"/I /E:D", "inside"},
      // What a newer program wrote, or an edited journal: no guess.
      {"/Q:what", ""},
  };
  for (const auto& [switches, word] : cases) EXPECT_EQ(SourceOf(switches), word) << switches;
}

TEST(UndoHistory, ReadsTheFolderOfUndoAsTheShellGivesIt) {
  const struct {
    const char* Line;
    bool Given;
    const char* Folder;
    bool Problem;
  } cases[] = {
      {"\"C:\\Tools\\CHRONWIN.EXE\" /UNDO \"C:\\\"", true, "C:\\", false},
      {"CHRONWIN.EXE /undo \"C:\\My Photos\\2024\"", true, "C:\\My Photos\\2024", false},
      {"CHRONWIN.EXE /UNDO \\\\server\\share\\Fotos", true, "\\\\server\\share\\Fotos", false},
      {"CHRONWIN.EXE /UNDO", true, "", true},
      {"CHRONWIN.EXE /UNDO Photos", true, "", true},
      {"CHRONWIN.EXE /UNDO \\\\?\\C:\\Photos", true, "", true},
      {"CHRONWIN.EXE /UNDO \"C:\\a\" \"C:\\b\"", true, "", true},
      {"CHRONWIN.EXE C:\\Photos", false, "", false},
  };
  for (const auto& c : cases) {
    const UndoStart start = ReadUndoStart(c.Line);
    EXPECT_EQ(start.Given, c.Given) << c.Line;
    EXPECT_EQ(start.Folder, c.Folder) << c.Line;
    EXPECT_EQ(!start.Problem.empty(), c.Problem) << c.Line << ": " << start.Problem;
  }
}

TEST(UndoHistory, AFoldersUndoPicksTheNewestRunOnItOrBelowNotTheNewestAnywhere) {
  MemoryFileServices files;
  files.AddDrive('C', DriveType::Fixed);
  files.AddDir("C:\\Photos\\2024");
  files.AddDir("C:\\Photos2");
  files.AddLink("C:\\Link", "C:\\Photos", true);
  std::vector<HistoryRun> runs(4);
  const char* const directories[] = {"C:\\Photos2", "c:\\photos\\2024", "C:\\Photos", "D:\\Other"};
  for (std::size_t i = 0; i < runs.size(); ++i) runs[i].Header = JournalHeader{"CHRONCL.EXE", T(1), directories[i], "*.*", ""};

  const std::pair<const char*, std::optional<std::size_t>> cases[] = {
      {"C:\\Photos", 1},          {"C:\\PHOTOS\\", 1}, {"C:\\Photos\\2024\\Jan", std::nullopt}, {"C:\\", 0},
      {"D:\\Other", 3},           {"D:\\Oth", std::nullopt},
      // Another way to the same folder.
      {"C:\\Link", 1},
  };
  for (const auto& [folder, index] : cases) {
    const PickedRun picked = NewestOn(runs, folder, files);
    EXPECT_EQ(picked.Index, index) << folder;
    EXPECT_EQ(picked.Problem.empty(), index.has_value()) << folder;
  }

  // A newer journal that cannot be read may be of the folder: none is picked.
  runs.insert(runs.begin(), HistoryRun{"C:\\J\\x.txt", std::nullopt, "no header"});
  const PickedRun blocked = NewestOn(runs, "C:\\Photos", files);
  EXPECT_FALSE(blocked.Index);
  EXPECT_NE(blocked.Problem.find("cannot be read"), std::string::npos) << blocked.Problem;
}

TEST(UndoHistory, ShowsEachEntrysTimeNowAndTheOneTheUndoGivesIt) {
  MemoryFileServices files;
  files.AddDrive('C', DriveType::Fixed);
  const FileTimes set{Old.Creation, Old.LastAccess, T(99 * Second)};
  files.AddFile("C:\\D\\a.txt", Attr::Archive, set);
  files.AddFile("C:\\D\\edited.txt", Attr::Archive, FileTimes{Old.Creation, Old.LastAccess, T(77 * Second)});
  // The volume kept another time than the run asked for, and said so in the journal.
  files.AddFile("C:\\D\\kept.txt", Attr::Archive, FileTimes{Old.Creation, Old.LastAccess, T(98 * Second)});
  std::string text = JournalOf("CHRONCL.EXE", "C:\\D", "", {"C:\\D\\a.txt", "C:\\D\\edited.txt", "C:\\D\\kept.txt"});
  NewTimes kept;
  kept.LastWrite = T(98 * Second);
  AppendStoredLine(text, "C:\\D\\kept.txt", kept);
  text += FormatEndedLine(T(2));
  const ParsedJournal summary = ParseJournal(text);

  PutBackRows rows(files, summary.Stored);
  std::map<std::string, PutBackRow> byPath;
  RestoreJournal(files, [&text] { return std::make_unique<TextLines>(text); }, summary, true,
                 [&](const RestoreReport& report) { byPath[report.Line.Entry->Path] = rows.Of(report); });
  ASSERT_EQ(byPath.size(), 3u);
  const PutBackRow& a = byPath["C:\\D\\a.txt"];
  EXPECT_EQ(a.Result, Outcome::WouldRestore);
  EXPECT_EQ(a.NowWrite, 99 * Second);
  EXPECT_EQ(a.BackWrite, TicksOf(Old.LastWrite));
  // Only the time the run set goes back.
  EXPECT_EQ(a.NowCreation, TicksOf(Old.Creation));
  EXPECT_FALSE(a.BackCreation || a.BackAccess);
  const PutBackRow& edited = byPath["C:\\D\\edited.txt"];
  EXPECT_EQ(edited.Result, Outcome::ChangedSinceRun);
  EXPECT_EQ(edited.NowWrite, 77 * Second);
  EXPECT_FALSE(edited.BackWrite);
  EXPECT_EQ(byPath["C:\\D\\kept.txt"].BackWrite, TicksOf(Old.LastWrite));
  // Nothing was set for a look.
  EXPECT_EQ(files.TimesOf("C:\\D\\a.txt").LastWrite, set.LastWrite);
  EXPECT_EQ(files.TimeSets, 0);
}

}  // namespace
}  // namespace chronoset::ui
