// The engine's locale and clock bound to Win32: the system's default locale, the local clock.
#pragma once

#include "engine/DateTimeText.h"

namespace chronoset::win32 {

class Win32LocaleClock : public LocaleClock {
 public:
  std::optional<std::string> ReadLocaleItem(std::uint32_t item, std::size_t room) override;
  LocalTime ReadLocalTime() override;
  bool SameTextIgnoringCase(std::string_view a, std::string_view b) override;
};

}  // namespace chronoset::win32
