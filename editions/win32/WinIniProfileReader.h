// WIN.INI through the Win32 profile functions, which carry the 16-bit ones on.
#pragma once

#include "editions/IntlSettings16.h"

namespace chronoset {

class WinIniProfileReader : public ProfileReader {
 public:
  // The text as a 16-bit program receives it, in the ANSI set.
  std::string GetProfileString(const std::string& section, const std::string& key, const std::string& defaultText,
                               std::size_t room) override;
  int GetProfileInt(const std::string& section, const std::string& key, int defaultValue) override;
};

// The settings of the 16-bit edition, read once when the program starts.
void LoadDateTimeSettingsFromWinIni(DateTimeSettings& settings);

}  // namespace chronoset
