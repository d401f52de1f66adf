// The scan against its steps taken literally, over random small trees in which some directories
// cannot be entered: level by level, enter each directory (unchecked), list it, step to ".."
// (checked). Both must raise or not alike, end in the same current directory and collect the
// same table.
#include <gtest/gtest.h>

#include <random>

#include "FakeLocaleClock.h"
#include "MemoryFileServices.h"
#include "TestSettings.h"
#include "editions/Editions.h"
#include "engine/ChangeRun.h"
#include "tests/native/ViewEvents.h"

namespace chronoset {
namespace {

using fakes::MemoryFileServices;

// The defaulted comparison takes the table as an ordered list, so the same directories collected
// in another order count as a difference.
struct Outcome {
  bool Raised = false;
  std::string CurrentDir;
  std::vector<std::string> Table;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  out << (outcome.Raised ? "raised" : "returned") << " in " << outcome.CurrentDir << ", table";
  for (const std::string& entry : outcome.Table) out << ' ' << entry;
  return out;
}

// The table serves as its own queue: directories found while one level is walked are appended
// behind it and form the next level. The walk ends when a level adds nothing. With two directories
// below the start, the first level is index 0, the second is indices 1 and 2, and if those are
// empty levelBegin becomes 3, the table's size.
Outcome LiteralSteps(MemoryFileServices& files, const std::string& start) {
  Outcome outcome;
  outcome.Table = {start};
  for (std::size_t levelBegin = 0; levelBegin < outcome.Table.size();) {
    const std::size_t levelEnd = outcome.Table.size();
    for (std::size_t i = levelBegin; i < levelEnd; ++i) {
      // Whether the enter worked is dropped on purpose. After a failed one the listing still runs,
      // as it uses the full path, and the step to ".." starts from whatever directory is current
      // by then.
      files.ChangeCurrentDir(outcome.Table[i]);
      files.TakeIoResult();
      // A path that already ends in a backslash gets no second one. The copy also keeps the path
      // usable while push_back below may move the table's strings.
      const std::string dir = outcome.Table[i] + (outcome.Table[i].back() == '\\' ? "" : "\\");
      TSearchRec rec;
      for (int code = files.StartDirSearch(dir + "*.*", 0x37, rec); code == 0; code = files.NextDirEntry(rec)) {
        if ((rec.Attr & Attr::Directory) != 0 && rec.Name != "." && rec.Name != "..") {
          outcome.Table.push_back(dir + rec.Name);
        }
      }
      files.EndDirSearch(rec);
      try {
        files.ChangeCurrentDirChecked("..");
      } catch (const EInOutError&) {
        // The listing came before this step, so the table returned here already holds the children
        // of the directory at which the walk stopped.
        outcome.Raised = true;
        outcome.CurrentDir = files.ReadCurrentDir();
        return outcome;
      }
    }
    levelBegin = levelEnd;
  }
  outcome.CurrentDir = files.ReadCurrentDir();
  return outcome;
}

class QuietView : public RunWindow {
 public:
  std::string FieldText(Field) override { return {}; }
  bool IsChecked(Option) override { return false; }
  void MessageBeep(std::uint32_t) override {}
  void MessageBox(MessageKind, const std::string&) override {}
  void SetCaption(const std::string&) override {}
  void SetCursor(Cursor) override {}
  void ProcessMessages() override {}
  void FocusAndSelectAll(Field) override {}
};

Outcome Scan(MemoryFileServices& files, const std::string& start) {
  QuietView view;
  fakes::FakeLocaleClock clock;
  const DateTimeSettings settings = fakes::SettingsA();
  const DateTimeText<Edition32> text{settings, clock};
  ViewRun<Edition32, QuietView> run{files, view, text};
  files.ChangeCurrentDir(start);
  files.TakeIoResult();
  run.State.DirCount = run.State.NewDirCount = 1;
  run.State.DirTable[1] = start;
  Outcome outcome;
  try {
    run.CollectSubdirectories();
  } catch (const EInOutError&) {
    outcome.Raised = true;
  }
  outcome.CurrentDir = files.ReadCurrentDir();
  outcome.Table.assign(run.State.DirTable.begin() + 1, run.State.DirTable.begin() + 1 + run.State.DirCount);
  return outcome;
}

// Up to four levels below the start, up to three directories in each; a tenth to a half cannot
// be entered and a few not listed. The start sometimes lies below directories that cannot be.
std::string GrowTree(std::mt19937& random, MemoryFileServices& files) {
  const auto chance = [&random](int percent) { return static_cast<int>(random() % 100) < percent; };
  const int denied = 10 + static_cast<int>(random() % 41);
  // The second chance is drawn only if the first fails: about 30% of the starts lie two levels
  // down, 21% one level and 49% directly below the drive.
  const std::string start = chance(30) ? "C:\\X\\Y\\R" : chance(30) ? "C:\\X\\R" : "C:\\R";
  files.AddDir(start);
  for (const char* above : {"C:\\X", "C:\\X\\Y"}) {
    if (start.starts_with(std::string(above) + "\\") && chance(30)) files.DenyEnter(above);
  }
  std::vector<std::pair<std::string, int>> pending = {{start, 0}};
  while (!pending.empty()) {
    const auto [path, depth] = pending.back();
    pending.pop_back();
    if (depth == 4) continue;
    const int children = static_cast<int>(random() % 4);
    for (int i = 0; i < children; ++i) {
      const std::string child = path + "\\D" + std::to_string(i);
      files.AddDir(child);
      if (chance(denied)) files.DenyEnter(child);
      if (chance(5)) files.DenySearch(child);
      // A directory that was denied is still given children, so the scan also meets trees below
      // places it cannot enter.
      pending.push_back({child, depth + 1});
    }
  }
  return start;
}

TEST(ScanModel, TheScanEndsAsItsStepsTakenOneByOneWould) {
  for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
    // Two generators with one seed grow equal trees in separate file services, so neither walk
    // starts from the current directory the other has left. The second GrowTree therefore returns
    // the same start, which is not needed again.
    std::mt19937 forModel(seed), forScan(seed);
    MemoryFileServices modelFiles, scanFiles;
    const std::string start = GrowTree(forModel, modelFiles);
    GrowTree(forScan, scanFiles);
    const Outcome expected = LiteralSteps(modelFiles, start);
    const Outcome actual = Scan(scanFiles, start);
    if (actual != expected) {
      ADD_FAILURE() << "tree of seed " << seed << "\n  steps: " << expected << "\n  scan:  " << actual;
      break;
    }
  }
}

}  // namespace
}  // namespace chronoset
