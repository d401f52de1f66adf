// Where a console run's new times come from: one choice, made once from the switches, with the
// rule that a run takes one source at most. The newest time inside (/I) is none of them: it
// gives the directories their times beside any source.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "console/Switches.h"

namespace chronoset::console {

namespace source {
// /D and /T, or neither: the moment typed, else now.
struct Typed {};
// /O alone: each file's own last-write time moved.
struct Shift {};
// /R: that file's last-write time.
struct Reference {
  std::string File;
};
// /F and /P: each file's own date, from its sidecar, its metadata or its name, in the order /F
// gives them.
struct OwnDate {};
// /M: each entry's counterpart below another directory, or in a saved record of times.
struct OtherTree {
  std::string Root;
};
struct Record {
  std::string File;
};
}  // namespace source

// A shift (/O) beside Reference, OwnDate, OtherTree or Record moves the time they give.
using TimeChoice =
    std::variant<source::Typed, source::Shift, source::Reference, source::OwnDate, source::OtherTree, source::Record>;

// The choice, or why the switches name more than one source.
std::variant<TimeChoice, std::string> ChooseTime(const Switches& switches);

// Each entry's time comes from the source and a shift moves it afterwards; the typed time, a
// shift alone and a reference file's time come moved from the plan.
bool GivesEachEntry(const TimeChoice& choice);

// The word of the report's source column for an entry whose times came from `choice`;
// `detail` is what gave an own date ("taken ...", "from its name ...", "sidecar ...").
std::string_view SourceWord(const TimeChoice& choice, std::string_view detail);

}  // namespace chronoset::console
