// What each file of a console run gets: the new time from the switches, resolved before the run
// with the system's zone rules, and the times it gives a listed entry.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "console/Switches.h"
#include "console/TimeChoice.h"
#include "console/TimeInput.h"
#include "console/ZoneRule.h"
#include "editions/Editions.h"
#include "engine/ChangeRun.h"
#include "engine/NameDate.h"

namespace chronoset::console {

// Where a file's own date is read.
enum class FileDate { None, Name, Taken, TakenThenName };

struct TimePlan {
  // Where the times come from; the fields below are what it resolved to.
  TimeChoice Source;
  // The one moment every file gets (UTC), or else each file's own write time moved by Shift.
  std::optional<Ticks> FixedUtc;
  Ticks Shift = 0;
  // The shift as typed, for the lines; with a source of the entry's own, it moves that time.
  std::string ShiftText;
  bool Write = true, Creation = false, Access = false;
  // Each file's time from its own date instead; local times without an offset are read with
  // today's offset where TodaysOffset is set, else with the one in force on their date.
  FileDate FromFile = FileDate::None;
  // A movie header's time is the camera's local time, not UTC (/F:taken:local).
  bool MovieHeaderLocal = false;
  // Each file's sidecar first, FromFile where it has none.
  bool SidecarFirst = false;
  std::optional<NameLayout> Layout;
  bool TodaysOffset = false;
  // Each entry's times from its counterpart in another tree (/M).
  bool FromCounterparts = false;
  // A directory's times from the newest time inside it.
  bool NewestInside = false;
  // Lines that say how the input was read (a repeated local hour).
  std::vector<std::string> Notes;
};

// A refused input, as the run words its refusals: the message's lines.
struct Refusal {
  std::vector<std::string> Lines;
};

// The last-write time of a file, or the platform's code why it cannot be read.
using ReferenceReader = std::function<std::variant<FILETIME, int>(const std::string& path)>;

// Every moment it gives lies in the range a file's time can have, as the moments a reference
// file, a shift or a file's own date give.
std::variant<TimePlan, Refusal> PlanTimes(const Switches& switches, const DateTimeText<Edition32>& text,
                                          ZoneRules& zone, const ReferenceReader& readReference,
                                          const std::function<std::string(int code)>& reasonText);

// A refusal's value in parentheses; an empty or blank one quoted so that it can be seen.
std::string Named(const std::string& value);

// Refusals of the switches' values that the run's own checks would not make: a pattern with a
// directory part, an empty or blank directory.
std::optional<Refusal> CheckNames(const Switches& switches);

}  // namespace chronoset::console
