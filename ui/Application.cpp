#include <exception>
#include <stdexcept>

#include "ui/Forms.h"
#include "ui/WinText.h"

namespace chronoset::ui {

namespace {

const char* TitleOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning: return "Warnung";
    case MessageKind::Error: return "Fehler";
    case MessageKind::Information: return "Information";
  }
  return "";
}

UINT IconOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning: return MB_ICONWARNING;
    case MessageKind::Error: return MB_ICONHAND;
    case MessageKind::Information: return MB_ICONINFORMATION;
  }
  return 0;
}

}  // namespace

Application& Application::Instance() {
  static Application application;
  return application;
}

void Application::Initialize(HINSTANCE instance) { instance_ = instance; }

void Application::SetMessageHook(MessageHook hook) {
  hook_ = std::move(hook);
  // The platform's own modal loops (message boxes, menus) hand their messages to this filter.
  if (hook_ && !filter_) filter_ = SetWindowsHookExW(WH_MSGFILTER, MessageFilter, nullptr, GetCurrentThreadId());
}

LRESULT CALLBACK Application::MessageFilter(int code, WPARAM wParam, LPARAM lParam) {
  Application& app = Instance();
  // A negative code must go straight to the next hook, by the rule for Windows hooks.
  if (code >= 0 && lParam) {
    try {
      if (app.OfferToHook(*reinterpret_cast<MSG*>(lParam))) return TRUE;
    } catch (...) {
      // The system calls this function, so no exception may leave it; the message that caused one
      // counts as handled.
      ReportException();
      return TRUE;
    }
  }
  return CallNextHookEx(app.filter_, code, wParam, lParam);
}

bool Application::OfferToHook(MSG& message) {
  if (!hook_) return false;
  bool handled = false;
  hook_(message, handled);
  return handled;
}

void Application::SettingsChanged() {
  if (settingsChanged_) settingsChanged_();
}

void Application::Dispatch(MSG& message) {
  try {
    if (OfferToHook(message)) return;
    HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    // The message may be for a control, so the form is looked up by the top-level window above it.
    if (Form* form = Form::FromHandle(root); form && form->PreTranslateMessage(message)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  } catch (...) {
    ReportException();
  }
}

void Application::Run(Form& mainForm) {
  mainForm_ = &mainForm;
  mainForm.Show();
  while (!terminated_) {
    MSG message;
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      terminated_ = true;
      break;
    }
    Dispatch(message);
  }
}

void Application::ProcessMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // PM_REMOVE has taken WM_QUIT off the queue, so the flag is what tells the loops further out
      // to stop. Messages still waiting are dispatched all the same.
      terminated_ = true;
      continue;
    }
    Dispatch(message);
  }
}

int Application::ShowModal(Form& form) {
  HWND owner = GetWindow(form.Handle(), GW_OWNER);
  // Only an owner that this call disabled is enabled again; one already disabled, say by an outer
  // dialog, stays so.
  const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  form.SetModalResult(0);
  form.Show();
  while (form.ModalResult() == 0) {
    MSG message;
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      // The application is told to end: the dialog closes as cancelled, the main loop ends next.
      terminated_ = true;
      // GetMessageW has consumed WM_QUIT, so it is posted again with its exit code for the loop
      // outside.
      PostQuitMessage(got == 0 ? static_cast<int>(message.wParam) : 0);
      form.SetModalResult(IDCANCEL);
      break;
    }
    Dispatch(message);
    // A handler may have run ProcessMessages or another dialog that took the quit message; without
    // this check the loop would wait for a result that nobody gives.
    if (terminated_ && form.ModalResult() == 0) form.SetModalResult(IDCANCEL);
  }
  // The owner is enabled before the dialog hides, so the activation goes back to it.
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  ShowWindow(form.Handle(), SW_HIDE);
  return form.ModalResult();
}

void Application::Terminate() {
  // This only posts the request; terminated_ is set when a loop reads it.
  if (!terminated_) PostQuitMessage(0);
}

HWND Application::BoxOwner() const {
  HWND active = GetActiveWindow();
  // A disabled window makes no usable owner, so the main form stands in for it.
  if (active && IsWindowEnabled(active)) return active;
  return mainForm_ ? mainForm_->Handle() : nullptr;
}

void Application::MessageBox(MessageKind kind, std::string_view text) {
  MessageBoxW(BoxOwner(), Widen(WithCrLf(text)).c_str(), Widen(TitleOf(kind)).c_str(),
              MB_OK | IconOf(kind) | MB_APPLMODAL);
}

bool Application::AskYesNo(MessageKind kind, std::string_view text) {
  return MessageBoxW(BoxOwner(), Widen(WithCrLf(text)).c_str(), Widen(TitleOf(kind)).c_str(),
                     MB_YESNO | MB_DEFBUTTON2 | IconOf(kind) | MB_APPLMODAL) == IDYES;
}

void Application::ShowException(std::string_view message) {
  std::string text(message);
  text += '.';
  MessageBoxW(BoxOwner(), Widen(WithCrLf(text)).c_str(), Widen(title_).c_str(), MB_OK | MB_ICONHAND);
}

void Application::HandleException() {
  try {
    // Rethrows the exception being handled to find its type, so this may only be called from
    // within a catch block.
    throw;
  } catch (const std::exception& error) {
    ShowException(error.what());
  } catch (...) {
    ShowException("Unbekannte Ausnahme");
  }
}

void Application::SetScreenCursor(Cursor cursor) {
  screenCursor_ = cursor;
  SetCursor(LoadCursorW(nullptr, cursor == Cursor::HourGlass ? IDC_WAIT : IDC_ARROW));
}

// Fonts are made once for each name, height and weight and then shared. A caller must not delete
// the handle, since the cache would go on giving it out.
HFONT Application::Font(const FontDesc& desc) {
  const auto key = std::make_tuple(std::string(desc.Name), desc.Height, desc.Bold);
  if (const auto found = fonts_.find(key); found != fonts_.end()) return found->second;
  HFONT font = CreateFontW(desc.Height, 0, 0, 0, desc.Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, Widen(desc.Name).c_str());
  fonts_[key] = font;
  return font;
}

void ReportException() noexcept {
  try {
    Application::Instance().HandleException();
  } catch (...) {
    // Nothing is left to report with.
  }
}

}  // namespace chronoset::ui
