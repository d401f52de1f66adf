// The preview window: what to take, which time, which stamps, and the list of every entry a run
// would take with its times now and after, computed on a thread of its own by the console's plan.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <tuple>
#include <vector>
#include <memory>
#include <string>
#include <thread>

#include "console/ConsoleJournal.h"
#include "console/ConsoleView.h"
#include "console/SwitchRun.h"
#include "engine/ChangeRun.h"
#include "engine/win32/Win32FileServices.h"
#include "engine/win32/WideText.h"
#include "ui/window/PreviewIds.h"
#include "ui/window/HistoryWindow.h"
#include "ui/window/PreviewRows.h"
#include "ui/window/WindowLook.h"
#include "ui/window/WindowChoices.h"

namespace {

using namespace chronoset;
using chronoset::win32::Narrow;
using chronoset::win32::Widen;
using namespace chronoset::ui::preview;
using namespace chronoset::ui;

constexpr int ListTop = 152;

// In tab order: each label just before its control, so that its mnemonic reaches it.
const ControlSpec Controls[] = {
    {IdNone, WC_STATICW, L"&Folder:", Label, 8, 8, 70, 23},
    {IdFolder, WC_EDITW, L"", WS_BORDER | ES_AUTOHSCROLL | Tab, 80, 8, 380, 23},
    {IdSubfolders, WC_BUTTONW, L"&Subfolders", Check, 470, 8, 120, 23},
    {IdNone, WC_STATICW, L"&Patterns:", Label, 8, 36, 70, 23},
    {IdPatterns, WC_EDITW, L"*.*", WS_BORDER | ES_AUTOHSCROLL | Tab, 80, 36, 130, 23},
    {IdNone, WC_STATICW, L"E&xclude:", Label, 220, 36, 60, 23},
    {IdExclusions, WC_EDITW, L"", WS_BORDER | ES_AUTOHSCROLL | Tab, 280, 36, 180, 23},
    {IdNone, WC_STATICW, L"&Entries:", Label, 470, 36, 55, 23},
    {IdEntries, WC_COMBOBOXW, L"", Drop, 525, 36, 110, 200},
    {IdNone, WC_STATICW, L"&Time from:", Label, 8, 64, 70, 23},
    {IdTimeFrom, WC_COMBOBOXW, L"", Drop, 80, 64, 200, 200},
    {IdNone, WC_STATICW, L"&Date:", Label, 290, 64, 40, 23},
    {IdDate, DATETIMEPICK_CLASSW, L"", DTS_SHORTDATECENTURYFORMAT | Tab, 330, 64, 110, 23},
    {IdNone, WC_STATICW, L"Ti&me:", Label, 450, 64, 40, 23},
    {IdTime, DATETIMEPICK_CLASSW, L"", DTS_TIMEFORMAT | Tab, 490, 64, 100, 23},
    {IdNone, WC_STATICW, L"S&hift:", Label, 600, 64, 40, 23},
    {IdShift, WC_EDITW, L"+1h", WS_BORDER | ES_AUTOHSCROLL | Tab, 640, 64, 80, 23},
    {IdNone, WC_STATICW, L"Set:", Label, 8, 92, 70, 23},
    {IdWrite, WC_BUTTONW, L"Last &write", Check, 80, 92, 100, 23},
    {IdCreation, WC_BUTTONW, L"&Creation", Check, 190, 92, 90, 23},
    {IdAccess, WC_BUTTONW, L"Last &access", Check, 290, 92, 110, 23},
    {IdPreview, WC_BUTTONW, L"Pre&view", BS_DEFPUSHBUTTON | Tab, 470, 90, 90, 27},
    {IdStop, WC_BUTTONW, L"St&op", BS_PUSHBUTTON | Tab | WS_DISABLED, 570, 90, 90, 27},
    {IdApply, WC_BUTTONW, L"Appl&y", BS_PUSHBUTTON | Tab | WS_DISABLED, 670, 90, 90, 27},
    {IdHistory, WC_BUTTONW, L"&Undo history...", BS_PUSHBUTTON | Tab, 770, 90, 110, 27},
    {IdNone, WC_STATICW, L"Show:", Label, 8, 120, 70, 23},
    {IdOnlyChanges, WC_BUTTONW, L"Only those that will chan&ge", Check, 80, 120, 200, 23},
    {IdOnlyProblems, WC_BUTTONW, L"Only the p&roblems", Check, 290, 120, 170, 23},
    {IdNone, WC_STATICW, L"Sort &by:", Label, 470, 120, 55, 23},
    {IdSortBy, WC_COMBOBOXW, L"", Drop, 525, 120, 160, 300},
    {IdCopyCommand, WC_BUTTONW, L"Copy as comma&nd", BS_PUSHBUTTON | Tab, 695, 118, 150, 27},
    {IdList, WC_LISTVIEWW, L"",
     LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | WS_BORDER | Tab, 8, ListTop, 0, 0, Anchor::Fill},
    {IdProgress, PROGRESS_CLASSW, L"", 0, 8, 0, 160, 18, Anchor::Bottom},
    {IdStatus, WC_STATICW, L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX, 176, 0, 0, 20, Anchor::Bottom},
};

const wchar_t* const EntryChoices[] = {L"Files", L"Folders", L"Both"};
// In TimeChoice's order.
const wchar_t* const TimeChoices[] = {L"The date and time below", L"Its own time, shifted", L"The date in its name",
                                      L"The date taken", L"Each folder from what it holds"};

struct Column {
  const wchar_t* Title;
  int Width;
};
// Each time now beside its new one; the write time, which changes most, first.
const Column Columns[] = {{L"Path", 260},      {L"Write now", 190},  {L"New write", 190},
                          {L"Source", 70},     {L"Warning", 220},    {L"Creation now", 190},
                          {L"New creation", 190}, {L"Access now", 190}, {L"New access", 190}};

constexpr UINT TimerId = 1;
constexpr UINT RunEndedMessage = WM_APP + 1;

std::wstring WarningOf(const ui::PreviewRow& row) {
  if (row.Result == EntryOutcome::NotChanged) {
    // Where no time could be given, the source says why, as the console's line does.
    if (row.Code == NoTimeToGive && !row.Detail.empty()) return Widen(row.Detail);
    std::string text = row.Code != 0 ? console::ReasonText(row.Code) : std::string();
    if (!row.Detail.empty()) text += text.empty() ? row.Detail : " (" + row.Detail + ")";
    return Widen(text.empty() ? "will not be changed" : text);
  }
  if (row.Rounded) return L"rounded to the volume's steps";
  return L"";
}

// The settings file's full path; empty where the user has no roaming data folder.
std::wstring SettingsPath() {
  wchar_t folder[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"APPDATA", folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return std::wstring(folder) + L"\\" + SettingsFile;
}

std::wstring Setting(const std::wstring& file, const wchar_t* key, const wchar_t* fallback) {
  wchar_t value[1024];
  GetPrivateProfileStringW(L"Window", key, fallback, value, 1024, file.c_str());
  return value;
}

int NumberSetting(const std::wstring& file, const wchar_t* key, int fallback) {
  return static_cast<int>(GetPrivateProfileIntW(L"Window", key, fallback, file.c_str()));
}

bool IsProblem(const ui::PreviewRow& row) { return !WarningOf(row).empty(); }

// Orders rows by a column: times and texts, an empty one first.
bool Before(const ui::PreviewRow& a, const ui::PreviewRow& b, int column) {
  switch (column) {
    case 0: return a.Path < b.Path;
    case 1: return a.Old.Write < b.Old.Write;
    case 2: return a.New.Write < b.New.Write;
    case 3: return a.Source < b.Source;
    case 4: return WarningOf(a) < WarningOf(b);
    case 5: return a.Old.Creation < b.Old.Creation;
    case 6: return a.New.Creation < b.New.Creation;
    case 7: return a.Old.Access < b.Old.Access;
    default: return a.New.Access < b.New.Access;
  }
}

class PreviewWindow {
 public:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<PreviewWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
      self = static_cast<PreviewWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      self->window_ = window;
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    return self != nullptr ? self->Handle(message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
  }

  explicit PreviewWindow(ui::StartedOn start) : start_(std::move(start)) {}
  ~PreviewWindow() {
    StopRun();
    if (font_ != nullptr) DeleteObject(font_);
  }
  HWND Window() const { return window_; }
  // Where the window was when it was last closed, where that is still on a screen.
  const std::optional<RECT>& Placement() const { return placement_; }

 private:
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_CREATE: Create(); return 0;
      case WM_SIZE: Layout(); return 0;
      case WM_DPICHANGED: {
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        ApplyFont();
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        Layout();
        return 0;
      }
      case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize = {Scale(640), Scale(360)};
        return 0;
      }
      case DM_GETDEFID: return MAKELONG(IdPreview, DC_HASDEFID);
      // Tab and the labels' letters move the focus with it, as in a dialog.
      case WM_NEXTDLGCTL: NextControl(window_, wParam, lParam != 0); return 0;
      case WM_COMMAND: Command(LOWORD(wParam), HIWORD(wParam)); return 0;
      case WM_NOTIFY: return Notify(reinterpret_cast<NMHDR*>(lParam));
      case WM_TIMER: Refresh(); return 0;
      case RunEndedMessage:
        if (wParam == serial_) Finished();
        return 0;
      case WM_CLOSE:
        // Not while a change is at work.
        if (!(Working() && applied_)) DestroyWindow(window_);
        return 0;
      case WM_DESTROY:
        StopRun();
        SaveSettings();
        PostQuitMessage(0);
        return 0;
      default: return DefWindowProcW(window_, message, wParam, lParam);
    }
  }

  int Scale(int pixels) const { return MulDiv(pixels, static_cast<int>(DpiOf(window_)), 96); }
  HWND Item(int id) const { return GetDlgItem(window_, id); }

  void Create() {
    CreateControls(window_, Controls);
    for (const wchar_t* text : EntryChoices) SendMessageW(Item(IdEntries), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(Item(IdEntries), CB_SETCURSEL, 0, 0);
    for (const wchar_t* text : TimeChoices) SendMessageW(Item(IdTimeFrom), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(Item(IdTimeFrom), CB_SETCURSEL, 0, 0);
    // As listed, then each column up and down, as a click on its header sorts it.
    SendMessageW(Item(IdSortBy), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"As listed"));
    for (const Column& column : Columns) {
      for (const wchar_t* way : {L"", L", descending"}) {
        const std::wstring text = std::wstring(column.Title) + way;
        SendMessageW(Item(IdSortBy), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
      }
    }
    SendMessageW(Item(IdSortBy), CB_SETCURSEL, 0, 0);
    SendMessageW(Item(IdWrite), BM_SETCHECK, BST_CHECKED, 0);
    SetWindowTextW(Item(IdFolder), Widen(start_.Folder).c_str());
    if (!start_.Patterns.empty()) SetWindowTextW(Item(IdPatterns), Widen(start_.Patterns).c_str());
    SetStatus(start_.Problem);
    HWND list = Item(IdList);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    for (int i = 0; i < static_cast<int>(std::size(Columns)); ++i) {
      LVCOLUMNW column{};
      column.mask = LVCF_TEXT | LVCF_WIDTH;
      column.pszText = const_cast<wchar_t*>(Columns[i].Title);
      column.cx = Scale(Columns[i].Width);
      ListView_InsertColumn(list, i, &column);
    }
    // The journal's warnings go to the error output, which the window reads back.
    HANDLE write = nullptr;
    if (CreatePipe(&errors_, &write, nullptr, 1 << 16)) SetStdHandle(STD_ERROR_HANDLE, write);
    LoadSettings();
    ApplyFont();
    EnableTimeFields();
    SetFocus(Item(IdFolder));
  }

  void ApplyFont() {
    HFONT old = font_;
    font_ = MessageFont(DpiOf(window_));
    SetControlsFont(window_, font_);
    if (old != nullptr) DeleteObject(old);
  }

  void Layout() { LayoutControls(window_, Controls); }

  void EnableTimeFields() {
    const auto time = static_cast<ui::TimeChoice>(SendMessageW(Item(IdTimeFrom), CB_GETCURSEL, 0, 0));
    EnableWindow(Item(IdDate), time == ui::TimeChoice::Typed);
    EnableWindow(Item(IdTime), time == ui::TimeChoice::Typed);
    EnableWindow(Item(IdShift), time == ui::TimeChoice::Shift);
  }

  void Command(int id, int code) {
    switch (id) {
      case IdPreview: StartPreview(); break;
      case IdApply: StartApply(); break;
      case IdCopyCommand: CopyCommand(); break;
      case IdHistory: OpenUndoHistory(GetModuleHandleW(nullptr), window_, {}); break;
      case IdOnlyChanges:
      case IdOnlyProblems: RebuildView(); break;
      case IdSortBy:
        if (code == CBN_SELCHANGE) {
          const auto index = static_cast<int>(SendMessageW(Item(IdSortBy), CB_GETCURSEL, 0, 0));
          sortColumn_ = index > 0 ? (index - 1) / 2 : -1;
          descending_ = index > 0 && (index - 1) % 2 == 1;
          ShowSortArrow();
          RebuildView();
        }
        break;
      case IdStop: StopRun(); break;
      // Escape stops a run first, and closes the window when none works.
      case IDCANCEL:
        if (!Working()) DestroyWindow(window_);
        else if (!applied_) StopRun();
        break;
      case IdTimeFrom:
        if (code == CBN_SELCHANGE) EnableTimeFields();
        break;
      default: break;
    }
  }

  std::wstring TextOf(int id) const {
    HWND control = Item(id);
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
  }
  bool Checked(int id) const { return SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

  ui::WindowChoices Choices() const {
    ui::WindowChoices choices;
    choices.Folder = Narrow(TextOf(IdFolder));
    choices.Subfolders = Checked(IdSubfolders);
    choices.Patterns = Narrow(TextOf(IdPatterns));
    choices.Exclusions = Narrow(TextOf(IdExclusions));
    choices.Entries = static_cast<ui::EntryChoice>(SendMessageW(Item(IdEntries), CB_GETCURSEL, 0, 0));
    choices.Time = static_cast<ui::TimeChoice>(SendMessageW(Item(IdTimeFrom), CB_GETCURSEL, 0, 0));
    SYSTEMTIME date{}, time{};
    DateTime_GetSystemtime(Item(IdDate), &date);
    DateTime_GetSystemtime(Item(IdTime), &time);
    choices.Year = date.wYear, choices.Month = date.wMonth, choices.Day = date.wDay;
    choices.Hour = time.wHour, choices.Minute = time.wMinute, choices.Second = time.wSecond;
    choices.Shift = Narrow(TextOf(IdShift));
    choices.Write = Checked(IdWrite);
    choices.Creation = Checked(IdCreation);
    choices.Access = Checked(IdAccess);
    return choices;
  }

  void SetStatus(const std::string& text) { SetWindowTextW(Item(IdStatus), Widen(text).c_str()); }

  void StartPreview() {
    StopRun();
    const ui::WindowChoices choices = Choices();
    // A folder read as a switch would change what the run does.
    if (choices.Folder.empty() || choices.Folder.front() == '/') {
      SetStatus("Choose a folder.");
      SetFocus(Item(IdFolder));
      return;
    }
    previewed_ = choices;
    StartRun(false);
  }

  // Sets what the last preview listed, with the choices it was made with.
  void StartApply() {
    if (!previewed_ || Working()) return;
    StopRun();
    StartRun(true);
  }

  void StartRun(bool apply) {
    const std::vector<std::string> items = ui::SwitchItems(*previewed_, !apply);
    const console::SwitchReading reading = console::ReadSwitches(items);
    if (reading.Error) {
      SetStatus(*reading.Error);
      return;
    }
    rows_ = std::make_shared<ui::PreviewRows>();
    applied_ = apply;
    RebuildView();
    SendMessageW(Item(IdProgress), PBM_SETPOS, 0, 0);
    SetStatus(apply ? "Setting ..." : "Listing ...");
    // A change ends where its batch ends, not on Stop.
    EnableWindow(Item(IdStop), !apply);
    EnableWindow(Item(IdApply), FALSE);
    // The end of a run stopped before this one must not end this one.
    ++serial_;
    thread_ = std::thread([rows = rows_, items, switches = reading.Value, apply, window = window_, serial = serial_,
                           errors = errors_] {
      try {
        Run(*rows, items, switches, apply, errors);
      } catch (const ui::RunStopped&) {
        rows->EndWith("Stopped: the list holds what was listed until then.");
      } catch (const std::exception& error) {
        rows->EndWith(std::string("Broken off: ") + error.what() + ".");
      } catch (...) {
        rows->EndWith("Broken off.");
      }
      PostMessageW(window, RunEndedMessage, serial, 0);
    });
    SetTimer(window_, TimerId, 100, nullptr);
  }

  // On the run's thread. A change writes its journal as CHRONCL's does, so that CHRONCL /U undoes it.
  static void Run(ui::PreviewRows& rows, const std::vector<std::string>& items, const console::Switches& switches,
                  bool apply, HANDLE errors) {
    win32::Win32FileServices files;
    auto planned = console::SwitchRun::Plan(switches, files);
    if (const console::Refusal* refusal = std::get_if<console::Refusal>(&planned)) {
      std::string text;
      for (const std::string& line : refusal->Lines) text += (text.empty() ? "" : " ") + line;
      rows.EndWith(text);
      return;
    }
    console::SwitchRun& plan = *std::get<std::unique_ptr<console::SwitchRun>>(planned);
    ChangeRun<Edition32> run(files, rows, plan.Text());
    run.ListOnly = !apply;
    if (!apply) {
      plan.Wire(run);
      run.BtnChangeClick(plan.Input());
      return;
    }
    console::ConsoleJournal journal(switches, items, run.State);
    if (const std::optional<std::string> refusal = journal.Open()) {
      rows.EndWith(*refusal);
      return;
    }
    run.Journal = journal.Journal();
    plan.Wire(run, [&journal](const std::string& path) { return journal.IsJournalOrItsFolder(path); });
    console::ConsoleStream err(STD_ERROR_HANDLE);
    try {
      run.BtnChangeClick(plan.Input());
    } catch (...) {
      journal.Finish(run.State.ChangedCount, false, false, err);
      throw;
    }
    journal.Finish(run.State.ChangedCount, !rows.Refused(), rows.Refused(), err);
    // What the journal could not say goes into the summary.
    if (const std::string warning = Drain(errors); !warning.empty()) rows.Note(warning);
  }

  // What was written to the error pipe, on one line.
  static std::string Drain(HANDLE pipe) {
    std::string text;
    DWORD waiting = 0;
    while (pipe != nullptr && PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
      char buffer[1024];
      DWORD read = 0;
      if (!ReadFile(pipe, buffer, std::min<DWORD>(waiting, sizeof buffer), &read, nullptr) || read == 0) break;
      text.append(buffer, read);
    }
    for (char& c : text) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  // A list stops at its next entry; a change is waited for, so that what it set stays recorded.
  void StopRun() {
    if (rows_ && !applied_) rows_->Stop();
    if (thread_.joinable()) thread_.join();
  }

  bool Working() const { return thread_.joinable() && rows_ && !rows_->Ended(); }

  void Refresh() {
    if (!rows_) return;
    if (rows_->Count() != viewedCount_) RebuildView();
    const auto [done, count] = rows_->Progress();
    SendMessageW(Item(IdProgress), PBM_SETRANGE32, 0, count > 0 ? count : 1);
    SendMessageW(Item(IdProgress), PBM_SETPOS, static_cast<WPARAM>(done), 0);
  }

  void Finished() {
    KillTimer(window_, TimerId);
    if (thread_.joinable()) thread_.join();
    RebuildView();
    Refresh();
    const std::int32_t count = rows_->Progress().second;
    SendMessageW(Item(IdProgress), PBM_SETRANGE32, 0, count > 0 ? count : 1);
    SendMessageW(Item(IdProgress), PBM_SETPOS, static_cast<WPARAM>(count > 0 ? count : 1), 0);
    InvalidateRect(Item(IdList), nullptr, FALSE);
    EnableWindow(Item(IdStop), FALSE);
    // Only a whole list can be applied, and only once.
    EnableWindow(Item(IdApply), !applied_ && rows_->Completed() && rows_->Count() > 0);
    if (GetFocus() == nullptr) SetFocus(Item(IdList));
    SetStatus(rows_->Message().value_or(""));
  }

  // The rows the filters let through, in the order of the sorted column.
  void RebuildView() {
    view_.clear();
    viewedCount_ = 0;
    if (rows_) {
      const bool onlyChanges = Checked(IdOnlyChanges), onlyProblems = Checked(IdOnlyProblems);
      rows_->VisitRows([&](const std::vector<ui::PreviewRow>& rows) {
        viewedCount_ = rows.size();
        for (std::size_t i = 0; i < rows.size(); ++i) {
          const bool changes = rows[i].Result == EntryOutcome::Changed || rows[i].Result == EntryOutcome::Listed;
          if ((onlyChanges && !changes) || (onlyProblems && !IsProblem(rows[i]))) continue;
          view_.push_back(i);
        }
        if (sortColumn_ < 0) return;
        std::stable_sort(view_.begin(), view_.end(), [&](std::size_t a, std::size_t b) {
          return descending_ ? Before(rows[b], rows[a], sortColumn_) : Before(rows[a], rows[b], sortColumn_);
        });
      });
    }
    ListView_SetItemCountEx(Item(IdList), static_cast<int>(view_.size()), LVSICF_NOSCROLL);
    InvalidateRect(Item(IdList), nullptr, FALSE);
  }

  void ShowSortArrow() {
    HWND header = ListView_GetHeader(Item(IdList));
    for (int i = 0; i < Header_GetItemCount(header); ++i) {
      HDITEMW item{};
      item.mask = HDI_FORMAT;
      Header_GetItem(header, i, &item);
      item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
      if (i == sortColumn_) item.fmt |= descending_ ? HDF_SORTDOWN : HDF_SORTUP;
      Header_SetItem(header, i, &item);
    }
  }

  // The CHRONCL line that sets what the list shows (or, before a list, what the choices say).
  void CopyCommand() {
    const std::wstring text = Widen(ui::CommandText(ui::SwitchItems(previewed_.value_or(Choices()), false)));
    if (!OpenClipboard(window_)) {
      SetStatus("The clipboard is in use: nothing was copied.");
      return;
    }
    EmptyClipboard();
    const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool copied = false;
    if (memory != nullptr) {
      std::memcpy(GlobalLock(memory), text.c_str(), bytes);
      GlobalUnlock(memory);
      copied = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
      if (!copied) GlobalFree(memory);
    }
    CloseClipboard();
    SetStatus(copied ? "Copied: " + Narrow(text) : std::string("Nothing was copied."));
  }

  // The last choices and size; a missing or damaged file leaves the defaults.
  void LoadSettings() {
    const std::wstring file = SettingsPath();
    if (file.empty() || GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    // What it was started on wins over what it remembers.
    if (start_.Folder.empty()) SetWindowTextW(Item(IdFolder), Setting(file, L"Folder", L"").c_str());
    if (start_.Patterns.empty()) SetWindowTextW(Item(IdPatterns), Setting(file, L"Patterns", L"*.*").c_str());
    SetWindowTextW(Item(IdExclusions), Setting(file, L"Exclude", L"").c_str());
    SetWindowTextW(Item(IdShift), Setting(file, L"Shift", L"+1h").c_str());
    const auto choose = [&](int id, const wchar_t* key, int count) {
      const int index = NumberSetting(file, key, 0);
      SendMessageW(Item(id), CB_SETCURSEL, index >= 0 && index < count ? index : 0, 0);
    };
    choose(IdEntries, L"Entries", static_cast<int>(std::size(EntryChoices)));
    choose(IdTimeFrom, L"TimeFrom", static_cast<int>(std::size(TimeChoices)));
    for (const auto& [id, key, fallback] : {std::tuple{IdSubfolders, L"Subfolders", 0}, std::tuple{IdWrite, L"Write", 1},
                                            std::tuple{IdCreation, L"Creation", 0}, std::tuple{IdAccess, L"Access", 0}}) {
      SendMessageW(Item(id), BM_SETCHECK, NumberSetting(file, key, fallback) != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    const RECT saved{NumberSetting(file, L"Left", 0), NumberSetting(file, L"Top", 0), NumberSetting(file, L"Right", 0),
                     NumberSetting(file, L"Bottom", 0)};
    // Only where it still lies on a screen.
    if (saved.right > saved.left && saved.bottom > saved.top &&
        MonitorFromRect(&saved, MONITOR_DEFAULTTONULL) != nullptr) {
      placement_ = saved;
    }
  }

  void SaveSettings() const {
    const std::wstring file = SettingsPath();
    if (file.empty()) return;
    CreateDirectoryW(file.substr(0, file.find_last_of(L'\\')).c_str(), nullptr);
    const auto put = [&](const wchar_t* key, const std::wstring& value) {
      WritePrivateProfileStringW(L"Window", key, value.c_str(), file.c_str());
    };
    put(L"Folder", TextOf(IdFolder));
    put(L"Patterns", TextOf(IdPatterns));
    put(L"Exclude", TextOf(IdExclusions));
    put(L"Shift", TextOf(IdShift));
    put(L"Entries", std::to_wstring(SendMessageW(Item(IdEntries), CB_GETCURSEL, 0, 0)));
    put(L"TimeFrom", std::to_wstring(SendMessageW(Item(IdTimeFrom), CB_GETCURSEL, 0, 0)));
    put(L"Subfolders", Checked(IdSubfolders) ? L"1" : L"0");
    put(L"Write", Checked(IdWrite) ? L"1" : L"0");
    put(L"Creation", Checked(IdCreation) ? L"1" : L"0");
    put(L"Access", Checked(IdAccess) ? L"1" : L"0");
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (GetWindowPlacement(window_, &placement)) {
      put(L"Left", std::to_wstring(placement.rcNormalPosition.left));
      put(L"Top", std::to_wstring(placement.rcNormalPosition.top));
      put(L"Right", std::to_wstring(placement.rcNormalPosition.right));
      put(L"Bottom", std::to_wstring(placement.rcNormalPosition.bottom));
    }
  }

  LRESULT Notify(NMHDR* header) {
    if (header->idFrom == IdList && header->code == LVN_COLUMNCLICK) {
      const int column = reinterpret_cast<NMLISTVIEW*>(header)->iSubItem;
      descending_ = column == sortColumn_ && !descending_;
      sortColumn_ = column;
      SendMessageW(Item(IdSortBy), CB_SETCURSEL, 1 + 2 * column + (descending_ ? 1 : 0), 0);
      ShowSortArrow();
      RebuildView();
      return 0;
    }
    if (header->idFrom == IdList && header->code == LVN_GETDISPINFOW && rows_) {
      auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
      if ((info->item.mask & LVIF_TEXT) == 0) return 0;
      const auto shown = static_cast<std::size_t>(info->item.iItem);
      if (shown >= view_.size()) return 0;
      const ui::PreviewRow row = rows_->Row(view_[shown]);
      std::wstring text;
      switch (info->item.iSubItem) {
        case 0: text = Widen(row.Path); break;
        case 1: text = LocalText(row.Old.Write); break;
        case 2: text = LocalText(row.New.Write); break;
        case 3: text = Widen(row.Source); break;
        case 4: text = WarningOf(row); break;
        case 5: text = LocalText(row.Old.Creation); break;
        case 6: text = LocalText(row.New.Creation); break;
        case 7: text = LocalText(row.Old.Access); break;
        case 8: text = LocalText(row.New.Access); break;
        default: break;
      }
      lstrcpynW(info->item.pszText, text.c_str(), info->item.cchTextMax);
    }
    return 0;
  }

  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  ui::StartedOn start_;
  std::shared_ptr<ui::PreviewRows> rows_;
  std::thread thread_;
  WPARAM serial_ = 0;
  bool applied_ = false;
  // The rows shown, by their index among the run's rows.
  std::vector<std::size_t> view_;
  std::size_t viewedCount_ = 0;
  int sortColumn_ = -1;
  bool descending_ = false;
  std::optional<RECT> placement_;
  // The choices the list was made with, which Apply sets.
  std::optional<ui::WindowChoices> previewed_;
  // The read end of the process's error output, where the journal says what went wrong.
  HANDLE errors_ = nullptr;
};

// Tab, the letters, Enter and Escape in whichever of the program's windows has the message.
int MessageLoop() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    HWND window = GetAncestor(message.hwnd, GA_ROOT);
    if (window != nullptr && IsDialogMessageW(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_DATE_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // Explorer's undo of a folder: the history alone, on that folder's newest run.
  if (const ui::UndoStart undo = ui::ReadUndoStart(Narrow(GetCommandLineW())); undo.Given) {
    return ui::OpenUndoHistory(instance, nullptr, undo) != nullptr ? MessageLoop() : 1;
  }
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> paths;
  for (int i = 1; arguments != nullptr && i < count; ++i) paths.push_back(Narrow(arguments[i]));
  if (arguments != nullptr) LocalFree(arguments);
  const ui::StartedOn start = ui::ReadStart(paths, [](const std::string& path) {
    const DWORD attributes = GetFileAttributesW(win32::ExtendedPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  });

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = PreviewWindow::Procedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, L"MAINICON");
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = WindowClassName;
  RegisterClassExW(&windowClass);
  PreviewWindow preview(start);
  HWND window = CreateWindowExW(WS_EX_CONTROLPARENT, windowClass.lpszClassName, L"Chronoset: preview and set times",
                                WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 900, 560, nullptr, nullptr,
                                instance, &preview);
  if (window == nullptr) return 1;
  // Made at 96 pixels per inch; the screen's may be more.
  const int dpi = static_cast<int>(DpiOf(window));
  RECT work{0, 0, 800, 600};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int width = std::min<int>(MulDiv(900, dpi, 96), work.right - work.left);
  const int height = std::min<int>(MulDiv(560, dpi, 96), work.bottom - work.top);
  if (const std::optional<RECT>& saved = preview.Placement()) {
    SetWindowPos(window, nullptr, saved->left, saved->top, saved->right - saved->left, saved->bottom - saved->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    SetWindowPos(window, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(window, show);
  return MessageLoop();
}
