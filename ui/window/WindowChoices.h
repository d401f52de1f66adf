// What the preview window's controls choose, and the console's switches that say the same: the
// window runs through the console's plan, so a preview and a CHRONCL run agree entry by entry.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace chronoset::ui {

enum class TimeChoice { Typed, Shift, Name, Taken, Inside };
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
  bool Write = true, Creation = false, Access = false;
};

// The items of a CHRONCL command line that do the same, the folder last.
std::vector<std::string> SwitchItems(const WindowChoices& choices, bool listOnly);

// What the window takes when started on `paths` (as Explorer starts it on a selection): one
// folder (any path that is not a file: the run says what is wrong with it), or files of one
// folder, taken by their names; else nothing, and `Problem` says why.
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
