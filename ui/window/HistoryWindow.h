// The undo history's window: the runs of the journal folder that can still be undone, newest
// first, and what the chosen one's undo puts back, shown before anything is put back.
#pragma once

#include <windows.h>

#include "ui/window/UndoHistory.h"

namespace chronoset::ui {

// Opens the history; where `start` names a folder, on the newest run on it or below it. With an
// owner, the owner waits while it is open; without one, closing it ends the message loop. Null
// where the window cannot be made.
HWND OpenUndoHistory(HINSTANCE instance, HWND owner, const UndoStart& start);

}  // namespace chronoset::ui
