// The engine's change run through Win32FileServices over real trees.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "MountedDrive.h"
#include "TestFiles.h"
#include "editions/Editions.h"
#include "engine/ChangeRun.h"
#include "tests/native/ViewEvents.h"
#include "engine/win32/Win32FileServices.h"
#include "engine/win32/WideText.h"
#include "engine/win32/Win32LocaleClock.h"

namespace chronoset::wine {
namespace {

class RecordingView : public RunWindow {
 public:
  std::map<Field, std::string> Fields;
  std::set<Option> Checked;
  struct Message {
    MessageKind Kind;
    std::string Text;
  };
  std::vector<Message> Messages;
  std::vector<std::uint32_t> Beeps;
  std::vector<std::string> Captions;
  std::vector<Field> Focused;
  int ProcessCount = 0;

  // The index operator makes a field that a test left out read as empty text instead of raising.
  std::string FieldText(Field field) override { return Fields[field]; }
  bool IsChecked(Option option) override { return Checked.contains(option); }
  void MessageBeep(std::uint32_t type) override { Beeps.push_back(type); }
  void MessageBox(MessageKind kind, const std::string& text) override { Messages.push_back({kind, text}); }
  void SetCaption(const std::string& caption) override { Captions.push_back(caption); }
  void SetCursor(Cursor) override {}
  void ProcessMessages() override { ++ProcessCount; }
  void FocusAndSelectAll(Field field) override { Focused.push_back(field); }
};

// Packs a date and time in the DOS layout, the date in the high word and the time in the low one.
// For 2024-03-15 13:02:02 the date is 44 << 9 | 3 << 5 | 15 = 22639 and the time 13 << 11 | 2 << 5
// | 1 = 26689. Seconds are halved, so an odd one is lost, and years count from 1980, so an earlier
// one has no valid form.
constexpr std::uint32_t Dos(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<std::uint32_t>(((year - 1980) << 9 | month << 5 | day) << 16 |
                                    (hour << 11 | minute << 5 | second / 2));
}

// The texts of the program's default settings; the odd second is stored as the even one below.
constexpr const char* DateText = "3/15/2024";
constexpr const char* TimeText = "1:02:03 PM";
// Second 3 of TimeText and second 2 here both halve to 1, so the two pack to the same value.
constexpr std::uint32_t StoredDos = Dos(2024, 3, 15, 13, 2, 2);

// Three different years, so that a time copied from one of the others can be told from one left
// alone.
const Times OldTimes{UtcFileTime(2001, 1, 1, 12), UtcFileTime(2002, 1, 1, 12), UtcFileTime(2003, 1, 1, 12)};

class ChangeRunOnDisk : public testing::Test {
 protected:
  // Runs after each test of the fixture while dir still exists, so even a test that looks at
  // nothing outside its tree fails when a sentinel has moved. An empty text means none did.
  void TearDown() override { EXPECT_EQ(sentinels.Moved(), ""); }

  // Fields and Checked are replaced as a whole, so no input carries over from an earlier run. The
  // recorded messages, captions and counts are not cleared: a test that runs twice has to look
  // from the end of the lists.
  void Run(const std::string& path, const std::string& wildcard, std::set<Option> options) {
    view.Fields = {{Field::EditDate, DateText}, {Field::EditTime, TimeText}, {Field::EditPath, path},
                   {Field::EditWildcard, wildcard}};
    view.Checked = std::move(options);
    run.BtnChangeClick();
  }

  // A file with the old times, remembered as it reads back.
  void File(const std::string& path, DWORD attributes = 0) {
    MakeFile(path);
    SetTimes(path, OldTimes);
    if (attributes != 0) SetFileAttributesW(win32::Widen(path).c_str(), attributes);
    // Read back last, after times and attributes are both set, so a file system that stores times
    // more coarsely than OldTimes does not make ExpectKept fail.
    before[path] = TimesOf(path);
  }

  // With copied set, creation and access must equal the new write time exactly, which takes both
  // copy options. Without it only the access time is held to its old value. The creation time is
  // then not looked at, so a run with CheckCreateDate alone can use this form too. The path must
  // have been made by File, or before.at raises.
  void ExpectChanged(const std::string& path, bool copied) {
    const Times now = TimesOf(path);
    EXPECT_EQ(LocalDosOf(now.LastWrite), StoredDos) << path;
    if (copied) {
      EXPECT_TRUE(now.Creation == now.LastWrite) << path;
      EXPECT_TRUE(now.LastAccess == now.LastWrite) << path;
    } else {
      EXPECT_TRUE(now.LastAccess == before.at(path).LastAccess) << path;
    }
  }

  // All three times must equal those File remembered; for a path that File did not make, before.at
  // raises.
  void ExpectKept(const std::string& path) {
    const Times now = TimesOf(path);
    const Times& old = before.at(path);
    EXPECT_TRUE(now.LastWrite == old.LastWrite && now.LastAccess == old.LastAccess && now.Creation == old.Creation)
        << path;
  }

  TempDir dir;
  const Sentinels sentinels{dir.Path()};
  std::map<std::string, Times> before;
  DateTimeSettings settings;
  win32::Win32LocaleClock platform;
  DateTimeText<Edition32> text{settings, platform};
  win32::Win32FileServices files;
  RecordingView view;
  ViewRun<Edition32, RecordingView> run{files, view, text};
};

TEST_F(ChangeRunOnDisk, ChangesEveryChangeableFileOfAGeneratedTree) {
  // 40 directories with 50 each below them, three files in every one; a few of every kind.
  std::vector<std::string> dirs = {dir.Path()};
  for (int i = 0; i < 40; ++i) {
    const std::string top = dir / ("d" + std::to_string(i));
    // One hidden and one system directory, each with 50 below it. The counts at the end include
    // them, so a scan that skipped either would fail.
    MakeDir(top, i == 7 ? FILE_ATTRIBUTE_HIDDEN : i == 8 ? FILE_ATTRIBUTE_SYSTEM : 0);
    dirs.push_back(top);
    for (int j = 0; j < 50; ++j) {
      dirs.push_back(top + "\\s" + std::to_string(j));
      MakeDir(dirs.back());
    }
  }
  std::string deep = dirs.back();
  // Each step adds 51 characters until the path is longer than MAX_PATH + 40, that is 300. The
  // last directories and the files in them therefore lie beyond the platform's ordinary path
  // limit.
  while (deep.size() <= MAX_PATH + 40) {
    deep += "\\" + std::string(50, 'x');
    MakeDir(deep);
    dirs.push_back(deep);
  }
  std::vector<std::string> changeable, kept;
  for (const std::string& d : dirs) {
    for (const char* name : {"one.txt", "two.txt"}) {
      changeable.push_back(d + "\\" + name);
      File(changeable.back());
    }
    // Does not match "*.txt", so it must keep its times and appear in neither the changed nor the
    // unchanged count.
    kept.push_back(d + "\\other.dat");
    File(kept.back());
  }
  // Index 0 is the root and each top directory takes 51 places, itself and its 50. Index 123 is
  // therefore d2\s19, an ordinary directory away from the hidden and system ones.
  const std::string special = dirs[123];
  // A u8 literal has its own character type in C++20, hence the cast; paths are passed about as
  // UTF-8 in plain strings.
  const std::string unicodeName = special + "\\" + reinterpret_cast<const char*>(u8"Käse-日本.txt");
  File(special + "\\hidden.txt", FILE_ATTRIBUTE_HIDDEN);
  File(special + "\\system.txt", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
  File(unicodeName);
  changeable.insert(changeable.end(), {special + "\\hidden.txt", special + "\\system.txt", unicodeName});
  // This file and held.txt match the pattern but cannot be changed, one for its attribute and one
  // for the handle opened below. They are the two the run has to count as unchanged.
  File(special + "\\readonly.txt", FILE_ATTRIBUTE_READONLY);
  File(special + "\\held.txt");
  kept.insert(kept.end(), {special + "\\readonly.txt", special + "\\held.txt"});
  const HANDLE other = CreateFileW(win32::Widen(special + "\\held.txt").c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);

  Run(dir.Path(), "*.txt", {Option::CheckRecurseSubDir, Option::CheckCreateDate, Option::CheckAccessDate});
  // The handle has to stay open through the whole run, since it alone makes held.txt refuse the
  // update.
  CloseHandle(other);

  EXPECT_EQ(run.State.DirCount, static_cast<int>(dirs.size()));
  // Messages are processed once for each directory, the root included.
  EXPECT_EQ(view.ProcessCount, static_cast<int>(dirs.size()));
  EXPECT_EQ(run.State.ChangedCount, static_cast<int>(changeable.size()));
  EXPECT_EQ(run.State.UnchangedCount, 2);
  EXPECT_EQ(run.State.UnsearchedDirCount, 0);
  for (const std::string& path : changeable) ExpectChanged(path, true);
  for (const std::string& path : kept) ExpectKept(path);
  // The run must not clear the read-only attribute to get at the file.
  EXPECT_EQ(AttributesOf(special + "\\readonly.txt") & FILE_ATTRIBUTE_READONLY, DWORD{FILE_ATTRIBUTE_READONLY});

  ASSERT_EQ(view.Messages.size(), 1u);
  EXPECT_EQ(view.Messages[0].Kind, MessageKind::Warning);
  EXPECT_EQ(view.Messages[0].Text, "File(s) in " + dir.Path() + " updated !\r\r2 file(s) could not be changed.");
  // The caption changes when work starts and returns to the title at the end.
  EXPECT_EQ(view.Captions, (std::vector<std::string>{WorkingCaption, AppTitle}));
  EXPECT_FALSE(run.State.SearchRec.Open);
}

// Neither copy option and no recursion: the file in the root gets the new write time with its
// access time kept, and the one in sub is not reached at all.
TEST_F(ChangeRunOnDisk, WithoutCopyOptionsOnlyTheWriteTimeMoves) {
  File(dir / "a.txt");
  MakeDir(dir / "sub");
  File(dir / "sub\\b.txt");
  Run(dir.Path(), "*.*", {});
  ExpectChanged(dir / "a.txt", false);
  ExpectKept(dir / "sub\\b.txt");
  ASSERT_EQ(view.Messages.size(), 1u);
  EXPECT_EQ(view.Messages[0].Kind, MessageKind::Information);
  EXPECT_EQ(view.Messages[0].Text, "File(s) in " + dir.Path() + " updated !");
  // The beep goes with the kind of message: 0x40 with Information here, 0x30 with Warning in the
  // CD-ROM test.
  EXPECT_EQ(view.Beeps, std::vector<std::uint32_t>{0x40});
}

TEST_F(ChangeRunOnDisk, CdRomDriveIsRefusedAndNothingTouched) {
  MakeDir(dir / "disc");
  File(dir / "disc\\a.txt");
  // The drive letter leads to an ordinary directory of the test whose files could be changed. Only
  // the run's look at the drive type keeps a.txt as it is.
  const MountedDrive cdRom(DRIVE_CDROM, UnixPathOf(dir / "disc"));
  Run(cdRom.Root(), "*.*", {Option::CheckRecurseSubDir, Option::CheckCreateDate});

  ASSERT_EQ(view.Messages.size(), 1u);
  EXPECT_EQ(view.Messages[0].Kind, MessageKind::Warning);
  EXPECT_EQ(view.Messages[0].Text, std::string("Cannot update File(s) ! \r") + cdRom.Letter() + ": is a CD-Rom Drive.");
  EXPECT_EQ(view.Beeps, std::vector<std::uint32_t>{0x30});
  EXPECT_EQ(view.Focused, std::vector<Field>{Field::EditPath});
  // No caption was set, so the refusal comes before any work starts.
  EXPECT_TRUE(view.Captions.empty());
  ExpectKept(dir / "disc\\a.txt");
}

TEST_F(ChangeRunOnDisk, DriveRootAsDirectory) {
  MakeDir(dir / "volume");
  File(dir / "volume\\a.txt");
  MakeDir(dir / "volume\\sub");
  File(dir / "volume\\sub\\b.txt");
  const MountedDrive drive(DRIVE_FIXED, UnixPathOf(dir / "volume"));
  const std::string root = drive.Root();
  const Sentinels besideTheVolume(dir / "volume");
  // Passes the letter and colon without the backslash. The run has to complete it to the root, as
  // PathText shows below; a bare "X:" would mean the current directory of that drive.
  Run(root.substr(0, 2), "*.txt", {Option::CheckRecurseSubDir});
  EXPECT_EQ(besideTheVolume.Moved(), "");

  EXPECT_EQ(run.State.PathText, root);
  // The table counts from 1, with the starting directory first. The next entry shows that a root,
  // which already ends in a backslash, does not get a second one before the name.
  EXPECT_EQ(run.State.DirTable[1], root);
  EXPECT_EQ(run.State.DirTable[2], root + "sub");
  EXPECT_EQ(run.State.DirCount, 2);
  // Checked by the path below dir, not by the drive letter; both lead to the same file.
  ExpectChanged(dir / "volume\\a.txt", false);
  ExpectChanged(dir / "volume\\sub\\b.txt", false);
  ASSERT_EQ(view.Messages.size(), 1u);
  EXPECT_EQ(view.Messages[0].Text, "File(s) in " + root + " updated !");
}

// Names the platform would take for devices are files of their directory like any other; two
// names of one file give it its times once, and the second says why.
TEST_F(ChangeRunOnDisk, DeviceNamesAreFilesAndASecondNameOfAFileIsNotShiftedAgain) {
  const std::string tree = dir / "T";
  MakeDir(tree);
  for (const char* name : {"nul.txt", "aux.log", "con"}) {
    const HANDLE file = CreateFileW(win32::PrefixedPath(tree + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    CloseHandle(file);
  }
  File(tree + "\\first.txt");
  ASSERT_TRUE(CreateHardLinkW(win32::Widen(tree + "\\second.txt").c_str(), win32::Widen(tree + "\\first.txt").c_str(),
                              nullptr));
  std::map<std::string, int> done;
  struct DoneView : RecordingView {
    std::map<std::string, int>* Done;
    void FileDone(const std::string& name, int code) { (*Done)[name] = code; }
  };
  DoneView doneView;
  doneView.Done = &done;
  doneView.Fields = {{Field::EditDate, DateText}, {Field::EditTime, TimeText}, {Field::EditPath, tree},
                     {Field::EditWildcard, "*.*"}};
  ViewRun<Edition32, DoneView> shift{files, doneView, text};
  const ::FILETIME stamp = UtcFileTime(2012, 12, 12, 12);
  shift.ExactTimes = [](const TSearchRec& entry, HFile) {
    NewTimes times;
    const std::uint64_t ticks = (std::uint64_t{entry.LastWriteTime.dwHighDateTime} << 32 | entry.LastWriteTime.dwLowDateTime);
    times.LastWrite = ticks == 0 ? FILETIME{} : FILETIME{static_cast<std::uint32_t>(ticks + 36'000'000'000ull),
                                                         static_cast<std::uint32_t>((ticks + 36'000'000'000ull) >> 32)};
    return times;
  };
  // The device-named files first get a time of their own, through the run's open.
  for (const char* name : {"nul.txt", "aux.log", "con"}) {
    const HFile handle = files.OpenForUpdate(tree + "\\" + name);
    ASSERT_TRUE(IsValidHandle(handle)) << name;
    const FILETIME time{stamp.dwLowDateTime, stamp.dwHighDateTime};
    files.SetFileTime(handle, nullptr, nullptr, &time);
    files.CloseFileHandle(handle);
  }
  shift.BtnChangeClick();
  EXPECT_EQ(done, (std::map<std::string, int>{{tree + "\\aux.log", 0}, {tree + "\\con", 0}, {tree + "\\first.txt", 0},
                                              {tree + "\\nul.txt", 0}, {tree + "\\second.txt", Reason::SameFile}}));
  EXPECT_EQ(shift.State.ChangedCount, 4);
  EXPECT_EQ(shift.State.UnchangedCount, 0);
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileW(win32::PrefixedPath(tree + "\\*").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  std::map<std::string, std::uint64_t> hours;
  const auto hoursOf = [](const ::FILETIME& time) {
    return (std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime) / 36'000'000'000ull;
  };
  do {
    hours[win32::Narrow(data.cFileName)] = hoursOf(data.ftLastWriteTime);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  for (const char* name : {"nul.txt", "aux.log", "con"}) EXPECT_EQ(hours[name], hoursOf(stamp) + 1) << name;
  EXPECT_EQ(hours["first.txt"], hoursOf(OldTimes.LastWrite) + 1);
  EXPECT_EQ(hours["second.txt"], hoursOf(OldTimes.LastWrite) + 1);
}

// Wine 8 lists a Unix symbolic link to a directory as a directory and reparse point with no
// tag. One leads out of the tree to a sibling, one back up into it: neither is followed.
TEST_F(ChangeRunOnDisk, LinksInTheTreeAreNotFollowed) {
  const std::string tree = dir / "P";
  MakeDir(tree);
  MakeDir(tree + "\\real");
  MakeDir(dir / "O");
  File(dir / "O\\o.txt");
  File(tree + "\\p.txt");
  File(tree + "\\real\\r.txt");
  // Relative to P, so it leads to O beside the tree. The link below leads from real back to P, and
  // a scan that followed it would go round through real\loop again and again.
  const UnixSymlink out(tree + "\\out", "../O");
  const UnixSymlink loop(tree + "\\real\\loop", "..");
  // Makes sure the platform shows the link in the form the run has to recognise; otherwise the
  // checks below would prove nothing.
  ASSERT_EQ(AttributesOf(tree + "\\out"), DWORD{FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT});

  Run(tree, "*.txt", {Option::CheckRecurseSubDir, Option::CheckCreateDate});

  ExpectKept(dir / "O\\o.txt");
  ExpectChanged(tree + "\\p.txt", false);
  ExpectChanged(tree + "\\real\\r.txt", false);
  // P and real alone. The two links are not counted here but appear in the message as directories
  // that could not be searched.
  EXPECT_EQ(run.State.DirCount, 2);
  EXPECT_EQ(run.State.ChangedCount, 2);
  ASSERT_EQ(view.Messages.size(), 1u);
  EXPECT_EQ(view.Messages[0].Text, "File(s) in " + tree + " updated !\r\r2 directories could not be searched.");
}

std::string CurrentDir() {
  wchar_t buffer[MAX_PATH + 1];
  // On success the call returns the length without the closing null, which is just the length the
  // view needs.
  return win32::Narrow(std::wstring_view(buffer, GetCurrentDirectoryW(MAX_PATH + 1, buffer)));
}

// The scan lists by full paths, yet leaves the current directory where entering each directory
// and stepping back to ".." would: the parent of the last one listed; one step further up for each
// last one that cannot be entered; after an overflow, the directory whose listing broke off.
TEST_F(ChangeRunOnDisk, TheScanLeavesTheCurrentDirectoryWhereItsStepsLead) {
  MakeDir(dir / "a");
  MakeDir(dir / "b");
  MakeDir(dir / "b\\b1");
  // The pattern matches no file, so these runs exercise the directory scan alone.
  Run(dir.Path(), "*.none", {Option::CheckRecurseSubDir});
  EXPECT_EQ(run.State.DirCount, 4);
  // The last directory listed is b\b1, and one step back from it leads to b.
  EXPECT_EQ(CurrentDir(), dir / "b");

  // Deeper than a current directory can be: the last one cannot be entered.
  std::vector<std::string> chain = {dir / "b\\b1"};
  while (chain.back().size() < MAX_PATH - 1) {
    chain.push_back(chain.back() + "\\" + std::string(50, 'x'));
    MakeDir(chain.back());
  }
  // Guards the index below, which would wrap around for a shorter chain.
  ASSERT_GE(chain.size(), 4u);
  Run(dir.Path(), "*.none", {Option::CheckRecurseSubDir});
  EXPECT_EQ(run.State.DirTable[run.State.DirCount], chain.back());
  // The last but one is entered and left for its parent, chain[size - 3]. The last cannot be
  // entered, yet the step back is still made, which leads one further up to chain[size - 4].
  EXPECT_EQ(CurrentDir(), chain[chain.size() - 4]);

  // More than the table holds, 151 * 100 below "many" (Wine makes a name in a full directory
  // slowly): the table fills while one of the 151 is listed.
  RemoveTree(dir / "b");
  MakeDir(dir / "many");
  for (int i = 0; i <= 150; ++i) {
    const std::string parent = dir / ("many\\" + std::to_string(i));
    MakeDir(parent);
    // With the root, a, many and the 151, these 15,100 would make 15,254 entries, more than
    // DirTableLimit allows.
    for (int j = 0; j < 100; ++j) MakeDir(parent + "\\" + std::to_string(j));
  }
  Run(dir.Path(), "*.none", {Option::CheckRecurseSubDir});
  ASSERT_EQ(run.State.DirCount, DirTableLimit);
  // The messages of all three runs are in the list. The overflow's error is the last but one, and
  // one more message follows it.
  ASSERT_GE(view.Messages.size(), 2u);
  EXPECT_EQ(view.Messages[view.Messages.size() - 2].Kind, MessageKind::Error);
  const std::string& last = run.State.DirTable[DirTableLimit];
  EXPECT_EQ(CurrentDir(), last.substr(0, last.find_last_of('\\')));
  // The trailing backslash matters: the scan must have stopped inside one of the 151, not in many
  // itself.
  EXPECT_EQ(CurrentDir().find(dir / "many\\"), 0u);
}

}  // namespace
}  // namespace chronoset::wine
