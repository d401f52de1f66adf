#include <gtest/gtest.h>

#include <random>

#include "engine/Calendar.h"

namespace chronoset::calendar {
namespace {

TEST(Calendar, KnownMomentsBothWays) {
  const struct {
    CivilTime Civil;
    std::int64_t Ticks;
    unsigned Weekday;
  } cases[] = {
      {{1601, 1, 1, 0, 0, 0, 0}, 0, 1},
      {{1970, 1, 1, 0, 0, 0, 0}, 116444736000000000, 4},
      {{2024, 2, 29, 23, 59, 59, 9999999}, 133537247999999999, 4},
      {{9999, 12, 31, 23, 59, 59, 9999999}, 2650467743999999999, 5},
      {{10000, 1, 1, 0, 0, 0, 0}, 2650467744000000000, 6},
      {{30827, 12, 31, 23, 59, 59, 9999999}, 0x7FFF35F4F06C7FFF, 5},
      {{30828, 9, 14, 2, 48, 5, 4775807}, LastCountedTicks, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TicksFromCivil(c.Civil), c.Ticks) << c.Civil.Year;
    EXPECT_EQ(CivilFromTicks(c.Ticks), c.Civil) << c.Ticks;
    EXPECT_EQ(WeekdayOfTicks(c.Ticks), c.Weekday) << c.Ticks;
  }
}

TEST(Calendar, RefusesWhatIsNoMomentOfAFileTime) {
  // Fields left out are zero. The 1600 row lies one tick before the range, the 30828 row one tick
  // after it.
  const CivilTime bad[] = {
      {2023, 2, 29}, {2100, 2, 29}, {2024, 13, 1}, {2024, 0, 1},   {2024, 4, 31},
      {2024, 1, 257},  // a day that wraps to 1 in one byte
      {2024, 257, 1}, {1600, 12, 31, 23, 59, 59, 9999999},         {30828, 9, 14, 2, 48, 5, 4775808},
      {32767, 12, 31}, {2024, 1, 1, 24}, {2024, 1, 1, 0, 60}, {2024, 1, 1, 0, 0, 60}, {2024, 1, 1, 0, 0, 0, 10000000},
  };
  for (const CivilTime& c : bad) {
    EXPECT_FALSE(TicksFromCivil(c)) << c.Year << "-" << c.Month << "-" << c.Day << " " << c.Hour << ":" << c.Minute;
  }
  EXPECT_TRUE(IsValidDate(2000, 2, 29));
  EXPECT_FALSE(IsValidDate(1900, 2, 29));
}

// Every tick from the first to the last a file time holds is one civil time and back.
TEST(Calendar, EveryTickRoundTrips) {
  std::mt19937_64 random(20261224);
  std::uniform_int_distribution<std::int64_t> any(0, LastCountedTicks);
  for (int i = 0; i < 100000; ++i) {
    const std::int64_t ticks = any(random);
    const CivilTime civil = CivilFromTicks(ticks);
    ASSERT_EQ(TicksFromCivil(civil), ticks) << ticks;
  }
}

}  // namespace
}  // namespace chronoset::calendar
