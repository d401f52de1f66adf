// The path dialog driven from outside: the program runs as it ships, this test finds its
// windows, posts the clicks and keys a user would make, and reads back what the windows show
// and where the program's current directory went.
#include <gtest/gtest.h>

#include <winternl.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../gui/GuiDriver.h"
#include "../wine/MountedDrive.h"
#include "../wine/TestFiles.h"

namespace chronoset::guipath {
namespace {

using gui::ChildrenOf;
using gui::ClassOf;
using gui::TextOf;
using gui::TopWindowOf;
using win32::Narrow;
using win32::Widen;

// Checks above all that opening a directory in the dialog moves the program's current directory at
// once, while only OK writes it to the field of the main window. Program starts the process and
// finds its main window, OpenDialog posts the Select command, and Dialog gathers the control
// handles of one showing. Posted input returns before it is handled, so the tests wait with
// WaitFor for a visible effect before the next step. main has to fill programPath before the tests
// run, since Program starts what it names.
std::wstring programPath;  // CHRONS32.EXE, as Wine names it
std::wstring shotDir;      // where the screenshots go, as Wine names it

// The default limit for a wait. It is spent in full only when the condition does not come true.
constexpr auto Patience = std::chrono::seconds(10);

// Polls until `ready` holds; false when the time is up.
bool WaitFor(const std::function<bool()>& ready, std::chrono::milliseconds limit = Patience) {
  // The steady clock does not jump when the system time is set.
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Asked before the time is looked at, so the condition is tried at least once even with a
    // limit of zero.
    if (ready()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Returns -1 when the window does not answer within five seconds, the same value as LB_ERR and
// CB_ERR, so callers treat a hang like a refused request. The list, combo and text messages used
// here are system messages, whose buffers Windows carries across the process border; a message of
// the program's own with a pointer would not work.
LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &result)) return -1;
  return static_cast<LRESULT>(result);
}

// Gives the first child of the class; an empty text matches any caption. Null when there is none.
HWND Child(HWND parent, const std::string& className, const std::string& text = {}) {
  for (HWND w : ChildrenOf(parent)) {
    if (ClassOf(w) == className && (text.empty() || TextOf(w) == text)) return w;
  }
  return nullptr;
}

// The control's rectangle within `parent`'s client area.
RECT RectIn(HWND control, HWND parent) {
  RECT r;
  GetWindowRect(control, &r);
  // Two points are mapped in one call: the upper left and the lower right corner.
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// For controls without a fixed caption, which only their place tells apart.
HWND ChildAt(HWND parent, const std::string& className, int left, int top) {
  for (HWND w : ChildrenOf(parent)) {
    const RECT r = RectIn(w, parent);
    if (ClassOf(w) == className && r.left == left && r.top == top) return w;
  }
  return nullptr;
}

HWND FocusOf(HWND window) {
  GUITHREADINFO info{};
  // GetGUIThreadInfo fails unless the size is filled in.
  info.cbSize = sizeof info;
  // GetFocus knows only the windows of the calling thread, so the thread that owns the window is
  // asked about here.
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

void PostKey(HWND window, WPARAM key) {
  PostMessageW(window, WM_KEYDOWN, key, 1);
  // Repeat count 1 with the two top bits set, which mark the key as down before and now released.
  PostMessageW(window, WM_KEYUP, key, 0xC0000001);
}

// The items of a list box or a combo box, read with the messages of its kind.
std::vector<std::string> ItemsOf(HWND control, UINT getCount, UINT getLength, UINT getText) {
  std::vector<std::string> items;
  const LRESULT count = Send(control, getCount);
  // With a count of -1, from an error or a hang, the loop does not run and the list is empty.
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t text[512] = {};
    // A text of 512 or more would not fit with its closing null and is left empty. The item is
    // added all the same, so that positions in the result stay those of the control.
    if (Send(control, getLength, i) < 512) Send(control, getText, i, reinterpret_cast<LPARAM>(text));
    items.push_back(Narrow(text));
  }
  return items;
}

std::vector<std::string> ListItems(HWND list) { return ItemsOf(list, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT); }
std::vector<std::string> ComboItems(HWND combo) {
  return ItemsOf(combo, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT);
}

// Returns the position the control itself uses, or -1 when the text is missing.
int IndexOf(const std::vector<std::string>& items, const std::string& text) {
  const auto found = std::find(items.begin(), items.end(), text);
  return found == items.end() ? -1 : static_cast<int>(found - items.begin());
}

// The program under test, started in `currentDir`, ended when the test is done.
class Program {
 public:
  explicit Program(const std::string& currentDir) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Quoted because the path may contain blanks, and held in a string of its own because
    // CreateProcessW may write to the command line.
    std::wstring commandLine = L"\"" + programPath + L"\"";
    const std::wstring dir = Widen(currentDir);
    if (!CreateProcessW(programPath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(),
                        &startup, &info_)) {
      throw std::runtime_error("cannot start " + Narrow(programPath) + " (" + std::to_string(GetLastError()) + ")");
    }
    // The handle is stored by the condition itself, so after a timeout main_ is null and the next
    // line throws.
    WaitFor([this] { return (main_ = TopWindowOf(info_.dwProcessId, "TMainForm")) != nullptr; });
    if (!main_) throw std::runtime_error("no main window");
    // The text of the field varies, so it is found by its place. The numbers have to follow the
    // layout of the main window.
    editPath_ = ChildAt(main_, "TEdit", 8, 116);
    select_ = Child(main_, "ToxButton", "&Select ...");
    if (!editPath_ || !select_) throw std::runtime_error("main window without its controls");
  }
  ~Program() {
    TerminateProcess(info_.hProcess, 0);
    // TerminateProcess does not wait for the end. A running process holds its current directory
    // open, so the wait has to be over before the fixture removes its tree, which happens after
    // the Program of the test body is gone.
    WaitForSingleObject(info_.hProcess, 5000);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }

  HWND Main() const { return main_; }
  DWORD Id() const { return info_.dwProcessId; }
  std::string EditPath() const { return TextOf(editPath_); }
  void SetEditPath(const std::string& text) const {
    // The widened text is a temporary that lives until the end of this statement. Send returns
    // only after the answer or the timeout.
    Send(editPath_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Widen(text).c_str()));
  }

  // The process's current directory, read from its process parameters.
  std::string CurrentDir() const {
    using Query = NTSTATUS(WINAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic{};
    // An empty result stands for any failure on the way, so a wait that compares with a real path
    // simply goes on.
    if (!query || query(info_.hProcess, ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0) return {};
    const auto read = [this](const void* at, void* into, SIZE_T size) {
      return ReadProcessMemory(info_.hProcess, at, into, size, nullptr) != 0;
    };
    // 32-bit layouts: PEB.ProcessParameters at 0x10, its CurrentDirectory.DosPath at 0x24.
    std::uint32_t parameters = 0;
    if (!read(reinterpret_cast<const char*>(basic.PebBaseAddress) + 0x10, &parameters, 4)) return {};
    // The counted string as it lies in a 32-bit process: two lengths of 2 bytes and a pointer of
    // 4, together the 8 bytes read below.
    struct {
      USHORT Length, MaximumLength;
      std::uint32_t Buffer;
    } dosPath{};
    if (!read(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(parameters + 0x24)), &dosPath, 8)) return {};
    // Length counts bytes, and a character has two.
    std::wstring path(dosPath.Length / 2, L'\0');
    if (!read(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(dosPath.Buffer)), path.data(),
              dosPath.Length)) {
      return {};
    }
    // The process keeps a closing backslash. It is dropped so that the result equals paths such as
    // start, but "C:\", with its three characters, stays whole.
    if (path.size() > 3 && path.back() == L'\\') path.pop_back();
    return Narrow(path);
  }

  // The Select command; the dialog once it is up.
  HWND OpenDialog() const {
    // Posted, because a sent click would not return until the modal dialog is closed.
    PostMessageW(select_, BM_CLICK, 0, 0);
    HWND dialog = nullptr;
    WaitFor([&] { return (dialog = TopWindowOf(Id(), "TPathForm")) != nullptr; });
    return dialog;
  }

  // Waits up to five seconds and then gives null. Tests that expect no box rely on this null and
  // therefore take the full time.
  HWND MessageBox() const {
    HWND box = nullptr;
    WaitFor([&] { return (box = TopWindowOf(Id(), "#32770")) != nullptr; }, std::chrono::seconds(5));
    return box;
  }

 private:
  PROCESS_INFORMATION info_{};
  HWND main_ = nullptr, editPath_ = nullptr, select_ = nullptr;
};

std::string BoxText(HWND box) {
  for (HWND w : ChildrenOf(box)) {
    // An icon is a Static as well but has no text, so it is passed over.
    if (ClassOf(w) == "Static" && !TextOf(w).empty()) return TextOf(w);
  }
  return {};
}

void CloseBox(HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); }

// The dialog's controls.
struct Dialog {
  // The handles belong to one showing; the tests build a new Dialog after each OpenDialog. A
  // control that was not found stays null and is caught by Complete.
  explicit Dialog(HWND window) : Window(window) {
    Drives = Child(window, "TDriveComboBox");
    Dirs = Child(window, "TDirectoryListBox");
    Ok = Child(window, "ToxButton", "&OK");
    Cancel = Child(window, "ToxButton", "&Cancel");
    Group = Child(window, "TGroupBox");
    // The label is a child of the group box, not of the dialog, so it is searched there and its
    // place is measured from there.
    Label = Group ? Child(Group, "TLabel") : nullptr;
  }
  bool Complete() const { return Window && Drives && Dirs && Ok && Cancel && Group && Label; }
  // Accepts a window that was only hidden as well as one destroyed.
  bool Gone() const { return !IsWindow(Window) || !IsWindowVisible(Window); }
  std::string Highlighted() const {
    const auto items = ListItems(Dirs);
    const LRESULT index = Send(Dirs, LB_GETCURSEL);
    // Without a selection the index is -1 and the answer is an empty string.
    return index >= 0 && index < static_cast<LRESULT>(items.size()) ? items[index] : std::string();
  }

  HWND Window, Drives, Dirs, Ok, Cancel, Group, Label;
};

// In client coordinates of the list, as mouse messages want them. The item has to be scrolled into
// view, or the point lies outside the list.
POINT ItemCentre(HWND list, int index) {
  RECT r{};
  Send(list, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void Click(HWND list, int index) {
  const POINT p = ItemCentre(list, index);
  PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  PostMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
}

void DoubleClick(HWND list, int index) {
  const POINT p = ItemCentre(list, index);
  // Windows reports a double click as down, up, double click, up; the first pair comes from here.
  Click(list, index);
  PostMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  PostMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
}

// Presses a button and waits for the dialog to go.
bool Press(const Dialog& dialog, HWND button) {
  PostMessageW(button, BM_CLICK, 0, 0);
  return WaitFor([&] { return dialog.Gone(); });
}

// The width of a text in the dialog's font, measured here.
int WidthInDialogFont(const std::string& text) {
  HDC dc = CreateCompatibleDC(nullptr);
  // The negative height asks for the height of the characters without internal leading. Font and
  // size have to agree with the dialog's, or the widths measured here say nothing about its label.
  HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
  HGDIOBJ old = SelectObject(dc, font);
  const std::wstring wide = Widen(text);
  SIZE size{};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  // The old font goes back first, since a font must not be deleted while it is selected into a
  // device context.
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  return size.cx;
}

// Gives each test a fresh tree: start with alpha and beta, and inner below alpha. Parents are made
// before their children.
class PathDialog : public testing::Test {
 protected:
  PathDialog() {
    start = tree / "start";
    wine::MakeDir(start);
    wine::MakeDir(start + "\\alpha");
    wine::MakeDir(start + "\\beta");
    wine::MakeDir(start + "\\alpha\\inner");
  }
  wine::TempDir tree;
  std::string start;
};

TEST_F(PathDialog, LayoutTabOrderAndModality) {
  Program program(start);
  const std::string before = program.EditPath();
  Dialog dialog(program.OpenDialog());
  ASSERT_TRUE(dialog.Complete());

  EXPECT_EQ(TextOf(dialog.Window), "Select Path");
  RECT client;
  GetClientRect(dialog.Window, &client);
  EXPECT_EQ(client.right, 266);
  EXPECT_EQ(client.bottom, 276);
  const LONG style = GetWindowLongW(dialog.Window, GWL_STYLE);
  // WS_CAPTION consists of two bits, so both are compared; a simple test for nonzero would accept
  // a mere border.
  EXPECT_TRUE((style & WS_CAPTION) == WS_CAPTION);
  EXPECT_EQ(style & (WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
  EXPECT_EQ(GetWindow(dialog.Window, GW_OWNER), program.Main());
  // Together with the owner checked above, the disabled main window is what makes the dialog
  // modal.
  EXPECT_FALSE(IsWindowEnabled(program.Main()));

  // The rectangles hold left, top, right and bottom, not sizes. The label's is relative to the
  // group box, and its width, 248 - 4 = 244, is the limit the tests of the path text use.
  struct Placed {
    HWND control, parent;
    RECT expected;
  } placed[] = {
      {dialog.Drives, dialog.Window, {8, 8, 168, 27}},     {dialog.Dirs, dialog.Window, {8, 36, 168, 232}},
      {dialog.Ok, dialog.Window, {176, 8, 256, 32}},       {dialog.Cancel, dialog.Window, {176, 44, 256, 68}},
      {dialog.Group, dialog.Window, {8, 236, 260, 272}},   {dialog.Label, dialog.Group, {4, 16, 248, 29}},
  };
  for (const Placed& p : placed) {
    SCOPED_TRACE(ClassOf(p.control) + " " + TextOf(p.control));
    const RECT r = RectIn(p.control, p.parent);
    EXPECT_EQ(r.left, p.expected.left);
    EXPECT_EQ(r.top, p.expected.top);
    EXPECT_EQ(r.right, p.expected.right);
    EXPECT_EQ(r.bottom, p.expected.bottom);
  }
  EXPECT_EQ(TextOf(dialog.Group), "Current Path:");
  // Without this style an ampersand in a directory name would vanish and underline the next
  // letter.
  EXPECT_NE(GetWindowLongW(dialog.Label, GWL_STYLE) & SS_NOPREFIX, 0);
  EXPECT_EQ(Send(dialog.Dirs, LB_GETITEMHEIGHT, 0), 16);

  // The directory list has the focus; Tab goes OK, Cancel, drive list, directory list.
  EXPECT_TRUE(WaitFor([&] { return FocusOf(dialog.Window) == dialog.Dirs; }));
  // Four steps make the full round and end on the directory list again. Each Tab waits for its
  // effect, so the next one goes to the right window.
  for (HWND next : {dialog.Ok, dialog.Cancel, dialog.Drives, dialog.Dirs}) {
    PostKey(FocusOf(dialog.Window), VK_TAB);
    EXPECT_TRUE(WaitFor([&] { return FocusOf(dialog.Window) == next; }, std::chrono::seconds(2)))
        << "wanted " << ClassOf(next) << " " << TextOf(next) << ", focus on " << ClassOf(FocusOf(dialog.Window));
  }

  // Enter opens the highlighted directory rather than closing the dialog; Esc cancels.
  PostKey(dialog.Dirs, VK_RETURN);
  // Posted messages keep their order, so Enter is handled before Esc.
  PostKey(dialog.Dirs, VK_ESCAPE);
  ASSERT_TRUE(WaitFor([&] { return dialog.Gone(); }));
  EXPECT_TRUE(IsWindowEnabled(program.Main()));
  EXPECT_EQ(program.EditPath(), before);
}

TEST_F(PathDialog, ShowsTheDrivesAndTheWayDownToTheCurrentDirectory) {
  Program program(start);
  Dialog dialog(program.OpenDialog());
  ASSERT_TRUE(dialog.Complete());

  const auto drives = ComboItems(dialog.Drives);
  ASSERT_FALSE(drives.empty());
  for (const std::string& entry : drives) {
    SCOPED_TRACE(entry);
    ASSERT_GE(entry.size(), 2u);
    // Drive letters are shown in lower case, which is why the letter of start is lowered before
    // the comparison below.
    EXPECT_TRUE(entry[0] >= 'a' && entry[0] <= 'z');
    EXPECT_EQ(entry[1], ':');
  }
  const LRESULT selected = Send(dialog.Drives, CB_GETCURSEL);
  ASSERT_GE(selected, 0);
  EXPECT_EQ(drives[selected][0], static_cast<char>(std::tolower(start[0])));

  // Root, each directory on the way, the directory, its subdirectories in order.
  const auto items = ListItems(dialog.Dirs);
  // For "C:\tmp\start" this begins with "C:\"; the loop adds "tmp" and "start".
  std::vector<std::string> expected{start.substr(0, 3)};
  for (std::size_t from = 3; from < start.size();) {
    // Behind the last backslash find gives npos, which min turns into the length. The next start
    // then lies beyond the end and the loop stops.
    const std::size_t end = std::min(start.find('\\', from), start.size());
    expected.push_back(start.substr(from, end - from));
    from = end + 1;
  }
  // Only the children of the opened directory are listed, so inner, one level deeper, must not
  // appear.
  expected.push_back("alpha");
  expected.push_back("beta");
  EXPECT_EQ(items, expected);
  EXPECT_EQ(dialog.Highlighted(), "start");
  // How long start is depends on the machine. If it is wider than the label, the text is
  // shortened, and LongPathShowsShortenedInTheLabel covers that.
  if (WidthInDialogFont(start) <= 244) {
    EXPECT_EQ(TextOf(dialog.Label), start);
  }
  Press(dialog, dialog.Cancel);
}

TEST_F(PathDialog, OkWritesTheOpenedDirectory) {
  // One program serves all four showings, because each starts from the directory in which the one
  // before left the process.
  Program program(start);
  // Right after opening: the directory that was current.
  {
    Dialog dialog(program.OpenDialog());
    ASSERT_TRUE(dialog.Complete());
    ASSERT_TRUE(Press(dialog, dialog.Ok));
    EXPECT_EQ(program.EditPath(), start);
  }
  // A subdirectory opened by double click.
  {
    Dialog dialog(program.OpenDialog());
    ASSERT_TRUE(dialog.Complete());
    DoubleClick(dialog.Dirs, IndexOf(ListItems(dialog.Dirs), "alpha"));
    // The moved current directory is the sign that the double click was handled; before that the
    // highlight and OK would still refer to start.
    ASSERT_TRUE(WaitFor([&] { return program.CurrentDir() == start + "\\alpha"; }));
    EXPECT_EQ(dialog.Highlighted(), "alpha");
    ASSERT_TRUE(Press(dialog, dialog.Ok));
    EXPECT_EQ(program.EditPath(), start + "\\alpha");
  }
  // The next showing starts where the last one left the current directory; one opened by
  // Enter, then another only highlighted: OK takes the opened one.
  {
    Dialog dialog(program.OpenDialog());
    ASSERT_TRUE(dialog.Complete());
    EXPECT_EQ(dialog.Highlighted(), "alpha");
    // LB_SETCURSEL moves the highlight without telling the dialog, so nothing is opened until
    // Enter arrives.
    Send(dialog.Dirs, LB_SETCURSEL, IndexOf(ListItems(dialog.Dirs), "start"));
    PostKey(dialog.Dirs, VK_RETURN);
    ASSERT_TRUE(WaitFor([&] { return program.CurrentDir() == start; }));
    Click(dialog.Dirs, IndexOf(ListItems(dialog.Dirs), "beta"));
    // The highlight must be on beta before OK is pressed; otherwise the test would not show that
    // OK ignores it.
    ASSERT_TRUE(WaitFor([&] { return dialog.Highlighted() == "beta"; }));
    ASSERT_TRUE(Press(dialog, dialog.Ok));
    EXPECT_EQ(program.EditPath(), start);
    EXPECT_EQ(program.CurrentDir(), start);
  }
  // The root, with its backslash.
  {
    Dialog dialog(program.OpenDialog());
    ASSERT_TRUE(dialog.Complete());
    // Item 0 is the root, the first line of the way down.
    DoubleClick(dialog.Dirs, 0);
    ASSERT_TRUE(WaitFor([&] { return program.CurrentDir() == start.substr(0, 3); }));
    EXPECT_EQ(TextOf(dialog.Label), start.substr(0, 3));
    ASSERT_TRUE(Press(dialog, dialog.Ok));
    EXPECT_EQ(program.EditPath(), start.substr(0, 3));
  }
}

TEST_F(PathDialog, CancelKeepsTheFieldButTheCurrentDirectoryHasMoved) {
  Program program(start);
  const std::string before = program.EditPath();
  Dialog dialog(program.OpenDialog());
  ASSERT_TRUE(dialog.Complete());
  DoubleClick(dialog.Dirs, IndexOf(ListItems(dialog.Dirs), "alpha"));
  // inner enters the list only once alpha has been opened, so its index can be looked up only
  // after this wait.
  ASSERT_TRUE(WaitFor([&] { return program.CurrentDir() == start + "\\alpha"; }));
  DoubleClick(dialog.Dirs, IndexOf(ListItems(dialog.Dirs), "inner"));
  ASSERT_TRUE(WaitFor([&] { return program.CurrentDir() == start + "\\alpha\\inner"; })) << program.CurrentDir();
  ASSERT_TRUE(Press(dialog, dialog.Cancel));
  EXPECT_EQ(program.EditPath(), before);
  // Cancel restores the field's role but not the directory: the process stays where the last
  // double click took it.
  EXPECT_EQ(program.CurrentDir(), start + "\\alpha\\inner");

  // A change run on "." works where the dialog left the process.
  program.SetEditPath(".");
  PostMessageW(Child(program.Main(), "ToxButton", "&Change"), BM_CLICK, 0, 0);
  HWND box = program.MessageBox();
  ASSERT_NE(box, nullptr);
  // The box names the full directory although "." was typed, which shows where the run took place.
  EXPECT_NE(BoxText(box).find(start + "\\alpha\\inner"), std::string::npos) << BoxText(box);
  CloseBox(box);
}

TEST_F(PathDialog, UnreadableDriveIsRefusedAndTheListsStay) {
  wine::MountedDrive empty(DRIVE_REMOVABLE, "/nonexistent/chronoset-guipath-nomedium");
  const char letter = static_cast<char>(std::tolower(empty.Letter()));
  Program program(start);
  Dialog dialog(program.OpenDialog());
  ASSERT_TRUE(dialog.Complete());
  const auto drives = ComboItems(dialog.Drives);
  // A removable drive shows its letter alone.
  EXPECT_NE(IndexOf(drives, std::string{letter, ':'}), -1);
  // Selection and items are kept from before the refusal and compared with those after it.
  const LRESULT selected = Send(dialog.Drives, CB_GETCURSEL);
  const auto itemsBefore = ListItems(dialog.Dirs);

  // Into the drive list by Tab, then the letter typed.
  for (int i = 0; i < 3; ++i) PostKey(FocusOf(dialog.Window), VK_TAB);
  // Three Tabs lead from the directory list over OK and Cancel to the drive list.
  ASSERT_TRUE(WaitFor([&] { return FocusOf(dialog.Window) == dialog.Drives; }));
  PostMessageW(dialog.Drives, WM_CHAR, letter, 1);
  HWND box = program.MessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(TextOf(box), "Fehler");
  EXPECT_EQ(BoxText(box), std::string("Access Error on Drive ") + letter + ": !");
  CloseBox(box);
  // The main loop of the dialog has control again only when the box is gone, so its state is read
  // after that.
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); }));

  EXPECT_EQ(Send(dialog.Drives, CB_GETCURSEL), selected);
  EXPECT_EQ(ListItems(dialog.Dirs), itemsBefore);
  EXPECT_EQ(program.CurrentDir(), start);
  // One message, not one after the other.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(program.MessageBox(), nullptr);

  // Closed while the drive list still has the focus.
  PostKey(dialog.Drives, VK_ESCAPE);
  EXPECT_TRUE(WaitFor([&] { return dialog.Gone(); }));
}

TEST_F(PathDialog, DirectoryThatCannotBeEnteredGoesToTheErrorReport) {
  Program program(start);
  Dialog dialog(program.OpenDialog());
  ASSERT_TRUE(dialog.Complete());
  // Read before beta is removed, both to find its index and to show later that the list did not
  // change.
  const auto items = ListItems(dialog.Dirs);
  wine::RemoveTree(start + "\\beta");  // gone while the list still offers it
  DoubleClick(dialog.Dirs, IndexOf(items, "beta"));
  HWND box = program.MessageBox();
  ASSERT_NE(box, nullptr);
  // The title is the program's name, not the "Fehler" of an unreadable drive: this failure is
  // reported another way. Of the wording only the final full stop is checked.
  EXPECT_EQ(TextOf(box), "Chronoset");
  EXPECT_EQ(BoxText(box).back(), '.') << BoxText(box);
  CloseBox(box);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); }));
  EXPECT_FALSE(dialog.Gone());
  EXPECT_EQ(ListItems(dialog.Dirs), items);
  EXPECT_EQ(program.CurrentDir(), start);
  // The failed attempt must not have changed the opened directory, so OK still writes start.
  ASSERT_TRUE(Press(dialog, dialog.Ok));
  EXPECT_EQ(program.EditPath(), start);
}

TEST_F(PathDialog, LongPathShowsShortenedInTheLabel) {
  std::string deep = start;
  for (const char* name : {"A directory with a rather long name", "Another long directory name", "third",
                           "the final directory"}) {
    deep += std::string("\\") + name;
    wine::MakeDir(deep);
  }
  // Guards the test itself: if the path fitted into the 244 pixels, nothing would have to be
  // shortened.
  ASSERT_GT(WidthInDialogFont(deep), 244);
  Program program(deep);
  Dialog dialog(program.OpenDialog());
  ASSERT_TRUE(dialog.Complete());
  const std::string shown = TextOf(dialog.Label);
  // For a path on C: the text has to begin with "C:\...\"; rfind from position 0 tests just the
  // beginning.
  EXPECT_EQ(shown.rfind(start.substr(0, 2) + "\\...\\", 0), 0u) << shown;
  // 20 is the length of the backslash and "the final directory": the last directory must be kept
  // whole.
  EXPECT_EQ(shown.substr(shown.size() - 20), "\\the final directory") << shown;
  EXPECT_LE(WidthInDialogFont(shown), 244) << shown;
  ASSERT_TRUE(Press(dialog, dialog.Ok));
  // Only the label is shortened; the field receives the full path.
  EXPECT_EQ(program.EditPath(), deep);
}

TEST_F(PathDialog, CurrentDirectoryWithoutADriveLetterIsRefusedOnce) {
  Program program(start);
  // Wine's own path form leaves no drive letter in the current directory; a change run on it
  // makes it current.
  std::string noDrive = "\\\\?\\unix";
  for (char c : wine::UnixPathOf(start)) noDrive += c == '/' ? '\\' : c;
  program.SetEditPath(noDrive);
  PostMessageW(Child(program.Main(), "ToxButton", "&Change"), BM_CLICK, 0, 0);
  HWND runBox = program.MessageBox();
  ASSERT_NE(runBox, nullptr);
  CloseBox(runBox);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(runBox); }));
  const std::string current = program.CurrentDir();
  // The rest depends on a current directory without a drive letter, so the test stops if the run
  // left an ordinary one.
  ASSERT_FALSE(current.size() >= 2 && current[1] == ':') << current;

  // OpenDialog is not used here, because the error box comes before the dialog and has to be
  // closed first.
  PostMessageW(Child(program.Main(), "ToxButton", "&Select ..."), BM_CLICK, 0, 0);
  HWND box = program.MessageBox();
  ASSERT_NE(box, nullptr);
  // The first character of the current directory stands where a drive letter would.
  EXPECT_EQ(BoxText(box), std::string("Access Error on Drive ") + current[0] + ": !");
  CloseBox(box);
  HWND window = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (window = TopWindowOf(program.Id(), "TPathForm")) != nullptr; }));
  Dialog dialog(window);
  ASSERT_TRUE(dialog.Complete());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(program.MessageBox(), nullptr);
  // No entry fits the current directory, so none may be selected.
  EXPECT_EQ(Send(dialog.Drives, CB_GETCURSEL), CB_ERR);
  EXPECT_EQ(program.CurrentDir(), current);

  // A drive chosen then works as usual.
  for (int i = 0; i < 3; ++i) PostKey(FocusOf(dialog.Window), VK_TAB);
  ASSERT_TRUE(WaitFor([&] { return FocusOf(dialog.Window) == dialog.Drives; }));
  PostMessageW(dialog.Drives, WM_CHAR, 'c', 1);
  // Only the drive is checked, as the directory the process has on C: is not fixed by this test.
  ASSERT_TRUE(WaitFor([&] { return program.CurrentDir().rfind("C:\\", 0) == 0; })) << program.CurrentDir();
  EXPECT_EQ(TextOf(dialog.Label).rfind("C:\\", 0), 0u);
  EXPECT_TRUE(Press(dialog, dialog.Cancel));
}

// The X server's picture, frames and all: ImageMagick's program, run from Wine by its Unix
// path, as no drive reaches it.
bool Screenshot(const std::wstring& shot) {
  // The wait below takes the file's existence as the sign of success, so a picture from an earlier
  // run has to go first.
  DeleteFileW(shot.c_str());
  std::wstring command = L"\\\\?\\unix\\usr\\bin\\import -window root " + Widen(wine::UnixPathOf(Narrow(shot)));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return false;
  }
  // Closing the handles does not end the process; its work is followed by way of the file.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  const bool made = WaitFor([&] { return GetFileAttributesW(shot.c_str()) != INVALID_FILE_ATTRIBUTES; },
                            std::chrono::seconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // written to its end
  return made;
}

TEST_F(PathDialog, Screenshot) {
  if (shotDir.empty()) GTEST_SKIP() << "no directory for screenshots";
  // Starts in alpha, so that the picture shows a way down with inner as a subdirectory that can be
  // highlighted.
  Program program(start + "\\alpha");
  // Both windows centre themselves; moved aside, the main window shows below the dialog.
  SetWindowPos(program.Main(), nullptr, 120, 110, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Dialog dialog(program.OpenDialog());
  ASSERT_TRUE(dialog.Complete());
  Click(dialog.Dirs, IndexOf(ListItems(dialog.Dirs), "inner"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(Screenshot(shotDir + L"\\path-dialog.png"));
  // Sent, not posted, so the list is already open when the pause for painting begins.
  Send(dialog.Drives, CB_SHOWDROPDOWN, TRUE);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(Screenshot(shotDir + L"\\path-dialog-drives.png"));
  Send(dialog.Drives, CB_SHOWDROPDOWN, FALSE);
  Press(dialog, dialog.Cancel);
}

}  // namespace
}  // namespace chronoset::guipath

int main(int argc, char** argv) {
  // Started programs inherit this mode. Without it, touching a drive with no medium could bring up
  // a system box, which no test expects.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // Takes the options of GoogleTest out of argv, so the loop sees only the rest. Arguments it does
  // not know are ignored, and of a repeated one the last counts.
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // 10 is the length of "--program=", as 8 is that of "--shots=" below.
    if (arg.rfind("--program=", 0) == 0) chronoset::guipath::programPath = chronoset::win32::Widen(arg.substr(10));
    if (arg.rfind("--shots=", 0) == 0) chronoset::guipath::shotDir = chronoset::win32::Widen(arg.substr(8));
  }
  if (chronoset::guipath::programPath.empty()) {
    fprintf(stderr, "usage: %s --program=CHRONS32.EXE [--shots=DIR]\n", argv[0]);
    // Differs from the 1 that RUN_ALL_TESTS returns for failed tests, so a wrong call can be told
    // from a failure.
    return 2;
  }
  return RUN_ALL_TESTS();
}
