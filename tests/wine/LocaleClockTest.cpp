// Win32LocaleClock and the settings loaded through it, under the system locale Wine was started
// with: en-US by default, German in the entry that sets LANG=de_DE.UTF-8.
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "editions/Editions.h"
#include "engine/win32/Win32LocaleClock.h"

namespace chronoset::wine {
namespace {

using win32::Win32LocaleClock;

// In C++20 a u8 literal is made of char8_t and does not convert to std::string. The cast keeps its
// UTF-8 bytes unchanged, so it can be compared with the texts the platform returns.
std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Typed texts read and written back through the real locale; an empty result means refused.
struct Reading {
  const char* typed;
  const char* normalised;
};

// Sends each text to a value and back, using settings loaded from the running system. `locale`
// only labels failures and selects nothing, so the process must already run under the locale that
// the caller's tables expect.
void ExpectReadings(const char* locale, const std::vector<Reading>& dates, const std::vector<Reading>& times) {
  Win32LocaleClock platform;
  DateTimeSettings settings;
  LoadDateTimeSettings(platform, settings);
  const DateTimeText<Edition32> text(settings, platform);
  // Turns a refusal, thrown as EConvertError, into the empty string the tables use for it. Another
  // exception type passes through and fails the test.
  auto normalised = [](auto read, const char* typed) -> std::string {
    try {
      return read(typed);
    } catch (const EConvertError&) {
      return "";
    }
  };
  for (const Reading& r : dates) {
    EXPECT_EQ(normalised([&](const char* t) { return text.DateValueToText(text.DateTextToValue(t)); }, r.typed),
              r.normalised)
        << locale << " date " << r.typed;
  }
  for (const Reading& r : times) {
    EXPECT_EQ(normalised([&](const char* t) { return text.TimeValueToText(text.TimeTextToValue(t)); }, r.typed),
              r.normalised)
        << locale << " time " << r.typed;
  }
}

TEST(UsLocale, ItemsMustFitTheirRoom) {
  ASSERT_EQ(GetSystemDefaultLCID(), 0x409u);
  Win32LocaleClock platform;
  // The room includes the terminator: "January" has seven letters, so 8 is just enough, while 7
  // gives no value rather than a shortened name. In the same way "/" needs 2.
  EXPECT_EQ(platform.ReadLocaleItem(LocaleItem::SMonthName1, 8), "January");
  EXPECT_EQ(platform.ReadLocaleItem(LocaleItem::SMonthName1, 7), std::nullopt);
  EXPECT_EQ(platform.ReadLocaleItem(LocaleItem::SMonthName1, 0), std::nullopt);
  EXPECT_EQ(platform.ReadLocaleItem(LocaleItem::SDate, 2), "/");
  EXPECT_EQ(platform.ReadLocaleItem(LocaleItem::SDate, 1), std::nullopt);
  // A number that is no locale item gives no value even with ample room.
  EXPECT_EQ(platform.ReadLocaleItem(0xFFFF, 256), std::nullopt);
}

TEST(UsLocale, LoadedSettingsAreAmerican) {
  Win32LocaleClock platform;
  DateTimeSettings settings;
  LoadDateTimeSettings(platform, settings);
  EXPECT_EQ(settings.DateSepChar, '/');
  EXPECT_EQ(settings.ShortDatePicture, "M/d/yyyy");
  EXPECT_EQ(settings.TimeSepChar, ':');
  EXPECT_EQ(settings.AmText, "AM");
  EXPECT_EQ(settings.PmText, "PM");
  EXPECT_EQ(settings.ShortTimePicture, "h:mm AMPM");
  EXPECT_EQ(settings.LongTimePicture, "h:mm:ss AMPM");
  // The name tables count from zero, with January and Sunday first, so index 2 is March and index
  // 11 December.
  EXPECT_EQ(settings.MonthLongNames[2], "March");
  EXPECT_EQ(settings.MonthShortNames[11], "Dec");
  EXPECT_EQ(settings.DayLongNames[0], "Sunday");
  EXPECT_EQ(settings.DayShortNames[1], "Mon");
}

TEST(UsLocale, DesignatorsCompareWithoutCase) {
  Win32LocaleClock platform;
  EXPECT_TRUE(platform.SameTextIgnoringCase("am", "AM"));
  EXPECT_TRUE(platform.SameTextIgnoringCase("Pm", "pM"));
  EXPECT_FALSE(platform.SameTextIgnoringCase("am", "pm"));
  EXPECT_FALSE(platform.SameTextIgnoringCase("a", "am"));
  EXPECT_TRUE(platform.SameTextIgnoringCase(Utf8(u8"nachm."), Utf8(u8"NACHM.")));
}

TEST(UsLocale, TypedDatesAndTimesReadBackInTheLocalesForm) {
  // Spaces around the parts and a closing separator are accepted, and year 99 reads as 2099; full
  // stops and 30 February are refused. Without a designator the hour is on the 24-hour clock, so
  // 21:5:7 returns as 9:05:07 PM and 0:30 as 12:30:00 AM, but hour 0 together with AM is refused.
  ExpectReadings("en-US",
                 {{"2/1/2024", "2/1/2024"}, {"2 / 1 / 99 ", "2/1/2099"}, {"2/1/2024/", "2/1/2024"},
                  {"1.2.2024", ""}, {"2/30/2024", ""}, {"", ""}},
                 {{"21:5:7", "9:05:07 PM"}, {"0:30", "12:30:00 AM"}, {"12:30 pm", "12:30:00 PM"},
                  {"9:05am", "9:05:00 AM"}, {"0:30 AM", ""}, {"10:60", ""}});
}

TEST(UsLocale, ClockGivesAValidMoment) {
  const LocalTime now = Win32LocaleClock().ReadLocalTime();
  // The moment differs from run to run, so the check is only that its parts form a date and a time
  // the encoders accept.
  EXPECT_TRUE(EncodeDate(now.Year, now.Month, now.Day).has_value());
  EXPECT_TRUE(EncodeTime(now.Hour, now.Minute, now.Second, now.Milliseconds).has_value());
}

TEST(GermanLocale, LoadedSettingsAreGerman) {
  ASSERT_EQ(GetSystemDefaultLCID(), 0x407u) << "the host lacks the locale de_DE.UTF-8 (locale-gen)";
  Win32LocaleClock platform;
  // SMonthName1 + 2 is March. Room 5 holds four letters and the terminator, although "März" alone
  // takes five bytes in UTF-8: the room counts wide characters, not bytes of the result.
  EXPECT_EQ(platform.ReadLocaleItem(LocaleItem::SMonthName1 + 2, 5), Utf8(u8"März"));
  DateTimeSettings settings;
  LoadDateTimeSettings(platform, settings);
  EXPECT_EQ(settings.DateSepChar, '.');
  EXPECT_EQ(settings.ShortDatePicture, platform.ReadLocaleItem(LocaleItem::SShortDate, 256));
  EXPECT_EQ(settings.ShortDatePicture.substr(0, 1), "d");
  EXPECT_EQ(settings.TimeSepChar, ':');
  EXPECT_EQ(settings.LongTimePicture, "hh:mm:ss");
  EXPECT_EQ(settings.ShortTimePicture, "hh:mm");
  EXPECT_EQ(settings.MonthLongNames[2], Utf8(u8"März"));
  EXPECT_EQ(settings.DayLongNames[0], "Sonntag");
  EXPECT_EQ(settings.DayLongNames[6], "Samstag");
  EXPECT_TRUE(platform.SameTextIgnoringCase(Utf8(u8"märz"), Utf8(u8"MÄRZ")));
}

// The date picture writes no leading zeros, so 01.02.24 returns as 1.2.2024, while the hour is
// padded: 9 becomes 09:00:00. AM and PM are understood on input though the output has neither. A
// closing full stop is accepted after a year, but "1.2." is refused.
TEST(GermanLocale, TypedDatesAndTimesReadBackInTheLocalesForm) {
  // This Wine's German short date picture is d.M.yyyy.
  ExpectReadings("de-DE",
                 {{"1.2.2024", "1.2.2024"}, {"01.02.24", "1.2.2024"}, {"1.2.2024.", "1.2.2024"},
                  {"29.2.2023", ""}, {"2/1/2024", ""}, {"1.2.", ""}},
                 {{"9", "09:00:00"}, {"21:5:7", "21:05:07"}, {"9:05 pm", "21:05:00"}, {"12:30 AM", "00:30:00"},
                  {"24:00", ""}, {"10::30", ""}});
}

}  // namespace
}  // namespace chronoset::wine
