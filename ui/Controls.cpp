#include "ui/Controls.h"

#include <iterator>
#include <new>
#include <string>
#include <utility>

namespace chronoset::ui {

namespace {

// Our names for the platform's classes: the class name says which component a window is.
struct Superclass {
  const wchar_t* Base;
  const wchar_t* Name;
  WNDPROC BaseProc = nullptr;
};

Superclass superclasses[] = {
    {L"EDIT", L"TEdit"},         {L"STATIC", L"TLabel"},  {L"BUTTON", L"TCheckBox"},
    {L"BUTTON", L"TGroupBox"},   {L"COMBOBOX", L"TComboBox"}, {L"LISTBOX", L"TListBox"},
};

// Edit fields and lists carry a border: sunken, or with Ctl3D off a flat line.
bool HasEdge(const ControlDesc& desc) {
  return desc.Class == ControlClass::Edit || desc.Class == ControlClass::ListBox;
}

constexpr std::size_t LabelIndex = 1, GroupBoxIndex = 3;

// A label that sizes itself keeps its left and top and takes the caption's width in its font
// (the accelerator's ampersand not counted) and the font's line height, so no letter is cut
// whatever font or screen resolution the text comes out in.
void FitLabelToCaption(HWND label) {
  HDC dc = GetDC(label);
  if (!dc) return;  // the label keeps the table's size
  const auto font = reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0));
  HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
  const int length = GetWindowTextLengthW(label);
  std::wstring caption(static_cast<std::size_t>(length) + 1, L'\0');
  caption.resize(static_cast<std::size_t>(GetWindowTextW(label, caption.data(), length + 1)));
  if (caption.empty()) caption = L" ";  // an empty label keeps a line's height
  UINT flags = DT_CALCRECT | DT_SINGLELINE | DT_LEFT;
  if (GetWindowLongW(label, GWL_STYLE) & SS_NOPREFIX) flags |= DT_NOPREFIX;
  RECT text{};
  TEXTMETRICW metrics{};
  const bool measured = DrawTextW(dc, caption.c_str(), -1, &text, flags) != 0 && GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  if (!measured) return;
  // A face made bold by the platform inks its overhang beyond the text's extent.
  SetWindowPos(label, nullptr, 0, 0, text.right - text.left + metrics.tmOverhang, metrics.tmHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The form hands a label its AutoSize setting as the creation parameter; the label refits
// whenever its caption or font changes.
LRESULT LabelMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, WNDPROC base) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    const bool autoSize = create->lpCreateParams && *static_cast<const bool*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, autoSize);
  }
  const LRESULT result = CallWindowProcW(base, window, message, wParam, lParam);
  if ((message == WM_SETTEXT || message == WM_SETFONT) && GetWindowLongPtrW(window, GWLP_USERDATA)) {
    FitLabelToCaption(window);
  }
  return result;
}

// A group box paints its frame and caption only; within a form that clips its children the
// face below would stay unpainted, so the box fills it, and what it holds takes the form's colours.
LRESULT GroupBoxMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, WNDPROC base) {
  switch (message) {
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(window, &r);
      const auto brush = reinterpret_cast<HBRUSH>(
          SendMessageW(GetParent(window), WM_CTLCOLORSTATIC, wParam, reinterpret_cast<LPARAM>(window)));
      FillRect(reinterpret_cast<HDC>(wParam), &r, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return SendMessageW(GetParent(window), message, wParam, lParam);
    default:
      return CallWindowProcW(base, window, message, wParam, lParam);
  }
}

template <std::size_t N>
LRESULT CALLBACK SuperclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if constexpr (N == GroupBoxIndex) {
    return GroupBoxMessage(window, message, wParam, lParam, superclasses[N].BaseProc);
  } else if constexpr (N == LabelIndex) {
    return LabelMessage(window, message, wParam, lParam, superclasses[N].BaseProc);
  } else {
    return CallWindowProcW(superclasses[N].BaseProc, window, message, wParam, lParam);
  }
}

template <std::size_t... N>
constexpr WNDPROC ProcOf(std::size_t index, std::index_sequence<N...>) {
  constexpr WNDPROC procs[] = {SuperclassProc<N>...};
  return procs[index];
}

constexpr wchar_t BevelClass[] = L"TBevel";

void PaintBevel(HWND window, HDC dc) {
  const auto* look = reinterpret_cast<const BevelLook*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  RECT r;
  GetClientRect(window, &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  if (!look) return;
  const int first = look->Raised ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW;
  const int second = look->Raised ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT;
  auto line = [dc](int left, int top, int right, int bottom, int colour) {
    const RECT part{left, top, right, bottom};
    FillRect(dc, &part, GetSysColorBrush(colour));
  };
  switch (look->Shape) {
    case BevelShape::TopLine:
      line(0, 0, r.right, 1, first);
      line(0, 1, r.right, 2, second);
      break;
    case BevelShape::BottomLine:
      line(0, r.bottom - 2, r.right, r.bottom - 1, first);
      line(0, r.bottom - 1, r.right, r.bottom, second);
      break;
    case BevelShape::Box:
      line(0, 0, r.right, 1, first);
      line(0, 0, 1, r.bottom, first);
      line(0, r.bottom - 1, r.right, r.bottom, second);
      line(r.right - 1, 0, r.right, r.bottom, second);
      break;
  }
}

LRESULT CALLBACK BevelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      if (create->lpCreateParams) {
        auto* look = new (std::nothrow) BevelLook(*static_cast<const BevelLook*>(create->lpCreateParams));
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(look));
      }
      break;
    }
    case WM_NCDESTROY:
      delete reinterpret_cast<BevelLook*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      break;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      PaintBevel(window, dc);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void RegisterControlClasses(HINSTANCE instance) {
  static bool registered = false;
  if (registered) return;
  registered = true;
  constexpr std::size_t count = std::size(superclasses);
  for (std::size_t i = 0; i < count; ++i) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExW(nullptr, superclasses[i].Base, &wc)) continue;
    superclasses[i].BaseProc = wc.lpfnWndProc;
    wc.lpfnWndProc = ProcOf(i, std::make_index_sequence<count>{});
    wc.hInstance = instance;
    wc.style &= ~CS_GLOBALCLASS;
    wc.lpszClassName = superclasses[i].Name;
    RegisterClassExW(&wc);
  }
  WNDCLASSEXW bevel{};
  bevel.cbSize = sizeof bevel;
  bevel.lpfnWndProc = BevelProc;
  bevel.hInstance = instance;
  bevel.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  bevel.lpszClassName = BevelClass;
  RegisterClassExW(&bevel);
  RegisterToxButton(instance);
}

const wchar_t* WindowClassOf(ControlClass controlClass) {
  switch (controlClass) {
    case ControlClass::Edit: return L"TEdit";
    case ControlClass::Label: return L"TLabel";
    case ControlClass::CheckBox: return L"TCheckBox";
    case ControlClass::Bevel: return BevelClass;
    case ControlClass::GroupBox: return L"TGroupBox";
    case ControlClass::Button: return ToxButtonClass;
    case ControlClass::ComboBox: return L"TComboBox";
    case ControlClass::ListBox: return L"TListBox";
  }
  return L"STATIC";
}

DWORD StyleOf(const ControlDesc& desc) {
  DWORD style = WS_CHILD | WS_VISIBLE | desc.Style;
  if (HasEdge(desc) && !desc.Ctl3D) style |= WS_BORDER;
  switch (desc.Class) {
    case ControlClass::Edit: style |= ES_LEFT | ES_AUTOHSCROLL; break;
    // A label grown into a field beside it stays behind the field (the form puts labels
    // at the bottom), so the field's text is never painted over.
    case ControlClass::Label:
      style |= SS_LEFTNOWORDWRAP | WS_CLIPSIBLINGS | (desc.ShowAccelChar ? 0 : SS_NOPREFIX);
      break;
    case ControlClass::CheckBox: style |= BS_AUTOCHECKBOX; break;
    case ControlClass::GroupBox: style |= BS_GROUPBOX; break;
    case ControlClass::ComboBox: style |= WS_VSCROLL; break;
    case ControlClass::ListBox: style |= WS_VSCROLL | LBS_NOTIFY; break;
    case ControlClass::Bevel:
    case ControlClass::Button: break;
  }
  return style;
}

DWORD ExStyleOf(const ControlDesc& desc) { return HasEdge(desc) && desc.Ctl3D ? WS_EX_CLIENTEDGE : 0; }

}  // namespace chronoset::ui
