// The 16-bit edition's date and time settings: the WIN.INI section "intl", read once at start.
#pragma once

#include <string>

#include "engine/DateTimeText.h"

namespace chronoset {

// Seam: the profile functions of the 16-bit platform. Texts are UTF-8.
class ProfileReader {
 public:
  virtual ~ProfileReader() = default;
  // The key's text, or `defaultText` when the key is missing; at most `room` - 1 characters.
  virtual std::string GetProfileString(const std::string& section, const std::string& key,
                                       const std::string& defaultText, std::size_t room) = 0;
  // The key's number, or `defaultValue` when the key is missing.
  virtual int GetProfileInt(const std::string& section, const std::string& key, int defaultValue) = 0;
};

// Lengths the 16-bit settings record holds.
namespace IntlCap {
inline constexpr std::size_t ShortPicture = 15, LongPicture = 31, Designator = 7, ShortName = 7,
                             LongName = 15;
}

// Fills every field: the program's own name tables first, then the fields from "intl".
// There is no second form: the 16-bit edition does not follow a settings change.
void LoadDateTimeSettings16(ProfileReader& profile, DateTimeSettings& settings);

// The first `count` characters of a UTF-8 text.
std::string CutToCharacters(const std::string& text, std::size_t count);

}  // namespace chronoset
