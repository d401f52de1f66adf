#include "engine/DateTimeText.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "editions/Editions.h"

namespace chronoset {

const std::array<std::string, 12> DefaultMonthShortNames = {
    "Jan", "Feb", "M\u00e4r", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
const std::array<std::string, 12> DefaultMonthLongNames = {
    "Januar", "Februar", "M\u00e4rz",     "April",   "Mai",      "Juni",
    "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
const std::array<std::string, 7> DefaultDayShortNames = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
const std::array<std::string, 7> DefaultDayLongNames = {
    "Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};

namespace {

constexpr std::int64_t MSecsPerDay = 86400000;
// Days from 0001-01-01 (day 1) to 1899-12-30.
constexpr std::int64_t DateDelta = 693594;

// ---------------------------------------------------------------------------------------------
// Loading the settings

constexpr std::size_t CharRoom = 2;     // one character and its terminator
constexpr std::size_t StringRoom = 256;  // 255 characters and the terminator

std::string ReadString(LocaleClock& platform, std::uint32_t item, const std::string& fallback) {
  auto text = platform.ReadLocaleItem(item, StringRoom);
  return text ? *text : fallback;
}

// An empty item is no character either; a separator of NUL would make every text unreadable.
char ReadChar(LocaleClock& platform, std::uint32_t item, char fallback) {
  auto text = platform.ReadLocaleItem(item, CharRoom);
  return text && text->size() == 1 ? (*text)[0] : fallback;
}

// Only zero against non-zero matters; anything that is not a whole decimal number counts as 0.
bool ReadNonZeroNumber(LocaleClock& platform, std::uint32_t item) {
  auto text = platform.ReadLocaleItem(item, StringRoom);
  if (!text) return false;
  std::size_t i = 0;
  if (i < text->size() && ((*text)[i] == '+' || (*text)[i] == '-')) ++i;
  if (i == text->size()) return false;
  bool nonZero = false;
  for (; i < text->size(); ++i) {
    const char c = (*text)[i];
    if (c < '0' || c > '9') return false;
    nonZero = nonZero || c != '0';
  }
  return nonZero;
}

void ReadNameTables(LocaleClock& platform, DateTimeSettings& settings) {
  for (std::uint32_t i = 0; i < 12; ++i) {
    settings.MonthShortNames[i] =
        ReadString(platform, LocaleItem::SAbbrevMonthName1 + i, DefaultMonthShortNames[i]);
    settings.MonthLongNames[i] =
        ReadString(platform, LocaleItem::SMonthName1 + i, DefaultMonthLongNames[i]);
  }
  // The locale counts the week from Monday (item 1) to Sunday (item 7); the tables from Sunday.
  for (std::uint32_t day = 0; day < 7; ++day) {
    const std::uint32_t offset = day == 0 ? 6 : day - 1;
    settings.DayShortNames[day] =
        ReadString(platform, LocaleItem::SAbbrevDayName1 + offset, DefaultDayShortNames[day]);
    settings.DayLongNames[day] =
        ReadString(platform, LocaleItem::SDayName1 + offset, DefaultDayLongNames[day]);
  }
}

}  // namespace

void ReloadDateTimeSettings(LocaleClock& platform, DateTimeSettings& settings) {
  const DateTimeSettings defaults;
  settings.DateSepChar = ReadChar(platform, LocaleItem::SDate, defaults.DateSepChar);
  settings.ShortDatePicture =
      ReadString(platform, LocaleItem::SShortDate, defaults.ShortDatePicture);
  settings.LongDatePicture = ReadString(platform, LocaleItem::SLongDate, defaults.LongDatePicture);
  settings.TimeSepChar = ReadChar(platform, LocaleItem::STime, defaults.TimeSepChar);
  settings.AmText = ReadString(platform, LocaleItem::S1159, defaults.AmText);
  settings.PmText = ReadString(platform, LocaleItem::S2359, defaults.PmText);
  const std::string hourPart = ReadNonZeroNumber(platform, LocaleItem::ITLZero) ? "hh" : "h";
  const std::string designatorPart = ReadNonZeroNumber(platform, LocaleItem::ITime) ? "" : " AMPM";
  settings.ShortTimePicture = hourPart + ":mm" + designatorPart;
  settings.LongTimePicture = hourPart + ":mm:ss" + designatorPart;
}

void LoadDateTimeSettings(LocaleClock& platform, DateTimeSettings& settings) {
  ReadNameTables(platform, settings);
  ReloadDateTimeSettings(platform, settings);
}

// ---------------------------------------------------------------------------------------------
// Values

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Nearest whole number, a tie going to the even one, whatever the FPU's rounding mode.
double RoundHalfEven(double x) {
  double whole = std::floor(x);
  const double rest = x - whole;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  return whole;
}

}  // namespace

std::optional<TDateTime> EncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    return std::nullopt;
  }
  int dayOfYear = day;
  for (int m = 1; m < month; ++m) dayOfYear += DaysInMonth(year, m);
  const std::int64_t y = year - 1;
  return static_cast<TDateTime>(y * 365 + y / 4 - y / 100 + y / 400 + dayOfYear - DateDelta);
}

std::optional<TDateTime> EncodeTime(int hour, int minute, int second, int milliseconds) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      milliseconds < 0 || milliseconds > 999) {
    return std::nullopt;
  }
  const std::int64_t ms = hour * 3600000LL + minute * 60000LL + second * 1000LL + milliseconds;
  return static_cast<TDateTime>(ms) / static_cast<TDateTime>(MSecsPerDay);
}

DateParts SplitDateTime(TDateTime value) {
  DateParts parts;
  // Stored as a double first: the x87 unit of the 32-bit build keeps extra bits, which would
  // turn a tie into a round-up.
  const volatile double product = value * static_cast<double>(MSecsPerDay);
  const double scaled = RoundHalfEven(product);
  // Far beyond year 9999 (or not a number at all) there is nothing sensible to split.
  if (!std::isfinite(scaled) || std::fabs(scaled) > 1e17) return parts;
  const std::int64_t count = static_cast<std::int64_t>(scaled);
  const std::int64_t magnitude = count < 0 ? -count : count;
  const std::int64_t day = count < 0 ? -(magnitude / MSecsPerDay) : magnitude / MSecsPerDay;
  std::int64_t msOfDay = magnitude % MSecsPerDay;

  parts.Hour = static_cast<int>(msOfDay / 3600000);
  msOfDay %= 3600000;
  parts.Minute = static_cast<int>(msOfDay / 60000);
  msOfDay %= 60000;
  parts.Second = static_cast<int>(msOfDay / 1000);
  parts.Milliseconds = static_cast<int>(msOfDay % 1000);

  // Day 1 is 0001-01-01.
  std::int64_t serial = day + DateDelta;
  parts.DayOfWeek = static_cast<int>(((serial % 7) + 7) % 7) + 1;
  if (serial <= 0) return parts;

  // Whole 400-, 100-, 4- and 1-year cycles, the last day of a long cycle kept in its last year.
  std::int64_t d = serial - 1;
  std::int64_t year = 1;
  year += 400 * (d / 146097);
  d %= 146097;
  std::int64_t centuries = d / 36524;
  if (centuries == 4) centuries = 3;
  year += 100 * centuries;
  d -= centuries * 36524;
  year += 4 * (d / 1461);
  d %= 1461;
  std::int64_t years = d / 365;
  if (years == 4) years = 3;
  year += years;
  d -= years * 365;

  int month = 1;
  while (d >= DaysInMonth(static_cast<int>(year), month)) {
    d -= DaysInMonth(static_cast<int>(year), month);
    ++month;
  }
  parts.Year = static_cast<int>(year);
  parts.Month = month;
  parts.Day = static_cast<int>(d) + 1;
  return parts;
}

DosFileDate PackDosFileDate(TDateTime value) {
  const DateParts parts = SplitDateTime(value);
  if (parts.Year < 1980 || parts.Year > 2099) return 0;
  const std::uint32_t dateWord = parts.Day + parts.Month * 32 + (parts.Year - 1980) * 512;
  const std::uint32_t timeWord = parts.Second / 2 + parts.Minute * 32 + parts.Hour * 2048;
  return dateWord << 16 | timeWord;
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte length of the UTF-8 character that starts at `pos`.
std::size_t CharacterLength(std::string_view text, std::size_t pos) {
  std::size_t end = pos + 1;
  while (end < text.size() && IsContinuationByte(text[end])) ++end;
  return end - pos;
}

std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += IsContinuationByte(c) ? 0 : 1;
  return count;
}

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool IsAsciiLetter(char c) { return UpperAscii(c) >= 'A' && UpperAscii(c) <= 'Z'; }

bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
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
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9' && value < 1000) {
      value = value * 10 + (text_[pos_] - '0');
      ++pos_;
    }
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
    if (designator.empty()) return false;
    SkipBlanks();
    std::size_t end = pos_;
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
DateOrder DateOrderOf(std::string_view picture) {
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
    if (year <= 99) {
      if constexpr (Edition::TwoDigitYearsInCurrentCentury) {
        year += platform.ReadLocalTime().Year / 100 * 100;
      } else {
        year += 1900;
      }
    }
  } else {
    year = platform.ReadLocalTime().Year;
    if (order == DateOrder::DayMonthYear) {
      day = n1, month = n2;
    } else {
      month = n1, day = n2;
    }
  }
  if constexpr (Edition::TrailingDateSeparator) scan.TakeSeparator(separator);
  scan.SkipBlanks();
  return EncodeDate(year, month, day);
}

template <class Edition>
std::optional<TDateTime> ScanTime(Scanner& scan, const DateTimeSettings& settings) {
  int hour = 0, minute = 0, second = 0;
  if (!scan.ReadNumber(hour)) return std::nullopt;
  if (scan.TakeSeparator(settings.TimeSepChar)) {
    if (!scan.ReadNumber(minute)) return std::nullopt;
    if (scan.TakeSeparator(settings.TimeSepChar) && !scan.ReadNumber(second)) return std::nullopt;
  } else if constexpr (Edition::MinutesRequired) {
    return std::nullopt;
  }

  enum class Designator { None, Am, Pm } designator = Designator::None;
  if (scan.TakeDesignator(settings.AmText) || scan.TakeDesignator("AM")) {
    designator = Designator::Am;
  } else if (scan.TakeDesignator(settings.PmText) || scan.TakeDesignator("PM")) {
    designator = Designator::Pm;
  }
  if (designator != Designator::None) {
    if (hour < 1 || hour > 12) return std::nullopt;
    if (hour == 12) hour = 0;
    if (designator == Designator::Pm) hour += 12;
  }
  scan.SkipBlanks();
  return EncodeTime(hour, minute, second, 0);
}

[[noreturn]] void RaiseConvertError(const char* before, std::string_view text, const char* after) {
  throw EConvertError(std::string(before) + std::string(text) + after);
}

// ---------------------------------------------------------------------------------------------
// Writing

class PictureWriter {
 public:
  PictureWriter(const DateTimeSettings& settings, TDateTime value, std::size_t cap)
      : settings_(settings), parts_(SplitDateTime(value)), cap_(cap) {}

  // Pictures named from a picture go down two levels only; that also ends a picture naming
  // itself.
  void Write(std::string_view picture) {
    if (level_ >= 2) return;
    ++level_;
    char lastLetterToken = 0;
    std::size_t i = 0;
    while (i < picture.size()) {
      const char starter = picture[i];
      char token = UpperAscii(starter);
      const std::size_t count = RunLength(picture, i);
      if (IsAsciiLetter(starter)) {
        // Month names stay names after an hour; only one or two m can be minutes.
        if (token == 'M' && count <= 2 && lastLetterToken == 'H') token = 'N';
        lastLetterToken = token;
      }
      switch (token) {
        case 'Y':
          i += count;
          if (count <= 2) {
            AppendNumber(parts_.Year % 100, 2);
          } else {
            AppendNumber(parts_.Year, 4);
          }
          break;
        case 'M':
          i += count;
          if (count <= 2) {
            AppendNumber(parts_.Month, static_cast<int>(count));
          } else {
            Append(NameOf(count == 3 ? settings_.MonthShortNames : settings_.MonthLongNames,
                          parts_.Month));
          }
          break;
        case 'D':
          i += count;
          if (count <= 2) {
            AppendNumber(parts_.Day, static_cast<int>(count));
          } else if (count == 3) {
            Append(NameOf(settings_.DayShortNames, parts_.DayOfWeek));
          } else if (count == 4) {
            Append(NameOf(settings_.DayLongNames, parts_.DayOfWeek));
          } else {
            Write(count == 5 ? settings_.ShortDatePicture : settings_.LongDatePicture);
          }
          break;
        case 'H': {
          i += count;
          int hour = parts_.Hour;
          if (TwelveHourClockAhead(picture.substr(i))) {
            if (hour == 0) {
              hour = 12;
            } else if (hour > 12) {
              hour -= 12;
            }
          }
          AppendNumber(hour, count >= 2 ? 2 : 1);
          break;
        }
        case 'N':
          i += count;
          AppendNumber(parts_.Minute, count >= 2 ? 2 : 1);
          break;
        case 'S':
          i += count;
          AppendNumber(parts_.Second, count >= 2 ? 2 : 1);
          break;
        case 'T':
          i += count;
          Write(count == 1 ? settings_.ShortTimePicture : settings_.LongTimePicture);
          break;
        case 'C':
          i += count;
          Write(settings_.ShortDatePicture);
          if (parts_.Hour != 0 || parts_.Minute != 0 || parts_.Second != 0) {
            Append(" ");
            Write(settings_.LongTimePicture);
          }
          break;
        case 'A':
          i += WriteDesignator(picture.substr(i));
          break;
        case '/':
          Append(std::string_view(&settings_.DateSepChar, 1));
          ++i;
          break;
        case ':':
          Append(std::string_view(&settings_.TimeSepChar, 1));
          ++i;
          break;
        case '\'':
        case '"': {
          const std::size_t close = picture.find(starter, i + 1);
          const std::size_t end = close == std::string_view::npos ? picture.size() : close;
          Append(picture.substr(i + 1, end - i - 1));
          i = close == std::string_view::npos ? picture.size() : close + 1;
          break;
        }
        default: {
          const std::size_t length = CharacterLength(picture, i);
          Append(picture.substr(i, length));
          i += length;
          break;
        }
      }
    }
    --level_;
  }

  std::string Result() && { return std::move(out_); }

 private:
  // Runs matter for the letters that count; every other character stands for itself.
  static std::size_t RunLength(std::string_view picture, std::size_t i) {
    switch (UpperAscii(picture[i])) {
      case 'Y': case 'M': case 'D': case 'H': case 'N': case 'S': case 'T': case 'C': break;
      default: return 1;
    }
    std::size_t end = i + 1;
    while (end < picture.size() && picture[end] == picture[i]) ++end;
    return end - i;
  }

  // Month and weekday are 0 where the value names no date; that writes no name.
  template <std::size_t N>
  static std::string_view NameOf(const std::array<std::string, N>& names, int number) {
    return number >= 1 && number <= static_cast<int>(N) ? names[number - 1] : std::string_view();
  }

  // The hour is on the 12-hour clock when an a stands between it and the next hour.
  static bool TwelveHourClockAhead(std::string_view rest) {
    char quote = 0;
    for (char c : rest) {
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == 'a' || c == 'A') {
        return true;
      } else if (c == 'h' || c == 'H') {
        return false;
      }
    }
    return false;
  }

  // Returns the picture characters used.
  std::size_t WriteDesignator(std::string_view rest) {
    const bool morning = parts_.Hour < 12;
    if (StartsWithIgnoringAsciiCase(rest, "am/pm")) {
      Append(rest.substr(morning ? 0 : 3, 2));
      return 5;
    }
    if (StartsWithIgnoringAsciiCase(rest, "a/p")) {
      Append(rest.substr(morning ? 0 : 2, 1));
      return 3;
    }
    if (StartsWithIgnoringAsciiCase(rest, "ampm")) {
      Append(morning ? settings_.AmText : settings_.PmText);
      return 4;
    }
    Append(rest.substr(0, 1));
    return 1;
  }

  void AppendNumber(int value, int minDigits) {
    std::string digits = std::to_string(value);
    if (digits.size() < static_cast<std::size_t>(minDigits)) {
      digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
    }
    Append(digits);
  }

  // Whole characters only, up to the cap.
  void Append(std::string_view text) {
    for (std::size_t i = 0; i < text.size() && characters_ < cap_;) {
      const std::size_t length = CharacterLength(text, i);
      out_.append(text.substr(i, length));
      ++characters_;
      i += length;
    }
  }

  const DateTimeSettings& settings_;
  const DateParts parts_;
  const std::size_t cap_;
  std::string out_;
  std::size_t characters_ = 0;
  int level_ = 0;
};

}  // namespace

template <class Edition>
TDateTime DateTimeText<Edition>::DateTextToValue(std::string_view text) const {
  Scanner scan(text, platform_);
  const auto date = ScanDate<Edition>(scan, settings_, platform_);
  if (!date || !scan.AtEnd()) RaiseConvertError("'", text, "' ist kein g\u00fcltiges Datum");
  return *date;
}

template <class Edition>
TDateTime DateTimeText<Edition>::TimeTextToValue(std::string_view text) const {
  Scanner scan(text, platform_);
  const auto time = ScanTime<Edition>(scan, settings_);
  if (!time || !scan.AtEnd()) RaiseConvertError("'", text, "' ist keine g\u00fcltige Zeit");
  return *time;
}

template <class Edition>
TDateTime DateTimeText<Edition>::DateTimeTextToValue(std::string_view text) const {
  static constexpr const char* tail = "' ist kein g\u00fcltiges Datum und Zeit";
  Scanner scan(text, platform_);
  const auto date = ScanDate<Edition>(scan, settings_, platform_);
  if (!date) RaiseConvertError("'", text, tail);
  TDateTime time = 0;
  if (!scan.AtEnd()) {
    const auto scanned = ScanTime<Edition>(scan, settings_);
    if (!scanned) RaiseConvertError("'", text, tail);
    time = *scanned;
  }
  // Before 1899-12-30 the day is negative and the fraction still counts forward in that day.
  return *date < 0 ? *date - time : *date + time;
}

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
  PictureWriter writer(settings_, value, Edition::FormatCap);
  writer.Write(picture);
  return std::move(writer).Result();
}

template <class Edition>
TDateTime DateTimeText<Edition>::CurrentLocalDate() const {
  const LocalTime now = platform_.ReadLocalTime();
  return EncodeDate(now.Year, now.Month, now.Day).value_or(0);
}

template <class Edition>
TDateTime DateTimeText<Edition>::CurrentLocalTime() const {
  const LocalTime now = platform_.ReadLocalTime();
  return EncodeTime(now.Hour, now.Minute, now.Second, now.Milliseconds).value_or(0);
}

template class DateTimeText<Edition32>;
template class DateTimeText<Edition16>;

}  // namespace chronoset
