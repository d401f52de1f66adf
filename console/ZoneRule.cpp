/*
 * Converts between local and UTC ticks by the zone rule of the moment's year. Both directions
 * start with `ChangesOf`, which reduces the rule to two offsets and two change moments on the wall
 * clock. `LocalToUtc` also has to tell skipped and repeated hours apart; a UTC instant has one
 * local reading, so `UtcToLocal` does not.
 */
#include "console/ZoneRule.h"

namespace chronoset::console {

namespace {

// The local wall-clock moment of a change in `year`.
Ticks ChangeMoment(const ZoneChange& change, int year) {
  const Ticks timeOfDay = ((change.Hour * 60 + change.Minute) * 60 + change.Second) * TicksPerSecond +
                          change.Milliseconds * Ticks{10'000};
  // A change with a year is a plain date; without one, `Day` is the week within the month.
  if (change.Year != 0) return TicksOf(Moment{{change.Year, change.Month, change.Day}, timeOfDay});
  const std::int64_t first = DayNumber({year, change.Month, 1});
  // For the last Sunday of October 2024, the 1st is a Tuesday: (0 - 2 + 7) % 7 gives 5, so the
  // 6th, and four weeks more land on 3 November. The loop below steps back to the 27th.
  std::int64_t day = first + (change.DayOfWeek - DayOfWeek(first) + 7) % 7 + (change.Day - 1) * 7;
  // Week 5 stands for the last one.
  while (DateOfDay(day).Month != change.Month) day -= 7;
  return day * TicksPerDay + timeOfDay;
}

struct YearChanges {
  int StandardOffset = 0, DaylightOffset = 0;
  bool HasDaylight = false;
  Ticks Start = 0, End = 0;  // forward (standard wall clock), back (daylight wall clock)
};

std::optional<YearChanges> ChangesOf(ZoneRules& rules, int year) {
  const std::optional<ZoneRule> rule = rules.ForYear(year);
  if (!rule) return std::nullopt;
  YearChanges changes;
  // The sign turns here from UTC minus local to local minus UTC: a bias of -60 becomes +60.
  changes.StandardOffset = -(rule->Bias + rule->StandardBias);
  changes.DaylightOffset = -(rule->Bias + rule->DaylightBias);
  // A change that does not move the clocks forward is none this reading knows.
  changes.HasDaylight = rule->DaylightDate.Month != 0 && rule->StandardDate.Month != 0 &&
                        changes.DaylightOffset > changes.StandardOffset;
  if (changes.HasDaylight) {
    changes.Start = ChangeMoment(rule->DaylightDate, year);
    changes.End = ChangeMoment(rule->StandardDate, year);
  }
  return changes;
}

}  // namespace

std::optional<LocalResolution> LocalToUtc(ZoneRules& rules, Ticks local) {
  const std::optional<YearChanges> c = ChangesOf(rules, MomentOf(local).Date.Year);
  if (!c) return std::nullopt;
  const auto unique = [local](int offset) {
    return LocalResolution{LocalKind::Unique, local - offset * TicksPerMinute, offset, offset};
  };
  if (!c->HasDaylight) return unique(c->StandardOffset);
  const Ticks delta = (c->DaylightOffset - c->StandardOffset) * TicksPerMinute;
  // With a change at 02:00 and a delta of an hour, 02:00 up to but not including 03:00 never shows
  // on the clock.
  if (local >= c->Start && local < c->Start + delta) {
    return LocalResolution{LocalKind::Skipped, local - c->StandardOffset * TicksPerMinute, c->StandardOffset,
                           c->StandardOffset};
  }
  // `End` is read on the daylight clock, so going back at 03:00 repeats the hour before it. The
  // daylight offset gives the earlier of the two instants.
  if (local >= c->End - delta && local < c->End) {
    return LocalResolution{LocalKind::Repeated, local - c->DaylightOffset * TicksPerMinute, c->DaylightOffset,
                           c->StandardOffset};
  }
  // Northern: daylight between the changes; southern: outside them.
  const bool between = local >= c->Start && local < c->End;
  const bool daylight = c->Start < c->End ? between : !(local >= c->End && local < c->Start);
  return unique(daylight ? c->DaylightOffset : c->StandardOffset);
}

std::optional<LocalReading> UtcToLocal(ZoneRules& rules, Ticks utc) {
  const std::optional<YearChanges> c = ChangesOf(rules, MomentOf(utc).Date.Year);
  if (!c) return std::nullopt;
  bool daylight = false;
  if (c->HasDaylight) {
    // Each change is taken to UTC with the offset in force just before it: 02:00 at +60 and 03:00
    // at +120 both give 01:00 UTC.
    const Ticks start = c->Start - c->StandardOffset * TicksPerMinute;
    const Ticks end = c->End - c->DaylightOffset * TicksPerMinute;
    daylight = start < end ? utc >= start && utc < end : !(utc >= end && utc < start);
  }
  const int offset = daylight ? c->DaylightOffset : c->StandardOffset;
  return LocalReading{utc + offset * TicksPerMinute, offset};
}

}  // namespace chronoset::console
