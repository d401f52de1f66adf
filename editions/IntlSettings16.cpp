#include "IntlSettings16.h"

namespace chronoset {

namespace {

constexpr const char* Section = "intl";
// A text field is asked with the room a 16-bit program gives a string.
constexpr std::size_t TextRoom = 256;

// One character and its terminator. The record keeps a separator as a single byte, so a
// character outside ASCII falls back to the default.
char ReadSeparator(ProfileReader& profile, const char* key, char defaultChar) {
  const std::string text = profile.GetProfileString(Section, key, std::string(1, defaultChar), 2);
  if (text.empty() || static_cast<unsigned char>(text[0]) >= 0x80) return defaultChar;
  return text[0];
}

std::string ReadText(ProfileReader& profile, const char* key, const char* defaultText, std::size_t cap) {
  return CutToCharacters(profile.GetProfileString(Section, key, defaultText, TextRoom), cap);
}

template <std::size_t N>
void CopyNames(std::array<std::string, N>& to, const std::array<std::string, N>& from, std::size_t cap) {
  for (std::size_t i = 0; i < N; ++i) to[i] = CutToCharacters(from[i], cap);
}

}  // namespace

std::string CutToCharacters(const std::string& text, std::size_t count) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == count) return text.substr(0, i);
  }
  return text;
}

void LoadDateTimeSettings16(ProfileReader& profile, DateTimeSettings& settings) {
  CopyNames(settings.MonthShortNames, DefaultMonthShortNames, IntlCap::ShortName);
  CopyNames(settings.MonthLongNames, DefaultMonthLongNames, IntlCap::LongName);
  CopyNames(settings.DayShortNames, DefaultDayShortNames, IntlCap::ShortName);
  CopyNames(settings.DayLongNames, DefaultDayLongNames, IntlCap::LongName);

  settings.DateSepChar = ReadSeparator(profile, "sDate", '/');
  settings.ShortDatePicture = ReadText(profile, "sShortDate", "m/d/yy", IntlCap::ShortPicture);
  settings.LongDatePicture = ReadText(profile, "sLongDate", "mmmm d, yyyy", IntlCap::LongPicture);
  settings.TimeSepChar = ReadSeparator(profile, "sTime", ':');
  settings.AmText = ReadText(profile, "s1159", "am", IntlCap::Designator);
  settings.PmText = ReadText(profile, "s2359", "pm", IntlCap::Designator);
  const std::string hourPart = profile.GetProfileInt(Section, "iTLZero", 0) == 0 ? "h" : "hh";
  const std::string designatorPart = profile.GetProfileInt(Section, "iTime", 0) == 0 ? " AMPM" : "";
  settings.ShortTimePicture = CutToCharacters(hourPart + ":mm" + designatorPart, IntlCap::ShortPicture);
  settings.LongTimePicture = CutToCharacters(hourPart + ":mm:ss" + designatorPart, IntlCap::LongPicture);
}

}  // namespace chronoset
