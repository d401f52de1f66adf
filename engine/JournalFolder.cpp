#include "JournalFolder.h"

#include <algorithm>

#include "JournalFormat.h"

namespace chronoset::journal {

std::string JournalFileName(const FILETIME& moment) {
  std::string name = FormatTime(moment);
  name[13] = name[16] = '-';
  return name + ".txt";
}

bool IsJournalFileName(std::string_view name) {
  if (name.size() != TimeLength + 4 || !name.ends_with(".txt") || name[13] != '-' || name[16] != '-') return false;
  std::string time(name.substr(0, TimeLength));
  time[13] = time[16] = ':';
  return ParseTime(time).has_value();
}

std::vector<std::string> JournalsToPrune(std::vector<JournalFileInfo> journals, const std::string& keep,
                                         std::size_t keepCount, std::uint64_t keepBytes) {
  std::sort(journals.begin(), journals.end(),
            [](const JournalFileInfo& a, const JournalFileInfo& b) { return a.Name < b.Name; });
  std::size_t count = journals.size();
  std::uint64_t bytes = 0;
  for (const JournalFileInfo& journal : journals) bytes += journal.Size;
  std::vector<std::string> pruned;
  // An empty one is a run killed before its first record: it changed nothing.
  for (const JournalFileInfo& journal : journals) {
    if (journal.Size == 0 && journal.Name != keep) {
      pruned.push_back(journal.Name);
      --count;
    }
  }
  for (const JournalFileInfo& journal : journals) {
    if (count <= keepCount && bytes <= keepBytes) break;
    if (journal.Size == 0) continue;
    if (journal.Name == keep) continue;
    pruned.push_back(journal.Name);
    --count;
    bytes -= journal.Size;
  }
  return pruned;
}

}  // namespace chronoset::journal
