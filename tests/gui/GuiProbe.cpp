// The probe's hook: answers the test's probe message from inside the program under test.
#include <windows.h>

#include <string>

#include "GuiProbe.h"

namespace {

// Runs inside the window's own process, so GetObjectW can read the font handle that WM_GETFONT
// returns. A window that reports no font gets height 0, weight 0 and "-" for both faces, so its
// line keeps the same fields.
void AddWindow(std::wstring& report, HWND window) {
  wchar_t line[160];
  LOGFONTW font{};
  HFONT handle = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  if (!handle || !GetObjectW(handle, sizeof font, &font)) lstrcpyW(font.lfFaceName, L"-");
  // The face the font mapper chose for the request, which is what the user sees.
  wchar_t realised[LF_FACESIZE] = L"-";
  if (handle) {
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, handle);
    GetTextFaceW(dc, LF_FACESIZE, realised);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
  }
  wsprintfW(line, L"window %p %d %d %s|%s\n", window, static_cast<int>(font.lfHeight),
            static_cast<int>(font.lfWeight), font.lfFaceName, realised);
  report += line;
}

BOOL CALLBACK AddChild(HWND window, LPARAM report) {
  AddWindow(*reinterpret_cast<std::wstring*>(report), window);
  return TRUE;
}

void AddMenu(std::wstring& report, HWND window) {
  HMENU menu = GetSystemMenu(window, FALSE);
  // A failed count is -1, which the loop below treats like an empty menu.
  const int count = menu ? GetMenuItemCount(menu) : 0;
  for (int i = 0; i < count; ++i) {
    wchar_t text[128] = L"";
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
    item.dwTypeData = text;
    item.cch = 127;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item)) continue;
    wchar_t line[200];
    wsprintfW(line, L"menu %u %u %s\n", item.wID, item.fType, text);
    report += line;
  }
}

void Answer(HWND window, HWND answerTo) {
  std::wstring report;
  AddWindow(report, window);
  EnumChildWindows(window, AddChild, reinterpret_cast<LPARAM>(&report));
  AddMenu(report, window);
  // The terminating null travels too: a text of 3 characters is sent as (3 + 1) * 2 = 8 bytes.
  COPYDATASTRUCT data{ProbeAnswer, static_cast<DWORD>((report.size() + 1) * sizeof(wchar_t)), report.data()};
  DWORD_PTR result = 0;
  // Sent rather than posted, because WM_COPYDATA data has to stay valid until the receiver
  // returns; the timeout keeps a stuck receiver from holding the program longer than 5 seconds.
  SendMessageTimeoutW(answerTo, WM_COPYDATA, reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(&data),
                      SMTO_ABORTIFHUNG, 5000, &result);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK ProbeHook(int code, WPARAM wParam, LPARAM lParam) {
  static const UINT probeMessage = RegisterWindowMessageW(ProbeMessageName);
  // A look with PM_NOREMOVE leaves the message queued and would bring a second answer, so the
  // reply waits for its removal.
  if (code == HC_ACTION && wParam == PM_REMOVE) {
    auto* message = reinterpret_cast<MSG*>(lParam);
    if (message->message == probeMessage) {
      Answer(message->hwnd, reinterpret_cast<HWND>(message->wParam));
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
