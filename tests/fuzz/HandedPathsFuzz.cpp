// libFuzzer: the paths another start of the preview window hands on, over any bytes; whatever is
// taken is a full path that no switch reading could mistake.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/window/HandedPaths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> notTaken;
  const std::vector<std::string> taken = chronoset::ui::ReadHanded(message, notTaken);
  std::size_t ends = 1;
  for (const char c : message) ends += c == '\0';
  if (taken.size() + notTaken.size() > ends) __builtin_trap();
  for (const std::string& path : taken) {
    if (path.size() < 3 || path.find('\0') != std::string::npos) __builtin_trap();
    if (path[0] == '/' || path[0] == '-' || (path[1] != ':' && path.compare(0, 2, "\\\\") != 0)) __builtin_trap();
  }
  return 0;
}
