#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FakeLocaleClock.h"
#include "MemoryFileServices.h"
#include "TestSettings.h"
#include "editions/Editions.h"
#include "engine/ChangeRun.h"
#include "tests/native/ViewEvents.h"
#include "engine/Selection.h"

namespace chronoset {
namespace {

using fakes::FileTimes;
using fakes::MemoryFileServices;

// FILETIME holds the low 32 bits first and the high 32 bits second; WriteOf puts them together
// again.
FILETIME At(std::uint64_t ticks) { return {static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)}; }
// The first two times are fixed at 1, so that a test varies the last-write time alone.
FileTimes Written(std::uint64_t ticks) { return {At(1), At(1), At(ticks)}; }
// Differs from the write times the tests give their files, so finding it on an entry shows that
// the run has set it.
constexpr std::uint64_t Stamp = 777'000'000;

class LinesView : public RunWindow {
 public:
  std::string Path = "C:\\T";
  bool Recurse = true;
  std::vector<std::string> Done;  // "path code", in the run's order
  std::vector<std::string> Boxes;
  std::string FieldText(Field field) override {
    switch (field) {
      case Field::EditDate: return "1.2.2024";
      case Field::EditTime: return "21:05:07";
      case Field::EditPath: return Path;
      case Field::EditWildcard: return "*.*";
    }
    return {};
  }
  bool IsChecked(Option option) override { return option == Option::CheckRecurseSubDir && Recurse; }
  void MessageBeep(std::uint32_t) override {}
  void MessageBox(MessageKind, const std::string& text) override { Boxes.push_back(text); }
  void SetCaption(const std::string&) override {}
  void SetCursor(Cursor) override {}
  void ProcessMessages() override {}
  void FocusAndSelectAll(Field) override {}
  void FileDone(const std::string& fileName, int code) {
    Done.push_back(fileName + " " + std::to_string(code));
  }
  void DirectoryNotSearched(const std::string& directory, int code) {
    Done.push_back("not searched " + directory + " " + std::to_string(code));
  }
};

// The console's arrangement: exact times, a selection; files get Stamp, directories the newest
// time inside them where NewestForDirectories is set, else Stamp too.
struct SelectionRun {
  MemoryFileServices Files;
  LinesView View;
  fakes::FakeLocaleClock Clock;
  DateTimeSettings Settings = fakes::SettingsA();
  DateTimeText<Edition32> Text{Settings, Clock};
  ViewRun<Edition32, LinesView> Run{Files, View, Text};
  Selection Select;
  bool NewestForDirectories = false;

  SelectionRun() {
    // The run holds a pointer to Select, so what a test puts there after construction still
    // counts. For the same reason, and because the hook below captures this, the object must stay
    // where it was built.
    Run.Select = &Select;
    Run.ExactTimes = [this](const TSearchRec& entry, HFile) {
      NewTimes times;
      if ((entry.Attr & Attr::Directory) != 0 && NewestForDirectories) {
        // Relies on the run having put the entry's path into State.FileName before it calls the
        // hook. A code other than zero in KeptBecause leaves the directory's time as it was, as
        // the empty directory in the newest-time test shows.
        const NewestTime newest = NewestInside(Files, Run.State.FileName);
        times.LastWrite = newest.Time;
        times.KeptBecause = newest.Code;
      } else {
        times.LastWrite = At(Stamp);
      }
      return times;
    };
  }
  std::uint64_t WriteOf(const std::string& path) const {
    const FILETIME t = Files.TimesOf(path).LastWrite;
    // The high half is widened to 64 bits before the shift; shifting it as a 32-bit value by 32
    // would be undefined.
    return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
  }
  // A missing line is recorded as a failure but does not stop the test: the result is then the
  // size of Done, an index after every real line.
  std::size_t IndexOf(const std::string& line) const {
    const auto it = std::find(View.Done.begin(), View.Done.end(), line);
    EXPECT_NE(it, View.Done.end()) << line;
    return static_cast<std::size_t>(it - View.Done.begin());
  }
};

TEST(NameMatching, ReadsPatternsAsThePlatformsSearchDoes) {
  const MemoryFileServices files;
  struct Case {
    const char *pattern, *name;
    bool matches;
  } cases[] = {
      {"*.*", "README", true},          {"*.*", "a.b.c", true},        {"*", ".hidden", true},
      {"*.", "README", true},           {"*.", "a.txt", false},        {"*.txt", "A.TXT", true},
      {"*.txt", "a.txt.bak", false},    {"*.txt", "a.b.txt", true},    {"a?.txt", "a.txt", true},
      {"a?.txt", "ab.txt", true},       {"a?.txt", "abc.txt", false},  {"???", "ab", true},
      {"?", "ab", false},               {"node_modules", "Node_Modules", true},
      {"*.jp*g", "x.jpeg", true},       {"*.jp*g", "x.png", false},    {"café*", "CAFÉ.jpg", true},
      {"*.heic", "x.heic2", false},     {"IMG_*", "img_0001.jpg", true},
      // A star before a dot stops at the name's last dot only where it begins ahead of it.
      {"**.", "a.a", true},             {"*?*.", "aaa.aa", true},      {"*.*.", "a.b", true},
      {"*b*.", "a.b", true},            {"a*.", "a.b", false},
      // Letters of every script, in the case the platform compares them in.
      {"ảnh*", "Ảnh 1.jpg", true},      {"ș*", "Ș1.jpg", true},        {"ґ*", "Ґ1.jpg", true},
      {"*ΣΟΦΊΑ*", "σοφία.png", true},   {"*ω.txt", "Ω.TXT", true},     {"բ*", "Բարև.jpg", true},
      {"ảnh*", "anh 1.jpg", false},     {"ș*", "ş1.jpg", false},       {"ґ*", "г1.jpg", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NamePattern(c.pattern, files).Matches(c.name), c.matches) << c.pattern << " " << c.name;
  }
  // The short name matches where the long one does not, as in the platform's search.
  TSearchRec entry;
  entry.Name = "photo.jpeg";
  entry.ShortName = "PHOTO~1.JPE";
  EXPECT_TRUE(NamePattern("*.jpe", files).Matches(entry));
  EXPECT_FALSE(NamePattern("*.png", files).Matches(entry));
}

TEST(NameMatching, LongNamesAgainstManyStarsFinish) {
  const MemoryFileServices files;
  const std::string name = std::string(200, 'a') + ".jpg";
  EXPECT_FALSE(NamePattern("*a*a*a*a*a*b", files).Matches(name));
  EXPECT_TRUE(NamePattern("*a*a*a*a*a*.jpg", files).Matches(name));
  std::string stars;
  for (int i = 0; i < 100; ++i) stars += "*a";
  EXPECT_FALSE(NamePattern(stars + "*b*.*", files).Matches(std::string(1000, 'a') + ".jpg"));
  EXPECT_TRUE(NamePattern(stars + "*.*", files).Matches(std::string(1000, 'a') + ".jpg"));
}

TEST(Selection, SeveralPatternsGiveEachFileOnceInTheOrderOfTheFirstListing) {
  SelectionRun f;
  f.View.Recurse = false;
  for (const char* name : {"a.jpg", "b.heic", "c.JPG", "d.txt", "a.heic"}) f.Files.AddFile(std::string("C:\\T\\") + name);
  // The patterns overlap: "a*" finds a.jpg and a.heic again, which the first two have already
  // given. The expected order goes pattern by pattern, and within one pattern in the order the
  // files were added, so c.JPG comes before b.heic.
  f.Select.Patterns = {"*.jpg", "*.heic", "a*"};
  f.Run.BtnChangeClick();
  EXPECT_EQ(f.View.Done, (std::vector<std::string>{"C:\\T\\a.jpg 0", "C:\\T\\c.JPG 0", "C:\\T\\b.heic 0",
                                                   "C:\\T\\a.heic 0"}));
  EXPECT_NE(f.WriteOf("C:\\T\\d.txt"), Stamp);
}

TEST(Selection, ExcludedDirectoriesAreNotEnteredAndExcludedFilesKeepTheirTimes) {
  SelectionRun f;
  f.Files.AddFile("C:\\T\\node_modules\\lib\\x.js", Attr::Archive, Written(5));
  f.Files.AddFile("C:\\T\\src\\y.js", Attr::Archive, Written(5));
  f.Files.AddFile("C:\\T\\src\\z.tmp", Attr::Archive, Written(5));
  // Written in another case than the directory in the tree, so the exclusion has to ignore case.
  f.Select.ExcludedDirectories = {"NODE_MODULES"};
  f.Select.ExcludedFiles = {"*.tmp"};
  f.Select.DirectoryPattern = "*";
  std::vector<std::string> searched;
  // Records the pattern of each search as it begins. Unchanged times alone would not show that the
  // excluded directory was left unlisted.
  f.Files.BeforeSearch = [&](const std::string& pattern) { searched.push_back(pattern); };
  f.Run.BtnChangeClick();
  for (const std::string& pattern : searched) EXPECT_EQ(pattern.find("node_modules"), std::string::npos) << pattern;
  EXPECT_EQ(f.WriteOf("C:\\T\\node_modules\\lib\\x.js"), 5u);
  EXPECT_EQ(f.WriteOf("C:\\T\\src\\z.tmp"), 5u);
  EXPECT_EQ(f.WriteOf("C:\\T\\src\\y.js"), Stamp);
  EXPECT_EQ(f.View.Done, (std::vector<std::string>{"C:\\T\\src\\y.js 0", "C:\\T\\src\\ 0", "C:\\T\\ 0"}));
}

TEST(Selection, ExclusionsAndTheDirectoryPatternIgnoreCaseInEveryScript) {
  SelectionRun f;
  const char* names[] = {"Ảnh 1.jpg", "ảnh 2.jpg", "Ș1.jpg", "ș2.jpg", "Ґ1.jpg", "ґ2.jpg", "Ω.jpg", "keep.jpg"};
  for (const char* name : names) f.Files.AddFile(std::string("C:\\T\\") + name, Attr::Archive, Written(5));
  f.Files.AddFile("C:\\T\\ÁRVÍZTŰRŐ\\in.jpg", Attr::Archive, Written(5));
  f.Files.AddDir("C:\\T\\Ελλάδα");
  f.Files.AddDir("C:\\T\\Other");
  f.Select.ExcludedFiles = {"ảnh*", "ș*", "ґ*", "ω.*"};
  f.Select.ExcludedDirectories = {"árvíztűrő"};
  f.Select.DirectoryPattern = "ΕΛΛ*";
  f.Run.BtnChangeClick();
  for (const char* name : names) {
    EXPECT_EQ(f.WriteOf(std::string("C:\\T\\") + name), std::string(name) == "keep.jpg" ? Stamp : 5u) << name;
  }
  EXPECT_EQ(f.WriteOf("C:\\T\\ÁRVÍZTŰRŐ\\in.jpg"), 5u);
  EXPECT_EQ(f.WriteOf("C:\\T\\Ελλάδα"), Stamp);
  EXPECT_EQ(f.WriteOf("C:\\T\\Other"), 0u);
}

// The bounds form a half-open range: a file counts when NotBefore <= time < Before. The three
// files lie at m - 1, m and m + 1, so the pair (m + 1, m) leaves just the middle one and (m, m)
// leaves none.
TEST(Selection, AgeBoundsTakeTheBeforeMomentOutAndTheNotBeforeMomentIn) {
  constexpr std::int64_t m = 1'000'000;
  struct Case {
    std::optional<std::int64_t> before, notBefore;
    std::vector<std::string> changed;
  } cases[] = {
      {m, std::nullopt, {"C:\\T\\early.txt 0"}},
      {std::nullopt, m, {"C:\\T\\at.txt 0", "C:\\T\\late.txt 0"}},
      {m + 1, m, {"C:\\T\\at.txt 0"}},
      {m, m, {}},
  };
  for (const Case& c : cases) {
    SelectionRun f;
    f.View.Recurse = false;
    f.Files.AddFile("C:\\T\\early.txt", Attr::Archive, Written(m - 1));
    f.Files.AddFile("C:\\T\\at.txt", Attr::Archive, Written(m));
    f.Files.AddFile("C:\\T\\late.txt", Attr::Archive, Written(m + 1));
    f.Select.Before = c.before;
    f.Select.NotBefore = c.notBefore;
    f.Run.BtnChangeClick();
    // An unset bound is printed as -1 in the failure message.
    EXPECT_EQ(f.View.Done, c.changed) << c.before.value_or(-1) << " " << c.notBefore.value_or(-1);
  }
}

TEST(Selection, DirectoriesAreSetBottomUpAfterEverythingInsideThem) {
  SelectionRun f;
  for (const char* path : {"C:\\T\\a.txt", "C:\\T\\D1\\b.txt", "C:\\T\\D1\\D2\\c.txt", "C:\\T\\D1\\D3\\d.txt",
                           "C:\\T\\E\\e.txt"}) {
    f.Files.AddFile(path);
  }
  f.Files.AddDir("C:\\T\\D1\\D2\\Locked", Attr::Directory | Attr::ReadOnly);
  f.Select.DirectoryPattern = "*";
  f.Run.BtnChangeClick();
  // Each directory after every entry below it.
  const std::vector<std::pair<std::string, std::vector<std::string>>> inside = {
      {"C:\\T\\ 0", {"C:\\T\\a.txt 0", "C:\\T\\D1\\ 0", "C:\\T\\E\\ 0"}},
      {"C:\\T\\D1\\ 0", {"C:\\T\\D1\\b.txt 0", "C:\\T\\D1\\D2\\ 0", "C:\\T\\D1\\D3\\ 0"}},
      {"C:\\T\\D1\\D2\\ 0", {"C:\\T\\D1\\D2\\c.txt 0", "C:\\T\\D1\\D2\\Locked\\ 0"}},
      {"C:\\T\\D1\\D3\\ 0", {"C:\\T\\D1\\D3\\d.txt 0"}},
  };
  // Checking direct entries is enough: c.txt comes before D2, D2 before D1 and D1 before the
  // start, so the deeper entries follow from the chain.
  for (const auto& [directory, entries] : inside) {
    for (const std::string& entry : entries) EXPECT_LT(f.IndexOf(entry), f.IndexOf(directory)) << entry;
  }
  // Five files and six directories: the start, D1, D2, D3, E and Locked. An exact count also rules
  // out an entry that was set twice.
  EXPECT_EQ(f.View.Done.size(), 11u);
  // A directory's read-only bit does not protect its times.
  EXPECT_EQ(f.WriteOf("C:\\T\\D1\\D2\\Locked"), Stamp);
  EXPECT_EQ(f.Run.State.ChangedCount, 11);
}

TEST(Selection, EachDirectoryGetsTheNewestTimeDirectlyInsideItOnceThatIsSet) {
  SelectionRun f;
  f.NewestForDirectories = true;
  f.Select.Patterns.clear();
  f.Select.DirectoryPattern = "*";
  f.Files.AddFile("C:\\T\\a.txt", Attr::Archive, Written(100));
  f.Files.AddFile("C:\\T\\D1\\b.txt", Attr::Archive, Written(200));
  f.Files.AddFile("C:\\T\\D1\\D2\\c.txt", Attr::Archive, Written(300));
  f.Files.AddFile("C:\\T\\D1\\D2\\old.txt", Attr::Archive, Written(30));
  f.Files.AddDir("C:\\T\\Empty");
  f.Files.AddFile("C:\\T\\OnlyHidden\\h.sys", Attr::Hidden | Attr::SysFile, Written(400));
  // A link listed as the newer file it leads to says nothing of its directory.
  f.Files.AddFile("C:\\OUT\\new.txt", Attr::Archive, Written(900));
  f.Files.AddUnmarkedLink("C:\\T\\D1\\new.txt", "C:\\OUT\\new.txt");
  f.Run.BtnChangeClick();
  EXPECT_EQ(f.WriteOf("C:\\T\\D1\\D2"), 300u);
  // D1 holds b (200) and D2, which has 300 by now.
  EXPECT_EQ(f.WriteOf("C:\\T\\D1"), 300u);
  EXPECT_EQ(f.WriteOf("C:\\OUT\\new.txt"), 900u);
  EXPECT_EQ(f.WriteOf("C:\\T\\OnlyHidden"), 400u);
  EXPECT_EQ(f.WriteOf("C:\\T"), 400u);
  EXPECT_EQ(f.WriteOf("C:\\T\\Empty"), 0u);
  EXPECT_NE(std::find(f.View.Done.begin(), f.View.Done.end(), "C:\\T\\Empty\\ " + std::to_string(NothingInside)),
            f.View.Done.end());
  // Files are no targets here.
  EXPECT_EQ(f.WriteOf("C:\\T\\a.txt"), 100u);
}

TEST(Selection, DirectoryPatternBoundsAndLinksDecideWhichDirectoriesAreSet) {
  SelectionRun f;
  f.Select.Patterns.clear();
  f.Select.DirectoryPattern = "2024*";
  f.Select.NotBefore = 50;
  f.Files.AddDir("C:\\T\\2024-01");
  f.Files.AddDir("C:\\T\\2023-12");
  f.Files.AddDir("C:\\Elsewhere\\2024-02");
  f.Files.AddLink("C:\\T\\2024-link", "C:\\Elsewhere", true);
  f.Run.BtnChangeClick();
  // Directories of the fake are written at 0: before the bound, so none is set; without it,
  // the one that matches.
  EXPECT_TRUE(std::none_of(f.View.Done.begin(), f.View.Done.end(),
                           [](const std::string& line) { return line.ends_with("\\ 0"); }));
  SelectionRun g;
  g.Select.Patterns.clear();
  g.Select.DirectoryPattern = "2024*";
  g.Files.AddDir("C:\\T\\2024-01");
  g.Files.AddDir("C:\\T\\2023-12");
  g.Files.AddDir("C:\\Elsewhere\\2024-02");
  g.Files.AddLink("C:\\T\\2024-link", "C:\\Elsewhere", true);
  g.Run.BtnChangeClick();
  // The link's own name fits the pattern, yet it is reported as not searched and gets no time, and
  // the directory behind it stays at 0. The start is missing from the list because its name does
  // not fit "2024*".
  EXPECT_EQ(g.View.Done, (std::vector<std::string>{"not searched C:\\T\\2024-link " +
                                                       std::to_string(Reason::LinkNotFollowed),
                                                   "C:\\T\\2024-01\\ 0"}));
  EXPECT_EQ(g.WriteOf("C:\\Elsewhere\\2024-02"), 0u);
}

TEST(Selection, TheConsolesScanTakesMoreDirectoriesThanTheWindowsLimit) {
  SelectionRun f;
  for (int i = 0; i < DirTableLimit + 10; ++i) f.Files.AddDir("C:\\T\\D" + std::to_string(i));
  // The file lies in the directory added last, so it gets its new time only if the scan got past
  // the limit.
  f.Files.AddFile("C:\\T\\D" + std::to_string(DirTableLimit + 9) + "\\last.txt");
  f.Run.BtnChangeClick();
  EXPECT_TRUE(f.View.Boxes.size() == 1 && f.View.Boxes[0].find("exceeds") == std::string::npos) << f.View.Boxes[0];
  // The ten directories over the limit and the start itself, which takes a place in the table as
  // well.
  EXPECT_EQ(f.Run.State.DirCount, DirTableLimit + 11);
  EXPECT_EQ(f.WriteOf("C:\\T\\D" + std::to_string(DirTableLimit + 9) + "\\last.txt"), Stamp);
}

}  // namespace
}  // namespace chronoset
