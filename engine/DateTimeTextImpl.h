// The members of DateTimeText and the reading steps they share, for the one place that
// instantiates them for the editions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "DateTimeText.h"

namespace chronoset {

namespace datetext {

inline bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte length of the UTF-8 character that starts at `pos`.
inline std::size_t CharacterLength(std::string_view text, std::size_t pos) {
  // Starting one past `pos` makes the result at least 1, even on a stray continuation byte, so a
  // loop that steps by it always advances.
  std::size_t end = pos + 1;
  while (end < text.size() && IsContinuationByte(text[end])) ++end;
  return end - pos;
}

inline std::size_t CharacterCount(std::string_view text) {
  // Every byte that is not a continuation byte opens a character, so a two-byte letter such as "ä"
  // counts once.
  std::size_t count = 0;
  for (char c : text) count += IsContinuationByte(c) ? 0 : 1;
  return count;
}

inline char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

inline bool IsAsciiLetter(char c) { return UpperAscii(c) >= 'A' && UpperAscii(c) <= 'Z'; }

// Bytes outside a to z must match exactly, so accented letters are not folded; an empty prefix
// matches every text.
inline bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (UpperAscii(text[i]) != UpperAscii(prefix[i])) return false;
  }
  return true;
}

// A position over a text and the four steps every reading is made of. A failed step may have
// skipped blanks; the next step would have skipped them anyway.
class Scanner {
 public:
  // Keeps a view and a reference, not copies: the text and the platform must outlive the scanner.
  Scanner(std::string_view text, LocaleClock& platform) : text_(text), platform_(platform) {}

  bool AtEnd() const { return pos_ >= text_.size(); }

  // Only the space character: a tab is text.
  void SkipBlanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }

  // Stops once the value reaches 1000, so a fifth significant digit is left over.
  bool ReadNumber(int& value) {
    SkipBlanks();
    const std::size_t start = pos_;
    value = 0;
    // The limit is on the value, not on the digits, so leading zeros are free: "00012" reads whole
    // as 12, while "20245" yields 2024 and leaves "5" for the next step to trip over. The value
    // stays at most 9999 and cannot overflow.
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9' && value < 1000) {
      value = value * 10 + (text_[pos_] - '0');
      ++pos_;
    }
    // Judged by movement, not by value, so that "0" counts as a number read.
    return pos_ > start;
  }

  bool TakeSeparator(char separator) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == separator) {
      ++pos_;
      return true;
    }
    return false;
  }

  // As many characters as the designator has, compared without regard to case.
  bool TakeDesignator(std::string_view designator) {
    // An empty designator would be compared with an empty piece of text, and a locale without an
    // AM text could then turn every time into a morning one.
    if (designator.empty()) return false;
    SkipBlanks();
    std::size_t end = pos_;
    // Counted in characters rather than bytes, as the upper and lower case of a letter can differ
    // in UTF-8 length. If the text ends early, the shorter piece is compared.
    for (std::size_t n = CharacterCount(designator); n > 0 && end < text_.size(); --n) {
      end += CharacterLength(text_, end);
    }
    if (!platform_.SameTextIgnoringCase(text_.substr(pos_, end - pos_), designator)) return false;
    pos_ = end;
    return true;
  }

 private:
  std::string_view text_;
  LocaleClock& platform_;
  std::size_t pos_ = 0;
};

// Quotes are not looked at: the first d, m or y decides.
inline DateOrder DateOrderOf(std::string_view picture) {
  for (char c : picture) {
    switch (UpperAscii(c)) {
      case 'D': return DateOrder::DayMonthYear;
      case 'M': return DateOrder::MonthDayYear;
      case 'Y': return DateOrder::YearMonthDay;
      default: break;
    }
  }
  return DateOrder::MonthDayYear;
}

// Reads two or three numbers with separators between them and leaves the range checks to
// EncodeDate. After a failure the scanner stays where it stopped, so the caller must give up the
// text rather than try another reading from there.
template <class Edition>
std::optional<TDateTime> ScanDate(Scanner& scan, const DateTimeSettings& settings,
                                  LocaleClock& platform) {
  const DateOrder order = DateOrderOf(settings.ShortDatePicture);
  const char separator = settings.DateSepChar;
  int n1 = 0, n2 = 0, n3 = 0;
  if (!scan.ReadNumber(n1) || !scan.TakeSeparator(separator) || !scan.ReadNumber(n2)) {
    return std::nullopt;
  }
  int year = 0, month = 0, day = 0;
  if (scan.TakeSeparator(separator)) {
    if (!scan.ReadNumber(n3)) return std::nullopt;
    switch (order) {
      case DateOrder::MonthDayYear: month = n1, day = n2, year = n3; break;
      case DateOrder::DayMonthYear: day = n1, month = n2, year = n3; break;
      case DateOrder::YearMonthDay: year = n1, month = n2, day = n3; break;
    }
    // Decided by value, so "0024" is treated like "24". With the clock in 2024, 24 becomes 2024 /
    // 100 * 100 + 24 = 2024 in an edition that follows the current century, and 1924 in the
    // others.
    if (year <= 99) {
      if constexpr (Edition::TwoDigitYearsInCurrentCentury) {
        year += platform.ReadLocalTime().Year / 100 * 100;
      } else {
        year += 1900;
      }
    }
  } else {
    year = platform.ReadLocalTime().Year;
    // Without a year, year-first order falls together with month-first: "3/5" is March 5 in both,
    // and 3 May only in day-first order.
    if (order == DateOrder::DayMonthYear) {
      day = n1, month = n2;
    } else {
      month = n1, day = n2;
    }
  }
  // Optional, hence the ignored result. It matters only after three numbers: after two, a
  // separator has already been taken above and demands a third.
  if constexpr (Edition::TrailingDateSeparator) scan.TakeSeparator(separator);
  // Callers test AtEnd next, and trailing blanks must not look like leftover text or the start of
  // a time.
  scan.SkipBlanks();
  return EncodeDate(year, month, day);
}

template <class Edition>
std::optional<TDateTime> ScanTime(Scanner& scan, const DateTimeSettings& settings) {
  int hour = 0, minute = 0, second = 0;
  if (!scan.ReadNumber(hour)) return std::nullopt;
  if (scan.TakeSeparator(settings.TimeSepChar)) {
    if (!scan.ReadNumber(minute)) return std::nullopt;
    // Seconds may be missing, but a separator commits to them: "9:30" is read, "9:30:" is refused.
    if (scan.TakeSeparator(settings.TimeSepChar) && !scan.ReadNumber(second)) return std::nullopt;
  } else if constexpr (Edition::MinutesRequired) {
    return std::nullopt;
  }

  enum class Designator { None, Am, Pm } designator = Designator::None;
  // The locale's texts come first, then the English ones. A failed attempt consumes nothing but
  // blanks, so the four can be tried in a row.
  if (scan.TakeDesignator(settings.AmText) || scan.TakeDesignator("AM")) {
    designator = Designator::Am;
  } else if (scan.TakeDesignator(settings.PmText) || scan.TakeDesignator("PM")) {
    designator = Designator::Pm;
  }
  if (designator != Designator::None) {
    if (hour < 1 || hour > 12) return std::nullopt;
    // 12 must become 0 before the afternoon's 12 is added: 12 am gives 0, 12 pm gives 12 and 3 pm
    // gives 15. The other order would make noon 24.
    if (hour == 12) hour = 0;
    if (designator == Designator::Pm) hour += 12;
  }
  scan.SkipBlanks();
  return EncodeTime(hour, minute, second, 0);
}

[[noreturn]] void RaiseConvertError(const char* before, std::string_view text, const char* after);
// A value written by a picture, at most `cap` characters.
std::string WritePicture(const DateTimeSettings& settings, std::string_view picture, TDateTime value,
                         std::size_t cap);

}  // namespace datetext

template <class Edition>
TDateTime DateTimeText<Edition>::DateTextToValue(std::string_view text) const {
  datetext::Scanner scan(text, platform_);
  const auto date = datetext::ScanDate<Edition>(scan, settings_, platform_);
  // Text left after a valid date, such as a time, is refused here too.
  if (!date || !scan.AtEnd()) datetext::RaiseConvertError("'", text, "' ist kein g\u00fcltiges Datum");
  return *date;
}

template <class Edition>
TDateTime DateTimeText<Edition>::TimeTextToValue(std::string_view text) const {
  datetext::Scanner scan(text, platform_);
  const auto time = datetext::ScanTime<Edition>(scan, settings_);
  if (!time || !scan.AtEnd()) datetext::RaiseConvertError("'", text, "' ist keine g\u00fcltige Zeit");
  return *time;
}

template <class Edition>
TDateTime DateTimeText<Edition>::DateTimeTextToValue(std::string_view text) const {
  static constexpr const char* tail = "' ist kein g\u00fcltiges Datum und Zeit";
  datetext::Scanner scan(text, platform_);
  const auto date = datetext::ScanDate<Edition>(scan, settings_, platform_);
  if (!date) datetext::RaiseConvertError("'", text, tail);
  TDateTime time = 0;
  // A date alone is enough; the time then stays 0, which is midnight.
  if (!scan.AtEnd()) {
    const auto scanned = datetext::ScanTime<Edition>(scan, settings_);
    if (!scanned) datetext::RaiseConvertError("'", text, tail);
    time = *scanned;
  }
  // Before 1899-12-30 the day is negative and the fraction still counts forward in that day.
  return *date < 0 ? *date - time : *date + time;
}

// The picture is looked up in the referenced settings at each call, so a reload of them shows in
// the next text.
template <class Edition>
std::string DateTimeText<Edition>::DateValueToText(TDateTime value) const {
  return FormatByPicture(settings_.ShortDatePicture, value);
}

template <class Edition>
std::string DateTimeText<Edition>::TimeValueToText(TDateTime value) const {
  return FormatByPicture(settings_.LongTimePicture, value);
}

template <class Edition>
std::string DateTimeText<Edition>::FormatByPicture(std::string_view picture,
                                                   TDateTime value) const {
  return datetext::WritePicture(settings_, picture, value, Edition::FormatCap);
}

template <class Edition>
TDateTime DateTimeText<Edition>::CurrentLocalDate() const {
  const LocalTime now = platform_.ReadLocalTime();
  // A clock reading that is no valid date comes back as day 0, 1899-12-30, not as an error.
  return EncodeDate(now.Year, now.Month, now.Day).value_or(0);
}

template <class Edition>
TDateTime DateTimeText<Edition>::CurrentLocalTime() const {
  const LocalTime now = platform_.ReadLocalTime();
  // Reads the clock anew, so a date and a time fetched by separate calls around midnight can
  // belong to different days.
  return EncodeTime(now.Hour, now.Minute, now.Second, now.Milliseconds).value_or(0);
}

}  // namespace chronoset
