// Times as the console program reads and writes them: ISO 8601 input, signed offsets, and
// moments as 100-ns ticks since 1601-01-01 (the file system's own unit).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Calendar.h"
#include "engine/FileServices.h"

namespace chronoset::console {

using Ticks = std::int64_t;
using calendar::TicksPerSecond;
inline constexpr Ticks TicksPerMinute = 60 * TicksPerSecond;
using calendar::TicksPerDay;
using calendar::LastFileTicks;

using calendar::CivilDate;

// A day a file's date can have: years 1601..30827.
bool IsValidDate(const CivilDate& date);
// A local civil time in those years, as ticks; none outside them or where it is no time.
std::optional<Ticks> LocalTicksOf(const calendar::CivilTime& local);
// Days since 1601-01-01 and back; 0 is a Monday.
std::int64_t DayNumber(const CivilDate& date);
CivilDate DateOfDay(std::int64_t dayNumber);
// 0 = Sunday.
int DayOfWeek(std::int64_t dayNumber);

// A local moment as the zone rules count it: the day, and the ticks since its midnight.
struct Moment {
  CivilDate Date;
  Ticks TimeOfDay = 0;
};
Ticks TicksOf(const Moment& moment);
Moment MomentOf(Ticks ticks);

using chronoset::FileTimeOf;
using chronoset::TicksOf;

// "2024-02-01".
std::optional<CivilDate> ParseIsoDate(std::string_view text);
// "21:05", "21:05:06", "21:05:06.1234567" (24-hour; a comma may stand for the point): the
// time of day, at most 7 fraction digits, since finer ones could not be stored.
std::optional<Ticks> ParseIsoTime(std::string_view text);

// A whole moment, "2024-02-01T21:05:06" with "Z", "+01:00", "+0100" or "+01", or none (local).
struct IsoDateTime {
  Moment Local;
  // Local time minus UTC; none: the moment is the system's local time.
  std::optional<int> OffsetMinutes;
};
std::optional<IsoDateTime> ParseIsoDateTime(std::string_view text);

// A signed shift: "+1d", "-2h30m", "+90s", "-0.5s", "+1d2h3m4.5s" or "+01:30[:00[.5]]".
std::optional<Ticks> ParseShift(std::string_view text);

// "2024-02-01T21:05:06+01:00", the fraction only where there is one.
std::string FormatIso(Ticks localTicks, int offsetMinutes);

}  // namespace chronoset::console
