// libFuzzer: the metadata reader over any bytes, with the sanitizers watching.
#include <cstddef>
#include <cstdint>

#include "engine/metadata/MediaDate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  chronoset::metadata::MemorySource source(data, size);
  if (const auto date = chronoset::metadata::ReadMediaDate(source).Date) {
    // Whatever a file says, the date read is one a calendar has.
    if (date->Month < 1 || date->Month > 12 || date->Day < 1 || date->Day > 31 || date->Hour > 23) __builtin_trap();
    // An offset it could not read is none.
    if (date->OffsetUnreadable && date->OffsetMinutes) __builtin_trap();
    (void)chronoset::metadata::FormatMediaDate(*date);
  }
  return 0;
}
