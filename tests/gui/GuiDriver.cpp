#include "GuiDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "GuiProbe.h"

namespace chronoset::gui {

// ProgramPath and ProbePath must be filled before a Program is made: the constructor falls back on
// the first when no ExePath is given and loads the hook library from the second.
std::wstring ProgramPath;
std::wstring ProbePath;
std::wstring ScreenshotPath;

namespace {

// The test's window that receives the probe's answers.
class AnswerWindow {
 public:
  AnswerWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ChronosetGuiTestAnswer";
    RegisterClassW(&wc);
    // A message-only window: it is never shown and top-level enumeration does not list it, yet
    // other processes can send to its handle.
    handle_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  }
  HWND Handle() const { return handle_; }
  // One slot for all probes, so a second question must not be asked before the first answer has
  // been taken.
  static std::optional<std::wstring>& Answer() {
    static std::optional<std::wstring> answer;
    return answer;
  }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (data->dwData == ProbeAnswer) {
        // The data sent with WM_COPYDATA is valid only while the message is handled, so the text
        // is copied here. Its end is found by the terminating null.
        Answer() = std::wstring(static_cast<const wchar_t*>(data->lpData));
        return TRUE;
      }
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
  HWND handle_;
};

// Made on first use. The window belongs to the thread that makes that first call, so the same
// thread has to do the waiting for answers.
AnswerWindow& Answers() {
  static AnswerWindow window;
  return window;
}

// Reads one record per line and skips lines of another kind. "window 1A2B -13 400 Arial|Tahoma"
// gives handle 0x1A2B, height -13, weight 400, face "Arial" and realised face "Tahoma"; a menu
// line holds command, type and text.
ProbeReport ParseReport(const std::wstring& text) {
  ProbeReport report;
  std::wistringstream lines(text);
  std::wstring line;
  while (std::getline(lines, line)) {
    std::wistringstream fields(line);
    std::wstring kind;
    fields >> kind;
    if (kind == L"window") {
      std::wstring handle, face;
      ProbedWindow window{};
      fields >> handle >> window.FontHeight >> window.FontWeight;
      std::getline(fields, face);
      window.Handle = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::wcstoul(handle.c_str(), nullptr, 16)));
      // The rest of the line still begins with the space after the weight. Face names may hold
      // spaces themselves, so they are read with getline rather than >>.
      if (!face.empty()) face.erase(0, 1);
      const auto bar = face.find(L'|');
      window.FontFace = Utf8(face.substr(0, bar));
      window.RealisedFontFace = bar == std::wstring::npos ? std::string() : Utf8(face.substr(bar + 1));
      report.Windows.push_back(window);
    } else if (kind == L"menu") {
      ProbedMenuItem item{};
      std::wstring itemText;
      fields >> item.Command >> item.Type;
      std::getline(fields, itemText);
      item.Text = Utf8(itemText.empty() ? itemText : itemText.substr(1));
      report.Menu.push_back(item);
    }
  }
  return report;
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM windows) {
  reinterpret_cast<std::vector<HWND>*>(windows)->push_back(window);
  return TRUE;
}

BOOL CALLBACK CollectBox(HWND window, LPARAM param) {
  // #32770 is the system's window class for dialogs, which message boxes share.
  if (ClassOf(window) == "#32770" && IsWindowVisible(window)) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
  }
  return TRUE;
}

// Builds the lParam of a key message: repeat count 1 in the low word, the scan code from bit 16,
// and for a release bits 30 and 31. Tab, scan code 0x0F, gives 0x000F0001 down and 0xC00F0001 up.
LPARAM KeyData(UINT virtualKey, bool up) {
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC)) << 16;
  return 1 | scan | (up ? static_cast<LPARAM>(0xC0000000u) : 0);
}

}  // namespace

std::string Utf8(const std::wstring& text) {
  // A length of zero is an error to the conversion call, so empty text is answered here.
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string TextOf(HWND window) {
  wchar_t text[1024] = L"";
  DWORD_PTR length = 0;
  // WM_GETTEXT is sent because GetWindowText does not fetch the text of a control in another
  // process. The buffer holds 1023 characters and the null; longer text is cut.
  if (!SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, StepTimeout,
                           &length)) {
    ADD_FAILURE() << "no answer to WM_GETTEXT";
    return {};
  }
  return Utf8(text);
}

std::string ClassOf(HWND window) {
  wchar_t name[64] = L"";
  GetClassNameW(window, name, 64);
  return Utf8(name);
}

std::vector<HWND> ChildrenOf(HWND window) {
  std::vector<HWND> children;
  // This enumerates children of children too, so controls inside panels are found.
  EnumChildWindows(window, CollectWindow, reinterpret_cast<LPARAM>(&children));
  return children;
}

HWND TopWindowOf(DWORD processId, const std::string& windowClass) {
  std::vector<HWND> windows;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
  for (HWND window : windows) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == processId && IsWindowVisible(window) && ClassOf(window) == windowClass) return window;
  }
  return nullptr;
}

// Screen coordinates turned into the parent's client coordinates; the RECT is mapped as its two
// corner points.
RECT RectInParent(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Left, top, width and height for failure messages: edges 148, 24, 228, 48 give "148,24 80x24".
std::string RectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top);
}

const ProbedWindow* ProbeReport::Find(HWND window) const {
  for (const ProbedWindow& probed : Windows) {
    if (probed.Handle == window) return &probed;
  }
  return nullptr;
}

Program::Program(const StartOptions& options) {
  const std::wstring exe = options.ExePath.empty() ? ProgramPath : options.ExePath;
  std::wstring commandLine = L"\"" + exe + L"\"";
  if (!options.Arguments.empty()) commandLine += L" " + options.Arguments;
  if (!options.CommandLine.empty()) commandLine = options.CommandLine;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (options.ShowCommand >= 0) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(options.ShowCommand);
  }
  if (!CreateProcessW(options.CommandLine.empty() ? exe.c_str() : nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process_)) {
    ADD_FAILURE() << "cannot start " << Utf8(exe) << ": error " << GetLastError();
    return;
  }
  if (!PumpUntil([&] { return (main_ = TopWindowOf(process_.dwProcessId, options.WindowClass)) != nullptr; })) {
    ADD_FAILURE() << "the main window did not appear";
    return;
  }
  HMODULE probe = LoadLibraryW(ProbePath.c_str());
  auto* hook = probe ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(probe, "ProbeHook"))) : nullptr;
  const DWORD thread = GetWindowThreadProcessId(main_, nullptr);
  probeHook_ = hook ? SetWindowsHookExW(WH_GETMESSAGE, hook, probe, thread) : nullptr;
  if (!probeHook_) ADD_FAILURE() << "cannot hook the program with " << Utf8(ProbePath);
}

Program::~Program() {
  if (!process_.hProcess) return;
  if (main_) {
    for (HWND box : OpenBoxes()) {
      // 0xFFFF is the control id of a message box's text.
      ADD_FAILURE() << "a box was left open: " << TextOf(box) << ": " << TextOf(GetDlgItem(box, 0xFFFF));
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
  }
  // A program that has already ended is left alone. Otherwise it gets WM_CLOSE and time to end,
  // and is terminated only after that fails, so no process outlives its test.
  if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
    if (main_) PostMessageW(main_, WM_CLOSE, 0, 0);
    if (!WaitForExit()) {
      ADD_FAILURE() << "the program did not end on WM_CLOSE";
      TerminateProcess(process_.hProcess, 99);
      WaitForSingleObject(process_.hProcess, StepTimeout);
    }
  }
  if (probeHook_) UnhookWindowsHookEx(probeHook_);
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

// Finds a control by class and exact position in its parent, both of which must match; null if
// there is none.
HWND Program::Child(const std::string& windowClass, const RECT& rect) const {
  for (HWND child : Children()) {
    const RECT at = RectInParent(child);
    if (ClassOf(child) == windowClass && EqualRect(&rect, &at)) return child;
  }
  return nullptr;
}

std::vector<HWND> Program::Children() const { return ChildrenOf(main_); }

// GetFocus knows only the caller's own thread, so the focus is read from the program's thread
// information. It is null when no window there has it.
HWND Program::Focus() const {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(process_.dwThreadId, &info);
  return info.hwndFocus;
}

// Returns the old window itself if the focus never moves. A moment without focus also counts as a
// change and gives null.
HWND Program::FocusAfter(HWND from) const {
  HWND focus = from;
  PumpUntil([&] { return (focus = Focus()) != from; });
  return focus;
}

bool Program::WaitForFocus(HWND window) const {
  return PumpUntil([&] { return Focus() == window; });
}

std::optional<ProbeReport> Program::Probe(HWND window) const {
  static const UINT probeMessage = RegisterWindowMessageW(ProbeMessageName);
  // Cleared before asking, or the wait below would end at once with the previous answer.
  AnswerWindow::Answer().reset();
  PostMessageW(window, probeMessage, reinterpret_cast<WPARAM>(Answers().Handle()), 0);
  if (!PumpUntil([] { return AnswerWindow::Answer().has_value(); })) {
    ADD_FAILURE() << "the probe did not answer";
    return std::nullopt;
  }
  return ParseReport(*AnswerWindow::Answer());
}

void Program::PostKey(HWND window, UINT virtualKey) const {
  PostMessageW(window, WM_KEYDOWN, virtualKey, KeyData(virtualKey, false));
  PostMessageW(window, WM_KEYUP, virtualKey, KeyData(virtualKey, true));
}

void Program::PostAlt(wchar_t letter) const {
  // The context bit says the Alt key is down.
  PostMessageW(main_, WM_SYSCHAR, letter, 1 | (1 << 29));
}

// Posted, since a sent click would not return until its handler ended, and a handler that shows a
// modal box would hold up the test.
void Program::Click(HWND button) const { PostMessageW(button, BM_CLICK, 0, 0); }

void Program::SetText(HWND window, const std::string& text) const {
  const std::wstring wide = Wide(text);
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()), SMTO_ABORTIFHUNG,
                           StepTimeout, &result)) {
    ADD_FAILURE() << "no answer to WM_SETTEXT";
  }
}

void Program::SetCheck(HWND window, bool checked) const {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(window, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0, SMTO_ABORTIFHUNG, StepTimeout,
                      &result);
}

// EM_GETSEL packs start and end into one result: 0x00080003 is a selection from 3 to 8. Positions
// above 65535 do not fit this form.
std::pair<DWORD, DWORD> Program::Selection(HWND edit) const {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(edit, EM_GETSEL, 0, 0, SMTO_ABORTIFHUNG, StepTimeout, &result);
  return {LOWORD(result), HIWORD(result)};
}

std::vector<HWND> Program::OpenBoxes() const {
  std::vector<HWND> boxes;
  EnumThreadWindows(process_.dwThreadId, CollectBox, reinterpret_cast<LPARAM>(&boxes));
  return boxes;
}

std::optional<Box> Program::WaitForBox() const {
  std::vector<HWND> boxes;
  if (!PumpUntil([&] { return !(boxes = OpenBoxes()).empty(); })) return std::nullopt;
  // The box fills in its text as it is made; wait until it can take input.
  HWND box = boxes.front();
  PumpUntil([&] { return IsWindowEnabled(box) && !TextOf(GetDlgItem(box, 0xFFFF)).empty(); });
  return Box{box, TextOf(box), TextOf(GetDlgItem(box, 0xFFFF))};
}

bool Program::CloseBox(const Box& box) const {
  PostMessageW(box.Handle, WM_COMMAND, IDOK, 0);
  return PumpUntil([&] { return !IsWindow(box.Handle); });
}

bool Program::WaitForExit(DWORD* exitCode) const {
  // Waits with a zero timeout, so each test of the condition returns at once and PumpUntil stays
  // in control.
  const bool ended = PumpUntil([&] { return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; });
  if (ended && exitCode) GetExitCodeProcess(process_.hProcess, exitCode);
  return ended;
}

// Copies from the screen, not from the window, so the picture has a 24-pixel margin and shows
// whatever lies over the window.
bool Program::WriteScreenshot(const std::wstring& path) const {
  RECT rect;
  GetWindowRect(main_, &rect);
  InflateRect(&rect, 24, 24);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  // A positive height means rows run from the bottom up, the order a BMP file uses, so the bits
  // can be written out as they are.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  // GDI may batch drawing; the copy must be finished before the bits are read directly.
  GdiFlush();
  // BMP rows are padded to a multiple of four bytes: a width of 101 needs 303 bytes and takes 304.
  const DWORD rowSize = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  const DWORD imageSize = rowSize * static_cast<DWORD>(height);
  BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + imageSize), 0,
                        0, sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
  bool written = false;
  if (FILE* out = _wfopen(path.c_str(), L"wb")) {
    written = fwrite(&file, sizeof file, 1, out) == 1 && fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
              fwrite(bits, imageSize, 1, out) == 1;
    // fclose comes first so that the file is closed even after a failed write, and an error in its
    // final flush counts too.
    written = fclose(out) == 0 && written;
  }
  // The bitmap has to be out of the device context before it can be deleted.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return written;
}

}  // namespace chronoset::gui
