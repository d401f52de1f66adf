#include "engine/Calendar.h"

#include <chrono>

namespace chronoset::calendar {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr sys_days Epoch = sys_days{std::chrono::year{1601} / std::chrono::January / 1};

std::int64_t DaysOf(std::int64_t ticks) { return ticks < 0 ? 0 : ticks / TicksPerDay; }

}  // namespace

bool IsValidDate(int year, unsigned month, unsigned day) {
  // month and day keep one byte only: range first, or 257 would pass as 1.
  if (year < -32767 || year > 32767 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  // ok() knows the month lengths and leap years: 29 February passes in 2000 and fails in 1900.
  return year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}.ok();
}

std::optional<std::int64_t> TicksFromCivil(const CivilTime& time) {
  if (!IsValidDate(time.Year, time.Month, time.Day) || time.Hour > 23 || time.Minute > 59 || time.Second > 59 ||
      time.Fraction >= TicksPerSecond) {
    return std::nullopt;
  }
  const sys_days date{year_month_day{std::chrono::year{time.Year}, std::chrono::month{time.Month},
                                     std::chrono::day{time.Day}}};
  const std::int64_t dayCount = (date - Epoch).count();
  const std::int64_t ofDay =
      ((std::int64_t{time.Hour} * 60 + time.Minute) * 60 + time.Second) * TicksPerSecond + time.Fraction;
  std::int64_t ticks;
  // Valid years reach past what 64 bits of ticks hold. Day 10675199 still multiplies without
  // overflow, but adding a time of day after 02:48:05.4775807 to it does not fit.
  if (dayCount < 0 || __builtin_mul_overflow(dayCount, TicksPerDay, &ticks) ||
      __builtin_add_overflow(ticks, ofDay, &ticks)) {
    return std::nullopt;
  }
  return ticks;
}

CivilTime CivilFromTicks(std::int64_t ticks) {
  if (ticks < 0) ticks = 0;
  const std::int64_t dayCount = DaysOf(ticks);
  const year_month_day date{Epoch + days{dayCount}};
  std::int64_t rest = ticks % TicksPerDay;
  CivilTime civil;
  civil.Year = static_cast<int>(date.year());
  civil.Month = static_cast<unsigned>(date.month());
  civil.Day = static_cast<unsigned>(date.day());
  // The fraction must be taken before rest is cut to seconds. A rest of 36,615,000,000 ticks
  // leaves a fraction of 5,000,000 and 3661 seconds, which is 01:01:01.
  civil.Fraction = static_cast<std::uint32_t>(rest % TicksPerSecond);
  rest /= TicksPerSecond;
  civil.Second = static_cast<unsigned>(rest % 60);
  civil.Minute = static_cast<unsigned>(rest / 60 % 60);
  civil.Hour = static_cast<unsigned>(rest / 3600);
  return civil;
}

unsigned WeekdayOfTicks(std::int64_t ticks) {
  // Tick 0 gives 1, since 1601-01-01 was a Monday.
  return std::chrono::weekday{Epoch + days{DaysOf(ticks)}}.c_encoding();
}

// Checks nothing, so the caller must pass a valid date; 1600-12-31 gives -1.
std::int64_t DayNumber(int year, unsigned month, unsigned day) {
  return (sys_days{year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}} - Epoch)
      .count();
}

CivilDate DateOfDayNumber(std::int64_t dayNumber) {
  // Past the years <chrono> names, whole 400-year cycles (146097 days each) repeat the calendar.
  constexpr std::int64_t cycle = 146097;
  std::int64_t cycles = 0;
  if (dayNumber > 40 * cycle || dayNumber < -40 * cycle) {
    cycles = dayNumber / cycle;
    dayNumber -= cycles * cycle;
  }
  const year_month_day date{Epoch + days{dayNumber}};
  return {static_cast<int>(static_cast<int>(date.year()) + cycles * 400), static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day()))};
}

}  // namespace chronoset::calendar
