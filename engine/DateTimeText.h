// Date and time texts: reading, writing by picture, the clock and the DOS packed date.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace chronoset {

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

// Local date and time in the DOS/FAT layout: date word high, time word low. 0 names no date.
using DosFileDate = std::uint32_t;

enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

// Texts are UTF-8.
struct DateTimeSettings {
  char DateSepChar = '/';
  std::string ShortDatePicture = "m/d/yy";
  std::string LongDatePicture = "mmmm d, yyyy";
  char TimeSepChar = ':';
  std::string AmText = "am";
  std::string PmText = "pm";
  std::string ShortTimePicture = "h:mm AMPM";
  std::string LongTimePicture = "h:mm:ss AMPM";
  std::array<std::string, 12> MonthShortNames;  // [0] is January
  std::array<std::string, 12> MonthLongNames;
  std::array<std::string, 7> DayShortNames;  // [0] is Sunday
  std::array<std::string, 7> DayLongNames;
};

// The program's own names, used where the platform supplies none.
extern const std::array<std::string, 12> DefaultMonthShortNames;
extern const std::array<std::string, 12> DefaultMonthLongNames;
extern const std::array<std::string, 7> DefaultDayShortNames;
extern const std::array<std::string, 7> DefaultDayLongNames;

class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LocalTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Milliseconds = 0;
};

// Locale item numbers, as the platform numbers them.
namespace LocaleItem {
inline constexpr std::uint32_t SDate = 0x1D, STime = 0x1E, SShortDate = 0x1F, SLongDate = 0x20,
                               ITime = 0x23, ITLZero = 0x25, S1159 = 0x28, S2359 = 0x29,
                               SDayName1 = 0x2A, SAbbrevDayName1 = 0x31, SMonthName1 = 0x38,
                               SAbbrevMonthName1 = 0x44;
}  // namespace LocaleItem

// Seam: the system locale and the clock.
class LocaleClock {
 public:
  virtual ~LocaleClock() = default;
  // The item of the system's default locale if it fits in `room` characters including the
  // terminator; nullopt when the platform reports failure.
  virtual std::optional<std::string> ReadLocaleItem(std::uint32_t item, std::size_t room) = 0;
  virtual LocalTime ReadLocalTime() = 0;
  // Equality without regard to case, by the user's default locale.
  virtual bool SameTextIgnoringCase(std::string_view a, std::string_view b) = 0;
};

// Fills every field from the locale: the name tables first, then the rest.
void LoadDateTimeSettings(LocaleClock& platform, DateTimeSettings& settings);
// On a settings change: every field except the four name tables.
void ReloadDateTimeSettings(LocaleClock& platform, DateTimeSettings& settings);

// The readings and writings; `Edition` supplies the rules that differ between editions.
template <class Edition>
class DateTimeText {
 public:
  DateTimeText(const DateTimeSettings& settings, LocaleClock& platform)
      : settings_(settings), platform_(platform) {}

  TDateTime DateTextToValue(std::string_view text) const;
  TDateTime TimeTextToValue(std::string_view text) const;
  TDateTime DateTimeTextToValue(std::string_view text) const;
  std::string DateValueToText(TDateTime value) const;
  std::string TimeValueToText(TDateTime value) const;
  std::string FormatByPicture(std::string_view picture, TDateTime value) const;
  TDateTime CurrentLocalDate() const;
  TDateTime CurrentLocalTime() const;

  const DateTimeSettings& Settings() const { return settings_; }

 private:
  const DateTimeSettings& settings_;
  LocaleClock& platform_;
};

struct DateParts {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Milliseconds = 0;
  int DayOfWeek = 0;  // 1 = Sunday
};

// Whole-day value of a valid date, or nullopt.
std::optional<TDateTime> EncodeDate(int year, int month, int day);
std::optional<TDateTime> EncodeTime(int hour, int minute, int second, int milliseconds);
DateParts SplitDateTime(TDateTime value);

// 0 outside the years 1980 to 2099.
DosFileDate PackDosFileDate(TDateTime value);

}  // namespace chronoset
