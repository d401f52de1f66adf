// The one civil calendar of the program: the proleptic Gregorian calendar of <chrono>, counted
// in the file system's unit, 100-ns ticks since 1601-01-01T00:00 UTC.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace chronoset::calendar {

inline constexpr std::int64_t TicksPerSecond = 10'000'000;
inline constexpr std::int64_t TicksPerDay = 86'400 * TicksPerSecond;
// The largest count a FILETIME holds as a signed number, 30828-09-14T02:48:05.4775807: the
// calendar's end.
inline constexpr std::int64_t LastCountedTicks = std::numeric_limits<std::int64_t>::max();
// The last moment a file can be given, 30827-12-31T23:59:59.9999999: the platform's dates end
// there, before the calendar does.
inline constexpr std::int64_t LastFileTicks = 0x7FFF35F4F06C7FFF;

// A civil date and time, of no zone by itself; Fraction in 100 ns (0..9'999'999). The one shape
// of a date and time that names, pictures, sidecars and typed input are read into.
struct CivilTime {
  int Year = 1601;
  unsigned Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;
  std::uint32_t Fraction = 0;
  bool operator==(const CivilTime&) const = default;
};

// A day of the Gregorian calendar (any year <chrono> can name, -32767..32767).
bool IsValidDate(int year, unsigned month, unsigned day);
// 100-ns ticks since 1601-01-01T00:00 of a civil time read as UTC; nullopt when the date or the
// time of day is not valid or the result is outside 0..LastCountedTicks.
std::optional<std::int64_t> TicksFromCivil(const CivilTime& time);
// ticks >= 0; a negative count is read as 0.
CivilTime CivilFromTicks(std::int64_t ticks);
// 0 = Sunday .. 6 = Saturday.
unsigned WeekdayOfTicks(std::int64_t ticks);

// Whole days since 1601-01-01 (negative before it) of a date IsValidDate takes, and back (any
// day whose year an int holds).
struct CivilDate {
  int Year = 1601, Month = 1, Day = 1;
  bool operator==(const CivilDate&) const = default;
};
std::int64_t DayNumber(int year, unsigned month, unsigned day);
CivilDate DateOfDayNumber(std::int64_t dayNumber);

}  // namespace chronoset::calendar
