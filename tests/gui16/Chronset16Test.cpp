// CHRONSET.EXE driven from outside as a user would: its own layout and look, its message box,
// its start-up rules, a run over the DOS layer and its settings from WIN.INI.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <regex>

#include "tests/gui/GuiDriver.h"
#include "tests/gui/MainForm.h"
#include "tests/wine/IntlKeys.h"
#include "tests/wine/MountedDrive.h"
#include "tests/wine/TestFiles.h"

namespace chronoset::gui {
namespace {

// Starts the 16-bit program anew for the tests, works it with posted messages and clicks, and
// compares its windows with fixed expectations. A typical run constructs a Program, asserts
// Started, finds controls by name with ControlOf, triggers a box and closes it again before the
// next step, since an open box would block the main window. Settings from IntlKeys have to be in
// place before the Program is constructed, because it keeps those it found at its start. The
// Layout table describes the main window and is published at the end as MainLayout.
bool Same(const ::FILETIME& a, const ::FILETIME& b) { return wine::operator==(a, b); }

// The weights Windows knows as FW_BOLD and FW_NORMAL, as the probe reports them in FontWeight.
constexpr int Bold = 700, Normal = 400;

// Each row gives name, window class, place as left, top, width and height, text, font height and
// weight. The three nullptr texts belong to fields whose contents depend on the clock or the start
// directory. The first nine rows stand in Tab order. The number of rows is compared with the
// number of child windows, so a control added to the program needs its row here.
const std::array<ExpectedControl, 14> Layout = {{
    {"EditDate", "TEdit", At(8, 24, 80, 24), nullptr, -13, Normal},
    {"BtnNow", "ToxButton", At(98, 8, 40, 40), "&Now", -11, Bold},
    {"EditTime", "TEdit", At(148, 24, 80, 24), nullptr, -13, Normal},
    {"EditPath", "TEdit", At(8, 84, 220, 24), nullptr, -13, Normal},
    {"CheckRecurseSubDir", "TCheckBox", At(8, 114, 152, 17), "&Recurse Subdirectories", -11, Bold},
    {"BtnSelect", "ToxButton", At(164, 112, 64, 22), "&Select ...", -11, Bold},
    {"EditWildcard", "TEdit", At(60, 138, 96, 24), "*.*", -13, Normal},
    {"BtnChange", "ToxButton", At(28, 172, 80, 24), "&Change", -11, Bold},
    {"BtnExit", "ToxButton", At(128, 172, 80, 24), "E&xit", -11, Bold},
    {"LabelDate", "TLabel", At(8, 8, 61, 13), "New &Date:", -11, Bold},
    {"LabelTime", "TLabel", At(148, 8, 61, 13), "New &Time:", -11, Bold},
    {"LabelPath", "TLabel", At(8, 68, 56, 13), "D&irectory:", -11, Bold},
    {"LabelWilcard", "TLabel", At(8, 142, 48, 13), "&Wilcard:", -11, Bold},
    {"Bevel1", "TBevel", At(8, 60, 220, 2), "", 0, 0},
}};

// What the 16-bit box shows besides its title and text.
struct BoxLook {
  std::vector<std::string> Buttons;  // "class caption", one per push button
  std::string IconColour;            // the colour that dominates the icon
  // Stays 0 when the probe fails or does not find the text, so a comparison with Bold then fails.
  int TextWeight = 0;
};

// The hue that dominates the icon, read off the screen: the standard icons are told apart by
// it (warning yellow to orange, error red, information blue).
std::string IconColourOf(HWND icon) {
  // Screen coordinates, to go with the device context of the whole screen below. A window lying
  // over the icon would be counted in its place.
  RECT r;
  GetWindowRect(icon, &r);
  HDC screen = GetDC(nullptr);
  int yellow = 0, red = 0, blue = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      // A pixel that cannot be read comes back as CLR_INVALID, whose three parts are all 255; it
      // counts as grey and is skipped below.
      const COLORREF c = GetPixel(screen, x, y);
      const int cr = GetRValue(c), cg = GetGValue(c), cb = GetBValue(c);
      const int high = std::max({cr, cg, cb}), low = std::min({cr, cg, cb});
      // At full brightness, 255, the parts must differ by at least 102. The test also keeps the
      // span from being zero in the division below: the darkest pixel let through has a high of 96
      // and a span of at least 38.
      if (high < 96 || high - low < high * 2 / 5) continue;  // dark or grey
      const double span = high - low;
      // The hue in degrees. Yellow (255, 255, 0) gives 60 * 255 / 255 = 60; blue (0, 0, 255) gives
      // 240. A red with some blue, (255, 0, 51), gives -12, which the next line turns into 348,
      // still within the red band.
      double hue = high == cr ? 60 * (cg - cb) / span : high == cg ? 120 + 60 * (cb - cr) / span : 240 + 60 * (cr - cg) / span;
      if (hue < 0) hue += 360;
      // The bands leave gaps, such as 15 to 20 between red and yellow, and hues within a gap count
      // for no colour.
      if (hue >= 20 && hue < 65) ++yellow;
      else if (hue < 15 || hue >= 340) ++red;
      else if (hue >= 190 && hue < 250) ++blue;
    }
  }
  ReleaseDC(nullptr, screen);
  const int most = std::max({yellow, red, blue});
  // Fewer than 20 coloured pixels are too few to judge by. The answer "none" differs from the "no
  // icon" of LookOf, so a failed test tells an unpainted icon from an absent one.
  if (most < 20) return "none";
  return most == yellow ? "yellow" : most == red ? "red" : "blue";
}

// Collects the buttons and the icon in one walk over the children, then takes the colour from the
// screen and the font weight from the probe. The box has to be open and uncovered meanwhile.
BoxLook LookOf(const Program& program, HWND box) {
  BoxLook look;
  HWND icon = nullptr;
  for (HWND child : ChildrenOf(box)) {
    const std::string windowClass = ClassOf(child);
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    // The class alone does not tell an icon from a text, as both can be "Static"; the type bits of
    // the style do.
    if (windowClass == "Static" && (style & SS_TYPEMASK) == SS_ICON) icon = child;
    // Plain buttons are collected too, so that a standard button in place of the picture button,
    // or beside it, shows up in the comparison.
    if (windowClass == "ToxButton" || windowClass == "Button") look.Buttons.push_back(windowClass + " " + TextOf(child));
  }
  // IconColourOf reads pixels, not window state, so the wait has to come before it.
  Sleep(200);  // the box paints itself
  look.IconColour = icon ? IconColourOf(icon) : "no icon";
  if (const auto report = program.Probe(box)) {
    // 0xFFFF is the id that a message box gives its text.
    if (const ProbedWindow* text = report->Find(GetDlgItem(box, 0xFFFF))) look.TextWeight = text->FontWeight;
  }
  return look;
}

// A path as the DOS layer reports it: 8.3 names, the drive letter in capitals.
std::string DosFormOf(const std::string& path) {
  wchar_t shortPath[MAX_PATH];
  // Returns the length without the closing null, or 0 on failure, for instance when the path does
  // not exist. The path then stays as given apart from its drive letter.
  const DWORD size = GetShortPathNameW(Wide(path).c_str(), shortPath, MAX_PATH);
  std::string dos = size ? Utf8(std::wstring(shortPath, size)) : path;
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold.
  if (!dos.empty()) dos[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(dos[0])));
  return dos;
}

// The program's directory as the program itself learns it from the 16-bit platform.
std::string ProgramDirectory() {
  std::string directory = Utf8(ProgramPath);
  // Cuts at the last backslash and drops it with the file name: "C:\APP\X.EXE" becomes "C:\APP".
  directory.erase(directory.find_last_of('\\'));
  return DosFormOf(directory);
}

TEST(Chronset, ShowsTheControlsOfItsTableInABoldFont) {
  Program program;
  ASSERT_TRUE(program.Started());
  RECT client;
  // A client rectangle starts at 0,0, so its right and bottom are the width and height.
  GetClientRect(program.Main(), &client);
  EXPECT_EQ(236, client.right);
  EXPECT_EQ(204, client.bottom);
  EXPECT_EQ("Chronoset", TextOf(program.Main()));
  const LONG style = GetWindowLongW(program.Main(), GWL_STYLE);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  // Either of the two bits being set fails this: the window can be neither maximised nor resized.
  EXPECT_FALSE(style & (WS_MAXIMIZEBOX | WS_THICKFRAME));

  const auto report = program.Probe();
  ASSERT_TRUE(report);
  // Has to be an ASSERT, since front() of an empty vector is undefined.
  ASSERT_FALSE(report->Windows.empty());
  EXPECT_EQ(-11, report->Windows.front().FontHeight);
  EXPECT_EQ(Bold, report->Windows.front().FontWeight);
  EXPECT_EQ("MS Sans Serif", report->Windows.front().FontFace);

  const std::vector<HWND> children = program.Children();
  EXPECT_EQ(Layout.size(), children.size()) << "the copy options are absent";
  const auto checkBoxes = std::count_if(children.begin(), children.end(),
                                        [](HWND child) { return ClassOf(child) == "TCheckBox"; });
  EXPECT_EQ(1, checkBoxes);
  // An ASSERT inside a helper leaves only the helper. This macro carries the stop over to the test
  // itself.
  ASSERT_NO_FATAL_FAILURE(ExpectControlsOfTable(program, *report, false));
  // Started without arguments, the program offers its own directory, in the 8.3 form.
  EXPECT_EQ(ProgramDirectory(), TextOf(ControlOf(program, "EditPath")));

  WriteScreenshotIfAsked(program);
}

TEST(Chronset, LabelsFitTheirCaptionsInTheBoldFont) {
  Program program;
  ASSERT_TRUE(program.Started());
  ASSERT_NO_FATAL_FAILURE(ExpectLabelsToFitTheirCaptions(program));
  WriteScreenshotIfAsked(program);
}

TEST(Chronset, TabVisitsTheControlsInTheirOrder) {
  Program program;
  ASSERT_TRUE(program.Started());
  HWND date = ControlOf(program, "EditDate");
  // The accelerator of the label "New &Date:" takes the focus to the field beside it, which gives
  // the round a known start.
  program.PostAlt(L'd');
  ASSERT_TRUE(program.WaitForFocus(date)) << "focus on " << NameOf(program, program.Focus());
  // Ends with EditDate, where the round began, so the step from the last control back to the first
  // is checked as well.
  const char* order[] = {"BtnNow",       "EditTime",  "EditPath", "CheckRecurseSubDir", "BtnSelect",
                         "EditWildcard", "BtnChange", "BtnExit",  "EditDate"};
  HWND focus = date;
  for (const char* next : order) {
    program.PostKey(focus, VK_TAB);
    focus = program.FocusAfter(focus);
    // An EXPECT, so that after a wrong stop the walk goes on from wherever the focus really is.
    EXPECT_EQ(next, NameOf(program, focus));
  }
}

TEST(Chronset, MessageBoxesHaveTheOnePictureButtonAndTheKindsTitleAndIcon) {
  wine::IntlKeys intl;
  // Makes the dot the date separator, on which the input "1.2.2024." further down depends.
  intl.SetGerman();
  wine::TempDir dir;
  Program program;
  ASSERT_TRUE(program.Started());

  // The About box: information.
  PostMessageW(program.Main(), WM_SYSCOMMAND, 256, 0);
  // The command was posted, not sent: a sent one would not return while the modal box is open.
  auto box = program.WaitForBox();
  ASSERT_TRUE(box);
  EXPECT_EQ("Information", box->Title);
  // Only the beginning and the end of the text are fixed; what stands between them may change.
  EXPECT_EQ(0u, box->Text.find("Chronoset ")) << box->Text;
  EXPECT_TRUE(box->Text.ends_with("\r\n\r\nWindows 16-Bit.")) << box->Text;
  BoxLook look = LookOf(program, box->Handle);
  // Comparing the whole list checks the number of buttons, their class and their caption at once.
  EXPECT_EQ(std::vector<std::string>{"ToxButton &OK"}, look.Buttons);
  EXPECT_EQ("blue", look.IconColour);
  EXPECT_EQ(Bold, look.TextWeight);
  // The keyboard closes it: Enter presses the one button.
  program.PostKey(GetDlgItem(box->Handle, IDOK), VK_RETURN);
  // If the key does not work, the box is closed another way, so that one failure does not block
  // the steps after it.
  if (!PumpUntil([&] { return !IsWindow(box->Handle); })) {
    ADD_FAILURE() << "Enter left the box open";
    program.CloseBox(*box);
  }

  // A date that ends in its separator: a warning.
  TypeRun(program, {"1.2.2024.", "10:00", dir.Path(), "*.*"});
  box = Change(program);
  ASSERT_TRUE(box);
  EXPECT_EQ("Warnung", box->Title);
  EXPECT_EQ("Invalid Date-Input !", box->Text);
  look = LookOf(program, box->Handle);
  EXPECT_EQ(std::vector<std::string>{"ToxButton &OK"}, look.Buttons);
  EXPECT_EQ("yellow", look.IconColour);
  // Its accelerator closes it too.
  PostMessageW(GetDlgItem(box->Handle, IDOK), WM_CHAR, L'o', 0);
  if (!PumpUntil([&] { return !IsWindow(box->Handle); })) {
    ADD_FAILURE() << "the accelerator left the box open";
    program.CloseBox(*box);
  }
  // After the warning the focus is back on the field with the wrong input.
  EXPECT_TRUE(program.WaitForFocus(ControlOf(program, "EditDate")));

  // A drive that cannot be read, refused by the path dialog: an error.
  wine::MountedDrive empty(DRIVE_REMOVABLE, "/nonexistent/chronoset-gui16-nomedium");
  // The empty drive is mounted before this click, so that the dialog can find it when it fills its
  // drive list.
  program.Click(ControlOf(program, "BtnSelect"));
  HWND dialog = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    // FindWindowW searches the windows of the whole desktop and finds hidden ones too, hence the
    // check for visibility.
    dialog = FindWindowW(L"TPathForm", nullptr);
    return dialog && IsWindowVisible(dialog);
  }));
  HWND drives = FindWindowExW(dialog, nullptr, L"TDriveComboBox", nullptr);
  ASSERT_NE(nullptr, drives);
  if (const auto report = program.Probe(dialog)) {
    ASSERT_FALSE(report->Windows.empty());
    EXPECT_EQ(Bold, report->Windows.front().FontWeight) << "the path dialog's font";
  }
  // The directory list is 194 high: 12 whole items of 16 within a 1-pixel border.
  HWND dirs = FindWindowExW(dialog, nullptr, L"TDirectoryListBox", nullptr);
  ASSERT_NE(nullptr, dirs);
  RECT dirsClient;
  GetClientRect(dirs, &dirsClient);
  EXPECT_EQ("8,36 160x194", RectText(RectInParent(dirs)));
  EXPECT_EQ(12 * 16, dirsClient.bottom);
  DWORD_PTR itemHeight = 0;
  // If the program hangs, this gives up after StepTimeout and leaves itemHeight at 0, which fails
  // the next check.
  SendMessageTimeoutW(dirs, LB_GETITEMHEIGHT, 0, 0, SMTO_ABORTIFHUNG, StepTimeout, &itemHeight);
  EXPECT_EQ(16u, itemHeight);
  // The message names the drive with a small letter, so the same lower-case letter serves as key
  // and as expected text.
  const wchar_t letter = static_cast<wchar_t>(std::tolower(empty.Letter()));
  PostMessageW(drives, WM_CHAR, letter, 1);
  box = program.WaitForBox();
  ASSERT_TRUE(box);
  EXPECT_EQ("Fehler", box->Title);
  EXPECT_EQ(std::string("Access Error on Drive ") + static_cast<char>(letter) + ": !", box->Text);
  look = LookOf(program, box->Handle);
  EXPECT_EQ(std::vector<std::string>{"ToxButton &OK"}, look.Buttons);
  EXPECT_EQ("red", look.IconColour);
  EXPECT_TRUE(program.CloseBox(*box));
  PostMessageW(dialog, WM_CLOSE, 0, 0);
  // Hidden or destroyed, either counts as closed.
  EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(dialog) || !IsWindow(dialog); }));
}

TEST(Chronset, StartsMinimisedForTheShowCommandAsPassed) {
  for (int show : {-1, SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED, SW_SHOWNOACTIVATE, SW_MINIMIZE,
                   SW_SHOWMINNOACTIVE, SW_SHOWNA, SW_SHOWDEFAULT}) {
    SCOPED_TRACE("show command " + std::to_string(show));
    StartOptions options;
    options.ShowCommand = show;
    Program program(options);
    ASSERT_TRUE(program.Started());
    // These three are the commands that minimise. For the others the window must merely not be an
    // icon; whether SW_SHOWMAXIMIZED enlarges it is not checked.
    const bool minimised = show == SW_SHOWMINIMIZED || show == SW_MINIMIZE || show == SW_SHOWMINNOACTIVE;
    EXPECT_EQ(minimised, IsIconic(program.Main()) != FALSE);
  }
}

TEST(Chronset, CommandLineSplitsAtBlanksAndKeepsQuotes) {
  wine::TempDir dir;
  struct Case {
    std::wstring Arguments;
    std::string Expected;
  };
  // Only the first word counts: "second" and "x" are dropped, the leading tab is skipped, and a
  // closing backslash stays.
  const Case cases[] = {
      {L"", ProgramDirectory()},
      {L"C:\\DATA", "C:\\DATA"},
      {L"C:\\DATA\\ second", "C:\\DATA\\"},
      {L"\t..  x", ".."},
      {L"\"" + Wide(dir.Path()) + L"\"", "\"" + dir.Path() + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.Arguments));
    StartOptions options;
    options.Arguments = c.Arguments;
    Program program(options);
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(c.Expected, TextOf(ControlOf(program, "EditPath")));
  }
  // The quotes stay in the field and make the directory one that does not exist.
  StartOptions options;
  options.Arguments = L"\"" + Wide(dir.Path()) + L"\"";
  Program program(options);
  ASSERT_TRUE(program.Started());
  const auto box = Change(program);
  ASSERT_TRUE(box);
  EXPECT_EQ("Invalid Path-Input !", box->Text);
  EXPECT_TRUE(program.CloseBox(*box));
}

TEST(Chronset, RunChangesTheLastWriteTimesOfTheTreeThroughDos) {
  wine::IntlKeys intl;
  intl.SetGerman();
  wine::TempDir temp;
  // Long names everywhere: DOS knows the files by their 8.3 names only.
  const std::string dir = temp / "Long Directory Name";
  wine::MakeDir(dir);
  wine::MakeDir(dir + "\\Sub Folder");
  const std::string changed[] = {"a.txt", "Long File Name.txt", "Sub Folder\\inner.txt"};
  for (const std::string& name : changed) wine::MakeFile(dir + "\\" + name);
  // Matches the pattern but cannot be written, whereas other.dat can be written but does not
  // match. Each must keep its times for its own reason.
  wine::MakeFile(dir + "\\ro.txt", FILE_ATTRIBUTE_READONLY);
  wine::MakeFile(dir + "\\other.dat");
  // The three stamps lie a day apart, so one put in the place of another would not compare equal.
  const wine::Times old{wine::UtcFileTime(1999, 5, 6, 7, 8, 10), wine::UtcFileTime(1999, 5, 7, 7, 8, 10),
                        wine::UtcFileTime(1999, 5, 8, 7, 8, 10)};
  for (const std::string& name : changed) wine::SetTimes(dir + "\\" + name, old);
  for (const char* name : {"ro.txt", "other.dat"}) wine::SetTimes(dir + "\\" + name, old);

  Program program;
  ASSERT_TRUE(program.Started());
  // Two-digit years are 19xx; the time needs its minutes only.
  TypeRun(program, {"3.2.85", "14:5", dir, "*.txt"});
  // Without recursion Sub Folder\inner.txt would keep its old time.
  program.SetCheck(ControlOf(program, "CheckRecurseSubDir"), true);
  const auto box = Change(program);
  ASSERT_TRUE(box);
  const std::string dosDir = DosFormOf(dir);
  // Makes sure that the short form really differs from the long one; otherwise the comparison of
  // the message would prove nothing about 8.3 names.
  EXPECT_NE(std::string::npos, dosDir.find('~')) << dosDir;
  // The read-only file counts as found and keeps its times.
  EXPECT_EQ("Warnung", box->Title);
  EXPECT_EQ("File(s) in " + dosDir + " updated !\r\n\r\n1 file(s) could not be changed.", box->Text);
  EXPECT_TRUE(program.CloseBox(*box));
  // The fields stay as typed; the run works on copies.
  EXPECT_EQ("3.2.85", TextOf(ControlOf(program, "EditDate")));

  for (const std::string& name : changed) {
    SCOPED_TRACE(name);
    const wine::Times now = wine::TimesOf(dir + "\\" + name);
    // The typed time is local time, so the stamp is converted before its parts are compared:
    // "3.2.85" and "14:5" stand for 3 February 1985, 14:05:00.
    const SYSTEMTIME written = wine::LocalTimeOf(now.LastWrite);
    EXPECT_EQ(1985, written.wYear);
    EXPECT_EQ(2, written.wMonth);
    EXPECT_EQ(3, written.wDay);
    EXPECT_EQ(14, written.wHour);
    EXPECT_EQ(5, written.wMinute);
    EXPECT_EQ(0, written.wSecond);
  }
  EXPECT_TRUE(Same(wine::TimesOf(dir + "\\ro.txt").LastWrite, old.LastWrite));
  EXPECT_TRUE(Same(wine::TimesOf(dir + "\\other.dat").LastWrite, old.LastWrite)) << "a file the pattern does not match";
  // Windows does not delete a read-only file; clearing the attribute lets the temporary tree be
  // removed.
  SetFileAttributesW(Wide(dir + "\\ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(Chronset, IntlSettingsTakeEffectAtTheNextStart) {
  // regex_match has to cover the whole text, so 03.02.2024 fits only the German pattern and 2/3/24
  // only the American one.
  const std::regex german(R"(\d\d\.\d\d\.\d{4})"), germanTime(R"(\d\d:\d\d:\d\d)");
  const std::regex american(R"(\d{1,2}/\d{1,2}/\d\d)"), designated(R"(\d{1,2}:\d\d:\d\d (vorm|nachm))");
  wine::IntlKeys intl;
  intl.SetGerman();
  Program first;
  ASSERT_TRUE(first.Started());
  first.Click(ControlOf(first, "BtnNow"));
  first.Sync();
  EXPECT_TRUE(std::regex_match(TextOf(ControlOf(first, "EditDate")), german)) << TextOf(ControlOf(first, "EditDate"));
  EXPECT_TRUE(std::regex_match(TextOf(ControlOf(first, "EditTime")), germanTime))
      << TextOf(ControlOf(first, "EditTime"));

  // Changed while the program runs, and announced: the program keeps the settings of its start.
  intl.Set(L"sShortDate", L"M/d/yy");
  intl.Set(L"sDate", L"/");
  // With iTLZero at 0 the hour loses its leading zero. With iTime at 0 the clock has twelve hours,
  // which brings in the two designators set below.
  intl.Set(L"iTLZero", L"0");
  intl.Set(L"iTime", L"0");
  intl.Set(L"s1159", L"vorm");
  intl.Set(L"s2359", L"nachm");
  DWORD_PTR result = 0;
  SendMessageTimeoutW(first.Main(), WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(L"intl"), SMTO_ABORTIFHUNG,
                      StepTimeout, &result);
  first.Click(ControlOf(first, "BtnNow"));
  first.Sync();
  EXPECT_TRUE(std::regex_match(TextOf(ControlOf(first, "EditDate")), german)) << TextOf(ControlOf(first, "EditDate"));

  // Started while the first still runs. Nothing is clicked here: the fields as filled at the start
  // must already follow the new settings.
  Program second;
  ASSERT_TRUE(second.Started());
  EXPECT_TRUE(std::regex_match(TextOf(ControlOf(second, "EditDate")), american))
      << TextOf(ControlOf(second, "EditDate"));
  EXPECT_TRUE(std::regex_match(TextOf(ControlOf(second, "EditTime")), designated))
      << TextOf(ControlOf(second, "EditTime"));
}

TEST(Chronset, ExitEndsTheProgram) { ExpectExitToEndTheProgram(); }

}  // namespace

// A view of Layout, not a copy; Layout has static storage, so the view stays valid for the whole
// run. A const at namespace scope is private to its file unless an earlier declaration makes it
// extern.
const std::span<const ExpectedControl> MainLayout = Layout;

}  // namespace chronoset::gui
