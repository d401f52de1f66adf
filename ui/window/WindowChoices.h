// What the preview window's controls choose, and the console's switches that say the same: the
// window runs through the console's plan, so a preview and a CHRONCL run agree entry by entry.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace chronoset::ui {

// New choices go last: the settings file keeps a choice by its place.
enum class TimeChoice { Typed, Shift, Name, Taken, Inside, Reference, Sidecar, Tree, Record };
// Where the first source gives no date (the console's /F lists): nothing, or these in turn.
enum class ThenChoice { Nothing, Taken, Name, TakenThenName };
enum class EntryChoice { Files, Folders, Both };

struct WindowChoices {
  std::string Folder;
  bool Subfolders = false;
  std::string Patterns = "*.*";
  std::string Exclusions;
  EntryChoice Entries = EntryChoice::Files;
  TimeChoice Time = TimeChoice::Typed;
  // The typed moment, local time.
  int Year = 2000, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;
  std::string Shift;
  // The time the source gives moved alike (a camera's clock that was off); empty: as given.
  std::string SourceShift;
  // A movie header's time is the camera's local time, not UTC.
  bool MovieHeaderLocal = false;
  // Local times without an offset converted with today's, not with that of their date.
  bool TodaysOffset = false;
  ThenChoice Then = ThenChoice::Nothing;
  // The reference file, the other tree or the saved record.
  std::string SourcePath;
  // Where the date stands in the names; empty: the names' usual shapes.
  std::string Layout;
  // The age bound on the last-write time: on or after, before; empty: none.
  std::string Since, Before;
  bool Write = true, Creation = false, Access = false;
};

// What the chosen source reads: the window offers only those fields, and a field it does not
// read adds no switch.
bool ReadsNames(TimeChoice time, ThenChoice then);
bool ReadsTaken(TimeChoice time, ThenChoice then);
bool MovesSourceTime(TimeChoice time);
bool ReadsLocalTimes(TimeChoice time);

// The items of a CHRONCL command line that do the same, the folder last.
std::vector<std::string> SwitchItems(const WindowChoices& choices, bool listOnly);

// Why the choices do not say what they seem to, where the console would read them otherwise
// without a word (a tree chosen by a record's name); empty where they do.
std::string ChoiceProblem(const WindowChoices& choices);

// What the window takes when started on `paths` (as Explorer starts it on a selection): one
// folder (any path that is not a file: the run says what is wrong with it), or files of one
// folder, taken by their names; else nothing, and `Problem` says why. A run takes one folder,
// as CHRONCL's line does: several folders, or files beside folders, are not one run.
struct StartedOn {
  std::string Folder;
  std::string Patterns;  // empty: the default
  std::string Problem;
};
StartedOn ReadStart(const std::vector<std::string>& paths, const std::function<bool(const std::string&)>& isFile);

// The command line that starts CHRONCL with `items`, each quoted where the console's splitter or
// the command prompt would read it otherwise.
std::string CommandText(const std::vector<std::string>& items);

}  // namespace chronoset::ui
