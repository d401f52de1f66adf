// Program entry of the console program: switches, settings, the new times, one change run,
// exit status.
#include <exception>
#include <string>
#include <vector>

#include "console/ConsoleJournal.h"
#include "console/ContextMenu.h"
#include "console/CounterpartSource.h"
#include "console/ConsoleView.h"
#include "console/Report.h"
#include "console/ReportFile.h"
#include "console/Restore.h"
#include "console/SelectionPlan.h"
#include "console/SidecarSource.h"
#include "console/Switches.h"
#include "console/TimePlan.h"
#include "console/TimeSource.h"
#include "console/Win32Zone.h"
#include "editions/Editions.h"
#include "engine/win32/Win32FileServices.h"
#include "engine/win32/Win32LocaleClock.h"

namespace {

using namespace chronoset;
using namespace chronoset::console;

// The run checks and enters the directory; the times come checked from the plan.
RunInput RunInputOf(const Switches& switches) {
  RunInput input;
  input.PathText = switches.Directory.value_or(".");
  input.WildcardText = switches.WildcardText;
  input.Recurse = switches.Recurse;
  input.CopyCreation = switches.CopyCreation;
  input.CopyAccess = switches.CopyAccess;
  return input;
}

// Where an entry's time comes from, in one word.
std::string_view SourceWord(const Switches& switches, const TimePlan& plan, const SourcedTimes& times) {
  if (times.Source.starts_with("sidecar ")) return "sidecar";
  if (plan.FromFile != FileDate::None || plan.SidecarFirst) {
    return times.Source.starts_with("from its name") ? "name" : "taken";
  }
  if (switches.ReferenceFile) return "reference";
  return plan.FixedUtc ? "typed" : "shift";
}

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

    win32::Win32LocaleClock clock;
    DateTimeSettings settings;
    LoadDateTimeSettings(clock, settings);
    const DateTimeText<Edition32> text(settings, clock);
    Win32ZoneRules zone;
    // Before the run: a relative reference file is found from where the program started.
    std::variant<TimePlan, Refusal> planned = PlanTimes(switches, text, zone, ReadReferenceTime, ReasonText);
    // Ages count back from the run's start.
    ::FILETIME started;
    GetSystemTimeAsFileTime(&started);
    std::variant<Selection, Refusal> selected =
        PlanSelection(switches, zone, TicksOf(chronoset::FILETIME{started.dwLowDateTime, started.dwHighDateTime}));
    std::optional<Refusal> refusal;
    if (const Refusal* r = std::get_if<Refusal>(&planned)) refusal = *r;
    if (!refusal) refusal = CheckNames(switches);
    if (const Refusal* r = std::get_if<Refusal>(&selected); r != nullptr && !refusal) refusal = *r;
    // Listed once, before the run, and only once everything else was accepted.
    std::unique_ptr<OtherTree> otherTree;
    std::vector<std::string> recordNotes;
    const bool recorded = switches.MatchFrom && IsRecordPath(*switches.MatchFrom);
    if (!refusal && recorded) {
      auto loaded = LoadRecord(*switches.MatchFrom, ReadRecordFile, ReasonText,
                               [&files](std::string_view name) { return files.UpperCaseName(name); });
      if (const Refusal* r = std::get_if<Refusal>(&loaded)) {
        refusal = *r;
      } else {
        otherTree = std::move(std::get<LoadedRecord>(loaded).Entries);
        recordNotes = std::move(std::get<LoadedRecord>(loaded).Notes);
      }
    } else if (!refusal && switches.MatchFrom) {
      auto loaded = LoadOtherTree(files, *switches.MatchFrom, switches.Directory, ReasonText);
      if (const Refusal* r = std::get_if<Refusal>(&loaded)) refusal = *r;
      else otherTree = std::move(std::get<std::unique_ptr<OtherTree>>(loaded));
    }
    if (refusal) return Refused(*refusal, err);
    const TimePlan& plan = std::get<TimePlan>(planned);
    for (const std::string& note : plan.Notes) out.WriteLine(note);
    for (const std::string& note : recordNotes) out.WriteLine(note);
    std::optional<CounterpartSource> counterparts;
    if (otherTree) counterparts.emplace(plan, std::move(otherTree), recorded);

    if (const std::optional<Refusal> r = makeReport()) return Refused(*r, err);
    ConsoleView view(switches, zone, out, err);
    std::optional<BothEvents> both;
    if (report) both.emplace(view, *report);
    ChangeRun<Edition32> run(files, both ? static_cast<RunEvents&>(*both) : view, text);
    run.ListOnly = switches.ListOnly;
    // The console takes what its switches select, with no limit on the directories.
    run.Select = &std::get<Selection>(selected);
    // The console's times are exact: seconds as given, the offset of the date, one call a file.
    TimeSource source(plan, zone, files);
    run.ReadsContents = source.ReadsContents();
    ConsoleJournal journal(switches, items, run.State);
    // The journal, made where the run may read it, is none of the tree's content.
    const auto ownJournal = [&journal](const std::string& path) { return journal.IsJournalOrItsFolder(path); };
    std::optional<SidecarSource> sidecars;
    if (plan.SidecarFirst) sidecars.emplace(plan, source, files);
    run.ExactTimes = [&source, &counterparts, &sidecars, &recorded, &switches, &plan, &run, &ownJournal](
                         const TSearchRec& entry, HFile handle) {
      const bool inside = source.FromInside(entry);
      SourcedTimes times = inside        ? source.Inside(run.State.FileName, ownJournal)
                           : counterparts ? counterparts->For(run.State.PathText, run.State.FileName, entry)
                           : sidecars     ? sidecars->For(run.State.FileName, entry, handle)
                                          : source.For(entry, handle);
      if (!inside && (counterparts || sidecars || plan.FromFile != FileDate::None)) times = Moved(plan, std::move(times));
      NewTimes given = std::move(times.Times);
      given.Source = inside ? "inside" : counterparts ? (recorded ? "record" : "tree") : SourceWord(switches, plan, times);
      given.Detail = times.Source.empty() ? std::move(times.Missing) : std::move(times.Source);
      return given;
    };
    if (const std::optional<std::string> journalRefusal = journal.Open()) {
      err.WriteLine(*journalRefusal);
      return 2;
    }
    run.Journal = journal.Journal();
    try {
      run.BtnChangeClick(RunInputOf(switches));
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
