// A test's window, and what it records of the run's events beyond the window's answer.
#pragma once

#include "engine/ChangeRun.h"
#include "ui/RunWindow.h"

namespace chronoset {

// Hands the entries, the directories not searched and the progress to the view's own
// FileDone, DirectoryNotSearched and ShowProgress where it has them.
template <class View>
class ViewEvents : public RunEvents {
 public:
  explicit ViewEvents(View& view) : view_(view) {}
  void InputRefused(Input, const std::string&, const std::string&) override {}
  void RunStarted(const std::string&, bool) override {}
  void Progress(std::int32_t done, std::int32_t count, std::int32_t changed) override {
    if constexpr (requires { view_.ShowProgress(done, count, changed); }) view_.ShowProgress(done, count, changed);
  }
  void EntryDone(const DoneEntry& entry) override {
    if constexpr (requires { view_.FileDone(entry.Path, entry.Code); }) view_.FileDone(entry.Path, entry.Code);
  }
  void DirectoryNotSearched(const std::string& directory, int code) override {
    if constexpr (requires { view_.DirectoryNotSearched(directory, code); }) view_.DirectoryNotSearched(directory, code);
  }
  void DirectoryCapReached(const std::string&) override {}
  void RunEnded(const std::string&, const RunCounts&) override {}

 private:
  View& view_;
};

template <class Edition, class View>
class ViewRun : public WindowChangeRun<Edition> {
 public:
  ViewRun(FileServices& files, View& view, const DateTimeText<Edition>& text)
      : WindowChangeRun<Edition>(files, view, text), tee_(view) {
    this->Events().Also = &tee_;
  }

 private:
  ViewEvents<View> tee_;
};

}  // namespace chronoset
