// The preview window's choices read back as the console's switches, and its command in text.
#include <gtest/gtest.h>

#include "console/Switches.h"
#include "ui/window/HandedPaths.h"
#include "ui/window/WindowChoices.h"

namespace chronoset::ui {
namespace {

TEST(WindowChoices, ReadAsTheSameSwitches) {
  WindowChoices taken;
  taken.Folder = "C:\\Photos";
  taken.Time = TimeChoice::Taken;
  taken.Subfolders = true;
  taken.Patterns = "*.jpg;*.heic";
  taken.Exclusions = "node_modules\\;*.tmp";
  taken.Write = false;
  taken.Creation = true;
  WindowChoices inside;
  inside.Folder = "D:\\";
  inside.Time = TimeChoice::Inside;
  inside.Entries = EntryChoice::Folders;
  WindowChoices shifted;
  shifted.Folder = "E:\\a b";
  shifted.Time = TimeChoice::Shift;
  shifted.Shift = "-1d2h";
  shifted.Entries = EntryChoice::Both;
  shifted.Access = true;
  WindowChoices typed;
  typed.Folder = "F:\\x";
  typed.Year = 2024, typed.Month = 2, typed.Day = 1, typed.Hour = 21, typed.Minute = 5, typed.Second = 6;

  const console::Switches a = console::ReadSwitches(SwitchItems(taken, true)).Value;
  EXPECT_EQ(a.Directory, "C:\\Photos");
  EXPECT_EQ(a.FileDateText, "taken");
  EXPECT_TRUE(a.Recurse && a.ListOnly && a.KeepWriteTime && a.CopyCreation && !a.CopyAccess);
  EXPECT_EQ(a.WildcardText, "*.jpg;*.heic");
  EXPECT_EQ(a.ExcludeText, "node_modules\\;*.tmp");
  EXPECT_FALSE(a.EntriesText);

  const console::SwitchReading b = console::ReadSwitches(SwitchItems(inside, false));
  EXPECT_FALSE(b.Error) << *b.Error;
  EXPECT_TRUE(b.Value.NewestInside && !b.Value.ListOnly);
  EXPECT_FALSE(b.Value.EntriesText);

  const console::Switches c = console::ReadSwitches(SwitchItems(shifted, false)).Value;
  EXPECT_EQ(c.ShiftText, "-1d2h");
  EXPECT_EQ(c.EntriesText, "FD");
  EXPECT_TRUE(c.CopyAccess && !c.KeepWriteTime);
  EXPECT_EQ(c.Directory, "E:\\a b");

  const console::Switches d = console::ReadSwitches(SwitchItems(typed, false)).Value;
  EXPECT_EQ(d.DateText, "2024-02-01");
  EXPECT_EQ(d.TimeText, "21:05:06");
}

// Each source of the window is the console's switch for it, and only where it is read.
TEST(WindowChoices, EverySourceIsTheConsolesSwitch) {
  struct Case {
    TimeChoice Time;
    ThenChoice Then;
    std::string Path, Layout, Since, Before;
    std::vector<std::string> Items;
    // The camera's clock: the source's time moved, a movie header read as local time.
    std::string Adjust = "";
    bool MovieLocal = false;
    bool TodaysOffset = false;
  };
  const Case cases[] = {
      {TimeChoice::Reference, ThenChoice::Nothing, "C:\\ref.txt", "", "", "", {"/R:C:\\ref.txt"}},
      {TimeChoice::Name, ThenChoice::Nothing, "", "dd.MM.yyyy", "", "", {"/F:name", "/P:dd.MM.yyyy"}},
      {TimeChoice::Taken, ThenChoice::Name, "", "yyyyMMdd", "", "", {"/F:taken,name", "/P:yyyyMMdd"}},
      // No name is read: the layout is not given.
      {TimeChoice::Taken, ThenChoice::Nothing, "", "yyyyMMdd", "", "", {"/F:taken"}},
      {TimeChoice::Sidecar, ThenChoice::TakenThenName, "", "", "", "", {"/F:sidecar,taken,name"}},
      {TimeChoice::Sidecar, ThenChoice::Nothing, "", "", "", "", {"/F:sidecar"}},
      // Refused by the console, in its words.
      {TimeChoice::Name, ThenChoice::Taken, "", "", "", "", {"/F:name,taken"}},
      {TimeChoice::Tree, ThenChoice::Nothing, "D:\\Orig", "", "", "", {"/M:D:\\Orig"}},
      {TimeChoice::Record, ThenChoice::Nothing, "D:\\times.csv", "", "", "", {"/M:D:\\times.csv"}},
      // A "then" belongs to the file's own dates only.
      {TimeChoice::Shift, ThenChoice::Name, "", "", "7d", "2024-01-01", {"/O:+1h", "/Y:7d", "/B:2024-01-01"}},
      {TimeChoice::Taken, ThenChoice::Nothing, "", "", "", "", {"/F:taken:local", "/O:+1h12m"}, "+1h12m", true},
      {TimeChoice::Sidecar, ThenChoice::TakenThenName, "", "dd.MM.yyyy", "", "",
       {"/F:sidecar,taken:local,name", "/P:dd.MM.yyyy", "/O:-30s"}, "-30s", true},
      {TimeChoice::Reference, ThenChoice::Nothing, "C:\\ref.txt", "", "", "", {"/R:C:\\ref.txt", "/O:-1d"}, "-1d"},
      {TimeChoice::Tree, ThenChoice::Nothing, "D:\\Orig", "", "", "", {"/M:D:\\Orig", "/O:+2h"}, "+2h"},
      {TimeChoice::Record, ThenChoice::Nothing, "D:\\t.csv", "", "", "", {"/M:D:\\t.csv", "/O:+2h"}, "+2h"},
      // What the source does not read adds no switch: a name has no movie header; its own time
      // shifted, the newest inside and a typed time take no second shift.
      {TimeChoice::Name, ThenChoice::Nothing, "", "", "", "", {"/F:name", "/O:+5m"}, "+5m", true},
      {TimeChoice::Shift, ThenChoice::Taken, "", "", "", "", {"/O:+1h"}, "+5m", true},
      {TimeChoice::Inside, ThenChoice::Nothing, "", "", "", "", {"/I"}, "+5m", true},
      {TimeChoice::Typed, ThenChoice::Nothing, "", "", "", "", {"/D:2000-01-01", "/T:00:00:00", "/Z"}, "+5m", true,
       true},
      // Today's offset is for local times: a file's own time and a reference's are instants.
      {TimeChoice::Sidecar, ThenChoice::Nothing, "", "", "", "", {"/F:sidecar", "/O:+1h", "/Z"}, "+1h", false, true},
      {TimeChoice::Shift, ThenChoice::Nothing, "", "", "", "", {"/O:+1h"}, "", false, true},
      {TimeChoice::Reference, ThenChoice::Nothing, "C:\\ref.txt", "", "", "", {"/R:C:\\ref.txt"}, "", false, true},
  };
  for (const Case& c : cases) {
    WindowChoices choices;
    choices.Folder = "C:\\Photos";
    choices.Time = c.Time;
    choices.Then = c.Then;
    choices.Shift = "+1h";
    choices.SourcePath = c.Path;
    choices.Layout = c.Layout;
    choices.Since = c.Since;
    choices.Before = c.Before;
    choices.SourceShift = c.Adjust;
    choices.MovieHeaderLocal = c.MovieLocal;
    choices.TodaysOffset = c.TodaysOffset;
    std::vector<std::string> expected = c.Items;
    expected.push_back("C:\\Photos");
    EXPECT_EQ(SwitchItems(choices, false), expected);
    const console::SwitchReading reading = console::ReadSwitches(expected);
    EXPECT_FALSE(reading.Error) << *reading.Error;
  }
}

// A path that the console would read as the other kind of source, or none, is named.
TEST(WindowChoices, APathOfTheOtherKindIsNamed) {
  const std::pair<TimeChoice, std::string> named[] = {
      {TimeChoice::Tree, "D:\\times.csv"}, {TimeChoice::Record, "D:\\Orig"}, {TimeChoice::Record, "D:\\times.csv\\x"},
      {TimeChoice::Reference, ""},         {TimeChoice::Tree, ""},
  };
  const std::pair<TimeChoice, std::string> fine[] = {
      {TimeChoice::Tree, "D:\\Orig"}, {TimeChoice::Record, "D:\\times.JSONL"}, {TimeChoice::Reference, "a.csv"},
      {TimeChoice::Taken, ""},
  };
  for (const auto& [time, path] : named) {
    WindowChoices choices;
    choices.Time = time;
    choices.SourcePath = path;
    EXPECT_NE(ChoiceProblem(choices), "") << path;
  }
  for (const auto& [time, path] : fine) {
    WindowChoices choices;
    choices.Time = time;
    choices.SourcePath = path;
    EXPECT_EQ(ChoiceProblem(choices), "") << path;
  }
}

// What the clipboard gets splits again into the same items, the folder included.
TEST(WindowChoices, CommandSplitsIntoTheSameItems) {
  const std::vector<std::vector<std::string>> cases = {
      {"/F:taken", "/S", "C:\\Photos"},
      {"/D:2024-02-01", "/T:21:05:06", "/W:*.jpg;*.heic", "S:\\Tom & Ann (2024)\\"},
      {"/O:-1h", "/X:a b\\", "D:\\100%"},
      {"/I", ""},
  };
  for (const std::vector<std::string>& items : cases) {
    const std::string text = CommandText(items);
    EXPECT_TRUE(text.starts_with("CHRONCL ")) << text;
    EXPECT_EQ(console::CommandLineItems(text), items) << text;
  }
  EXPECT_EQ(CommandText({"/F:taken", "C:\\Tom & Ann"}), "CHRONCL /F:taken \"C:\\Tom & Ann\"");
}

}  // namespace
}  // namespace chronoset::ui

namespace chronoset::ui {
namespace {

// Started as Explorer starts it: one folder, or a selection of files of one folder.
TEST(WindowChoices, StartedOnAFolderOrFilesOfOne) {
  const auto isFile = [](const std::string& path) { return path.find('.') != std::string::npos; };
  struct Case {
    std::vector<std::string> Paths;
    std::string Folder, Patterns;
    std::string Problem;  // a part of what the window says; empty: none
  };
  const Case cases[] = {
      {{}, "", "", ""},
      {{"C:\\Photos"}, "C:\\Photos", "", ""},
      // Not there: the run says so.
      {{"C:\\Missing"}, "C:\\Missing", "", ""},
      {{"C:\\Photos\\a.jpg"}, "C:\\Photos", "a.jpg", ""},
      {{"C:\\Photos\\a.jpg", "C:\\Photos\\b c.jpg"}, "C:\\Photos", "a.jpg;b c.jpg", ""},
      {{"C:\\a.jpg"}, "C:\\", "a.jpg", ""},
      // Not one run: the window says why.
      {{"C:\\Photos\\a.jpg", "C:\\Other\\b.jpg"}, "", "", "Files of several folders"},
      {{"C:\\Photos\\a.jpg", "C:\\Photos\\Sub"}, "", "", "Files and folders together"},
      {{"C:\\Photos\\Sub", "C:\\Photos\\a.jpg"}, "", "", "Files and folders together"},
      {{"C:\\Photos\\Sub", "C:\\Photos\\Other"}, "", "", "Several folders"},
      {{"C:\\Photos\\a;b.jpg"}, "", "", "cannot be taken as a pattern"},
  };
  for (const Case& c : cases) {
    const StartedOn start = ReadStart(c.Paths, isFile);
    SCOPED_TRACE(c.Paths.empty() ? "" : c.Paths[0]);
    EXPECT_EQ(start.Folder, c.Folder);
    EXPECT_EQ(start.Patterns, c.Patterns);
    EXPECT_EQ(start.Problem.empty(), c.Problem.empty()) << start.Problem;
    EXPECT_NE(start.Problem.find(c.Problem), std::string::npos) << start.Problem;
  }
}

// The shell quotes %1: a root's "C:\" reaches the program as C:" by the command line's rules.
TEST(HandedPaths, ArgumentPathGivesARootItsBackslash) {
  EXPECT_EQ(ArgumentPath("C:\""), "C:\\");
  EXPECT_EQ(ArgumentPath("C:\\Photos"), "C:\\Photos");
  EXPECT_EQ(ArgumentPath(""), "");
}

// What another start hands on is untrusted: only full paths are taken, none as a switch.
TEST(HandedPaths, OnlyFullPathsAreTaken) {
  const std::vector<std::string> good = {"C:\\Photos\\a.jpg", "\\\\server\\share\\b \xC3\xBC.jpg", "d:\\"};
  std::vector<std::string> notTaken;
  EXPECT_EQ(ReadHanded(HandedMessage(good), notTaken), good);
  EXPECT_TRUE(notTaken.empty());

  const struct {
    std::string Message, Why;
  } refused[] = {
      {std::string("/S\0", 3), "not a full path"},
      {std::string("-L\0", 3), "not a full path"},
      {std::string("Photos\\a.jpg\0", 13), "not a full path"},
      {std::string("C:a.jpg\0", 8), "not a full path"},
      {std::string("\\\\\\x\0", 5), "not a full path"},
      {std::string("\0", 1), "not a full path"},
      {std::string("C:\\a.jpg:stream\0", 16), "a character no name holds"},
      {std::string("C:\\\xFF.jpg\0", 9), "not UTF-8"},
      {std::string("C:\\\xC0\xAF.jpg\0", 10), "not UTF-8"},
      {std::string("C:\\\xED\xA0\x80.jpg\0", 11), "not UTF-8"},
      {std::string("C:\\a\".jpg\0", 10), "a character no name holds"},
      {std::string("C:\\a\n.jpg\0", 10), "a character no name holds"},
      {std::string("C:\\") + std::string(32765, 'a') + '\0', "too long"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.Why);
    notTaken.clear();
    // Beside a good one, which is taken all the same, and the same path twice is taken once.
    const std::string message = HandedMessage({"C:\\a.jpg"}) + c.Message + HandedMessage({"C:\\a.jpg"});
    const std::vector<std::string> taken = ReadHanded(message, notTaken);
    EXPECT_EQ(taken, std::vector<std::string>{"C:\\a.jpg"});
    ASSERT_EQ(notTaken.size(), 1u);
    EXPECT_TRUE(notTaken[0].ends_with("(" + c.Why + ")")) << notTaken[0];
  }
  notTaken.clear();
  EXPECT_EQ(ReadHanded("C:\\a.jpg", notTaken), std::vector<std::string>{});
  EXPECT_EQ(notTaken, std::vector<std::string>{"C:\\a.jpg (cut off)"});
}

}  // namespace
}  // namespace chronoset::ui
