// CHRONS32.EXE's main window, driven from outside as a user would.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "GuiDriver.h"
#include "MainForm.h"
#include "tests/wine/MountedDrive.h"
#include "tests/wine/TestFiles.h"

namespace chronoset::gui {
namespace {

// Rectangles are client coordinates in pixels and must match exactly, since the lookup goes by
// class and place: EditPath covers 8,116 to 228,140. Date, time and path have no fixed caption
// because their starting texts depend on the clock and the program's location.
// ExpectLabelsToFitTheirCaptions also looks up "&Wilcard:" literally, so that spelling has to
// change in both places or in neither.
const std::array<ExpectedControl, 16> Layout = {{
    {"EditDate", "TEdit", At(8, 24, 80, 24), nullptr, -13},
    {"BtnNow", "ToxButton", At(98, 8, 40, 40), "&Now", -11},
    {"EditTime", "TEdit", At(148, 24, 80, 24), nullptr, -13},
    {"CheckCreateDate", "TCheckBox", At(8, 52, 200, 17), "Change &File-Creation Date also", -11},
    {"CheckAccessDate", "TCheckBox", At(8, 70, 200, 17), "Change File-Last &Access Date also", -11},
    {"EditPath", "TEdit", At(8, 116, 220, 24), nullptr, -13},
    {"CheckRecurseSubDir", "TCheckBox", At(8, 146, 140, 17), "&Recurse Subdirectories", -11},
    {"BtnSelect", "ToxButton", At(164, 144, 64, 22), "&Select ...", -11},
    {"EditWildcard", "TEdit", At(60, 170, 96, 24), "*.*", -13},
    {"BtnChange", "ToxButton", At(28, 204, 80, 24), "&Change", -11},
    {"BtnExit", "ToxButton", At(128, 204, 80, 24), "E&xit", -11},
    {"LabelDate", "TLabel", At(8, 8, 51, 13), "New &Date:", -11},
    {"LabelTime", "TLabel", At(148, 8, 51, 13), "New &Time:", -11},
    {"LabelPath", "TLabel", At(8, 100, 45, 13), "D&irectory:", -11},
    {"LabelWilcard", "TLabel", At(8, 174, 39, 13), "&Wilcard:", -11},
    {"Bevel1", "TBevel", At(8, 92, 220, 2), "", 0},
}};

// Texts the program reads in the system locale, as the platform writes them.
std::string LocaleDate(WORD year, WORD month, WORD day) {
  // The unset fields stay zero; the short date picture needs just year, month and day.
  SYSTEMTIME time{};
  time.wYear = year;
  time.wMonth = month;
  time.wDay = day;
  wchar_t text[80];
  GetDateFormatW(LOCALE_SYSTEM_DEFAULT, DATE_SHORTDATE, &time, nullptr, text, 80);
  return Utf8(text);
}

std::string LocaleTime(const SYSTEMTIME& time) {
  wchar_t text[80];
  // With no flags the locale's own time picture is used, seconds included, which lets the Now test
  // tell one second from the next.
  GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, 0, &time, nullptr, text, 80);
  return Utf8(text);
}

// Every whole second of the clock from `first` to `last`.
std::vector<SYSTEMTIME> SecondsFromTo(SYSTEMTIME first, const SYSTEMTIME& last) {
  // Steps through FILETIME ticks so that minutes, midnight and month ends carry over by
  // themselves.
  constexpr ULONGLONG Second = 10'000'000;  // in 100 ns
  auto ticks = [](const SYSTEMTIME& time) {
    ::FILETIME file{};
    SystemTimeToFileTime(&time, &file);
    return ULARGE_INTEGER{{file.dwLowDateTime, file.dwHighDateTime}}.QuadPart;
  };
  // Cutting the first moment back to its whole second keeps the second already in progress. From
  // 10:00:01.900 to 10:00:03.100 the result is 01, 02 and 03; two readings within one second give
  // that second.
  first.wMilliseconds = 0;
  std::vector<SYSTEMTIME> seconds;
  for (ULONGLONG at = ticks(first), end = ticks(last); at <= end; at += Second) {
    const ::FILETIME file{static_cast<DWORD>(at), static_cast<DWORD>(at >> 32)};
    SYSTEMTIME second{};
    FileTimeToSystemTime(&file, &second);
    seconds.push_back(second);
  }
  return seconds;
}

std::string ProgramDirectory() {
  std::string directory = Utf8(ProgramPath);
  // Drops the last backslash as well: "C:\A\P.EXE" gives "C:\A". The path must contain a
  // backslash, because erase throws when given npos. For a program in a drive's root this yields
  // "C:", so the root case below spells out its expected text.
  directory.erase(directory.find_last_of('\\'));
  return directory;
}

// A field's Alt letter.
struct Accelerator {
  wchar_t Letter;
  const char* Field;
};

TEST(MainWindow, ShowsTheControlsOfItsTable) {
  Program program;
  ASSERT_TRUE(program.Started());
  RECT client;
  // A client rectangle starts at 0,0, so right and bottom are its size. The controls reach 228
  // both across (EditPath, 8 + 220) and down (BtnChange, 204 + 24), which leaves a margin of 8 in
  // 236.
  GetClientRect(program.Main(), &client);
  EXPECT_EQ(236, client.right);
  EXPECT_EQ(236, client.bottom);
  EXPECT_EQ("Chronoset", TextOf(program.Main()));
  const LONG style = GetWindowLongW(program.Main(), GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);
  RECT frame;
  GetWindowRect(program.Main(), &frame);
  // One pixel of tolerance absorbs the halves lost by the integer divisions.
  EXPECT_NEAR(GetSystemMetrics(SM_CXSCREEN) / 2, (frame.left + frame.right) / 2, 1) << "centred across";
  EXPECT_NEAR(GetSystemMetrics(SM_CYSCREEN) / 2, (frame.top + frame.bottom) / 2, 1) << "centred down";

  const auto report = program.Probe();
  ASSERT_TRUE(report);
  // front() below needs an entry; the first one is the main window itself.
  ASSERT_FALSE(report->Windows.empty());
  EXPECT_EQ(-11, report->Windows.front().FontHeight);
  EXPECT_EQ("MS Sans Serif", report->Windows.front().FontFace);

  // The table check below finds missing controls but not surplus ones, so the count is compared as
  // well.
  EXPECT_EQ(Layout.size(), program.Children().size());
  ASSERT_NO_FATAL_FAILURE(ExpectControlsOfTable(program, *report, true));
  for (const char* box : {"CheckCreateDate", "CheckAccessDate", "CheckRecurseSubDir"}) {
    EXPECT_EQ(BST_UNCHECKED, SendMessageW(ControlOf(program, box), BM_GETCHECK, 0, 0)) << box;
  }
  // The fields' defaults: the clock's moment, the program's directory, every file.
  EXPECT_NE("", TextOf(ControlOf(program, "EditDate")));
  EXPECT_NE("", TextOf(ControlOf(program, "EditTime")));
  EXPECT_EQ(ProgramDirectory(), TextOf(ControlOf(program, "EditPath")));

  WriteScreenshotIfAsked(program);
}

// Finds the labels by caption, so the check also holds where they are wider than the table says.
TEST(MainWindow, LabelsFitTheirCaptions) {
  Program program;
  ASSERT_TRUE(program.Started());
  ASSERT_NO_FATAL_FAILURE(ExpectLabelsToFitTheirCaptions(program));
  WriteScreenshotIfAsked(program);
}

TEST(MainWindow, TabAndAcceleratorsMoveTheFocus) {
  Program program;
  ASSERT_TRUE(program.Started());
  // No field repeats, so each letter has to move the focus. The date comes last because the Tab
  // order below starts from it.
  for (const Accelerator& accelerator : {Accelerator{L'w', "EditWildcard"}, Accelerator{L'I', "EditPath"},
                                         Accelerator{L't', "EditTime"}, Accelerator{L'd', "EditDate"}}) {
    SCOPED_TRACE(accelerator.Field);
    HWND field = ControlOf(program, accelerator.Field);
    program.PostAlt(accelerator.Letter);
    ASSERT_TRUE(program.WaitForFocus(field)) << "focus on " << NameOf(program, program.Focus());
    const auto [start, end] = program.Selection(field);
    EXPECT_EQ(0u, start);
    EXPECT_EQ(TextOf(field).size(), end) << "the whole text is selected";
  }
  // Eleven stops, ending where the round began. The four labels and the bevel make up the rest of
  // the 16 rows and take no focus.
  const char* order[] = {"BtnNow",       "EditTime",   "CheckCreateDate", "CheckAccessDate",
                         "EditPath",     "CheckRecurseSubDir", "BtnSelect", "EditWildcard",
                         "BtnChange",    "BtnExit",    "EditDate"};
  HWND focus = program.Focus();
  for (const char* next : order) {
    program.PostKey(focus, VK_TAB);
    // The key is only posted, so the new focus is waited for before it is named and used as the
    // target of the next Tab.
    focus = program.FocusAfter(focus);
    EXPECT_EQ(next, NameOf(program, focus));
  }
}

TEST(MainWindow, SystemMenuHasAboutInsteadOfSizeAndMaximise) {
  Program program;
  ASSERT_TRUE(program.Started());
  const auto report = program.Probe();
  ASSERT_TRUE(report);
  const auto& menu = report->Menu;
  auto has = [&](UINT command) {
    return std::any_of(menu.begin(), menu.end(), [&](const ProbedMenuItem& item) { return item.Command == command; });
  };
  EXPECT_FALSE(has(SC_SIZE));
  EXPECT_FALSE(has(SC_MAXIMIZE));
  for (UINT command : {SC_RESTORE, SC_MOVE, SC_MINIMIZE, SC_CLOSE}) EXPECT_TRUE(has(command)) << command;
  // Guards the size() - 2 below, which would wrap round for a shorter menu.
  ASSERT_GE(menu.size(), 2u);
  // The last two entries are a separator and the About command, in that order.
  EXPECT_TRUE(menu[menu.size() - 2].Type & MFT_SEPARATOR);
  EXPECT_EQ(256u, menu.back().Command);
  EXPECT_EQ("About &Chronoset ...", menu.back().Text);
}

TEST(MainWindow, AboutAnswersCommand256PostedToAnyOfItsWindows) {
  Program program;
  ASSERT_TRUE(program.Started());
  PostMessageW(program.Main(), WM_SYSCOMMAND, 257, 0);
  // Without this the check could run before 257 was handled, and finding no box would prove
  // nothing.
  program.Sync();
  EXPECT_TRUE(program.OpenBoxes().empty()) << "257 opens nothing";
  // The same command goes to the main window and to a child, so handling it in the main window's
  // procedure alone would not pass.
  for (HWND target : {program.Main(), ControlOf(program, "EditPath")}) {
    PostMessageW(target, WM_SYSCOMMAND, 256, 0);
    const auto box = program.WaitForBox();
    ASSERT_TRUE(box) << "no About box for a message to " << NameOf(program, target);
    EXPECT_EQ("Information", box->Title);
    // A position of 0 means the text begins with "Chronoset "; what stands between that and the
    // closing line is left open.
    EXPECT_EQ(0u, box->Text.find("Chronoset ")) << box->Text;
    EXPECT_TRUE(box->Text.ends_with("\r\n\r\nWindows 32-Bit.")) << box->Text;
    EXPECT_TRUE(program.CloseBox(*box));
  }
  // The box's own loop offers its messages to the hook too.
  PostMessageW(program.Main(), WM_SYSCOMMAND, 256, 0);
  const auto first = program.WaitForBox();
  ASSERT_TRUE(first);
  // Posted while the first box is open, so the box's own message loop is the one that takes it.
  PostMessageW(program.Main(), WM_SYSCOMMAND, 256, 0);
  std::vector<HWND> boxes;
  // Each round waits for the probe's answer and looks again, ending early once two boxes are open;
  // 100 rounds are the limit.
  for (int i = 0; i < 100 && (boxes = program.OpenBoxes()).size() < 2; ++i) program.Sync();
  ASSERT_EQ(2u, boxes.size()) << "no About box from inside the first one's loop";
  // The list's order is not relied on: the second box is the one whose handle is not the first's.
  HWND second = boxes[0] == first->Handle ? boxes[1] : boxes[0];
  // The second box runs inside the first one's loop, so it has to end before the first can return.
  EXPECT_TRUE(program.CloseBox({second, "", ""}));
  EXPECT_TRUE(program.CloseBox(*first));
}

TEST(MainWindow, DirectoryComesFromTheFirstParameter) {
  struct Case {
    const wchar_t* Arguments;
    std::string Expected;
  };
  // Without a parameter the program's directory is taken. Quotes are removed, a second parameter
  // is ignored, a trailing backslash is kept, and ".." is shown as typed instead of being
  // resolved.
  const Case cases[] = {
      {L"", ProgramDirectory()},
      {L"\"C:\\dir with blanks\"", "C:\\dir with blanks"},
      {L"C:\\DATA\\ second", "C:\\DATA\\"},
      {L"..", ".."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.Arguments));
    StartOptions options;
    options.Arguments = c.Arguments;
    Program program(options);
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(c.Expected, TextOf(ControlOf(program, "EditPath")));
  }
  // In a drive's root the backslash stays.
  const std::wstring rootCopy = L"C:\\CHRONS32.EXE";
  // FALSE lets the copy replace one left over from an earlier run.
  ASSERT_TRUE(CopyFileW(ProgramPath.c_str(), rootCopy.c_str(), FALSE));
  {
    // The block ends the program before the copy is deleted; Windows does not delete the file of a
    // running program.
    StartOptions options;
    options.ExePath = rootCopy;
    Program program(options);
    ASSERT_TRUE(program.Started());
    EXPECT_EQ("C:\\", TextOf(ControlOf(program, "EditPath")));
  }
  DeleteFileW(rootCopy.c_str());
}

TEST(MainWindow, StartsMinimisedForShowCommands2_6And7) {
  // -1 starts without any show command, and 0 to 10 are passed on as they are.
  for (int show = -1; show <= 10; ++show) {
    SCOPED_TRACE("show command " + std::to_string(show));
    StartOptions options;
    options.ShowCommand = show;
    Program program(options);
    ASSERT_TRUE(program.Started());
    const bool minimised = show == SW_SHOWMINIMIZED || show == SW_MINIMIZE || show == SW_SHOWMINNOACTIVE;
    EXPECT_EQ(minimised, IsIconic(program.Main()) != FALSE);
    // Holds for 3, SW_SHOWMAXIMIZED, as well: a request to maximise is not followed.
    EXPECT_FALSE(IsZoomed(program.Main()));
  }
}

TEST(MainWindow, EnterInEachFieldRunsAndEscDoesNothing) {
  wine::TempDir dir;
  Program program;
  ASSERT_TRUE(program.Started());
  // The directory is empty and nothing matches "*.none", so every Enter ends in the same warning
  // and the four fields can be tried in turn with one input.
  TypeRun(program, {LocaleDate(2001, 2, 3), "14:05:06", dir.Path(), "*.none"});
  for (const Accelerator& accelerator : {Accelerator{L'd', "EditDate"}, Accelerator{L't', "EditTime"},
                                         Accelerator{L'i', "EditPath"}, Accelerator{L'w', "EditWildcard"}}) {
    SCOPED_TRACE(accelerator.Field);
    HWND field = ControlOf(program, accelerator.Field);
    program.PostAlt(accelerator.Letter);
    ASSERT_TRUE(program.WaitForFocus(field));
    program.PostKey(field, VK_RETURN);
    const auto box = program.WaitForBox();
    ASSERT_TRUE(box) << "Enter started no run";
    EXPECT_EQ("Warnung", box->Title);
    EXPECT_EQ("No File(s) found in " + dir.Path() + " !", box->Text);
    EXPECT_TRUE(program.CloseBox(*box));
  }
  HWND date = ControlOf(program, "EditDate");
  program.PostAlt(L'd');
  ASSERT_TRUE(program.WaitForFocus(date));
  program.PostKey(date, VK_ESCAPE);
  // Makes sure Esc was taken before the checks that nothing happened.
  program.Sync();
  EXPECT_TRUE(program.OpenBoxes().empty());
  EXPECT_TRUE(IsWindowVisible(program.Main())) << "Esc closed the window";
  EXPECT_EQ(date, program.Focus());
  EXPECT_EQ(LocaleDate(2001, 2, 3), TextOf(date));
}

// Called by its qualified name because ::FILETIME is a global type, so argument-dependent lookup
// does not search the wine namespace.
bool Same(const ::FILETIME& a, const ::FILETIME& b) { return wine::operator==(a, b); }

TEST(MainWindow, RunTypedIntoTheFieldsChangesTheTree) {
  wine::TempDir dir;
  wine::MakeFile(dir / "a.txt");
  wine::MakeFile(dir / "b.txt", FILE_ATTRIBUTE_HIDDEN);
  wine::MakeDir(dir / "sub");
  wine::MakeFile(dir / "sub\\c.txt");
  wine::MakeFile(dir / "other.dat");
  const wine::Times old{wine::UtcFileTime(1999, 5, 6, 7, 8, 10), wine::UtcFileTime(1999, 5, 6, 7, 8, 10),
                        wine::UtcFileTime(1999, 5, 6, 7, 8, 10)};
  for (const char* name : {"a.txt", "b.txt", "sub\\c.txt", "other.dat"}) wine::SetTimes(dir / name, old);
  const wine::Sentinels sentinels(dir.Path());

  Program program;
  ASSERT_TRUE(program.Started());
  TypeRun(program, {LocaleDate(2001, 2, 3), "14:05:06", dir.Path(), "*.txt"});
  program.SetCheck(ControlOf(program, "CheckRecurseSubDir"), true);
  program.SetCheck(ControlOf(program, "CheckCreateDate"), true);
  const auto box = Change(program);
  ASSERT_TRUE(box);
  EXPECT_EQ("Information", box->Title);
  EXPECT_EQ("File(s) in " + dir.Path() + " updated !", box->Text);
  EXPECT_TRUE(program.CloseBox(*box));
  EXPECT_EQ("Chronoset", TextOf(program.Main()));

  for (const char* name : {"a.txt", "b.txt", "sub\\c.txt"}) {
    SCOPED_TRACE(name);
    const wine::Times now = wine::TimesOf(dir / name);
    const SYSTEMTIME written = wine::LocalTimeOf(now.LastWrite);
    EXPECT_EQ(2001, written.wYear);
    EXPECT_EQ(2, written.wMonth);
    EXPECT_EQ(3, written.wDay);
    EXPECT_EQ(14, written.wHour);
    EXPECT_EQ(5, written.wMinute);
    EXPECT_EQ(6, written.wSecond);
    EXPECT_TRUE(Same(now.Creation, now.LastWrite)) << "creation time copied";
    EXPECT_TRUE(Same(now.LastAccess, old.LastAccess)) << "last access left alone";
  }
  EXPECT_TRUE(Same(wine::TimesOf(dir / "other.dat").LastWrite, old.LastWrite)) << "a file the pattern does not match";
  EXPECT_EQ("", sentinels.Moved());
}

TEST(MainWindow, InvalidInputIsRefusedInItsField) {
  wine::TempDir dir;
  wine::MakeDir(dir / "disc");
  // Declared before the program, so the program ends first and the drive and its directory go
  // afterwards.
  wine::MountedDrive cdrom(DRIVE_CDROM, wine::UnixPathOf(dir / "disc"));
  const std::string date = LocaleDate(2001, 2, 3), time = "14:05:06";
  struct Case {
    const char* What;
    RunInput Input;
    std::string Message;
    const char* Field;
  };
  // Each row names the field that must end up with the focus. With both date and time wrong the
  // date is reported, so it is checked first; 1970 is a readable date but lies outside 1980 to
  // 2099.
  const Case cases[] = {
      {"bad date", {"x", time, dir.Path(), "*.*"}, "Invalid Date-Input !", "EditDate"},
      {"bad date and time", {"x", "y", dir.Path(), "*.*"}, "Invalid Date-Input !", "EditDate"},
      {"year the file system cannot hold",
       {LocaleDate(1970, 1, 1), time, dir.Path(), "*.*"},
       "Invalid Date-Input !\r\nYears from 1980 to 2099 only.",
       "EditDate"},
      {"bad time", {date, "25:99", dir.Path(), "*.*"}, "Invalid Time-Input !", "EditTime"},
      {"no such directory", {date, time, dir / "missing", "*.*"}, "Invalid Path-Input !", "EditPath"},
      {"CD-ROM drive",
       {date, time, cdrom.Root(), "*.*"},
       std::string("Cannot update File(s) ! \r\n") + cdrom.Letter() + ": is a CD-Rom Drive.",
       "EditPath"},
  };
  Program program;
  ASSERT_TRUE(program.Started());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Refills all four fields, so nothing wrong is carried over from the case before.
    TypeRun(program, c.Input);
    // Moves the focus to a field that no case expects; finding it in the expected field later is
    // then due to the refusal.
    program.PostAlt(L'w');
    program.WaitForFocus(ControlOf(program, "EditWildcard"));
    const auto box = Change(program);
    ASSERT_TRUE(box);
    EXPECT_EQ("Warnung", box->Title);
    EXPECT_EQ(c.Message, box->Text);
    EXPECT_TRUE(program.CloseBox(*box));
    HWND field = ControlOf(program, c.Field);
    EXPECT_TRUE(program.WaitForFocus(field)) << "focus on " << NameOf(program, program.Focus());
    const auto [start, end] = program.Selection(field);
    EXPECT_EQ(0u, start);
    EXPECT_EQ(TextOf(field).size(), end) << "the whole text is selected";
    EXPECT_EQ("Chronoset", TextOf(program.Main()));
  }
}

TEST(MainWindow, NowFillsBothFieldsWithAMomentTheRunTakes) {
  wine::TempDir dir;
  wine::MakeFile(dir / "a.txt");
  const ::FILETIME old = wine::UtcFileTime(1999, 5, 6, 7, 8, 10);
  wine::SetTimes(dir / "a.txt", {old, old, old});
  Program program;
  ASSERT_TRUE(program.Started());
  // Date and time are emptied first, so what they hold later must come from the Now button.
  TypeRun(program, {"", "", dir.Path(), "*.txt"});
  SYSTEMTIME before, after;
  GetLocalTime(&before);
  program.Click(ControlOf(program, "BtnNow"));
  // The click is posted; the second reading has to wait until it was handled, or the fields could
  // hold a later second than the range covers.
  program.Sync();
  GetLocalTime(&after);
  // The clock may tick between the readings: the fields hold one of the seconds in between.
  const std::vector<SYSTEMTIME> seconds = SecondsFromTo(before, after);
  const std::string date = TextOf(ControlOf(program, "EditDate")), time = TextOf(ControlOf(program, "EditTime"));
  // Date and time are looked up separately, each by formatting every candidate second in the same
  // locale picture and comparing the texts.
  const auto dateShown = std::find_if(seconds.begin(), seconds.end(), [&](const SYSTEMTIME& second) {
    return LocaleDate(second.wYear, second.wMonth, second.wDay) == date;
  });
  const auto timeShown = std::find_if(seconds.begin(), seconds.end(),
                                      [&](const SYSTEMTIME& second) { return LocaleTime(second) == time; });
  // These have to stop the test, since both iterators are dereferenced after the run.
  ASSERT_NE(seconds.end(), dateShown) << date << " is not today in the locale's picture, "
                                      << LocaleDate(before.wYear, before.wMonth, before.wDay);
  ASSERT_NE(seconds.end(), timeShown) << time << " is not the clock's second in the locale's picture, "
                                      << LocaleTime(before);

  const auto box = Change(program);
  ASSERT_TRUE(box);
  EXPECT_EQ("File(s) in " + dir.Path() + " updated !", box->Text);
  EXPECT_TRUE(program.CloseBox(*box));
  // The file system keeps the second in steps of two.
  const SYSTEMTIME written = wine::LocalTimeOf(wine::TimesOf(dir / "a.txt").LastWrite);
  EXPECT_EQ(dateShown->wYear, written.wYear);
  EXPECT_EQ(dateShown->wMonth, written.wMonth);
  EXPECT_EQ(dateShown->wDay, written.wDay);
  EXPECT_EQ(timeShown->wHour, written.wHour);
  EXPECT_EQ(timeShown->wMinute, written.wMinute);
  // Clearing the lowest bit rounds down to an even second: 37 becomes 36, and 36 stays.
  EXPECT_EQ(timeShown->wSecond & ~1, written.wSecond);
}

TEST(MainWindow, ExitEndsTheProgram) { ExpectExitToEndTheProgram(); }

// The journal's folder cannot be made (a file stands where it would go): before any file
// changes the window asks; No leaves every file as it was, Yes changes them without a journal.
TEST(MainWindow, AJournalThatCannotBeWrittenIsAskedAboutBeforeAnyFileChanges) {
  wine::TempDir dir;
  wine::MakeFile(dir / "a.txt");
  const wine::Times old{wine::UtcFileTime(1999, 5, 6, 7, 8, 10), wine::UtcFileTime(1999, 5, 6, 7, 8, 10),
                        wine::UtcFileTime(1999, 5, 6, 7, 8, 10)};
  wine::SetTimes(dir / "a.txt", old);
  wine::MakeFile(dir / "appdata");
  const wine::Sentinels sentinels(dir.Path());
  wchar_t saved[MAX_PATH];
  const DWORD savedLength = GetEnvironmentVariableW(L"LOCALAPPDATA", saved, MAX_PATH);
  SetEnvironmentVariableW(L"LOCALAPPDATA", Wide(dir / "appdata").c_str());
  Program program;
  SetEnvironmentVariableW(L"LOCALAPPDATA", savedLength > 0 && savedLength < MAX_PATH ? saved : nullptr);
  ASSERT_TRUE(program.Started());
  TypeRun(program, {LocaleDate(2001, 2, 3), "14:05:06", dir.Path(), "*.txt"});

  for (const bool goOn : {false, true}) {
    SCOPED_TRACE(goOn ? "Yes" : "No");
    auto box = Change(program);
    ASSERT_TRUE(box);
    EXPECT_EQ("Warnung", box->Title);
    EXPECT_TRUE(box->Text.starts_with("The journal of this run cannot be written:\r\nCannot make the journal folder "))
        << box->Text;
    EXPECT_TRUE(box->Text.ends_with(".\r\n\r\nChange the times without a way to undo them?")) << box->Text;
    EXPECT_TRUE(Same(wine::TimesOf(dir / "a.txt").LastWrite, old.LastWrite)) << "changed before the answer";
    PostMessageW(box->Handle, WM_COMMAND, goOn ? IDYES : IDNO, 0);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(box->Handle); }));
    if (goOn) {
      box = program.WaitForBox();
      ASSERT_TRUE(box);
      EXPECT_EQ("File(s) in " + dir.Path() + " updated !", box->Text);
      EXPECT_TRUE(program.CloseBox(*box));
    } else {
      program.Sync();
      EXPECT_TRUE(program.OpenBoxes().empty()) << "a box after No";
    }
    EXPECT_EQ("Chronoset", TextOf(program.Main()));
    EXPECT_EQ(goOn, !Same(wine::TimesOf(dir / "a.txt").LastWrite, old.LastWrite));
  }
  EXPECT_EQ("", sentinels.Moved());
}

}  // namespace

// Stands outside the unnamed namespace because MainForm.cpp links to it, and after Layout so that
// the array is initialised first. The span owns nothing; it refers to Layout, which lasts as long
// as the program.
const std::span<const ExpectedControl> MainLayout = Layout;

}  // namespace chronoset::gui
