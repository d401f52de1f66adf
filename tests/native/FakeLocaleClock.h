// The locale and the clock for the engine's tests: items a test sets, a clock it sets, and a
// record of what was read in which order.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/DateTimeText.h"

namespace chronoset::fakes {

class FakeLocaleClock : public LocaleClock {
 public:
  struct ItemRead {
    std::uint32_t Item;
    std::size_t Room;
    bool operator==(const ItemRead&) const = default;
  };

  // A missing item is one the platform cannot read.
  std::map<std::uint32_t, std::string> Items;
  LocalTime Clock{2024, 6, 15, 10, 20, 30, 250};
  std::vector<ItemRead> ItemsRead;

  // Like the platform: the item fails when it does not fit in `room` characters with the
  // terminator.
  std::optional<std::string> ReadLocaleItem(std::uint32_t item, std::size_t room) override {
    ItemsRead.push_back({item, room});
    const auto found = Items.find(item);
    if (found == Items.end() || CharacterCount(found->second) + 1 > room) return std::nullopt;
    return found->second;
  }

  LocalTime ReadLocalTime() override { return Clock; }

  // ASCII and the Latin-1 letters (enough for German texts), UTF-8 encoded.
  bool SameTextIgnoringCase(std::string_view a, std::string_view b) override {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
      if (Fold(NextCodePoint(a, i)) != Fold(NextCodePoint(b, j))) return false;
    }
    return i == a.size() && j == b.size();
  }

 private:
  static std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0 : 1;
    return count;
  }

  // A malformed sequence is taken byte by byte.
  static char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(pos);
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (pos + length > text.size()) length = 1;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      if ((byte(pos + k) & 0xC0) != 0x80) {
        length = 1;
        code = lead;
        break;
      }
      code = code << 6 | (byte(pos + k) & 0x3F);
    }
    pos += length;
    return code;
  }

  static char32_t Fold(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    return c;
  }
};

}  // namespace chronoset::fakes
