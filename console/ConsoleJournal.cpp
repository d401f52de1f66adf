#include "console/ConsoleJournal.h"

namespace chronoset::console {

using journal::EJournalError;

ConsoleJournal::ConsoleJournal(const Switches& switches, const std::vector<std::string>& items, const RunState& state)
    : switches_(switches), state_(state) {
  for (const std::string& item : items) {
    if (item.empty() || (item[0] != '/' && item[0] != '-')) continue;
    if (!switchText_.empty()) switchText_ += ' ';
    switchText_ += item.find(' ') == std::string::npos ? item : '"' + item + '"';
  }
}

std::optional<std::string> ConsoleJournal::Open() {
  if (switches_.ListOnly || switches_.NoJournal) return std::nullopt;
  moment_ = win32::CurrentUtcTime();
  try {
    if (switches_.JournalFile) {
      file_ = std::make_unique<win32::JournalFile>(*switches_.JournalFile);
    } else {
      folder_ = win32::JournalFolder();
      if (folder_.empty()) throw EJournalError("No journal folder: LOCALAPPDATA names no full path");
      file_ = win32::CreateJournalInFolder(folder_, moment_);
    }
  } catch (const EJournalError& error) {
    return std::string(error.what()) + ". No file was changed; /N runs without a journal.";
  }
  writer_.emplace([this]() -> journal::JournalSink& { return *file_; },
                  [this] {
                    return journal::JournalHeader{"CHRONCL.EXE", moment_, state_.PathText, state_.WildcardText,
                                                  switchText_};
                  });
  writer_->LongForm = win32::LongPathForm;
  return std::nullopt;
}

void ConsoleJournal::Record(const std::string& directory, const std::vector<TSearchRec>& files,
                            const std::vector<NewTimes>& planned) {
  try {
    writer_->Record(directory, files, planned);
  } catch (const EJournalError& error) {
    throw EJournalError(std::string(error.what()) + "; the run stopped before the files of " + directory +
                        " changed");
  }
}

void ConsoleJournal::Flush() {
  try {
    writer_->Flush();
  } catch (const EJournalError& error) {
    throw EJournalError(std::string(error.what()) + "; the run stopped before the files it covers changed");
  }
}

void ConsoleJournal::Finish(std::int32_t changedCount, ConsoleStream& err) {
  if (!file_) return;
  const std::string path = file_->Path();
  if (!folder_.empty()) {
    file_->Close();
    if (changedCount == 0) {
      win32::DeleteJournal(path);
    } else {
      win32::PruneJournals(folder_, path.substr(path.find_last_of('\\') + 1));
    }
    return;
  }
  // A named journal stays, and says what the run was even when it recorded nothing.
  try {
    writer_->WriteHeaderIfNone();
  } catch (const EJournalError& error) {
    err.WriteLine(std::string("Warning: ") + error.what() + ".");
  }
  file_->Close();
}

}  // namespace chronoset::console
