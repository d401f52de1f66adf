// Explorer's context menu of files and folders, for the current user only: the verbs /ADDMENU
// writes under HKEY_CURRENT_USER\Software\Classes and /REMOVEMENU takes away. Nothing else of
// the program writes to the registry.
#pragma once

#include <string>
#include <vector>

#include "console/ConsoleView.h"

namespace chronoset::console {

struct MenuVerb {
  std::wstring Key;      // below HKEY_CURRENT_USER
  std::wstring Text;     // what the menu shows
  std::wstring Command;  // the key's command
  // The verb's MultiSelectModel; empty: the shell's own rule. The undo takes one selection:
  // the shell would start it once per folder selected.
  std::wstring MultiSelect;
};

// The verbs for the programs in `folder` (no trailing backslash): the preview window on files,
// on folders and on a folder's background, and the undo on the last two.
std::vector<MenuVerb> MenuVerbs(const std::wstring& folder);

// For the programs beside `programPath` (CHRONCL's own). All or nothing: where a write fails,
// what this run wrote is taken back (the keys it made go, the values it replaced get their old
// ones). Exit status 0 when every key is written (or gone), 1 otherwise, 2 when the programs'
// folder cannot be named in a command.
int AddContextMenu(const std::string& programPath, ConsoleStream& out, ConsoleStream& err);
int RemoveContextMenu(ConsoleStream& out, ConsoleStream& err);

// Where the program has its console window to itself (Explorer started it, not a prompt),
// waits for a key so that the window stays until its text is read.
void PauseIfOwnConsole(ConsoleStream& out);

}  // namespace chronoset::console
