// The paths the starts of one selection hand each other, read as untrusted input: portable and
// small, so that it is fuzzed alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace chronoset::ui {

// A path argument as the shell's quoted "%1" gives it: the command line's rules read a root's
// "C:\" as C:" (the backslash keeps the quote), and no name holds a quote.
std::string ArgumentPath(std::string argument);

// The message in which one start of the window on an item of a selection hands its paths to the
// start that opens the selection's window: each path ends in a NUL.
std::string HandedMessage(const std::vector<std::string>& paths);
// The paths of a message from another start, which is untrusted: each must be a full path (a
// drive's or a share's) in UTF-8, so that none is read as a switch. Those refused are added to
// `notTaken`, each with why.
std::vector<std::string> ReadHanded(std::string_view message, std::vector<std::string>& notTaken);

}  // namespace chronoset::ui
