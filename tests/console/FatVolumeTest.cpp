// CHRONCL.EXE on a real FAT32 volume (an image mounted through FUSE by tests/console/fat-volume,
// given a drive letter here): what the volume keeps of a run's times is what the run reports,
// what its journal holds and what its undo puts back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

#include "ChildProcess.h"
#include "MountedDrive.h"
#include "TestFiles.h"
#include "editions/Editions.h"
#include "engine/ChangeRun.h"
#include "engine/Journal.h"
#include "engine/win32/JournalFiles.h"
#include "engine/win32/Win32FileServices.h"
#include "engine/win32/Win32LocaleClock.h"
#include "ui/RunWindow.h"
#include "ui/WindowJournal.h"

namespace chronoset::wine {
namespace {

using win32::Narrow;
using win32::Widen;

std::string ProgramPath() {
  wchar_t module[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::string path = Narrow(std::wstring_view(module, length));
  return path.substr(0, path.find_last_of('\\') + 1) + CHRONCL_FROM_TEST;
}

const char* const StatePath = "S:\\fat-volume\\state";
const char* const JournalPath = "S:\\fat-volume\\journal.txt";
// Even seconds: FAT keeps them.
const Times OldTimes{UtcFileTime(2023, 5, 5, 12), UtcFileTime(2023, 5, 5, 12), UtcFileTime(2023, 5, 5, 12)};

bool SameWrite(const std::string& path, const ::FILETIME& time) {
  const ::FILETIME now = TimesOf(path).LastWrite;
  return now.dwLowDateTime == time.dwLowDateTime && now.dwHighDateTime == time.dwHighDateTime;
}

class FatVolume : public testing::Test {
 protected:
  void SetUp() override {
    std::ifstream state(StatePath);
    std::string line;
    std::getline(state, line);
    const std::string mounted = "mounted ";
    if (!line.starts_with(mounted)) {
      GTEST_SKIP() << "no FAT32 volume to test on: "
                   << (line.empty() ? "tests/console/fat-volume did not run" : line);
    }
    const std::string unixPath = line.substr(mounted.size());
    drive_ = std::make_unique<MountedDrive>(DRIVE_FIXED, unixPath);
    dir_ = drive_->Root() + "d";
    CreateDirectoryW(Widen(dir_).c_str(), nullptr);
    for (const char* name : {"a.txt", "b.txt"}) {
      const std::string path = dir_ + "\\" + name;
      if (GetFileAttributesW(Widen(path).c_str()) == INVALID_FILE_ATTRIBUTES) MakeFile(path);
      SetTimes(path, OldTimes);
    }
    DeleteFileW(Widen(JournalPath).c_str());
  }
  void TearDown() override { DeleteFileW(Widen(JournalPath).c_str()); }

  ChildOutcome Run(const std::string& arguments) { return RunChild(ProgramPath(), arguments); }
  std::string File(const char* name) const { return dir_ + "\\" + name; }
  // The name the system gives the volume: what the run takes its steps from.
  std::string FileSystemName() const {
    wchar_t name[MAX_PATH + 1] = {};
    GetVolumeInformationW(Widen(drive_->Root()).c_str(), nullptr, 0, nullptr, nullptr, nullptr, name, MAX_PATH + 1);
    return Narrow(name);
  }

  std::unique_ptr<MountedDrive> drive_;
  std::string dir_;
};

// This volume answers a set of the write time alone and keeps the old one.
TEST_F(FatVolume, AWriteTheVolumeIgnoresIsReportedNotChanged) {
  ASSERT_TRUE(SameWrite(File("a.txt"), OldTimes.LastWrite)) << "the volume did not take the old times";
  const ChildOutcome run = Run("/N /D:2024-01-01T10:00:01.37Z " + dir_);
  EXPECT_EQ(run.Status, 1u) << run.Out << run.Err;
  for (const char* name : {"a.txt", "b.txt"}) {
    EXPECT_NE(run.Out.find("Not changed: " + File(name) +
                           " (asked write 2024-01-01T10:00:01.37Z, the volume kept 2023-05-05T12:00:00Z)\r\n"),
              std::string::npos)
        << run.Out;
    EXPECT_TRUE(SameWrite(File(name), OldTimes.LastWrite));
  }
  EXPECT_NE(run.Out.find("Counts: 0 file(s) changed, 2 not changed, 0 directories not searched."), std::string::npos)
      << run.Out;
}

// With the access time the write time is set, cut down to FAT's two seconds: the line says what
// was stored, the journal holds it and the undo puts the old times back.
TEST_F(FatVolume, AWriteTheVolumeRoundsIsReportedWithTheStoredTimeAndUndone) {
  const ChildOutcome run = Run(std::string("/J:") + JournalPath + " /A /D:2024-01-01T10:00:01.37Z " + dir_);
  const std::string kept =
      "asked write 2024-01-01T10:00:01.37Z, the volume kept 2024-01-01T10:00:00Z; "
      "asked access 2024-01-01T10:00:01.37Z, the volume kept 2024-01-01T10:00:00Z";
  // Where the system names the volume as one that keeps every tick, a time cut down is not the
  // one asked.
  const bool named = FileSystemName().starts_with("FAT");
  SCOPED_TRACE("the volume is named " + FileSystemName());
  EXPECT_EQ(run.Status, named ? 0u : 1u) << run.Out << run.Err;
  for (const char* name : {"a.txt", "b.txt"}) {
    const std::string line = named ? "Changed: " + File(name) + " (" + kept + ", its step)\r\n"
                                   : "Not changed: " + File(name) + " (" + kept + ")\r\n";
    EXPECT_NE(run.Out.find(line), std::string::npos) << run.Out;
    EXPECT_TRUE(SameWrite(File(name), UtcFileTime(2024, 1, 1, 10)));
  }
  std::ifstream journal(JournalPath, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(journal)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Stored\t" + File("a.txt") + "\t\t2024-01-01T10:00:00.0000000Z\t2024-01-01T10:00:00.0000000Z\r\n"),
            std::string::npos)
      << text;
  journal.close();

  const ChildOutcome undo = Run(std::string("/U:") + JournalPath);
  EXPECT_EQ(undo.Status, 0u) << undo.Out << undo.Err;
  for (const char* name : {"a.txt", "b.txt"}) {
    EXPECT_NE(undo.Out.find("Restored: " + File(name) + "\r\n"), std::string::npos) << undo.Out;
    EXPECT_TRUE(SameWrite(File(name), OldTimes.LastWrite));
  }
}

// The journal folder below `folder` for as long as this lives.
class AppDataAt {
 public:
  explicit AppDataAt(const std::string& folder) {
    length_ = GetEnvironmentVariableW(L"LOCALAPPDATA", saved_, MAX_PATH);
    SetEnvironmentVariableW(L"LOCALAPPDATA", Widen(folder).c_str());
    CreateDirectoryW(Widen(folder).c_str(), nullptr);
  }
  ~AppDataAt() { SetEnvironmentVariableW(L"LOCALAPPDATA", length_ > 0 && length_ < MAX_PATH ? saved_ : nullptr); }
  AppDataAt(const AppDataAt&) = delete;
  AppDataAt& operator=(const AppDataAt&) = delete;

 private:
  wchar_t saved_[MAX_PATH] = {};
  DWORD length_ = 0;
};

class WindowFields : public RunWindow {
 public:
  std::string Path;
  std::string FieldText(Field field) override {
    switch (field) {
      case Field::EditDate: return "3/15/2024";
      case Field::EditTime: return "1:02:03 PM";
      case Field::EditPath: return Path;
      case Field::EditWildcard: return "*.*";
    }
    return {};
  }
  bool IsChecked(Option) override { return false; }
  void MessageBeep(std::uint32_t) override {}
  void MessageBox(MessageKind, const std::string&) override {}
  void SetCaption(const std::string&) override {}
  void SetCursor(Cursor) override {}
  void ProcessMessages() override {}
  void FocusAndSelectAll(Field) override {}
};

// The window's run on `path` as the window starts it.
struct WindowRun {
  explicit WindowRun(const std::string& path) { View.Path = path; }
  // Why the journal stopped the run; empty where it did not.
  std::string ChangeWithJournal() {
    ui::WindowJournal journal(Run.Journal, [&] { return journal::JournalHeader{"TEST", {}, View.Path, "*.*", ""}; });
    try {
      Run.BtnChangeClick();
    } catch (const journal::EJournalError& error) {
      return error.what();
    }
    return {};
  }

  DateTimeSettings Settings;
  win32::Win32LocaleClock Clock;
  const DateTimeText<Edition32> Text{Settings, Clock};
  win32::Win32FileServices Platform;
  WindowFields View;
  WindowChangeRun<Edition32> Run{Platform, View, Text};
};

// The window's journal on this volume, with room for its first batch and not its second: the
// run stops with the reason before the second batch changes, and what it set is undone whole.
TEST_F(FatVolume, AWindowJournalThatCannotBeWrittenPartWayStopsTheRunAndWhatItSetStaysUndoable) {
  TempDir tree;
  const Sentinels sentinels(tree.Path());
  constexpr int Count = 1200;  // more than two batches
  std::vector<std::string> files;
  for (int i = 0; i < Count; ++i) {
    files.push_back(tree / ("f" + std::to_string(1000 + i) + ".txt"));
    MakeFile(files.back());
    SetTimes(files.back(), OldTimes);
  }
  // Room kept by a file of its own while the rest of the volume fills up.
  const std::string room = drive_->Root() + "room", filler = drive_->Root() + "filler";
  const auto fill = [](const std::string& path, std::size_t bytes) {
    const HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const std::vector<char> chunk(64 * 1024);
    std::size_t written = 0;
    DWORD count = 0;
    while (written < bytes && WriteFile(file, chunk.data(), static_cast<DWORD>(std::min(chunk.size(), bytes - written)),
                                        &count, nullptr) &&
           count > 0) {
      written += count;
    }
    CloseHandle(file);
    return written;
  };
  ASSERT_EQ(fill(room, 128 * 1024), 128u * 1024);
  fill(filler, SIZE_MAX);
  DeleteFileW(Widen(room).c_str());
  struct DeleteFiller {
    std::string Path;
    ~DeleteFiller() { DeleteFileW(Widen(Path).c_str()); }
  } deleteFiller{filler};
  const AppDataAt appData(drive_->Root() + "appdata");

  WindowRun window(tree.Path());
  const std::string reason = window.ChangeWithJournal();
  EXPECT_NE(reason.find("Cannot write the journal"), std::string::npos) << reason;
  EXPECT_EQ(window.Run.State.ChangedCount, static_cast<std::int32_t>(DefaultBatchSize));
  int changed = 0;
  for (const std::string& file : files) changed += !SameWrite(file, OldTimes.LastWrite);
  EXPECT_EQ(changed, static_cast<int>(DefaultBatchSize));

  const std::vector<journal::JournalFileInfo> journals = win32::ListJournals(win32::JournalFolder());
  ASSERT_EQ(journals.size(), 1u);
  // Undone from a copy: the full volume would take no restore mark.
  const std::string path = tree / "journal.txt";
  ASSERT_TRUE(CopyFileW(Widen(win32::JournalFolder() + "\\" + journals[0].Name).c_str(), Widen(path).c_str(), TRUE));
  const std::string journalText = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  EXPECT_EQ(journalText.find("\r\nEnded\t"), std::string::npos) << "a run broken off has no end line";
  // The run's undo, as its user would start it.
  // The line the full volume cut off is named: not every line could be read (status 1).
  const ChildOutcome undo = Run("/U:" + path);
  EXPECT_EQ(undo.Status, 1u) << undo.Out << undo.Err;
  EXPECT_NE(undo.Out.find("(line cut off (no line end))"), std::string::npos) << undo.Out;
  EXPECT_NE(undo.Out.find(std::to_string(DefaultBatchSize) + " file(s) restored, 0 already restored, 1 not restored."),
            std::string::npos)
      << undo.Out;
  for (const std::string& file : files) EXPECT_TRUE(SameWrite(file, OldTimes.LastWrite)) << file;
  EXPECT_EQ("", sentinels.Moved());
}

// The window's run and the undo of its journal in one process, the undo telling nobody: an empty
// callback of the restore once shared its code with an empty member function of the same shape,
// whose return takes its argument off the stack, and every entry restored moved the stack by
// one word until the restore's own state was overwritten.
TEST(InProcess, AWindowRunIsUndoneInTheSameProcess) {
  TempDir tree;
  const Sentinels sentinels(tree.Path());
  constexpr int Count = 100;
  std::vector<std::string> files;
  for (int i = 0; i < Count; ++i) {
    files.push_back(tree / ("f" + std::to_string(1000 + i) + ".txt"));
    MakeFile(files.back());
    SetTimes(files.back(), OldTimes);
  }
  const AppDataAt appData(tree / "appdata");

  WindowRun window(tree.Path());
  ASSERT_EQ(window.ChangeWithJournal(), "");
  ASSERT_EQ(window.Run.State.ChangedCount, Count);

  const std::vector<journal::JournalFileInfo> journals = win32::ListJournals(win32::JournalFolder());
  ASSERT_EQ(journals.size(), 1u);
  const std::string path = win32::JournalFolder() + "\\" + journals[0].Name;
  win32::JournalFileLines lines(path);
  const journal::ParsedJournal summary = journal::SummarizeJournal(lines);
  const auto open = [&]() -> std::unique_ptr<journal::LineSource> {
    return std::make_unique<win32::JournalFileLines>(path);
  };
  const journal::RestoreCounts counts =
      journal::RestoreJournal(window.Platform, open, summary, false, [](const journal::RestoreReport&) {});
  EXPECT_EQ(counts.Restored, Count);
  EXPECT_TRUE(counts.AllBack());
  for (const std::string& file : files) EXPECT_TRUE(SameWrite(file, OldTimes.LastWrite)) << file;
  EXPECT_EQ("", sentinels.Moved());
}

}  // namespace
}  // namespace chronoset::wine
