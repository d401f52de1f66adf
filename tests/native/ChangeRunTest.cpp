#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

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
using fakes::SettingsA;

class RecordingView : public RunWindow {
 public:
  std::map<Field, std::string> Fields{{Field::EditDate, "1.2.2024"},
                                      {Field::EditTime, "21:05:07"},
                                      {Field::EditPath, "C:\\DATA"},
                                      {Field::EditWildcard, "*.*"}};
  std::map<Option, bool> Options;
  std::vector<std::string> Events;
  std::vector<std::string> Boxes;  // "kind|text"
  // Called from inside the run, which makes it the place to edit files, or to click again, while
  // the run is working.
  std::function<void()> OnProcessMessages;
  std::function<void(const std::string&, int)> OnFileDone;
  std::vector<std::string> Done;      // "path code" of each file, and each directory not searched
  std::vector<std::string> Progress;  // "done/count changed"
  std::string Caption = AppTitle;
  Cursor CurrentCursor = Cursor::Default;

  std::string FieldText(Field field) override { return Fields[field]; }
  bool IsChecked(Option option) override { return Options[option]; }
  void MessageBeep(std::uint32_t type) override { Events.push_back("beep " + std::to_string(type)); }
  void MessageBox(MessageKind kind, const std::string& text) override {
    static const char* kinds[] = {"warning", "error", "information"};
    Boxes.push_back(std::string(kinds[static_cast<int>(kind)]) + "|" + text);
    Events.push_back("box");
  }
  void SetCaption(const std::string& caption) override {
    Caption = caption;
    Events.push_back("caption " + caption);
  }
  void SetCursor(Cursor cursor) override {
    CurrentCursor = cursor;
    Events.push_back(cursor == Cursor::HourGlass ? "cursor hourglass" : "cursor default");
  }
  void ProcessMessages() override {
    Events.push_back("process");
    if (OnProcessMessages) OnProcessMessages();
  }
  void FocusAndSelectAll(Field field) override { Events.push_back("focus " + std::to_string(static_cast<int>(field))); }
  void FileDone(const std::string& fileName, int code) {
    Done.push_back(fileName + " " + std::to_string(code));
    if (OnFileDone) OnFileDone(fileName, code);
  }
  void DirectoryNotSearched(const std::string& directory, int code) {
    Done.push_back("not searched " + directory + " " + std::to_string(code));
  }
  void ShowProgress(std::int32_t done, std::int32_t count, std::int32_t changed) {
    Progress.push_back(std::to_string(done) + "/" + std::to_string(count) + " " + std::to_string(changed));
  }
};

const std::string FocusDate = "focus 0", FocusTime = "focus 1", FocusPath = "focus 2";
// Packed as DOS does it. The date is (2024 - 1980) << 9 | 2 << 5 | 1 = 22593, the time 21 << 11 |
// 5 << 5 | 3 = 43171. Seconds are held in twos, so the 7 typed in the default field becomes 3 and
// reads back as 6.
constexpr DosFileDate Feb1st2024At210506 = (22593u << 16) | 43171u;
// Three different values, so that a time copied into the wrong place cannot pass for an untouched
// one.
const FileTimes OldTimes{{1, 1}, {2, 2}, {3, 3}};

template <class Edition>
struct Fixture {
  MemoryFileServices Files;
  RecordingView View;
  fakes::FakeLocaleClock Clock;
  DateTimeSettings Settings = SettingsA();
  DateTimeText<Edition> Text{Settings, Clock};
  ViewRun<Edition, RecordingView> Run{Files, View, Text};

  std::string LastBox() const { return View.Boxes.empty() ? "" : View.Boxes.back(); }
  // Looks at the write time only; tests that care about the creation and access times compare
  // those themselves.
  bool Untouched(const std::string& path) const { return Files.TimesOf(path).LastWrite == OldTimes.LastWrite; }
  bool Stamped(const std::string& path) const {
    return Files.TimesOf(path).LastWrite == Files.DosToFileTime(Feb1st2024At210506);
  }
};

using Run32 = Fixture<Edition32>;
using Run16 = Fixture<Edition16>;

// The first row has both a wrong date, as April has 30 days, and a wrong time, yet expects the
// date message alone: the checks go in order and stop at the first refusal.
TEST(ChangeRunChecks, EachRefusalShowsItsMessageFocusesItsFieldAndTouchesNothing) {
  struct Case {
    const char *date, *time, *path, *message, *focus;
  } cases[] = {
      {"31.4.2024", "25:00", "C:\\DATA", "warning|Invalid Date-Input !", "focus 0"},
      {"1.2.2024", "24:00", "C:\\DATA", "warning|Invalid Time-Input !", "focus 1"},
      {"1.2.2024", "21:05", "C:\\NOWHERE", "warning|Invalid Path-Input !", "focus 2"},
      {"1.2.2024", "21:05", "", "warning|Invalid Path-Input !", "focus 2"},
      {"1.2.2024", "21:05", "E:\\DISC", "warning|Cannot update File(s) ! \rE: is a CD-Rom Drive.", "focus 2"},
      {"31.12.1979", "21:05", "C:\\DATA", "warning|Invalid Date-Input !\rYears from 1980 to 2099 only.", "focus 0"},
      {"1.1.2100", "21:05", "C:\\DATA", "warning|Invalid Date-Input !\rYears from 1980 to 2099 only.", "focus 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.time + " " + c.path);
    Run32 f;
    f.Files.AddFile("C:\\DATA\\a.txt", Attr::Archive, OldTimes);
    f.Files.AddDrive('E', DriveType::CdRom);
    // The directory does exist on the CD-ROM drive, so the refusal must come from the type of the
    // drive and not from a missing path.
    f.Files.AddFile("E:\\DISC\\b.txt", Attr::Archive, OldTimes);
    f.View.Fields = {{Field::EditDate, c.date}, {Field::EditTime, c.time}, {Field::EditPath, c.path},
                     {Field::EditWildcard, "*.*"}};
    f.Run.BtnChangeClick();
    // The complete list of events: neither caption nor hourglass appears, so the refusal comes
    // before the run shows itself as working.
    EXPECT_EQ(f.View.Events, (std::vector<std::string>{"beep 48", "box", c.focus}));
    EXPECT_EQ(f.View.Boxes, std::vector<std::string>{c.message});
    EXPECT_NE(f.Run.State.InputError, 0);
    EXPECT_TRUE(f.Untouched("C:\\DATA\\a.txt"));
    EXPECT_TRUE(f.Untouched("E:\\DISC\\b.txt"));
  }
}

// The current directory is C:\DATA\SUB, so ".." resolves to C:\DATA. The only file lies in SUB and
// Recurse is off, which is why the run finds nothing, and the message shows that it names the
// resolved path and not the text typed.
TEST(ChangeRunChecks, NormalisedTextsAndResolvedPathStayInTheRunNotInTheFields) {
  Run32 f;
  f.Files.AddFile("C:\\DATA\\SUB\\a.txt");
  f.Files.AddDir("C:\\DATA\\SUB");
  f.Files.ChangeCurrentDir("C:\\DATA\\SUB");
  f.View.Fields[Field::EditPath] = "..";
  f.View.Fields[Field::EditTime] = "21:5:7";
  f.Run.BtnChangeClick();
  EXPECT_EQ(f.Run.State.DateText, "01.02.2024");
  EXPECT_EQ(f.Run.State.TimeText, "21:05:07");
  EXPECT_EQ(f.Run.State.PathText, "C:\\DATA");
  EXPECT_EQ(f.View.Fields[Field::EditPath], "..");
  EXPECT_EQ(f.LastBox(), "warning|No File(s) found in C:\\DATA !");
}

// Three files stay as they were, each for another reason: read-only, held open, and refused when
// the time is set. The file in SUB is not among them, because without Recurse its directory is
// never visited. One success is enough for the text to say "updated".
TEST(ChangeRun, SetsEveryChangeableFileAndSaysHowManyWereNot) {
  Run32 f;
  f.Files.AddFile("C:\\DATA\\plain.txt", Attr::Archive, OldTimes);
  f.Files.AddFile("C:\\DATA\\hidden.sys", Attr::Hidden | Attr::SysFile, OldTimes);
  f.Files.AddFile("C:\\DATA\\readonly.txt", Attr::ReadOnly, OldTimes);
  f.Files.AddFile("C:\\DATA\\busy.txt", Attr::Archive, OldTimes);
  f.Files.AddFile("C:\\DATA\\refused.txt", Attr::Archive, OldTimes);
  f.Files.AddDir("C:\\DATA\\SUB");
  f.Files.AddFile("C:\\DATA\\SUB\\deeper.txt", Attr::Archive, OldTimes);
  f.Files.HoldOpenElsewhere("C:\\DATA\\busy.txt");
  f.Files.RefuseSetTime("C:\\DATA\\refused.txt");

  f.Run.BtnChangeClick();

  EXPECT_TRUE(f.Stamped("C:\\DATA\\plain.txt"));
  EXPECT_TRUE(f.Stamped("C:\\DATA\\hidden.sys"));
  for (const char* kept : {"readonly.txt", "busy.txt", "refused.txt", "SUB\\deeper.txt"}) {
    EXPECT_TRUE(f.Untouched(std::string("C:\\DATA\\") + kept)) << kept;
  }
  // Cursor and caption are put back before the beep and the box, so the window no longer looks
  // busy while the user reads the result. One directory was visited, hence one "process".
  EXPECT_EQ(f.View.Events, (std::vector<std::string>{"caption Working ...", "cursor hourglass", "process",
                                                     "cursor default", "caption Chronoset", "beep 48", "box"}));
  EXPECT_EQ(f.LastBox(), "warning|File(s) in C:\\DATA updated !\r\r3 file(s) could not be changed.");
  EXPECT_EQ(f.Files.OpenHandles(), 0);
  EXPECT_EQ(f.Files.OpenSearches(), 0);
  EXPECT_EQ(f.Files.ReadCurrentDir(), "C:\\DATA");
}

// Each row starts from C:\DATA\a.txt and alters the disk before the click. The first line of the
// box depends on whether a file was changed, was found but not changed, or was not found at all;
// the counts of failures are added below it, and any failure turns the information into a warning.
TEST(ChangeRun, FinalMessageFollowsTheCounts) {
  struct Case {
    const char* name;
    std::function<void(MemoryFileServices&)> setUp;
    const char* box;
  } cases[] = {
      {"all changed", [](MemoryFileServices&) {}, "information|File(s) in C:\\DATA updated !"},
      {"none changed", [](MemoryFileServices& fs) { fs.HoldOpenElsewhere("C:\\DATA\\a.txt"); },
       "warning|File(s) in C:\\DATA not updated !\r\r1 file(s) could not be changed."},
      {"nothing matched", [](MemoryFileServices& fs) { fs.Remove("C:\\DATA\\a.txt"); },
       "warning|No File(s) found in C:\\DATA !"},
      {"only a directory matched",
       [](MemoryFileServices& fs) {
         fs.Remove("C:\\DATA\\a.txt");
         // The same name now belongs to a directory. It matches the pattern, but it counts neither
         // as a file found nor as one that could not be changed.
         fs.AddDir("C:\\DATA\\a.txt");
       },
       "warning|No File(s) found in C:\\DATA !"},
      {"a directory vanished before its turn",
       [](MemoryFileServices& fs) {
         fs.AddDir("C:\\DATA\\GONE");
         // Collected with C:\DATA, gone before its own listing.
         fs.BeforeSearch = [&fs](const std::string& pattern) {
           if (pattern == "C:\\DATA\\GONE\\*.*") fs.Remove("C:\\DATA\\GONE");
         };
       },
       "warning|File(s) in C:\\DATA updated !\r\r1 directory could not be searched."},
      {"a directory refused its listing",
       [](MemoryFileServices& fs) {
         fs.AddDir("C:\\DATA\\LOCKED");
         fs.AddDir("C:\\DATA\\LOCKED2");
         fs.DenySearch("C:\\DATA\\LOCKED");
         fs.DenySearch("C:\\DATA\\LOCKED2");
         fs.HoldOpenElsewhere("C:\\DATA\\a.txt");
       },
       "warning|File(s) in C:\\DATA not updated !\r\r1 file(s) could not be changed.\r"
       "2 directories could not be searched."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run32 f;
    f.Files.AddFile("C:\\DATA\\a.txt", Attr::Archive, OldTimes);
    c.setUp(f.Files);
    f.View.Options[Option::CheckRecurseSubDir] = true;
    f.Run.BtnChangeClick();
    EXPECT_EQ(f.View.Boxes, std::vector<std::string>{c.box});
  }
}

// All four combinations of the two options. What is copied is the time as stored, 21:05:06, and
// not the 21:05:07 typed, so the ticked times equal the write time exactly.
TEST(ChangeRun, CopiesTheStoredWriteTimeOnlyIntoTheTickedTimes) {
  for (const bool creation : {false, true}) {
    for (const bool access : {false, true}) {
      SCOPED_TRACE(testing::Message() << "creation " << creation << " access " << access);
      Run32 f;
      f.Files.AddFile("C:\\DATA\\a.txt", Attr::Archive, OldTimes);
      f.View.Options[Option::CheckCreateDate] = creation;
      f.View.Options[Option::CheckAccessDate] = access;
      f.Run.BtnChangeClick();
      const FileTimes times = f.Files.TimesOf("C:\\DATA\\a.txt");
      EXPECT_EQ(times.LastWrite, f.Files.DosToFileTime(Feb1st2024At210506));  // 7 s stored as 6
      EXPECT_EQ(times.Creation, creation ? times.LastWrite : OldTimes.Creation);
      EXPECT_EQ(times.LastAccess, access ? times.LastWrite : OldTimes.LastAccess);
    }
  }
}

// Both options are ticked, so the copies would be due. With the write time refused there is no
// stored time to copy, and the file must be left whole rather than half changed.
TEST(ChangeRun, AFileWhoseWriteTimeWasRefusedKeepsItsOtherTimes) {
  Run32 f;
  f.Files.AddFile("C:\\DATA\\a.txt", Attr::Archive, OldTimes);
  f.Files.RefuseSetTime("C:\\DATA\\a.txt");
  f.View.Options[Option::CheckCreateDate] = f.View.Options[Option::CheckAccessDate] = true;
  f.Run.BtnChangeClick();
  const FileTimes times = f.Files.TimesOf("C:\\DATA\\a.txt");
  EXPECT_EQ(times.Creation, OldTimes.Creation);
  EXPECT_EQ(times.LastAccess, OldTimes.LastAccess);
}

// Neither picture writes the moment in a plain full form: one cuts 1999 to two digits, the other
// puts a weekday in front. The file must still get the moment worked out by the checks, with the
// full year, whatever the text would read as.
TEST(ChangeRun, StoresTheMomentTheChecksProducedWhateverThePictureWrites) {
  for (const char* picture : {"dd.MM.yy", "ddd dd.MM.yyyy"}) {
    SCOPED_TRACE(picture);
    Run32 f;
    f.Settings.ShortDatePicture = picture;
    f.Files.AddFile("C:\\DATA\\a.txt", Attr::Archive, OldTimes);
    f.View.Fields[Field::EditDate] = "1.2.1999";
    f.View.Fields[Field::EditTime] = "21:05:07";
    f.Run.BtnChangeClick();
    // The year field is 1999 - 1980 = 19; the time word is the same 43171 as in the constant for
    // 2024.
    constexpr DosFileDate feb1st1999 = ((19u << 9 | 2u << 5 | 1u) << 16) | 43171u;
    EXPECT_EQ(f.Files.TimesOf("C:\\DATA\\a.txt").LastWrite, f.Files.DosToFileTime(feb1st1999));
    EXPECT_EQ(f.LastBox(), "information|File(s) in C:\\DATA updated !");
  }
}

// The root already ends in a backslash. Adding another would make the entry C:\\SUB instead of
// C:\SUB. Entry 1 of the table is the root itself, so the subdirectory is entry 2.
TEST(ChangeRun, ADriveRootGetsNoSecondBackslash) {
  Run32 f;
  f.Files.AddFile("C:\\a.txt", Attr::Archive, OldTimes);
  f.Files.AddFile("C:\\SUB\\b.txt", Attr::Archive, OldTimes);
  f.View.Fields[Field::EditPath] = "C:\\";
  f.View.Options[Option::CheckRecurseSubDir] = true;
  f.Run.BtnChangeClick();
  EXPECT_EQ(f.Run.State.DirTable[2], "C:\\SUB");
  EXPECT_TRUE(f.Stamped("C:\\a.txt"));
  EXPECT_TRUE(f.Stamped("C:\\SUB\\b.txt"));
  EXPECT_EQ(f.LastBox(), "information|File(s) in C:\\ updated !");
}

// A pattern names files of the directory searched: one with a directory part or a drive names
// none, in either edition, and nothing is opened, neither the file listed elsewhere nor its
// namesake here.
template <class Fixture>
void PatternWithAPathOfItsOwnFindsNothing() {
  // The ways a pattern can carry a path: relative with either slash, absolute, a drive without a
  // backslash, and from the root. As x.txt exists in both directories, dropping the path and
  // keeping the name would stamp the one in C:\DATA and fail the test.
  for (const char* pattern : {"..\\OTHER\\*.txt", "../OTHER/*.txt", "C:\\OTHER\\x.txt", "C:x.txt", "\\OTHER\\*.*"}) {
    SCOPED_TRACE(pattern);
    Fixture f;
    f.Files.AddFile("C:\\DATA\\x.txt", Attr::Archive, OldTimes);
    f.Files.AddFile("C:\\OTHER\\x.txt", Attr::Archive, OldTimes);
    f.Files.AddFile("C:\\OTHER\\y.txt", Attr::Archive, OldTimes);
    f.View.Fields[Field::EditWildcard] = pattern;
    f.View.Options[Option::CheckRecurseSubDir] = true;
    f.Run.BtnChangeClick();
    for (const char* path : {"C:\\DATA\\x.txt", "C:\\OTHER\\x.txt", "C:\\OTHER\\y.txt"}) {
      EXPECT_TRUE(f.Untouched(path)) << path;
    }
    // Nothing is reported either: the pattern yields no file, so there is none that could have
    // failed.
    EXPECT_TRUE(f.View.Done.empty());
    EXPECT_EQ(f.LastBox(), "warning|No File(s) found in C:\\DATA !");
  }
}

TEST(ChangeRun, APatternWithAPathOfItsOwnFindsNothing) {
  PatternWithAPathOfItsOwnFindsNothing<Run32>();
  PatternWithAPathOfItsOwnFindsNothing<Run16>();
}

// Links lead elsewhere: out of the tree, or back up into it. Neither edition follows one, and
// each is reported. Other reparse points are ordinary entries. With "*.*" the run takes the
// files from the scan's listing, which must keep what marks a link.
template <class Fixture>
void LinksAreNotFollowed(const char* pattern) {
  SCOPED_TRACE(pattern);
  Fixture f;
  // In Windows, tags that stand for another named entry carry the bit 0x20000000. The first two
  // have it; the last two do not, and the entries given them below must be treated like any
  // others.
  constexpr std::uint32_t symlink = 0xA000000C, junction = 0xA0000003, dedup = 0x80000013, cloud = 0x9000001A;
  f.Files.AddFile("C:\\O\\o.txt", Attr::Archive, OldTimes);
  f.Files.AddFile("C:\\P\\p.txt", Attr::Archive, OldTimes);
  f.Files.AddFile("C:\\P\\real\\r.txt", Attr::Archive, OldTimes);
  f.Files.AddLink("C:\\P\\out", "C:\\O", true);  // as Wine lists a Unix symbolic link: no tag
  f.Files.AddLink("C:\\P\\junction", "C:\\O", true, junction);
  // This link points back to the directory the run started in, so following it would list the same
  // tree again and again.
  f.Files.AddLink("C:\\P\\real\\loop", "C:\\P", true, symlink);
  f.Files.AddLink("C:\\P\\o-link.txt", "C:\\O\\o.txt", false, symlink);
  f.Files.AddFile("C:\\P\\dedup\\d.txt", Attr::Archive, OldTimes);
  f.Files.SetReparseTag("C:\\P\\dedup", dedup);
  f.Files.AddFile("C:\\P\\cloud.txt", Attr::Archive, OldTimes);
  f.Files.SetReparseTag("C:\\P\\cloud.txt", cloud);
  f.View.Fields[Field::EditPath] = "C:\\P";
  f.View.Fields[Field::EditWildcard] = pattern;
  f.View.Options[Option::CheckRecurseSubDir] = true;
  f.Run.BtnChangeClick();

  EXPECT_TRUE(f.Untouched("C:\\O\\o.txt"));
  for (const char* path : {"C:\\P\\p.txt", "C:\\P\\real\\r.txt", "C:\\P\\dedup\\d.txt", "C:\\P\\cloud.txt"}) {
    EXPECT_TRUE(f.Stamped(path)) << path;
  }
  // The directories found start at entry 1 and DirCount says how many there are; entry 0 serves
  // another purpose. The three directory links must not appear here, since whatever is in the
  // table gets visited.
  const auto& table = f.Run.State.DirTable;
  EXPECT_EQ(std::vector<std::string>(table.begin() + 1, table.begin() + 1 + f.Run.State.DirCount),
            (std::vector<std::string>{"C:\\P", "C:\\P\\real", "C:\\P\\dedup"}));
  const std::string linkCode = std::to_string(Reason::LinkNotFollowed);
  // The order shows the two stages. The scan finishes first and reports the directory links, then
  // the files follow, directory by directory in table order. The link to a file turns up only in
  // that second stage and counts as a file not changed.
  EXPECT_EQ(f.View.Done, (std::vector<std::string>{
                             "not searched C:\\P\\out " + linkCode, "not searched C:\\P\\junction " + linkCode,
                             "not searched C:\\P\\real\\loop " + linkCode, "C:\\P\\p.txt 0", "C:\\P\\o-link.txt " + linkCode,
                             "C:\\P\\cloud.txt 0", "C:\\P\\real\\r.txt 0", "C:\\P\\dedup\\d.txt 0"}));
  EXPECT_EQ(f.LastBox(), "warning|File(s) in C:\\P updated !\r\r1 file(s) could not be changed.\r"
                         "3 directories could not be searched.");
}

TEST(ChangeRun, LinksAreNotFollowed) {
  for (const char* pattern : {"*.txt", "*.*"}) {
    LinksAreNotFollowed<Run32>(pattern);
    LinksAreNotFollowed<Run16>(pattern);
  }
}

// The platform reads "x." as "x": a name that would open another entry is not opened.
TEST(ChangeRun, AListedNameThatWouldNameAnotherEntryIsNotOpened) {
  Run32 f;
  f.Files.AddFile("C:\\DATA\\x.", Attr::Archive, OldTimes);
  // The directory name ends in a space, which Windows drops just as it drops a final dot, so this
  // path could lead to a different SUB.
  f.Files.AddFile("C:\\DATA\\SUB \\y.txt", Attr::Archive, OldTimes);
  f.View.Options[Option::CheckRecurseSubDir] = true;
  f.Run.BtnChangeClick();
  EXPECT_TRUE(f.Untouched("C:\\DATA\\x."));
  EXPECT_TRUE(f.Untouched("C:\\DATA\\SUB \\y.txt"));
  const std::string code = std::to_string(Reason::NotAFileName);
  // Two spaces follow SUB: one belongs to the name, the other separates the code. The directory
  // comes first because the scan reports it before any file is handled.
  EXPECT_EQ(f.View.Done, (std::vector<std::string>{"not searched C:\\DATA\\SUB  " + code, "C:\\DATA\\x. " + code}));
}

TEST(ChangeRun, AnEmptyPatternFindsNothing) {
  Run32 f;
  f.Files.AddFile("C:\\DATA\\a.txt");
  f.View.Fields[Field::EditWildcard] = "";
  f.Run.BtnChangeClick();
  EXPECT_EQ(f.LastBox(), "warning|No File(s) found in C:\\DATA !");
}

// DATA, A and A1 are listed, and the final step into A fails. The exception must reach the caller,
// but caption, cursor and open searches have to be cleaned up on the way, and no box may claim a
// result.
TEST(ChangeRun, ACaptionAndCursorComeBackWhenTheRunEndsByAnException) {
  Run32 f;
  f.Files.AddDir("C:\\DATA\\A\\A1");
  // The scan ends in the parent of the last directory it listed, and that one cannot be entered.
  f.Files.DenyEnter("C:\\DATA\\A");
  f.View.Options[Option::CheckRecurseSubDir] = true;
  EXPECT_THROW(f.Run.BtnChangeClick(), EInOutError);
  EXPECT_EQ(f.View.Caption, AppTitle);
  EXPECT_EQ(f.View.CurrentCursor, Cursor::Default);
  EXPECT_EQ(f.Files.OpenSearches(), 0);
  EXPECT_TRUE(f.View.Boxes.empty());

  // The same object runs again. If the run that failed still counted as working, this click would
  // be ignored and no box would appear.
  f.Files.AddFile("C:\\DATA\\a.txt");
  f.View.Options[Option::CheckRecurseSubDir] = false;
  f.Run.BtnChangeClick();
  EXPECT_EQ(f.LastBox(), "information|File(s) in C:\\DATA updated !");
}

// Handling messages lets the user click again in mid-run. The hook does just that at each of the
// two directories, C:\DATA and SUB. If the inner click started a run, it would call the hook again
// and never end; the count of 2 and the single box show that it does not.
TEST(ChangeRun, AChangeWhileARunIsWorkingIsIgnored) {
  Run32 f;
  f.Files.AddFile("C:\\DATA\\a.txt");
  f.Files.AddFile("C:\\DATA\\SUB\\b.txt");
  f.View.Options[Option::CheckRecurseSubDir] = true;
  int nested = 0;
  f.View.OnProcessMessages = [&] {
    ++nested;
    f.Run.BtnChangeClick();
  };
  f.Run.BtnChangeClick();
  EXPECT_EQ(nested, 2);
  EXPECT_EQ(f.View.Boxes, std::vector<std::string>{"information|File(s) in C:\\DATA updated !"});
  EXPECT_EQ(f.Run.State.ChangedCount, 2);
}

// The order is breadth first: R, then its children A and B, then the children of each. Hidden and
// system directories are taken like others, and files do not enter the table.
TEST(Scan, ListsLevelByLevelAndLeavesTheCurrentDirectoryAtTheLastParent) {
  Run32 f;
  f.Files.AddDir("C:\\R\\A\\A1");
  f.Files.AddDir("C:\\R\\B\\B1", Attr::Directory | Attr::Hidden);
  f.Files.AddDir("C:\\R\\B\\B2", Attr::Directory | Attr::SysFile);
  f.Files.AddFile("C:\\R\\file.txt");
  f.View.Fields[Field::EditPath] = "C:\\R";
  f.View.Options[Option::CheckRecurseSubDir] = true;
  f.Run.BtnChangeClick();
  const auto& table = f.Run.State.DirTable;
  ASSERT_EQ(f.Run.State.DirCount, 6);
  EXPECT_EQ(std::vector<std::string>(table.begin() + 1, table.begin() + 7),
            (std::vector<std::string>{"C:\\R", "C:\\R\\A", "C:\\R\\B", "C:\\R\\A\\A1", "C:\\R\\B\\B1", "C:\\R\\B\\B2"}));
  // Entry 0 is left holding the last directory listed, with a backslash at its end. B2 was the
  // last, so the current directory ends at its parent, B.
  EXPECT_EQ(table[0], "C:\\R\\B\\B2\\");
  EXPECT_EQ(f.Files.ReadCurrentDir(), "C:\\R\\B");
}

TEST(Scan, ADirectoryThatCannotBeEnteredIsStillListedByItsFullPath) {
  Run32 f;
  f.Files.AddFile("C:\\R\\A\\a.txt", Attr::Archive, OldTimes);
  f.Files.DenyEnter("C:\\R\\A");
  f.View.Fields[Field::EditPath] = "C:\\R";
  f.View.Options[Option::CheckRecurseSubDir] = true;
  f.Run.BtnChangeClick();
  EXPECT_EQ(f.Run.State.DirCount, 2);
  // Listed once each: the file loop takes the scan's listing of "*.*".
  EXPECT_EQ(f.Files.SearchCount, 2);
  EXPECT_TRUE(f.Stamped("C:\\R\\A\\a.txt"));
  // The step up is taken from where the current directory stood: the parent of R.
  EXPECT_EQ(f.Files.ReadCurrentDir(), "C:\\");
}

// With no scan for subdirectories there is one search and no step up, so the current directory
// stays at the path itself.
TEST(Scan, WithoutTheRecurseOptionTheTableHoldsThePathAlone) {
  Run32 f;
  f.Files.AddDir("C:\\R\\A");
  f.View.Fields[Field::EditPath] = "C:\\R";
  f.Run.BtnChangeClick();
  EXPECT_EQ(f.Run.State.DirCount, 1);
  EXPECT_EQ(f.Files.SearchCount, 1);
  EXPECT_EQ(f.Files.ReadCurrentDir(), "C:\\R");
}

// R takes one entry, so Dn lands at n + 1. With 14999 below, the last is entry 15000 and the table
// is exactly full; with 15000 below, D15000 is the one left out. The limit is thus tested on both
// sides.
TEST(Scan, HoldsFifteenThousandEntriesAndReportsTheNextOne) {
  for (const int below : {14999, 15000}) {
    SCOPED_TRACE(below);
    Run32 f;
    f.Files.AddDir("C:\\R");
    for (int i = 1; i <= below; ++i) f.Files.AddDir("C:\\R\\D" + std::to_string(i));
    // One file to change, so that the final box shows the run carrying on with the directories it
    // could hold after reporting the overflow.
    f.Files.AddFile("C:\\R\\D1\\a.txt");
    f.View.Fields[Field::EditPath] = "C:\\R";
    f.View.Options[Option::CheckRecurseSubDir] = true;
    f.Run.BtnChangeClick();
    EXPECT_EQ(f.Run.State.DirCount, 15000);
    EXPECT_EQ(f.Run.State.DirTable[15000], "C:\\R\\D14999");
    const std::string overflow =
        "error|The number of Subdirectories in C:\\R\rexceeds the number which can be handled\rby Chronoset !\r\r"
        "There are Subdirectories left, which cannot be changed.\rPlease check the files in the Subdirectories after\r"
        "the Changing-Process.";
    const std::string done = "information|File(s) in C:\\R updated !";
    const auto boxes = below == 15000 ? std::vector<std::string>{overflow, done} : std::vector<std::string>{done};
    EXPECT_EQ(f.View.Boxes, boxes);
    // Complete: the parent of the last directory listed. Overflow: where the listing broke off.
    EXPECT_EQ(f.Files.ReadCurrentDir(), "C:\\R");
    if (below == 15000) {
      // Events 0 and 1 are the caption and the hourglass, so the overflow is reported during the
      // scan and not at the end.
      EXPECT_EQ(f.View.Events[2], "beep 16");
    }
  }
}

// The first run leaves C:\R\A in the table. The second asks for a.txt, a name that exists only
// there, so a visit to an old entry would find a file and change the message.
TEST(Scan, ASecondRunVisitsOnlyItsOwnDirectories) {
  Run32 f;
  f.Files.AddFile("C:\\R\\A\\a.txt", Attr::Archive, OldTimes);
  f.Files.AddFile("C:\\S\\s.txt", Attr::Archive, OldTimes);
  f.View.Fields[Field::EditPath] = "C:\\R";
  f.View.Options[Option::CheckRecurseSubDir] = true;
  f.Run.BtnChangeClick();
  f.View.Fields[Field::EditPath] = "C:\\S";
  f.View.Fields[Field::EditWildcard] = "a.txt";
  f.View.Options[Option::CheckRecurseSubDir] = false;
  f.Run.BtnChangeClick();
  EXPECT_EQ(f.Run.State.DirCount, 1);
  EXPECT_EQ(f.LastBox(), "warning|No File(s) found in C:\\S !");
}

// A binding that reads back another directory than the one entered must not send the run there:
// the drive's root with Recurse would be the whole drive.
TEST(ChangeRunChecks, APathReadBackAsAnotherDirectoryIsRefused) {
  // A generic lambda, because the fixtures of the two editions are different types. The path field
  // holds C:\DATA; there are files in the root and in OTHER as well, so that a run sent to either
  // would leave a trace.
  const auto refuses = [](auto& f, std::function<std::string(const std::string&)> readBack) {
    f.Files.AddFile("C:\\DATA\\a.txt", Attr::Archive, OldTimes);
    f.Files.AddFile("C:\\root.txt", Attr::Archive, OldTimes);
    f.Files.AddFile("C:\\OTHER\\b.txt", Attr::Archive, OldTimes);
    f.Files.ReadBack = std::move(readBack);
    f.View.Options[Option::CheckRecurseSubDir] = true;
    f.Run.BtnChangeClick();
    EXPECT_EQ(f.View.Events, (std::vector<std::string>{"beep 48", "box", FocusPath}));
    EXPECT_EQ(f.View.Boxes, std::vector<std::string>{"warning|Invalid Path-Input !"});
    EXPECT_EQ(f.Files.OpenHandles(), 0);
    for (const char* path : {"C:\\DATA\\a.txt", "C:\\root.txt", "C:\\OTHER\\b.txt"}) {
      EXPECT_TRUE(f.Untouched(path)) << path;
    }
  };
  // The root, no answer, another directory that exists, and one that does not: existing is not
  // enough, the answer must name the directory entered.
  for (const char* answer : {"C:\\", "", "C:\\OTHER", "C:\\NOWHERE"}) {
    SCOPED_TRACE(answer);
    const auto readBack = [answer](const std::string&) { return std::string(answer); };
    Run16 f16;
    refuses(f16, readBack);
    Run32 f32;
    refuses(f32, readBack);
  }
  // The same directory spelt otherwise is that directory.
  Run16 f;
  f.Files.AddFile("C:\\DATA\\a.txt", Attr::Archive, OldTimes);
  // Differs in case, has a "." step and ends in a backslash, so a plain comparison of the two
  // texts would refuse it.
  f.Files.ReadBack = [](const std::string&) { return std::string("c:\\data\\.\\"); };
  f.Run.BtnChangeClick();
  EXPECT_TRUE(f.Stamped("C:\\DATA\\a.txt"));
}

// Listing only must foretell the real run: codes, counts and progress are the same in both passes,
// and the difference is whether plain.txt gets its times. That is why ChangedCount is 1 even when
// nothing was written.
TEST(ChangeRun, TellsTheViewWhatBecameOfEachFileAndListingOnlySetsNothing) {
  for (const bool listOnly : {false, true}) {
    SCOPED_TRACE(listOnly);
    Run32 f;
    f.Files.AddFile("C:\\DATA\\plain.txt", Attr::Archive, OldTimes);
    f.Files.AddFile("C:\\DATA\\readonly.txt", Attr::ReadOnly, OldTimes);
    f.Files.AddFile("C:\\DATA\\busy.txt", Attr::Archive, OldTimes);
    f.Files.AddFile("C:\\DATA\\late.txt", Attr::Archive, OldTimes);
    f.Files.AddFile("C:\\DATA\\SUB\\deeper.txt", Attr::Archive, OldTimes);
    f.Files.DenySearch("C:\\DATA\\SUB");
    f.Files.HoldOpenElsewhere("C:\\DATA\\busy.txt");
    f.Run.ListOnly = listOnly;
    f.View.Options = {{Option::CheckRecurseSubDir, true}, {Option::CheckCreateDate, true}, {Option::CheckAccessDate, true}};
    // Made read-only after the listing delivered it as writable: the open refuses it.
    f.View.OnFileDone = [&f](const std::string& name, int) {
      if (name == "C:\\DATA\\busy.txt") f.Files.AddFile("C:\\DATA\\late.txt", Attr::ReadOnly, OldTimes);
    };
    f.Run.BtnChangeClick();
    // The scan tells of SUB, and the file loop does not tell again.
    EXPECT_EQ(f.View.Done, (std::vector<std::string>{"not searched C:\\DATA\\SUB 5", "C:\\DATA\\plain.txt 0",
                                                     "C:\\DATA\\readonly.txt 5", "C:\\DATA\\busy.txt 32",
                                                     "C:\\DATA\\late.txt 5"}));
    EXPECT_EQ(f.Run.State.ChangedCount, 1);
    // These are readonly.txt, busy.txt and late.txt. SUB is a directory and is not counted among
    // the files.
    EXPECT_EQ(f.Run.State.UnchangedCount, 3);
    EXPECT_EQ(f.Stamped("C:\\DATA\\plain.txt"), !listOnly);
    if (listOnly) {
      const FileTimes times = f.Files.TimesOf("C:\\DATA\\plain.txt");
      // Both options are ticked, so a listing that went on to the copying step would show up here.
      EXPECT_TRUE(times.Creation == OldTimes.Creation && times.LastAccess == OldTimes.LastAccess);
    }
    EXPECT_EQ(f.Files.OpenHandles(), 0);
    // SUB counts as one of the two directories although it could not be searched, so the progress
    // still reaches its end.
    EXPECT_EQ(f.View.Progress, (std::vector<std::string>{"0/2 0", "1/2 1", "2/2 1"}));
  }
}

// The path is typed with a small n and the message names the drive as N. Unlike the text of the
// 32-bit edition, this one covers network drives too, so both types get the same message.
TEST(Edition16Run, RefusesRemoteAndCdRomDrivesByNumber) {
  for (const std::uint32_t type : {DriveType::Remote, DriveType::CdRom}) {
    Run16 f;
    f.Files.AddDrive('N', type);
    f.Files.AddFile("N:\\DATA\\a.txt", Attr::Archive, OldTimes);
    f.View.Fields[Field::EditPath] = "n:\\DATA";
    f.Run.BtnChangeClick();
    EXPECT_EQ(f.View.Boxes, std::vector<std::string>{"warning|Cannot update File(s) ! \rN: is a Network- or CD-Rom Drive."});
    EXPECT_TRUE(f.Untouched("N:\\DATA\\a.txt"));
  }
}

TEST(Edition16Run, SetsTheWriteTimeAloneAndNeverActsOnACutPath) {
  Run16 f;
  f.Files.AddFile("C:\\DATA\\a.txt", Attr::Archive, OldTimes);
  // The directory is 8 + 240 = 248 characters long. Its search pattern, with a backslash and
  // "*.*", has 252 and can still be made, but the two file paths come to 274 and 269. Cut to fit,
  // they would name something else, so both files are counted as not changed.
  const std::string deep = "C:\\DATA\\" + std::string(240, 'd');
  f.Files.AddFile(deep + "\\long-enough-to-be-cut.txt", Attr::Archive, OldTimes);
  f.Files.AddFile(deep + "\\" + std::string(20, 'x'), Attr::Archive, OldTimes);
  f.View.Options = {{Option::CheckRecurseSubDir, true}, {Option::CheckCreateDate, true}, {Option::CheckAccessDate, true}};
  f.Run.BtnChangeClick();
  const FileTimes times = f.Files.TimesOf("C:\\DATA\\a.txt");
  EXPECT_TRUE(f.Stamped("C:\\DATA\\a.txt"));
  // Both options are ticked, yet this edition leaves the creation and access times alone.
  EXPECT_EQ(times.Creation, OldTimes.Creation);
  EXPECT_EQ(times.LastAccess, OldTimes.LastAccess);
  EXPECT_TRUE(f.Untouched(deep + "\\long-enough-to-be-cut.txt"));
  EXPECT_EQ(f.LastBox(), "warning|File(s) in C:\\DATA updated !\r\r2 file(s) could not be changed.");
}

// A 16-bit program cannot name an entry that has no 8.3 name: the run opens neither it nor
// anything below it, and says so.
TEST(Edition16Run, AnEntryWithoutAShortNameIsReportedNotOpened) {
  Run16 f;
  f.Files.AddFile("C:\\DATA\\a.txt", Attr::Archive, OldTimes);
  f.Files.AddFile("C:\\DATA\\my notes.txt", Attr::Archive, OldTimes);
  f.Files.AddFile("C:\\DATA\\Long dir\\b.txt", Attr::Archive, OldTimes);
  f.Files.WithoutShortName("C:\\DATA\\my notes.txt");
  f.Files.WithoutShortName("C:\\DATA\\Long dir");
  f.View.Options[Option::CheckRecurseSubDir] = true;
  f.Run.BtnChangeClick();
  EXPECT_TRUE(f.Stamped("C:\\DATA\\a.txt"));
  EXPECT_TRUE(f.Untouched("C:\\DATA\\my notes.txt"));
  EXPECT_TRUE(f.Untouched("C:\\DATA\\Long dir\\b.txt"));
  const std::string code = std::to_string(Reason::NoShortName);
  EXPECT_EQ(f.View.Done, (std::vector<std::string>{"not searched C:\\DATA\\Long dir " + code, "C:\\DATA\\a.txt 0",
                                                   "C:\\DATA\\my notes.txt " + code}));
  EXPECT_EQ(f.LastBox(), "warning|File(s) in C:\\DATA updated !\r\r1 file(s) could not be changed.\r"
                         "1 directory could not be searched.");
}

// The scan's "*.*" makes a longer pattern than the run's "*": where only the scan's is too long,
// the directories below are not lost in silence.
TEST(Edition16Run, AListingTheScanCannotMakeIsReported) {
  Run16 f;
  // The directory has 252 characters. The scan's pattern adds a backslash and three more, 256 in
  // all, which is too long; the run's own adds a backslash and one, 254, which fits. So the file a
  // is found and stamped while SUB remains unknown.
  const std::string deep = "C:\\DATA\\" + std::string(244, 'd');
  f.Files.AddFile(deep + "\\a", Attr::Archive, OldTimes);
  f.Files.AddFile(deep + "\\SUB\\b", Attr::Archive, OldTimes);
  f.View.Fields[Field::EditWildcard] = "*";
  f.View.Options[Option::CheckRecurseSubDir] = true;
  f.Run.BtnChangeClick();
  EXPECT_TRUE(f.Stamped(deep + "\\a"));
  EXPECT_EQ(f.View.Done, (std::vector<std::string>{"not searched " + deep + " 3", deep + "\\a 0"}));
  EXPECT_EQ(f.LastBox(), "warning|File(s) in C:\\DATA updated !\r\r1 directory could not be searched.");
}

// Over the runs that write a journal or give exact times: what each file had when it was
// opened is recorded and flushed before it changes.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// An hour is 3600 seconds of 10000000 ticks. The two halves are joined first so that a carry
// reaches the high one: {3, 3} plus one hour becomes {1640261635, 11}. Negative hours work too, as
// unsigned arithmetic wraps round to a subtraction.
FILETIME PlusHours(const FILETIME& time, int hours) {
  const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime) +
                              static_cast<std::uint64_t>(hours) * 36'000'000'000ull;
  return {static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)};
}

// Writes into a list it does not own, the same one that receives the "set" events, so that
// records, flushes and sets end up in one sequence. The list must outlive the journal.
class EventJournal : public RunJournal {
 public:
  explicit EventJournal(std::vector<std::string>& events) : events_(events) {}
  void Record(const std::string& directory, const std::vector<TSearchRec>& files,
              const std::vector<NewTimes>& planned) override {
    // The two vectors run side by side: planned[i] belongs to files[i]. The directory arrives with
    // its backslash, so the name can be appended directly.
    for (std::size_t i = 0; i < files.size(); ++i) {
      events_.push_back("record " + Upper(directory + files[i].Name));
      OldWrite[directory + files[i].Name] = files[i].LastWriteTime;
      EXPECT_TRUE(planned[i].LastWrite.has_value());
    }
  }
  void Flush() override { events_.push_back("flush"); }
  // A comparison of the full path as spelt, so a test sets Own in the form the run builds.
  bool IsJournalFile(const std::string& path) const override { return path == Own; }
  std::map<std::string, FILETIME> OldWrite;
  std::string Own;

 private:
  std::vector<std::string>& events_;
};

// Adds a journal to the 32-bit fixture and, if exact is true, a source that gives each file its
// own time; otherwise the moment in the window's fields applies. Events is declared before
// Journal, which keeps a reference to it. The hooks capture this, so an object must not be copied
// or moved.
struct StagedRun : Run32 {
  std::vector<std::string> Events;
  EventJournal Journal{Events};
  explicit StagedRun(bool exact = true, int shiftHours = 1) {
    View.Options[Option::CheckRecurseSubDir] = true;
    Files.BeforeSetTime = [this](const std::string& key) { Events.push_back("set " + key); };
    Run.Journal = &Journal;
    if (!exact) return;
    Run.ExactTimes = [this, shiftHours](const TSearchRec& entry, HFile handle) {
      // The handle is the file's, open: a time source may read through it.
      FILETIME write;
      EXPECT_TRUE(Files.GetFileTime(handle, nullptr, nullptr, &write));
      // The entry handed over must carry the write time the open file has now. If it carried the
      // one from the listing, a shift would start from a stale value.
      EXPECT_EQ(write, entry.LastWriteTime);
      NewTimes times;
      // A shift of zero stands for a fixed time that does not depend on the old one.
      times.LastWrite = shiftHours != 0 ? PlusHours(entry.LastWriteTime, shiftHours) : Fixed;
      return times;
    };
  }
  const FILETIME Fixed{0x12345678, 0x01D00000};
};

TEST(StagedRun, TheTimeReplacedIsTheFilesAtItsChangeNotTheScans) {
  const FileTimes edited{{7, 7}, {8, 8}, {0x9ABC0000, 0x01E00000}};
  struct Case {
    const char* pattern;
    bool exact;
    int shiftHours;
  } cases[] = {{"*.*", true, 0}, {"*.*", true, 1}, {"*.txt", true, 0}, {"*.txt", true, 1}, {"*.*", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + (c.exact ? " exact " : " window ") + std::to_string(c.shiftHours));
    StagedRun f(c.exact, c.shiftHours);
    f.Files.AddFile("C:\\DATA\\target.txt", Attr::Archive, OldTimes);
    f.Files.AddFile("C:\\DATA\\SUB\\other.txt", Attr::Archive, OldTimes);
    f.View.Fields[Field::EditWildcard] = c.pattern;
    // Edited after its directory was listed (by the scan, or at its turn), before it is opened.
    int turns = 0;
    f.View.OnProcessMessages = [&] {
      // The second call belongs to SUB. By then target.txt, from the first directory, has been
      // listed but still waits in the batch, so the edit falls exactly between listing and
      // opening.
      if (++turns == 2) f.Files.AddFile("C:\\DATA\\target.txt", Attr::Archive, edited);
    };
    f.Run.BtnChangeClick();
    // The edited time is the one the change overwrites, so that is what the journal has to hold,
    // also when the new time does not depend on it.
    EXPECT_EQ(f.Journal.OldWrite["C:\\DATA\\target.txt"], edited.LastWrite);
    const FILETIME now = f.Files.TimesOf("C:\\DATA\\target.txt").LastWrite;
    if (!c.exact) {
      EXPECT_TRUE(f.Stamped("C:\\DATA\\target.txt"));
    } else {
      EXPECT_EQ(now, c.shiftHours != 0 ? PlusHours(edited.LastWrite, c.shiftHours) : f.Fixed);
    }
    EXPECT_EQ(f.Run.State.ChangedCount, 2);
    EXPECT_EQ(f.Files.OpenHandles(), 0);
  }
}

// Replays the events as a small state machine: a record makes a file "recorded", a flush turns
// everything recorded into "flushed", and a set is allowed only in that state. A set with no
// record at all finds an empty state and fails as well.
TEST(StagedRun, EverySetFollowsAFlushOfItsRecord) {
  for (const bool exact : {true, false}) {
    SCOPED_TRACE(exact);
    StagedRun f(exact);
    for (const char* path : {"C:\\DATA\\a.txt", "C:\\DATA\\b.txt", "C:\\DATA\\c.txt", "C:\\DATA\\SUB\\d.txt",
                             "C:\\DATA\\SUB\\e.txt"}) {
      f.Files.AddFile(path, Attr::Archive, OldTimes);
    }
    f.View.Options[Option::CheckCreateDate] = true;
    f.Run.BatchSize = 2;
    f.Run.BtnChangeClick();
    std::map<std::string, std::string> state;
    int flushes = 0, sets = 0;
    for (const std::string& event : f.Events) {
      if (event == "flush") {
        ++flushes;
        for (auto& [key, now] : state) now = "flushed";
      } else if (event.starts_with("record ")) {
        state[event.substr(7)] = "recorded";
      } else {
        ++sets;
        EXPECT_EQ(state[event.substr(4)], "flushed") << event;
      }
    }
    EXPECT_EQ(f.Run.State.ChangedCount, 5);
    EXPECT_EQ(sets, exact ? 5 : 10);  // the window sets the write time, then copies it
    // Five files in batches of two give 2 + 2 + 1. The second batch joins c.txt to d.txt from SUB,
    // so a batch runs on across directories instead of ending with each one.
    EXPECT_EQ(flushes, 3);
  }
}

// Shifting under both names would move the one file by two hours. The rows place the second name
// in the same directory, in another one, and, with a batch size of 1, in a later batch, when the
// first name has already been dealt with. The run must therefore know a file again across batches.
TEST(StagedRun, AFileWithTwoNamesIsShiftedOnceAndTheSecondNameSaysWhy) {
  struct Case {
    const char* secondName;
    std::size_t batchSize;
  } cases[] = {{"C:\\DATA\\b.txt", DefaultBatchSize}, {"C:\\DATA\\SUB\\b.txt", DefaultBatchSize},
               {"C:\\DATA\\SUB\\b.txt", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.secondName) + " " + std::to_string(c.batchSize));
    StagedRun f;
    f.Files.AddFile("C:\\DATA\\a.txt", Attr::Archive, OldTimes);
    f.Files.AddHardLink(c.secondName, "C:\\DATA\\a.txt");
    f.Files.AddFile("C:\\DATA\\z.txt", Attr::Archive, OldTimes);
    f.Run.BatchSize = c.batchSize;
    f.Run.BtnChangeClick();
    EXPECT_EQ(f.Files.TimesOf("C:\\DATA\\a.txt").LastWrite, PlusHours(OldTimes.LastWrite, 1));
    EXPECT_EQ(f.Files.TimesOf(c.secondName).LastWrite, PlusHours(OldTimes.LastWrite, 1));
    EXPECT_EQ(f.Journal.OldWrite.size(), 2u);
    // The second name gets no record, which would hold the time already shifted as if it were the
    // old one.
    EXPECT_EQ(f.Journal.OldWrite.count(c.secondName), 0u);
    EXPECT_NE(std::find(f.View.Done.begin(), f.View.Done.end(),
                        std::string(c.secondName) + " " + std::to_string(Reason::SameFile)),
              f.View.Done.end());
    EXPECT_EQ(f.Run.State.ChangedCount, 2);
    // The second name is reported but not counted as a failure, since the file did get its new
    // time.
    EXPECT_EQ(f.Run.State.UnchangedCount, 0);
    EXPECT_EQ(f.Files.OpenHandles(), 0);
  }
}

// The journal is missing from the report and from both counts, while the link is reported and
// counted as unchanged. The link is put in place after the scan listed a plain file, so it can be
// noticed only when the file's turn comes.
TEST(StagedRun, PassesOverItsOwnJournalAndAFileMadeALinkSinceTheListing) {
  StagedRun f;
  f.Files.AddFile("C:\\DATA\\a.txt", Attr::Archive, OldTimes);
  f.Files.AddFile("C:\\DATA\\journal.txt", Attr::Archive, OldTimes);
  f.Files.AddFile("C:\\DATA\\linked.txt", Attr::Archive, OldTimes);
  f.Files.AddFile("C:\\ELSEWHERE\\target.txt", Attr::Archive, OldTimes);
  // The journal holds its file open while the run works.
  f.Journal.Own = "C:\\DATA\\journal.txt";
  f.Files.HoldOpenElsewhere(f.Journal.Own);
  f.View.OnProcessMessages = [&f] { f.Files.AddLink("C:\\DATA\\linked.txt", "C:\\ELSEWHERE\\target.txt", false); };
  f.Run.BtnChangeClick();
  EXPECT_EQ(f.View.Done, (std::vector<std::string>{"C:\\DATA\\a.txt 0",
                                                   "C:\\DATA\\linked.txt " + std::to_string(Reason::LinkNotFollowed)}));
  EXPECT_TRUE(f.Untouched("C:\\DATA\\journal.txt"));
  EXPECT_TRUE(f.Untouched("C:\\ELSEWHERE\\target.txt"));
  EXPECT_EQ(f.Journal.OldWrite.size(), 1u);
  EXPECT_EQ(f.Run.State.ChangedCount, 1);
  EXPECT_EQ(f.Run.State.UnchangedCount, 1);
}

// A link listed as the file it leads to (as Wine lists a file's symbolic link) is told by where
// its open leads: not set, not recorded, named as a link, whether its target comes before or
// after it in the batch, lies outside the tree or has the link's own name.
TEST(StagedRun, ALinkListedAsAPlainFileIsNotSetThrough) {
  for (const bool readsContents : {false, true}) {
    SCOPED_TRACE(readsContents);
    StagedRun f;
    f.Run.ReadsContents = readsContents;
    f.Files.AddUnmarkedLink("C:\\DATA\\a0-to-z.txt", "C:\\DATA\\z.txt");
    f.Files.AddFile("C:\\DATA\\b.txt", Attr::Archive, OldTimes);
    f.Files.AddFile("C:\\OUT\\o.txt", Attr::Archive, OldTimes);
    f.Files.AddFile("C:\\OUT\\same.txt", Attr::Archive, OldTimes);
    f.Files.AddUnmarkedLink("C:\\DATA\\a-to-b.txt", "C:\\DATA\\b.txt");
    f.Files.AddUnmarkedLink("C:\\DATA\\c-to-b.txt", "C:\\DATA\\b.txt");
    f.Files.AddUnmarkedLink("C:\\DATA\\out.txt", "C:\\OUT\\o.txt");
    f.Files.AddUnmarkedLink("C:\\DATA\\same.txt", "C:\\OUT\\same.txt");
    f.Files.AddFile("C:\\DATA\\z.txt", Attr::Archive, OldTimes);
    f.Run.BtnChangeClick();
    const std::string link = " " + std::to_string(Reason::LinkNotFollowed);
    // Opened after its target, the link met the target's hold: tried again, then named.
    EXPECT_EQ(f.View.Done, (std::vector<std::string>{"C:\\DATA\\a0-to-z.txt" + link, "C:\\DATA\\b.txt 0",
                                                     "C:\\DATA\\a-to-b.txt" + link, "C:\\DATA\\c-to-b.txt" + link,
                                                     "C:\\DATA\\out.txt" + link, "C:\\DATA\\same.txt" + link,
                                                     "C:\\DATA\\z.txt 0"}));
    for (const char* path : {"C:\\DATA\\b.txt", "C:\\DATA\\z.txt"}) {
      EXPECT_EQ(f.Files.TimesOf(path).LastWrite, PlusHours(OldTimes.LastWrite, 1)) << path;
    }
    EXPECT_TRUE(f.Untouched("C:\\OUT\\o.txt"));
    EXPECT_TRUE(f.Untouched("C:\\OUT\\same.txt"));
    EXPECT_EQ(f.Journal.OldWrite.size(), 2u);
    EXPECT_EQ(f.Run.State.ChangedCount, 2);
    EXPECT_EQ(f.Run.State.UnchangedCount, 5);
    EXPECT_EQ(f.Files.OpenHandles(), 0);
  }
}

// A run that reads contents opens files shared, which the journal's hold does not keep out.
TEST(StagedRun, PassesOverItsOwnJournalWhenItReadsContents) {
  StagedRun f;
  f.Run.ReadsContents = true;
  f.Files.AddFile("C:\\DATA\\a.txt", Attr::Archive, OldTimes);
  f.Files.AddFile("C:\\DATA\\journal.txt", Attr::Archive, OldTimes);
  f.Journal.Own = "C:\\DATA\\journal.txt";
  f.Run.BtnChangeClick();
  EXPECT_EQ(f.View.Done, std::vector<std::string>{"C:\\DATA\\a.txt 0"});
  EXPECT_TRUE(f.Untouched("C:\\DATA\\journal.txt"));
  EXPECT_EQ(f.Journal.OldWrite.size(), 1u);
  EXPECT_EQ(f.Run.State.ChangedCount, 1);
  EXPECT_EQ(f.Run.State.UnchangedCount, 0);
  EXPECT_EQ(f.Files.OpenHandles(), 0);
}

}  // namespace
}  // namespace chronoset
