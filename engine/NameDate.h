// The date and time a file's name gives, as phones, cameras, screen-capture and chat tools write
// them, or in a layout the user gives. A number that only looks like a date (a counter) is not
// one: the built-in layouts take a date with separators, or a whole yyyyMMdd with its time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Calendar.h"

namespace chronoset {

// A local time of no stated zone.
struct NameDate : calendar::CivilTime {
  // The name gives the day alone; the time is DateOnlyHour:00.
  bool DateOnly = false;
  friend bool operator==(const NameDate&, const NameDate&) = default;
};

// Noon: the date stays the name's in every zone the local time is read in.
inline constexpr unsigned DateOnlyHour = 12;

// The first date the built-in layouts find in the name; none where the first thing shaped like
// one is no date a calendar has.
std::optional<NameDate> DateInName(std::string_view name);

// A layout in the letters of the date settings: yyyy, MM, dd, HH, mm, ss; anything else is
// literal text (letters matched in either case). Found anywhere in the name; up to seven digits
// right after its seconds are their fraction.
class NameLayout {
 public:
  // None unless the text has yyyy, MM and dd once each, and HH, mm and ss at most once.
  static std::optional<NameLayout> Parse(std::string_view text);
  std::optional<NameDate> Find(std::string_view name) const;

 private:
  enum class Field { Literal, Year, Month, Day, Hour, Minute, Second };
  struct Part {
    Field Kind;
    char Literal;
  };
  std::vector<Part> parts_;
};

std::string FormatNameDate(const NameDate& date);

}  // namespace chronoset
