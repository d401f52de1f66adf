#include "ui/window/HandedPaths.h"

#include <algorithm>
#include <cstdint>

namespace chronoset::ui {

std::string ArgumentPath(std::string argument) {
  if (!argument.empty() && argument.back() == '"') argument.back() = '\\';
  return argument;
}

std::string HandedMessage(const std::vector<std::string>& paths) {
  std::string message;
  for (const std::string& path : paths) message += path + '\0';
  return message;
}

namespace {

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size() || (length == 2 && lead < 0xC2) || (length == 4 && lead > 0xF4)) {
      return false;
    }
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    // Overlong forms, surrogates and beyond the last code point.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

// Why `path` is not a full path of a drive or a share; empty where it is one.
std::string PathProblem(std::string_view path) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  const bool drive = path.size() >= 3 && letter(path[0]) && path[1] == ':' && path[2] == '\\';
  const bool share = path.size() >= 3 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\';
  if (!drive && !share) return "not a full path";
  if (path.size() > 32767) return "too long";
  if (!IsUtf8(path)) return "not UTF-8";
  // No name holds these: a path that does is not one the shell gave.
  // A colon past the drive's would name a file's stream.
  if (path.find_first_of("\"*?<>|", 0) != std::string_view::npos || path.find(':', drive ? 2 : 0) != std::string_view::npos ||
      std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
    return "a character no name holds";
  }
  return {};
}

}  // namespace

std::vector<std::string> ReadHanded(std::string_view message, std::vector<std::string>& notTaken) {
  std::vector<std::string> paths;
  while (!message.empty()) {
    const std::size_t end = message.find('\0');
    // A path without its NUL was cut off on the way.
    const std::string_view path = message.substr(0, end);
    const std::string problem = end == std::string_view::npos ? "cut off" : PathProblem(path);
    std::string_view shown = IsUtf8(path) ? path : "?";
    if (shown.size() > 260) {
      std::size_t cut = 260;
      while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
      shown = shown.substr(0, cut);
    }
    if (!problem.empty()) {
      notTaken.push_back(std::string(shown) + " (" + problem + ")");
    } else if (std::find(paths.begin(), paths.end(), path) == paths.end()) {
      paths.emplace_back(path);
    }
    if (end == std::string_view::npos) break;
    message.remove_prefix(end + 1);
  }
  return paths;
}

}  // namespace chronoset::ui
