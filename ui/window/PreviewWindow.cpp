// The preview window: what to take, which time, which stamps, and the list of every entry a run
// would take with its times now and after, computed on a thread of its own by the console's plan.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <tuple>
#include <vector>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "console/ConsoleJournal.h"
#include "console/ConsoleView.h"
#include "console/SwitchRun.h"
#include "engine/ChangeRun.h"
#include "engine/win32/Win32FileServices.h"
#include "engine/win32/WideText.h"
#include "ui/window/PreviewIds.h"
#include "ui/window/HandedPaths.h"
#include "ui/window/HistoryWindow.h"
#include "ui/window/PreviewRows.h"
#include "ui/window/SelectionStart.h"
#include "ui/window/WindowLook.h"
#include "ui/window/WindowChoices.h"

namespace {

using namespace chronoset;
using chronoset::win32::Narrow;
using chronoset::win32::Widen;
using namespace chronoset::ui::preview;
using namespace chronoset::ui;

constexpr int ListTop = 208;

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
    // The other letters are taken.
    {IdTodaysOffset, WC_BUTTONW, L"Local times with today's offset (&Q)", Check, 645, 36, 200, 23},
    {IdNone, WC_STATICW, L"&Time from:", Label, 8, 64, 70, 23},
    {IdTimeFrom, WC_COMBOBOXW, L"", Drop, 80, 64, 200, 300},
    {IdNone, WC_STATICW, L"&If none, then:", Label, 290, 64, 85, 23},
    {IdThen, WC_COMBOBOXW, L"", Drop, 375, 64, 190, 200},
    {IdNone, WC_STATICW, L"Layo&ut:", Label, 575, 64, 50, 23},
    {IdLayout, WC_EDITW, L"", WS_BORDER | ES_AUTOHSCROLL | Tab, 625, 64, 120, 23},
    {IdNone, WC_STATICW, L"&Date:", Label, 8, 92, 70, 23},
    {IdDate, DATETIMEPICK_CLASSW, L"", DTS_SHORTDATECENTURYFORMAT | Tab, 80, 92, 110, 23},
    {IdNone, WC_STATICW, L"Ti&me:", Label, 200, 92, 40, 23},
    {IdTime, DATETIMEPICK_CLASSW, L"", DTS_TIMEFORMAT | Tab, 240, 92, 100, 23},
    {IdNone, WC_STATICW, L"S&hift:", Label, 350, 92, 40, 23},
    {IdShift, WC_EDITW, L"+1h", WS_BORDER | ES_AUTOHSCROLL | Tab, 390, 92, 80, 23},
    {IdNone, WC_STATICW, L"Ad&just by:", Label, 480, 92, 60, 23},
    {IdSourceShift, WC_EDITW, L"", WS_BORDER | ES_AUTOHSCROLL | Tab, 540, 92, 80, 23},
    {IdMovieLocal, WC_BUTTONW, L"Movie headers in local time &zone", Check, 630, 92, 215, 23},
    {IdNone, WC_STATICW, L"Ta&ke from:", Label, 8, 120, 70, 23},
    {IdSourcePath, WC_EDITW, L"", WS_BORDER | ES_AUTOHSCROLL | Tab, 80, 120, 300, 23},
    {IdBrowse, WC_BUTTONW, L"Browse...", BS_PUSHBUTTON | Tab, 390, 119, 80, 25},
    {IdNone, WC_STATICW, L"&Last written since:", Label, 480, 120, 110, 23},
    {IdSince, WC_EDITW, L"", WS_BORDER | ES_AUTOHSCROLL | Tab, 590, 120, 90, 23},
    {IdNone, WC_STATICW, L"before:", Label, 690, 120, 45, 23},
    {IdBefore, WC_EDITW, L"", WS_BORDER | ES_AUTOHSCROLL | Tab, 735, 120, 90, 23},
    {IdNone, WC_STATICW, L"Set:", Label, 8, 148, 70, 23},
    {IdWrite, WC_BUTTONW, L"Last &write", Check, 80, 148, 100, 23},
    {IdCreation, WC_BUTTONW, L"&Creation", Check, 190, 148, 90, 23},
    {IdAccess, WC_BUTTONW, L"Last &access", Check, 290, 148, 110, 23},
    {IdPreview, WC_BUTTONW, L"Pre&view", BS_DEFPUSHBUTTON | Tab, 470, 146, 90, 27},
    {IdStop, WC_BUTTONW, L"St&op", BS_PUSHBUTTON | Tab | WS_DISABLED, 570, 146, 90, 27},
    {IdApply, WC_BUTTONW, L"Appl&y", BS_PUSHBUTTON | Tab | WS_DISABLED, 670, 146, 90, 27},
    {IdHistory, WC_BUTTONW, L"Undo history...", BS_PUSHBUTTON | Tab, 770, 146, 110, 27},
    {IdNone, WC_STATICW, L"Show:", Label, 8, 176, 70, 23},
    {IdOnlyChanges, WC_BUTTONW, L"Only those that will chan&ge", Check, 80, 176, 200, 23},
    {IdOnlyProblems, WC_BUTTONW, L"Only the p&roblems", Check, 290, 176, 170, 23},
    {IdNone, WC_STATICW, L"Sort &by:", Label, 470, 176, 55, 23},
    {IdSortBy, WC_COMBOBOXW, L"", Drop, 525, 176, 160, 300},
    {IdCopyCommand, WC_BUTTONW, L"Copy as comma&nd", BS_PUSHBUTTON | Tab, 695, 174, 150, 27},
    {IdList, WC_LISTVIEWW, L"",
     LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | WS_BORDER | Tab, 8, ListTop, 0, 0, Anchor::Fill},
    {IdProgress, PROGRESS_CLASSW, L"", 0, 8, 0, 160, 18, Anchor::Bottom},
    {IdStatus, WC_STATICW, L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX, 176, 0, 0, 20, Anchor::Bottom},
};

const wchar_t* const EntryChoices[] = {L"Files", L"Folders", L"Both"};
// In TimeChoice's order.
const wchar_t* const TimeChoices[] = {L"The date and time below", L"Its own time, shifted", L"The date in its name",
                                      L"The date taken", L"Each folder from what it holds", L"A reference file",
                                      L"Its sidecar", L"Its counterpart in another tree", L"A saved record"};
// In ThenChoice's order.
const wchar_t* const ThenChoices[] = {L"Nothing: it keeps its times", L"The date taken", L"The date in its name",
                                      L"The date taken, then its name"};

// Each time now beside its new one; the write time, which changes most, first.
const ui::ListColumn Columns[] = {{L"Path", 260},          {L"Write now", 190, true},  {L"New write", 190, true},
                                  {L"Source", 70},         {L"Warning", 220},          {L"Creation now", 190, true},
                                  {L"New creation", 190, true}, {L"Access now", 190, true}, {L"New access", 190, true}};

constexpr UINT TimerId = 1;
// A change of the choices lists again once they rest this long.
constexpr UINT DelayTimerId = 2;
constexpr UINT RecomputeDelay = 150;  // ms
constexpr UINT RunEndedMessage = WM_APP + 1;
constexpr UINT FirstRowMessage = WM_APP + 2;
// Giving the list its count costs Wine's list view some 35 ms, whatever the count (under 2 ms
// for the rest of a look): while a run adds rows, the count follows at most this often.
constexpr ULONGLONG CountEvery = 500;
constexpr std::size_t ListBatch = 64;

std::wstring WarningOf(const ui::PreviewRow& row) {
  if (row.Result == EntryOutcome::NotChanged) {
    if (const std::string_view change = ui::ChangeReasonText(row.Code); !change.empty()) return Widen(std::string(change));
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

// A change's journal that ends the change before a batch when Stop was asked: each batch is
// recorded and set whole, and what was set stays in the journal, undoable. The batch at work
// when Apply starts is the first.
class BatchStop : public RunJournal {
 public:
  BatchStop(RunJournal& journal, const ui::PreviewRows& rows) : journal_(journal), rows_(rows) {}
  void Record(const std::string& directory, const std::vector<TSearchRec>& files,
              const std::vector<NewTimes>& planned) override {
    if (!recording_) {
      if (flushed_ && rows_.StopAsked()) throw ui::RunStopped{};
      recording_ = true;
    }
    journal_.Record(directory, files, planned);
  }
  void Flush() override {
    journal_.Flush();
    recording_ = false;
    flushed_ = true;
  }
  void Stored(const std::string& directory, const std::vector<TSearchRec>& files,
              const std::vector<NewTimes>& stored) override {
    journal_.Stored(directory, files, stored);
  }
  bool IsJournalFile(const std::string& path) const override { return journal_.IsJournalFile(path); }
  bool TimesBeforeJournal(const std::string& path, TSearchRec& entry) const override {
    return journal_.TimesBeforeJournal(path, entry);
  }

 private:
  RunJournal& journal_;
  const ui::PreviewRows& rows_;
  bool recording_ = false, flushed_ = false;
};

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
    JoinRetired({});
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
        info->ptMinTrackSize = {Scale(640), Scale(420)};
        return 0;
      }
      case DM_GETDEFID: return MAKELONG(IdPreview, DC_HASDEFID);
      // Tab and the labels' letters move the focus with it, as in a dialog.
      case WM_NEXTDLGCTL: NextControl(window_, wParam, lParam != 0); return 0;
      case WM_COMMAND: Command(LOWORD(wParam), HIWORD(wParam)); return 0;
      case WM_NOTIFY: return Notify(reinterpret_cast<NMHDR*>(lParam));
      case WM_TIMER:
        if (wParam == DelayTimerId) StartPreview(false);
        else Refresh();
        return 0;
      case FirstRowMessage: Refresh(); return 0;
      case RunEndedMessage:
        if (wParam == serial_) Finished();
        else JoinRetired(wParam);
        return 0;
      case WM_CLOSE:
        // Not while a change is at work.
        if (!(Working() && applied_)) DestroyWindow(window_);
        return 0;
      case WM_DESTROY:
        KillTimer(window_, DelayTimerId);
        StopRun();
        JoinRetired({});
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
    for (const wchar_t* text : ThenChoices) SendMessageW(Item(IdThen), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(Item(IdThen), CB_SETCURSEL, 0, 0);
    // As listed, then each column up and down, as a click on its header sorts it.
    SendMessageW(Item(IdSortBy), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"As listed"));
    for (const ui::ListColumn& column : Columns) {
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
    AddColumns(list, Columns);
    // The journal's warnings go to the error output, which the window reads back.
    HANDLE write = nullptr;
    if (CreatePipe(&errors_, &write, nullptr, 1 << 16)) SetStdHandle(STD_ERROR_HANDLE, write);
    LoadSettings();
    ApplyFont();
    EnableTimeFields();
    SetFocus(Item(IdFolder));
    filled_ = true;
    // Started on a folder: its list at once.
    if (start_.Problem.empty() && GetWindowTextLengthW(Item(IdFolder)) > 0) StartPreview(false);
  }

  void ApplyFont() {
    HFONT old = font_;
    font_ = MessageFont(DpiOf(window_));
    SetControlsFont(window_, font_);
    FitTimeColumns(Item(IdList), Columns);
    if (old != nullptr) DeleteObject(old);
  }

  void Layout() { LayoutControls(window_, Controls); }

  void EnableTimeFields() {
    using ui::TimeChoice, ui::ThenChoice;
    const auto time = static_cast<TimeChoice>(SendMessageW(Item(IdTimeFrom), CB_GETCURSEL, 0, 0));
    const auto then = static_cast<ThenChoice>(SendMessageW(Item(IdThen), CB_GETCURSEL, 0, 0));
    const bool fromFile = time == TimeChoice::Name || time == TimeChoice::Taken || time == TimeChoice::Sidecar;
    const bool fromPath = time == TimeChoice::Reference || time == TimeChoice::Tree || time == TimeChoice::Record;
    EnableWindow(Item(IdDate), time == TimeChoice::Typed);
    EnableWindow(Item(IdTime), time == TimeChoice::Typed);
    EnableWindow(Item(IdShift), time == TimeChoice::Shift);
    EnableWindow(Item(IdThen), fromFile);
    EnableWindow(Item(IdLayout), ui::ReadsNames(time, then));
    EnableWindow(Item(IdMovieLocal), ui::ReadsTaken(time, then));
    EnableWindow(Item(IdSourceShift), ui::MovesSourceTime(time));
    EnableWindow(Item(IdTodaysOffset), ui::ReadsLocalTimes(time));
    EnableWindow(Item(IdSourcePath), fromPath);
    EnableWindow(Item(IdBrowse), fromPath);
  }

  // Any change of what the list is made from: the list so far no longer says what a run would do.
  void ChoicesChanged() {
    if (!filled_) return;
    // A change at work is never broken off; the list follows once it has ended.
    if (Working() && applied_) {
      changedWhileApplying_ = true;
      return;
    }
    RetireRun();
    EnableWindow(Item(IdApply), FALSE);
    EnableWindow(Item(IdStop), TRUE);
    SetStatus("Listing ...");
    delayed_ = true;
    SetTimer(window_, DelayTimerId, RecomputeDelay, nullptr);
  }

  // The system's open dialog: a file (the reference, a record) or a folder (the other tree).
  void Browse() {
    const auto time = static_cast<ui::TimeChoice>(SendMessageW(Item(IdTimeFrom), CB_GETCURSEL, 0, 0));
    IFileOpenDialog* dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) {
      SetStatus("The open dialog cannot be shown: type the path.");
      return;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR;
    if (time == ui::TimeChoice::Tree) options |= FOS_PICKFOLDERS;
    else options |= FOS_FILEMUSTEXIST;
    dialog->SetOptions(options);
    if (time == ui::TimeChoice::Record) {
      const COMDLG_FILTERSPEC types[] = {{L"Reports (*.csv; *.jsonl)", L"*.csv;*.jsonl"}};
      dialog->SetFileTypes(1, types);
    }
    if (SUCCEEDED(dialog->Show(window_))) {
      IShellItem* item = nullptr;
      PWSTR path = nullptr;
      if (SUCCEEDED(dialog->GetResult(&item)) && SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        SetWindowTextW(Item(IdSourcePath), path);
        CoTaskMemFree(path);
      }
      if (item != nullptr) item->Release();
    }
    dialog->Release();
  }

  void Command(int id, int code) {
    switch (id) {
      case IdPreview: StartPreview(true); break;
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
      case IdStop: StopOrForget(); break;
      // Escape stops a run first, and closes the window when none works.
      case IDCANCEL:
        if (!Working() && !delayed_) DestroyWindow(window_);
        else if (!applied_) StopOrForget();
        break;
      case IdBrowse: Browse(); break;
      case IdTimeFrom:
      case IdThen:
      case IdEntries:
        if (code == CBN_SELCHANGE) {
          EnableTimeFields();
          ChoicesChanged();
        }
        break;
      case IdFolder:
      case IdPatterns:
      case IdExclusions:
      case IdShift:
      case IdLayout:
      case IdSourcePath:
      case IdSince:
      case IdBefore:
      case IdSourceShift:
        if (code == EN_CHANGE) ChoicesChanged();
        break;
      case IdSubfolders:
      case IdWrite:
      case IdCreation:
      case IdAccess:
      case IdMovieLocal:
      case IdTodaysOffset:
        if (code == BN_CLICKED) ChoicesChanged();
        break;
      default: break;
    }
  }

  // Stop: the run at work ends, or the list the last change asked for is not made.
  void StopOrForget() {
    if (delayed_) {
      KillTimer(window_, DelayTimerId);
      delayed_ = false;
      if (!Working()) {
        EnableWindow(Item(IdStop), FALSE);
        SetStatus("Stopped: the list was made before the last change.");
      }
    }
    // A change ends after its batch, on its thread; its end comes as a message.
    if (Working() && applied_) rows_->Stop();
    else if (Working()) StopRun();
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
    choices.SourceShift = Narrow(TextOf(IdSourceShift));
    choices.MovieHeaderLocal = Checked(IdMovieLocal);
    choices.TodaysOffset = Checked(IdTodaysOffset);
    choices.Then = static_cast<ui::ThenChoice>(SendMessageW(Item(IdThen), CB_GETCURSEL, 0, 0));
    choices.SourcePath = Narrow(TextOf(IdSourcePath));
    choices.Layout = Narrow(TextOf(IdLayout));
    choices.Since = Narrow(TextOf(IdSince));
    choices.Before = Narrow(TextOf(IdBefore));
    choices.Write = Checked(IdWrite);
    choices.Creation = Checked(IdCreation);
    choices.Access = Checked(IdAccess);
    return choices;
  }

  void SetStatus(const std::string& text) { SetWindowTextW(Item(IdStatus), Widen(text).c_str()); }

  // `asked`: by the button, not by a change of the choices.
  void StartPreview(bool asked) {
    KillTimer(window_, DelayTimerId);
    delayed_ = false;
    RetireRun();
    const ui::WindowChoices choices = Choices();
    // A folder read as a switch would change what the run does.
    if (choices.Folder.empty() || choices.Folder.front() == '/') {
      ShowRefusal("Choose a folder.");
      if (asked) SetFocus(Item(IdFolder));
      return;
    }
    if (const std::string problem = ui::ChoiceProblem(choices); !problem.empty()) {
      ShowRefusal(problem);
      return;
    }
    previewed_ = choices;
    StartRun(false);
  }

  // No list: what the choices would do is not known.
  void ShowRefusal(const std::string& text) {
    rows_.reset();
    previewed_.reset();
    RebuildView();
    EnableWindow(Item(IdStop), FALSE);
    EnableWindow(Item(IdApply), FALSE);
    SetStatus(text);
  }

  // Sets what the last preview listed, the entries and times it showed.
  void StartApply() {
    if (!previewed_ || Working() || delayed_ || !rows_ || applied_) return;
    const std::shared_ptr<const ui::PreviewRows> listed = rows_;
    StopRun();
    // A list stopped by a change of a choice may still hold the files open, which would keep
    // them from the change: it ends at its next entry.
    JoinRetired(std::nullopt);
    StartRun(true, listed.get());
  }

  void StartRun(bool apply, const ui::PreviewRows* listed = nullptr) {
    const std::vector<std::string> items = ui::SwitchItems(*previewed_, !apply);
    const console::SwitchReading reading = console::ReadSwitches(items);
    if (reading.Error) {
      ShowRefusal(*reading.Error);
      return;
    }
    rows_ = listed != nullptr ? std::make_shared<ui::PreviewRows>(*listed, previewed_->Access)
                              : std::make_shared<ui::PreviewRows>();
    // The first rows at once, not at the next look.
    rows_->OnFirstRow([window = window_] { PostMessageW(window, FirstRowMessage, 0, 0); });
    applied_ = apply;
    RebuildView();
    SendMessageW(Item(IdProgress), PBM_SETPOS, 0, 0);
    SetStatus(apply ? "Setting ..." : "Listing ...");
    EnableWindow(Item(IdStop), TRUE);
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

  // On the run's thread. A change writes its journal as CHRONCL's does, so that CHRONCL /U undoes it;
  // it takes the entries as the list did, and gives each the times its row showed.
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
      // The first rows wait for the first batch's files to be opened; a list keeps no journal
      // to batch for.
      run.BatchSize = ListBatch;
      plan.Wire(run);
      run.BtnChangeClick(plan.Input());
      return;
    }
    console::ConsoleJournal journal(switches, items, run.State, "CHRONWIN.EXE");
    if (const std::optional<std::string> refusal = journal.Open()) {
      rows.EndWith(*refusal);
      return;
    }
    std::optional<BatchStop> stopping;
    if (RunJournal* written = journal.Journal()) run.Journal = &stopping.emplace(*written, rows);
    plan.Wire(run, [&journal](const std::string& path) { return journal.IsJournalOrItsFolder(path); });
    // Nothing is read again: the list's times are the ones set.
    run.ReadsContents = false;
    run.ExactTimes = [&rows, &run](const TSearchRec& entry, HFile) {
      return rows.Listed((entry.Attr & Attr::Directory) != 0 ? run.State.FileName + '\\' : run.State.FileName, entry);
    };
    console::ConsoleStream err(STD_ERROR_HANDLE);
    bool stopped = false;
    try {
      run.BtnChangeClick(plan.Input());
    } catch (const ui::RunStopped&) {
      stopped = true;
    } catch (...) {
      journal.Finish(run.State.ChangedCount, false, false, err);
      throw;
    }
    // A stopped change's journal has no end: its undo tells what the change had not reached.
    journal.Finish(run.State.ChangedCount, !stopped && !rows.Refused(), rows.Refused(), err);
    rows.EndChange(run.State.Counts(), stopped);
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

  // A list is stopped but not waited for (a tree or a record may still be being read): the
  // window answers at once, and the thread is joined when it says it has ended.
  void RetireRun() {
    KillTimer(window_, TimerId);
    if (!thread_.joinable()) return;
    if (applied_) {
      StopRun();
      return;
    }
    if (rows_) rows_->Stop();
    retired_.emplace_back(serial_, std::move(thread_));
    // Its end is no longer the window's.
    ++serial_;
  }

  // The retired run of `serial` (all of them: none) has ended, or is made to end.
  void JoinRetired(std::optional<WPARAM> serial) {
    for (auto it = retired_.begin(); it != retired_.end();) {
      if (serial && it->first != *serial) {
        ++it;
        continue;
      }
      it->second.join();
      it = retired_.erase(it);
    }
  }

  bool Working() const { return thread_.joinable() && rows_ && !rows_->Ended(); }

  void Refresh() {
    if (!rows_) return;
    const ULONGLONG now = GetTickCount64();
    if (rows_->Count() != viewedCount_ && (viewedCount_ == 0 || now - countedAt_ >= CountEvery)) {
      RebuildView();
      countedAt_ = now;
    }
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
    if (applied_ && changedWhileApplying_) {
      changedWhileApplying_ = false;
      ChoicesChanged();
    }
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
    HWND list = Item(IdList);
    if (ListView_GetItemCount(list) != static_cast<int>(view_.size())) {
      ListView_SetItemCountEx(list, static_cast<int>(view_.size()), LVSICF_NOSCROLL);
    }
    InvalidateRect(list, nullptr, FALSE);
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
    // What it was started on wins over what it remembers; a selection it could not take leaves
    // the folder empty rather than show another one as if it were the selection's.
    const bool refused = !start_.Problem.empty() && start_.Folder.empty();
    if (start_.Folder.empty() && !refused) SetWindowTextW(Item(IdFolder), Setting(file, L"Folder", L"").c_str());
    if (start_.Patterns.empty() && !refused) SetWindowTextW(Item(IdPatterns), Setting(file, L"Patterns", L"*.*").c_str());
    SetWindowTextW(Item(IdExclusions), Setting(file, L"Exclude", L"").c_str());
    SetWindowTextW(Item(IdShift), Setting(file, L"Shift", L"+1h").c_str());
    for (const auto& [id, key] : {std::pair{IdSourcePath, L"TakeFrom"}, std::pair{IdLayout, L"Layout"},
                                  std::pair{IdSince, L"Since"}, std::pair{IdBefore, L"Before"},
                                  std::pair{IdSourceShift, L"AdjustBy"}}) {
      SetWindowTextW(Item(id), Setting(file, key, L"").c_str());
    }
    const auto choose = [&](int id, const wchar_t* key, int count) {
      const int index = NumberSetting(file, key, 0);
      SendMessageW(Item(id), CB_SETCURSEL, index >= 0 && index < count ? index : 0, 0);
    };
    choose(IdEntries, L"Entries", static_cast<int>(std::size(EntryChoices)));
    choose(IdTimeFrom, L"TimeFrom", static_cast<int>(std::size(TimeChoices)));
    choose(IdThen, L"Then", static_cast<int>(std::size(ThenChoices)));
    for (const auto& [id, key, fallback] : {std::tuple{IdSubfolders, L"Subfolders", 0}, std::tuple{IdWrite, L"Write", 1},
                                            std::tuple{IdCreation, L"Creation", 0}, std::tuple{IdAccess, L"Access", 0},
                                            std::tuple{IdMovieLocal, L"MovieLocal", 0},
                                            std::tuple{IdTodaysOffset, L"TodaysOffset", 0}}) {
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
    put(L"Then", std::to_wstring(SendMessageW(Item(IdThen), CB_GETCURSEL, 0, 0)));
    put(L"TakeFrom", TextOf(IdSourcePath));
    put(L"Layout", TextOf(IdLayout));
    put(L"Since", TextOf(IdSince));
    put(L"Before", TextOf(IdBefore));
    put(L"AdjustBy", TextOf(IdSourceShift));
    put(L"MovieLocal", Checked(IdMovieLocal) ? L"1" : L"0");
    put(L"TodaysOffset", Checked(IdTodaysOffset) ? L"1" : L"0");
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
    if ((header->idFrom == IdDate || header->idFrom == IdTime) && header->code == DTN_DATETIMECHANGE) {
      ChoicesChanged();
      return 0;
    }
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
  ULONGLONG countedAt_ = 0;
  int sortColumn_ = -1;
  bool descending_ = false;
  std::optional<RECT> placement_;
  // The choices the list was made with, which Apply sets.
  std::optional<ui::WindowChoices> previewed_;
  // The read end of the process's error output, where the journal says what went wrong.
  HANDLE errors_ = nullptr;
  // The controls are filled: a change from now on is the user's.
  bool filled_ = false;
  // A change waits for the choices to rest before the list is made again.
  bool delayed_ = false;
  bool changedWhileApplying_ = false;
  // Lists stopped but not yet ended, by their serial.
  std::vector<std::pair<WPARAM, std::thread>> retired_;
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
  // The open dialog is a COM object of the window's thread.
  const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_DATE_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // Explorer's undo of a folder: the history alone, on that folder's newest run.
  if (const ui::UndoStart undo = ui::ReadUndoStart(Narrow(GetCommandLineW())); undo.Given) {
    const int status = ui::OpenUndoHistory(instance, nullptr, undo) != nullptr ? MessageLoop() : 1;
    if (com) CoUninitialize();
    return status;
  }
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  // The shell's verbs on files and folders start it once per item of a selection.
  const bool selected = count > 1 && arguments != nullptr && lstrcmpiW(arguments[1], L"/SELECTION") == 0;
  std::vector<std::string> paths;
  for (int i = selected ? 2 : 1; arguments != nullptr && i < count; ++i) {
    paths.push_back(ui::ArgumentPath(Narrow(arguments[i])));
  }
  if (arguments != nullptr) LocalFree(arguments);
  std::vector<std::string> notTaken;
  if (selected) {
    std::optional<ui::Selection> selection = ui::GatherSelection(paths);
    // Its paths are in the selection's window.
    if (!selection) {
      if (com) CoUninitialize();
      return 0;
    }
    paths = std::move(selection->Paths);
    notTaken = std::move(selection->NotTaken);
  }
  ui::StartedOn start = ui::ReadStart(paths, [](const std::string& path) {
    const DWORD attributes = GetFileAttributesW(win32::ExtendedPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  });
  if (!notTaken.empty()) {
    std::string text = "Not taken: ";
    for (std::size_t i = 0; i < notTaken.size(); ++i) text += (i == 0 ? "" : "; ") + notTaken[i];
    start.Problem += (start.Problem.empty() ? "" : " ") + text + ".";
  }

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
                                WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 900, 620, nullptr, nullptr,
                                instance, &preview);
  if (window == nullptr) {
    if (com) CoUninitialize();
    return 1;
  }
  // Made at 96 pixels per inch; the screen's may be more.
  const int dpi = static_cast<int>(DpiOf(window));
  RECT work{0, 0, 800, 600};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int width = std::min<int>(MulDiv(900, dpi, 96), work.right - work.left);
  const int height = std::min<int>(MulDiv(620, dpi, 96), work.bottom - work.top);
  if (const std::optional<RECT>& saved = preview.Placement()) {
    SetWindowPos(window, nullptr, saved->left, saved->top, saved->right - saved->left, saved->bottom - saved->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    SetWindowPos(window, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(window, show);
  const int status = MessageLoop();
  if (com) CoUninitialize();
  return status;
}
