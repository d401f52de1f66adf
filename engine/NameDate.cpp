#include "engine/NameDate.h"

#include <cctype>
#include <cstdio>

#include "engine/Calendar.h"

namespace chronoset {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// `count` digits at `at`.
bool Number(std::string_view s, std::size_t at, std::size_t count, unsigned& value) {
  // Testing `at` first keeps the unsigned subtraction from wrapping round, so a position past the
  // end simply fails. A later failure can leave `value` half read.
  if (at > s.size() || count > s.size() - at) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!IsDigit(s[i])) return false;
    value = value * 10 + unsigned(s[i] - '0');
  }
  return true;
}

bool DigitAt(std::string_view s, std::size_t at) { return at < s.size() && IsDigit(s[at]); }

bool Valid(const NameDate& d, int firstYear, int lastYear) {
  return d.Year >= firstYear && d.Year <= lastYear && calendar::IsValidDate(d.Year, d.Month, d.Day) && d.Hour < 24 &&
         d.Minute < 60 && d.Second < 60;
}

// Names written by devices; an earlier or a later year is a number of something else.
constexpr int FirstNameYear = 1900, LastNameYear = 2099;

// None lets the search go on with the next shape or position; Impossible has the right form but
// numbers out of range, and ends it.
enum class Shape { None, Date, Impossible };

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// HHmmss with milliseconds after it or not, at `at`; the place after it, or npos where that
// is not there.
std::size_t CompactTime(std::string_view s, std::size_t at, NameDate& d) {
  if (!Number(s, at, 2, d.Hour) || !Number(s, at + 2, 2, d.Minute) || !Number(s, at + 4, 2, d.Second)) {
    return std::string_view::npos;
  }
  std::size_t pos = at + 6;
  unsigned ms = 0;
  if (Number(s, pos, 3, ms) && !DigitAt(s, pos + 3)) {
    d.Fraction = ms * 10'000;
    pos += 3;
  }
  return DigitAt(s, pos) ? std::string_view::npos : pos;
}

// 20240201_210506, 20240201-210506, 20240201210506, ISO 8601's basic 20240201T210506, with
// milliseconds after as some phones write them (PXL_20240201_210506123).
Shape Compact(std::string_view s, std::size_t at, NameDate& d) {
  unsigned y = 0;
  if (!Number(s, at, 4, y) || !Number(s, at + 4, 2, d.Month) || !Number(s, at + 6, 2, d.Day)) return Shape::None;
  d.Year = static_cast<int>(y);
  std::size_t pos = at + 8;
  const bool iso = pos < s.size() && s[pos] == 'T';
  if (pos < s.size() && (s[pos] == '_' || s[pos] == '-' || iso)) ++pos;
  if (!Number(s, pos, 2, d.Hour) || !Number(s, pos + 2, 2, d.Minute) || !Number(s, pos + 4, 2, d.Second)) {
    // A chat tool's day alone: IMG-20240201-WA0001.
    if (s.substr(at + 8, 3) == "-WA") {
      if (!Valid(d, FirstNameYear, LastNameYear)) return Shape::Impossible;
      d.Hour = DateOnlyHour, d.Minute = 0, d.Second = 0, d.DateOnly = true;
      return Shape::Date;
    }
    return Shape::None;
  }
  pos = CompactTime(s, pos, d);
  if (pos == std::string_view::npos) return Shape::None;
  // An ISO time in UTC or with its offset is an instant the local reading would miss.
  if (iso && pos < s.size() && ((s[pos] == 'Z' && !(pos + 1 < s.size() && IsLetter(s[pos + 1]))) ||
                                ((s[pos] == '+' || s[pos] == '-') && DigitAt(s, pos + 1)))) {
    return Shape::Impossible;
  }
  return Valid(d, FirstNameYear, LastNameYear) ? Shape::Date : Shape::Impossible;
}

// An AM or PM mark at `at`, after a blank or the narrow no-break space the systems write there.
// 'A', 'P' or none.
char DayHalf(std::string_view s, std::size_t at) {
  static constexpr std::string_view narrowSpace = "\xE2\x80\xAF";
  if (s.substr(at, 1) == " ") {
    at += 1;
  } else if (s.substr(at, narrowSpace.size()) == narrowSpace) {
    at += narrowSpace.size();
  } else {
    return 0;
  }
  if (at + 2 > s.size() || (s[at + 1] != 'M' && s[at + 1] != 'm') || (at + 2 < s.size() && IsLetter(s[at + 2]))) {
    return 0;
  }
  const char half = static_cast<char>(s[at] & ~0x20);
  return half == 'A' || half == 'P' ? half : 0;
}

// A time after a separated date: HH.mm.ss in one separator of `.-:_`, the hour also in one
// digit with an AM/PM mark after it; or HHmmss[fff].
Shape SeparatedTime(std::string_view s, std::size_t t, NameDate& d) {
  if (CompactTime(s, t, d) != std::string_view::npos) {
    return Valid(d, FirstNameYear, LastNameYear) ? Shape::Date : Shape::Impossible;
  }
  d.Fraction = 0;
  const std::size_t hourDigits = DigitAt(s, t + 1) ? 2 : 1;
  const std::size_t m = t + hourDigits + 1;
  const char separator = m - 1 < s.size() ? s[m - 1] : '\0';
  if ((separator != '.' && separator != '-' && separator != ':' && separator != '_') ||
      !Number(s, t, hourDigits, d.Hour) || !Number(s, m, 2, d.Minute) || s.substr(m + 2, 1) != std::string_view(&separator, 1) ||
      !Number(s, m + 3, 2, d.Second) || DigitAt(s, m + 5)) {
    return Shape::None;
  }
  const char half = DayHalf(s, m + 5);
  if (half != 0) {
    // A 12-hour time: 12 AM is midnight's hour, 12 PM noon's.
    if (d.Hour < 1 || d.Hour > 12) return Shape::Impossible;
    d.Hour = d.Hour % 12 + (half == 'P' ? 12 : 0);
  } else if (hourDigits == 1) {
    // A 12-hour time without its mark: either half of the day.
    return Shape::Impossible;
  }
  return Valid(d, FirstNameYear, LastNameYear) ? Shape::Date : Shape::Impossible;
}

// 2024-02-01 21.05.06, 2024-02-01-21-05-06, 2024-02-01_21-05-06, 2024-02-01 at 21.05.06,
// 2024-02-01 at 9.05.06 PM, 2024-02-01-210506, or the date alone: 2024-02-01.
Shape Separated(std::string_view s, std::size_t at, NameDate& d) {
  unsigned y = 0;
  if (!Number(s, at, 4, y) || s.substr(at + 4, 1) != "-" || !Number(s, at + 5, 2, d.Month) ||
      s.substr(at + 7, 1) != "-" || !Number(s, at + 8, 2, d.Day) || DigitAt(s, at + 10)) {
    return Shape::None;
  }
  d.Year = static_cast<int>(y);
  std::size_t pos = at + 10;
  for (std::string_view between : {" at ", " ", "_", "-", "T"}) {
    if (s.substr(pos, between.size()) != between) continue;
    const Shape time = SeparatedTime(s, pos + between.size(), d);
    if (time != Shape::None) return time;
  }
  d.Fraction = 0;
  if (!Valid(d, FirstNameYear, LastNameYear)) return Shape::Impossible;
  d.Hour = DateOnlyHour, d.Minute = 0, d.Second = 0, d.DateOnly = true;
  return Shape::Date;
}

}  // namespace

std::optional<NameDate> DateInName(std::string_view name) {
  for (std::size_t at = 0; at < name.size(); ++at) {
    // A date begins where a number begins.
    if (!IsDigit(name[at]) || (at > 0 && IsDigit(name[at - 1]))) continue;
    for (Shape (*shape)(std::string_view, std::size_t, NameDate&) : {Separated, Compact}) {
      // Fresh for each shape, as one that fails may leave some fields filled.
      NameDate d;
      const Shape found = shape(name, at, d);
      if (found == Shape::Date) return d;
      // Nothing later in the name is tried: "20241301_120000 2024-02-01" gives no date, because
      // month 13 stops the search.
      if (found == Shape::Impossible) return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<NameLayout> NameLayout::Parse(std::string_view text) {
  NameLayout layout;
  // Indexed by Field: 1 to 3 are the date's parts, 4 to 6 the time's, and slot 0 stays zero
  // because literals are not counted.
  int counts[7] = {};
  for (std::size_t i = 0; i < text.size();) {
    static constexpr struct {
      std::string_view Letters;
      Field Kind;
    } tokens[] = {{"yyyy", Field::Year}, {"MM", Field::Month}, {"dd", Field::Day},
                  {"HH", Field::Hour},   {"mm", Field::Minute}, {"ss", Field::Second}};
    bool matched = false;
    // Tokens are matched by case and from left to right, so the mm in "comma" is read as minutes,
    // and yyyyy is a year followed by a literal y.
    for (const auto& token : tokens) {
      if (text.substr(i, token.Letters.size()) == token.Letters) {
        layout.parts_.push_back({token.Kind, 0});
        ++counts[static_cast<int>(token.Kind)];
        i += token.Letters.size();
        matched = true;
        break;
      }
    }
    if (!matched) layout.parts_.push_back({Field::Literal, text[i++]});
  }
  for (int f = 1; f <= 6; ++f) {
    if (counts[f] > 1 || (f <= 3 && counts[f] == 0)) return std::nullopt;
  }
  // Without an hour, minutes and seconds would mean nothing.
  if (counts[4] == 0 && (counts[5] != 0 || counts[6] != 0)) return std::nullopt;
  return layout;
}

std::optional<NameDate> NameLayout::Find(std::string_view name) const {
  for (std::size_t start = 0; start < name.size(); ++start) {
    if (start > 0 && IsDigit(name[start - 1]) && parts_.front().Kind != Field::Literal) continue;
    NameDate d;
    bool hour = false;
    std::size_t pos = start;
    bool ok = true;
    for (const Part& part : parts_) {
      unsigned value = 0;
      switch (part.Kind) {
        case Field::Literal:
          ok = pos < name.size() && std::tolower(static_cast<unsigned char>(name[pos])) ==
                                        std::tolower(static_cast<unsigned char>(part.Literal));
          pos += 1;
          break;
        case Field::Year:
          ok = Number(name, pos, 4, value);
          d.Year = static_cast<int>(value);
          pos += 4;
          break;
        default:
          ok = Number(name, pos, 2, value);
          pos += 2;
          if (part.Kind == Field::Month) d.Month = value;
          if (part.Kind == Field::Day) d.Day = value;
          if (part.Kind == Field::Hour) d.Hour = value, hour = true;
          if (part.Kind == Field::Minute) d.Minute = value;
          if (part.Kind == Field::Second) d.Second = value;
      }
      if (!ok) break;
    }
    if (!ok) continue;
    if (parts_.back().Kind == Field::Second) {
      // Fraction digits after the seconds, as phones write milliseconds there.
      std::uint32_t fraction = 0, scale = 10'000'000;
      for (; DigitAt(name, pos) && scale > 1; ++pos) fraction += (scale /= 10) * unsigned(name[pos] - '0');
      d.Fraction = fraction;
    }
    if (parts_.back().Kind != Field::Literal && DigitAt(name, pos)) continue;
    if (!hour) d.Hour = DateOnlyHour, d.DateOnly = true;
    // The user said where the date is: an impossible one there is no date.
    return Valid(d, 1601, 9999) ? std::optional<NameDate>(d) : std::nullopt;
  }
  return std::nullopt;
}

std::string FormatNameDate(const NameDate& d) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02u", d.Year, d.Month, d.Day, d.Hour, d.Minute, d.Second);
  std::string result = text;
  // Digits below a millisecond are cut off, not rounded: 1,230,000 gives .123.
  if (d.Fraction != 0) {
    std::snprintf(text, sizeof text, ".%03u", static_cast<unsigned>(d.Fraction / 10'000));
    result += text;
  }
  return result;
}

}  // namespace chronoset
