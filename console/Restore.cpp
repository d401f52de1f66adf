#include "console/Restore.h"

#include <algorithm>

#include "engine/Journal.h"
#include "engine/win32/JournalFiles.h"

namespace chronoset::console {

namespace {

using namespace journal;

struct Chosen {
  std::string Path;
  std::string Text;
  ParsedJournal Journal;
};

// The newest journal of the folder not yet restored. An empty one (a run killed before its
// first record) changed nothing; one that cannot be read stops the choice, lest an older run
// be undone in its place.
std::optional<Chosen> ChooseNewest(ConsoleStream& err) {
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
    Chosen chosen{folder + "\\" + info.Name, {}, {}};
    try {
      chosen.Text = win32::ReadJournalText(chosen.Path);
    } catch (const EJournalError& error) {
      err.WriteLine(std::string(error.what()) + ". Name the journal to restore with /U:journal.");
      return std::nullopt;
    }
    chosen.Journal = ParseJournal(chosen.Text);
    if (!chosen.Journal.Header) {
      err.WriteLine("The journal " + chosen.Path + " cannot be read: " + chosen.Journal.HeaderDamage +
                    ". Name the journal to restore with /U:journal.");
      return std::nullopt;
    }
    if (!chosen.Journal.Restored) return chosen;
  }
  err.WriteLine("No journal left to restore in " + folder + ".");
  return std::nullopt;
}

std::optional<Chosen> ReadNamed(const std::string& path, ConsoleStream& err) {
  Chosen chosen{path, {}, {}};
  try {
    chosen.Text = win32::ReadJournalText(path);
  } catch (const EJournalError& error) {
    err.WriteLine(std::string(error.what()) + ".");
    return std::nullopt;
  }
  chosen.Journal = ParseJournal(chosen.Text);
  if (!chosen.Journal.Header) {
    err.WriteLine("The journal " + path + " cannot be read: " + chosen.Journal.HeaderDamage + ".");
    return std::nullopt;
  }
  return chosen;
}

}  // namespace

int RunRestore(const Switches& switches, FileServices& files, ConsoleStream& out, ConsoleStream& err) {
  const std::optional<Chosen> chosen =
      switches.RestoreJournal ? ReadNamed(*switches.RestoreJournal, err) : ChooseNewest(err);
  if (!chosen) return 2;
  const JournalHeader& header = *chosen->Journal.Header;
  const bool listOnly = switches.ListOnly;
  if (listOnly) out.WriteLine("List only: no time is set.");
  if (!switches.Quiet) {
    out.WriteLine("Journal: " + chosen->Path);
    out.WriteLine("Run of " + FormatTime(header.Moment) + " by " + header.Program + " on " + header.Directory + " (" +
                  header.Pattern + "): " + header.Switches);
  }
  const RestoreCounts counts = RestoreJournal(files, chosen->Journal, listOnly, [&](const RestoreReport& report) {
    const std::string path = report.Line.Entry ? report.Line.Entry->Path : "";
    switch (report.Result) {
      case Outcome::Restored:
        if (!switches.Quiet) out.WriteLine("Restored: " + path);
        break;
      case Outcome::WouldRestore: out.WriteLine("Would restore: " + path); break;
      case Outcome::AlreadyBack:
        if (!switches.Quiet) out.WriteLine("Already restored: " + path);
        break;
      case Outcome::ChangedSinceRun: out.WriteLine("Left alone: " + path + " (changed since the run)"); break;
      case Outcome::Missing: out.WriteLine("Not restored: " + path + " (missing)"); break;
      case Outcome::Failed: out.WriteLine("Not restored: " + path + " (" + ReasonText(report.Code) + ")"); break;
      case Outcome::Damaged:
        out.WriteLine("Skipped: line " + std::to_string(report.Line.Number) + " of the journal (" +
                      report.Line.Damage + ")");
        break;
    }
  });
  if (!switches.Quiet || !counts.AllBack()) {
    out.WriteLine(std::to_string(counts.Restored) + (listOnly ? " file(s) would be restored, " : " file(s) restored, ") +
                  std::to_string(counts.AlreadyBack) + " already restored, " + std::to_string(counts.NotBack) +
                  " not restored.");
  }
  if (listOnly) return counts.AllBack() ? 0 : 1;
  // Marked, the journal is passed over by the next /U, which then undoes the run before.
  try {
    const bool ended = chosen->Text.ends_with('\n');
    win32::MarkRestored(chosen->Path, win32::CurrentUtcTime(), ended);
  } catch (const EJournalError& error) {
    err.WriteLine(std::string("Error: ") + error.what() + ".");
    return 1;
  }
  return counts.AllBack() ? 0 : 1;
}

}  // namespace chronoset::console
