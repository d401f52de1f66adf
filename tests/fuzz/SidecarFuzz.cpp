// libFuzzer: the sidecar readers over any bytes, and the name matcher over names cut from them,
// with the sanitizers watching.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Sidecar.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace chronoset::sidecar;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::optional<SidecarDate>& date : {ReadJsonSidecar(text).Date, ReadXmpSidecar(text)}) {
    // Whatever a sidecar says, the date read is one a calendar has.
    if (date && (date->Month < 1 || date->Month > 12 || date->Day < 1 || date->Day > 31 || date->Hour > 23 ||
                 date->Fraction > 9'999'999)) {
      __builtin_trap();
    }
    if (date) (void)FormatSidecarDate(*date);
  }
  // One name a line: the last is the picture looked for.
  std::vector<std::string> names;
  for (std::size_t pos = 0; pos < text.size() && names.size() < 64;) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    names.emplace_back(text.substr(pos, std::min<std::size_t>(end - pos, 300)));
    pos = end + 1;
  }
  if (!names.empty()) {
    const SidecarNames sidecars(names);
    const SidecarMatch match = sidecars.Find(names.back(), [](const std::string& name) { return name; });
    if (match.Name && match.Name->empty()) __builtin_trap();
  }
  return 0;
}
