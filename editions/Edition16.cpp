#include "Editions.h"

#include <vector>

namespace chronoset {

namespace {

bool IsSeparator(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code >= 1 && code <= 32;
}

// The arguments of a line that holds no program name; a double quote is an ordinary character.
std::vector<std::string> SplitArguments(const std::string& line) {
  std::vector<std::string> items;
  std::size_t pos = 0;
  for (;;) {
    while (pos < line.size() && IsSeparator(line[pos])) ++pos;
    if (pos >= line.size()) break;
    const std::size_t start = pos;
    while (pos < line.size() && !IsSeparator(line[pos])) ++pos;
    items.push_back(line.substr(start, pos - start));
  }
  return items;
}

}  // namespace

int Edition16::ParameterCount(const std::string& commandLine) {
  return static_cast<int>(SplitArguments(commandLine).size());
}

std::string Edition16::ParameterText(const std::string& commandLine, int n) {
  const auto items = SplitArguments(commandLine);
  if (n < 1 || n > static_cast<int>(items.size())) return {};
  return items[n - 1];
}

}  // namespace chronoset
