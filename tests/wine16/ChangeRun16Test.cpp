#include <gtest/gtest.h>

#include <map>
#include <set>

#include "Wine16Support.h"
#include "editions/Editions.h"
#include "editions/win32/DosFileServices.h"
#include "editions/win32/DosLocaleClock.h"
#include "engine/ChangeRun.h"
#include "tests/native/TestSettings.h"

namespace chronoset::wine16 {
namespace {

struct Message {
  MessageKind Kind;
  std::string Text;
};

class RecordingView : public RunView {
 public:
  std::map<Field, std::string> Fields;
  std::set<Option> Checked;
  std::vector<Message> Messages;
  std::vector<Field> Focused;

  std::string FieldText(Field field) override { return Fields[field]; }
  bool IsChecked(Option option) override { return Checked.count(option) != 0; }
  void MessageBeep(std::uint32_t) override {}
  void MessageBox(MessageKind kind, const std::string& text) override { Messages.push_back({kind, text}); }
  void SetCaption(const std::string&) override {}
  void SetCursor(Cursor) override {}
  void ProcessMessages() override {}
  void FocusAndSelectAll(Field field) override { Focused.push_back(field); }
};

constexpr std::uint32_t Feb1st2003At0405 = (2003u - 1980) << 25 | 2u << 21 | 1u << 16 | 4u << 11 | 5u << 5;

class ChangeRun16 : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t buffer[MAX_PATH];
    savedDir_.assign(buffer, GetCurrentDirectoryW(MAX_PATH, buffer));
    view.Fields = {{Field::EditDate, "1.2.2003"}, {Field::EditTime, "4:5"}, {Field::EditWildcard, "*.*"}};
  }
  void TearDown() override { SetCurrentDirectoryW(savedDir_.c_str()); }

  TempDir dir;
  DosFileServices files;
  DosLocaleClock clock;
  // As WIN.INI "intl" might give them: dd.MM.yyyy, full stop, hh, no designator.
  DateTimeSettings settings = fakes::SettingsA();
  DateTimeText<Edition16> text{settings, clock};
  RecordingView view;
  ChangeRun<Edition16> run{files, view, text};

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
  EXPECT_EQ(run.State.DirCount, 2);
  EXPECT_EQ(LocalDosWriteTime(work + "\\A long file name.txt"), Feb1st2003At0405);
  EXPECT_EQ(LocalDosWriteTime(work + "\\Sub directory\\B.TXT"), Feb1st2003At0405);
  EXPECT_EQ(LocalDosWriteTime(work + "\\READONLY.TXT"), keptTime);
  ASSERT_EQ(view.Messages.size(), 1u);
  EXPECT_EQ(view.Messages[0].Text, "File(s) in " + work + " updated !\r\r1 file(s) could not be changed.");
  EXPECT_EQ(files.OpenFileCount(), 0);
  EXPECT_EQ(files.HeldSearchCount(), 0);
}

TEST_F(ChangeRun16, ARemoteDriveIsRefusedBeforeAnyFileIsTouched) {
  MakeFile(dir / "A.TXT");
  const std::uint32_t keptTime = LocalDosWriteTime(dir / "A.TXT");
  MountedDrive remote(DRIVE_REMOTE, UnixPathOf(dir.Path()));
  view.Fields[Field::EditPath] = std::string(1, static_cast<char>(remote.Letter() - 'A' + 'a')) + ":\\";

  run.BtnChangeClick();

  ASSERT_EQ(view.Messages.size(), 1u);
  EXPECT_EQ(view.Messages[0].Text,
            std::string("Cannot update File(s) ! \r") + remote.Letter() + ": is a Network- or CD-Rom Drive.");
  EXPECT_EQ(view.Focused, std::vector<Field>{Field::EditPath});
  EXPECT_EQ(LocalDosWriteTime(dir / "A.TXT"), keptTime);
}

// The platform cannot give the 8.3 form, as Wine below /dev or Windows below a directory that
// cannot be listed: the run works where the field named, or nowhere.
class WithoutShortNames : public DosFileServices {
 protected:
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
  ChangeRun<Edition16> blindRun{blind, view, text};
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
