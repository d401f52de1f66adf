// The console run's journal: checked before the run (a /L run too), so that a journal that
// cannot be made refuses the run before any file is touched. Made before the run lists
// anything, and its folder thinned out then, so that nothing it does moves what the run reads
// or sets; its folder's times before it was made are the ones recorded for that folder. A run
// refused by its own checks leaves none; a record that fails stops the run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/ConsoleView.h"
#include "console/Switches.h"
#include "engine/Journal.h"
#include "engine/win32/JournalFiles.h"

namespace chronoset::console {

class ConsoleJournal : public RunJournal {
 public:
  // `program`: the one that made the journal, as its header names it.
  ConsoleJournal(const Switches& switches, const std::vector<std::string>& items, const RunState& state,
                 std::string program = "CHRONCL.EXE");
  // The reason the run is refused, when the journal cannot be made.
  std::optional<std::string> Open();
  // Null when the run writes none.
  RunJournal* Journal() { return writer_ ? this : nullptr; }
  void Record(const std::string& directory, const std::vector<TSearchRec>& files,
              const std::vector<NewTimes>& planned) override;
  void Flush() override;
  void Stored(const std::string& directory, const std::vector<TSearchRec>& files,
              const std::vector<NewTimes>& stored) override;
  bool IsJournalFile(const std::string& path) const override { return file_ && file_->IsAt(path); }
  bool TimesBeforeJournal(const std::string& path, TSearchRec& entry) const override {
    return folderBefore_ && folderBefore_->PutTimes(path, entry);
  }
  // The journal and its folder: nothing of the tree's own content.
  bool IsJournalOrItsFolder(const std::string& path) const {
    return IsJournalFile(path) || (folderBefore_ && folderBefore_->Is(path));
  }
  // After the run, however it ended (`ended`: it came to its end, and was not refused): one in
  // the folder goes when no file changed; a named one stays unless the run was refused.
  void Finish(std::int32_t changedCount, bool ended, bool refused, ConsoleStream& err);

 private:
  const Switches& switches_;
  std::string program_;
  std::string switchText_;
  const RunState& state_;
  std::string folder_;  // empty for a named journal
  FILETIME moment_{};
  std::unique_ptr<win32::JournalFile> file_;
  std::optional<win32::FolderBefore> folderBefore_;
  std::optional<journal::JournalWriter> writer_;
  // Some volume kept a time of the run's, though not the one asked: the journal is its undo.
  bool storedOtherwise_ = false;
};

}  // namespace chronoset::console
