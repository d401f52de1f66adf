// The two sets of date and time settings the engine's tests share.
#pragma once

#include <gtest/gtest.h>

#include "engine/DateTimeText.h"

namespace chronoset::fakes {

inline DateTimeSettings WithDefaultNames(DateTimeSettings s) {
  s.MonthShortNames = DefaultMonthShortNames;
  s.MonthLongNames = DefaultMonthLongNames;
  s.DayShortNames = DefaultDayShortNames;
  s.DayLongNames = DefaultDayLongNames;
  return s;
}

// German: day first, full stop, 24-hour clock without designators.
inline DateTimeSettings SettingsA() {
  DateTimeSettings s;
  s.DateSepChar = '.';
  s.ShortDatePicture = "dd.MM.yyyy";
  s.LongDatePicture = "dddd, d. MMMM yyyy";
  s.TimeSepChar = ':';
  s.AmText = s.PmText = "";
  s.ShortTimePicture = "hh:mm";
  s.LongTimePicture = "hh:mm:ss";
  return WithDefaultNames(s);
}

// US: month first, two-digit years, 12-hour clock.
inline DateTimeSettings SettingsB() {
  DateTimeSettings s;
  s.DateSepChar = '/';
  s.ShortDatePicture = "M/d/yy";
  s.LongDatePicture = "dddd, MMMM d, yyyy";
  s.TimeSepChar = ':';
  s.AmText = "AM";
  s.PmText = "PM";
  s.ShortTimePicture = "h:mm AMPM";
  s.LongTimePicture = "h:mm:ss AMPM";
  return WithDefaultNames(s);
}

// The fields (not the name tables) as they stand where the platform gives nothing.
inline void ExpectDefaultFields(const DateTimeSettings& s) {
  EXPECT_EQ(s.DateSepChar, '/');
  EXPECT_EQ(s.ShortDatePicture, "m/d/yy");
  EXPECT_EQ(s.LongDatePicture, "mmmm d, yyyy");
  EXPECT_EQ(s.TimeSepChar, ':');
  EXPECT_EQ(s.AmText, "am");
  EXPECT_EQ(s.PmText, "pm");
  EXPECT_EQ(s.ShortTimePicture, "h:mm AMPM");
  EXPECT_EQ(s.LongTimePicture, "h:mm:ss AMPM");
}

}  // namespace chronoset::fakes
