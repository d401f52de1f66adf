// Program entry of the console program: switches, settings, one change run, exit status.
#include <exception>
#include <string>
#include <vector>

#include "console/ConsoleJournal.h"
#include "console/ConsoleView.h"
#include "console/Restore.h"
#include "console/Switches.h"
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
  try {
    win32::Win32FileServices files;
    // The window's own rule: a quoted directory that ends in a backslash stays a directory.
    const std::string commandLine = files.CommandLine();
    std::vector<std::string> items;
    for (int i = 1; i <= Edition32::ParameterCount(commandLine); ++i) {
      items.push_back(Edition32::ParameterText(commandLine, i));
    }
    const SwitchReading reading = ReadSwitches(items);
    if (reading.Error) {
      err.WriteLine(*reading.Error);
      err.WriteLine(UsageLine);
      return 2;
    }
    const Switches& switches = reading.Value;
    if (switches.Help) {
      for (const std::string& line : UsageText()) out.WriteLine(line);
      return 0;
    }
    if (switches.Restore) return RunRestore(switches, files, out, err);

    win32::Win32LocaleClock clock;
    DateTimeSettings settings;
    LoadDateTimeSettings(clock, settings);
    const DateTimeText<Edition32> text(settings, clock);
    ConsoleView view(switches, switches.DateText.value_or(text.DateValueToText(text.CurrentLocalDate())),
                     switches.TimeText.value_or(text.TimeValueToText(text.CurrentLocalTime())), out, err);
    ChangeRun<Edition32> run(files, view, text);
    run.ListOnly = switches.ListOnly;
    ConsoleJournal journal(switches, items, run.State);
    if (const std::optional<std::string> refusal = journal.Open()) {
      err.WriteLine(*refusal);
      return 2;
    }
    run.Journal = journal.Journal();
    try {
      run.BtnChangeClick();
    } catch (...) {
      view.Finish();
      journal.Finish(run.State.ChangedCount, err);
      throw;
    }
    view.Finish();
    journal.Finish(run.State.ChangedCount, err);
    return view.ExitStatus(run.State);
  } catch (const std::exception& error) {
    // A run broken off has not changed every file.
    err.WriteLine(std::string("Error: ") + error.what() + ".");
  } catch (...) {
    err.WriteLine("Error: the run was broken off.");
  }
  return 1;
}
