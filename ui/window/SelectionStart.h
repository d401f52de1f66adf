// One window for a selection: the shell starts a static verb once per item selected, so each
// start hands its paths to the first start of the same user and session, which gathers them for
// a moment and opens the one window.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace chronoset::ui {

struct Selection {
  std::vector<std::string> Paths;
  std::vector<std::string> NotTaken;  // each with why
};

// The selection to open the window on, from this start's `paths` and those the other starts of
// the selection handed on; nothing where this start handed its own paths to another's window.
std::optional<Selection> GatherSelection(const std::vector<std::string>& paths);

}  // namespace chronoset::ui
