// The console program's time sources bound to Win32: the system's time-zone rules, a
// reference file's last-write time.
#pragma once

#include <map>

#include "console/TimePlan.h"
#include "console/ZoneRule.h"

namespace chronoset::console {

class Win32ZoneRules : public ZoneRules {
 public:
  std::optional<ZoneRule> ForYear(int year) override;
  int CurrentOffsetMinutes() override;

 private:
  // The system reads a year's rule from the registry, some twenty queries under Wine; a run
  // asks for it on every line it shows.
  std::map<int, std::optional<ZoneRule>> years_;
};

// Read from the directory entry: the file is not opened.
std::variant<FILETIME, int> ReadReferenceTime(const std::string& path);
// A saved record's whole text, read shared with every other reader and writer; a file larger
// than a record may be is refused unread.
std::variant<std::string, int> ReadRecordFile(const std::string& path);

}  // namespace chronoset::console
