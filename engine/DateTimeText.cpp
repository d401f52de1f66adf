#include "engine/DateTimeText.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "engine/Calendar.h"
#include "engine/DateTimeTextImpl.h"

namespace chronoset {

// Fallbacks that ReadNameTables applies name by name, so one missing locale item does not replace
// the others. Index 0 is January.
const std::array<std::string, 12> DefaultMonthShortNames = {
    "Jan", "Feb", "M\u00e4r", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
const std::array<std::string, 12> DefaultMonthLongNames = {
    "Januar", "Februar", "M\u00e4rz",     "April",   "Mai",      "Juni",
    "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
// Index 0 is Sunday, so a DayOfWeek of 1 to 7 from SplitDateTime finds its name at DayOfWeek - 1.
const std::array<std::string, 7> DefaultDayShortNames = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
const std::array<std::string, 7> DefaultDayLongNames = {
    "Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};

namespace {

constexpr std::int64_t MSecsPerDay = 86400000;
// Days from 0001-01-01 (day 1) to 1899-12-30.
constexpr std::int64_t DateDelta = 693594;
// Day 0 of a TDateTime, 1899-12-30, counted from 1601-01-01.
const std::int64_t DayNumberOfZero = calendar::DayNumber(1899, 12, 30);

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
  // A text of more than one byte takes the fallback too, because the settings hold a separator in
  // a single char.
  return text && text->size() == 1 ? (*text)[0] : fallback;
}

// Only zero against non-zero matters; anything that is not a whole decimal number counts as 0.
bool ReadNonZeroNumber(LocaleClock& platform, std::uint32_t item) {
  auto text = platform.ReadLocaleItem(item, StringRoom);
  if (!text) return false;
  std::size_t i = 0;
  if (i < text->size() && ((*text)[i] == '+' || (*text)[i] == '-')) ++i;
  if (i == text->size()) return false;
  // No number is built up, so a long row of digits cannot overflow. "01" gives true; "00" and "-0"
  // give false, and so does "1 " because of its blank.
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
    // Monday (day 1) gets offset 0, Saturday (day 6) offset 5, and Sunday wraps round to 6. This
    // relies on the item numbers running on without gaps from the first name.
    const std::uint32_t offset = day == 0 ? 6 : day - 1;
    settings.DayShortNames[day] =
        ReadString(platform, LocaleItem::SAbbrevDayName1 + offset, DefaultDayShortNames[day]);
    settings.DayLongNames[day] =
        ReadString(platform, LocaleItem::SDayName1 + offset, DefaultDayLongNames[day]);
  }
}

}  // namespace

// Leaves the month and day names as they are. The fallbacks come from a fresh DateTimeSettings, so
// an item that cannot be read returns to its default instead of keeping the value loaded before.
void ReloadDateTimeSettings(LocaleClock& platform, DateTimeSettings& settings) {
  const DateTimeSettings defaults;
  settings.DateSepChar = ReadChar(platform, LocaleItem::SDate, defaults.DateSepChar);
  settings.ShortDatePicture =
      ReadString(platform, LocaleItem::SShortDate, defaults.ShortDatePicture);
  settings.LongDatePicture = ReadString(platform, LocaleItem::SLongDate, defaults.LongDatePicture);
  settings.TimeSepChar = ReadChar(platform, LocaleItem::STime, defaults.TimeSepChar);
  settings.AmText = ReadString(platform, LocaleItem::S1159, defaults.AmText);
  settings.PmText = ReadString(platform, LocaleItem::S2359, defaults.PmText);
  // With no leading zero and a 12-hour clock the long picture becomes "h:mm:ss AMPM".
  // PictureWriter reads the mm as minutes because it follows the h, and the A makes it write the
  // hour on the 12-hour clock.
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

// Nearest whole number, a tie going to the even one, whatever the FPU's rounding mode.
double RoundHalfEven(double x) {
  double whole = std::floor(x);
  const double rest = x - whole;
  // 2.5 stays at 2 because 2 is even, 3.5 goes up to 4, and -2.5 has the odd floor -3 and so
  // becomes -2.
  if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  return whole;
}

}  // namespace

std::optional<TDateTime> EncodeDate(int year, int month, int day) {
  // The signed checks come before the casts, which would turn a negative month or day into a huge
  // unsigned number.
  if (year < 1 || year > 9999 || month < 1 || day < 1 ||
      !calendar::IsValidDate(year, static_cast<unsigned>(month), static_cast<unsigned>(day))) {
    return std::nullopt;
  }
  return static_cast<TDateTime>(calendar::DayNumber(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                                DayNumberOfZero);
}

// Gives a fraction from 0 up to but not including 1: 06:00 is 21600000 / 86400000 = 0.25. Hour 24
// and second 60 are refused. Adding the result to a date gives the right moment only from
// 1899-12-30 on, since SplitDateTime reads the fraction of a negative value by its size.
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

  const calendar::CivilDate date = calendar::DateOfDayNumber(day + DayNumberOfZero);
  parts.Year = date.Year;
  parts.Month = date.Month;
  parts.Day = date.Day;
  return parts;
}

// The date goes into the high word and the time into the low one. 2024-03-15 13:45:31 packs to 15
// + 96 + 22528 = 22639 and 15 + 1440 + 26624 = 28079. Seconds are stored halved, so an odd second
// is lost and 31 reads back as 30. Years outside 1980 to 2099 yield 0, which callers must not take
// for a date.
DosFileDate PackDosFileDate(TDateTime value) {
  const DateParts parts = SplitDateTime(value);
  if (parts.Year < 1980 || parts.Year > 2099) return 0;
  const std::uint32_t dateWord = parts.Day + parts.Month * 32 + (parts.Year - 1980) * 512;
  const std::uint32_t timeWord = parts.Second / 2 + parts.Minute * 32 + parts.Hour * 2048;
  return dateWord << 16 | timeWord;
}

namespace datetext {

// The text is copied into a std::string first, since a string_view need not end in a terminator.
// ChangeRun's CheckDate and CheckTime catch this exception type and refuse the input.
[[noreturn]] void RaiseConvertError(const char* before, std::string_view text, const char* after) {
  throw EConvertError(std::string(before) + std::string(text) + after);
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

// Writes one value once. The value is split in the constructor, so nested pictures all show the
// same moment, and they share one output and one cap.
class PictureWriter {
 public:
  PictureWriter(const DateTimeSettings& settings, TDateTime value, std::size_t cap)
      : settings_(settings), parts_(SplitDateTime(value)), cap_(cap) {}

  // Pictures named from a picture go down two levels only; that also ends a picture naming
  // itself.
  void Write(std::string_view picture) {
    // The outer picture and a picture it names are written; one named from there writes nothing.
    // So "c" writes the short date, but a "t" inside that short date picture adds no text.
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
        // Every letter outside quotes counts, even one that is no token. In "hh:mm" the mm is
        // minutes, but in "h x mm" the x comes between and mm is the month. Once minutes are
        // written the token is N, so a second mm is the month again.
        lastLetterToken = token;
      }
      switch (token) {
        case 'Y':
          i += count;
          // A single y also writes two digits, and three or more write four: 2007 becomes "07" or
          // "2007".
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
            // Five d stand for the short date picture, six or more for the long one.
            Write(count == 5 ? settings_.ShortDatePicture : settings_.LongDatePicture);
          }
          break;
        case 'H': {
          i += count;
          int hour = parts_.Hour;
          // The run of h is already skipped, so the search starts behind this hour. Hour 0 becomes
          // 12, 13 becomes 1, and 12 stays.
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
          // Midnight is written as the date alone. Milliseconds are not looked at, so half a
          // second past midnight also shows no time.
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
          // A quote that is never closed takes the rest of the picture as text. The other kind of
          // quote inside is plain text, and an empty pair writes nothing.
          const std::size_t end = close == std::string_view::npos ? picture.size() : close;
          Append(picture.substr(i + 1, end - i - 1));
          i = close == std::string_view::npos ? picture.size() : close + 1;
          break;
        }
        default: {
          // A character of several bytes must go to Append in one piece, because the cap counts
          // characters.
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
    // The comparison is exact although tokens ignore case, so "Mm" is two runs of one and writes
    // the month twice.
    std::size_t end = i + 1;
    while (end < picture.size() && picture[end] == picture[i]) ++end;
    return end - i;
  }

  // Month and weekday are 0 where the value names no date; that writes no name.
  template <std::size_t N>
  static std::string_view NameOf(const std::array<std::string, N>& names, int number) {
    // The range check also keeps number 0 from indexing before the first name.
    return number >= 1 && number <= static_cast<int>(N) ? names[number - 1] : std::string_view();
  }

  // The hour is on the 12-hour clock when an a stands between it and the next hour.
  static bool TwelveHourClockAhead(std::string_view rest) {
    // Letters within quotes are skipped. In "hh:mm hh:mm am/pm" the first hour meets the second h
    // before any a and stays on the 24-hour clock; the second one changes.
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
      // The letters are cut from the picture itself, so they keep its case: "AM/PM" writes "PM"
      // where "am/pm" writes "pm". Hour 12 already counts as afternoon. Only "ampm" takes the
      // locale's texts.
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
    // An a that starts no designator is written as it stands, yet it still puts the hour before it
    // on the 12-hour clock.
    Append(rest.substr(0, 1));
    return 1;
  }

  // Pads with zeros but never shortens: 5 with two digits is "05", and 12 with one digit is still
  // "12".
  void AppendNumber(int value, int minDigits) {
    std::string digits = std::to_string(value);
    if (digits.size() < static_cast<std::size_t>(minDigits)) {
      digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
    }
    Append(digits);
  }

  // Whole characters only, up to the cap.
  void Append(std::string_view text) {
    // Once the cap is reached, later calls add nothing, while Write still walks the picture to its
    // end.
    for (std::size_t i = 0; i < text.size() && characters_ < cap_;) {
      const std::size_t length = CharacterLength(text, i);
      out_.append(text.substr(i, length));
      ++characters_;
      i += length;
    }
  }

  // Held by reference, so the settings must outlive the writer and stay unchanged while it writes.
  const DateTimeSettings& settings_;
  const DateParts parts_;
  const std::size_t cap_;
  std::string out_;
  std::size_t characters_ = 0;
  int level_ = 0;
};

}  // namespace

std::string WritePicture(const DateTimeSettings& settings, std::string_view picture, TDateTime value,
                         std::size_t cap) {
  PictureWriter writer(settings, value, cap);
  writer.Write(picture);
  // Result can be called only on an rvalue, as it moves the text out and leaves the writer spent.
  return std::move(writer).Result();
}

}  // namespace datetext

}  // namespace chronoset
