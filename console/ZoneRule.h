// Local time and UTC by the time-zone rule in force in a given year, as the platform describes
// it: a bias, and for daylight saving the two yearly changes ("the n-th weekday of a month").
#pragma once

#include <optional>

#include "console/TimeInput.h"

namespace chronoset::console {

// When a change happens: Year 0 is every year's Day-th (5: last) DayOfWeek (0: Sunday) of
// Month; otherwise that one date. Month 0: the zone has no daylight saving time.
struct ZoneChange {
  int Year = 0, Month = 0, DayOfWeek = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Milliseconds = 0;
};

// UTC = local time + Bias + StandardBias (or + DaylightBias), in minutes. DaylightDate is the
// local standard time when the clocks go forward, StandardDate the local daylight time when
// they go back.
struct ZoneRule {
  int Bias = 0, StandardBias = 0, DaylightBias = 0;
  ZoneChange StandardDate, DaylightDate;
};

// Seam: the system's rules.
class ZoneRules {
 public:
  virtual ~ZoneRules() = default;
  // Nullopt when the platform cannot say.
  virtual std::optional<ZoneRule> ForYear(int year) = 0;
  // The offset in force now (local minus UTC, minutes), whatever the date converted.
  virtual int CurrentOffsetMinutes() = 0;
};

enum class LocalKind { Unique, Skipped, Repeated };

struct LocalResolution {
  LocalKind Kind = LocalKind::Unique;
  // The first occurrence where the local time repeats; for a skipped one, as if the clocks had
  // not gone forward yet.
  Ticks Utc = 0;
  // Local minus UTC of Utc; for a repeated time also that of its second occurrence.
  int OffsetMinutes = 0;
  int SecondOffsetMinutes = 0;
};

std::optional<LocalResolution> LocalToUtc(ZoneRules& rules, Ticks local);
struct LocalReading {
  Ticks Local = 0;
  int OffsetMinutes = 0;
};
std::optional<LocalReading> UtcToLocal(ZoneRules& rules, Ticks utc);

}  // namespace chronoset::console
