/*
 * Checks how typed dates and times become day-count values, how values are split, packed and
 * written by picture, and how the settings behind all this are loaded from the locale. A value
 * counts days from 1899-12-30, with the time of day as its fraction. Reading and writing tests go
 * through a Reader, which joins settings, a fake platform and the text object; tests change the
 * settings or the clock on it between calls. The loading tests instead fill the fake platform's
 * items, run the loader, and compare both the resulting fields and the log of items asked for. Two
 * editions are covered, since they differ in century, trailing separators, required minutes and
 * length cap.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "FakeLocaleClock.h"
#include "TestSettings.h"
#include "editions/Editions.h"
#include "engine/DateTimeText.h"

namespace chronoset {
namespace {

using fakes::FakeLocaleClock;
using fakes::SettingsA;
using fakes::SettingsB;

// Changes the separator together with the picture, because typed numbers are split at the one and
// the year-first order comes with the other.
DateTimeSettings SettingsIso() {
  DateTimeSettings s = SettingsA();
  s.DateSepChar = '-';
  s.ShortDatePicture = "yyyy-MM-dd";
  return s;
}

// These designators differ from AM and PM in length and end in a dot, so the time tests can show
// that the whole text must match and that plain PM is still accepted beside them.
DateTimeSettings SettingsGermanDesignators() {
  DateTimeSettings s = SettingsA();
  s.AmText = "vorm.";
  s.PmText = "nachm.";
  return s;
}

// The settings, the fake platform and the readings over them; the clock stands in 2024.
template <class Edition>
struct Reader {
  explicit Reader(DateTimeSettings s) : settings(std::move(s)) {}
  // The text object works on this reader's own settings and platform, as tests that alter them
  // after construction show. A copy's text would still be tied to the source object.
  Reader(const Reader&) = delete;
  FakeLocaleClock platform;
  DateTimeSettings settings;
  // Must stay the last member: members are initialised in declaration order, and this one takes
  // the two above it.
  DateTimeText<Edition> text{settings, platform};
};

// The parts must be valid, since both optionals are dereferenced unchecked. With a time of day it
// suits only days from 1899-12-30 on: for 1899-12-29 06:00 the sum would be -1 + 0.25 = -0.75,
// which splits as 18:00 on the 30th, while the right value is -1.25.
TDateTime Moment(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return *EncodeDate(y, mo, d) + *EncodeTime(h, mi, s, ms);
}

void ExpectParts(const DateParts& p, int y, int mo, int d, int h, int mi, int s, int ms) {
  EXPECT_EQ(p.Year, y);
  EXPECT_EQ(p.Month, mo);
  EXPECT_EQ(p.Day, d);
  EXPECT_EQ(p.Hour, h);
  EXPECT_EQ(p.Minute, mi);
  EXPECT_EQ(p.Second, s);
  EXPECT_EQ(p.Milliseconds, ms);
}

// Turns the exception into a string that can be compared. A reading that succeeds gives the marker
// text, so the comparison fails visibly; exceptions of other types pass through to the test
// framework.
std::string ConvertMessage(const std::function<void()>& reading) {
  try {
    reading();
  } catch (const EConvertError& e) {
    return e.what();
  }
  return "(no EConvertError)";
}

// Holds a function rather than a settings object, so each row builds fresh settings when it runs.
struct NormaliseCase {
  DateTimeSettings (*settings)();
  const char* typed;
  const char* normalised;
};

// ---------------------------------------------------------------------------------------------
// Reading dates and times

TEST(DateTimeReading, TypedDatesComeBackInTheLocalesForm) {
  // A missing year comes from the clock, blanks around numbers are skipped, one trailing separator
  // is allowed, and leading zeros do not use up year digits: 0001999 is 1999. The expected text
  // follows the short date picture, so 2024 typed in full comes back as 24 under SettingsB.
  const NormaliseCase cases[] = {
      {SettingsA, "1.2.2024", "01.02.2024"},
      {SettingsA, "1.2.24", "01.02.2024"},
      {SettingsA, "1.2", "01.02.2024"},
      {SettingsA, " 1 . 2 . 1999 ", "01.02.1999"},
      {SettingsA, "1.2.2024.", "01.02.2024"},
      {SettingsA, "1.2.2024. ", "01.02.2024"},
      {SettingsA, "1.2.0001999", "01.02.1999"},
      {SettingsA, "29.2.2024", "29.02.2024"},
      {SettingsA, "31.12.9999", "31.12.9999"},
      {SettingsB, "2/1/2024", "2/1/24"},
      {SettingsB, "2/1", "2/1/24"},
      {SettingsB, "2/1/99", "2/1/99"},
      // Year first: three numbers are year, month, day; two are month and day.
      {SettingsIso, "2024-2-1", "2024-02-01"},
      {SettingsIso, "2-1", "2024-02-01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // A new reader for each row, because the settings vary from row to row.
    Reader<Edition32> r(c.settings());
    EXPECT_EQ(r.text.DateValueToText(r.text.DateTextToValue(c.typed)), c.normalised);
  }
}

TEST(DateTimeReading, TwoDigitYearsLandInTheClocksCentury) {
  Reader<Edition32> r(SettingsB());
  // Only values below 100 get the century: with the clock in 2024, 99 gives 2000 + 99 = 2099 and 0
  // gives 2000, but 100 stays the year 100.
  EXPECT_EQ(SplitDateTime(r.text.DateTextToValue("2/1/99")).Year, 2099);
  EXPECT_EQ(SplitDateTime(r.text.DateTextToValue("2/1/0")).Year, 2000);
  EXPECT_EQ(SplitDateTime(r.text.DateTextToValue("2/1/100")).Year, 100);
  // The year is changed after construction to show that the clock is asked at each reading: 85
  // becomes 2100 + 85 = 2185, and a date without a year takes 2131 itself.
  r.platform.Clock.Year = 2131;
  EXPECT_EQ(SplitDateTime(r.text.DateTextToValue("2/1/85")).Year, 2185);
  EXPECT_EQ(SplitDateTime(r.text.DateTextToValue("2/1")).Year, 2131);
}

TEST(DateTimeReading, NotDates) {
  // Groups several rules: a separator after the month demands a year, days must exist in their
  // month, only the space counts as blank (not the tab), and nothing may be left over. In
  // 1.2.10000 the fifth digit is left over; in the last entry it is the time.
  const char* texts[] = {"1.2.",      "2/1/2024",    "29.2.2023",  "31.4.2024", "0.1.2024",
                         "1.0.2024",  "1.13.2024",   "1.2.10000",  "1.2.-1",    "",
                         " ",         "1.2.2024\t",  "\t1.2.2024", "1\t.2.2024", "1.2.2024..",
                         "1.2.2024 x", "1..2.2024",  ".1.2",       "x1.2",      "1.2.2024 21:05"};
  Reader<Edition32> r(SettingsA());
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_THROW(r.text.DateTextToValue(text), EConvertError);
  }
}

TEST(DateTimeReading, TypedTimesComeBackInTheLocalesForm) {
  // With a designator, 12 AM is hour 0 and 12 PM stays 12, while 9 PM is 9 + 12 = 21. Case does
  // not matter, the blank before the designator is optional, and missing minutes or seconds are
  // zero. AM and PM are accepted even when the locale has its own designators.
  const NormaliseCase cases[] = {
      {SettingsA, "9", "09:00:00"},
      {SettingsA, "9:5", "09:05:00"},
      {SettingsA, "21:5:7", "21:05:07"},
      {SettingsA, " 21 : 5 : 7 ", "21:05:07"},
      {SettingsA, "9:05 pm", "21:05:00"},
      {SettingsA, "9:05pm", "21:05:00"},
      {SettingsA, "12:30 AM", "00:30:00"},
      {SettingsA, "12:30 pM", "12:30:00"},
      {SettingsA, "0010:0005", "10:05:00"},
      {SettingsA, "23:59:59", "23:59:59"},
      {SettingsB, "21:5:7", "9:05:07 PM"},
      {SettingsB, "0:30", "12:30:00 AM"},
      {SettingsB, "12:30 pm", "12:30:00 PM"},
      {SettingsGermanDesignators, "9:05 NACHM.", "21:05:00"},
      {SettingsGermanDesignators, "9:05 vorm.", "09:05:00"},
      {SettingsGermanDesignators, "9:05 PM", "21:05:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Reader<Edition32> r(c.settings());
    EXPECT_EQ(r.text.TimeValueToText(r.text.TimeTextToValue(c.typed)), c.normalised);
  }
}

TEST(DateTimeReading, NotTimes) {
  struct Case {
    DateTimeSettings (*settings)();
    const char* typed;
  };
  // A designator limits the hour to 1 to 12, so both 0:30 AM and 13:00 PM fail. Each separator
  // must be followed by a number, at most three numbers are taken, and a designator must be
  // complete: nachm without its dot does not match.
  const Case cases[] = {
      {SettingsA, "0:30 AM"},    {SettingsA, "13:00 PM"},    {SettingsA, "24:00"},
      {SettingsA, "10:60"},      {SettingsA, "10:30:60"},    {SettingsA, "10:30:"},
      {SettingsA, "10::30"},     {SettingsA, "10:30:45:12"}, {SettingsA, "12345"},
      {SettingsA, ""},           {SettingsA, "\t9"},         {SettingsA, "9:05 xm"},
      {SettingsA, "9:05 AM PM"}, {SettingsA, "9.05"},
      {SettingsA, "9:05 A"},  // fewer characters left than the designator has
      {SettingsGermanDesignators, "9:05 nachm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Reader<Edition32> r(c.settings());
    EXPECT_THROW(r.text.TimeTextToValue(c.typed), EConvertError);
  }
}

TEST(DateTimeReading, ErrorMessagesQuoteTheWholeText) {
  Reader<Edition32> r(SettingsA());
  // The leading and trailing blanks stay inside the quotes, although reading skips them.
  EXPECT_EQ(ConvertMessage([&] { r.text.DateTextToValue(" 31.4.2024 "); }),
            "' 31.4.2024 ' ist kein gültiges Datum");
  EXPECT_EQ(ConvertMessage([&] { r.text.TimeTextToValue("10:60"); }),
            "'10:60' ist keine gültige Zeit");
  EXPECT_EQ(ConvertMessage([&] { r.text.DateTimeTextToValue("01.02.2024 25:00"); }),
            "'01.02.2024 25:00' ist kein gültiges Datum und Zeit");
  // The date part fails here, yet the message is that of the combined reading: the text names the
  // call that was made, not the part that failed.
  EXPECT_EQ(ConvertMessage([&] { r.text.DateTimeTextToValue("1.2."); }),
            "'1.2.' ist kein gültiges Datum und Zeit");
}

TEST(DateTimeReading, CombinedReading) {
  Reader<Edition32> r(SettingsA());
  const DosFileDate packed = PackDosFileDate(r.text.DateTimeTextToValue("01.02.2024 21:05:07"));
  // Date word: (2024 - 1980) * 512 + 2 * 32 + 1 = 22593.
  EXPECT_EQ(packed >> 16, 22593u);
  // Time word: 21 * 2048 + 5 * 32 + 7 / 2 = 43008 + 160 + 3 = 43171. Seconds are stored in steps
  // of two, so the odd second is lost.
  EXPECT_EQ(packed & 0xFFFF, 43171u);

  EXPECT_EQ(r.text.DateTimeTextToValue("01.02.2024"), *EncodeDate(2024, 2, 1));
  EXPECT_EQ(r.text.DateTimeTextToValue("1.2.2024. 9:05 pm"), Moment(2024, 2, 1, 21, 5));
  // Before 1899-12-30 the fraction still counts forward within the day.
  const TDateTime early = r.text.DateTimeTextToValue("29.12.1899 06:00");
  // Day -1 with a quarter of a day behind it is written -1.25, not -0.75: the sign belongs to the
  // day, and the fraction is used by its size.
  EXPECT_EQ(early, -1.25);
  ExpectParts(SplitDateTime(early), 1899, 12, 29, 6, 0, 0, 0);
  EXPECT_THROW(r.text.DateTimeTextToValue("01.02.2024 x"), EConvertError);
  // The date has to come first; 21 is followed by a colon where the date separator is expected.
  EXPECT_THROW(r.text.DateTimeTextToValue("21:05 01.02.2024"), EConvertError);
  // The year stops at four significant digits; what follows may begin the time.
  EXPECT_EQ(r.text.DateTimeTextToValue("1.2.20249:05"), Moment(2024, 2, 1, 9, 5));
}

// The normalised texts are not always readable again as the same moment; the change run
// therefore keeps the moment its checks produced.
TEST(DateTimeReading, NormalisedTextsThatDoNotReadBack) {
  // The picture writes 1999 as 99, and reading puts 99 into the clock's century, so the same text
  // comes back as 2099.
  DateTimeSettings twoDigits = SettingsA();
  twoDigits.ShortDatePicture = "dd.MM.yy";
  Reader<Edition32> r(twoDigits);
  const std::string normalised = r.text.DateValueToText(r.text.DateTextToValue("1.2.1999"));
  EXPECT_EQ(normalised, "01.02.99");
  EXPECT_EQ(SplitDateTime(r.text.DateTimeTextToValue(normalised + " 10:00:00")).Year, 2099);

  DateTimeSettings named = SettingsA();
  // The weekday name at the front is written by the picture, but reading expects a number there
  // and refuses the text.
  named.ShortDatePicture = "ddd dd.MM.yyyy";
  Reader<Edition32> n(named);
  const std::string withName = n.text.DateValueToText(n.text.DateTextToValue("1.2.2024"));
  EXPECT_EQ(withName, "Do 01.02.2024");
  EXPECT_THROW(n.text.DateTimeTextToValue(withName + " 10:00:00"), EConvertError);
}

TEST(DateTimeReading, SixteenBitRules) {
  Reader<Edition16> r(SettingsA());
  // Two-digit years are counted from 1900 here, so 24 means 1924, while a date with no year at all
  // still takes the clock's 2024.
  const NormaliseCase dates[] = {
      {SettingsA, "1.2.85", "01.02.1985"},
      {SettingsA, "1.2.24", "01.02.1924"},
      {SettingsA, "1.2.2024", "01.02.2024"},
      {SettingsA, "1.2", "01.02.2024"},
  };
  for (const auto& c : dates) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(r.text.DateValueToText(r.text.DateTextToValue(c.typed)), c.normalised);
  }
  const NormaliseCase times[] = {
      {SettingsA, "9:5", "09:05:00"},
      {SettingsA, "21:5:7", "21:05:07"},
      {SettingsA, "9:05 pm", "21:05:00"},
  };
  for (const auto& c : times) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(r.text.TimeValueToText(r.text.TimeTextToValue(c.typed)), c.normalised);
  }
  // Unlike in the other edition, a separator after the year is refused, with or without a blank
  // before it.
  for (const char* text : {"1.2.2024.", "1.2.2024 .", "1.2."}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(r.text.DateTextToValue(text), EConvertError);
  }
  // Minutes are compulsory in this edition, so a lone hour fails even with a designator.
  for (const char* text : {"9", "9 pm", "9:"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(r.text.TimeTextToValue(text), EConvertError);
  }
  // The combined reading keeps the same two restrictions: no separator after the year, and no time
  // made of an hour alone.
  EXPECT_THROW(r.text.DateTimeTextToValue("01.02.2024. 21:05"), EConvertError);
  EXPECT_THROW(r.text.DateTimeTextToValue("01.02.2024 21"), EConvertError);
  // 1900 + year, whatever the clock says.
  r.platform.Clock.Year = 2131;
  EXPECT_EQ(SplitDateTime(r.text.DateTextToValue("1.2.85")).Year, 1985);
}

// ---------------------------------------------------------------------------------------------
// Values, splitting and packing

TEST(DateTimeValues, EncodeDateAndTime) {
  // Comparing with a number also checks that the optional holds a value, since an empty one equals
  // no number.
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(EncodeDate(1, 1, 1), -693593.0);
  EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465.0);
  // Century years are leap years only when 400 divides them, hence 2000 is accepted and 1900 below
  // is not.
  EXPECT_TRUE(EncodeDate(2000, 2, 29));
  EXPECT_TRUE(EncodeDate(2024, 2, 29));
  EXPECT_FALSE(EncodeDate(1900, 2, 29));
  EXPECT_FALSE(EncodeDate(2023, 2, 29));
  EXPECT_FALSE(EncodeDate(0, 12, 31));
  EXPECT_FALSE(EncodeDate(10000, 1, 1));
  EXPECT_FALSE(EncodeDate(2024, 4, 31));

  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
  EXPECT_FALSE(EncodeTime(24, 0, 0, 0));
  EXPECT_FALSE(EncodeTime(0, 60, 0, 0));
  EXPECT_FALSE(EncodeTime(0, 0, 60, 0));
  EXPECT_FALSE(EncodeTime(0, 0, 0, 1000));
}

// Walks 120 years in step with an independent count of days and weekdays, 43830 days in all.
// ASSERT is used so that the first mismatch ends the test instead of repeating through all later
// days.
TEST(DateTimeValues, EveryDayFrom1980To2099SplitsBackAndPacks) {
  TDateTime previous = *EncodeDate(1979, 12, 31);
  int weekday = SplitDateTime(previous).DayOfWeek;
  ASSERT_EQ(weekday, 2);  // a Monday
  for (int y = 1980; y <= 2099; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= 31; ++d) {
        const auto value = EncodeDate(y, m, d);
        // Skips dates such as 30 February. A real day wrongly refused in mid-run does not slip
        // through, because the next accepted day would then lie 2 after the previous one and fail
        // the step check.
        if (!value) continue;
        SCOPED_TRACE(testing::Message() << y << '-' << m << '-' << d);
        ASSERT_EQ(*value, previous + 1);
        // Noon is added so that the split has a fraction to remove and must still name the same
        // day.
        const DateParts parts = SplitDateTime(*value + 0.5);
        ASSERT_EQ(parts.Year, y);
        ASSERT_EQ(parts.Month, m);
        ASSERT_EQ(parts.Day, d);
        // Runs 1 for Sunday to 7 for Saturday and wraps: 7 % 7 + 1 = 1.
        weekday = weekday % 7 + 1;
        ASSERT_EQ(parts.DayOfWeek, weekday);
        const DosFileDate dateWord = PackDosFileDate(*value) >> 16;
        // The date word holds the day in the low 5 bits, the month in the next 4, and the years
        // since 1980 above them.
        ASSERT_EQ(dateWord & 31, static_cast<DosFileDate>(d));
        ASSERT_EQ(dateWord >> 5 & 15, static_cast<DosFileDate>(m));
        ASSERT_EQ((dateWord >> 9) + 1980, static_cast<DosFileDate>(y));
        previous = *value;
      }
    }
  }
}

TEST(DateTimeValues, SplittingRoundsToTheNearestMillisecond) {
  // Just before midnight rounds into the next day.
  ExpectParts(SplitDateTime(*EncodeDate(2024, 2, 1) + 86399999.6 / 86400000.0), 2024, 2, 2, 0,
              0, 0, 0);
  ExpectParts(SplitDateTime(Moment(2024, 2, 1, 21, 5, 7, 999)), 2024, 2, 1, 21, 5, 7, 999);
  // Ties go to the even millisecond.
  for (double count : {2.5, 3.5, -2.5}) {
    const TDateTime value = count / 86400000.0;
    // Makes sure the division and multiplication give the count back exactly; otherwise the value
    // would not be a true tie and the rounding check would prove nothing.
    ASSERT_EQ(value * 86400000.0, count);
    // 2.5 goes to 2 and 3.5 to 4. For -2.5 the size of the fraction counts, so it gives 2 as well.
    EXPECT_EQ(SplitDateTime(value).Milliseconds, count == 3.5 ? 4 : 2) << count;
  }
}

TEST(DateTimeValues, SplittingNegativeValues) {
  ExpectParts(SplitDateTime(-1.25), 1899, 12, 29, 6, 0, 0, 0);
  // The whole part is 0, so -0.25 names the same moment as 0.25.
  ExpectParts(SplitDateTime(-0.25), 1899, 12, 30, 6, 0, 0, 0);
  EXPECT_EQ(SplitDateTime(0).DayOfWeek, 7);  // 1899-12-30, a Saturday
  ExpectParts(SplitDateTime(*EncodeDate(1, 1, 1)), 1, 1, 1, 0, 0, 0, 0);
  // One day before the first day of year 1 there is no date to name, and every part stays zero.
  ExpectParts(SplitDateTime(*EncodeDate(1, 1, 1) - 1), 0, 0, 0, 0, 0, 0, 0);
}

TEST(DateTimePacking, DosFileDates) {
  struct Case {
    const char* what;
    TDateTime value;
    DosFileDate dateWord, timeWord;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Days outside 1980 to 2099 pack to zero in both words, although 2100 would still fit the year
  // bits. The limit applies after rounding: 0.4 ms before 1980 rounds to its first midnight and
  // packs as 1 * 32 + 1 = 33. NaN and huge values must be caught before any conversion to whole
  // days.
  const Case cases[] = {
      {"2024-02-01 21:05:07", Moment(2024, 2, 1, 21, 5, 7), 22593, 43171},
      {"milliseconds dropped", Moment(2024, 2, 1, 21, 5, 7, 999), 22593, 43171},
      {"1980-01-01 00:00:00", Moment(1980, 1, 1), 33, 0},
      {"2099-12-31 23:59:59", Moment(2099, 12, 31, 23, 59, 59), 61343, 49021},
      {"1979-12-31 23:59:59", Moment(1979, 12, 31, 23, 59, 59), 0, 0},
      {"rounds into 1980", *EncodeDate(1979, 12, 31) + 86399999.6 / 86400000.0, 33, 0},
      {"2100-01-01", Moment(2100, 1, 1), 0, 0},
      {"not a number", nan, 0, 0},
      {"far future", 1e300, 0, 0},
      {"far past", -1e300, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DosFileDate packed = PackDosFileDate(c.value);
    EXPECT_EQ(packed >> 16, c.dateWord);
    EXPECT_EQ(packed & 0xFFFF, c.timeWord);
  }
}

// ---------------------------------------------------------------------------------------------
// Writing by picture

class DateTimeFormat : public testing::Test {
 protected:
  static DateTimeSettings FormatSettings() {
    DateTimeSettings s = SettingsA();
    // Chosen to differ from am and pm, so that the ampm token, which takes these texts, can be
    // told from am/pm, which takes its letters from the picture.
    s.AmText = "vm";
    s.PmText = "nm";
    return s;
  }

  // A token writes the same alone and amid literal text, quoted or not.
  void ExpectWrites(TDateTime value, const std::string& picture, const std::string& expected) {
    SCOPED_TRACE("picture " + picture);
    EXPECT_EQ(r.text.FormatByPicture(picture, value), expected);
    EXPECT_EQ(r.text.FormatByPicture("<" + picture + ">", value), "<" + expected + ">");
    // Covers both kinds of quote; the marks are dropped and the text between them is copied.
    EXPECT_EQ(r.text.FormatByPicture("'Q'" + picture + "\"Q\"", value), "Q" + expected + "Q");
  }

  // The test framework builds a new fixture for each test, so settings changed in one test do not
  // reach the next.
  Reader<Edition32> r{FormatSettings()};
  // Month 3, day 5, hour 14, minute 7 and second 9 all differ, so a token that writes the wrong
  // part shows at once.
  const TDateTime afternoon = Moment(2024, 3, 5, 14, 7, 9);  // a Tuesday
  const TDateTime morning = Moment(2024, 3, 5, 9, 7, 9);
};

TEST_F(DateTimeFormat, Tokens) {
  struct Case {
    const char* picture;
    const char* expected;
  };
  // A run longer than the longest form acts like that form, as ddddddd does. A run ends when the
  // case changes, so dD is two day tokens and gives 55. For am/pm and a/p the half that applies is
  // copied in the picture's own case: aM/Pm gives Pm. Slash and colon stand for the locale's
  // separators, and a lone a is ordinary text.
  const Case afternoonCases[] = {
      {"d", "5"}, {"dd", "05"}, {"ddd", "Di"}, {"dddd", "Dienstag"}, {"ddddd", "05.03.2024"},
      {"dddddd", "Dienstag, 5. März 2024"}, {"ddddddd", "Dienstag, 5. März 2024"},
      {"m", "3"}, {"mm", "03"}, {"mmm", "Mär"}, {"mmmm", "März"}, {"MMMMM", "März"},
      {"y", "24"}, {"yy", "24"}, {"yyy", "2024"}, {"yyyy", "2024"}, {"YYYYY", "2024"},
      {"h", "14"}, {"hh", "14"}, {"HHH", "14"},
      {"n", "7"}, {"nn", "07"}, {"nnn", "07"}, {"s", "9"}, {"ss", "09"}, {"sss", "09"},
      {"am/pm", "pm"}, {"AM/PM", "PM"}, {"aM/Pm", "Pm"}, {"a/p", "p"}, {"A/P", "P"},
      {"ampm", "nm"}, {"AmPm", "nm"}, {"a", "a"}, {"A", "A"}, {"aa", "aa"},
      {"c", "05.03.2024 14:07:09"}, {"t", "14:07"}, {"tt", "14:07:09"}, {"TTT", "14:07:09"},
      {"/", "."}, {"//", ".."}, {":", ":"},
      {"'dd'", "dd"}, {"\"h:mm\"", "h:mm"}, {"'a\"b'", "a\"b"}, {"''", ""},
      {"x", "x"}, {"-", "-"}, {"ä", "ä"}, {"dD", "55"},
  };
  for (const auto& c : afternoonCases) ExpectWrites(afternoon, c.picture, c.expected);

  const Case morningCases[] = {
      {"h", "9"}, {"hh", "09"}, {"am/pm", "am"}, {"a/p", "a"}, {"ampm", "vm"},
      {"c", "05.03.2024 09:07:09"},
  };
  for (const auto& c : morningCases) ExpectWrites(morning, c.picture, c.expected);

  // Values that name no day: the parts stay zero and no name table is read.
  const Case unsplittableCases[] = {
      {"ddd|dddd|mmm|mmmm", "|||"},
      {"c", "00.00.0000"},
      {"dd.mm.yyyy hh:nn:ss", "00.00.0000 00:00:00"},
  };
  // The bounds lie between 1.1e9, which still splits, and 1.2e9, which does not; infinities and
  // NaN take the same path.
  const double inf = std::numeric_limits<double>::infinity();
  for (TDateTime value : {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1.2e9, -1.2e9}) {
    SCOPED_TRACE(testing::Message() << "value " << value);
    for (const auto& c : unsplittableCases) ExpectWrites(value, c.picture, c.expected);
  }
  // Still a day, some three million years on.
  ExpectWrites(1.1e9, "ddd d mmm yyyy", "So 14 Sep 3013597");

  // At midnight the c token leaves the time out, along with the blank before it.
  ExpectWrites(Moment(2024, 3, 5), "c", "05.03.2024");
  ExpectWrites(Moment(5, 1, 2), "yy.yyyy", "05.0005");
  // An unclosed quote runs to the end of the picture. This is checked directly because
  // ExpectWrites appends text, which would fall inside the open quote.
  EXPECT_EQ(r.text.FormatByPicture("dd 'rest mm", afternoon), "05 rest mm");
}

TEST_F(DateTimeFormat, MinutesFollowAnHourToken) {
  // An hour token makes the next m or mm mean minutes, once: in h:m:m the second m is the month,
  // 3. Separators and quoted text in between keep this alive, while the unquoted x in h x m ends
  // it. A month name uses it up too, so hh:mmm:mm ends in 03.
  const std::pair<const char*, const char*> cases[] = {
      {"hh:mm", "14:07"},    {"dd.MM.yyyy", "05.03.2024"}, {"hh'x'mm", "14x07"},
      {"h x m", "14 x 3"},   {"h:m:m", "14:7:3"},         {"h/m", "14.7"},
      {"d m", "5 3"},        {"hh:nn", "14:07"},
      // Only one or two m make minutes; a name of the month after an hour stays the month.
      {"hh mmm", "14 Mär"},  {"hh mmmm", "14 März"},      {"hh:mmm:mm", "14:Mär:03"},
  };
  for (const auto& [picture, expected] : cases) ExpectWrites(afternoon, picture, expected);
}

TEST_F(DateTimeFormat, TwelveHourClock) {
  struct Case {
    TDateTime value;
    const char* picture;
    const char* expected;
  };
  // The hour looks ahead for a designator, up to the next hour token: in h h a the first h stays
  // 14 and only the second becomes 2. One standing before the hour or inside quotes has no effect.
  // A lone a switches the clock although it is written as plain text. Hours 0 and 12 are both
  // written as 12.
  const Case cases[] = {
      {afternoon, "h:mm AMPM", "2:07 nm"},   {afternoon, "hh a", "02 a"},
      {afternoon, "h 'a'", "14 a"},          {afternoon, "h \"x\" a/p", "2 x p"},
      {afternoon, "h h a", "14 2 a"},        {afternoon, "a h", "a 14"},
      {Moment(2024, 3, 5, 0, 30), "h:mm am/pm", "12:30 am"},
      {Moment(2024, 3, 5, 12, 30), "h:mm am/pm", "12:30 pm"},
      {Moment(2024, 3, 5, 0, 30), "hh:mm", "00:30"},
      {morning, "hh am/pm", "09 am"},
  };
  for (const auto& c : cases) ExpectWrites(c.value, c.picture, c.expected);
}

TEST_F(DateTimeFormat, NamedPicturesGoTwoLevelsDeep) {
  // The picture names itself, which would never end without a depth limit. FormatByPicture spends
  // its second level on the short date picture, whose own ddddd then writes nothing.
  r.settings.ShortDatePicture = "<ddddd>";
  EXPECT_EQ(r.text.FormatByPicture("ddddd", afternoon), "<>");
  // DateValueToText starts from the short date picture itself, so one more nesting is written
  // before the limit cuts in.
  EXPECT_EQ(r.text.DateValueToText(afternoon), "<<>>");

  r.settings.LongTimePicture = "hh:mm:ss t";
  // The t sits at the third level here and writes nothing, leaving only the blank before it;
  // TimeValueToText starts one level nearer and still writes it.
  EXPECT_EQ(r.text.FormatByPicture("tt", afternoon), "14:07:09 ");
  EXPECT_EQ(r.text.TimeValueToText(afternoon), "14:07:09 14:07");

  r.settings.ShortDatePicture = "dd.MM.yyyy";
  r.settings.LongDatePicture = "c|dd";
  // Inside the long date picture, c can write neither its date nor its time, but the blank between
  // them remains.
  EXPECT_EQ(r.text.FormatByPicture("dddddd", afternoon), " |05");
  EXPECT_EQ(r.text.FormatByPicture("c", afternoon), "05.03.2024 14:07:09 ");
}

TEST_F(DateTimeFormat, ResultIsCappedInCharacters) {
  EXPECT_EQ(r.text.FormatByPicture(std::string(300, 'x'), afternoon), std::string(256, 'x'));

  std::string umlauts;
  for (int i = 0; i < 300; ++i) umlauts += "ä";
  const std::string written = r.text.FormatByPicture(umlauts, afternoon);
  // The cap counts characters, not bytes: 256 of these letters take two bytes each in UTF-8, hence
  // 512.
  EXPECT_EQ(written.size(), 512u);
  EXPECT_EQ(written, umlauts.substr(0, 512));

  // A number or a name is cut where the cap falls, a named picture too.
  EXPECT_EQ(r.text.FormatByPicture(std::string(255, 'x') + "dd", afternoon),
            std::string(255, 'x') + "0");
  r.settings.LongDatePicture = std::string(250, '-');
  // The named picture uses 250 of the 256 characters, so 6 of the quoted letters fit.
  EXPECT_EQ(r.text.FormatByPicture("dddddd'abcdefghij'", afternoon),
            std::string(250, '-') + "abcdef");

  // This edition stops one character earlier, at 255.
  Reader<Edition16> r16(FormatSettings());
  EXPECT_EQ(r16.text.FormatByPicture(std::string(300, 'x'), afternoon), std::string(255, 'x'));
}

// ---------------------------------------------------------------------------------------------
// The clock

TEST(DateTimeClock, CurrentDateAndTimeComeFromTheClock) {
  Reader<Edition32> r(SettingsA());
  r.platform.Clock = {2024, 6, 15, 10, 20, 30, 250};
  EXPECT_EQ(r.text.CurrentLocalDate(), *EncodeDate(2024, 6, 15));
  // The current time is a bare fraction with no day, so it splits to day zero, 1899-12-30.
  ExpectParts(SplitDateTime(r.text.CurrentLocalTime()), 1899, 12, 30, 10, 20, 30, 250);
  EXPECT_EQ(r.text.DateValueToText(r.text.CurrentLocalDate()), "15.06.2024");
  EXPECT_EQ(r.text.TimeValueToText(r.text.CurrentLocalTime()), "10:20:30");
}

// ---------------------------------------------------------------------------------------------
// Loading the settings

using Read = FakeLocaleClock::ItemRead;

// Lists the expected name requests in order, short name before long name for each month and day;
// the second number is the room offered.
std::vector<Read> NameTableReads() {
  std::vector<Read> reads;
  for (std::uint32_t i = 0; i < 12; ++i) {
    reads.push_back({LocaleItem::SAbbrevMonthName1 + i, 256});
    reads.push_back({LocaleItem::SMonthName1 + i, 256});
  }
  // The locale numbers its days from Monday, but the settings' tables start with Sunday, so offset
  // 6 is asked for first.
  for (std::uint32_t i : {6u, 0u, 1u, 2u, 3u, 4u, 5u}) {
    reads.push_back({LocaleItem::SAbbrevDayName1 + i, 256});
    reads.push_back({LocaleItem::SDayName1 + i, 256});
  }
  return reads;
}

// Room 2 suits one character and its terminator. These entries are also exactly what a reload asks
// for, so both loading tests share the list.
const std::vector<Read> FieldReads = {
    {LocaleItem::SDate, 2}, {LocaleItem::SShortDate, 256}, {LocaleItem::SLongDate, 256},
    {LocaleItem::STime, 2}, {LocaleItem::S1159, 256},      {LocaleItem::S2359, 256},
    {LocaleItem::ITLZero, 256}, {LocaleItem::ITime, 256},
};

void FillLocale(FakeLocaleClock& platform) {
  const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                          "July",    "August",   "September", "October", "November", "December"};
  const char* days[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday",
                        "Sunday"};
  for (std::uint32_t i = 0; i < 12; ++i) {
    platform.Items[LocaleItem::SMonthName1 + i] = months[i];
    // Takes the first three characters; no month name is shorter than that.
    platform.Items[LocaleItem::SAbbrevMonthName1 + i] = std::string(months[i], 3);
  }
  for (std::uint32_t i = 0; i < 7; ++i) {
    platform.Items[LocaleItem::SDayName1 + i] = days[i];
    platform.Items[LocaleItem::SAbbrevDayName1 + i] = std::string(days[i], 2);
  }
  platform.Items[LocaleItem::SDate] = ".";
  platform.Items[LocaleItem::SShortDate] = "dd.MM.yyyy";
  platform.Items[LocaleItem::SLongDate] = "dddd, d. MMMM yyyy";
  platform.Items[LocaleItem::STime] = ":";
  platform.Items[LocaleItem::S1159] = "";
  platform.Items[LocaleItem::S2359] = "";
  platform.Items[LocaleItem::ITLZero] = "1";
  platform.Items[LocaleItem::ITime] = "1";
}

TEST(DateTimeSettingsLoad, ReadsEveryFieldInOrder) {
  FakeLocaleClock platform;
  FillLocale(platform);
  DateTimeSettings s;
  LoadDateTimeSettings(platform, s);

  std::vector<Read> expected = NameTableReads();
  expected.insert(expected.end(), FieldReads.begin(), FieldReads.end());
  // Compares order, items and room sizes together, so an extra, missing or moved request fails.
  EXPECT_EQ(platform.ItemsRead, expected);

  EXPECT_EQ(s.DateSepChar, '.');
  EXPECT_EQ(s.ShortDatePicture, "dd.MM.yyyy");
  EXPECT_EQ(s.LongDatePicture, "dddd, d. MMMM yyyy");
  EXPECT_EQ(s.TimeSepChar, ':');
  EXPECT_EQ(s.AmText, "");  // an empty designator is a value, not a failure
  EXPECT_EQ(s.PmText, "");
  EXPECT_EQ(s.ShortTimePicture, "hh:mm");
  EXPECT_EQ(s.LongTimePicture, "hh:mm:ss");
  EXPECT_EQ(s.MonthShortNames[0], "Jan");
  EXPECT_EQ(s.MonthLongNames[11], "December");
  EXPECT_EQ(s.DayShortNames[0], "Su");
  EXPECT_EQ(s.DayLongNames[0], "Sunday");
  EXPECT_EQ(s.DayLongNames[1], "Monday");
  EXPECT_EQ(s.DayLongNames[6], "Saturday");
}

TEST(DateTimeSettingsLoad, UnreadableItemsGiveTheirDefaults) {
  FakeLocaleClock platform;
  // Starts from filled settings, so that a field the loader fails to overwrite would show its old
  // value.
  DateTimeSettings s = SettingsA();
  s.MonthLongNames.fill("x");
  LoadDateTimeSettings(platform, s);
  fakes::ExpectDefaultFields(s);
  EXPECT_EQ(s.MonthShortNames, DefaultMonthShortNames);
  EXPECT_EQ(s.MonthLongNames, DefaultMonthLongNames);
  EXPECT_EQ(s.DayShortNames, DefaultDayShortNames);
  EXPECT_EQ(s.DayLongNames, DefaultDayLongNames);
  // The program's own names are German, in UTF-8.
  EXPECT_EQ(DefaultMonthShortNames[2], "M\xC3\xA4r");
  // The bytes are spelled out to pin the encoding whatever the source file uses. Each escape takes
  // all hex digits that follow it; the r ends the last one.
  EXPECT_EQ(DefaultMonthLongNames[2], "M\xC3\xA4rz");
  EXPECT_EQ(DefaultDayLongNames[0], "Sonntag");
  EXPECT_EQ(DefaultDayShortNames[6], "Sa");
}

TEST(DateTimeSettingsLoad, NamesFallBackOneByOne) {
  FakeLocaleClock platform;
  platform.Items[LocaleItem::SMonthName1 + 2] = "March";
  // Locale offset 6 is Sunday, which lands at index 0 of the settings' table.
  platform.Items[LocaleItem::SAbbrevDayName1 + 6] = "Sun";
  DateTimeSettings s;
  LoadDateTimeSettings(platform, s);
  EXPECT_EQ(s.MonthLongNames[2], "March");
  EXPECT_EQ(s.MonthLongNames[3], "April");
  EXPECT_EQ(s.MonthShortNames[2], "Mär");
  EXPECT_EQ(s.DayShortNames[0], "Sun");
  EXPECT_EQ(s.DayShortNames[1], "Mo");
  EXPECT_EQ(s.DayLongNames[0], "Sonntag");
}

TEST(DateTimeSettingsLoad, OneCharacterFieldsAndStringRoom) {
  struct Case {
    const char* sDate;
    char expected;
  };
  // A separator must be exactly one character: two do not fit the room, and an empty one is
  // refused, unlike an empty designator.
  for (const Case& c : {Case{"-", '-'}, Case{"-.", '/'}, Case{"", '/'}}) {
    SCOPED_TRACE(c.sDate);
    FakeLocaleClock platform;
    platform.Items[LocaleItem::SDate] = c.sDate;
    DateTimeSettings s;
    LoadDateTimeSettings(platform, s);
    EXPECT_EQ(s.DateSepChar, c.expected);
  }

  FakeLocaleClock platform;
  platform.Items[LocaleItem::STime] = ".";
  platform.Items[LocaleItem::SShortDate] = std::string(255, 'd');
  // 255 characters and a terminator fill the room of 256; one character more makes the read fail,
  // and the default picture is used rather than a cut one.
  platform.Items[LocaleItem::SLongDate] = std::string(256, 'd');
  DateTimeSettings s;
  LoadDateTimeSettings(platform, s);
  EXPECT_EQ(s.TimeSepChar, '.');
  EXPECT_EQ(s.ShortDatePicture, std::string(255, 'd'));
  EXPECT_EQ(s.LongDatePicture, "mmmm d, yyyy");
}

TEST(DateTimeSettingsLoad, HourAndDesignatorParts) {
  struct Case {
    std::optional<std::string> tlZero, time;
    const char* shortTime;
    const char* longTime;
  };
  // The first item picks hh or h, the second a 24-hour picture or one with AMPM. Any nonzero
  // number counts as set, even -1 or 7; text that is not wholly a number, such as 1x, counts as
  // zero, as does an empty or unreadable item.
  const Case cases[] = {
      {"0", "0", "h:mm AMPM", "h:mm:ss AMPM"},
      {"1", "1", "hh:mm", "hh:mm:ss"},
      {"2", "7", "hh:mm", "hh:mm:ss"},
      {"-1", "00", "hh:mm AMPM", "hh:mm:ss AMPM"},
      {"x", "1x", "h:mm AMPM", "h:mm:ss AMPM"},
      {"", std::nullopt, "h:mm AMPM", "h:mm:ss AMPM"},
      {std::nullopt, "1", "h:mm", "h:mm:ss"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tlZero.value_or("(none)")) + " / " + c.time.value_or("(none)"));
    FakeLocaleClock platform;
    if (c.tlZero) platform.Items[LocaleItem::ITLZero] = *c.tlZero;
    if (c.time) platform.Items[LocaleItem::ITime] = *c.time;
    DateTimeSettings s;
    LoadDateTimeSettings(platform, s);
    EXPECT_EQ(s.ShortTimePicture, c.shortTime);
    EXPECT_EQ(s.LongTimePicture, c.longTime);
  }
}

TEST(DateTimeSettingsLoad, ReloadLeavesTheNameTables) {
  FakeLocaleClock platform;
  FillLocale(platform);
  DateTimeSettings s;
  LoadDateTimeSettings(platform, s);

  platform.Items[LocaleItem::SDate] = "/";
  platform.Items[LocaleItem::SMonthName1] = "Janvier";
  platform.Items.erase(LocaleItem::SShortDate);
  platform.Items[LocaleItem::ITime] = "0";
  // Empties the log so that it holds only the requests of the reload.
  platform.ItemsRead.clear();
  ReloadDateTimeSettings(platform, s);

  EXPECT_EQ(platform.ItemsRead, FieldReads);
  EXPECT_EQ(s.DateSepChar, '/');
  // An item that has become unreadable falls back to its default, not to the value loaded before.
  EXPECT_EQ(s.ShortDatePicture, "m/d/yy");
  EXPECT_EQ(s.LongTimePicture, "hh:mm:ss AMPM");
  // The locale now says Janvier, but a reload does not ask for names, so the first load's table
  // stays in force.
  EXPECT_EQ(s.MonthLongNames[0], "January");
}

}  // namespace
}  // namespace chronoset
