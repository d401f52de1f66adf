#include "ui/Mform.h"

#include "engine/Journal.h"

#include "ui/MainLayout.h"
#include "ui/MessageBox16.h"
#include "ui/WindowJournal.h"

#ifndef CHRONOSET_VERSION
#define CHRONOSET_VERSION "1.0"
#endif

namespace chronoset {

// Points to a local variable of RunMainForm and is set before Create, so code that runs during
// creation can already use it.
TMainForm* MainForm = nullptr;

namespace {

// The strings must equal the Name entries of the layout tables, because the controls are looked up
// by them at run time.
const char* NameOf(Field field) {
  switch (field) {
    case Field::EditDate: return "EditDate";
    case Field::EditTime: return "EditTime";
    case Field::EditPath: return "EditPath";
    case Field::EditWildcard: return "EditWildcard";
  }
  return "";
}

const char* NameOf(Option option) {
  switch (option) {
    case Option::CheckRecurseSubDir: return "CheckRecurseSubDir";
    case Option::CheckCreateDate: return "CheckCreateDate";
    case Option::CheckAccessDate: return "CheckAccessDate";
  }
  return "";
}

bool StartsMinimized(int showCommand) {
  return showCommand == SW_SHOWMINIMIZED || showCommand == SW_MINIMIZE || showCommand == SW_SHOWMINNOACTIVE;
}

}  // namespace

std::string AboutText() {
  return std::string("Chronoset ") + CHRONOSET_VERSION +
         "\r\rSets the date and time of many files at once: every file of a directory, and on "
         "request of the directories below it, whose name matches a pattern.\r\r" +
         Edition::AboutTail;
}

void RunMainForm(FileServices& files, const DateTimeText<Edition>& text, int showCommand) {
  TMainForm form(files, text, showCommand);
  MainForm = &form;
  form.Create();
  ui::Application::Instance().Run(form);
  MainForm = nullptr;
}

// The files and text objects are kept as references and must outlive the window.
TMainForm::TMainForm(FileServices& files, const DateTimeText<Edition>& text, int showCommand)
    : Form(ui::MainLayout<Edition>()), files_(files), text_(text), showCommand_(showCommand),
      run_(files, *this, text) {}

void TMainForm::FormCreate() {
  // Click handlers are bound to controls, which exist only now.
  OnClick("BtnChange", [this] { BtnChangeClick(); });
  OnClick("BtnNow", [this] { BtnNowClick(); });
  OnClick("BtnSelect", [this] { BtnSelectClick(); });
  OnClick("BtnExit", [this] { BtnExitClick(); });

  // FALSE asks for this window's own copy of the system menu, so the changes do not touch other
  // windows. Size and Maximize go because the layout is fixed.
  HMENU menu = GetSystemMenu(Handle(), FALSE);
  DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND);
  DeleteMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, AboutCommand, L"About &Chronoset ...");
  DrawMenuBar(Handle());

  ui::Application::Instance().SetMessageHook([this](MSG& message, bool& handled) { AppMessage(message, handled); });

  RunState& s = run_.State;
  s.TimeText = text_.TimeValueToText(text_.CurrentLocalTime());
  s.DateText = text_.DateValueToText(text_.CurrentLocalDate());
  s.WildcardText = "*.*";
  s.PathText = DirectoryPart(files_.ProgramFilePath());
  // Drops the closing backslash but keeps it for a root: "C:\TOOLS\" becomes "C:\TOOLS", while
  // "C:\" with its 3 characters stays whole.
  if (s.PathText.size() > 3) s.PathText.pop_back();
  const std::string commandLine = files_.CommandLine();
  // Only the first parameter counts; it replaces the program's own directory as the starting path.
  if (Edition::ParameterCount(commandLine) > 0) s.PathText = Edition::ParameterText(commandLine, 1);
  SetText("EditDate", s.DateText);
  SetText("EditTime", s.TimeText);
  SetText("EditPath", s.PathText);
  SetText("EditWildcard", s.WildcardText);

  int show = showCommand_;
  // SW_SHOWDEFAULT names no state itself but refers to the startup information, so it is resolved
  // before the test for a minimized start.
  if constexpr (Edition::ShowCommandFromStartupInfo) {
    if (show == SW_SHOWDEFAULT) {
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      GetStartupInfoW(&startup);
      show = startup.wShowWindow;
    }
  }
  if (StartsMinimized(show)) Minimize();
}

void TMainForm::AppMessage(MSG& message, bool& handled) {
  // All bits of wParam count: the system's own commands use the low four, ours does not.
  if (message.message != WM_SYSCOMMAND || message.wParam != AboutCommand) return;
  handled = true;
  ShowMessage(*this, MessageKind::Information, AboutText());
}

void TMainForm::BtnChangeClick() {
  // A run's first directory lets the window show that it works.
  messagesDone_ = {};
  // The journal belongs to the run a click starts; a click while that run works starts none.
  if constexpr (Edition::WritesJournal) {
    if (!run_.State.Working) {
      ui::WindowJournal record(run_.Journal, [this] {
        return journal::JournalHeader{Edition::ExeName, {}, run_.State.PathText, run_.State.WildcardText,
                                      WindowSwitches(run_.State, run_.Handed())};
      });
      // Asked before the first file changes, and only where the journal cannot be made.
      record.GoOnWithout = [](const std::string& reason) {
        return ui::Application::Instance().AskYesNo(
            MessageKind::Warning, "The journal of this run cannot be written:\r" + reason +
                                      ".\r\rChange the times without a way to undo them?");
      };
      try {
        run_.BtnChangeClick();
      } catch (const ui::RunWithoutJournalDeclined&) {
        // The user's answer: no file was changed, and there is nothing more to say.
      } catch (const journal::EJournalError& error) {
        ShowMessage(*this, MessageKind::Error,
                    std::string(error.what()) +
                        ".\r\rThe run stopped before the next files changed; the files it changed can be "
                        "undone (CHRONCL /U).");
      }
      return;
    }
  }
  run_.BtnChangeClick();
}

// Changes only the two edit fields; the texts in the run's State, which FormCreate also sets, are
// left alone.
void TMainForm::BtnNowClick() {
  SetText("EditDate", text_.DateValueToText(text_.CurrentLocalDate()));
  SetText("EditTime", text_.TimeValueToText(text_.CurrentLocalTime()));
}

void TMainForm::BtnSelectClick() {
  if (SelectPath) SelectPath(*this);
}

void TMainForm::BtnExitClick() { Close(); }

std::string TMainForm::FieldText(Field field) { return Text(NameOf(field)); }

bool TMainForm::IsChecked(Option option) { return Checked(NameOf(option)); }

// The leading :: picks the Windows function; without it the method would call itself.
void TMainForm::MessageBeep(std::uint32_t type) { ::MessageBeep(type); }

void TMainForm::MessageBox(MessageKind kind, const std::string& text) {
  ui::EditionMessageBox<Edition>(kind, text);
}

// The qualified call reaches the base class version; unqualified, it would recurse.
void TMainForm::SetCaption(const std::string& caption) { Form::SetCaption(caption); }

void TMainForm::SetCursor(Cursor cursor) { ui::Application::Instance().SetScreenCursor(cursor); }

void TMainForm::ProcessMessages() {
  // The run offers this before every directory; under Wine a pass costs about 80 us with
  // nothing queued, 2 % of a run over directories of ten files. A window that answers within
  // 50 ms looks no different.
  const auto now = std::chrono::steady_clock::now();
  if (now - messagesDone_ < std::chrono::milliseconds(50)) return;
  ui::Application::Instance().ProcessMessages();
  // The clock is read again so that the 50 ms count from the end of the pass. After a pass that
  // ends at 100 ms, a call at 120 returns at once and one at 150 handles messages.
  messagesDone_ = std::chrono::steady_clock::now();
}

void TMainForm::FocusAndSelectAll(Field field) { FocusControl(Control(NameOf(field))); }

}  // namespace chronoset
