#include "console/Restore.h"

#include <algorithm>
#include <memory>

#include "engine/Journal.h"
#include "engine/win32/JournalFiles.h"

namespace chronoset::console {

namespace {

using namespace journal;

// Long enough for a restore started at the same moment to be done with a journal of a few
// thousand files.
constexpr unsigned HoldWaitMilliseconds = 5000;

// The newest journal of the folder with something left to restore: one never restored, or one
// whose restore left files to retry. An empty one (a run killed before its first record)
// changed nothing; one that cannot be read stops the choice, lest an older run be undone in
// its place.
std::optional<TakenJournal> ChooseNewest(bool hold, ConsoleStream& err) {
  const std::string folder = win32::JournalFolder();
  if (folder.empty()) {
    err.WriteLine("No journal folder: LOCALAPPDATA names no full path.");
    return std::nullopt;
  }
  std::vector<JournalFileInfo> journals = win32::ListJournals(folder);
  std::sort(journals.begin(), journals.end(),
            [](const JournalFileInfo& a, const JournalFileInfo& b) { return a.Name > b.Name; });
  for (const JournalFileInfo& info : journals) {
    if (info.Size == 0) continue;
    TakenJournal chosen;
    try {
      chosen = TakeJournal(folder + "\\" + info.Name, hold);
    } catch (const win32::EJournalInUse& error) {
      err.WriteLine(std::string(error.what()) + ".");
      return std::nullopt;
    } catch (const EJournalError& error) {
      err.WriteLine(std::string(error.what()) + ". Name the journal to restore with /U:journal.");
      return std::nullopt;
    }
    if (!chosen.Summary.Header) {
      err.WriteLine("The journal " + chosen.Path + " cannot be read: " + chosen.Summary.HeaderDamage +
                    ". Name the journal to restore with /U:journal.");
      return std::nullopt;
    }
    if (!chosen.Summary.FullyRestored()) return chosen;
  }
  err.WriteLine("No journal left to restore in " + folder + ".");
  return std::nullopt;
}

std::optional<TakenJournal> ReadNamed(const std::string& path, bool hold, ConsoleStream& err) {
  TakenJournal chosen;
  try {
    chosen = TakeJournal(path, hold);
  } catch (const EJournalError& error) {
    err.WriteLine(std::string(error.what()) + ".");
    return std::nullopt;
  }
  if (!chosen.Summary.Header) {
    err.WriteLine("The journal " + path + " cannot be read: " + chosen.Summary.HeaderDamage + ".");
    return std::nullopt;
  }
  return chosen;
}

}  // namespace

TakenJournal TakeJournal(const std::string& path, bool hold) {
  TakenJournal taken{path, {}, {}};
  if (hold) taken.Hold = std::make_unique<win32::HeldJournal>(path, HoldWaitMilliseconds);
  win32::JournalFileLines lines(path);
  taken.Summary = SummarizeJournal(lines);
  return taken;
}

RestoreCounts RestoreTaken(const TakenJournal& taken, FileServices& files, bool listOnly,
                           const std::function<void(const RestoreReport&)>& report) {
  const auto open = [&taken]() -> std::unique_ptr<LineSource> {
    return std::make_unique<win32::JournalFileLines>(taken.Path);
  };
  return RestoreJournal(files, open, taken.Summary, listOnly, report);
}

void MarkRestored(TakenJournal& taken, const RestoreCounts& counts) {
  taken.Hold->MarkRestored(win32::CurrentUtcTime(), counts.Left, taken.Summary.LastLineEnded);
}

int RunRestore(const Switches& switches, FileServices& files, ConsoleStream& out, ConsoleStream& err,
               RunReport* record) {
  // A list writes nothing, and holds nothing.
  const bool hold = !switches.ListOnly;
  std::optional<TakenJournal> chosen =
      switches.RestoreJournal ? ReadNamed(*switches.RestoreJournal, hold, err) : ChooseNewest(hold, err);
  if (!chosen) return 2;
  const ParsedJournal& summary = chosen->Summary;
  const JournalHeader& header = *summary.Header;
  if (summary.FullyRestored()) {
    out.WriteLine("The journal " + chosen->Path + " is restored already: nothing is left to restore.");
    return 0;
  }
  const bool listOnly = switches.ListOnly;
  const bool retry = summary.Restored;
  if (listOnly) out.WriteLine("List only: no time is set.");
  if (!switches.Quiet) {
    out.WriteLine("Journal: " + chosen->Path);
    out.WriteLine("Run of " + FormatTime(header.Moment) + " by " + Shown(header.Program) + " on " +
                  Shown(header.Directory) + " (" + Shown(header.Pattern) + "): " + Shown(header.Switches));
  }
  if (retry) {
    out.WriteLine("Retrying the " + std::to_string(summary.Left) + " file(s) its last restore could not put back.");
  }
  const bool brokenOff = !summary.Ended && summary.Version >= 2;
  if (brokenOff) out.WriteLine("The run was broken off: it did not come to its end.");

  if (record != nullptr) record->SetRoot(header.Directory);
  RestoreCounts counts;
  try {
    counts = RestoreTaken(*chosen, files, listOnly, [&](const RestoreReport& report) {
      if (record != nullptr) record->Restore(report);
      const std::string path = report.Line.Entry ? Shown(report.Line.Entry->Path) : "";
      switch (report.Result) {
        case Outcome::Restored:
          if (!switches.Quiet) out.WriteLine("Restored: " + path);
          break;
        case Outcome::WouldRestore: out.WriteLine("Would restore: " + path); break;
        case Outcome::RestoredInPart:
          out.WriteLine((listOnly ? "Would restore in part: " : "Restored in part: ") + path +
                        " (a time changed since the run is left alone)");
          break;
        case Outcome::AlreadyBack:
          // A retry said so the first time.
          if (!switches.Quiet && !retry) out.WriteLine("Already restored: " + path);
          break;
        case Outcome::NotReached:
          if (listOnly) out.WriteLine("Not reached by the run: " + path);
          break;
        case Outcome::ChangedSinceRun: out.WriteLine("Left alone: " + path + " (changed since the run)"); break;
        case Outcome::Missing: out.WriteLine("Not restored: " + path + " (missing)"); break;
        case Outcome::Failed: out.WriteLine("Not restored: " + path + " (" + ReasonText(report.Code) + ")"); break;
        case Outcome::Link:
          out.WriteLine("Not restored: " + path + " (it leads through a link now; no time is set through one)");
          break;
        case Outcome::SecondName:
          if (!switches.Quiet) out.WriteLine("Passed over: " + path + " (another name of a file set already)");
          break;
        case Outcome::Damaged:
          out.WriteLine("Skipped: line " + std::to_string(report.Line.Number) + " of the journal (" +
                        Shown(report.Line.Damage) + ")");
          break;
      }
    });
  } catch (const EJournalError& error) {
    err.WriteLine(std::string("Error: ") + error.what() + ".");
    return 1;
  }
  if (counts.NotReached != 0) {
    out.WriteLine(std::to_string(counts.NotReached) +
                  " file(s) not reached: the run was broken off before it changed them, and they keep their times" +
                  (listOnly ? "." : " (/L lists them)."));
  }
  if (!switches.Quiet || !counts.AllBack()) {
    out.WriteLine(std::to_string(counts.Restored) + (listOnly ? " file(s) would be restored, " : " file(s) restored, ") +
                  std::to_string(counts.AlreadyBack) + " already restored, " + std::to_string(counts.NotBack) +
                  " not restored" +
                  (counts.InPart != 0 ? "; " + std::to_string(counts.InPart) + " of those restored in part." : "."));
  }
  if (listOnly) return counts.AllBack() ? 0 : 1;
  // Marked with nothing left, the journal is passed over by the next /U, which then undoes the
  // run before; with files left, the next /U retries them first.
  try {
    MarkRestored(*chosen, counts);
  } catch (const EJournalError& error) {
    err.WriteLine(std::string("Error: ") + error.what() + ".");
    return 1;
  }
  if (counts.Left != 0) {
    out.WriteLine(std::to_string(counts.Left) + " file(s) of " + chosen->Path +
                  " are left to retry: the next /U retries them first, once what held them has passed.");
  }
  return counts.AllBack() ? 0 : 1;
}

}  // namespace chronoset::console
