// What the windows of CHRONWIN share: their controls made from a table, laid out on the
// screen's scale in the system's message font, moved between as in a dialog, and times as the
// user's locale writes them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace chronoset::ui {

// Where a control stays when the window is resized.
enum class Anchor { Top, Fill, Bottom };

struct ControlSpec {
  int Id;  // -1: a label, which gives its mnemonic to the control after it
  const wchar_t* Class;
  const wchar_t* Text;
  DWORD Style;
  int Left, Top, Width, Height;  // at 96 pixels per inch; a width of 0 reaches the right edge
  Anchor Where = Anchor::Top;
};

inline constexpr DWORD Tab = WS_TABSTOP | WS_GROUP;
inline constexpr DWORD Label = SS_LEFT | SS_CENTERIMAGE;
inline constexpr DWORD Check = BS_AUTOCHECKBOX | Tab;
inline constexpr DWORD Drop = CBS_DROPDOWNLIST | WS_VSCROLL | Tab;

// Per-monitor scaling where the system has it, else the system's.
UINT DpiOf(HWND window);
HFONT MessageFont(UINT dpi);

// The table's controls, in its order, which is the tab order.
void CreateControls(HWND window, std::span<const ControlSpec> controls);
// Places them on the window's scale: a filling one down to the bar at the bottom, which holds
// the bottom ones.
void LayoutControls(HWND window, std::span<const ControlSpec> controls);
// Every control in the font; the one they had is the caller's to delete.
void SetControlsFont(HWND window, HFONT font);
// WM_NEXTDLGCTL: Tab and the labels' letters move the focus, as in a dialog; an edit field
// reached by Tab is selected.
void NextControl(HWND window, WPARAM which, bool given);

// A list's column; a time column is made as wide as the locale's times are in the list's font,
// which may be wider than the width given.
struct ListColumn {
  const wchar_t* Title;
  int Width;  // at 96 pixels per inch
  bool Time = false;
};
// Full-row selection and the columns, in their order.
void AddColumns(HWND list, std::span<const ListColumn> columns);
// After the list's font or scale changed: the time columns as wide as a time needs.
void FitTimeColumns(HWND list, std::span<const ListColumn> columns);

// A moment (UTC ticks) as the user's locale writes it, in the local time of its date, with that
// offset; empty for none.
std::wstring LocalText(const std::optional<std::int64_t>& utc);
// The same under the given zone's rules (none: the user's).
std::wstring LocalTextIn(const TIME_ZONE_INFORMATION* zoneRules, const std::optional<std::int64_t>& utc);

}  // namespace chronoset::ui
