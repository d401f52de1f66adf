#include "console/ConsoleJournal.h"

namespace chronoset::console {

using journal::EJournalError;

ConsoleJournal::ConsoleJournal(const Switches& switches, const std::vector<std::string>& items, const RunState& state,
                               std::string program)
    : switches_(switches), program_(std::move(program)), state_(state) {
  for (const std::string& item : items) {
    if (item.empty() || (item[0] != '/' && item[0] != '-')) continue;
    if (!switchText_.empty()) switchText_ += ' ';
    switchText_ += item.find(' ') == std::string::npos ? item : '"' + item + '"';
  }
}

std::optional<std::string> ConsoleJournal::Open() {
  if (switches_.NoJournal) return std::nullopt;
  const std::string noChange = ". No file was changed; /N runs without a journal.";
  if (!switches_.JournalFile) {
    folder_ = win32::JournalFolder();
    if (folder_.empty()) return "No journal folder: LOCALAPPDATA names no full path" + noChange;
  }
  // Before the check, whose probe already writes into the folder.
  if (!switches_.ListOnly) {
    folderBefore_.emplace(switches_.JournalFile ? win32::FolderBefore::OfJournal(*switches_.JournalFile)
                                                : win32::FolderBefore(folder_));
  }
  if (const std::optional<std::string> problem =
          win32::JournalPlaceProblem(switches_.JournalFile.value_or(folder_), switches_.JournalFile.has_value())) {
    return *problem + noChange;
  }
  if (switches_.ListOnly) return std::nullopt;
  moment_ = win32::CurrentUtcTime();
  try {
    if (switches_.JournalFile) {
      file_ = std::make_unique<win32::JournalFile>(*switches_.JournalFile);
    } else {
      file_ = win32::CreateJournalInFolder(folder_, moment_);
      const std::string& path = file_->Path();
      win32::PruneJournals(folder_, path.substr(path.find_last_of('\\') + 1));
    }
  } catch (const EJournalError& error) {
    return error.what() + noChange;
  }
  writer_.emplace(
      [this]() -> journal::JournalSink& { return *file_; },
      [this] {
        return journal::JournalHeader{program_, moment_, state_.PathText, state_.WildcardText, switchText_};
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

void ConsoleJournal::Stored(const std::string& directory, const std::vector<TSearchRec>& files,
                            const std::vector<NewTimes>& stored) {
  for (const NewTimes& times : stored) {
    storedOtherwise_ = storedOtherwise_ || times.Creation || times.LastAccess || times.LastWrite;
  }
  try {
    writer_->Stored(directory, files, stored);
  } catch (const EJournalError& error) {
    throw EJournalError(std::string(error.what()) + "; the run stopped after the files of " + directory +
                        " changed, before the next ones");
  }
}

void ConsoleJournal::Finish(std::int32_t changedCount, bool ended, bool refused, ConsoleStream& err) {
  if (!writer_) return;
  try {
    // A named journal stays, and says what the run was even when it recorded nothing; a
    // refused run leaves none.
    if (!folder_.empty() || refused) {
      if (file_ && ended) writer_->WriteEnd(win32::CurrentUtcTime());
    } else {
      writer_->WriteHeaderIfNone();
      if (ended) writer_->WriteEnd(win32::CurrentUtcTime());
    }
  } catch (const EJournalError& error) {
    err.WriteLine(std::string("Warning: ") + error.what() + ".");
  }
  if (!file_) return;
  const std::string path = file_->Path();
  file_->Close();
  // The folder was thinned out before the run: doing it now would move what the run set. A
  // volume that kept a time of the run's, though not the one asked, needs the journal too.
  if (folder_.empty() ? refused && !writer_->Started() : changedCount == 0 && !storedOtherwise_) {
    win32::DeleteJournal(path);
  }
}

}  // namespace chronoset::console
