// The preview window, driven from outside: its list against CHRONCL's record of the same run.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GuiDriver.h"
#include "PreviewDriver.h"
#include "tests/wine/MountedDrive.h"
#include "tests/wine/TestFiles.h"
#include "ui/window/PreviewIds.h"

namespace chronoset::gui {
namespace {

using namespace chronoset::ui::preview;
using wine::Sentinels;
using wine::TempDir;
using wine::Times;
using wine::TimesOf;

// The rows of a CSV file, RFC 4180 quoting, the BOM passed over.
std::vector<std::vector<std::string>> ReadCsv(const std::string& path) {
  std::string text;
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  char buffer[4096];
  DWORD read = 0;
  while (file != INVALID_HANDLE_VALUE && ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    text.append(buffer, read);
  }
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') rows.back().back() += '"', ++i;
      else if (c == '"') quoted = false;
      else rows.back().back() += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\n') {
      rows.emplace_back(1);
    } else if (c != '\r') {
      rows.back().back() += c;
    }
  }
  if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
  return rows;
}

// "2019-08-14T09:12:31.2500000Z" to the second.
SYSTEMTIME UtcOf(const std::string& iso) {
  SYSTEMTIME utc{};
  utc.wYear = static_cast<WORD>(std::stoi(iso.substr(0, 4)));
  utc.wMonth = static_cast<WORD>(std::stoi(iso.substr(5, 2)));
  utc.wDay = static_cast<WORD>(std::stoi(iso.substr(8, 2)));
  utc.wHour = static_cast<WORD>(std::stoi(iso.substr(11, 2)));
  utc.wMinute = static_cast<WORD>(std::stoi(iso.substr(14, 2)));
  utc.wSecond = static_cast<WORD>(std::stoi(iso.substr(17, 2)));
  return utc;
}

// The locale's date and time of its local time.
std::pair<std::string, std::string> LocalTexts(const std::string& iso) {
  const SYSTEMTIME utc = UtcOf(iso);
  SYSTEMTIME local{};
  SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
  wchar_t date[80], time[80];
  GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, date, 80, nullptr);
  GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &local, nullptr, time, 80);
  return {Utf8(date), Utf8(time)};
}

// "2019-08-14T09:12:31.2500000Z" in 100-ns ticks.
ULONGLONG TicksOfIso(const std::string& iso) {
  const SYSTEMTIME utc = UtcOf(iso);
  ::FILETIME file{};
  SystemTimeToFileTime(&utc, &file);
  return ULARGE_INTEGER{{file.dwLowDateTime, file.dwHighDateTime}}.QuadPart + std::stoull(iso.substr(20, 7));
}

// In the list's order.
enum Column { Path, WriteNow, NewWrite, Source, Warning, CreationNow, NewCreation, AccessNow, NewAccess };

// The report's rows by path; each row of the list is the report's row of its path: the same
// entries, sources, new times and reasons.
std::map<std::string, std::vector<std::string>> ExpectListIsReport(const ListReader& list, const std::string& report) {
  const auto records = ReadCsv(report);
  std::map<std::string, std::vector<std::string>> byPath;
  for (std::size_t i = 1; i < records.size(); ++i) byPath[records[i].at(1)] = records[i];
  EXPECT_EQ(list.Count(), static_cast<int>(byPath.size()));
  for (int row = 0; row < list.Count(); ++row) {
    const std::string path = list.Cell(row, Path);
    SCOPED_TRACE(path);
    if (!byPath.contains(path)) {
      ADD_FAILURE() << "not in the report";
      continue;
    }
    const std::vector<std::string>& record = byPath[path];
    EXPECT_EQ(list.Cell(row, Source), record.at(7));
    const std::string newWrite = list.Cell(row, NewWrite);
    if (record.at(11).empty()) {
      EXPECT_EQ(newWrite, "");
      // The report's reason, as the console words it.
      EXPECT_EQ(list.Cell(row, Warning), record.at(6));
    } else {
      const auto [date, time] = LocalTexts(record.at(11));
      EXPECT_NE(newWrite.find(date + " " + time + " UTC"), std::string::npos) << newWrite;
      EXPECT_EQ(list.Cell(row, Warning), "");
    }
    const auto [oldDate, oldTime] = LocalTexts(record.at(8));
    EXPECT_NE(list.Cell(row, WriteNow).find(oldDate + " " + oldTime), std::string::npos);
  }
  return byPath;
}

StartOptions OnFolder(const std::string& folder) {
  StartOptions options;
  options.Arguments = L"\"" + Wide(folder) + L"\"";
  options.WindowClass = Utf8(WindowClassName);
  return options;
}

std::wstring SettingsPathOf() {
  wchar_t folder[MAX_PATH] = L"";
  GetEnvironmentVariableW(L"APPDATA", folder, MAX_PATH);
  return std::wstring(folder) + L"\\" + SettingsFile;
}

// A choice of a drop-down list, as the keyboard makes it: the selection, then its notice.
void Choose(const Program& program, int id, int index) {
  HWND box = GetDlgItem(program.Main(), id);
  SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  PostMessageW(program.Main(), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
  program.Sync();
}

std::string ClipboardText() {
  std::string text;
  if (!OpenClipboard(nullptr)) return "<clipboard in use>";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    text = Utf8(static_cast<const wchar_t*>(GlobalLock(data)));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

class PreviewWindow : public testing::Test {
 protected:
  void SetUp() override {
    // Each case starts from the defaults, not from what the one before left.
    DeleteFileW(SettingsPathOf().c_str());
    const std::string media = TestDirectory() + "\\media\\";
    for (const char* name : {"offset.jpg", "local.jpg", "nodate.jpg"}) {
      ASSERT_TRUE(CopyFileW(Wide(media + name).c_str(), Wide(dir_ / name).c_str(), TRUE)) << media + name;
      wine::SetTimes(dir_ / name, Old);
    }
  }

  // Starts the window on the folder, with the date taken chosen by keyboard, and lists.
  void Preview(Program& program) {
    ASSERT_TRUE(program.Started());
    HWND timeFrom = GetDlgItem(program.Main(), IdTimeFrom);
    program.PostAlt(L't');
    ASSERT_TRUE(program.WaitForFocus(timeFrom));
    // The list's fourth choice.
    for (int i = 0; i < 3; ++i) program.PostKey(timeFrom, VK_DOWN);
    program.PostKey(timeFrom, VK_RETURN);
    ASSERT_TRUE(WaitForEnd(program));
  }

  // Lists with the choices in the window, the time from the `timeFrom`th source.
  static void List(Program& program, int timeFrom) {
    ASSERT_TRUE(program.Started());
    Choose(program, IdTimeFrom, timeFrom);
    program.Click(GetDlgItem(program.Main(), IdPreview));
    ASSERT_TRUE(WaitForEnd(program));
  }

  static void Apply(Program& program) {
    HWND apply = GetDlgItem(program.Main(), IdApply);
    ASSERT_TRUE(IsWindowEnabled(apply));
    program.Click(apply);
    ASSERT_TRUE(WaitForEnd(program));
  }

  static std::string Status(const Program& program) { return TextOf(GetDlgItem(program.Main(), IdStatus)); }

  static bool WaitForEnd(Program& program) {
    HWND status = GetDlgItem(program.Main(), IdStatus);
    HWND stop = GetDlgItem(program.Main(), IdStop);
    program.Sync();
    return PumpUntil([&] {
      const std::string text = TextOf(status);
      return !text.empty() && text != "Listing ..." && text != "Setting ..." && !IsWindowEnabled(stop);
    });
  }

  static inline const Times Old{wine::UtcFileTime(2001, 2, 3, 4, 5, 6), wine::UtcFileTime(2001, 2, 3, 4, 5, 6),
                                wine::UtcFileTime(2001, 2, 3, 4, 5, 6)};
  TempDir dir_;
  TempDir elsewhere_;
};

TEST_F(PreviewWindow, ListsTheTimesTheConsoleWouldSetAndSetsNothing) {
  Sentinels sentinels(dir_.Path());
  const std::string report = elsewhere_ / "listed.csv";
  // 1: the picture without a date keeps its times.
  ASSERT_EQ(RunConsole("/L /F:taken \"/REPORT:" + report + "\" \"" + dir_.Path() + "\""), 1u);

  Program program(OnFolder(dir_.Path()));
  Preview(program);
  ListReader list(GetDlgItem(program.Main(), IdList));
  auto byPath = ExpectListIsReport(list, report);
  // The picture with a date taken, and the one without.
  EXPECT_NE(byPath[dir_ / "offset.jpg"].at(11), "");
  EXPECT_EQ(byPath[dir_ / "nodate.jpg"].at(11), "");
  for (const char* name : {"offset.jpg", "local.jpg", "nodate.jpg"}) {
    EXPECT_TRUE(wine::operator==(TimesOf(dir_ / name).LastWrite, Old.LastWrite)) << name;
  }
  EXPECT_EQ(sentinels.Moved(), "");
  if (!ScreenshotPath.empty()) {
    program.Sync();
    program.WriteScreenshot(ScreenshotPath);
  }
}

// Apply sets what the list showed, each row then shows what was stored, and CHRONCL /U puts it
// all back.
TEST_F(PreviewWindow, ApplySetsWhatWasListedAndTheConsoleUndoesIt) {
  Sentinels sentinels(dir_.Path());
  const std::string report = elsewhere_ / "listed.csv";
  ASSERT_EQ(RunConsole("/L /F:taken \"/REPORT:" + report + "\" \"" + dir_.Path() + "\""), 1u);
  std::map<std::string, std::string> listed;
  for (const auto& record : ReadCsv(report)) listed[record.at(1)] = record.at(11);

  Program program(OnFolder(dir_.Path()));
  Preview(program);
  HWND apply = GetDlgItem(program.Main(), IdApply);
  ASSERT_TRUE(IsWindowEnabled(apply));
  program.Click(apply);
  ASSERT_TRUE(WaitForEnd(program));
  EXPECT_EQ(TextOf(GetDlgItem(program.Main(), IdStatus)), "2 changed, 1 not changed.");
  EXPECT_FALSE(IsWindowEnabled(apply));
  ListReader list(GetDlgItem(program.Main(), IdList));
  ASSERT_EQ(list.Count(), 3);
  for (int row = 0; row < list.Count(); ++row) {
    const std::string path = list.Cell(row, Path);
    SCOPED_TRACE(path);
    const Times stored = TimesOf(path);
    if (listed[path].empty()) {
      EXPECT_EQ(TicksOf(stored.LastWrite), TicksOf(Old.LastWrite));
      EXPECT_NE(list.Cell(row, Warning), "");
      continue;
    }
    EXPECT_EQ(TicksOf(stored.LastWrite), TicksOfIso(listed[path]));
    const auto [date, time] = LocalTexts(listed[path]);
    EXPECT_NE(list.Cell(row, NewWrite).find(date + " " + time), std::string::npos) << list.Cell(row, NewWrite);
    // Only the write time was ticked (Wine's creation time follows the write time on this volume).
    EXPECT_EQ(list.Cell(row, NewCreation), "");
    EXPECT_EQ(list.Cell(row, NewAccess), "");
  }
  EXPECT_EQ(sentinels.Moved(), "");

  std::string restored;
  EXPECT_EQ(RunConsole("/U", &restored), 0u) << restored;
  SCOPED_TRACE(restored);
  for (const char* name : {"offset.jpg", "local.jpg", "nodate.jpg"}) {
    EXPECT_EQ(TicksOf(TimesOf(dir_ / name).LastWrite), TicksOf(Old.LastWrite)) << name;
  }
  EXPECT_EQ(sentinels.Moved(), "");
}

// The row of the entry named `name`, or -1.
int RowOf(const ListReader& list, const std::string& name) {
  for (int row = 0; row < list.Count(); ++row) {
    const std::string path = list.Cell(row, Path);
    if (path.substr(path.find_last_of('\\') + 1) == name) return row;
  }
  return -1;
}

// What the preview warns of is what Apply then does: the entry keeps its times, and its row
// says why, before and after.
TEST_F(PreviewWindow, EachWarningIsTheOutcomeOfApply) {
  enum TimeFrom { Typed = 0, Taken = 3 };
  struct Case {
    const char* What;
    std::function<void(const TempDir&)> Prepare;
    TimeFrom Time;
    const char* Patterns;
    const char* Name;  // the entry that warns; null: nothing is taken
    const char* Warning;
    const char* Applied;  // the status line after Apply
  };
  const auto readOnly = [](const TempDir& dir) {
    ASSERT_TRUE(SetFileAttributesW(Wide(dir / "local.jpg").c_str(), FILE_ATTRIBUTE_READONLY));
  };
  const Case cases[] = {
      {"a read-only file", readOnly, Typed, "*.*", "local.jpg", "access denied", "2 changed, 1 not changed."},
      {"a picture without a date", nullptr, Taken, "*.*", "nodate.jpg", "no date taken in it",
       "2 changed, 1 not changed."},
      {"nothing matches", nullptr, Typed, "*.none", nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    if (c.Prepare) c.Prepare(dir_);
    {
      Program program(OnFolder(dir_.Path()));
      program.SetText(GetDlgItem(program.Main(), IdPatterns), c.Patterns);
      List(program, c.Time);
      ListReader list(GetDlgItem(program.Main(), IdList));
      if (c.Name == nullptr) {
        EXPECT_EQ(Status(program), "Nothing in " + dir_.Path() + " is taken by these choices.");
        EXPECT_EQ(list.Count(), 0);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(program.Main(), IdApply)));
      } else {
        ASSERT_GE(RowOf(list, c.Name), 0);
        EXPECT_EQ(list.Cell(RowOf(list, c.Name), Warning), c.Warning);
        Apply(program);
        EXPECT_EQ(Status(program), c.Applied);
        ASSERT_GE(RowOf(list, c.Name), 0);
        EXPECT_EQ(list.Cell(RowOf(list, c.Name), Warning), c.Warning);
        EXPECT_EQ(TicksOf(TimesOf(dir_ / c.Name).LastWrite), TicksOf(Old.LastWrite));
      }
    }
    for (const char* name : {"offset.jpg", "local.jpg", "nodate.jpg"}) {
      SetFileAttributesW(Wide(dir_ / name).c_str(), FILE_ATTRIBUTE_NORMAL);
      wine::SetTimes(dir_ / name, Old);
    }
  }
}

// On a volume that keeps two-second steps (FAT32 through FUSE), a time between two steps is
// stored rounded. Where the system names the volume as FAT, the preview forecasts it and the
// row says so; where it names it as one that keeps every tick, the preview cannot, and the row
// after Apply says the volume did not keep the time asked.
TEST_F(PreviewWindow, OnAVolumeThatRoundsTheRowSaysWhatWasStored) {
  std::ifstream state("S:\\fat-volume\\state");
  std::string line;
  std::getline(state, line);
  if (!line.starts_with("mounted ")) {
    GTEST_SKIP() << "no FAT32 volume to test on: " << (line.empty() ? "tests/console/fat-volume did not run" : line);
  }
  wine::MountedDrive drive(DRIVE_FIXED, line.substr(8));
  const std::string dir = drive.Root() + "preview";
  CreateDirectoryW(Wide(dir).c_str(), nullptr);
  // Even seconds, which the volume keeps.
  const Times even{wine::UtcFileTime(2023, 5, 5, 12), wine::UtcFileTime(2023, 5, 5, 12),
                   wine::UtcFileTime(2023, 5, 5, 12)};
  const std::string file = dir + "\\a.txt";
  if (GetFileAttributesW(Wide(file).c_str()) == INVALID_FILE_ATTRIBUTES) wine::MakeFile(file);
  wine::SetTimes(file, even);

  wchar_t system[MAX_PATH + 1] = {};
  GetVolumeInformationW(Wide(drive.Root()).c_str(), nullptr, 0, nullptr, nullptr, nullptr, system, MAX_PATH + 1);
  const bool named = Utf8(system).starts_with("FAT");
  SCOPED_TRACE("the volume is named " + Utf8(system));

  Program program(OnFolder(dir));
  // Its own time a second later; the volume keeps a write time only with the access time.
  program.SetText(GetDlgItem(program.Main(), IdShift), "+1s");
  program.SetCheck(GetDlgItem(program.Main(), IdAccess), true);
  List(program, 1);
  ListReader list(GetDlgItem(program.Main(), IdList));
  ASSERT_EQ(list.Count(), 1);
  const auto [date, time] = LocalTexts("2023-05-05T12:00:00.0000000Z");
  const auto [askedDate, askedTime] = LocalTexts("2023-05-05T12:00:01.0000000Z");
  EXPECT_EQ(list.Cell(0, Warning), named ? "rounded to the volume's steps" : "");
  EXPECT_NE(list.Cell(0, NewWrite).find(named ? date + " " + time : askedDate + " " + askedTime), std::string::npos)
      << list.Cell(0, NewWrite);
  Apply(program);
  EXPECT_EQ(Status(program), named ? "1 changed, 0 not changed." : "0 changed, 1 not changed.");
  EXPECT_EQ(list.Cell(0, Warning), named ? "rounded to the volume's steps" : "the volume did not keep the times set");
  // The row shows what the volume stored.
  EXPECT_EQ(TicksOf(TimesOf(file).LastWrite), TicksOf(even.LastWrite));
  EXPECT_NE(list.Cell(0, NewWrite).find(date + " " + time), std::string::npos) << list.Cell(0, NewWrite);
}

// Apply sets what the list showed: an entry whose times changed since, one gone and one new are
// each said in their row and left as they are.
TEST_F(PreviewWindow, WhatChangedSinceThePreviewIsNotSet) {
  ASSERT_TRUE(CopyFileW(Wide(dir_ / "offset.jpg").c_str(), Wide(dir_ / "kept.jpg").c_str(), TRUE));
  wine::SetTimes(dir_ / "kept.jpg", Old);
  Program program(OnFolder(dir_.Path()));
  Preview(program);
  ListReader list(GetDlgItem(program.Main(), IdList));
  const std::string listedWrite = list.Cell(RowOf(list, "kept.jpg"), NewWrite);
  const Times since{wine::UtcFileTime(2010, 1, 1), wine::UtcFileTime(2010, 1, 1), wine::UtcFileTime(2010, 1, 1)};
  wine::SetTimes(dir_ / "offset.jpg", since);
  ASSERT_TRUE(DeleteFileW(Wide(dir_ / "local.jpg").c_str()));
  ASSERT_TRUE(CopyFileW(Wide(dir_ / "kept.jpg").c_str(), Wide(dir_ / "new.jpg").c_str(), TRUE));
  wine::SetTimes(dir_ / "new.jpg", Old);

  Apply(program);
  EXPECT_EQ(Status(program),
            "1 changed, 4 not changed. Since the preview: 1 changed, 1 new, 1 not found again; none of them was set.");
  struct Expected {
    const char* Name;
    const char* Warning;
    const Times* Kept;  // null: set as listed
  };
  for (const Expected& e : {Expected{"kept.jpg", "", nullptr},
                            Expected{"offset.jpg", "changed since the preview: left as it is", &since},
                            Expected{"local.jpg", "not found again since the preview", nullptr},
                            Expected{"new.jpg", "not in the preview: left as it is", &Old}}) {
    SCOPED_TRACE(e.Name);
    const int row = RowOf(list, e.Name);
    ASSERT_GE(row, 0);
    EXPECT_EQ(list.Cell(row, Warning), e.Warning);
    if (e.Kept != nullptr) {
      EXPECT_EQ(TicksOf(TimesOf(dir_ / e.Name).LastWrite), TicksOf(e.Kept->LastWrite));
      EXPECT_EQ(list.Cell(row, NewWrite), "");
    }
  }
  EXPECT_EQ(list.Cell(RowOf(list, "kept.jpg"), NewWrite), listedWrite);
  EXPECT_NE(TicksOf(TimesOf(dir_ / "kept.jpg").LastWrite), TicksOf(Old.LastWrite));
}

// A folder's row is found again as a folder: it gets the time its row showed.
TEST_F(PreviewWindow, AFolderGetsTheTimeItsRowShowed) {
  const std::string sub = dir_ / "sub";
  wine::MakeDir(sub);
  wine::MakeFile(sub + "\\a.txt");
  const Times inside{wine::UtcFileTime(2015, 6, 7, 8), wine::UtcFileTime(2015, 6, 7, 8),
                     wine::UtcFileTime(2015, 6, 7, 8)};
  wine::SetTimes(sub + "\\a.txt", inside);
  Program program(OnFolder(dir_.Path()));
  program.SetCheck(GetDlgItem(program.Main(), IdSubfolders), true);
  List(program, 4);
  ListReader list(GetDlgItem(program.Main(), IdList));
  int row = -1;
  for (int r = 0; r < list.Count(); ++r) row = list.Cell(r, Path) == sub + "\\" ? r : row;
  ASSERT_GE(row, 0);
  const std::string listed = list.Cell(row, NewWrite);
  ASSERT_NE(listed, "");
  Apply(program);
  EXPECT_EQ(list.Cell(row, Warning), "");
  EXPECT_EQ(list.Cell(row, NewWrite), listed);
  EXPECT_EQ(TicksOf(TimesOf(sub).LastWrite), TicksOf(inside.LastWrite));
}

// Stop ends a change between its batches: what was set is in the journal, and CHRONCL /U puts it
// back; what was not reached is said in its row.
TEST_F(PreviewWindow, StopEndsApplyAfterABatchAndWhatWasSetIsUndone) {
  // More than a batch of entries in one folder, listed as the window starts on it.
  const std::string many = dir_ / "many";
  wine::MakeDir(many);
  Sentinels sentinels(many);
  constexpr int Count = 700;
  const auto name = [&](int i) { return many + "\\f" + std::to_string(i) + ".txt"; };
  for (int i = 0; i < Count; ++i) {
    wine::MakeFile(name(i));
    wine::SetTimes(name(i), Old);
  }
  Program program(OnFolder(many));
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(WaitForEnd(program));
  ListReader list(GetDlgItem(program.Main(), IdList));
  ASSERT_EQ(list.Count(), Count);
  // Stop at once: the batch at work when Apply starts is the first.
  program.Click(GetDlgItem(program.Main(), IdApply));
  program.Click(GetDlgItem(program.Main(), IdStop));
  ASSERT_TRUE(WaitForEnd(program));
  const std::string status = Status(program);
  ASSERT_TRUE(status.starts_with("Stopped after a batch: ")) << status;
  int set = 0;
  for (int i = 0; i < Count; ++i) set += TicksOf(TimesOf(name(i)).LastWrite) != TicksOf(Old.LastWrite);
  EXPECT_GT(set, 0);
  EXPECT_LT(set, Count);
  EXPECT_EQ(status, "Stopped after a batch: " + std::to_string(set) + " changed, " + std::to_string(Count - set) +
                        " not changed. " + std::to_string(Count - set) +
                        " not reached; CHRONCL /U undoes what was set.");
  EXPECT_EQ(list.Count(), Count);
  EXPECT_EQ(list.Cell(Count - 1, Warning), "not reached: stopped before its batch");

  std::string restored;
  RunConsole("/U", &restored);
  SCOPED_TRACE(restored);
  EXPECT_NE(restored.find("by CHRONWIN.EXE"), std::string::npos);
  for (int i = 0; i < Count; ++i) ASSERT_EQ(TicksOf(TimesOf(name(i)).LastWrite), TicksOf(Old.LastWrite)) << name(i);
  EXPECT_EQ(sentinels.Moved(), "");
}

// A whole run without the mouse: the source by its letter, the list by Enter, Apply by its
// letter, and Escape to close.
TEST_F(PreviewWindow, AWholeRunByKeyboard) {
  Program program(OnFolder(dir_.Path()));
  Preview(program);
  program.PostAlt(L'y');
  ASSERT_TRUE(WaitForEnd(program));
  EXPECT_EQ(Status(program), "2 changed, 1 not changed.");
  EXPECT_NE(TicksOf(TimesOf(dir_ / "offset.jpg").LastWrite), TicksOf(Old.LastWrite));
  program.PostKey(program.Focus(), VK_ESCAPE);
  EXPECT_TRUE(program.WaitForExit());
}

// The names in the list's order.
std::vector<std::string> NamesOf(const ListReader& list) {
  std::vector<std::string> names;
  for (int row = 0; row < list.Count(); ++row) {
    const std::string path = list.Cell(row, Path);
    names.push_back(path.substr(path.find_last_of('\\') + 1));
  }
  return names;
}

TEST_F(PreviewWindow, SortsByAColumnAndFilters) {
  Program program(OnFolder(dir_.Path()));
  Preview(program);
  HWND listWindow = GetDlgItem(program.Main(), IdList);
  ListReader list(listWindow);
  using Names = std::vector<std::string>;
  // An empty time first, and the other way round.
  Choose(program, IdSortBy, 1 + 2 * NewWrite);
  EXPECT_EQ(NamesOf(list), (Names{"nodate.jpg", "offset.jpg", "local.jpg"}));
  Choose(program, IdSortBy, 2 + 2 * NewWrite);
  EXPECT_EQ(NamesOf(list), (Names{"local.jpg", "offset.jpg", "nodate.jpg"}));

  program.Click(GetDlgItem(program.Main(), IdOnlyProblems));
  program.Sync();
  EXPECT_EQ(NamesOf(list), (Names{"nodate.jpg"}));
  program.Click(GetDlgItem(program.Main(), IdOnlyProblems));
  program.Click(GetDlgItem(program.Main(), IdOnlyChanges));
  program.Sync();
  EXPECT_EQ(NamesOf(list), (Names{"local.jpg", "offset.jpg"}));
  Choose(program, IdSortBy, 0);
  EXPECT_EQ(NamesOf(list), (Names{"local.jpg", "offset.jpg"}));
}

// What the clipboard gets is the command that sets what the list shows.
TEST_F(PreviewWindow, CopiesTheCommandThatDoesTheSame) {
  Program program(OnFolder(dir_.Path()));
  Preview(program);
  program.Click(GetDlgItem(program.Main(), IdCopyCommand));
  program.Sync();
  EXPECT_EQ(ClipboardText(), "CHRONCL /F:taken " + dir_.Path());
}

// The last choices and the size come back at the next start.
TEST_F(PreviewWindow, RemembersItsChoices) {
  RECT moved{};
  {
    Program program(OnFolder(dir_.Path()));
    ASSERT_TRUE(program.Started());
    program.SetText(GetDlgItem(program.Main(), IdPatterns), "*.jpg");
    program.SetCheck(GetDlgItem(program.Main(), IdSubfolders), true);
    program.SetCheck(GetDlgItem(program.Main(), IdWrite), false);
    SetWindowPos(program.Main(), nullptr, 20, 30, 760, 480, SWP_NOZORDER | SWP_NOACTIVATE);
    program.Sync();
    GetWindowRect(program.Main(), &moved);
    PostMessageW(program.Main(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(program.WaitForExit());
  }
  Program program(OnFolder(dir_.Path()));
  ASSERT_TRUE(program.Started());
  EXPECT_EQ(TextOf(GetDlgItem(program.Main(), IdPatterns)), "*.jpg");
  EXPECT_EQ(SendMessageW(GetDlgItem(program.Main(), IdSubfolders), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(GetDlgItem(program.Main(), IdWrite), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  RECT again{};
  GetWindowRect(program.Main(), &again);
  EXPECT_EQ(RectText(again), RectText(moved));
}

// Started on a selection of files, as Explorer starts it: only those are taken.
TEST_F(PreviewWindow, StartedOnFilesTakesOnlyThose) {
  StartOptions options = OnFolder(dir_ / "offset.jpg");
  options.Arguments += L" \"" + Wide(dir_ / "nodate.jpg") + L"\"";
  Program program(options);
  Preview(program);
  ListReader list(GetDlgItem(program.Main(), IdList));
  EXPECT_EQ(NamesOf(list), (std::vector<std::string>{"offset.jpg", "nodate.jpg"}));
  EXPECT_EQ(TextOf(GetDlgItem(program.Main(), IdFolder)), dir_.Path());
}

// Every field by its letter, the list by Tab, and Escape closes the window.
TEST_F(PreviewWindow, KeyboardReachesEveryControl) {
  Program program(OnFolder(dir_.Path()));
  ASSERT_TRUE(program.Started());
  const std::pair<wchar_t, int> letters[] = {
      {L'f', IdFolder}, {L's', IdSubfolders}, {L'p', IdPatterns}, {L'x', IdExclusions}, {L'e', IdEntries},
      {L't', IdTimeFrom}, {L'd', IdDate}, {L'l', IdSince}, {L'w', IdWrite}, {L'c', IdCreation}, {L'a', IdAccess},
  };
  for (const auto& [letter, id] : letters) {
    program.PostAlt(letter);
    EXPECT_TRUE(program.WaitForFocus(GetDlgItem(program.Main(), id))) << static_cast<char>(letter);
  }
  HWND access = GetDlgItem(program.Main(), IdAccess);
  program.PostKey(access, VK_TAB);
  EXPECT_TRUE(program.WaitForFocus(GetDlgItem(program.Main(), IdPreview)));
  // After Stop and Apply, where a list has them enabled: the undo history, always there.
  HWND next = GetDlgItem(program.Main(), IdPreview);
  for (int i = 0; i < 3 && next != GetDlgItem(program.Main(), IdHistory); ++i) {
    program.PostKey(next, VK_TAB);
    next = program.FocusAfter(next);
    if (next != GetDlgItem(program.Main(), IdStop) && next != GetDlgItem(program.Main(), IdApply)) break;
  }
  EXPECT_EQ(next, GetDlgItem(program.Main(), IdHistory));
  for (const auto& [letter, id] :
       {std::pair{L'g', IdOnlyChanges}, std::pair{L'r', IdOnlyProblems}, std::pair{L'b', IdSortBy}}) {
    program.PostAlt(letter);
    EXPECT_TRUE(program.WaitForFocus(GetDlgItem(program.Main(), id))) << static_cast<char>(letter);
  }
  HWND copy = GetDlgItem(program.Main(), IdCopyCommand);
  program.PostKey(GetDlgItem(program.Main(), IdSortBy), VK_TAB);
  EXPECT_TRUE(program.WaitForFocus(copy));
  program.PostKey(copy, VK_TAB);
  EXPECT_TRUE(program.WaitForFocus(GetDlgItem(program.Main(), IdList)));
  // The fields of the other sources, once their source is chosen: a sidecar, then the date taken
  // and the name; a reference file.
  Choose(program, IdTimeFrom, 6);
  Choose(program, IdThen, 3);
  for (const auto& [letter, id] : {std::pair{L'i', IdThen}, std::pair{L'u', IdLayout}, std::pair{L'j', IdSourceShift},
                                   std::pair{L'z', IdMovieLocal}, std::pair{L'q', IdTodaysOffset}}) {
    program.PostAlt(letter);
    EXPECT_TRUE(program.WaitForFocus(GetDlgItem(program.Main(), id))) << static_cast<char>(letter);
  }
  Choose(program, IdTimeFrom, 5);
  // A reference file has no movie header.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(program.Main(), IdMovieLocal)));
  program.PostAlt(L'k');
  EXPECT_TRUE(program.WaitForFocus(GetDlgItem(program.Main(), IdSourcePath)));
  program.PostKey(GetDlgItem(program.Main(), IdSourcePath), VK_TAB);
  EXPECT_TRUE(program.WaitForFocus(GetDlgItem(program.Main(), IdBrowse)));
  // Escape would stop the list the changes started, not close.
  ASSERT_TRUE(WaitForEnd(program));
  program.PostKey(GetDlgItem(program.Main(), IdList), VK_ESCAPE);
  EXPECT_TRUE(program.WaitForExit());
}

// Common controls 6 and the system's message font.
TEST_F(PreviewWindow, CommonControls6AndTheMessageFont) {
  Program program(OnFolder(dir_.Path()));
  ASSERT_TRUE(program.Started());
  // What the loader makes of the manifest: the program and common controls 6.
  ACTCTXW request{};
  request.cbSize = sizeof request;
  request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  request.lpSource = ProgramPath.c_str();
  request.lpResourceName = MAKEINTRESOURCEW(1);
  const HANDLE context = CreateActCtxW(&request);
  ASSERT_NE(context, INVALID_HANDLE_VALUE) << GetLastError();
  std::vector<char> details(4096);
  ASSERT_TRUE(QueryActCtxW(0, context, nullptr, ActivationContextDetailedInformation, details.data(), details.size(),
                           nullptr));
  EXPECT_EQ(reinterpret_cast<ACTIVATION_CONTEXT_DETAILED_INFORMATION*>(details.data())->ulAssemblyCount, 2u);
  ReleaseActCtx(context);
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  const std::optional<ProbeReport> report = program.Probe();
  ASSERT_TRUE(report);
  for (int id : {IdFolder, IdTimeFrom, IdPreview, IdList}) {
    const ProbedWindow* probed = report->Find(GetDlgItem(program.Main(), id));
    ASSERT_NE(probed, nullptr) << id;
    EXPECT_EQ(probed->FontFace, Utf8(metrics.lfMessageFont.lfFaceName)) << id;
  }
}

void WriteText(const std::string& path, const std::string& text) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

// Every source the console has, chosen in the window with no click: the list is what CHRONCL /L
// reports with the switches "Copy as command" gives.
TEST_F(PreviewWindow, EverySourceListsWhatTheConsoleReports) {
  Sentinels sentinels(dir_.Path());
  // A date in a name, in a file written later than the pictures; a picture's sidecar.
  const std::string named = dir_ / "trip 14.08.2019.txt";
  wine::MakeFile(named);
  const ::FILETIME later = wine::UtcFileTime(2020, 5, 6, 7, 8, 9);
  wine::SetTimes(named, Times{later, later, later});
  WriteText(dir_ / "offset.jpg.json", R"({"photoTakenTime":{"timestamp":"1300000000"}})");
  wine::SetTimes(dir_ / "offset.jpg.json", Old);
  // A movie whose header's time is UTC unless read as the camera's local time.
  const std::string movie = TestDirectory() + "\\media\\header.mp4";
  ASSERT_TRUE(CopyFileW(Wide(movie).c_str(), Wide(dir_ / "header.mp4").c_str(), TRUE)) << movie;
  wine::SetTimes(dir_ / "header.mp4", Old);
  const std::string reference = elsewhere_ / "reference.txt";
  wine::MakeFile(reference);
  const ::FILETIME referenceTime = wine::UtcFileTime(2015, 1, 2, 3, 4, 5);
  wine::SetTimes(reference, Times{referenceTime, referenceTime, referenceTime});
  // The originals of two of them, and their times saved as a record.
  const std::string tree = elsewhere_ / "Orig";
  wine::MakeDir(tree);
  for (const char* name : {"local.jpg", "nodate.jpg"}) {
    wine::MakeFile(tree + "\\" + name);
    const ::FILETIME original = wine::UtcFileTime(2012, 3, name[0] == 'l' ? 4 : 5, 6, 7, 8);
    wine::SetTimes(tree + "\\" + name, Times{original, original, original});
  }
  const std::string record = elsewhere_ / "times.csv";
  ASSERT_EQ(RunConsole("/L /Q /D:2000-01-01 /T:00:00:00 \"/REPORT:" + record + "\" " + tree), 0u);

  struct Case {
    const char* What;
    int TimeFrom, Then;
    std::string TakeFrom, Layout, Shift, Since;
    std::string Switches;
    // The camera's clock.
    std::string Adjust = "";
    bool MovieLocal = false;
    bool TodaysOffset = false;
  };
  const Case cases[] = {
      {"reference file", 5, 0, reference, "", "+1h", "", "/R:" + reference},
      {"name with a layout", 2, 0, "", "dd.MM.yyyy", "+1h", "", "/F:name /P:dd.MM.yyyy"},
      {"taken, then the name", 3, 2, "", "", "+1h", "", "\"/F:taken,name\""},
      {"sidecar, then taken", 6, 1, "", "", "+1h", "", "\"/F:sidecar,taken\""},
      {"another tree", 7, 0, tree, "", "+1h", "", "/M:" + tree},
      {"saved record", 8, 0, record, "", "+1h", "", "/M:" + record},
      {"age bound", 1, 0, "", "", "+2h", "2010-01-01", "/O:+2h /Y:2010-01-01"},
      {"the camera's clock", 3, 0, "", "", "+1h", "", "/F:taken:local /O:-1h12m", "-1h12m", true},
      {"a reference moved", 5, 0, reference, "", "+1h", "", "/R:" + reference + " /O:+1d", "+1d"},
      {"today's offset", 2, 0, "", "dd.MM.yyyy", "+1h", "", "/F:name /P:dd.MM.yyyy /Z", "", false, true},
  };
  Program program(OnFolder(dir_.Path()));
  ASSERT_TRUE(program.Started());
  HWND main = program.Main();
  ListReader list(GetDlgItem(main, IdList));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    program.SetText(GetDlgItem(main, IdSourcePath), c.TakeFrom);
    program.SetText(GetDlgItem(main, IdLayout), c.Layout);
    program.SetText(GetDlgItem(main, IdShift), c.Shift);
    program.SetText(GetDlgItem(main, IdSince), c.Since);
    program.SetText(GetDlgItem(main, IdSourceShift), c.Adjust);
    program.SetCheck(GetDlgItem(main, IdMovieLocal), c.MovieLocal);
    program.SetCheck(GetDlgItem(main, IdTodaysOffset), c.TodaysOffset);
    Choose(program, IdThen, c.Then);
    Choose(program, IdTimeFrom, c.TimeFrom);
    ASSERT_TRUE(WaitForEnd(program));
    program.Click(GetDlgItem(main, IdCopyCommand));
    program.Sync();
    EXPECT_EQ(ClipboardText(), "CHRONCL " + c.Switches + " " + dir_.Path());

    const std::string report = elsewhere_ / (std::string(c.What) + ".csv");
    EXPECT_LE(RunConsole("/L \"/REPORT:" + report + "\" " + c.Switches + " " + dir_.Path()), 1u);
    const auto byPath = ExpectListIsReport(list, report);
    EXPECT_TRUE(std::any_of(byPath.begin(), byPath.end(), [](const auto& row) { return !row.second.at(11).empty(); }));
  }
  for (const char* name : {"offset.jpg", "local.jpg", "nodate.jpg", "header.mp4"}) {
    EXPECT_EQ(TicksOf(TimesOf(dir_ / name).LastWrite), TicksOf(Old.LastWrite)) << name;
  }
  EXPECT_EQ(sentinels.Moved(), "");
}

// Started on a folder it lists at once; each change lists again, and a list made before the
// change cannot be applied; what the console refuses, the status line says in its words.
TEST_F(PreviewWindow, AChangeListsAgainWithoutAClick) {
  Program program(OnFolder(dir_.Path()));
  ASSERT_TRUE(program.Started());
  HWND main = program.Main();
  ListReader list(GetDlgItem(main, IdList));
  ASSERT_TRUE(WaitForEnd(program));
  EXPECT_EQ(list.Count(), 3);
  program.SetText(GetDlgItem(main, IdPatterns), "offset.jpg");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(main, IdApply)));
  ASSERT_TRUE(WaitForEnd(program));
  EXPECT_EQ(NamesOf(list), (std::vector<std::string>{"offset.jpg"}));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(main, IdApply)));

  std::string console;
  ASSERT_EQ(RunConsole("/L /F:name,taken " + dir_.Path(), &console), 2u);
  Choose(program, IdThen, 1);
  Choose(program, IdTimeFrom, 2);
  ASSERT_TRUE(WaitForEnd(program));
  const std::string status = TextOf(GetDlgItem(main, IdStatus));
  const std::string reason = "/F takes name, taken or taken,name";
  EXPECT_NE(status.find(reason), std::string::npos) << status;
  EXPECT_NE(console.find(reason), std::string::npos) << console;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(main, IdApply)));
}

// A folder that is not there is said in the window's status line, and lists nothing.
TEST_F(PreviewWindow, RefusalIsShown) {
  Program program(OnFolder(dir_ / "missing"));
  ASSERT_TRUE(program.Started());
  program.Click(GetDlgItem(program.Main(), IdPreview));
  ASSERT_TRUE(WaitForEnd(program));
  EXPECT_NE(TextOf(GetDlgItem(program.Main(), IdStatus)).find("Invalid"), std::string::npos)
      << TextOf(GetDlgItem(program.Main(), IdStatus));
  EXPECT_EQ(ListReader(GetDlgItem(program.Main(), IdList)).Count(), 0);
}

}  // namespace
}  // namespace chronoset::gui
