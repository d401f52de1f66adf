// Program entry of the console program: switches, settings, the new times, one change run,
// exit status.
#include <exception>
#include <string>
#include <vector>

#include "console/ConsoleJournal.h"
#include "console/ContextMenu.h"
#include "console/ConsoleView.h"
#include "console/Restore.h"
#include "console/SelectionPlan.h"
#include "console/Switches.h"
#include "console/TimePlan.h"
#include "console/TimeSource.h"
#include "console/Win32Zone.h"
#include "editions/Editions.h"
#include "engine/win32/Win32FileServices.h"
#include "engine/win32/Win32LocaleClock.h"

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
      err.WriteLine(UsageLine);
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
    if (switches.Restore) return RunRestore(switches, files, out, err);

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
    if (refusal) {
      for (std::size_t i = 0; i < refusal->Lines.size(); ++i) {
        err.WriteLine((i == 0 ? "Warning: " : "") + refusal->Lines[i]);
      }
      return 2;
    }
    const TimePlan& plan = std::get<TimePlan>(planned);
    for (const std::string& note : plan.Notes) out.WriteLine(note);

    ConsoleView view(switches, plan, zone, out, err);
    ChangeRun<Edition32> run(files, view, text);
    run.ListOnly = switches.ListOnly;
    // The console takes what its switches select, with no limit on the directories.
    run.Select = &std::get<Selection>(selected);
    // The console's times are exact: seconds as given, the offset of the date, one call a file.
    TimeSource source(plan, zone, files);
    run.ReadsContents = source.ReadsContents();
    ConsoleJournal journal(switches, items, run.State);
    // The journal, made where the run may read it, is none of the tree's content.
    const auto ownJournal = [&journal](const std::string& path) { return journal.IsJournalOrItsFolder(path); };
    run.ExactTimes = [&source, &view, &run, &ownJournal](const TSearchRec& entry, HFile handle) {
      SourcedTimes times =
          source.FromInside(entry) ? source.Inside(run.State.FileName, ownJournal) : source.For(entry, handle);
      view.Planned(run.State.FileName, entry, times.Times, std::move(times.Source), std::move(times.Missing));
      return times.Times;
    };
    if (const std::optional<std::string> journalRefusal = journal.Open()) {
      err.WriteLine(*journalRefusal);
      return 2;
    }
    run.Journal = journal.Journal();
    try {
      run.BtnChangeClick();
    } catch (...) {
      view.Finish();
      journal.Finish(run.State.ChangedCount, false, false, err);
      throw;
    }
    view.Finish();
    const bool refused = view.ExitStatus(run.State) == 2;
    journal.Finish(run.State.ChangedCount, !refused, refused, err);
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
