// The console program's restore: puts back the times a journal recorded.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "console/ConsoleView.h"
#include "console/Report.h"
#include "console/Switches.h"
#include "engine/FileServices.h"
#include "engine/Journal.h"
#include "engine/win32/JournalFiles.h"

namespace chronoset::console {

// A journal taken for a restore: held, unless only listed, from before it is read until its mark
// is written, so that what another restore marked meanwhile is read, not undone again.
struct TakenJournal {
  std::string Path;
  journal::ParsedJournal Summary;
  std::unique_ptr<win32::HeldJournal> Hold;  // none for a list
};
// Raises EJournalError, win32::EJournalInUse where another restore or its run has it.
TakenJournal TakeJournal(const std::string& path, bool hold);
// Puts back what the journal's run set, or with `listOnly` decides only; raises EJournalError.
journal::RestoreCounts RestoreTaken(const TakenJournal& taken, FileServices& files, bool listOnly,
                                    const std::function<void(const journal::RestoreReport&)>& report);
// Marks a held journal restored, with the files left to retry; raises EJournalError.
void MarkRestored(TakenJournal& taken, const journal::RestoreCounts& counts);

// The exit status: 0 every recorded file is back, 1 not every one, 2 no journal could be read.
// `record`, where given, gets a record of every entry.
int RunRestore(const Switches& switches, FileServices& files, ConsoleStream& out, ConsoleStream& err,
               RunReport* record = nullptr);

}  // namespace chronoset::console
