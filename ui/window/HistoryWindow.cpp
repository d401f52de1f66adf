#include "ui/window/HistoryWindow.h"

#include <commctrl.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "console/ConsoleView.h"
#include "console/Restore.h"
#include "engine/win32/JournalFiles.h"
#include "engine/win32/WideText.h"
#include "engine/win32/Win32FileServices.h"
#include "ui/window/PreviewIds.h"
#include "ui/window/WindowLook.h"

namespace chronoset::ui {

namespace {

using namespace preview;
using journal::Outcome;
using win32::Narrow;
using win32::Widen;

// In tab order: each label just before its control, so that its mnemonic reaches it.
const ControlSpec Controls[] = {
    {IdNone, WC_STATICW, L"&Runs that can still be undone, newest first:", Label, 8, 6, 400, 23},
    {IdRuns, WC_LISTVIEWW, L"", LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | Tab, 8, 30, 0, 140},
    {IdUndoRun, WC_BUTTONW, L"&Undo this run", BS_DEFPUSHBUTTON | Tab | WS_DISABLED, 8, 176, 130, 27},
    {IDCANCEL, WC_BUTTONW, L"&Close", BS_PUSHBUTTON | Tab, 148, 176, 90, 27},
    {IdNone, WC_STATICW, L"&What the undo puts back (nothing is put back before Undo):", Label, 8, 208, 500, 23},
    {IdPutBack, WC_LISTVIEWW, L"", LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | WS_BORDER | Tab, 8, 232, 0, 0,
     Anchor::Fill},
    {IdHistoryProgress, PROGRESS_CLASSW, L"", 0, 8, 0, 160, 18, Anchor::Bottom},
    {IdHistoryStatus, WC_STATICW, L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX, 176, 0, 0, 20, Anchor::Bottom},
};

const ListColumn RunColumns[] = {{L"When", 190, true}, {L"Program", 100}, {L"Where", 260},
                                 {L"Source", 80},       {L"Entries", 60},  {L"State", 220}};
// Each time now beside the one the undo gives it; empty: it keeps its time.
const ListColumn PutBackColumns[] = {
    {L"Path", 260},         {L"Write now", 190, true},  {L"Write after", 190, true},    {L"Outcome", 260},
    {L"Creation now", 190, true}, {L"Creation after", 190, true}, {L"Access now", 190, true}, {L"Access after", 190, true}};

constexpr UINT TimerId = 1;
constexpr UINT PassEndedMessage = WM_APP + 1;

// Thrown from a report to break a list off.
struct PassStopped {};

// What a pass over a run's journal found, gathered on its thread and read on the window's.
class PutBackState {
 public:
  void Stop() { stop_ = true; }
  bool Stopping() const { return stop_; }
  std::size_t Count() const {
    std::lock_guard lock(mutex_);
    return rows_.size();
  }
  PutBackRow Row(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return index < rows_.size() ? rows_[index] : PutBackRow{};
  }
  // The list's row of the line, or a new one at the end.
  void Put(PutBackRow row) {
    std::lock_guard lock(mutex_);
    const auto at = byLine_.find(row.Line);
    if (at == byLine_.end()) {
      byLine_.emplace(row.Line, rows_.size());
      rows_.push_back(std::move(row));
      return;
    }
    PutBackRow& shown = rows_[at->second];
    // What the undo was to give stays beside what it did.
    row.BackCreation = shown.BackCreation, row.BackAccess = shown.BackAccess, row.BackWrite = shown.BackWrite;
    shown = std::move(row);
  }
  void End(std::string message, bool complete) {
    std::lock_guard lock(mutex_);
    message_ = std::move(message);
    complete_ = complete;
  }
  std::string Message() const {
    std::lock_guard lock(mutex_);
    return message_;
  }
  // The list came to its end with something to put back.
  bool Complete() const {
    std::lock_guard lock(mutex_);
    return complete_;
  }
  std::atomic<int> Done{0};

 private:
  mutable std::mutex mutex_;
  std::vector<PutBackRow> rows_;
  std::map<int, std::size_t> byLine_;
  std::string message_;
  bool complete_ = false;
  std::atomic<bool> stop_{false};
};

std::wstring OutcomeText(const PutBackRow& row) {
  const bool listed = !row.Undone;
  const std::wstring notBack = listed ? L"cannot be put back (" : L"not put back (";
  switch (row.Result) {
    case Outcome::WouldRestore: return L"will be put back";
    case Outcome::Restored: return L"put back";
    case Outcome::RestoredInPart:
      return listed ? L"will be put back in part (a time changed since the run is left alone)"
                    : L"put back in part (a time changed since the run is left alone)";
    case Outcome::AlreadyBack: return L"already back";
    case Outcome::ChangedSinceRun: return L"left alone (changed since the run)";
    case Outcome::NotReached: return L"not reached by the run: it keeps its times";
    case Outcome::Missing: return notBack + L"missing)";
    case Outcome::Failed: return notBack + Widen(console::ReasonText(row.Code)) + L")";
    case Outcome::Link: return notBack + L"it leads through a link now; no time is set through one)";
    case Outcome::SecondName: return L"passed over (another name of a file set already)";
    case Outcome::Damaged:
      return Widen("line " + std::to_string(row.Line) + " of the journal skipped (" + journal::Shown(row.Damage) + ")");
  }
  return L"";
}

// The console's summing up, in the window's words.
std::string CountsText(const journal::RestoreCounts& counts, bool listed) {
  std::string text = std::to_string(counts.Restored) + (listed ? " to put back, " : " put back, ") +
                     std::to_string(counts.AlreadyBack) + " already back, " + std::to_string(counts.NotBack) +
                     (listed ? " that cannot be put back" : " not put back");
  if (counts.InPart != 0) text += " (" + std::to_string(counts.InPart) + " of those in part)";
  if (counts.NotReached != 0) text += "; " + std::to_string(counts.NotReached) + " not reached by the run";
  return text + ".";
}

std::unique_ptr<journal::LineSource> OpenLines(const std::string& path) {
  return std::make_unique<win32::JournalFileLines>(path);
}

class HistoryWindow {
 public:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<HistoryWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
      self = static_cast<HistoryWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      self->window_ = window;
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    const LRESULT result = self->Handle(message, wParam, lParam);
    if (message == WM_NCDESTROY) delete self;
    return result;
  }

  HistoryWindow(HWND owner, UndoStart start) : owner_(owner), start_(std::move(start)) {}
  ~HistoryWindow() {
    if (font_ != nullptr) DeleteObject(font_);
  }

 private:
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_CREATE: Create(); return 0;
      case WM_SIZE: LayoutControls(window_, Controls); return 0;
      case WM_DPICHANGED: {
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        ApplyFont();
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        LayoutControls(window_, Controls);
        return 0;
      }
      case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize = {Scale(560), Scale(400)};
        return 0;
      }
      case DM_GETDEFID: return MAKELONG(IdUndoRun, DC_HASDEFID);
      case WM_NEXTDLGCTL: NextControl(window_, wParam, lParam != 0); return 0;
      case WM_COMMAND: Command(LOWORD(wParam)); return 0;
      case WM_NOTIFY: return Notify(reinterpret_cast<NMHDR*>(lParam));
      case WM_TIMER: Refresh(); return 0;
      case PassEndedMessage:
        if (wParam == serial_) Finished();
        return 0;
      case WM_CLOSE:
        Close();
        return 0;
      case WM_DESTROY:
        EndPass();
        if (owner_ != nullptr) {
          // Before this window goes, so that the owner takes the activation back.
          EnableWindow(owner_, TRUE);
          SetActiveWindow(owner_);
        } else {
          PostQuitMessage(0);
        }
        return 0;
      default: return DefWindowProcW(window_, message, wParam, lParam);
    }
  }

  int Scale(int pixels) const { return MulDiv(pixels, static_cast<int>(DpiOf(window_)), 96); }
  HWND Item(int id) const { return GetDlgItem(window_, id); }
  void SetStatus(const std::string& text) { SetWindowTextW(Item(IdHistoryStatus), Widen(text).c_str()); }

  void Create() {
    CreateControls(window_, Controls);
    AddColumns(Item(IdRuns), RunColumns);
    AddColumns(Item(IdPutBack), PutBackColumns);
    ApplyFont();
    LoadRuns();
    SetFocus(Item(IdRuns));
    if (!start_.Problem.empty()) {
      SetStatus(start_.Problem);
    } else if (start_.Given) {
      win32::Win32FileServices files;
      const PickedRun picked = NewestOn(runs_, start_.Folder, files);
      if (picked.Index) Select(static_cast<int>(*picked.Index));
      else SetStatus(picked.Problem);
    } else if (runs_.empty()) {
      SetStatus(folder_.empty() ? "No journal folder: LOCALAPPDATA names no full path."
                                : "No run is left to undo in " + folder_ + ".");
    }
  }

  void ApplyFont() {
    HFONT old = font_;
    font_ = MessageFont(DpiOf(window_));
    SetControlsFont(window_, font_);
    FitTimeColumns(Item(IdRuns), RunColumns);
    FitTimeColumns(Item(IdPutBack), PutBackColumns);
    if (old != nullptr) DeleteObject(old);
  }

  // The journal folder's runs, anew; none chosen.
  void LoadRuns() {
    folder_ = win32::JournalFolder();
    runs_ = folder_.empty() ? std::vector<HistoryRun>() : UndoableRuns(folder_, win32::ListJournals(folder_), OpenLines);
    HWND list = Item(IdRuns);
    chosen_ = -1;
    ListView_DeleteAllItems(list);
    for (int i = 0; i < static_cast<int>(runs_.size()); ++i) {
      const HistoryRun& run = runs_[i];
      const auto& header = run.Header;
      const std::wstring cells[] = {
          header ? LocalText(TicksOf(header->Moment)) : Widen(run.Journal.substr(run.Journal.find_last_of('\\') + 1)),
          header ? Widen(journal::Shown(header->Program)) : L"",
          header ? Widen(journal::Shown(header->Directory)) : L"",
          header ? Widen(SourceOf(header->Switches)) : L"",
          header ? std::to_wstring(run.Entries) : L"",
          Widen(journal::Shown(StateOf(run))),
      };
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = i;
      item.pszText = const_cast<wchar_t*>(cells[0].c_str());
      ListView_InsertItem(list, &item);
      for (int column = 1; column < static_cast<int>(std::size(cells)); ++column) {
        ListView_SetItemText(list, i, column, const_cast<wchar_t*>(cells[column].c_str()));
      }
    }
  }

  void Select(int index) {
    HWND list = Item(IdRuns);
    ListView_SetItemState(list, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(list, index, FALSE);
  }

  LRESULT Notify(NMHDR* header) {
    if (header->idFrom == IdRuns && header->code == LVN_ITEMCHANGED) {
      const auto* change = reinterpret_cast<NMLISTVIEW*>(header);
      if ((change->uChanged & LVIF_STATE) != 0 && (change->uNewState & LVIS_SELECTED) != 0 &&
          (change->uOldState & LVIS_SELECTED) == 0 && change->iItem != chosen_) {
        Choose(change->iItem);
      }
      return 0;
    }
    if (header->idFrom == IdPutBack && header->code == LVN_GETDISPINFOW && state_) {
      auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
      if ((info->item.mask & LVIF_TEXT) == 0) return 0;
      const PutBackRow row = state_->Row(static_cast<std::size_t>(info->item.iItem));
      std::wstring text;
      switch (info->item.iSubItem) {
        case 0: text = Widen(journal::Shown(row.Path)); break;
        case 1: text = LocalText(row.NowWrite); break;
        case 2: text = LocalText(row.BackWrite); break;
        case 3: text = OutcomeText(row); break;
        case 4: text = LocalText(row.NowCreation); break;
        case 5: text = LocalText(row.BackCreation); break;
        case 6: text = LocalText(row.NowAccess); break;
        case 7: text = LocalText(row.BackAccess); break;
        default: break;
      }
      lstrcpynW(info->item.pszText, text.c_str(), info->item.cchTextMax);
    }
    return 0;
  }

  void Command(int id) {
    switch (id) {
      case IdUndoRun: StartUndo(); break;
      // Escape stops a list first; an undo at work is waited for.
      case IDCANCEL:
        if (Working() && !undoing_) EndPass();
        else Close();
        break;
      default: break;
    }
  }

  void Close() {
    if (Working() && undoing_) return;
    DestroyWindow(window_);
  }

  bool Working() const { return thread_.joinable() && !ended_; }

  // What the run's undo would put back, listed on a thread of its own; nothing is set.
  void Choose(int index) {
    EndPass();
    chosen_ = index;
    state_ = std::make_shared<PutBackState>();
    shownCount_ = 0;
    ListView_SetItemCountEx(Item(IdPutBack), 0, 0);
    EnableWindow(Item(IdUndoRun), FALSE);
    if (index < 0 || index >= static_cast<int>(runs_.size())) return;
    const HistoryRun& run = runs_[index];
    if (!run.Header) {
      SetStatus("The journal " + run.Journal + " cannot be read: " + run.Problem + ".");
      return;
    }
    SetStatus("Listing what the undo puts back ...");
    StartPass(run, false);
  }

  void StartUndo() {
    if (Working() || !state_ || !state_->Complete() || chosen_ < 0) return;
    EndPass();
    undoing_ = true;
    state_->Done = 0;
    EnableWindow(Item(IdUndoRun), FALSE);
    EnableWindow(Item(IdRuns), FALSE);
    SetStatus("Putting back ...");
    StartPass(runs_[chosen_], true);
  }

  void StartPass(const HistoryRun& run, bool undo) {
    ended_ = false;
    ++serial_;
    SendMessageW(Item(IdHistoryProgress), PBM_SETRANGE32, 0, run.Entries > 0 ? run.Entries : 1);
    SendMessageW(Item(IdHistoryProgress), PBM_SETPOS, 0, 0);
    thread_ = std::thread([state = state_, path = run.Journal, undo, window = window_, serial = serial_] {
      try {
        Pass(*state, path, undo);
      } catch (const PassStopped&) {
        state->End("Stopped: nothing was put back.", false);
      } catch (const std::exception& error) {
        state->End(std::string("Broken off: ") + error.what() + ".", false);
      }
      PostMessageW(window, PassEndedMessage, serial, 0);
    });
    SetTimer(window_, TimerId, 100, nullptr);
  }

  // On the pass's thread: the restore CHRONCL /U makes, held while it sets; a list holds nothing.
  static void Pass(PutBackState& state, const std::string& path, bool undo) {
    win32::Win32FileServices files;
    console::TakenJournal taken;
    try {
      taken = console::TakeJournal(path, undo);
    } catch (const journal::EJournalError& error) {
      state.End(std::string(error.what()) + ".", false);
      return;
    }
    if (!taken.Summary.Header) {
      state.End("The journal " + path + " cannot be read: " + taken.Summary.HeaderDamage + ".", false);
      return;
    }
    if (taken.Summary.FullyRestored()) {
      state.End("The journal " + path + " is restored already: nothing is left to put back.", false);
      return;
    }
    PutBackRows rows(files, taken.Summary.Stored);
    const journal::RestoreCounts counts =
        console::RestoreTaken(taken, files, !undo, [&](const journal::RestoreReport& report) {
          if (!undo && state.Stopping()) throw PassStopped{};
          PutBackRow row = rows.Of(report);
          row.Undone = undo;
          state.Put(std::move(row));
          ++state.Done;
        });
    std::string message = CountsText(counts, !undo);
    if (!undo) {
      state.End(counts.Restored != 0 ? message : message + " Nothing to undo.", counts.Restored != 0);
      return;
    }
    console::MarkRestored(taken, counts);
    if (counts.Left != 0) {
      message += " " + std::to_string(counts.Left) + " left to retry: undo the run again once what held them has passed.";
    }
    state.End(message, false);
  }

  // A list stops at its next entry; an undo is waited for, so that its mark is written.
  void EndPass() {
    if (state_ && !undoing_) state_->Stop();
    if (thread_.joinable()) thread_.join();
    KillTimer(window_, TimerId);
  }

  void Refresh() {
    if (!state_) return;
    const std::size_t count = state_->Count();
    if (count != shownCount_) {
      shownCount_ = count;
      ListView_SetItemCountEx(Item(IdPutBack), static_cast<int>(count), LVSICF_NOSCROLL);
    }
    SendMessageW(Item(IdHistoryProgress), PBM_SETPOS, static_cast<WPARAM>(state_->Done.load()), 0);
    InvalidateRect(Item(IdPutBack), nullptr, FALSE);
  }

  void Finished() {
    ended_ = true;
    KillTimer(window_, TimerId);
    if (thread_.joinable()) thread_.join();
    shownCount_ = static_cast<std::size_t>(-1);
    Refresh();
    SendMessageW(Item(IdHistoryProgress), PBM_SETPOS, static_cast<WPARAM>(state_->Done.load()), 0);
    SetStatus(state_->Message());
    if (undoing_) {
      undoing_ = false;
      EnableWindow(Item(IdRuns), TRUE);
      // What is left of each run now; the rows keep saying what this undo did.
      LoadRuns();
      SetFocus(Item(IdRuns));
      return;
    }
    EnableWindow(Item(IdUndoRun), state_->Complete());
    if (state_->Complete() && GetFocus() != Item(IdRuns)) SetFocus(Item(IdUndoRun));
  }

  HWND window_ = nullptr;
  HWND owner_;
  UndoStart start_;
  HFONT font_ = nullptr;
  std::string folder_;
  std::vector<HistoryRun> runs_;
  int chosen_ = -1;
  std::shared_ptr<PutBackState> state_;
  std::thread thread_;
  WPARAM serial_ = 0;
  bool ended_ = true, undoing_ = false;
  std::size_t shownCount_ = 0;
};

}  // namespace

HWND OpenUndoHistory(HINSTANCE instance, HWND owner, const UndoStart& start) {
  static const ATOM registered = [instance] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = HistoryWindow::Procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, L"MAINICON");
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = HistoryClassName;
    return RegisterClassExW(&windowClass);
  }();
  if (registered == 0) return nullptr;
  auto* history = new HistoryWindow(owner, start);
  HWND window = CreateWindowExW(WS_EX_CONTROLPARENT, HistoryClassName, L"Chronoset: undo history",
                                WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, owner, nullptr, instance,
                                history);
  if (window == nullptr) {
    delete history;
    return nullptr;
  }
  // Made at 96 pixels per inch; the screen's may be more. Centred on the work area.
  const int dpi = static_cast<int>(DpiOf(window));
  RECT work{0, 0, 800, 600};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int width = std::min<int>(MulDiv(860, dpi, 96), work.right - work.left);
  const int height = std::min<int>(MulDiv(520, dpi, 96), work.bottom - work.top);
  SetWindowPos(window, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  if (owner != nullptr) EnableWindow(owner, FALSE);
  ShowWindow(window, SW_SHOW);
  return window;
}

}  // namespace chronoset::ui
