// Where the pattern takes every name, the file loop takes the scan's listing instead of listing
// again. Run both ways (and with the kept listing used up part way), a run must change the same
// files in the same order, with the same messages, counts, journal and final current directory.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "FakeLocaleClock.h"
#include "MemoryFileServices.h"
#include "TestSettings.h"
#include "editions/Editions.h"
#include "engine/ChangeRun.h"
#include "tests/native/ViewEvents.h"

namespace chronoset {
namespace {

using fakes::FileTimes;
using fakes::MemoryFileServices;

std::string TimeText(const FILETIME& time) {
  return std::to_string(time.dwHighDateTime) + ":" + std::to_string(time.dwLowDateTime);
}

// Everything a run shows or reports, in its order.
class TraceView : public RunWindow {
 public:
  std::string Pattern = "*.*";
  std::set<Option> Ticked = {Option::CheckRecurseSubDir};
  std::vector<std::string> Trace;

  std::string FieldText(Field field) override {
    switch (field) {
      case Field::EditDate: return "1.2.2024";
      case Field::EditTime: return "21:05:07";
      case Field::EditPath: return "C:\\R";
      case Field::EditWildcard: return Pattern;
    }
    return {};
  }
  bool IsChecked(Option option) override { return Ticked.count(option) != 0; }
  void MessageBeep(std::uint32_t type) override { Trace.push_back("beep " + std::to_string(type)); }
  void MessageBox(MessageKind kind, const std::string& text) override {
    Trace.push_back("box " + std::to_string(static_cast<int>(kind)) + " " + text);
  }
  void SetCaption(const std::string& caption) override { Trace.push_back("caption " + caption); }
  void SetCursor(Cursor cursor) override { Trace.push_back("cursor " + std::to_string(static_cast<int>(cursor))); }
  void ProcessMessages() override { Trace.push_back("process"); }
  void FocusAndSelectAll(Field field) override { Trace.push_back("focus " + std::to_string(static_cast<int>(field))); }
  void FileDone(const std::string& fileName, int code) {
    Trace.push_back("file " + fileName + " " + std::to_string(code));
  }
  void DirectoryNotSearched(const std::string& directory, int code) {
    Trace.push_back("not searched " + directory + " " + std::to_string(code));
  }
  void ShowProgress(std::int32_t done, std::int32_t count, std::int32_t changed) {
    Trace.push_back("progress " + std::to_string(done) + "/" + std::to_string(count) + " " + std::to_string(changed));
  }
};

class TraceJournal : public RunJournal {
 public:
  std::vector<std::string> Lines;
  void Record(const std::string& directory, const std::vector<TSearchRec>& files,
              const std::vector<NewTimes>& planned) override {
    Lines.push_back("dir " + directory);
    for (std::size_t i = 0; i < files.size(); ++i) {
      const TSearchRec& f = files[i];
      Lines.push_back(f.Name + " " + std::to_string(f.Attr) + " " + TimeText(f.CreationTime) + " " +
                      TimeText(f.LastAccessTime) + " " + TimeText(f.LastWriteTime) + " -> " +
                      (planned[i].LastWrite ? TimeText(*planned[i].LastWrite) : "-"));
    }
  }
};

// A tree to build again and again the same way.
struct TreeSpec {
  struct Entry {
    std::string Path;
    std::uint32_t Attributes;  // with Attr::Directory for a directory
    FileTimes Times;
  };
  std::vector<Entry> Entries;  // in the order made, which is the order listed
  std::vector<std::string> DenySearch, DenyEnter, HeldElsewhere, RefuseSetTime;
  std::set<Option> Ticked = {Option::CheckRecurseSubDir};
  bool ListOnly = false;

  void Dir(const std::string& path, std::uint32_t attributes = 0) {
    Entries.push_back({path, attributes | Attr::Directory, {}});
  }
  void File(const std::string& path, std::uint32_t attributes = Attr::Archive, FileTimes times = {}) {
    Entries.push_back({path, attributes, times});
  }
  void BuildInto(MemoryFileServices& fs) const {
    for (const Entry& e : Entries) {
      if (e.Attributes & Attr::Directory) {
        fs.AddDir(e.Path, e.Attributes);
      } else {
        fs.AddFile(e.Path, e.Attributes, e.Times);
      }
    }
    for (const auto& p : DenySearch) fs.DenySearch(p);
    for (const auto& p : DenyEnter) fs.DenyEnter(p);
    for (const auto& p : HeldElsewhere) fs.HoldOpenElsewhere(p);
    for (const auto& p : RefuseSetTime) fs.RefuseSetTime(p);
  }
};

// Small trees below C:\R: a few levels, hidden and system entries, names with and without
// extensions, directories that cannot be listed or entered, files that cannot be changed.
TreeSpec RandomTree(std::uint32_t seed) {
  std::mt19937 random(seed);
  const auto chance = [&random](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };
  const auto upTo = [&random](int n) { return std::uniform_int_distribution<int>(0, n)(random); };
  static const char* const stems[] = {"a", "B", "readme", "x1", "Long name", "data.tar", "c"};
  static const char* const exts[] = {"", ".txt", ".TXT", ".gz", ".c", ".", ".jpeg"};
  TreeSpec spec;
  spec.Dir("C:\\R");
  std::vector<std::pair<std::string, int>> todo = {{"C:\\R", 0}};
  int made = 0;
  while (!todo.empty()) {
    const auto [dir, depth] = todo.back();
    todo.pop_back();
    std::set<std::string> used;
    const auto freshName = [&] {
      for (;;) {
        std::string name = std::string(stems[upTo(6)]) + exts[upTo(6)];
        if (name.back() == '.') name += std::to_string(upTo(9));
        std::string key = name;
        for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (used.insert(key).second) return name;
      }
    };
    const int files = upTo(6);
    const int dirs = depth < 3 ? upTo(3) : 0;
    // Files and directories interleaved, as a listing delivers them.
    for (int i = 0, f = 0, d = 0; f < files || d < dirs; ++i) {
      const bool file = d >= dirs || (f < files && chance(0.6));
      const std::string path = dir + "\\" + freshName();
      if (file) {
        ++f;
        std::uint32_t attributes = chance(0.7) ? Attr::Archive : 0;
        if (chance(0.15)) attributes |= Attr::ReadOnly;
        if (chance(0.15)) attributes |= Attr::Hidden;
        if (chance(0.1)) attributes |= Attr::SysFile;
        const auto n = static_cast<std::uint32_t>(++made);
        spec.File(path, attributes, {{n, 1}, {n, 2}, {n, 3}});
        if (chance(0.1)) spec.HeldElsewhere.push_back(path);
        if (chance(0.05)) spec.RefuseSetTime.push_back(path);
      } else {
        ++d;
        std::uint32_t attributes = 0;
        if (chance(0.15)) attributes |= Attr::Hidden;
        if (chance(0.1)) attributes |= Attr::SysFile;
        spec.Dir(path, attributes);
        if (chance(0.08)) spec.DenySearch.push_back(path);
        if (chance(0.08)) spec.DenyEnter.push_back(path);
        todo.push_back({path, depth + 1});
      }
    }
  }
  if (chance(0.5)) spec.Ticked.insert(Option::CheckCreateDate);
  if (chance(0.5)) spec.Ticked.insert(Option::CheckAccessDate);
  spec.ListOnly = chance(0.2);
  return spec;
}

// What a run leaves behind that anyone could see.
struct Outcome {
  std::vector<std::string> Trace, Journal, Times;
  std::string CurrentDir;
  std::int32_t DirCount, Changed, Unchanged, Unsearched;
  bool FileFound;
  int Searches;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

template <class Edition>
Outcome RunOnce(const TreeSpec& spec, const std::string& pattern, std::size_t listingLimit) {
  MemoryFileServices files;
  spec.BuildInto(files);
  TraceView view;
  view.Pattern = pattern;
  view.Ticked = spec.Ticked;
  fakes::FakeLocaleClock clock;
  DateTimeSettings settings = fakes::SettingsA();
  DateTimeText<Edition> text{settings, clock};
  TraceJournal journal;
  ViewRun<Edition, TraceView> run{files, view, text};
  run.ScanListingLimit = listingLimit;
  run.ListOnly = spec.ListOnly;
  run.Journal = &journal;
  // The scan's checked step to ".." may raise; the run ends the same way both ways then.
  try {
    run.BtnChangeClick();
  } catch (const EInOutError& error) {
    view.Trace.push_back(std::string("raised ") + error.what());
  }
  Outcome outcome{view.Trace, journal.Lines, {}, files.ReadCurrentDir(), run.State.DirCount,
                  run.State.ChangedCount, run.State.UnchangedCount, run.State.UnsearchedDirCount,
                  run.State.FileFound, files.SearchCount};
  for (const auto& f : spec.Entries) {
    if (f.Attributes & Attr::Directory) continue;
    const FileTimes times = files.TimesOf(f.Path);
    outcome.Times.push_back(f.Path + " " + TimeText(times.Creation) + " " + TimeText(times.LastAccess) + " " +
                            TimeText(times.LastWrite));
  }
  return outcome;
}

template <class Edition>
void ExpectSameBothWays(const TreeSpec& spec, const std::string& pattern, std::size_t smallLimit) {
  const Outcome listedAgain = RunOnce<Edition>(spec, pattern, 0);
  Outcome fromScan = RunOnce<Edition>(spec, pattern, ScanListing::DefaultLimit);
  Outcome usedUp = RunOnce<Edition>(spec, pattern, smallLimit);
  // A directory the scan listed through is not listed again (a run that raised in the scan
  // lists nothing after it).
  EXPECT_LE(fromScan.Searches, listedAgain.Searches);
  EXPECT_LE(fromScan.Searches, usedUp.Searches);
  EXPECT_LE(usedUp.Searches, listedAgain.Searches);
  fromScan.Searches = usedUp.Searches = listedAgain.Searches;
  EXPECT_EQ(fromScan, listedAgain);
  EXPECT_EQ(usedUp, listedAgain);
  // The one place to look when they differ.
  EXPECT_EQ(fromScan.Trace, listedAgain.Trace);
  EXPECT_EQ(fromScan.Journal, listedAgain.Journal);
}

TEST(ScanListing, RandomTreesChangeTheSameFilesFromTheScansListingAsFromASecondOne) {
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const TreeSpec spec = RandomTree(seed);
    const std::size_t smallLimit = 100 + seed * 7 % 400;
    ExpectSameBothWays<Edition32>(spec, "*.*", smallLimit);
    ExpectSameBothWays<Edition32>(spec, "*", smallLimit);
    ExpectSameBothWays<Edition16>(spec, "*.*", smallLimit);
    if (HasFailure()) return;
  }
}

// The table fills while a directory is listed: its files are the ones listed again, whole.
TEST(ScanListing, TheDirectoryBrokenOffByTheTableLimitIsListedAgainWhole) {
  TreeSpec spec;
  // R, A and B, then A's directories, then B's: the table fills at S0, and S1 breaks B off.
  for (int i = 0; i < DirTableLimit - 4; ++i) spec.Dir("C:\\R\\A\\D" + std::to_string(i));
  for (int i = 0; i < 10; ++i) {
    spec.File("C:\\R\\B\\f" + std::to_string(i) + ".txt");
    spec.Dir("C:\\R\\B\\S" + std::to_string(i));
    spec.File("C:\\R\\B\\S" + std::to_string(i) + "\\g.txt");
  }
  spec.File("C:\\R\\top.txt");
  const Outcome fromScan = RunOnce<Edition32>(spec, "*.*", ScanListing::DefaultLimit);
  const Outcome listedAgain = RunOnce<Edition32>(spec, "*.*", 0);
  EXPECT_EQ(fromScan.Trace, listedAgain.Trace);
  EXPECT_EQ(fromScan.Times, listedAgain.Times);
  EXPECT_EQ(fromScan.CurrentDir, listedAgain.CurrentDir);
  EXPECT_EQ(fromScan.DirCount, DirTableLimit);
  // top.txt, all ten of B's (seven of them after the break) and S0's.
  EXPECT_EQ(fromScan.Changed, 12);
  EXPECT_EQ(fromScan.Changed, listedAgain.Changed);
}

// Patterns that could match otherwise than the scan's "*.*" are listed with the pattern.
TEST(ScanListing, OnlyPatternsThatTakeEveryNameUseTheScansListing) {
  TreeSpec spec;
  spec.File("C:\\R\\a.txt");
  spec.File("C:\\R\\S\\noext");
  struct Case {
    const char* pattern;
    bool edition16;
    int searches;  // the scan lists R and S; the file loop both again, or neither
  } cases[] = {
      {"*.*", false, 2}, {"*", false, 2}, {"*.txt", false, 4}, {"*.*", true, 2}, {"*", true, 4}, {"*.* ", false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + (c.edition16 ? " 16" : " 32"));
    const Outcome outcome = c.edition16 ? RunOnce<Edition16>(spec, c.pattern, ScanListing::DefaultLimit)
                                        : RunOnce<Edition32>(spec, c.pattern, ScanListing::DefaultLimit);
    EXPECT_EQ(outcome.Searches, c.searches);
  }
}

}  // namespace
}  // namespace chronoset
