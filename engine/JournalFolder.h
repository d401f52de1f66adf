// The journals' folder: a journal's name is its moment, and the oldest go beyond what is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FileServices.h"

namespace chronoset::journal {

// Journal file names in a folder: the moment, "2024-03-15T12-02-02.0000000Z.txt", so that
// their order is their age.
std::string JournalFileName(const FILETIME& moment);
bool IsJournalFileName(std::string_view name);

struct JournalFileInfo {
  std::string Name;
  std::uint64_t Size = 0;
};
// Oldest first, by name: the ones beyond `keepCount` newest or beyond `keepBytes` in all go,
// never `keep`.
std::vector<std::string> JournalsToPrune(std::vector<JournalFileInfo> journals, const std::string& keep,
                                         std::size_t keepCount, std::uint64_t keepBytes);

inline constexpr std::size_t KeptJournals = 20;
inline constexpr std::uint64_t KeptJournalBytes = 100ull << 20;

}  // namespace chronoset::journal
