// libFuzzer: a saved record of times over any bytes, as CSV and as JSON Lines, with the
// sanitizers watching; what is read back must be matchable.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/TimeRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto format : {chronoset::RecordFormat::Csv, chronoset::RecordFormat::JsonLines}) {
    const chronoset::RecordReading reading = chronoset::ReadTimeRecord(text, format);
    if (!reading.Entries) continue;
    // No row holds more than its line: there are never more entries than lines.
    std::size_t lines = 1;
    for (const char c : text) lines += c == '\n';
    if (reading.Entries->Size() + reading.PassedOver.size() > lines) __builtin_trap();
    (void)reading.Entries->Match(text.substr(0, 64), false);
    (void)reading.Entries->Match("a.txt", false);
  }
  return 0;
}
