#include "console/TimeInput.h"

#include <cctype>

#include "engine/Calendar.h"

namespace chronoset::console {

namespace {

// Reads exactly `count` digits at `pos`.
std::optional<int> Digits(std::string_view text, std::size_t& pos, std::size_t count) {
  // Checked before any character is read, and `pos` moves only after the last digit has passed, so
  // a failed call leaves the cursor where it was. Signs and spaces are no digits here.
  if (pos + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return value;
}

std::optional<CivilDate> ReadDate(std::string_view text, std::size_t& pos) {
  const auto year = Digits(text, pos, 4);
  // The length test must stand before `text[pos++]`, which reads the character. The cursor has
  // moved even when the separator is wrong, so a caller has to give up on failure and not try
  // another reading from there.
  if (!year || pos >= text.size() || text[pos++] != '-') return std::nullopt;
  const auto month = Digits(text, pos, 2);
  if (!month || pos >= text.size() || text[pos++] != '-') return std::nullopt;
  const auto day = Digits(text, pos, 2);
  if (!day) return std::nullopt;
  const CivilDate date{*year, *month, *day};
  // Four, two and two digits are only the shape: "2024-02-30" gets this far and is refused here.
  if (!IsValidDate(date)) return std::nullopt;
  return date;
}

// The digits after the decimal point as ticks; up to 7 digits.
std::optional<Ticks> ReadFraction(std::string_view text, std::size_t& pos, Ticks unit) {
  // No point means a fraction of zero with the cursor unmoved, which lets callers treat the
  // fraction as optional. A point with no digit behind it is refused below.
  if (pos >= text.size() || (text[pos] != '.' && text[pos] != ',')) return Ticks{0};
  ++pos;
  Ticks value = 0, scale = unit;
  std::size_t digits = 0;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
    // `scale` shrinks tenfold per digit: with a unit of 10,000,000, ".25" adds 2 * 1,000,000 and 5
    // * 100,000, giving 2,500,000. The seventh digit counts single ticks, and an eighth is
    // refused, not rounded.
    if (++digits > 7 || scale < 10) return std::nullopt;
    scale /= 10;
    value += (text[pos++] - '0') * scale;
  }
  if (digits == 0) return std::nullopt;
  return value;
}

// Seconds are optional, and a fraction is read only behind them. For "21:05.5" this stops at the
// point, and the callers then refuse the rest.
std::optional<Ticks> ReadTime(std::string_view text, std::size_t& pos) {
  const auto hour = Digits(text, pos, 2);
  if (!hour || pos >= text.size() || text[pos++] != ':') return std::nullopt;
  const auto minute = Digits(text, pos, 2);
  if (!minute) return std::nullopt;
  int second = 0;
  Ticks fraction = 0;
  if (pos < text.size() && text[pos] == ':') {
    ++pos;
    const auto s = Digits(text, pos, 2);
    if (!s) return std::nullopt;
    second = *s;
    const auto f = ReadFraction(text, pos, TicksPerSecond);
    if (!f) return std::nullopt;
    fraction = *f;
  }
  // Two digits can hold up to 99, so the ranges are checked here; "24:00" and a leap second ":60"
  // are both refused.
  if (*hour > 23 || *minute > 59 || second > 59) return std::nullopt;
  return ((*hour * 60 + *minute) * 60 + second) * TicksPerSecond + fraction;
}

}  // namespace

bool IsValidDate(const CivilDate& date) {
  // Month and day are tested as signed numbers before the casts, since a negative one would turn
  // into a huge unsigned value. The year limits keep ticks from going below zero or past the year
  // of `LastTicks`.
  return date.Year >= 1601 && date.Year <= 30827 && date.Month >= 1 && date.Day >= 1 &&
         calendar::IsValidDate(date.Year, static_cast<unsigned>(date.Month), static_cast<unsigned>(date.Day));
}

std::optional<Ticks> LocalTicksOf(const calendar::CivilTime& local) {
  // The calendar counts on to 30828; a file's dates end with 30827.
  if (local.Year > 30827) return std::nullopt;
  return calendar::TicksFromCivil(local);
}

std::int64_t DayNumber(const CivilDate& date) {
  return calendar::DayNumber(date.Year, static_cast<unsigned>(date.Month), static_cast<unsigned>(date.Day));
}

CivilDate DateOfDay(std::int64_t dayNumber) { return calendar::DateOfDayNumber(dayNumber); }

int DayOfWeek(std::int64_t dayNumber) {
  // The 1 is added because day 0 is a Monday while Sunday counts as 0. The remainder takes the
  // sign of the dividend: day -2 gives -1, which becomes 6, a Saturday.
  const std::int64_t w = (dayNumber + 1) % 7;
  return static_cast<int>(w < 0 ? w + 7 : w);
}

Ticks TicksOf(const Moment& moment) { return DayNumber(moment.Date) * TicksPerDay + moment.TimeOfDay; }

Moment MomentOf(Ticks ticks) {
  std::int64_t day = ticks / TicksPerDay;
  Ticks rest = ticks % TicksPerDay;
  // Division rounds toward zero, so a moment before 1601 needs a borrowed day: -1 tick gives day 0
  // and rest -1, corrected to day -1 and rest 863,999,999,999. The time of day thus stays within 0
  // and one day.
  if (rest < 0) {
    rest += TicksPerDay;
    --day;
  }
  return {DateOfDay(day), rest};
}

std::optional<CivilDate> ParseIsoDate(std::string_view text) {
  std::size_t pos = 0;
  const auto date = ReadDate(text, pos);
  return date && pos == text.size() ? date : std::nullopt;
}

std::optional<Ticks> ParseIsoTime(std::string_view text) {
  std::size_t pos = 0;
  const auto time = ReadTime(text, pos);
  return time && pos == text.size() ? time : std::nullopt;
}

std::optional<IsoDateTime> ParseIsoDateTime(std::string_view text) {
  std::size_t pos = 0;
  const auto date = ReadDate(text, pos);
  if (!date || pos >= text.size() || (text[pos] != 'T' && text[pos] != 't')) return std::nullopt;
  ++pos;
  const auto time = ReadTime(text, pos);
  if (!time) return std::nullopt;
  IsoDateTime result{{*date, *time}, std::nullopt};
  if (pos == text.size()) return result;
  // The "Z" must be the last character. Reading `text[pos]` is in bounds because the case of a
  // cursor at the end has just returned.
  if ((text[pos] == 'Z' || text[pos] == 'z') && pos + 1 == text.size()) {
    result.OffsetMinutes = 0;
    return result;
  }
  if (text[pos] != '+' && text[pos] != '-') return std::nullopt;
  const int sign = text[pos++] == '-' ? -1 : 1;
  const auto hours = Digits(text, pos, 2);
  if (!hours) return std::nullopt;
  int minutes = 0;
  // Minutes may follow with or without a colon, but a colon with nothing behind it is refused by
  // `Digits`.
  if (pos < text.size()) {
    if (text[pos] == ':') ++pos;
    const auto m = Digits(text, pos, 2);
    if (!m || *m > 59) return std::nullopt;
    minutes = *m;
  }
  if (pos != text.size() || *hours > 23) return std::nullopt;
  // The sign covers hours and minutes together: "-05:30" gives -330, not -270.
  result.OffsetMinutes = sign * (*hours * 60 + minutes);
  return result;
}

std::optional<Ticks> ParseShift(std::string_view text) {
  if (text.size() < 2 || (text[0] != '+' && text[0] != '-')) return std::nullopt;
  const Ticks sign = text[0] == '-' ? -1 : 1;
  std::size_t pos = 1;
  // A number of at most 9 digits: a shift beyond them is no shift a file time could take.
  const auto number = [&]() -> std::optional<Ticks> {
    Ticks value = 0;
    std::size_t digits = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
      if (++digits > 9) return std::nullopt;
      value = value * 10 + (text[pos++] - '0');
    }
    if (digits == 0) return std::nullopt;
    return value;
  };
  Ticks total = 0;
  // A colon anywhere selects the clock form. Its hours are a free number, not a time of day, so
  // "+36:00" moves by a day and a half.
  if (text.find(':') != std::string_view::npos) {
    // hh:mm[:ss[.f]]
    const auto hours = number();
    if (!hours || pos >= text.size() || text[pos++] != ':') return std::nullopt;
    const auto minutes = Digits(text, pos, 2);
    if (!minutes || *minutes > 59) return std::nullopt;
    // Nine digits of hours can exceed 64 bits once turned into ticks, so the product is checked.
    if (__builtin_mul_overflow(*hours * 60 + *minutes, TicksPerMinute, &total)) return std::nullopt;
    if (pos < text.size() && text[pos] == ':') {
      ++pos;
      const auto seconds = Digits(text, pos, 2);
      if (!seconds || *seconds > 59) return std::nullopt;
      const auto fraction = ReadFraction(text, pos, TicksPerSecond);
      if (!fraction) return std::nullopt;
      if (__builtin_add_overflow(total, *seconds * TicksPerSecond + *fraction, &total)) return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;
    return sign * total;
  }
  // Units in the order d, h, m, s, each at most once; only seconds take a fraction.
  static constexpr struct {
    char Letter;
    Ticks Size;
  } units[] = {{'d', TicksPerDay}, {'h', 60 * TicksPerMinute}, {'m', TicksPerMinute}, {'s', TicksPerSecond}};
  // `next` only moves forward, which enforces the order and the single use: "+2h30m" passes over
  // d, takes h, then m, while "+30m2h" and "+1h1h" run off the end of the table.
  std::size_t next = 0;
  while (pos < text.size()) {
    const auto value = number();
    if (!value) return std::nullopt;
    Ticks fraction = 0;
    // The fraction is read before its unit is known and is already in ticks of a second, so it can
    // be added to the part unscaled.
    if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
      const auto f = ReadFraction(text, pos, TicksPerSecond);
      if (!f) return std::nullopt;
      fraction = *f;
    }
    // A number without a unit letter, as in "+90", is refused.
    if (pos >= text.size()) return std::nullopt;
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[pos++])));
    while (next < std::size(units) && units[next].Letter != letter) ++next;
    if (next == std::size(units) || (fraction != 0 && letter != 's')) return std::nullopt;
    // Summed in 64 bits, a shift that does not fit would wrap into another one.
    Ticks part;
    if (__builtin_mul_overflow(*value, units[next++].Size, &part) || __builtin_add_overflow(part, fraction, &part) ||
        __builtin_add_overflow(total, part, &total)) {
      return std::nullopt;
    }
  }
  // The sum is built without its sign, so it is never negative and turning it round cannot
  // overflow.
  return sign * total;
}

std::string FormatIso(Ticks localTicks, int offsetMinutes) {
  // The offset is only written behind the time; the ticks must already be local.
  const Moment m = MomentOf(localTicks);
  const auto two = [](std::int64_t n) {
    return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
  };
  std::string year = std::to_string(m.Date.Year);
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  const Ticks seconds = m.TimeOfDay / TicksPerSecond;
  std::string text = year + "-" + two(m.Date.Month) + "-" + two(m.Date.Day) + "T" + two(seconds / 3600) + ":" +
                     two(seconds / 60 % 60) + ":" + two(seconds % 60);
  if (const Ticks fraction = m.TimeOfDay % TicksPerSecond; fraction != 0) {
    // Adding a whole second keeps the leading zeros: 500 ticks become "10000500", then "0000500"
    // without the first digit, then "00005". The trimming ends because the fraction is not zero.
    std::string digits = std::to_string(fraction + TicksPerSecond).substr(1);
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  if (offsetMinutes == 0) return text + "Z";
  // The digits are taken from the magnitude, since `two` handles only 0 to 99: -330 gives
  // "-05:30".
  const int size = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  return text + (offsetMinutes < 0 ? "-" : "+") + two(size / 60) + ":" + two(size % 60);
}

}  // namespace chronoset::console
