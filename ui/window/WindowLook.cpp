#include "ui/window/WindowLook.h"

#include <commctrl.h>

#include <cwchar>

#include "engine/FileServices.h"

namespace chronoset::ui {

namespace {

constexpr int Margin = 8;
constexpr int BottomBar = 28;

}  // namespace

UINT DpiOf(HWND window) {
  using Getter = UINT(WINAPI*)(HWND);
  static const auto get =
      reinterpret_cast<Getter>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (get != nullptr) return get(window);
  HDC dc = GetDC(nullptr);
  const UINT dpi = static_cast<UINT>(GetDeviceCaps(dc, LOGPIXELSY));
  ReleaseDC(nullptr, dc);
  return dpi;
}

HFONT MessageFont(UINT dpi) {
  using ForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  static const auto forDpi =
      reinterpret_cast<ForDpi>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SystemParametersInfoForDpi")));
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (forDpi != nullptr && forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    return CreateFontIndirectW(&metrics.lfMessageFont);
  }
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

std::wstring LocalText(const std::optional<std::int64_t>& utc) { return LocalTextIn(nullptr, utc); }

std::wstring LocalTextIn(const TIME_ZONE_INFORMATION* zoneRules, const std::optional<std::int64_t>& utc) {
  if (!utc) return L"";
  const chronoset::FILETIME given = FileTimeOf(*utc);
  const ::FILETIME file{given.dwLowDateTime, given.dwHighDateTime};
  SYSTEMTIME universal, local;
  ::FILETIME universalFile, localFile;
  // Both sides of the offset in whole milliseconds, as the system times hold them: a fraction
  // below would take a minute off an offset east of UTC.
  if (!FileTimeToSystemTime(&file, &universal) || !SystemTimeToTzSpecificLocalTime(zoneRules, &universal, &local) ||
      !SystemTimeToFileTime(&universal, &universalFile) || !SystemTimeToFileTime(&local, &localFile)) {
    return L"?";
  }
  const std::int64_t offset =
      (TicksOf({localFile.dwLowDateTime, localFile.dwHighDateTime}) -
       TicksOf({universalFile.dwLowDateTime, universalFile.dwHighDateTime})) / 600'000'000;  // minutes
  wchar_t date[80] = L"", time[80] = L"", zone[24];
  GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, date, 80, nullptr);
  GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &local, nullptr, time, 80);
  const std::int64_t magnitude = offset < 0 ? -offset : offset;
  std::swprintf(zone, 24, L"UTC%lc%02d:%02d", offset < 0 ? L'-' : L'+', static_cast<int>(magnitude / 60),
                static_cast<int>(magnitude % 60));
  return std::wstring(date) + L" " + time + L" " + zone;
}

void AddColumns(HWND list, std::span<const ListColumn> columns) {
  ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  const int dpi = static_cast<int>(DpiOf(list));
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<wchar_t*>(columns[i].Title);
    column.cx = MulDiv(columns[i].Width, dpi, 96);
    ListView_InsertColumn(list, i, &column);
  }
}

void FitTimeColumns(HWND list, std::span<const ListColumn> columns) {
  HDC dc = GetDC(list);
  if (dc == nullptr) return;
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
  // Two-digit fields and an afternoon hour: as wide as the locale's times get.
  const std::wstring sample = LocalText(std::int64_t{126225107380000000});  // 2000-12-28 20:58:58 UTC
  SIZE size{};
  const bool measured = GetTextExtentPoint32W(dc, sample.c_str(), static_cast<int>(sample.size()), &size) != 0;
  SelectObject(dc, old);
  ReleaseDC(list, dc);
  if (!measured) return;
  const int needed = size.cx + MulDiv(16, static_cast<int>(DpiOf(list)), 96);
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    if (columns[i].Time && ListView_GetColumnWidth(list, i) < needed) ListView_SetColumnWidth(list, i, needed);
  }
}

void CreateControls(HWND window, std::span<const ControlSpec> controls) {
  for (const ControlSpec& spec : controls) {
    CreateWindowExW(0, spec.Class, spec.Text, WS_CHILD | WS_VISIBLE | spec.Style, 0, 0, 0, 0, window,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(spec.Id)), nullptr, nullptr);
  }
}

void LayoutControls(HWND window, std::span<const ControlSpec> controls) {
  const int dpi = static_cast<int>(DpiOf(window));
  const auto scale = [dpi](int pixels) { return MulDiv(pixels, dpi, 96); };
  RECT client;
  GetClientRect(window, &client);
  const int right = client.right - scale(Margin);
  const int bottom = client.bottom;
  HWND child = GetWindow(window, GW_CHILD);
  for (const ControlSpec& spec : controls) {
    if (child == nullptr) break;
    int left = scale(spec.Left), top = scale(spec.Top), width = scale(spec.Width), height = scale(spec.Height);
    switch (spec.Where) {
      case Anchor::Top: break;
      case Anchor::Fill: height = bottom - scale(BottomBar) - top; break;
      case Anchor::Bottom: top = bottom - scale(BottomBar) + scale(5); break;
    }
    if (spec.Width == 0) width = right - left;
    MoveWindow(child, left, top, width, height, TRUE);
    child = GetWindow(child, GW_HWNDNEXT);
  }
}

void SetControlsFont(HWND window, HFONT font) {
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
}

void NextControl(HWND window, WPARAM which, bool given) {
  HWND next = given ? reinterpret_cast<HWND>(which) : GetNextDlgTabItem(window, GetFocus(), which != 0);
  if (next == nullptr) return;
  SetFocus(next);
  if (!given && (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0) SendMessageW(next, EM_SETSEL, 0, -1);
}

}  // namespace chronoset::ui
