/*
 * Shows a modal message with a title, an icon, wrapped text and one OK button, without a dialog
 * resource. PictureMessageBox starts an empty dialog and hands its arguments to BoxProc through
 * the init parameter; Layout then measures the text, creates the children and sizes the box around
 * them. The text control is owner-drawn, so its painting comes back to BoxProc and uses the same
 * format flags as the measuring, which keeps the line breaks equal. If the dialog cannot be
 * started, the application's own message box shows the text.
 */
#include "ui/MessageBox16.h"

#include <algorithm>
#include <string>

#include "ui/WinText.h"

namespace chronoset::ui {

namespace {

// Used for both measuring and drawing the text; a different font in either place would make the
// wrapped lines miss the measured rectangle.
constexpr FontDesc BoxFont{"MS Sans Serif", -11, true};
constexpr int Margin = 10, IconSize = 32, ButtonWidth = 80, ButtonHeight = 26;
// The text's identifier is the one the platform's box gives its text.
constexpr int IconId = 0x0440, TextId = 0xFFFF;
// A path longer than a line is broken within its name, so every message is shown whole.
constexpr UINT TextFormat = DT_LEFT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS;

const wchar_t* TitleOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning: return L"Warnung";
    case MessageKind::Error: return L"Fehler";
    case MessageKind::Information: return L"Information";
  }
  return L"";
}

// These are the system's predefined icons, which is why Layout loads them with a null instance.
// Such icons are shared and must not be destroyed.
const wchar_t* IconOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning: return IDI_WARNING;
    case MessageKind::Error: return IDI_HAND;
    case MessageKind::Information: return IDI_INFORMATION;
  }
  return IDI_APPLICATION;
}

// Lives on the stack of PictureMessageBox. The pointer passed to the dialog stays valid because
// the modal call returns only after the box has ended.
struct BoxArgs {
  MessageKind Kind;
  std::wstring Text;
};

ButtonLook OkButtonLook() {
  ButtonLook look;
  look.Style = ButtonStyle::Win31;
  look.PictureX = 12;
  look.PictureUp = OkPicture;
  look.TextX = 36;
  return look;
}

// The text's extent in the box's font, wrapped at half the screen's width.
SIZE MeasureText(HWND box, HFONT font, const std::wstring& text) {
  // A fresh device context holds the system's default font, so the box's font has to be selected
  // before measuring, and the old one put back before the release.
  HDC dc = GetDC(box);
  HGDIOBJ old = SelectObject(dc, font);
  // A screen 1024 pixels wide gives a wrap width of 512; the floor of 200 takes over on screens
  // narrower than 400. DT_CALCRECT then shrinks the rectangle to what a shorter text needs.
  RECT r{0, 0, std::max(GetSystemMetrics(SM_CXSCREEN) / 2, 200), 0};
  // A blank stands in for an empty text so that the result still has the height of one line.
  DrawTextW(dc, text.empty() ? L" " : text.c_str(), -1, &r, DT_CALCRECT | TextFormat);
  SelectObject(dc, old);
  ReleaseDC(box, dc);
  return {r.right - r.left, r.bottom - r.top};
}

void Layout(HWND box, const BoxArgs& args) {
  Application& app = Application::Instance();
  HINSTANCE instance = app.ModuleInstance();
  HFONT font = app.Font(BoxFont);
  SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SetWindowTextW(box, TitleOf(args.Kind));

  // Has to come before the children are made, since their positions and the size of the box derive
  // from it.
  const SIZE text = MeasureText(box, font, args.Text);
  const int textLeft = Margin + IconSize + Margin;
  const int bodyHeight = std::max<int>(IconSize, text.cy);
  // A text 100 wide gives 52 + 100 + 10 = 162; one only 20 wide would give 82, so the button's 80
  // + 20 = 100 wins. With a text 13 high the icon sets the body height, and the client height is
  // 10 + 32 + 10 + 26 + 10 = 88.
  const int clientWidth = std::max<int>(textLeft + text.cx + Margin, ButtonWidth + 2 * Margin);
  const int clientHeight = Margin + bodyHeight + Margin + ButtonHeight + Margin;

  HWND icon = CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE | SS_ICON, Margin, Margin, IconSize,
                              IconSize, box, reinterpret_cast<HMENU>(IconId), instance, nullptr);
  SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, IconOf(args.Kind))), 0);
  // A short text stands level with the middle of the icon.
  const int textTop = Margin + (bodyHeight - text.cy) / 2;
  // SS_OWNERDRAW makes the static send WM_DRAWITEM to the box, where the identifier picks it out.
  // The string is still stored as the window text, from which DrawBoxText reads it back.
  HWND label = CreateWindowExW(0, L"STATIC", args.Text.c_str(), WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | SS_NOPREFIX,
                               textLeft, textTop, text.cx, text.cy, box, reinterpret_cast<HMENU>(TextId),
                               instance, nullptr);
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

  RegisterToxButton(instance);
  // A local is enough here: the creation messages that carry this pointer are handled before
  // CreateWindowExW returns.
  ToxButtonCreate create{OkButtonLook(), true};
  HWND ok = CreateWindowExW(0, ToxButtonClass, PictureBoxOkCaption, WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                            (clientWidth - ButtonWidth) / 2, clientHeight - Margin - ButtonHeight, ButtonWidth,
                            ButtonHeight, box, reinterpret_cast<HMENU>(IDOK), instance, &create);
  SendMessageW(ok, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

  // The sizes so far are client sizes. The frame and caption are added according to the styles the
  // box really has, and the centring uses the full window size.
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(box, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(box, GWL_EXSTYLE));
  RECT frame{0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  SetWindowPos(box, HWND_TOP, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOACTIVATE);
  SetFocus(ok);
}

// The text is drawn as it was measured; a static of its own would not break a long path.
void DrawBoxText(const DRAWITEMSTRUCT& item) {
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0));
  HGDIOBJ old = SelectObject(item.hDC, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, RGB(0, 0, 0));
  // The extra character is room for the terminating null that GetWindowTextW writes. For "abc" the
  // buffer holds 4, the call returns 3, and the resize drops the null again.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(item.hwndItem)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(item.hwndItem, text.data(), static_cast<int>(text.size()))));
  RECT r = item.rcItem;
  DrawTextW(item.hDC, text.c_str(), -1, &r, TextFormat);
  SelectObject(item.hDC, old);
}

// Exceptions are caught here because they must not travel through the system's dialog code that
// calls this procedure.
INT_PTR CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    switch (message) {
      case WM_INITDIALOG:
        Layout(box, *reinterpret_cast<const BoxArgs*>(lParam));
        return FALSE;  // the focus is set
      case WM_COMMAND:
        // Esc and the close box end the box as its one button does.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(box, IDOK);
        return TRUE;
      case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item.CtlID != static_cast<UINT>(TextId)) return FALSE;
        DrawBoxText(item);
        return TRUE;
      }
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLORDLG:
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 0));
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
        // For the control colour messages a dialog procedure returns the brush itself instead of a
        // handled flag. A system colour brush belongs to the system and is not deleted.
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
      default:
        return FALSE;
    }
  } catch (...) {
    ReportException();
    return FALSE;
  }
}

// A disabled active window is already blocked, for instance by another modal box, so it is passed
// over for the main window. With no main window either, the box has no owner.
HWND BoxOwner() {
  HWND active = GetActiveWindow();
  if (active && IsWindowEnabled(active)) return active;
  Form* mainForm = Application::Instance().MainForm();
  return mainForm ? mainForm->Handle() : nullptr;
}

}  // namespace

void PictureMessageBox(MessageKind kind, std::string_view text) {
  // An empty template: the box lays itself out in pixels when it starts.
  struct alignas(DWORD) Template {
    // The system reads three words right behind the header: menu, window class and title. Zeros
    // mean no menu, the standard dialog class and no title, and the zero item count means no
    // controls. The template must be aligned on a DWORD.
    DLGTEMPLATE Dialog;
    WORD Menu, Class, Title;
  } tmpl{};
  // Without DS_SETFONT no font data has to follow the title word. WS_SYSMENU supplies the close
  // box, which arrives in BoxProc as IDCANCEL.
  tmpl.Dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  tmpl.Dialog.dwExtendedStyle = WS_EX_DLGMODALFRAME;
  const BoxArgs args{kind, Widen(WithCrLf(text))};
  const INT_PTR result = DialogBoxIndirectParamW(Application::Instance().ModuleInstance(), &tmpl.Dialog,
                                                 BoxOwner(), BoxProc, reinterpret_cast<LPARAM>(&args));
  // BoxProc ends the box only with IDOK, which is 1, so -1 and 0 can only mean that the dialog did
  // not start.
  if (result == -1 || result == 0) Application::Instance().MessageBox(kind, text);
}

}  // namespace chronoset::ui
