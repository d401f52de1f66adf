// Which entries a console run takes, read from its switches: the patterns of /W, the
// exclusions of /X, the directories of /E, the last-write bounds of /B and /Y.
#pragma once

#include <variant>

#include "console/Switches.h"
#include "console/TimePlan.h"
#include "console/ZoneRule.h"
#include "engine/Selection.h"

namespace chronoset::console {

// `nowUtc` is the run's start, from which ages count back.
std::variant<Selection, Refusal> PlanSelection(const Switches& switches, ZoneRules& zone, Ticks nowUtc);

// A moment as /B and /Y take it (UTC ticks): an ISO 8601 date or date and time (local, with the
// date's offset, or with Z or an offset), or an age (7d, 12h, 1d12h, 30m, 90s) before `nowUtc`.
std::optional<Ticks> ParseBound(const std::string& text, ZoneRules& zone, Ticks nowUtc);

}  // namespace chronoset::console
