/*
 * Draws and drives two owner-drawn controls, a combo box of drives and a list box of directories,
 * on top of the platform's own. RegisterFileControls must run before their windows are created,
 * and Attach then ties each object to its window and fills it. The parent window passes its
 * messages to ParentMessage, which picks out those of its own control and turns them into drawing
 * or a change of drive or directory. The combo box keeps its entries itself and reports a change
 * through OnChange; the directory list leaves the directory to a model and copies the model's
 * items into the window after each move.
 */
#include "ui/FileCtrl.h"

#include <winnetwk.h>

#include <algorithm>
#include <optional>

#include "ui/WinText.h"

namespace chronoset::ui {

namespace {

// The platform's own procedures, stored at registration; the two class procedures below pass every
// message on to them.
WNDPROC comboBaseProc = nullptr;
WNDPROC listBaseProc = nullptr;

LRESULT CALLBACK DriveComboProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(comboBaseProc, window, message, wParam, lParam);
}

LRESULT CALLBACK DirectoryListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(listBaseProc, window, message, wParam, lParam);
}

// Our class under the platform's control, so the class name says which component it is.
void Superclass(HINSTANCE instance, const wchar_t* base, const wchar_t* name, WNDPROC proc, WNDPROC& baseProc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // A class already registered is left alone, so registering twice does no harm and the stored
  // base procedure stays.
  if (GetClassInfoExW(instance, name, &wc)) return;
  if (!GetClassInfoExW(nullptr, base, &wc)) return;
  // Stored before the class is registered, because the first message to a new window already needs
  // it.
  baseProc = wc.lpfnWndProc;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  // Without this flag the class belongs to the given instance instead of being shared across the
  // process.
  wc.style &= ~CS_GLOBALCLASS;
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

// --- pictures, drawn with plain GDI calls --------------------------------------------------

constexpr COLORREF Black = RGB(0, 0, 0), White = RGB(255, 255, 255), Grey = RGB(128, 128, 128),
                   Silver = RGB(192, 192, 192), Yellow = RGB(255, 255, 0), Olive = RGB(128, 128, 0),
                   Green = RGB(0, 160, 0), DarkBlue = RGB(0, 0, 128);

// Right and bottom lie outside the filled area, as FillRect has it: from x + 3 to x + 13 is ten
// pixels.
void Box(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  const RECT r{left, top, right, bottom};
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// A filled rectangle with a one-pixel black outline.
void FramedBox(HDC dc, int left, int top, int right, int bottom, COLORREF fill) {
  Box(dc, left, top, right, bottom, Black);
  Box(dc, left + 1, top + 1, right - 1, bottom - 1, fill);
}

void FilledPolygon(HDC dc, const POINT* points, int count, COLORREF fill) {
  HBRUSH brush = CreateSolidBrush(fill);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  Polygon(dc, points, count);
  // The old pen and brush go back first, since a brush still selected into a device context must
  // not be deleted.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(brush);
}

// 16 x 12, with (x, y) its top-left corner.
void DrawDrivePicture(HDC dc, int x, int y, UINT type) {
  switch (type) {
    case DRIVE_REMOVABLE:  // a disk drive with its slot and lever
      FramedBox(dc, x, y + 3, x + 16, y + 10, Silver);
      Box(dc, x + 3, y + 5, x + 13, y + 6, Black);
      Box(dc, x + 12, y + 7, x + 14, y + 8, Grey);
      break;
    case DRIVE_FIXED:  // a disk with its light
      FramedBox(dc, x, y + 3, x + 16, y + 10, Silver);
      Box(dc, x + 1, y + 8, x + 15, y + 9, Grey);
      Box(dc, x + 11, y + 5, x + 14, y + 7, Green);
      break;
    case DRIVE_CDROM: {  // a disc
      HBRUSH brush = CreateSolidBrush(Silver);
      HGDIOBJ oldBrush = SelectObject(dc, brush);
      HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
      Ellipse(dc, x + 2, y, x + 14, y + 12);
      // The hole is painted white, the same as the item's background; the black pen is still
      // selected and outlines it.
      SelectObject(dc, GetStockObject(WHITE_BRUSH));
      Ellipse(dc, x + 6, y + 4, x + 10, y + 8);
      SelectObject(dc, oldPen);
      SelectObject(dc, oldBrush);
      DeleteObject(brush);
      break;
    }
    case DRIVE_RAMDISK:  // a memory chip with its legs
      // The legs stand at x + 2, x + 4 and so on to x + 12, each one pixel wide. The chip is drawn
      // over them afterwards, so only two pixels show above it and two below.
      for (int leg = 0; leg < 6; ++leg) {
        Box(dc, x + 2 + leg * 2, y + 1, x + 3 + leg * 2, y + 11, Grey);
      }
      FramedBox(dc, x + 1, y + 3, x + 15, y + 9, Green);
      break;
    case DRIVE_REMOTE:  // a disk on a cable
      FramedBox(dc, x, y + 1, x + 16, y + 7, Silver);
      Box(dc, x + 11, y + 3, x + 14, y + 5, Green);
      Box(dc, x + 7, y + 7, x + 9, y + 10, Black);
      Box(dc, x + 1, y + 10, x + 15, y + 12, Black);
      break;
    default:
      break;
  }
}

// 16 x 13, with (x, y) its top-left corner.
void DrawFolderPicture(HDC dc, int x, int y, bool open) {
  const POINT tab[] = {{x + 1, y + 2}, {x + 6, y + 2}, {x + 7, y + 3}, {x + 7, y + 4}, {x + 1, y + 4}};
  FilledPolygon(dc, tab, 5, open ? Olive : Yellow);
  FramedBox(dc, x, y + 3, x + 14, y + 13, open ? Olive : Yellow);
  if (open) {
    const POINT front[] = {{x + 3, y + 6}, {x + 16, y + 6}, {x + 13, y + 12}, {x, y + 12}};
    FilledPolygon(dc, front, 4, Yellow);
  } else {
    Box(dc, x + 1, y + 4, x + 13, y + 5, White);
  }
}

// The item's face: white, or the highlight behind the text when selected.
void DrawItemText(HDC dc, const RECT& item, int textLeft, const std::wstring& text, bool selected, bool focused) {
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  // The box is four pixels wider than the text, two on either side, and stops at the item's edge.
  // With the text at 20 and 30 pixels wide it runs from 20 to 54.
  RECT textRect{textLeft, item.top, std::min<LONG>(item.right, textLeft + extent.cx + 4), item.bottom};
  if (selected) {
    FillRect(dc, &textRect, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else {
    SetTextColor(dc, Black);
  }
  SetBkMode(dc, TRANSPARENT);
  RECT inner = textRect;
  inner.left += 2;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inner,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
  if (focused) DrawFocusRect(dc, &textRect);
}

// The caller names the two messages, since combo and list boxes use different ones for length and
// text.
std::wstring ItemTextOf(HWND window, UINT getLength, UINT getText, UINT index) {
  const LRESULT length = SendMessageW(window, getLength, index, 0);
  if (length <= 0) return {};
  // The control writes a terminator after the text, so there is room for one more character, which
  // the resize takes off again.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(window, getText, index, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

std::string Lower(std::wstring text) {
  if (!text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
  return Narrow(text);
}

// The volume label, or nothing when the volume cannot be asked (a drive without its medium).
std::optional<std::string> VolumeLabel(const std::wstring& root) {
  wchar_t label[MAX_PATH + 1] = {};
  // No system box asking for a medium while the list is made.
  const UINT former = SetErrorMode(SEM_FAILCRITICALERRORS);
  // A volume without a label succeeds and gives an empty string, which the caller can tell from a
  // volume that could not be asked.
  const BOOL ok = GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0);
  // The error mode holds for the whole process, so the former one is put back at once.
  SetErrorMode(former);
  if (!ok) return std::nullopt;
  return Lower(label);
}

std::string NetworkName(wchar_t letter) {
  // The connection is looked up by the bare device name such as "F:", without the backslash of a
  // root path.
  const wchar_t local[] = {letter, L':', L'\0'};
  wchar_t name[MAX_PATH + 1] = {};
  DWORD length = MAX_PATH + 1;
  if (WNetGetConnectionW(local, name, &length) != NO_ERROR) return {};
  return Lower(name);
}

std::string DriveDirectoryOf(char letter) {
  const wchar_t drive[] = {static_cast<wchar_t>(letter), L':', L'\0'};
  wchar_t path[MAX_PATH + 1] = {};
  // A drive letter and colon alone resolve to the current directory on that drive, not to its
  // root.
  const DWORD length = GetFullPathNameW(drive, MAX_PATH + 1, path, nullptr);
  // The drive alone: its change goes where the platform keeps the drive, or fails. Never its root.
  if (length == 0 || length > MAX_PATH) return std::string{letter, ':'};
  return Narrow(path);
}

}  // namespace

void RegisterFileControls(HINSTANCE instance) {
  Superclass(instance, L"COMBOBOX", DriveComboBoxClass, DriveComboProc, comboBaseProc);
  Superclass(instance, L"LISTBOX", DirectoryListBoxClass, DirectoryListProc, listBaseProc);
}

bool MeasureFileControlItem(const FileControlMetrics& metrics, MEASUREITEMSTRUCT& measure) {
  if (measure.CtlType == ODT_COMBOBOX) {
    // The item number -1 stands for the closed field of the combo box, which has a height of its
    // own.
    measure.itemHeight = measure.itemID == static_cast<UINT>(-1) ? metrics.DriveFieldHeight : metrics.DriveItemHeight;
    return true;
  }
  if (measure.CtlType == ODT_LISTBOX) {
    measure.itemHeight = metrics.DirItemHeight;
    return true;
  }
  return false;
}

// --- TDriveComboBox --------------------------------------------------------------------------

void TDriveComboBox::Attach(HWND window, const FileControlMetrics& metrics) {
  handle_ = window;
  // Here too -1 means the field, while 0 sets the height of the rows in the list.
  SendMessageW(window, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), metrics.DriveFieldHeight);
  SendMessageW(window, CB_SETITEMHEIGHT, 0, metrics.DriveItemHeight);
  // The height a combo box is made with is its dropped-down height.
  RECT r;
  GetWindowRect(window, &r);
  // A window 22 high with 8 rows of 16 becomes 22 + 128 + 2 = 152 high; the width and position
  // stay.
  SetWindowPos(window, nullptr, 0, 0, r.right - r.left,
               (r.bottom - r.top) + metrics.DriveListItems * metrics.DriveItemHeight + 2,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  BuildList();
  // Filling the box has cleared its selection, so this selects the held drive even though the
  // letter is the same, and OnChange runs.
  SetDrive(drive_);
}

// Row i of the box and entries_[i] must describe the same drive: selection and drawing both index
// entries_ by the row number. A drive therefore goes into both or neither, and the box must keep
// the rows in the order they are added.
void TDriveComboBox::BuildList() {
  entries_.clear();
  SendMessageW(handle_, CB_RESETCONTENT, 0, 0);
  const DWORD present = GetLogicalDrives();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // Bit 0 stands for A, so C is tested with 1 << 2, which is 4.
    if ((present & (1u << (letter - 'A'))) == 0) continue;
    const std::wstring root{static_cast<wchar_t>(letter), L':', L'\\'};
    const UINT type = GetDriveTypeW(root.c_str());
    // Removable drives are not asked for a label, so making the list does not touch them.
    const bool labelled = type == DRIVE_FIXED || type == DRIVE_CDROM || type == DRIVE_RAMDISK || type == DRIVE_REMOTE;
    const std::optional<std::string> label = labelled ? VolumeLabel(root) : std::nullopt;
    const std::string network = type == DRIVE_REMOTE ? NetworkName(root[0]) : std::string();
    const auto text = DriveEntryText(letter, type, label, network);
    if (!text) continue;
    SendMessageW(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(*text).c_str()));
    entries_.push_back({letter, type});
  }
}

int TDriveComboBox::IndexOf(char letter) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (SameLetter(entries_[i].Letter, letter)) return static_cast<int>(i);
  }
  return -1;
}

void TDriveComboBox::SetDrive(char letter) {
  const bool selected = SendMessageW(handle_, CB_GETCURSEL, 0, 0) >= 0;
  // The same letter is ignored only while a row is selected; after ShowNoDrive or a refill it has
  // to go through.
  if (selected && SameLetter(letter, drive_)) return;
  drive_ = LowerAscii(letter);
  if (const int index = IndexOf(drive_); index >= 0) SendMessageW(handle_, CB_SETCURSEL, index, 0);
  if (OnChange) OnChange();
}

// Holds a letter without selecting a row or calling OnChange. A later SetDrive with that very
// letter still takes effect, because nothing is selected.
void TDriveComboBox::ShowNoDrive(char held) {
  drive_ = held;
  SendMessageW(handle_, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

// Returns true when the message came from this combo box and needs no further handling by the
// parent.
bool TDriveComboBox::ParentMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!handle_) return false;
  if (message == WM_DRAWITEM) {
    const auto& draw = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (draw.hwndItem != handle_) return false;
    DrawItem(draw);
    return true;
  }
  if (message == WM_COMMAND && reinterpret_cast<HWND>(lParam) == handle_) {
    if (HIWORD(wParam) == CBN_SELCHANGE) {
      const LRESULT index = SendMessageW(handle_, CB_GETCURSEL, 0, 0);
      // The box has already moved its selection here while drive_ still holds the former letter,
      // so SetDrive can see whether the drive really changed. Setting the selection from code
      // sends no such notification, so this does not call itself again.
      if (index >= 0 && static_cast<std::size_t>(index) < entries_.size()) SetDrive(entries_[index].Letter);
    }
    return true;
  }
  return false;
}

void TDriveComboBox::DrawItem(const DRAWITEMSTRUCT& draw) const {
  HDC dc = draw.hDC;
  const RECT& r = draw.rcItem;
  Box(dc, r.left, r.top, r.right, r.bottom, White);
  // Without a valid row, as in a field with no selection, only the background and the focus frame
  // are drawn.
  if (draw.itemID == static_cast<UINT>(-1) || draw.itemID >= entries_.size()) {
    if (draw.itemState & ODS_FOCUS) DrawFocusRect(dc, &r);
    return;
  }
  const int pictureTop = r.top + (r.bottom - r.top - 12) / 2;
  DrawDrivePicture(dc, r.left + 2, pictureTop, entries_[draw.itemID].Type);
  // The text starts at 20: two pixels of margin, the 16 of the picture and two more.
  DrawItemText(dc, r, r.left + 20, ItemTextOf(handle_, CB_GETLBTEXTLEN, CB_GETLBTEXT, draw.itemID),
               (draw.itemState & ODS_SELECTED) != 0, (draw.itemState & ODS_FOCUS) != 0);
}

// --- TDirectoryListBox -----------------------------------------------------------------------

TDirectoryListBox::TDirectoryListBox(FileServices& files, std::function<std::string(char)> driveDir)
    : model_(files, driveDir ? std::move(driveDir) : DriveDirectoryOf) {
  // The model is loaded before any window exists; Attach shows what it holds by then.
  model_.Load();
}

void TDirectoryListBox::Attach(HWND window) {
  handle_ = window;
  Fill();
}

void TDirectoryListBox::SetDirLabel(HWND label) {
  label_ = label;
  UpdateLabel();
}

void TDirectoryListBox::SetDirectory(const std::string& path) {
  Move([&] { model_.SetDirectory(path); });
}

void TDirectoryListBox::SetDrive(char letter) {
  // Choosing the drive already shown leaves the current directory as it is.
  if (SameLetter(letter, Drive())) return;
  Move([&] { model_.SetDrive(letter); });
}

// Changes the model through the given function and then brings the window and the label into line
// with it. If the function throws, the display is refreshed only when the directory did change,
// and the exception goes on to the caller.
template <class F>
void TDirectoryListBox::Move(F move) {
  // This must be a copy, as the model's own value may change during the move.
  const std::string former = model_.Directory();
  try {
    move();
  } catch (...) {
    // Entered but not listed: the list has moved all the same.
    if (model_.Directory() != former) {
      Fill();
      UpdateLabel();
    }
    throw;
  }
  Fill();
  UpdateLabel();
}

void TDirectoryListBox::Fill() {
  // Before Attach only the model moves; the window is filled later.
  if (!handle_) return;
  // Drawing is held back while the rows are replaced, so the list does not flicker; the whole list
  // is repainted at the end.
  SendMessageW(handle_, WM_SETREDRAW, FALSE, 0);
  SendMessageW(handle_, LB_RESETCONTENT, 0, 0);
  for (const DirItem& item : model_.Items()) {
    SendMessageW(handle_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(item.Text).c_str()));
  }
  SendMessageW(handle_, LB_SETCURSEL, model_.DirectoryIndex(), 0);
  SendMessageW(handle_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(handle_, nullptr, TRUE);
}

void TDirectoryListBox::OpenHighlighted() {
  const LRESULT index = SendMessageW(handle_, LB_GETCURSEL, 0, 0);
  if (index < 0 || static_cast<std::size_t>(index) >= model_.Items().size()) return;
  // The path is copied out, because the move may replace the items and a reference into them would
  // then dangle.
  const std::string path = model_.Items()[index].Path;
  SetDirectory(path);
}

void TDirectoryListBox::UpdateLabel() {
  if (!label_) return;
  RECT client;
  GetClientRect(label_, &client);
  HDC dc = GetDC(label_);
  // A fresh device context holds the system font, so the label's own is selected; otherwise the
  // widths measured would not match what the label draws.
  HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label_, WM_GETFONT, 0, 0)));
  const TextWidth width = [dc](const std::string& text) {
    const std::wstring wide = Widen(text);
    SIZE extent{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &extent);
    return static_cast<int>(extent.cx);
  };
  const std::string shown = MinimizePath(model_.Directory(), client.right - client.left, width);
  SelectObject(dc, oldFont);
  ReleaseDC(label_, dc);
  WriteText(label_, shown);
}

// Returns whether the message was for this list; only then is result set, as the value the
// parent's window procedure has to give back.
bool TDirectoryListBox::ParentMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (!handle_) return false;
  switch (message) {
    case WM_DRAWITEM: {
      const auto& draw = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (draw.hwndItem != handle_) return false;
      DrawItem(draw);
      result = TRUE;
      return true;
    }
    case WM_COMMAND:
      if (reinterpret_cast<HWND>(lParam) != handle_) return false;
      result = 0;
      // Other notifications from the list are taken without action: moving the highlight alone
      // does not change the directory.
      if (HIWORD(wParam) == LBN_DBLCLK) OpenHighlighted();
      return true;
    // A list box sends this only if it was created with the style LBS_WANTKEYBOARDINPUT.
    case WM_VKEYTOITEM:
      if (reinterpret_cast<HWND>(lParam) != handle_) return false;
      if (LOWORD(wParam) == VK_RETURN) {
        result = -2;  // done with it
        OpenHighlighted();
      } else {
        result = -1;  // the list's own handling
      }
      return true;
    default:
      return false;
  }
}

void TDirectoryListBox::DrawItem(const DRAWITEMSTRUCT& draw) const {
  HDC dc = draw.hDC;
  const RECT& r = draw.rcItem;
  Box(dc, r.left, r.top, r.right, r.bottom, White);
  // Rows are drawn from the model and not from the text in the list box, so Fill has to follow
  // each change of the model.
  const auto& items = model_.Items();
  if (draw.itemID == static_cast<UINT>(-1) || draw.itemID >= items.size()) {
    if (draw.itemState & ODS_FOCUS) DrawFocusRect(dc, &r);
    return;
  }
  const DirItem& item = items[draw.itemID];
  // Each level is indented by 7 pixels: at level 2 the picture starts at 2 + 14 = 16 and the text
  // at 34.
  const int left = r.left + 2 + item.Level * 7;
  // The picture is centred by its height of 13: in a row of 17 it starts two pixels down.
  DrawFolderPicture(dc, left, r.top + (r.bottom - r.top - 13) / 2, item.Open);
  DrawItemText(dc, r, left + 18, Widen(item.Text), (draw.itemState & ODS_SELECTED) != 0,
               (draw.itemState & ODS_FOCUS) != 0);
}

}  // namespace chronoset::ui
