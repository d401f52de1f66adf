// The window's journal, made in the per-user folder as the run goes; it never stands in the
// run's way without asking.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/ChangeRun.h"
#include "engine/Journal.h"
#include "engine/win32/JournalFiles.h"

namespace chronoset::ui {

// The window's journal: made in the folder at the first record. Where it cannot be made,
// GoOnWithout is asked (with the reason) whether the run changes the times all the same; false
// stops the run with RunWithoutJournalDeclined before any file changes. Once it holds records,
// a failure to write it stops the run with EJournalError before the next files change: what
// was set stays undoable. It takes the run's journal slot for its lifetime; afterwards it thins the folder
// out. A journal once written stays: a file recorded may have had a time set even where a
// later step failed.
// The user chose not to change the times without a journal.
class RunWithoutJournalDeclined : public std::runtime_error {
 public:
  RunWithoutJournalDeclined() : std::runtime_error("the run was stopped") {}
};

class WindowJournal : public RunJournal {
 public:
  WindowJournal(RunJournal*& slot, std::function<journal::JournalHeader()> describe);
  // Unset: the run goes on without a journal.
  std::function<bool(const std::string& reason)> GoOnWithout;
  ~WindowJournal() override;
  WindowJournal(const WindowJournal&) = delete;
  WindowJournal& operator=(const WindowJournal&) = delete;
  void Record(const std::string& directory, const std::vector<TSearchRec>& files,
              const std::vector<NewTimes>& planned) override;
  void Flush() override;
  void Stored(const std::string& directory, const std::vector<TSearchRec>& files,
              const std::vector<NewTimes>& stored) override;
  bool IsJournalFile(const std::string& path) const override { return file_ && file_->IsAt(path); }

 private:
  RunJournal*& slot_;
  std::string folder_;
  FILETIME moment_;
  std::unique_ptr<win32::JournalFile> file_;
  journal::JournalWriter writer_;
  // Before anything is on the disk: a failure asks whether to go on without.
  void Failed(const journal::EJournalError& error);
  bool failed_ = false;
  bool recorded_ = false;  // a record of the run is on the disk
  int exceptions_;  // in flight when the run began: more at the end means it was broken off
};

}  // namespace chronoset::ui
