// The console program's restore: puts back the times a journal recorded.
#pragma once

#include "console/ConsoleView.h"
#include "console/Report.h"
#include "console/Switches.h"
#include "engine/FileServices.h"

namespace chronoset::console {

// The exit status: 0 every recorded file is back, 1 not every one, 2 no journal could be read.
// `record`, where given, gets a record of every entry.
int RunRestore(const Switches& switches, FileServices& files, ConsoleStream& out, ConsoleStream& err,
               RunReport* record = nullptr);

}  // namespace chronoset::console
