// Drives the program under test from outside: starts it, finds its windows, posts keys and
// commands, reads message boxes, and asks the probe inside it for what only the program can read.
#pragma once

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace chronoset::gui {

// Set by the test's main from its arguments.
extern std::wstring ProgramPath;
extern std::wstring ProbePath;
extern std::wstring ScreenshotPath;

// Every wait of the test ends after this, with a failure.
inline constexpr DWORD StepTimeout = 10000;

// Waits for `done` while the test's own messages (the probe's answers) are dispatched.
template <class Done>
bool PumpUntil(Done done, DWORD timeout = StepTimeout) {
  const ULONGLONG end = GetTickCount64() + timeout;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    if (done()) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 20)),
                              QS_ALLINPUT);
  }
}

std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& text);
std::string TextOf(HWND window);
std::string ClassOf(HWND window);
// Every window below `window`, at any depth.
std::vector<HWND> ChildrenOf(HWND window);
// The process's visible top-level window of the class, or null.
HWND TopWindowOf(DWORD processId, const std::string& windowClass);
// The window's rectangle within its parent's client area.
RECT RectInParent(HWND window);
// "left,top widthxheight"
std::string RectText(const RECT& rect);

struct ProbedWindow {
  HWND Handle;
  int FontHeight, FontWeight;
  std::string FontFace;          // asked for
  std::string RealisedFontFace;  // given by the font mapper
};
struct ProbedMenuItem {
  UINT Command, Type;
  std::string Text;
};
struct ProbeReport {
  std::vector<ProbedWindow> Windows;  // the main window first, then its children
  std::vector<ProbedMenuItem> Menu;   // the system menu
  const ProbedWindow* Find(HWND window) const;
};

struct Box {
  HWND Handle;
  std::string Title, Text;
};

struct StartOptions {
  std::wstring Arguments;
  int ShowCommand = -1;  // -1: no STARTF_USESHOWWINDOW
  std::wstring ExePath;  // empty: ProgramPath
  std::wstring CommandLine;  // the whole line, program first, as the shell starts it; empty: ExePath and Arguments
  std::string WindowClass = "TMainForm";  // the main window's
};

class Program {
 public:
  explicit Program(const StartOptions& options = {});
  // Ends the program; a box left open or a program that does not end is a failure.
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool Started() const { return main_ != nullptr; }
  HWND Main() const { return main_; }
  // The child of the main window of this class and rectangle, or null.
  HWND Child(const std::string& windowClass, const RECT& rect) const;
  std::vector<HWND> Children() const;
  HWND Focus() const;
  // Waits until the focus is not `from` any more; returns the new focus.
  HWND FocusAfter(HWND from) const;
  bool WaitForFocus(HWND window) const;

  // Asks the probe about the main window; its answer also means every message posted before
  // was taken.
  std::optional<ProbeReport> Probe() const { return Probe(main_); }
  // Asks about any window of the program's thread, a box or a dialog too: the window first,
  // then its children.
  std::optional<ProbeReport> Probe(HWND window) const;
  void Sync() const { Probe(); }

  // Posted, never sent: a handler that opens a box must not block the test.
  void PostKey(HWND window, UINT virtualKey) const;
  void PostAlt(wchar_t letter) const;
  void Click(HWND button) const;
  void SetText(HWND window, const std::string& text) const;
  void SetCheck(HWND window, bool checked) const;
  std::pair<DWORD, DWORD> Selection(HWND edit) const;

  std::vector<HWND> OpenBoxes() const;
  std::optional<Box> WaitForBox() const;
  bool CloseBox(const Box& box) const;

  bool WaitForExit(DWORD* exitCode = nullptr) const;
  bool WriteScreenshot(const std::wstring& path) const;

 private:
  PROCESS_INFORMATION process_{};
  HWND main_ = nullptr;
  HHOOK probeHook_ = nullptr;
};

}  // namespace chronoset::gui
