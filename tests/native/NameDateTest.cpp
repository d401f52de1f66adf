#include "engine/NameDate.h"

#include <gtest/gtest.h>

namespace chronoset {
namespace {

// Folds the optional result into one string: "-" for no date, otherwise the formatted time, with a
// suffix that tells a real noon from the noon filled in for a date alone.
std::string Read(std::string_view name) {
  const std::optional<NameDate> d = DateInName(name);
  if (!d) return "-";
  return FormatNameDate(*d) + (d->DateOnly ? " (date only)" : "");
}

TEST(NameDate, TheLayoutsDevicesWrite) {
  const struct {
    const char* Name;
    const char* Expected;
  } cases[] = {
      {"20240201_210506.jpg", "2024-02-01T21:05:06"},
      {"IMG_20240201_210506.jpg", "2024-02-01T21:05:06"},
      {"VID_20240201_210506.mp4", "2024-02-01T21:05:06"},
      {"PXL_20240201_210506123.jpg", "2024-02-01T21:05:06.123"},
      {"PXL_20240201_210506123.MP.jpg", "2024-02-01T21:05:06.123"},
      {"20240201-210506.png", "2024-02-01T21:05:06"},
      {"20240201210506.jpg", "2024-02-01T21:05:06"},
      {"Screenshot_20240201-210506_Chrome.png", "2024-02-01T21:05:06"},
      {"2024-02-01 21.05.06.jpg", "2024-02-01T21:05:06"},
      {"Screenshot 2024-02-01 at 21.05.06.png", "2024-02-01T21:05:06"},
      {"2024-02-01-21-05-06.mp4", "2024-02-01T21:05:06"},
      {"2024-02-01_21-05-06.jpg", "2024-02-01T21:05:06"},
      {"signal-2024-02-01-210506.jpg", "2024-02-01T21:05:06"},
      {"2024-02-01_210506.jpg", "2024-02-01T21:05:06"},
      {"2024-02-01_210506123.jpg", "2024-02-01T21:05:06.123"},
      {"20240201T210506.jpg", "2024-02-01T21:05:06"},
      {"VID_20240201T210506123.mp4", "2024-02-01T21:05:06.123"},
      // 12-hour times, after a blank or the narrow no-break space.
      {"Screen Shot 2024-02-01 at 11.05.06 PM.png", "2024-02-01T23:05:06"},
      {"Screen Shot 2024-02-01 at 12.30.00 AM.png", "2024-02-01T00:30:00"},
      {"Screen Shot 2024-02-01 at 12.30.00 PM.png", "2024-02-01T12:30:00"},
      {"Screen Shot 2024-02-01 at 9.05.06 PM.png", "2024-02-01T21:05:06"},
      {"Screenshot 2024-02-01 at 9.05.06\u202FAM.png", "2024-02-01T09:05:06"},
      {"Screenshot 2024-02-01 at 11.05.06 pm (2).png", "2024-02-01T23:05:06"},
      {"2024-02-01 21.05.06 Amsterdam.jpg", "2024-02-01T21:05:06"},
      {"IMG-20240201-WA0001.jpg", "2024-02-01T12:00:00 (date only)"},
      {"VID-20240229-WA0012.mp4", "2024-02-29T12:00:00 (date only)"},
      {"holiday 2024-02-01.jpg", "2024-02-01T12:00:00 (date only)"},
      // Time separators that differ are no time.
      {"2024-02-01 21.05-06.jpg", "2024-02-01T12:00:00 (date only)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.Name), c.Expected) << c.Name;
}

// Numbers that only look like dates, and dates no calendar has: the name gives no date.
TEST(NameDate, NearMissesGiveNone) {
  for (const char* name : {
           "00012345.jpg",                // a counter
           "IMG_00012345.jpg",            //
           "IMG_20240201.jpg",            // a whole yyyyMMdd without its time could be a counter
           "DSC_1234.JPG",                //
           "20240230_120000.jpg",         // 30 February
           "20240201_256100.jpg",         // 25:61
           "2024-02-01 25.61.00.jpg",     //
           "2024-13-01.jpg",              // month 13
           "IMG-20240230-WA0001.jpg",     //
           "20240201_2105.jpg",           // a time too short
           "120240201_210506.jpg",        // a longer number
           "20240201_2105061234.jpg",     // a longer number after
           "08001234567_20240201.txt",    //
           "18991231_120000.jpg",         // a year no device wrote
           "notes.txt",                   //
           // A 12-hour time with an hour it cannot have, or without its mark: either half.
           "Screen Shot 2024-02-01 at 13.05.06 PM.png",
           "Screen Shot 2024-02-01 at 0.05.06 AM.png",
           "Screen Shot 2024-02-01 at 9.05.06.png",
           "2024-02-01_256100.jpg",       // 25:61 in the compact form
           "20240201T210506Z.jpg",        // an instant in UTC, not a local time
           "20240201T210506+0100.jpg",    //
           "20240201T2105.jpg",           //
       }) {
    EXPECT_EQ(Read(name), "-") << name;
  }
}

TEST(NameDate, AUserLayout) {
  const struct {
    const char* Layout;
    const char* Name;
    const char* Expected;
  } cases[] = {
      {"yyyyMMdd_HHmmss", "20240201_210506.jpg", "2024-02-01T21:05:06"},
      {"dd.MM.yyyy HH-mm", "Party 01.02.2024 21-05.jpg", "2024-02-01T21:05:00"},
      {"scan yyyy-dd-MM", "SCAN 2024-01-02 page 3.tif", "2024-02-01T12:00:00 (date only)"},
      {"ddMMyyyy", "31022024.jpg", "-"},        // no 31 February
      {"ddMMyyyy", "0102202400.jpg", "-"},      // a longer number
      {"yyyyMMdd", "1601-01-01.jpg", "-"},      // not in that layout
      {"yyyy_MM_dd", "x1601_01_01.jpg", "1601-01-01T12:00:00 (date only)"},
      {"yyyyMMdd_HHmmss", "PXL_20240201_210506123.jpg", "2024-02-01T21:05:06.123"},
      {"yyyyMMdd_HHmmss", "x_20240201_2105061234567.jpg", "2024-02-01T21:05:06.123"},
      {"yyyyMMdd_HHmmss", "x_20240201_21050612345678.jpg", "-"},  // more than the clock's steps
      {"yyyyMMdd_HHmm", "x_20240201_210506.jpg", "-"},            // no seconds to give a fraction to
  };
  for (const auto& c : cases) {
    const std::optional<NameLayout> layout = NameLayout::Parse(c.Layout);
    ASSERT_TRUE(layout) << c.Layout;
    const std::optional<NameDate> d = layout->Find(c.Name);
    const std::string got = d ? FormatNameDate(*d) + (d->DateOnly ? " (date only)" : "") : "-";
    EXPECT_EQ(got, c.Expected) << c.Layout << " " << c.Name;
  }
  for (const char* wrong : {"MMdd", "yyyyMMddMM", "yyyyMMdd mm", "HHmmss", ""}) {
    EXPECT_FALSE(NameLayout::Parse(wrong)) << wrong;
  }
}

}  // namespace
}  // namespace chronoset
