#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "Wine16Support.h"
#include "editions/Editions.h"
#include "editions/win32/DosFileServices.h"
#include "editions/win32/DosLocaleClock.h"
#include "engine/ChangeRun.h"
#include "tests/native/ViewEvents.h"
#include "tests/native/TestSettings.h"

namespace chronoset::wine16 {
namespace {

struct Message {
  MessageKind Kind;
  std::string Text;
};

class RecordingView : public RunWindow {
 public:
  std::map<Field, std::string> Fields;
  std::set<Option> Checked;
  std::vector<Message> Messages;
  std::vector<Field> Focused;

  // A field that a test never set reads as empty text, since operator[] inserts a default string;
  // the first test leaves the path blank this way.
  std::string FieldText(Field field) override { return Fields[field]; }
  bool IsChecked(Option option) override { return Checked.count(option) != 0; }
  void MessageBeep(std::uint32_t) override {}
  void MessageBox(MessageKind kind, const std::string& text) override { Messages.push_back({kind, text}); }
  void SetCaption(const std::string&) override {}
  void SetCursor(Cursor) override {}
  void ProcessMessages() override {}
  void FocusAndSelectAll(Field field) override { Focused.push_back(field); }
};

// DOS layout, date in the high word and time in the low: 2003 is stored as 23, so 23 << 9 | 2 << 5
// | 1 gives 0x2E41 and 4 << 11 | 5 << 5 gives 0x20A0, together 0x2E4120A0. The seconds bits stay
// zero.
constexpr std::uint32_t Feb1st2003At0405 = (2003u - 1980) << 25 | 2u << 21 | 1u << 16 | 4u << 11 | 5u << 5;

class ChangeRun16 : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t buffer[MAX_PATH];
    savedDir_.assign(buffer, GetCurrentDirectoryW(MAX_PATH, buffer));
    view.Fields = {{Field::EditDate, "1.2.2003"}, {Field::EditTime, "4:5"}, {Field::EditWildcard, "*.*"}};
  }
  void TearDown() override {
    // Must come before the fixture's members are destroyed: Windows does not remove a directory
    // that is still a process's current one.
    SetCurrentDirectoryW(savedDir_.c_str());
    EXPECT_EQ(sentinels.Moved(), "");
  }

  TempDir dir;
  const wine::Sentinels sentinels{dir.Path()};
  DosFileServices files;
  DosLocaleClock clock;
  // As WIN.INI "intl" might give them: dd.MM.yyyy, full stop, hh, no designator.
  DateTimeSettings settings = fakes::SettingsA();
  DateTimeText<Edition16> text{settings, clock};
  RecordingView view;
  ViewRun<Edition16, RecordingView> run{files, view, text};

 private:
  std::wstring savedDir_;
};

TEST_F(ChangeRun16, AnEmptyDirectoryFieldRunsOnTheCurrentDirectory) {
  MakeDir(dir / "Long directory name");
  const std::string work = ShortPathOf(dir / "Long directory name");
  MakeFile(work + "\\A long file name.txt");
  MakeFile(work + "\\READONLY.TXT", FILE_ATTRIBUTE_READONLY);
  MakeDir(work + "\\Sub directory");
  MakeFile(work + "\\Sub directory\\B.TXT");
  const std::uint32_t keptTime = LocalDosWriteTime(work + "\\READONLY.TXT");
  ASSERT_TRUE(SetCurrentDirectoryW(Widen(work).c_str()));
  view.Checked = {Option::CheckRecurseSubDir};

  run.BtnChangeClick();

  EXPECT_EQ(run.State.PathText, work);
  EXPECT_EQ(run.State.DateText, "01.02.2003");
  EXPECT_EQ(run.State.TimeText, "04:05:00");
  // The work directory itself counts, then its one subdirectory.
  EXPECT_EQ(run.State.DirCount, 2);
  EXPECT_EQ(LocalDosWriteTime(work + "\\A long file name.txt"), Feb1st2003At0405);
  EXPECT_EQ(LocalDosWriteTime(work + "\\Sub directory\\B.TXT"), Feb1st2003At0405);
  EXPECT_EQ(LocalDosWriteTime(work + "\\READONLY.TXT"), keptTime);
  ASSERT_EQ(view.Messages.size(), 1u);
  // The read-only file is the one that could not be changed; it does not stop the run.
  EXPECT_EQ(view.Messages[0].Text, "File(s) in " + work + " updated !\r\r1 file(s) could not be changed.");
  EXPECT_EQ(files.OpenFileCount(), 0);
  EXPECT_EQ(files.HeldSearchCount(), 0);
}

TEST_F(ChangeRun16, ARemoteDriveIsRefusedBeforeAnyFileIsTouched) {
  MakeFile(dir / "A.TXT");
  const std::uint32_t keptTime = LocalDosWriteTime(dir / "A.TXT");
  // The letter leads to the very directory that holds A.TXT, so a run that did not refuse the
  // drive would change that file's time.
  MountedDrive remote(DRIVE_REMOTE, UnixPathOf(dir.Path()));
  // Typed in lower case, while the message must name the drive in upper case.
  view.Fields[Field::EditPath] = std::string(1, static_cast<char>(remote.Letter() - 'A' + 'a')) + ":\\";

  run.BtnChangeClick();

  ASSERT_EQ(view.Messages.size(), 1u);
  EXPECT_EQ(view.Messages[0].Text,
            std::string("Cannot update File(s) ! \r") + remote.Letter() + ": is a Network- or CD-Rom Drive.");
  EXPECT_EQ(view.Focused, std::vector<Field>{Field::EditPath});
  EXPECT_EQ(LocalDosWriteTime(dir / "A.TXT"), keptTime);
}

// Wine 8 lists a Unix symbolic link to a directory as a directory and reparse point; DOS's
// attribute byte has no bit for that, yet the run follows neither the link out of the tree nor
// the one back up.
TEST_F(ChangeRun16, LinksInTheTreeAreNotFollowed) {
  const std::string tree = dir / "P";
  MakeDir(tree);
  MakeDir(tree + "\\REAL");
  MakeDir(dir / "O");
  for (const std::string& path : {dir / "O\\O.TXT", tree + "\\P.TXT", tree + "\\REAL\\R.TXT"}) MakeFile(path);
  const std::uint32_t behind = LocalDosWriteTime(dir / "O\\O.TXT");
  // A relative target counts from the link's own directory: OUT leads to O beside the tree, and
  // LOOP leads from REAL back up to P.
  const wine::UnixSymlink out(tree + "\\OUT", "../O");
  const wine::UnixSymlink loop(tree + "\\REAL\\LOOP", "..");
  view.Fields[Field::EditPath] = tree;
  view.Checked = {Option::CheckRecurseSubDir};

  run.BtnChangeClick();

  EXPECT_EQ(LocalDosWriteTime(dir / "O\\O.TXT"), behind);
  EXPECT_EQ(LocalDosWriteTime(tree + "\\P.TXT"), Feb1st2003At0405);
  EXPECT_EQ(LocalDosWriteTime(tree + "\\REAL\\R.TXT"), Feb1st2003At0405);
  // P and REAL are searched and one file is changed in each; OUT and LOOP are the two directories
  // the message reports.
  EXPECT_EQ(run.State.DirCount, 2);
  EXPECT_EQ(run.State.ChangedCount, 2);
  ASSERT_EQ(view.Messages.size(), 1u);
  EXPECT_EQ(view.Messages[0].Text, "File(s) in " + tree + " updated !\r\r2 directories could not be searched.");
}

// S:\DV is a link to /dev that the runner makes. Wine 8 cannot give the short form of a path
// through /dev, and function 47h answers the current directory in its short form.
TEST_F(ChangeRun16, ADirectoryWithoutAShortFormIsChangedOrRefusedAndNothingOutside) {
  ASSERT_NE(wine::AttributesOf("S:\\DV\\SHM"), INVALID_FILE_ATTRIBUTES) << "the runner makes S:\\DV, a link to /dev";
  char name[16];
  // Two letters and six hex digits make eight characters, which is a valid 8.3 name: process id
  // 0x1A4 gives CS0001A4. The mask keeps a larger id from growing past six digits.
  std::snprintf(name, sizeof name, "CS%06lX", GetCurrentProcessId() & 0xFFFFFFul);
  // The destructor removes the directory even when a failed ASSERT returns early.
  struct OwnDir {
    std::string Path;
    ~OwnDir() { wine::RemoveTree(Path); }
  } own{std::string("S:\\DV\\SHM\\") + name};
  wine::RemoveTree(own.Path);
  MakeDir(own.Path);
  const std::string work = own.Path + "\\P";
  MakeDir(work);
  MakeDir(work + "\\SUB");
  // The fixture's sentinels watch the surroundings of dir; this run works elsewhere and needs its
  // own.
  const wine::Sentinels outside(work);

  struct Case {
    const char* What;
    bool Typed;
  };
  for (const Case c : {Case{"typed into the field", true}, Case{"the current directory", false}}) {
    SCOPED_TRACE(c.What);
    // Made anew for each case, or the second would start with the time the first may have set.
    for (const char* file : {"\\A.TXT", "\\SUB\\B.TXT"}) {
      wine::RemoveTree(work + file);
      MakeFile(work + file);
    }
    const std::uint32_t keptTime = LocalDosWriteTime(work + "\\A.TXT");
    ASSERT_NE(keptTime, Feb1st2003At0405);
    // In the typed case the current directory lies elsewhere, so only the field leads to work; in
    // the other the field is empty and only the current directory does.
    ASSERT_TRUE(SetCurrentDirectoryW(Widen(c.Typed ? dir.Path() : work).c_str()));
    view.Fields[Field::EditPath] = c.Typed ? work : "";
    view.Messages.clear();
    view.Focused.clear();

    run.BtnChangeClick();

    ASSERT_EQ(view.Messages.size(), 1u);
    // Either outcome passes, but no mixture: a refusal must leave A.TXT alone and focus the path
    // field, a success must change the file and name the directory.
    if (view.Messages[0].Text == "Invalid Path-Input !") {
      EXPECT_EQ(view.Focused, std::vector<Field>{Field::EditPath});
      EXPECT_EQ(LocalDosWriteTime(work + "\\A.TXT"), keptTime);
    } else {
      EXPECT_EQ(view.Messages[0].Text, "File(s) in " + work + " updated !");
      EXPECT_EQ(LocalDosWriteTime(work + "\\A.TXT"), Feb1st2003At0405);
    }
    // keptTime was read from A.TXT, so this needs both files to be made with the same DOS write
    // time.
    EXPECT_EQ(LocalDosWriteTime(work + "\\SUB\\B.TXT"), keptTime) << "no Recurse";
    EXPECT_EQ(outside.Moved(), "");
    EXPECT_EQ(files.OpenFileCount(), 0);
  }
}

// The platform cannot give the 8.3 form, as Wine below /dev or Windows below a directory that
// cannot be listed: the run works where the field named, or nowhere.
class WithoutShortNames : public DosFileServices {
 protected:
  // An empty result stands for a short form that cannot be had.
  std::wstring ShortPathOf(const std::wstring&) const override { return {}; }
};

TEST_F(ChangeRun16, WithoutTheShortFormTheRunWorksOnlyWhereTheFieldNamed) {
  MakeDir(dir / "Long directory name");
  const std::string work = ShortPathOf(dir / "Long directory name");
  MakeFile(work + "\\IN.TXT");
  MakeDir(dir / "SHORT");
  MakeDir(dir / "SHORT\\SUB");
  MakeFile(dir / "SHORT\\SUB\\IN.TXT");
  MakeFile(dir / "SHORT\\BESIDE.TXT");
  MakeFile(dir / "OUTSIDE.TXT");
  const MountedDrive drive(DRIVE_FIXED, UnixPathOf(dir / "SHORT"));
  MakeFile(drive.Root() + "ROOT.TXT");
  const std::string outside[] = {dir / "OUTSIDE.TXT", dir / "SHORT\\BESIDE.TXT", work + "\\IN.TXT",
                                 drive.Root() + "ROOT.TXT"};
  std::map<std::string, std::uint32_t> kept;
  for (const std::string& path : outside) kept[path] = LocalDosWriteTime(path);

  WithoutShortNames blind;
  ViewRun<Edition16, RecordingView> blindRun{blind, view, text};
  view.Checked = {Option::CheckRecurseSubDir};
  // Entered by its long name: no 8.3 form to be had, so the path check refuses.
  view.Fields[Field::EditPath] = dir / "Long directory name";
  blindRun.BtnChangeClick();
  ASSERT_EQ(view.Messages.size(), 1u);
  EXPECT_EQ(view.Messages[0].Text, "Invalid Path-Input !");
  EXPECT_EQ(view.Focused, std::vector<Field>{Field::EditPath});
  EXPECT_EQ(blind.OpenFileCount(), 0);

  // 8.3 names throughout are their own short form.
  view.Messages.clear();
  view.Fields[Field::EditPath] = drive.Root() + "SUB";
  blindRun.BtnChangeClick();
  EXPECT_EQ(blindRun.State.PathText, drive.Root() + "SUB");
  EXPECT_EQ(LocalDosWriteTime(drive.Root() + "SUB\\IN.TXT"), Feb1st2003At0405);
  ASSERT_EQ(view.Messages.size(), 1u);
  EXPECT_EQ(view.Messages[0].Text, "File(s) in " + drive.Root() + "SUB updated !");
  for (const std::string& path : outside) EXPECT_EQ(LocalDosWriteTime(path), kept[path]) << path;
}

}  // namespace
}  // namespace chronoset::wine16
