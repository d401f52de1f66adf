// Times from another tree: each entry finds its counterpart by path, by path with another
// extension, by name; several or none leave it alone. The other tree is listed and never set.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FakeLocaleClock.h"
#include "MemoryFileServices.h"
#include "TestSettings.h"
#include "console/CounterpartSource.h"
#include "editions/Editions.h"
#include "engine/ChangeRun.h"
#include "tests/native/ViewEvents.h"
#include "engine/OtherTree.h"
#include "engine/Selection.h"

namespace chronoset::console {
namespace {

FILETIME Time(std::uint32_t n) { return {n, 0x01D00000}; }
CounterpartTimes Times(std::uint32_t n) { return {Time(n + 1), Time(n + 2), Time(n)}; }

TEST(OtherTree, MatchesByPathThenExtensionThenNameAndRefusesSeveral) {
  OtherTree tree;
  for (const auto& [path, directory, n] : std::vector<std::tuple<const char*, bool, std::uint32_t>>{
           {".", true, 1},
           {"a.txt", false, 10},
           {"Sub", true, 20},
           {"Sub\\Clip.MOV", false, 30},
           {"Sub\\two.mkv", false, 40},
           {"Sub\\two.avi", false, 50},
           {"deep\\er\\lone.jpg", false, 60},
           {"x\\dup.jpg", false, 70},
           {"y\\dup.jpg", false, 80},
           {"z\\dup.jpg", false, 90},
           {"w\\dup.jpg", false, 100},
           {"folder", false, 110},
           {"elsewhere\\folder", true, 120},
           {".profile", false, 130},
       }) {
    tree.Add(path, directory, Times(n));
  }
  tree.Seal();
  const struct {
    const char* Relative;
    bool Directory;
    std::optional<std::uint32_t> Write;
    MatchedBy How;
    const char* Text;
  } cases[] = {
      {".", true, 1, MatchedBy::SamePath, "."},
      {"A.TXT", false, 10, MatchedBy::SamePath, "a.txt"},
      {"sub", true, 20, MatchedBy::SamePath, "Sub"},
      {"Sub\\clip.mp4", false, 30, MatchedBy::OtherExtension, "Sub\\Clip.MOV"},
      {"Sub\\clip", false, 30, MatchedBy::OtherExtension, "Sub\\Clip.MOV"},
      // A nearer rule that gives several decides: no farther one is tried.
      {"Sub\\two.mp4", false, std::nullopt, MatchedBy::OtherExtension, "2 counterparts: Sub\\two.avi, Sub\\two.mkv"},
      {"lone.jpg", false, 60, MatchedBy::SameName, "deep\\er\\lone.jpg"},
      {"here\\dup.jpg", false, std::nullopt, MatchedBy::SameName, "4 counterparts: w\\dup.jpg, x\\dup.jpg, y\\dup.jpg, ..."},
      // A file matches files, a directory directories.
      {"folder", true, 120, MatchedBy::SameName, "elsewhere\\folder"},
      {"a.txt", true, std::nullopt, MatchedBy::SamePath, "no counterpart"},
      {"Sub\\Clip.MOV\\x", false, std::nullopt, MatchedBy::SamePath, "no counterpart"},
      // A leading dot is no extension: ".profile" is not "x\.profile.bak"'s stem.
      {"q\\.profile.bak", false, std::nullopt, MatchedBy::SamePath, "no counterpart"},
  };
  for (const auto& c : cases) {
    const CounterpartMatch got = tree.Match(c.Relative, c.Directory);
    EXPECT_EQ(got.Times ? std::optional(got.Times->LastWrite.dwLowDateTime) : std::nullopt, c.Write) << c.Relative;
    EXPECT_EQ(got.Text, c.Text) << c.Relative;
    if (c.Write || std::string(c.Text) != "no counterpart") {
      EXPECT_EQ(got.How, c.How) << c.Relative;
    }
  }
}

// Names compare in the platform's case table, beyond A to Z; the lines name the entry as listed.
TEST(OtherTree, NamesCompareInThePlatformsCase) {
  fakes::MemoryFileServices files;
  OtherTree tree([&files](std::string_view name) { return files.UpperCaseName(name); });
  tree.Add("Café\\Ünï.jpg", false, Times(10));
  tree.Seal();
  const CounterpartMatch match = tree.Match("CAFÉ\\ünï.JPG", false);
  ASSERT_TRUE(match.Times);
  EXPECT_EQ(match.Text, "Café\\Ünï.jpg");
  EXPECT_EQ(OtherTree().Match("x", false).Text, "no counterpart");
}

TEST(OtherTree, RelativePathsBelowTheRunsDirectory) {
  EXPECT_EQ(RelativeTo("S:\\copy", "S:\\copy"), ".");
  EXPECT_EQ(RelativeTo("S:\\copy", "s:\\COPY\\a\\b.txt"), "a\\b.txt");
  EXPECT_EQ(RelativeTo("S:\\", "S:\\a.txt"), "a.txt");
  EXPECT_EQ(RelativeTo("S:\\copy", "S:\\copy2\\a.txt"), std::nullopt);
}

// A small run view: the console's switches decide, the lines are kept in order.
class LinesView : public RunWindow {
 public:
  std::string Path;
  std::vector<std::string> Done;
  std::string FieldText(Field field) override {
    switch (field) {
      case Field::EditDate: return "1.2.2024";
      case Field::EditTime: return "21:05:07";
      case Field::EditPath: return Path;
      case Field::EditWildcard: return "*.*";
    }
    return {};
  }
  bool IsChecked(Option option) override { return option == Option::CheckRecurseSubDir; }
  void MessageBeep(std::uint32_t) override {}
  void MessageBox(MessageKind, const std::string& text) override { Done.push_back("box " + text); }
  void SetCaption(const std::string&) override {}
  void SetCursor(Cursor) override {}
  void ProcessMessages() override {}
  void FocusAndSelectAll(Field) override {}
  void FileDone(const std::string& fileName, int code) { Done.push_back(fileName + " " + std::to_string(code)); }
};

struct CopiedTree : testing::Test {
  fakes::MemoryFileServices Files;
  fakes::FakeLocaleClock Clock;
  DateTimeSettings Settings = fakes::SettingsA();
  DateTimeText<Edition32> Text{Settings, Clock};
  const fakes::FileTimes Lost{Time(900), Time(900), Time(900)};

  CopiedTree() {
    Files.AddDir("C:\\ORIG");
    Files.AddFile("C:\\ORIG\\a.txt", Attr::Archive, {Time(11), Time(12), Time(10)});
    Files.AddFile("C:\\ORIG\\Sub\\clip.MOV", Attr::Archive, {Time(21), Time(22), Time(20)});
    Files.AddFile("C:\\ORIG\\Sub\\hidden.ini", Attr::Hidden, {Time(31), Time(32), Time(30)});
    Files.AddFile("C:\\ORIG\\x\\dup.jpg", Attr::Archive, {Time(41), Time(42), Time(40)});
    Files.AddFile("C:\\ORIG\\y\\dup.jpg", Attr::Archive, {Time(51), Time(52), Time(50)});
    Files.AddFile("C:\\ELSE\\linked.txt", Attr::Archive, {Time(61), Time(62), Time(60)});
    Files.AddLink("C:\\ORIG\\Link", "C:\\ELSE", true);
    SetTimes("C:\\ORIG", {Time(71), Time(72), Time(70)});
    SetTimes("C:\\ORIG\\Sub", {Time(81), Time(82), Time(80)});
    for (const char* path : {"C:\\COPY\\a.txt", "C:\\COPY\\Sub\\clip.mp4", "C:\\COPY\\Sub\\hidden.ini",
                             "C:\\COPY\\dup.jpg", "C:\\COPY\\linked.txt", "C:\\COPY\\new.txt"}) {
      Files.AddFile(path, Attr::Archive, Lost);
    }
    SetTimes("C:\\COPY", Lost);
    SetTimes("C:\\COPY\\Sub", Lost);
  }
  void SetTimes(const std::string& path, const fakes::FileTimes& times) {
    const HFile handle = Files.OpenDirectoryForUpdate(path);
    ASSERT_TRUE(IsValidHandle(handle)) << path;
    Files.SetFileTime(handle, &times.Creation, &times.LastAccess, &times.LastWrite);
    Files.CloseFileHandle(handle);
  }
  // The console's arrangement of a run over C:\COPY, with every file and directory a target.
  std::vector<std::string> Run(TimePlan plan, std::vector<std::string>* missing = nullptr) {
    auto loaded = LoadOtherTree(Files, "C:\\ORIG", std::string("C:\\COPY"), [](int code) { return std::to_string(code); });
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<OtherTree>>(loaded));
    if (!std::holds_alternative<std::unique_ptr<OtherTree>>(loaded)) return {};
    const CounterpartSource source(plan, std::move(std::get<std::unique_ptr<OtherTree>>(loaded)));
    LinesView view;
    view.Path = "C:\\COPY";
    Selection select;
    select.DirectoryPattern = "*";
    ViewRun<Edition32, LinesView> run(Files, view, Text);
    run.Select = &select;
    run.ExactTimes = [&](const TSearchRec& entry, HFile) {
      SourcedTimes times = source.For(run.State.PathText, run.State.FileName, entry);
      if (missing && !times.Missing.empty()) missing->push_back(run.State.FileName + ": " + times.Missing);
      return times.Times;
    };
    Files.BeforeSetTime = [&](const std::string& key) { view.Done.push_back("set " + key); };
    run.BtnChangeClick();
    Files.BeforeSetTime = nullptr;
    return view.Done;
  }
};

// A copy whose times were lost takes its original's, each time from its own kind, directories
// after what is inside them; what has no single counterpart keeps its times and says why.
TEST_F(CopiedTree, EachEntryTakesItsCounterpartsTimes) {
  const fakes::FileTimes before = Files.TimesOf("C:\\ORIG\\a.txt");
  TimePlan plan;
  plan.FromCounterparts = true;
  plan.Creation = plan.Access = true;
  std::vector<std::string> missing;
  const std::vector<std::string> done = Run(plan, &missing);
  const auto expect = [&](const std::string& copy, std::uint32_t n) {
    const fakes::FileTimes t = Files.TimesOf(copy);
    EXPECT_EQ(t.LastWrite, Time(n)) << copy;
    EXPECT_EQ(t.Creation, Time(n + 1)) << copy;
    EXPECT_EQ(t.LastAccess, Time(n + 2)) << copy;
  };
  expect("C:\\COPY\\a.txt", 10);
  expect("C:\\COPY\\Sub\\clip.mp4", 20);
  expect("C:\\COPY\\Sub\\hidden.ini", 30);
  expect("C:\\COPY\\Sub", 80);
  expect("C:\\COPY", 70);
  for (const char* kept : {"C:\\COPY\\dup.jpg", "C:\\COPY\\linked.txt", "C:\\COPY\\new.txt"}) {
    EXPECT_EQ(Files.TimesOf(kept).LastWrite, Lost.LastWrite) << kept;
  }
  EXPECT_EQ(missing, (std::vector<std::string>{"C:\\COPY\\dup.jpg: 2 counterparts: x\\dup.jpg, y\\dup.jpg",
                                               "C:\\COPY\\linked.txt: no counterpart",
                                               "C:\\COPY\\new.txt: no counterpart"}));
  const auto at = [&](const std::string& line) {
    return std::find(done.begin(), done.end(), line) - done.begin();
  };
  EXPECT_LT(at("set C:\\COPY\\SUB\\CLIP.MP4"), at("set C:\\COPY\\SUB"));
  EXPECT_LT(at("set C:\\COPY\\SUB"), at("set C:\\COPY"));
  // The other tree is only read.
  EXPECT_EQ(Files.TimesOf("C:\\ORIG\\a.txt").LastWrite, before.LastWrite);
  EXPECT_EQ(std::count_if(done.begin(), done.end(), [](const std::string& l) { return l.starts_with("set C:\\ORIG"); }),
            0);
}

TEST_F(CopiedTree, TheWriteTimeAloneUnlessAsked) {
  TimePlan plan;
  plan.FromCounterparts = true;
  Run(plan);
  const fakes::FileTimes t = Files.TimesOf("C:\\COPY\\a.txt");
  EXPECT_EQ(t.LastWrite, Time(10));
  EXPECT_EQ(t.Creation, Lost.Creation);
  EXPECT_EQ(t.LastAccess, Lost.LastAccess);
}

TEST_F(CopiedTree, AnOtherTreeThatCannotBeListedOrOverlapsTheRunIsRefused) {
  const auto refusal = [&](const std::string& other, const std::string& run) {
    auto loaded = LoadOtherTree(Files, other, run, [](int code) { return "code " + std::to_string(code); });
    const Refusal* r = std::get_if<Refusal>(&loaded);
    return r ? r->Lines : std::vector<std::string>{};
  };
  EXPECT_EQ(refusal("C:\\NONE", "C:\\COPY"),
            (std::vector<std::string>{"Invalid Tree-Input ! (C:\\NONE)", "code 3"}));
  EXPECT_EQ(refusal("C:\\COPY\\Sub", "C:\\COPY").at(1),
            "The other tree must neither hold the directory nor lie inside it: C:\\COPY");
  EXPECT_EQ(refusal("C:\\", "C:\\COPY").size(), 2u);
  EXPECT_EQ(refusal("c:\\copy\\", "C:\\COPY").size(), 2u);
  Files.DenySearch("C:\\ORIG\\SUB");
  EXPECT_EQ(refusal("C:\\ORIG", "C:\\COPY").at(1), "C:\\ORIG\\Sub cannot be listed: code 5");
  // Nothing changed the current directory the run starts from.
  EXPECT_EQ(Files.ReadCurrentDir(), "C:\\");
}

}  // namespace
}  // namespace chronoset::console
