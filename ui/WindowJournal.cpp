#include "ui/WindowJournal.h"

#include <exception>

namespace chronoset::ui {

using journal::EJournalError;
using win32::CreateJournalInFolder;
using win32::CurrentUtcTime;
using win32::JournalFolder;
using win32::LongPathForm;
using win32::PruneJournals;

WindowJournal::WindowJournal(RunJournal*& slot, std::function<journal::JournalHeader()> describe)
    : slot_(slot), folder_(JournalFolder()),
      writer_(
          [this]() -> journal::JournalSink& {
            if (folder_.empty()) throw EJournalError("no journal folder");
            moment_ = CurrentUtcTime();
            file_ = CreateJournalInFolder(folder_, moment_);
            return *file_;
          },
          [this, describe = std::move(describe)] {
            journal::JournalHeader header = describe();
            header.Moment = moment_;
            return header;
          }) {
  writer_.LongForm = LongPathForm;
  exceptions_ = std::uncaught_exceptions();
  slot_ = this;
}

WindowJournal::~WindowJournal() {
  slot_ = nullptr;
  if (!file_) return;
  const std::string path = file_->Path();
  if (!failed_ && std::uncaught_exceptions() == exceptions_) {
    try {
      writer_.WriteEnd(CurrentUtcTime());
    } catch (const EJournalError&) {
      // Without its end line the journal reads as a run broken off: still a whole undo.
    }
  }
  file_->Close();
  PruneJournals(folder_, path.substr(path.find_last_of('\\') + 1));
}

void WindowJournal::Record(const std::string& directory, const std::vector<TSearchRec>& files,
                           const std::vector<NewTimes>& planned) {
  if (failed_) return;
  try {
    writer_.Record(directory, files, planned);
  } catch (const EJournalError& error) {
    Failed(error);
  }
}

void WindowJournal::Flush() {
  if (failed_) return;
  try {
    writer_.Flush();
    recorded_ = recorded_ || writer_.Started();
  } catch (const EJournalError& error) {
    Failed(error);
  }
}

void WindowJournal::Stored(const std::string& directory, const std::vector<TSearchRec>& files,
                           const std::vector<NewTimes>& stored) {
  if (failed_) return;
  try {
    writer_.Stored(directory, files, stored);
  } catch (const EJournalError& error) {
    Failed(error);
  }
}

void WindowJournal::Failed(const EJournalError& error) {
  // No end line after a failure: the journal reads as a run broken off.
  failed_ = true;
  if (recorded_) throw EJournalError(error.what());
  if (GoOnWithout && !GoOnWithout(error.what())) throw RunWithoutJournalDeclined();
}

}  // namespace chronoset::ui
