// The console program's time arithmetic: ISO input, shifts, ticks, the zone rule of a date, and
// what a run plans for each file from its switches.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "FakeLocaleClock.h"
#include "MemoryFileServices.h"
#include "TestSettings.h"
#include "console/TimePlan.h"
#include "console/SidecarSource.h"
#include "console/TimeSource.h"
#include "tests/native/ViewEvents.h"
#include "tests/native/MediaFixtures.h"

namespace chronoset::console {
namespace {

// One hour in ticks. As a whole number it keeps the expected shifts below exact, so 1d2h is 26 * H
// with no rounding.
constexpr Ticks H = 60 * TicksPerMinute;

// Builds a tick count from calendar parts. The fraction is in ticks, not decimal digits, so
// 5'000'000 is half a second. No zone is involved: the same helper writes local times and UTC
// ones, and the place of use decides which is meant. The time of day is not range checked.
Ticks At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, Ticks fraction = 0) {
  return TicksOf(Moment{{y, mo, d}, ((h * 60 + mi) * 60 + s) * TicksPerSecond + fraction});
}

TEST(Ticks, DatesRoundTripAndMatchTheFileTimeEpoch) {
  EXPECT_EQ(At(1601, 1, 1), 0);
  // The platform's epoch difference to 1970, and its last date.
  EXPECT_EQ(At(1970, 1, 1), 116444736000000000);
  EXPECT_EQ(At(30827, 12, 31, 23, 59, 59, 9'999'999), LastFileTicks);
  for (const Ticks t : {Ticks{0}, At(2000, 2, 29, 23, 59, 59, 1), At(2024, 12, 31, 12), LastFileTicks}) {
    EXPECT_EQ(TicksOf(MomentOf(t)), t);
    EXPECT_EQ(TicksOf(FileTimeOf(t)), t);
  }
  EXPECT_EQ(DayOfWeek(DayNumber({2024, 3, 31})), 0);
  EXPECT_EQ(DayOfWeek(DayNumber({1601, 1, 1})), 1);
}

TEST(Iso, ReadsDatesTimesAndWholeMoments) {
  EXPECT_EQ(ParseIsoDate("2024-02-29"), (CivilDate{2024, 2, 29}));
  // The date form is strict: fixed digit widths, dashes only, nothing after the day, and a day the
  // month really has, so February 29 is refused for 2023.
  for (const char* bad : {"2023-02-29", "2024-2-1", "24-02-01", "2024-02-01x", "2024/02/01", "", "2024-13-01"}) {
    EXPECT_FALSE(ParseIsoDate(bad)) << bad;
  }
  // An empty Time means the text must be refused. Fraction digits count from the left, so ".5" is
  // 5'000'000 ticks, and the comma works like the point. More than seven digits are refused, not
  // rounded. Hours need two digits, which leaves "9:30" and "9:30 AM" unread here.
  const struct {
    const char* Text;
    std::optional<Ticks> Time;
  } times[] = {
      {"21:05", (21 * 60 + 5) * TicksPerMinute},
      {"21:05:07", ((21 * 60 + 5) * 60 + 7) * TicksPerSecond},
      {"00:00:00.5", TicksPerSecond / 2},
      {"23:59:59,1234567", 86'399 * TicksPerSecond + 1'234'567},
      {"00:00:00.12345678", std::nullopt},  // finer than the file system keeps
      {"24:00", std::nullopt},
      {"9:30", std::nullopt},
      {"12:60", std::nullopt},
      {"12:00:60", std::nullopt},
      {"12:00:00.", std::nullopt},
      {"9:30 AM", std::nullopt},
  };
  for (const auto& c : times) EXPECT_EQ(ParseIsoTime(c.Text), c.Time) << c.Text;

  const auto whole = ParseIsoDateTime("2024-02-01T21:05:06.25+05:30");
  ASSERT_TRUE(whole);
  // Local holds the clock reading as written. The +05:30 is not subtracted from it but handed over
  // separately as 5 * 60 + 30 = 330 minutes.
  EXPECT_EQ(TicksOf(whole->Local), At(2024, 2, 1, 21, 5, 6, TicksPerSecond / 4));
  EXPECT_EQ(whole->OffsetMinutes, 330);
  EXPECT_EQ(ParseIsoDateTime("2024-02-01t21:05z")->OffsetMinutes, 0);
  EXPECT_EQ(ParseIsoDateTime("2024-02-01T21:05-0800")->OffsetMinutes, -480);
  EXPECT_EQ(ParseIsoDateTime("2024-02-01T21:05-08")->OffsetMinutes, -480);
  // A missing offset is an empty optional, different from the 0 that "z" gives: with 0 the instant
  // is known, without an offset the zone still has to be asked.
  EXPECT_FALSE(ParseIsoDateTime("2024-02-01T21:05:06")->OffsetMinutes);
  for (const char* bad : {"2024-02-01", "2024-02-01T", "2024-02-01T21:05Zx", "2024-02-01T21:05+1", "2024-02-01 21:05"}) {
    EXPECT_FALSE(ParseIsoDateTime(bad)) << bad;
  }
}

TEST(Shift, ReadsSignedUnitsAndClockForms) {
  // The sign covers the whole text, so "-25:00:01.5" is minus the full sum, and clock hours may
  // pass 23. Units run from d to s, each at most once, and only seconds take a fraction. The
  // smallest step is one tick, "-0.0000001s". "+1000000000s" would fit in 64 bits but is refused
  // for its ten digits; the random texts below stay within nine for that reason.
  const struct {
    const char* Text;
    std::optional<Ticks> Shift;
  } cases[] = {
      {"+1h", H},
      {"-1d", -24 * H},
      {"+1d2h3m4.5s", 26 * H + 3 * TicksPerMinute + 45 * TicksPerSecond / 10},
      {"-90S", -90 * TicksPerSecond},
      {"-0.0000001s", -1},
      {"+01:30", 90 * TicksPerMinute},
      {"-25:00:01.5", -(25 * H + 15 * TicksPerSecond / 10)},
      {"1h", std::nullopt},  // without a sign it reads as a time of day
      {"+", std::nullopt},
      {"+1", std::nullopt},
      {"+1h1d", std::nullopt},
      {"+1h1h", std::nullopt},
      {"+1.5h", std::nullopt},
      {"+1x", std::nullopt},
      {"+1:5", std::nullopt},
      {"+1000000000s", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseShift(c.Text), c.Shift) << c.Text;
}

// Any shift the syntax takes is its exact sum or refused: never a value wrapped around 64 bits.
TEST(Shift, IsExactOrRefusedAcrossTheWholeSyntax) {
  // The fixed seed repeats the same texts on each run with the same library, so a failure can be
  // reproduced.
  std::mt19937_64 random(23);
  // Draws the number of digits first and then a value below that power of ten: 3 digits give 0 to
  // 999. A single draw up to a billion would give nine digits about nine times in ten and hardly
  // test short numbers or sums that fit.
  const auto upTo9Digits = [&random] {
    const int digits = std::uniform_int_distribution<int>(1, 9)(random);
    std::int64_t limit = 1;
    for (int i = 0; i < digits; ++i) limit *= 10;
    return std::uniform_int_distribution<std::int64_t>(0, limit - 1)(random);
  };
  // 64 mantissa bits: exact for every sum that fits, and far enough from the limit otherwise.
  using Wide = long double;
  // Where long double has fewer mantissa bits the comparison below would no longer be exact, so
  // the build stops instead.
  static_assert(std::numeric_limits<Wide>::digits >= 64);
  // Runs parallel to the letters below: sizes[unit] is the length of letters[unit], so both must
  // keep the order d, h, m, s.
  const Wide sizes[] = {24 * H, H, TicksPerMinute, TicksPerSecond};
  const char letters[] = "dhms";
  // The sign follows i % 2 and the form i % 3, which are independent, so both signs meet both the
  // clock form and the unit form.
  for (int i = 0; i < 20000; ++i) {
    std::string text = i % 2 ? "-" : "+";
    Wide exact = 0;
    if (i % 3 == 0) {
      // Minutes are reduced below 60 and padded to two digits below, because the clock form
      // refuses anything else, such as "+1:5". Hours may have up to nine digits and can overflow
      // by themselves.
      const std::int64_t hours = upTo9Digits(), minutes = upTo9Digits() % 60;
      text += std::to_string(hours) + ":" + (minutes < 10 ? "0" : "") + std::to_string(minutes);
      exact = (Wide(hours) * 60 + minutes) * TicksPerMinute;
    } else {
      for (int unit = 0; unit < 4; ++unit) {
        // Days are always written, so the text is never a bare sign. Each smaller unit is left out
        // about half the time, and the loop's order keeps the units in the only order the syntax
        // takes.
        if (unit != 0 && random() % 2) continue;
        const std::int64_t value = upTo9Digits();
        text += std::to_string(value) + letters[unit];
        exact += Wide(value) * sizes[unit];
      }
    }
    // Compares the sum before its sign is applied, with one limit for both directions. The
    // negative range reaches one tick further, but these sums are whole seconds and cannot land on
    // that value. With days alone the limit lies at 10675199.
    const bool fits = exact <= Wide(std::numeric_limits<Ticks>::max());
    const std::optional<Ticks> read = ParseShift(text);
    ASSERT_EQ(read.has_value(), fits) << text;
    if (fits) {
      // The conversion back to Ticks happens only for sums that fit; converting a floating value
      // outside the integer's range is undefined.
      ASSERT_EQ(*read, static_cast<Ticks>(i % 2 ? -exact : exact)) << text;
    }
  }
}

TEST(Iso, WritesTheFractionOnlyWhereThereIsOne) {
  // The ticks are already local: the offset is only appended and does not move the clock reading,
  // so 13:02:03 stays 13:02:03.
  EXPECT_EQ(FormatIso(At(2024, 3, 15, 13, 2, 3), 60), "2024-03-15T13:02:03+01:00");
  // Trailing zeros are dropped, so 5'000'000 ticks print as ".5", while the single tick below
  // needs all seven digits. An offset of 0 prints as "Z".
  EXPECT_EQ(FormatIso(At(2024, 3, 15, 13, 2, 3, 5'000'000), -330), "2024-03-15T13:02:03.5-05:30");
  EXPECT_EQ(FormatIso(At(1601, 1, 1, 0, 0, 0, 1), 0), "1601-01-01T00:00:00.0000001Z");
}

// Central Europe (last Sunday of March 2:00 -> 3:00, last Sunday of October 3:00 -> 2:00) and
// south-east Australia (first Sunday of October forward, first Sunday of April back).
class FakeZone : public ZoneRules {
 public:
  // The same rule serves every year but 1999, so a case can use any date without setting up its
  // year.
  explicit FakeZone(ZoneRule rule) : rule_(rule) {}
  std::optional<ZoneRule> ForYear(int year) override {
    // The one year without a rule, for the cases where the system cannot supply one.
    if (year == 1999) return std::nullopt;
    return rule_;
  }
  int CurrentOffsetMinutes() override { return Current; }
  // Deliberately independent of the rule: it stays at 60 even for summer dates, so a result that
  // used today's offset differs from one that used the date's own.
  int Current = 60;

 private:
  ZoneRule rule_;
};

// Biases are minutes to add to local time to reach UTC, hence negative in the east: winter is
// -(-60 + 0) = 60, summer -(-60 - 60) = 120. The first change ends daylight saving, the second
// starts it. After the leading 0 each lists month, weekday, which one in the month (5 means the
// last) and the local hour.
const ZoneRule Berlin{-60, 0, -60, {0, 10, 0, 5, 3}, {0, 3, 0, 5, 2}};
// Here daylight saving starts in October and ends in April, so it spans the turn of the year.
// January has to come out as 600 + 60 = 660 although it lies before both changes.
const ZoneRule Sydney{-600, 0, -60, {0, 4, 0, 1, 3}, {0, 10, 0, 1, 2}};
const ZoneRule Utc{};

TEST(Zone, TheOffsetOfTheDateSkippedAndRepeatedHours) {
  // The table below holds references to these zones, so they are named objects that outlive it.
  FakeZone berlin(Berlin), sydney(Sydney), utc(Utc);
  const struct {
    const char* Name;
    FakeZone& Zone;
    Ticks Local;
    LocalKind Kind;
    // Second differs from Offset only for a repeated time, where Offset belongs to the first
    // occurrence. A skipped time reports the offset in force before the jump, in both.
    int Offset, Second;
  } cases[] = {
      {"winter", berlin, At(2024, 2, 1, 12), LocalKind::Unique, 60, 60},
      {"summer", berlin, At(2024, 7, 1, 12), LocalKind::Unique, 120, 120},
      {"before the skip", berlin, At(2024, 3, 31, 1, 59, 59, 9'999'999), LocalKind::Unique, 60, 60},
      {"skipped", berlin, At(2024, 3, 31, 2, 30), LocalKind::Skipped, 60, 60},
      {"after the skip", berlin, At(2024, 3, 31, 3), LocalKind::Unique, 120, 120},
      {"before the repeat", berlin, At(2024, 10, 27, 1, 59), LocalKind::Unique, 120, 120},
      {"repeated", berlin, At(2024, 10, 27, 2, 30), LocalKind::Repeated, 120, 60},
      {"after the repeat", berlin, At(2024, 10, 27, 3), LocalKind::Unique, 60, 60},
      {"southern summer", sydney, At(2024, 1, 15, 12), LocalKind::Unique, 660, 660},
      {"southern winter", sydney, At(2024, 7, 15, 12), LocalKind::Unique, 600, 600},
      {"southern skipped", sydney, At(2024, 10, 6, 2, 15), LocalKind::Skipped, 600, 600},
      {"southern repeated", sydney, At(2024, 4, 7, 2, 15), LocalKind::Repeated, 660, 600},
      {"no daylight saving", utc, At(2024, 7, 1, 12), LocalKind::Unique, 0, 0},
  };
  for (const auto& c : cases) {
    const auto r = LocalToUtc(c.Zone, c.Local);
    ASSERT_TRUE(r) << c.Name;
    EXPECT_EQ(r->Kind, c.Kind) << c.Name;
    EXPECT_EQ(r->OffsetMinutes, c.Offset) << c.Name;
    EXPECT_EQ(r->SecondOffsetMinutes, c.Second) << c.Name;
    // Holds for skipped times too. 02:30 on the Berlin skip day minus 60 minutes is 01:30 UTC, an
    // instant whose real local reading is 03:30; that is why the way back is not checked for them.
    EXPECT_EQ(r->Utc, c.Local - c.Offset * TicksPerMinute) << c.Name;
    // Every time that exists reads back as typed; a repeated one as its first occurrence.
    if (c.Kind != LocalKind::Skipped) {
      const auto back = UtcToLocal(c.Zone, r->Utc);
      ASSERT_TRUE(back);
      EXPECT_EQ(back->Local, c.Local) << c.Name;
      EXPECT_EQ(back->OffsetMinutes, c.Offset) << c.Name;
    }
  }
  // The hour after the first occurrence reads as the second one.
  const auto second = UtcToLocal(berlin, At(2024, 10, 27, 0, 30) + H);
  // 00:30 UTC plus an hour is 01:30 UTC. The clocks went back at 01:00 UTC, so the offset is now
  // 60 and the reading is 02:30 once more.
  EXPECT_EQ(second->Local, At(2024, 10, 27, 2, 30));
  EXPECT_EQ(second->OffsetMinutes, 60);
  // Without a rule for the year there is no result at all, rather than one with a guessed offset.
  EXPECT_FALSE(LocalToUtc(berlin, At(1999, 7, 1)));
}

// Everything a plan depends on, replaced by fixed values: the locale and clock, the Berlin rule,
// and a map standing in for reference files. The members are built in this order, and text needs
// settings and clock before it. Each test gets a fresh fixture.
struct PlanFixture : testing::Test {
  fakes::FakeLocaleClock clock;
  DateTimeSettings settings = fakes::SettingsA();
  DateTimeText<Edition32> text{settings, clock};
  FakeZone zone{Berlin};
  std::map<std::string, FILETIME> references;

  // Takes the items the way the command line does: ReadSwitches first, then PlanTimes on what it
  // read. An error in the switches themselves fails the test here, so callers only have to tell a
  // plan from a refusal.
  std::variant<TimePlan, Refusal> Plan(const std::vector<std::string>& items) {
    const SwitchReading reading = ReadSwitches(items);
    // The message is evaluated only when the expectation fails, so Error is dereferenced only when
    // it holds a text.
    EXPECT_FALSE(reading.Error) << *reading.Error;
    // A path missing from the map gives error 2. The message function passed to PlanTimes turns it
    // into "code 2", which is how a refusal shows that the reader's error came through.
    const ReferenceReader read = [this](const std::string& path) -> std::variant<FILETIME, int> {
      const auto found = references.find(path);
      if (found == references.end()) return 2;
      return found->second;
    };
    return PlanTimes(reading.Value, text, zone, read, [](int code) { return "code " + std::to_string(code); });
  }
  // An accepted plan gives an empty list, so comparing with the expected lines fails normally
  // instead of throwing from std::get.
  std::vector<std::string> Refused(const std::vector<std::string>& items) {
    const auto plan = Plan(items);
    return std::holds_alternative<Refusal>(plan) ? std::get<Refusal>(plan).Lines : std::vector<std::string>{};
  }
};

TEST_F(PlanFixture, TypedTimesTakeTheOffsetOfTheirDate) {
  const struct {
    std::vector<std::string> Items;
    Ticks Utc;
  } cases[] = {
      {{"/D:1.7.2024", "/T:12:00:00"}, At(2024, 7, 1, 10)},
      {{"/D:1.2.2024", "/T:12:00:00"}, At(2024, 2, 1, 11)},
      {{"/D:2024-02-01", "/T:21:05:07.25"}, At(2024, 2, 1, 20, 5, 7, TicksPerSecond / 4)},
      {{"/D:2024-02-01T21:05:06Z"}, At(2024, 2, 1, 21, 5, 6)},
      {{"/D:2024-07-01T00:30:00+05:00"}, At(2024, 6, 30, 19, 30)},
      {{"/D:2024-07-01T12:00:00"}, At(2024, 7, 1, 10)},
      // Today's offset, as the windows convert: the clock's zone says +01:00 now.
      {{"/D:1.7.2024", "/T:12:00:00", "/Z"}, At(2024, 7, 1, 11)},
      // The clock's own date, 2024-06-15.
      {{"/T:08:00"}, At(2024, 6, 15, 6)},
  };
  for (const auto& c : cases) {
    const auto result = Plan(c.Items);
    ASSERT_TRUE(std::holds_alternative<TimePlan>(result)) << c.Items.front();
    const TimePlan& plan = std::get<TimePlan>(result);
    EXPECT_EQ(plan.FixedUtc, c.Utc) << c.Items.front();
    EXPECT_TRUE(plan.Notes.empty());
  }
}

// A typed moment follows the rule of every other source: any time a file can hold, no more.
TEST_F(PlanFixture, TypedMomentsTakeTheRangeOfAFilesTime) {
  const std::string range = "A file's time lies between 1601-01-01 and 30827-12-31 (UTC).";
  const struct {
    std::vector<std::string> Items;
    std::optional<Ticks> Utc;
    std::vector<std::string> Lines;
  } cases[] = {
      {{"/D:1979-12-31T12:00:00Z"}, At(1979, 12, 31, 12), {}},
      {{"/D:2100-01-01T00:00:00Z"}, At(2100, 1, 1), {}},
      {{"/D:1601-01-01T00:00:00.0000001Z"}, 1, {}},
      {{"/D:1601-01-01T00:00:00Z"}, {}, {"Invalid Date-Input ! (1601-01-01T00:00:00Z)", range}},
      {{"/D:1601-01-01T00:30:00+01:00"}, {}, {"Invalid Date-Input ! (1601-01-01T00:30:00+01:00)", range}},
      {{"/D:1601-01-01", "/T:00:30", "/Z"}, {}, {"Invalid Date-Input ! (1601-01-01)", range}},
  };
  for (const auto& c : cases) {
    const auto result = Plan(c.Items);
    if (c.Utc) {
      ASSERT_TRUE(std::holds_alternative<TimePlan>(result)) << c.Items.front();
      EXPECT_EQ(std::get<TimePlan>(result).FixedUtc, *c.Utc) << c.Items.front();
    } else {
      EXPECT_EQ(Refused(c.Items), c.Lines) << c.Items.front();
    }
  }
}

TEST_F(PlanFixture, SkippedHourIsRefusedRepeatedHourTakesTheFirstAndSaysSo) {
  // 02:30 lies in the hour the clocks jump over. The refusal repeats the value in ISO form, not as
  // typed, and adds the reason on a second line.
  EXPECT_EQ(Refused({"/D:31.3.2024", "/T:02:30"}),
            (std::vector<std::string>{"Invalid Time-Input ! (2024-03-31T02:30:00)",
                                      "That local time does not exist: the clocks go forward past it on that day."}));
  const auto repeated = Plan({"/D:2024-10-27", "/T:02:30"});
  ASSERT_TRUE(std::holds_alternative<TimePlan>(repeated));
  // The first 02:30 still has the summer offset, so 120 minutes come off and 00:30 UTC remains;
  // the second would be 01:30.
  EXPECT_EQ(std::get<TimePlan>(repeated).FixedUtc, At(2024, 10, 27, 0, 30));
  EXPECT_EQ(std::get<TimePlan>(repeated).Notes,
            std::vector<std::string>{"Note: 2024-10-27T02:30:00 occurs twice on that day; the first one, "
                                     "2024-10-27T02:30:00+02:00, is taken (the second is 2024-10-27T02:30:00+01:00)."});
  // The windows' rule knows no gap.
  EXPECT_TRUE(std::holds_alternative<TimePlan>(Plan({"/D:31.3.2024", "/T:02:30", "/Z"})));
}

TEST_F(PlanFixture, RefusalsNameTheirValue) {
  references["ref.txt"] = FileTimeOf(At(2020, 1, 2, 3, 4, 5, 6));
  const struct {
    std::vector<std::string> Items;
    std::vector<std::string> Lines;
  } cases[] = {
      {{"/R:missing.txt"}, {"Invalid Reference-Input ! (missing.txt)", "code 2"}},
      {{"/O:1h"}, {"Invalid Offset-Input ! (1h)"}},
      {{"/O:+21350398d"}, {"Invalid Offset-Input ! (+21350398d)"}},
      {{"/O:+512409558:00"}, {"Invalid Offset-Input ! (+512409558:00)"}},
      {{"/D:2024-02-01T10:00+01:00", "/Z"},
       {"Invalid Date-Input ! (2024-02-01T10:00+01:00)", "/Z and the moment's own offset say different things."}},
      {{"/D:2024-02-01T10:00Z", "/Z"},
       {"Invalid Date-Input ! (2024-02-01T10:00Z)", "/Z and the moment's own offset say different things."}},
      {{"/D:2024-02-01T10:00Z", "/T:10:00"}, {"Invalid Time-Input ! (10:00)", "/D gives the time already."}},
      {{"/D:1.7.1999", "/T:12:00"},
       {"Invalid Date-Input ! (1.7.1999)", "The system's time-zone rules for 1999 cannot be read."}},
      // Checked here, once: the run is handed the moment, not a text to read again.
      {{"/D:2024-02-30", "/T:12:00"}, {"Invalid Date-Input ! (2024-02-30)"}},
      {{"/D:2024-02-30", "/T:99:99"}, {"Invalid Date-Input ! (2024-02-30)"}},
      {{"/D:1.2.2024", "/T:12:00:00.123456789"}, {"Invalid Time-Input ! (12:00:00.123456789)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Refused(c.Items), c.Lines) << c.Items.front();
}

TEST_F(PlanFixture, EachFileGetsWhatItsSwitchesAsk) {
  references["ref.txt"] = FileTimeOf(At(2020, 1, 2, 3, 4, 5, 6));
  TSearchRec entry;
  entry.LastWriteTime = FileTimeOf(At(2024, 3, 1, 23, 30));
  entry.CreationTime = FileTimeOf(At(2000, 1, 1));
  const auto timesFor = [&](const std::vector<std::string>& items, const TSearchRec& e) {
    return TimesFor(std::get<TimePlan>(Plan(items)), e);
  };
  const auto ticks = [](const std::optional<FILETIME>& t) { return t ? std::optional(TicksOf(*t)) : std::nullopt; };

  NewTimes t = timesFor({"/R:ref.txt"}, entry);
  EXPECT_EQ(ticks(t.LastWrite), At(2020, 1, 2, 3, 4, 5, 6));
  EXPECT_FALSE(t.Creation || t.LastAccess);

  t = timesFor({"/O:+1h", "/C", "/A"}, entry);
  EXPECT_EQ(ticks(t.LastWrite), At(2024, 3, 2, 0, 30));
  EXPECT_EQ(ticks(t.Creation), At(2024, 3, 2, 0, 30));
  EXPECT_EQ(ticks(t.LastAccess), At(2024, 3, 2, 0, 30));

  t = timesFor({"/O:-1d0h0m0.5s"}, entry);
  EXPECT_EQ(ticks(t.LastWrite), At(2024, 2, 29, 23, 29, 59, TicksPerSecond / 2));

  t = timesFor({"/D:2024-02-01T00:00Z", "/K", "/C"}, entry);
  EXPECT_EQ(ticks(t.Creation), At(2024, 2, 1));
  EXPECT_FALSE(t.LastWrite || t.LastAccess);
  t = timesFor({"/D:2024-02-01T00:00Z", "/K", "/A"}, entry);
  EXPECT_EQ(ticks(t.LastAccess), At(2024, 2, 1));
  EXPECT_FALSE(t.LastWrite || t.Creation);

  // Nothing to move, or moved out of the times a file can have: no time at all.
  TSearchRec none;
  t = timesFor({"/O:+1h"}, none);
  EXPECT_FALSE(t.LastWrite || t.Creation || t.LastAccess);
  entry.LastWriteTime = FileTimeOf(H);
  t = timesFor({"/O:-2h"}, entry);
  EXPECT_FALSE(t.LastWrite);
  // The sum itself past 64 bits: refused for the file, not wrapped into its range.
  entry.LastWriteTime = FileTimeOf(LastFileTicks);
  t = timesFor({"/O:+10000000d"}, entry);
  EXPECT_FALSE(t.LastWrite);
}

// The run over the fake, as the console program drives it: the plan's times are the only times a
// file gets, one set a file, and what cannot be given is counted as not changed.
class FieldsView : public RunWindow {
 public:
  explicit FieldsView(const TimePlan& plan) : plan_(plan) {}
  std::string FieldText(Field field) override {
    switch (field) {
      case Field::EditDate: return {};
      case Field::EditTime: return {};
      case Field::EditPath: return "C:\\DATA";
      case Field::EditWildcard: return "*.*";
    }
    return {};
  }
  // The window's options must not matter: the plan holds what is set.
  bool IsChecked(Option) override { return true; }
  void MessageBeep(std::uint32_t) override {}
  void MessageBox(MessageKind, const std::string& text) override { Boxes.push_back(text); }
  void SetCaption(const std::string&) override {}
  void SetCursor(Cursor) override {}
  void ProcessMessages() override {}
  void FocusAndSelectAll(Field) override { Boxes.push_back("refused"); }
  void FileDone(const std::string& fileName, int code) { Done[fileName] = code; }
  std::vector<std::string> Boxes;
  std::map<std::string, int> Done;

 private:
  const TimePlan& plan_;
};

TEST_F(PlanFixture, TheRunGivesEachFileExactlyThePlannedTimes) {
  const fakes::FileTimes old{FileTimeOf(At(2001, 1, 1)), FileTimeOf(At(2002, 1, 1)), FileTimeOf(At(2003, 1, 1, 0, 0, 1))};
  const auto run = [&](const std::vector<std::string>& items) {
    fakes::MemoryFileServices files;
    files.AddFile("C:\\DATA\\a.txt", Attr::Archive, old);
    files.AddFile("C:\\DATA\\none.txt", Attr::Archive, {});
    const TimePlan plan = std::get<TimePlan>(Plan(items));
    FieldsView view(plan);
    ViewRun<Edition32, FieldsView> changeRun(files, view, text);
    changeRun.ExactTimes = [&plan](const TSearchRec& entry, HFile) { return TimesFor(plan, entry); };
    changeRun.BtnChangeClick();
    EXPECT_EQ(view.Done["C:\\DATA\\none.txt"], NoTimeToGive) << items.front();
    EXPECT_EQ(changeRun.State.ChangedCount, 1) << items.front();
    EXPECT_EQ(changeRun.State.UnchangedCount, 1) << items.front();
    EXPECT_EQ(files.TimesOf("C:\\DATA\\none.txt").LastWrite, FILETIME{}) << items.front();
    return files.TimesOf("C:\\DATA\\a.txt");
  };
  // The creation time alone, which Wine cannot show: write and access stay.
  fakes::FileTimes t = run({"/O:+1h", "/K", "/C"});
  EXPECT_EQ(TicksOf(t.Creation), At(2003, 1, 1, 1, 0, 1));
  EXPECT_EQ(t.LastWrite, old.LastWrite);
  EXPECT_EQ(t.LastAccess, old.LastAccess);
  t = run({"/O:-0.5s", "/A"});
  EXPECT_EQ(TicksOf(t.LastWrite), At(2003, 1, 1, 0, 0, 0, TicksPerSecond / 2));
  EXPECT_EQ(TicksOf(t.LastAccess), At(2003, 1, 1, 0, 0, 0, TicksPerSecond / 2));
  EXPECT_EQ(t.Creation, old.Creation);
}

TEST(Names, PatternsWithADirectoryPartAndBlankDirectoriesAreRefused) {
  // A backslash, a slash or a drive colon in the pattern is enough for a refusal; the directory
  // has its own item, as in "S:\\dir". A blank directory is refused, but giving none is fine.
  const struct {
    std::vector<std::string> Items;
    std::optional<std::string> First;
  } cases[] = {
      {{"/W:..\\OTHER\\*.txt"}, "Invalid Pattern-Input ! (..\\OTHER\\*.txt)"},
      {{"/W:sub/*.txt"}, "Invalid Pattern-Input ! (sub/*.txt)"},
      {{"/W:C:*.txt"}, "Invalid Pattern-Input ! (C:*.txt)"},
      {{""}, "Invalid Path-Input ! (\"\")"},
      {{" "}, "Invalid Path-Input ! (\" \")"},
      {{"/W:*.txt", "S:\\dir"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<Refusal> r = CheckNames(ReadSwitches(c.Items).Value);
    EXPECT_EQ(r ? std::optional(r->Lines.front()) : std::nullopt, c.First);
  }
}

// Each file's own date: the instant where the file states its offset, the local time of its
// date otherwise, and a file without one keeps its times. Reading asks to keep the access time.
TEST_F(PlanFixture, EachFileGetsItsOwnDate) {
  const struct {
    std::vector<std::string> Items;
    const char* Fixture;  // the file's contents; none: empty
    const char* Name;
    std::optional<Ticks> Utc;
    const char* Said;  // the source, or why there is none
  } cases[] = {
      {{"/F:taken"}, "offset.jpg", "a.jpg", At(2019, 8, 14, 9, 12, 31, TicksPerSecond / 4),
       "taken 2019-08-14T11:12:31.25+02:00"},
      {{"/F:taken"}, "offset.heic", "a.heic", At(2019, 8, 14, 9, 12, 31, TicksPerSecond / 4),
       "taken 2019-08-14T11:12:31.25+02:00"},
      {{"/F:taken"}, "local.webp", "a.webp", std::nullopt,
       "taken 2021-03-28T02:30:00: 2021-03-28T02:30:00 does not exist, the clocks go forward past it on that day"},
      {{"/F:taken", "/Z"}, "local.png", "a.png", At(2021, 3, 28, 1, 30), "taken 2021-03-28T02:30:00"},
      {{"/F:taken"}, "first-ifd.tif", "a.tif", At(2017, 6, 1, 6), "taken 2017-06-01T08:00:00"},
      {{"/F:taken"}, "header.mp4", "a.mp4", At(2019, 8, 14, 9, 12, 31), "made 2019-08-14T09:12:31Z"},
      {{"/F:taken"}, "keyed.mov", "a.mov", At(2019, 8, 14, 9, 12, 31), "made 2019-08-14T11:12:31+02:00"},
      {{"/F:taken"}, "gps.jpg", "a.jpg", At(2019, 8, 14, 9, 12, 31),
       "taken 2019-08-14T11:12:31+02:00 (the offset from its GPS time)"},
      {{"/F:taken"}, "gps-far.jpg", "a.jpg", At(2019, 8, 14, 9, 12, 31), "taken 2019-08-14T11:12:31"},
      {{"/F:taken:local"}, "header.mp4", "a.mp4", At(2019, 8, 14, 7, 12, 31),
       "made 2019-08-14T09:12:31 (the movie header's time as local time)"},
      {{"/F:taken:local"}, "keyed.mov", "a.mov", At(2019, 8, 14, 9, 12, 31), "made 2019-08-14T11:12:31+02:00"},
      {{"/F:taken"}, "plain.jpg", "IMG_20240201_210506.jpg", std::nullopt, "no date taken in it"},
      {{"/F:taken,name"}, "plain.jpg", "IMG_20240201_210506.jpg", At(2024, 2, 1, 20, 5, 6),
       "from its name 2024-02-01T21:05:06"},
      {{"/F:taken,name"}, "nodate.jpg", "a.jpg", std::nullopt, "no date taken in it, none in its name"},
      {{"/F:taken,name"}, "cut.jpg", "a.jpg", std::nullopt, "its metadata is damaged, no date in its name"},
      {{"/F:taken"}, "text.jpg", "a.jpg", std::nullopt, "not a picture or movie of a format read"},
      // A damaged offset or sub-second leaves the date taken, a local time of whole seconds.
      {{"/F:taken"}, "bad-offset.jpg", "a.jpg", At(2019, 8, 14, 9, 12, 31, TicksPerSecond / 4),
       "taken 2019-08-14T11:12:31.25 (its offset cannot be read: a local time)"},
      {{"/F:taken"}, "bad-subsec.jpg", "a.jpg", At(2019, 8, 14, 9, 12, 31),
       "taken 2019-08-14T11:12:31+02:00 (its sub-second cannot be read: whole seconds)"},
      // A date taken in an hour the clocks skip is no time: the name comes next.
      {{"/F:taken,name"}, "local.webp", "IMG_20240201_210506.webp", At(2024, 2, 1, 20, 5, 6),
       "from its name 2024-02-01T21:05:06"},
      {{"/F:taken,name"}, "local.webp", "a.webp", std::nullopt,
       "taken 2021-03-28T02:30:00: 2021-03-28T02:30:00 does not exist, the clocks go forward past it on that day, "
       "no date in its name"},
      {{"/F:name"}, nullptr, "IMG-20240701-WA0001.jpg", At(2024, 7, 1, 10),
       "from its name 2024-07-01T12:00:00 (a date alone: 12:00 taken)"},
      {{"/F:name"}, nullptr, "2024-10-27 02.30.00.jpg", At(2024, 10, 27, 0, 30),
       "from its name 2024-10-27T02:30:00, the first 2024-10-27T02:30:00"},
      {{"/F:name"}, "offset.jpg", "notes.jpg", std::nullopt, "no date in its name"},
      {{"/P:dd.MM.yyyy"}, nullptr, "Party 01.07.2024 (2).jpg", At(2024, 7, 1, 10),
       "from its name 2024-07-01T12:00:00 (a date alone: 12:00 taken)"},
  };
  const FILETIME accessed = FileTimeOf(At(2020, 5, 5));
  // Both where the platform keeps the access time as asked and where it does not.
  for (const bool keeps : {true, false}) {
    for (const auto& c : cases) {
      fakes::MemoryFileServices files;
      files.KeepsAccessTime = keeps;
      const std::string path = std::string("C:\\DATA\\") + c.Name;
      files.AddFile(path, Attr::Archive, {FileTimeOf(At(2001, 1, 1)), accessed, FileTimeOf(At(2003, 1, 1))});
      for (const fixtures::MediaFixture& f : fixtures::MediaFixtures()) {
        if (c.Fixture && std::string(c.Fixture) == f.Name) files.SetContents(path, {f.Data, f.Data + f.Size});
      }
      const std::variant<TimePlan, Refusal> planned = Plan(c.Items);
      ASSERT_TRUE(std::holds_alternative<TimePlan>(planned)) << c.Name;
      TimeSource source(std::get<TimePlan>(planned), zone, files);
      TSearchRec entry;
      entry.Name = c.Name;
      entry.LastAccessTime = accessed;
      const HFile handle = source.ReadsContents() ? files.OpenForContents(path) : files.OpenForUpdate(path);
      const SourcedTimes got = source.For(entry, handle);
      files.CloseFileHandle(handle);
      EXPECT_EQ(got.Times.LastWrite ? std::optional(TicksOf(*got.Times.LastWrite)) : std::nullopt, c.Utc) << c.Name;
      EXPECT_EQ(c.Utc ? got.Source : got.Missing, c.Said) << c.Name;
      EXPECT_FALSE(got.Times.Creation || got.Times.LastAccess) << c.Name;
      EXPECT_EQ(files.Reads > 0, source.ReadsContents()) << c.Name;
      // Where the platform moves it all the same, the run puts it back (below).
      if (keeps) {
        EXPECT_EQ(files.TimesOf(path).LastAccess, accessed) << c.Name;
      }
    }
  }
}

// A run that reads the files opens each once, by the open that shares it, and reads through
// that handle; a picture without a date keeps its times and is counted as not changed. Where
// the platform moves the access time on a read, it goes back with the file's new times: one
// query and one set a file beside the request to keep it, whatever the platform does.
TEST_F(PlanFixture, TheRunReadsEachFileThroughTheHandleItChangesItBy) {
  const fakes::FileTimes old{FileTimeOf(At(2001, 1, 1)), FileTimeOf(At(2002, 1, 1)), FileTimeOf(At(2003, 1, 1))};
  const Ticks taken = At(2019, 8, 14, 9, 12, 31, TicksPerSecond / 4);
  const struct {
    std::vector<std::string> Items;
    bool ListOnly;
    bool SetsAccess;
  } cases[] = {{{"/F:taken"}, false, false}, {{"/F:taken", "/A"}, false, true}, {{"/F:taken"}, true, false}};
  for (const bool keeps : {true, false}) {
    for (const auto& c : cases) {
      const std::string name = c.Items.back() + (c.ListOnly ? " /L" : "") + (keeps ? " keeps" : " moves");
      fakes::MemoryFileServices files;
      files.KeepsAccessTime = keeps;
      for (const char* file : {"offset.jpg", "nodate.jpg"}) {
        const std::string path = std::string("C:\\DATA\\") + file;
        files.AddFile(path, Attr::Archive, old);
        for (const fixtures::MediaFixture& f : fixtures::MediaFixtures()) {
          if (std::string(file) == f.Name) files.SetContents(path, {f.Data, f.Data + f.Size});
        }
      }
      const TimePlan plan = std::get<TimePlan>(Plan(c.Items));
      FieldsView view(plan);
      TimeSource source(plan, zone, files);
      ViewRun<Edition32, FieldsView> changeRun(files, view, text);
      changeRun.ListOnly = c.ListOnly;
      changeRun.ReadsContents = source.ReadsContents();
      changeRun.ExactTimes = [&source](const TSearchRec& entry, HFile handle) { return source.For(entry, handle).Times; };
      changeRun.BtnChangeClick();
      EXPECT_EQ(files.ContentOpens, 2) << name;
      EXPECT_EQ(files.OpenHandles(), 0) << name;
      // Beside each file's one query at its open, the one it was set by is read back.
      EXPECT_EQ(files.TimeQueries, c.ListOnly ? 2 : 3) << name;
      EXPECT_EQ(files.TimeSets, 4) << name;
      EXPECT_EQ(view.Done["C:\\DATA\\nodate.jpg"], NoTimeToGive) << name;
      EXPECT_EQ(changeRun.State.ChangedCount, 1) << name;
      EXPECT_EQ(changeRun.State.UnchangedCount, 1) << name;
      const fakes::FileTimes picture = files.TimesOf("C:\\DATA\\offset.jpg");
      EXPECT_EQ(TicksOf(picture.LastWrite), c.ListOnly ? TicksOf(old.LastWrite) : taken) << name;
      EXPECT_EQ(TicksOf(picture.LastAccess), c.SetsAccess ? taken : TicksOf(old.LastAccess)) << name;
      const fakes::FileTimes kept = files.TimesOf("C:\\DATA\\nodate.jpg");
      EXPECT_TRUE(kept.LastWrite == old.LastWrite && kept.LastAccess == old.LastAccess) << name;
    }
  }
}

// A journal that stops the run before the batch it read is set: the access times go back all the
// same as the files are closed.
TEST_F(PlanFixture, ARunStoppedBeforeItSetsPutsTheAccessTimesItMovedBack) {
  struct StoppingJournal : RunJournal {
    void Record(const std::string&, const std::vector<TSearchRec>&, const std::vector<NewTimes>&) override {
      throw std::runtime_error("the journal cannot be written");
    }
    void Flush() override {}
    bool IsJournalFile(const std::string&) const override { return false; }
  } journal;
  fakes::MemoryFileServices files;
  files.KeepsAccessTime = false;
  const fakes::FileTimes old{FileTimeOf(At(2001, 1, 1)), FileTimeOf(At(2002, 1, 1)), FileTimeOf(At(2003, 1, 1))};
  files.AddFile("C:\\DATA\\offset.jpg", Attr::Archive, old);
  for (const fixtures::MediaFixture& f : fixtures::MediaFixtures()) {
    if (std::string("offset.jpg") == f.Name) files.SetContents("C:\\DATA\\offset.jpg", {f.Data, f.Data + f.Size});
  }
  const TimePlan plan = std::get<TimePlan>(Plan({"/F:taken"}));
  FieldsView view(plan);
  TimeSource source(plan, zone, files);
  ViewRun<Edition32, FieldsView> changeRun(files, view, text);
  changeRun.ReadsContents = true;
  changeRun.Journal = &journal;
  changeRun.ExactTimes = [&source](const TSearchRec& entry, HFile handle) { return source.For(entry, handle).Times; };
  EXPECT_THROW(changeRun.BtnChangeClick(), std::runtime_error);
  EXPECT_EQ(files.Reads, 1);
  EXPECT_EQ(files.OpenHandles(), 0);
  const fakes::FileTimes now = files.TimesOf("C:\\DATA\\offset.jpg");
  EXPECT_TRUE(now.LastWrite == old.LastWrite && now.LastAccess == old.LastAccess);
}

TEST_F(PlanFixture, FileDateSwitchesAreChecked) {
  EXPECT_EQ(Refused({"/F:exif"}).front(), "Invalid Source-Input ! (exif)");
  EXPECT_EQ(Refused({"/F:taken,sidecar"}).front(), "Invalid Source-Input ! (taken,sidecar)");
  EXPECT_TRUE(std::get<TimePlan>(Plan({"/F:sidecar"})).SidecarFirst);
  const TimePlan listed = std::get<TimePlan>(Plan({"/F:sidecar,taken:local,name"}));
  EXPECT_TRUE(listed.SidecarFirst && listed.MovieHeaderLocal);
  EXPECT_EQ(listed.FromFile, FileDate::TakenThenName);
  EXPECT_EQ(Refused({"/P:dd.MM"}).front(), "Invalid Layout-Input ! (dd.MM)");
  for (const std::vector<std::string>& items : std::vector<std::vector<std::string>>{
           {"/F:name", "/D:2024-01-01"}, {"/F:taken", "/R:x"}, {"/P:yyyyMMdd", "/R:x"}, {"/P:yyyyMMdd", "/F:taken"}}) {
    EXPECT_TRUE(ReadSwitches(items).Error) << items.front() << " " << items.back();
  }
}

// Each picture from its sidecar, read through its own bounded open that keeps its access time;
// where none has a date, the next source; a sidecar far from the date taken is named.
TEST_F(PlanFixture, EachPictureTakesTheDateInItsSidecarFirst) {
  const auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
  const FILETIME accessed = FileTimeOf(At(2020, 5, 5));
  const auto setUp = [&](fakes::MemoryFileServices& files) {
    for (const char* name : {"IMG_1.jpg", "IMG_1.jpg.supplemental-metadata.json", "DSC_2.NEF", "DSC_2.xmp",
                             "IMG_20240201_210506.jpg", "broken.jpg", "broken.jpg.json", "far.jpg", "far.jpg.json"}) {
      files.AddFile(std::string("C:\\DATA\\") + name, Attr::Archive, {FileTimeOf(At(2001, 1, 1)), accessed, FileTimeOf(At(2003, 1, 1))});
    }
    files.SetContents("C:\\DATA\\IMG_1.jpg.supplemental-metadata.json",
                      bytes(R"({"title":"IMG_1.jpg","photoTakenTime":{"timestamp":"1565781151"}})"));
    files.SetContents("C:\\DATA\\DSC_2.xmp", bytes(R"(<x:xmpmeta><rdf:Description exif:DateTimeOriginal="2019-08-14T11:12:31"/></x:xmpmeta>)"));
    files.SetContents("C:\\DATA\\broken.jpg.json", bytes("{\"title\":"));
    files.SetContents("C:\\DATA\\far.jpg.json", bytes(R"({"photoTakenTime":{"timestamp":"1000000000"}})"));
    // A sidecar Wine lists as a file, leading out of the tree.
    files.AddFile("C:\\DATA\\linked.jpg", Attr::Archive, {FileTimeOf(At(2001, 1, 1)), accessed, FileTimeOf(At(2003, 1, 1))});
    files.AddFile("C:\\OUT\\other.json", Attr::Archive, {FileTimeOf(At(2001, 1, 1)), accessed, FileTimeOf(At(2003, 1, 1))});
    files.SetContents("C:\\OUT\\other.json", bytes(R"({"photoTakenTime":{"timestamp":"1565781151"}})"));
    files.AddUnmarkedLink("C:\\DATA\\linked.jpg.json", "C:\\OUT\\other.json");
    for (const fixtures::MediaFixture& f : fixtures::MediaFixtures()) {
      if (std::string(f.Name) == "offset.jpg") files.SetContents("C:\\DATA\\far.jpg", {f.Data, f.Data + f.Size});
    }
  };
  const struct {
    const char* Source;
    const char* Name;
    std::optional<Ticks> Utc;
    const char* Said;
  } cases[] = {
      {"/F:sidecar", "IMG_1.jpg", At(2019, 8, 14, 11, 12, 31),
       "sidecar IMG_1.jpg.supplemental-metadata.json 2019-08-14T11:12:31Z"},
      {"/F:sidecar", "DSC_2.NEF", At(2019, 8, 14, 9, 12, 31), "sidecar DSC_2.xmp 2019-08-14T11:12:31"},
      {"/F:sidecar", "IMG_20240201_210506.jpg", std::nullopt, "no sidecar"},
      {"/F:sidecar,name", "IMG_20240201_210506.jpg", At(2024, 2, 1, 20, 5, 6), "from its name 2024-02-01T21:05:06"},
      {"/F:sidecar,name", "broken.jpg", std::nullopt,
       "its sidecar broken.jpg.json cannot be read as JSON; no date in its name"},
      {"/F:sidecar", "linked.jpg", std::nullopt, "its sidecar linked.jpg.json is a link, not followed"},
      {"/F:sidecar,taken", "far.jpg", At(2001, 9, 9, 1, 46, 40),
       "sidecar far.jpg.json 2001-09-09T01:46:40Z; it disagrees with the date taken 2019-08-14T11:12:31.25+02:00 by "
       "more than a day"},
  };
  for (const auto& c : cases) {
    fakes::MemoryFileServices files;
    setUp(files);
    const TimePlan plan = std::get<TimePlan>(Plan({c.Source}));
    TimeSource rest(plan, zone, files);
    SidecarSource source(plan, rest, files);
    const std::string path = std::string("C:\\DATA\\") + c.Name;
    TSearchRec entry;
    entry.Name = c.Name;
    entry.LastAccessTime = accessed;
    const HFile handle = rest.ReadsContents() ? files.OpenForContents(path) : files.OpenForUpdate(path);
    const SourcedTimes got = source.For(path, entry, handle);
    files.CloseFileHandle(handle);
    EXPECT_EQ(got.Times.LastWrite ? std::optional(TicksOf(*got.Times.LastWrite)) : std::nullopt, c.Utc) << c.Name;
    EXPECT_EQ(c.Utc ? got.Source : got.Missing, c.Said) << c.Name;
    EXPECT_EQ(files.OpenHandles(), 0);
    for (const char* sidecar : {"IMG_1.jpg.supplemental-metadata.json", "DSC_2.xmp"}) {
      EXPECT_EQ(files.TimesOf(std::string("C:\\DATA\\") + sidecar).LastAccess, accessed) << sidecar;
    }
  }
}

// The camera's clock: a shift moves whatever time the source gives, and the line says so; a
// reference file's time moved is checked before the run.
TEST_F(PlanFixture, AShiftMovesTheTimeOfEverySource) {
  fakes::MemoryFileServices files;
  const std::string path = "C:\\DATA\\a.jpg";
  files.AddFile(path, Attr::Archive, {FileTimeOf(At(2001, 1, 1)), FileTimeOf(At(2002, 1, 1)), FileTimeOf(At(2003, 1, 1))});
  for (const fixtures::MediaFixture& f : fixtures::MediaFixtures()) {
    if (std::string(f.Name) == "offset.jpg") files.SetContents(path, {f.Data, f.Data + f.Size});
  }
  const TimePlan plan = std::get<TimePlan>(Plan({"/F:taken", "/O:+1h12m", "/C"}));
  TimeSource source(plan, zone, files);
  TSearchRec entry;
  entry.Name = "a.jpg";
  const HFile handle = files.OpenForContents(path);
  const SourcedTimes got = Moved(plan, source.For(entry, handle));
  files.CloseFileHandle(handle);
  const Ticks moved = At(2019, 8, 14, 9, 12, 31, TicksPerSecond / 4) + 72 * TicksPerMinute;
  ASSERT_TRUE(got.Times.LastWrite && got.Times.Creation) << got.Missing;
  EXPECT_EQ(TicksOf(*got.Times.LastWrite), moved);
  EXPECT_EQ(TicksOf(*got.Times.Creation), moved);
  EXPECT_EQ(got.Source, "taken 2019-08-14T11:12:31.25+02:00, moved +1h12m");
  // Past the last date the platform holds, nothing is given.
  TimePlan far = plan;
  far.Shift = LastFileTicks;
  SourcedTimes given;
  given.Times.LastWrite = FileTimeOf(At(2019, 1, 1));
  given.Source = "taken 2019-01-01T00:00:00";
  const SourcedTimes past = Moved(far, given);
  EXPECT_FALSE(past.Times.LastWrite);
  EXPECT_EQ(past.Missing, "taken 2019-01-01T00:00:00, moved +1h12m, is not a time the platform holds");

  references["ref.txt"] = FileTimeOf(At(2020, 1, 1));
  EXPECT_EQ(*std::get<TimePlan>(Plan({"/R:ref.txt", "/O:-1d"})).FixedUtc, At(2019, 12, 31));
  EXPECT_EQ(Refused({"/R:ref.txt", "/O:-500000d"}),
            (std::vector<std::string>{"Invalid Offset-Input ! (-500000d)",
                                      "The reference file's time moved by it is not one the platform holds."}));
}

}  // namespace
}  // namespace chronoset::console
