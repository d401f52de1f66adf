// What a change run needs of the window it runs in, and the window's answer to the run's
// events: the beeps, boxes, caption, cursor and focus of the main window.
#pragma once

#include <cstdint>
#include <string>

#include "engine/ChangeRun.h"

namespace chronoset {

inline constexpr const char* AppTitle = "Chronoset";
inline constexpr const char* WorkingCaption = "Working ...";

enum class Field { EditDate, EditTime, EditPath, EditWildcard };
enum class Option { CheckRecurseSubDir, CheckCreateDate, CheckAccessDate };
enum class Cursor { Default, HourGlass };

class RunWindow {
 public:
  virtual ~RunWindow() = default;
  virtual std::string FieldText(Field field) = 0;
  virtual bool IsChecked(Option option) = 0;
  virtual void MessageBeep(std::uint32_t type) = 0;
  // Modal box with one OK button; a carriage return starts a new line.
  virtual void MessageBox(MessageKind kind, const std::string& text) = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void SetCursor(Cursor cursor) = 0;
  // Dispatches every pending window message.
  virtual void ProcessMessages() = 0;
  virtual void FocusAndSelectAll(Field field) = 0;
};

// The beep of the kind, then the box.
inline void ShowMessage(RunWindow& window, MessageKind kind, const std::string& text) {
  window.MessageBeep(BeepOf(kind));
  window.MessageBox(kind, text);
}

inline RunInput InputOf(RunWindow& window) {
  RunInput input;
  input.DateText = window.FieldText(Field::EditDate);
  input.TimeText = window.FieldText(Field::EditTime);
  input.PathText = window.FieldText(Field::EditPath);
  input.WildcardText = window.FieldText(Field::EditWildcard);
  input.Recurse = window.IsChecked(Option::CheckRecurseSubDir);
  input.CopyCreation = window.IsChecked(Option::CheckCreateDate);
  input.CopyAccess = window.IsChecked(Option::CheckAccessDate);
  return input;
}

// The window's settings of a run, written as the console program's switches, for its journal.
inline std::string WindowSwitches(const RunState& state, const RunInput& input) {
  std::string text = "\"/D:" + state.DateText + "\" \"/T:" + state.TimeText + "\"";
  if (input.Recurse) text += " /S";
  if (input.CopyCreation) text += " /C";
  if (input.CopyAccess) text += " /A";
  return text;
}

class WindowRunEvents : public RunEvents {
 public:
  explicit WindowRunEvents(RunWindow& window) : window_(window) {}

  // Hears every event after the window (a record of the run beside it).
  RunEvents* Also = nullptr;

  void InputRefused(Input input, const std::string& text, const std::string& message) override {
    ShowMessage(window_, MessageKind::Warning, message);
    window_.FocusAndSelectAll(static_cast<Field>(input));
    if (Also != nullptr) Also->InputRefused(input, text, message);
  }
  void RunStarted(const std::string& path, bool listOnly) override {
    working_ = true;
    window_.SetCaption(WorkingCaption);
    window_.SetCursor(Cursor::HourGlass);
    if (Also != nullptr) Also->RunStarted(path, listOnly);
  }
  // The window answers between directories; the last progress of a run is no such moment.
  void Progress(std::int32_t done, std::int32_t count, std::int32_t changed) override {
    if (done < count) window_.ProcessMessages();
    if (Also != nullptr) Also->Progress(done, count, changed);
  }
  void EntryDone(const DoneEntry& entry) override {
    if (Also != nullptr) Also->EntryDone(entry);
  }
  void DirectoryNotSearched(const std::string& directory, int code) override {
    if (Also != nullptr) Also->DirectoryNotSearched(directory, code);
  }
  void DirectoryCapReached(const std::string& path) override {
    ShowMessage(window_, MessageKind::Error, DirectoryCapMessage(path));
    if (Also != nullptr) Also->DirectoryCapReached(path);
  }
  void RunEnded(const std::string& path, const RunCounts& counts) override {
    Idle();
    const FinalMessage message = ComposeFinalMessage(path, counts);
    ShowMessage(window_, message.Kind, message.Text);
    if (Also != nullptr) Also->RunEnded(path, counts);
  }
  // The idle look again, on every way out of a run.
  void Idle() {
    if (!working_) return;
    working_ = false;
    window_.SetCursor(Cursor::Default);
    window_.SetCaption(AppTitle);
  }

 private:
  RunWindow& window_;
  bool working_ = false;
};

// A change run that takes its input from the window's fields and answers in the window.
template <class Edition>
class WindowChangeRun : private WindowRunEvents, public ChangeRun<Edition> {
 public:
  WindowChangeRun(FileServices& files, RunWindow& window, const DateTimeText<Edition>& text)
      : WindowRunEvents(window), ChangeRun<Edition>(files, static_cast<WindowRunEvents&>(*this), text), window_(window) {}

  void BtnChangeClick() {
    if (this->State.Working) return;
    struct IdleAtEnd {
      WindowRunEvents& Events;
      ~IdleAtEnd() { Events.Idle(); }
    } idle{*this};
    ChangeRun<Edition>::BtnChangeClick(InputOf(window_));
  }
  WindowRunEvents& Events() { return *this; }

 private:
  RunWindow& window_;
};

}  // namespace chronoset
