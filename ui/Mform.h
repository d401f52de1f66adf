// The main window: the inputs of a change run, the Now, Select, Change and Exit commands and
// the About entry of the system menu.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "editions/Editions.h"
#include "engine/ChangeRun.h"
#include "ui/RunWindow.h"
#include "ui/Forms.h"

namespace chronoset {

class TMainForm : public ui::Form, public RunWindow {
 public:
  // `showCommand` is the show command the program was started with.
  TMainForm(FileServices& files, const DateTimeText<Edition>& text, int showCommand);

  void BtnChangeClick();
  void BtnNowClick();
  void BtnSelectClick();
  void BtnExitClick();
  // The application's message hook: answers the About command of the system menu.
  void AppMessage(MSG& message, bool& handled);

  RunState& State() { return run_.State; }
  // The file services the window runs on; the path dialog browses with them.
  FileServices& Files() { return files_; }

  // RunWindow
  std::string FieldText(Field field) override;
  bool IsChecked(Option option) override;
  void MessageBeep(std::uint32_t type) override;
  void MessageBox(MessageKind kind, const std::string& text) override;
  void SetCaption(const std::string& caption) override;
  void SetCursor(Cursor cursor) override;
  void ProcessMessages() override;
  void FocusAndSelectAll(Field field) override;

  // What Select opens: the path dialog's unit sets it. Unset, Select does nothing.
  static inline std::function<void(TMainForm&)> SelectPath;

 protected:
  void FormCreate() override;

 private:
  FileServices& files_;
  const DateTimeText<Edition>& text_;
  int showCommand_;
  std::chrono::steady_clock::time_point messagesDone_{};
  WindowChangeRun<Edition> run_;
};

// The About command's identifier in the system menu.
inline constexpr WPARAM AboutCommand = 0x0100;

std::string AboutText();

// The one main window, while it exists.
extern TMainForm* MainForm;

// Makes the main window over these services and runs the message loop until it closes.
void RunMainForm(FileServices& files, const DateTimeText<Edition>& text, int showCommand);

}  // namespace chronoset
