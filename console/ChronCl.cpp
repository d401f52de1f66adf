// Program entry of the console program: switches, settings, the new times, one change run,
// exit status.
#include <exception>
#include <string>
#include <vector>

#include "console/ConsoleJournal.h"
#include "console/ContextMenu.h"
#include "console/ConsoleView.h"
#include "console/Report.h"
#include "console/ReportFile.h"
#include "console/Restore.h"
#include "console/SwitchRun.h"
#include "console/Switches.h"
#include "console/TimePlan.h"
#include "editions/Editions.h"
#include "engine/win32/Win32FileServices.h"

namespace {

using namespace chronoset;
using namespace chronoset::console;

int Refused(const Refusal& refusal, ConsoleStream& err) {
  for (std::size_t i = 0; i < refusal.Lines.size(); ++i) err.WriteLine((i == 0 ? "Warning: " : "") + refusal.Lines[i]);
  return 2;
}

std::variant<ReportTarget, Refusal> OpenReport(const std::string& value, ReportFile& file) {
  const std::optional<ReportTarget> target = ReportTargetOf(value);
  if (!target) {
    return Refusal{{"Invalid Report-Input !" + Named(value),
                    "A report's name ends in .csv or .jsonl, or starts with csv: or jsonl:."}};
  }
  if (const DWORD code = file.Create(target->Path)) {
    return Refusal{{"Invalid Report-Input !" + Named(target->Path), ReasonText(static_cast<int>(code))}};
  }
  return *target;
}

}  // namespace

int main() {
  using namespace chronoset;
  using namespace chronoset::console;
  // A drive without a medium must answer with a code: a dialog would stop the script.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  ConsoleStream out(STD_OUTPUT_HANDLE);
  ConsoleStream err(STD_ERROR_HANDLE);
  // /PAUSE: on every way out, once the switches were read.
  struct PauseAtEnd {
    ConsoleStream& Out;
    bool Armed = false;
    ~PauseAtEnd() {
      if (Armed) PauseIfOwnConsole(Out);
    }
  } pause{out};
  try {
    win32::Win32FileServices files;
    // The window's rule (a quoted directory that ends in a backslash stays a directory), and an
    // empty item stays one.
    const std::vector<std::string> items = CommandLineItems(files.CommandLine());
    const SwitchReading reading = ReadSwitches(items);
    if (reading.Error) {
      err.WriteLine(*reading.Error);
      for (const std::string& line : UsageLines()) err.WriteLine(line);
      return 2;
    }
    const Switches& switches = reading.Value;
    pause.Armed = switches.Pause;
    if (switches.Help) {
      for (const std::string& line : UsageText()) out.WriteLine(line);
      return 0;
    }
    if (switches.AddMenu) return AddContextMenu(files.ProgramFilePath(), out, err);
    if (switches.RemoveMenu) return RemoveContextMenu(out, err);
    // Made before anything changes; a report that cannot be made refuses the run.
    ReportFile reportFile;
    std::optional<RunReport> report;
    const auto makeReport = [&]() -> std::optional<Refusal> {
      if (!switches.ReportFile) return std::nullopt;
      const std::variant<ReportTarget, Refusal> target = OpenReport(*switches.ReportFile, reportFile);
      if (const Refusal* r = std::get_if<Refusal>(&target)) return *r;
      report.emplace(reportFile, std::get<ReportTarget>(target).Format, ReasonText);
      return std::nullopt;
    };
    // What was recorded goes out on every way out.
    struct FinishReport {
      std::optional<RunReport>& Report;
      ConsoleStream& Err;
      ~FinishReport() {
        if (!Report) return;
        try {
          Report->Finish();
        } catch (const std::exception& error) {
          Err.WriteLine(std::string("Error: ") + error.what() + ".");
        }
      }
    } finishReport{report, err};
    if (switches.Restore) {
      if (const std::optional<Refusal> r = makeReport()) return Refused(*r, err);
      const int status = RunRestore(switches, files, out, err, report ? &*report : nullptr);
      if (report) report->Finish();
      return status;
    }

    std::variant<std::unique_ptr<SwitchRun>, Refusal> planned = SwitchRun::Plan(switches, files);
    if (const Refusal* r = std::get_if<Refusal>(&planned)) return Refused(*r, err);
    SwitchRun& plan = *std::get<std::unique_ptr<SwitchRun>>(planned);
    for (const std::string& note : plan.Notes()) out.WriteLine(note);

    if (const std::optional<Refusal> r = makeReport()) return Refused(*r, err);
    ConsoleView view(switches, plan.Zone(), out, err);
    std::optional<BothEvents> both;
    if (report) both.emplace(view, *report);
    ChangeRun<Edition32> run(files, both ? static_cast<RunEvents&>(*both) : view, plan.Text());
    run.ListOnly = switches.ListOnly;
    ConsoleJournal journal(switches, items, run.State);
    // The journal and the report, made where the run may read them, are none of the tree's content.
    const auto isReport = [&report, &reportFile](const std::string& path) { return report && reportFile.IsAt(path); };
    run.IsOwnFile = isReport;
    plan.Wire(run, [&journal, isReport](const std::string& path) {
      return journal.IsJournalOrItsFolder(path) || isReport(path);
    });
    if (const std::optional<std::string> journalRefusal = journal.Open()) {
      err.WriteLine(*journalRefusal);
      return 2;
    }
    run.Journal = journal.Journal();
    try {
      run.BtnChangeClick(plan.Input());
    } catch (...) {
      view.Finish();
      journal.Finish(run.State.ChangedCount, false, false, err);
      throw;
    }
    view.Finish();
    const bool refused = view.ExitStatus(run.State) == 2;
    journal.Finish(run.State.ChangedCount, !refused, refused, err);
    // A report that cannot be completed fails the run, whose journal is whole.
    if (report) report->Finish();
    view.WriteCounts(run.State);
    return view.ExitStatus(run.State);
  } catch (const std::exception& error) {
    // A run broken off has not changed every file.
    err.WriteLine(std::string("Error: ") + error.what() + ".");
  } catch (...) {
    err.WriteLine("Error: the run was broken off.");
  }
  return 1;
}
