/*
 * Tests how the loader builds date and time settings from the intl section of a profile, and how
 * Edition16 splits a command line. FakeProfile holds the entries and records the keys asked for.
 * Loaded hands LoadDateTimeSettings16 a settings object already filled with stale text, so a
 * picture or name the loader leaves alone makes a comparison fail. The command line test needs no
 * profile and passes its lines straight to Edition16.
 */
#include <gtest/gtest.h>

#include <map>

#include "TestSettings.h"
#include "editions/Editions.h"
#include "editions/IntlSettings16.h"

namespace chronoset {
namespace {

// WIN.INI as a map; answers with the profile functions' rules: the default for a missing key,
// at most room - 1 characters, the number's leading digits.
class FakeProfile : public ProfileReader {
 public:
  // Keyed by section and then key. Set fills the intl section alone, so a test that needs another
  // section writes here directly.
  std::map<std::pair<std::string, std::string>, std::string> Entries;
  std::vector<std::string> Asked;

  std::string GetProfileString(const std::string& section, const std::string& key, const std::string& defaultText,
                               std::size_t room) override {
    Asked.push_back(key);
    const auto found = Entries.find({section, key});
    const std::string text = found == Entries.end() ? defaultText : found->second;
    // Room includes the terminator, so room 16 delivers 15 bytes. Room 0 has its own case because
    // 0 - 1 would wrap round and return the whole text.
    return text.substr(0, room == 0 ? 0 : room - 1);
  }
  int GetProfileInt(const std::string& section, const std::string& key, int defaultValue) override {
    Asked.push_back(key);
    const auto found = Entries.find({section, key});
    if (found == Entries.end()) return defaultValue;
    // Text without a leading digit, or an empty entry, gives 0 and not defaultValue, which is for
    // a missing key; "12x" gives 12.
    int value = 0;
    for (const char c : found->second) {
      if (c < '0' || c > '9') break;
      value = value * 10 + (c - '0');
    }
    return value;
  }
  void Set(const std::string& key, const std::string& value) { Entries[{"intl", key}] = value; }
};

DateTimeSettings Loaded(FakeProfile& profile) {
  DateTimeSettings settings;
  settings.ShortDatePicture = settings.LongTimePicture = "stale";
  settings.MonthLongNames[2] = "Maerz (stale)";
  LoadDateTimeSettings16(profile, settings);
  return settings;
}

TEST(IntlSettings16, WithoutAnIntlSectionEveryFieldHasItsDefault) {
  FakeProfile profile;
  profile.Entries[{"windows", "sShortDate"}] = "dd.MM.yyyy";  // another section is not read
  const DateTimeSettings s = Loaded(profile);
  fakes::ExpectDefaultFields(s);
  EXPECT_EQ(s.MonthLongNames, DefaultMonthLongNames);
  const std::vector<std::string> order = {"sDate", "sShortDate", "sLongDate", "sTime",
                                          "s1159", "s2359",      "iTLZero",   "iTime"};
  // Pins the set of keys as well as their order: a second read of a key or an additional one fails
  // here too.
  EXPECT_EQ(profile.Asked, order);
}

TEST(IntlSettings16, ReadsTheSectionAndCutsEachFieldToItsRoom) {
  FakeProfile profile;
  profile.Set("sDate", ".-");  // a longer separator gives its first character
  profile.Set("sTime", "");    // nothing delivered: the default
  profile.Set("sShortDate", "dd.MM.yyyy 'ab'cdefgh");
  profile.Set("sLongDate", "dddd, d. MMMM yyyy 'und noch mehr'");
  profile.Set("s1159", "vormittags");
  profile.Set("s2359", "");  // a designator may be empty
  profile.Set("iTLZero", "1");
  profile.Set("iTime", "1");
  const DateTimeSettings s = Loaded(profile);
  EXPECT_EQ(s.DateSepChar, '.');
  EXPECT_EQ(s.TimeSepChar, ':');
  // The cuts leave 15 characters of the short picture, 31 of the long one and 7 of a designator.
  // They ignore the picture's syntax: the long one ends inside an open quote.
  EXPECT_EQ(s.ShortDatePicture, "dd.MM.yyyy 'ab'");
  EXPECT_EQ(s.LongDatePicture, "dddd, d. MMMM yyyy 'und noch me");
  EXPECT_EQ(s.AmText, "vormitt");
  EXPECT_EQ(s.PmText, "");
  EXPECT_EQ(s.ShortTimePicture, "hh:mm");
  EXPECT_EQ(s.LongTimePicture, "hh:mm:ss");
}

TEST(IntlSettings16, CutsCountCharactersNotBytes) {
  FakeProfile profile;
  profile.Set("s1159", "äöüÄÖÜßx");
  // Seven letters stay and the x goes. In UTF-8 they take 14 bytes, so a cut after 7 bytes would
  // split the fourth letter.
  EXPECT_EQ(Loaded(profile).AmText, "äöüÄÖÜß");
}

TEST(IntlSettings16, HourAndDesignatorPartsFromTheTwoNumbers) {
  // A tlZero other than 0 doubles the h, and time 1 drops the designator. The row with "2" shows
  // that the first is not limited to 1.
  struct Case {
    const char *tlZero, *time, *shortPicture, *longPicture;
  } cases[] = {
      {"0", "0", "h:mm AMPM", "h:mm:ss AMPM"},
      {"2", "0", "hh:mm AMPM", "hh:mm:ss AMPM"},
      {"0", "1", "h:mm", "h:mm:ss"},
      {"x", "y", "h:mm AMPM", "h:mm:ss AMPM"},  // not a number counts as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tlZero << "/" << c.time);
    FakeProfile profile;
    profile.Set("iTLZero", c.tlZero);
    profile.Set("iTime", c.time);
    const DateTimeSettings s = Loaded(profile);
    EXPECT_EQ(s.ShortTimePicture, c.shortPicture);
    EXPECT_EQ(s.LongTimePicture, c.longPicture);
  }
}

TEST(IntlSettings16, NameTablesAreAlwaysTheProgramsOwn) {
  FakeProfile profile;
  for (const char* key : {"sMonthName1", "sAbbrevMonthName1", "sDayName1", "sAbbrevDayName1", "sMonth1"}) {
    profile.Set(key, "Xxx");
  }
  const DateTimeSettings s = Loaded(profile);
  EXPECT_EQ(s.MonthShortNames, DefaultMonthShortNames);
  EXPECT_EQ(s.MonthLongNames, DefaultMonthLongNames);
  EXPECT_EQ(s.DayShortNames, DefaultDayShortNames);
  EXPECT_EQ(s.DayLongNames, DefaultDayLongNames);
  // "sMonth1" does not contain "Name", so for that key only the table comparisons above would
  // notice a read.
  for (const std::string& key : profile.Asked) EXPECT_EQ(key.find("Name"), std::string::npos) << key;
}

TEST(Edition16CommandLine, SplitsAtBlanksAndControlCodesKeepingQuotes) {
  // Quotes neither group nor disappear here. Some literals are split in two because a hex escape
  // takes in each hex digit that follows: "\x20c" would be a single code.
  struct Case {
    std::string line;
    std::vector<std::string> items;
  } cases[] = {
      {"", {}},
      {" C:\\DATA", {"C:\\DATA"}},
      {"\"C:\\My Data\" x", {"\"C:\\My", "Data\"", "x"}},
      {"\"\"C:\\DATA", {"\"\"C:\\DATA"}},
      {"a\tb\x01\x1f\x20" "c  ", {"a", "b", "c"}},
      {"\x7f" "ä", {"\x7f" "ä"}},  // codes above the blank belong to an argument
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_EQ(Edition16::ParameterCount(c.line), static_cast<int>(c.items.size()));
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      EXPECT_EQ(Edition16::ParameterText(c.line, static_cast<int>(i) + 1), c.items[i]);
    }
    // Items count from 1; number 0 and the number after the last both give an empty text.
    EXPECT_EQ(Edition16::ParameterText(c.line, static_cast<int>(c.items.size()) + 1), "");
    EXPECT_EQ(Edition16::ParameterText(c.line, 0), "");
  }
}

}  // namespace
}  // namespace chronoset
