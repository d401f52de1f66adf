/*
 * Implements the window class of a push button that draws itself completely. ButtonProc passes
 * messages to HandleButtonMessage, which allocates a ButtonState at WM_NCCREATE, keeps it in the
 * window's GWLP_USERDATA slot and deletes it at WM_NCDESTROY. Mouse, key and focus messages change
 * flags in that state and invalidate the window; Paint later turns the flags into a picture. A
 * completed press reaches the parent as WM_COMMAND with BN_CLICKED. RegisterToxButton has to run
 * before a window of the class can be created.
 */
#include "ui/ToxButton.h"

#include <memory>
#include <string>

#include "ui/Forms.h"
#include "ui/WinText.h"

namespace chronoset::ui {

namespace {

// Owned by its window. It owns the three bitmaps but not Font, which belongs to whoever sent
// WM_SETFONT. It must not be copied, as two destructors would then delete the same bitmaps.
struct ButtonState {
  ButtonLook Look;
  bool Default = false;
  HFONT Font = nullptr;
  HBITMAP Up = nullptr, Down = nullptr, Disabled = nullptr;
  bool Tracking = false;   // the mouse button went down on us
  bool SpaceDown = false;  // the space bar went down while we had the focus
  bool Pushed = false;     // drawn pressed

  ~ButtonState() {
    for (HBITMAP bitmap : {Up, Down, Disabled}) {
      if (bitmap) DeleteObject(bitmap);
    }
  }
};

// Null until WM_NCCREATE has stored the state and again once WM_NCDESTROY has cleared it.
ButtonState* StateOf(HWND window) {
  return reinterpret_cast<ButtonState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Null for a missing name or a failed load; Paint and DrawPicture treat both as no picture. The
// zero sizes keep the bitmap's own dimensions.
HBITMAP LoadPicture(HINSTANCE instance, const char* name) {
  if (!name) return nullptr;
  return static_cast<HBITMAP>(
      LoadImageW(instance, Widen(name).c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

BOOL CALLBACK RepaintButton(HWND window, LPARAM) {
  if (IsToxButton(window)) InvalidateRect(window, nullptr, FALSE);
  return TRUE;
}

// The default frame follows the focus, so every button of the window may need repainting.
void RepaintButtonsOf(HWND window) {
  EnumChildWindows(GetAncestor(window, GA_ROOT), RepaintButton, 0);
}

// Focus in an edit field or list gives false, so the default button keeps its frame while the user
// types there.
bool FocusOnOtherButton(HWND window) {
  HWND focus = GetFocus();
  return focus && focus != window && IsToxButton(focus) &&
         GetAncestor(focus, GA_ROOT) == GetAncestor(window, GA_ROOT);
}

// With OK as Default and focus in an edit field, OK wears the frame. Tabbing to Cancel moves it to
// Cancel, if both have FocusDefault set.
bool WearsDefaultFrame(HWND window, const ButtonState& state) {
  if (!state.Look.FocusDefault) return false;
  if (GetFocus() == window) return true;
  return state.Default && !FocusOnOtherButton(window);
}

// right and bottom are exclusive, as FillRect defines them. System colour brushes belong to
// Windows and must not be deleted.
void Fill(HDC dc, int left, int top, int right, int bottom, int colour) {
  const RECT r{left, top, right, bottom};
  FillRect(dc, &r, GetSysColorBrush(colour));
}

void Frame(HDC dc, const RECT& r, int colour) {
  FrameRect(dc, &r, GetSysColorBrush(colour));
}

// The outline of the default button and of the 3.1 look is black in every colour scheme.
void BlackFrame(HDC dc, const RECT& r) { FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))); }

void BlackFill(HDC dc, int left, int top, int right, int bottom) {
  const RECT r{left, top, right, bottom};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

// Two lines of `width` along the top and left, two along the bottom and right.
void Bevel(HDC dc, const RECT& r, int topLeft, int bottomRight, int width) {
  // The bottom and right lines come last and take the shared corners. For a 75 by 25 rectangle at
  // the origin, the first pass draws the top line over x 0 to 73 and the bottom line over x 0 to
  // 74.
  for (int i = 0; i < width; ++i) {
    Fill(dc, r.left + i, r.top + i, r.right - 1 - i, r.top + i + 1, topLeft);
    Fill(dc, r.left + i, r.top + i, r.left + i + 1, r.bottom - 1 - i, topLeft);
    Fill(dc, r.left + i, r.bottom - 1 - i, r.right - i, r.bottom - i, bottomRight);
    Fill(dc, r.right - 1 - i, r.top + i, r.right - i, r.bottom - i, bottomRight);
  }
}

// Returns the shift of the face's contents.
int DrawWin95Frame(HDC dc, RECT r, bool pushed, bool defaultFrame) {
  if (defaultFrame) {
    BlackFrame(dc, r);
    InflateRect(&r, -1, -1);
  }
  if (pushed) {
    Frame(dc, r, COLOR_BTNSHADOW);
    return 1;
  }
  Bevel(dc, r, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, 1);
  InflateRect(&r, -1, -1);
  Bevel(dc, r, COLOR_3DLIGHT, COLOR_BTNSHADOW, 1);
  return 0;
}

// Follows the contract of DrawWin95Frame, but a pressed face shifts its contents by 2 pixels
// instead of 1.
int DrawWin31Frame(HDC dc, RECT r, bool pushed, bool defaultFrame) {
  // A black outline whose corner pixels stay face-coloured.
  BlackFill(dc, r.left + 1, r.top, r.right - 1, r.top + 1);
  BlackFill(dc, r.left + 1, r.bottom - 1, r.right - 1, r.bottom);
  BlackFill(dc, r.left, r.top + 1, r.left + 1, r.bottom - 1);
  BlackFill(dc, r.right - 1, r.top + 1, r.right, r.bottom - 1);
  InflateRect(&r, -1, -1);
  if (defaultFrame) {
    BlackFrame(dc, r);
    InflateRect(&r, -1, -1);
  }
  if (pushed) {
    Fill(dc, r.left, r.top, r.right, r.top + 1, COLOR_BTNSHADOW);
    Fill(dc, r.left, r.top, r.left + 1, r.bottom, COLOR_BTNSHADOW);
    return 2;
  }
  Bevel(dc, r, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, 2);
  return 0;
}

void DrawPicture(HDC dc, HBITMAP bitmap, const ButtonState& state, SIZE extent, int shift) {
  BITMAP info{};
  if (!bitmap || !GetObjectW(bitmap, sizeof info, &info)) return;
  // With PictureX -6, a 20 pixel wide picture on an 80 pixel button starts at 80 - 6 - 20 = 54, or
  // at 55 when pressed in the Win95 look.
  const int x = PlaceAlong(state.Look.PictureX, info.bmWidth, extent.cx) + shift;
  const int y = PlaceAlong(state.Look.PictureY, info.bmHeight, extent.cy) + shift;
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, bitmap);
  TransparentBlt(dc, x, y, info.bmWidth, info.bmHeight, source, 0, 0, info.bmWidth, info.bmHeight,
                 state.Look.TransparentColor);
  // The bitmap has to leave this DC, since it can be selected into only one at a time and is
  // selected again at the next paint.
  SelectObject(source, old);
  DeleteDC(source);
}

void Paint(HWND window, HDC target) {
  // Dereferenced unchecked: the callers get here only after HandleButtonMessage has found a state.
  const ButtonState& state = *StateOf(window);
  RECT client;
  GetClientRect(window, &client);
  const SIZE extent{client.right, client.bottom};
  HDC dc = CreateCompatibleDC(target);
  // Made from target, not dc: a new memory DC holds a monochrome bitmap, and a canvas compatible
  // with it would lose the colours.
  HBITMAP canvas = CreateCompatibleBitmap(target, extent.cx, extent.cy);
  HGDIOBJ oldCanvas = SelectObject(dc, canvas);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));

  const bool enabled = IsWindowEnabled(window);
  const bool focused = GetFocus() == window;
  const bool defaultFrame = WearsDefaultFrame(window, state);
  const int shift = state.Look.Style == ButtonStyle::Win95
                        ? DrawWin95Frame(dc, client, state.Pushed, defaultFrame)
                        : DrawWin31Frame(dc, client, state.Pushed, defaultFrame);

  // Up is the fallback, so a disabled or pressed button without its own picture still shows one.
  HBITMAP picture = state.Up;
  if (!enabled && state.Disabled) picture = state.Disabled;
  if (enabled && state.Pushed && state.Down) picture = state.Down;
  DrawPicture(dc, picture, state, extent, shift);

  const std::wstring caption = Widen(ReadText(window));
  HGDIOBJ oldFont = SelectObject(dc, state.Font ? state.Font : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  RECT text{0, 0, 0, 0};
  const UINT format = DT_SINGLELINE | DT_LEFT | DT_TOP;
  // Measuring from an empty rectangle at the origin leaves the caption's width in text.right and
  // its height in text.bottom, which PlaceAlong then takes as sizes.
  DrawTextW(dc, caption.c_str(), -1, &text, format | DT_CALCRECT);
  OffsetRect(&text, PlaceAlong(state.Look.TextX, text.right, extent.cx) + shift,
             PlaceAlong(state.Look.TextY, text.bottom, extent.cy) + shift);
  if (enabled) {
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(dc, caption.c_str(), -1, &text, format);
  } else {
    // The highlight copy, one pixel down and right, must be drawn first so that the shadow copy
    // lies over it and the caption looks engraved.
    RECT etched = text;
    OffsetRect(&etched, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextW(dc, caption.c_str(), -1, &etched, format);
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    DrawTextW(dc, caption.c_str(), -1, &text, format);
  }
  if (focused && state.Look.FocusOutline) {
    RECT outline = client;
    // The Win95 outline stays at a fixed inset from the edges, while the 3.1 outline surrounds the
    // caption and so moves with it when pressed.
    if (state.Look.Style == ButtonStyle::Win95) {
      InflateRect(&outline, -4, -4);
    } else {
      outline = text;
      InflateRect(&outline, 2, 1);
    }
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    DrawFocusRect(dc, &outline);
  }
  SelectObject(dc, oldFont);

  BitBlt(target, 0, 0, extent.cx, extent.cy, dc, 0, 0, SRCCOPY);
  // The canvas must be deselected before it can be deleted.
  SelectObject(dc, oldCanvas);
  DeleteObject(canvas);
  DeleteDC(dc);
}

// The early return spares a repaint for each mouse move that does not cross the button's edge.
void SetPushed(HWND window, ButtonState& state, bool pushed) {
  if (state.Pushed == pushed) return;
  state.Pushed = pushed;
  InvalidateRect(window, nullptr, FALSE);
}

// The parent handles the click before this returns and may destroy the button, so callers make it
// their last step and touch no state afterwards.
void Click(HWND window) {
  SendMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), BN_CLICKED),
               reinterpret_cast<LPARAM>(window));
}

LRESULT HandleButtonMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    // The unique_ptr frees the state if loading a picture throws; from release on, the window owns
    // it.
    auto state = std::make_unique<ButtonState>();
    if (const auto* args = static_cast<const ToxButtonCreate*>(create->lpCreateParams)) {
      state->Look = args->Look;
      state->Default = args->Default;
    }
    state->Up = LoadPicture(create->hInstance, state->Look.PictureUp);
    state->Down = LoadPicture(create->hInstance, state->Look.PictureDown);
    state->Disabled = LoadPicture(create->hInstance, state->Look.PictureDisabled);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state.release()));
    // The default handling stores the caption that Paint later reads back.
    return DefWindowProcW(window, message, wParam, lParam);
  }
  ButtonState* state = StateOf(window);
  // Some messages, such as WM_GETMINMAXINFO, arrive before WM_NCCREATE.
  if (!state) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_NCDESTROY:
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      delete state;
      return 0;
    case WM_ERASEBKGND:
      // Paint covers the whole client area from its canvas, so erasing first would only cause
      // flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      Paint(window, dc);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_PRINTCLIENT:
      Paint(window, reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_SETFONT:
      state->Font = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(state->Font);
    case WM_SETTEXT: {
      const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
      InvalidateRect(window, nullptr, FALSE);
      return result;
    }
    case WM_ENABLE:
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_SETFOCUS:
      RepaintButtonsOf(window);
      return 0;
    case WM_KILLFOCUS:
      // Losing the focus cancels a space bar press without a click. A mouse press goes on, as it
      // depends on the capture.
      state->SpaceDown = false;
      if (!state->Tracking) SetPushed(window, *state, false);
      RepaintButtonsOf(window);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_BUTTON | (WearsDefaultFrame(window, *state) ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case WM_LBUTTONDOWN:
    // CS_DBLCLKS turns the second of two quick presses into this message; handling it alike makes
    // both count.
    case WM_LBUTTONDBLCLK:
      if (GetFocus() != window) SetFocus(window);
      SetCapture(window);
      state->Tracking = true;
      SetPushed(window, *state, true);
      return 0;
    case WM_MOUSEMOVE:
      if (state->Tracking) {
        RECT client;
        GetClientRect(window, &client);
        // Under capture the mouse may be left of or above the button, so the coordinates are
        // signed: 0xFFFB means -5, not 65531.
        const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        SetPushed(window, *state, PtInRect(&client, at));
      }
      return 0;
    case WM_LBUTTONUP:
      if (state->Tracking) {
        // Must be read before ReleaseCapture, which sends WM_CAPTURECHANGED at once and thereby
        // clears Tracking and normally Pushed.
        const bool inside = state->Pushed;
        ReleaseCapture();
        if (inside) Click(window);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Also reached when another window takes the capture, which ends the press without a click.
      // A space bar still held keeps the button down.
      state->Tracking = false;
      SetPushed(window, *state, state->SpaceDown);
      return 0;
    case WM_KEYDOWN:
      // Bit 30 is set on auto-repeat, so a held space bar starts one press only.
      if (wParam == VK_SPACE && !(lParam & 0x40000000) && !state->Tracking) {
        state->SpaceDown = true;
        SetPushed(window, *state, true);
        return 0;
      }
      break;
    case WM_KEYUP:
      if (wParam == VK_SPACE && state->SpaceDown) {
        state->SpaceDown = false;
        SetPushed(window, *state, false);
        Click(window);
        return 0;
      }
      break;
    case BM_CLICK:
      if (IsWindowEnabled(window)) Click(window);
      return 0;
    case BM_GETSTATE:
      return (state->Pushed ? BST_PUSHED : 0) | (GetFocus() == window ? BST_FOCUS : 0);
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    return HandleButtonMessage(window, message, wParam, lParam);
  } catch (...) {
    // An exception must not unwind through the Windows code that called this procedure.
    ReportException();
    return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

void RegisterToxButton(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  if (GetClassInfoExW(instance, ToxButtonClass, &wc)) return;
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = ButtonProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = ToxButtonClass;
  RegisterClassExW(&wc);
}

bool IsToxButton(HWND window) {
  wchar_t name[16];
  // A longer class name is cut to 15 characters, which still cannot equal the 9 of ToxButtonClass.
  return GetClassNameW(window, name, 16) && lstrcmpW(name, ToxButtonClass) == 0;
}

}  // namespace chronoset::ui
