// The clock and the designator comparison of the 16-bit edition. Its settings come from
// WIN.INI (IntlSettings16.h), so no locale item is read here.
#pragma once

#include "engine/DateTimeText.h"

namespace chronoset {

class DosLocaleClock : public LocaleClock {
 public:
  std::optional<std::string> ReadLocaleItem(std::uint32_t, std::size_t) override { return std::nullopt; }
  // Functions 2Ah and 2Ch: the clock counts hundredths of a second.
  LocalTime ReadLocalTime() override;
  // USER lstrcmpi on the ANSI texts.
  bool SameTextIgnoringCase(std::string_view a, std::string_view b) override;
};

}  // namespace chronoset
