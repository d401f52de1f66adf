// A saved record of a tree's times, as a run's report wrote it (CSV or JSON Lines), read back
// as the entries of another tree: each row's relative path, kind and old times.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "OtherTree.h"

namespace chronoset {

enum class RecordFormat { Csv, JsonLines };

// The record's version this reader knows.
inline constexpr int RecordVersion = 1;
// A larger record is refused rather than held.
inline constexpr std::size_t MaxRecordBytes = std::size_t{512} << 20;

struct RecordReading {
  // Null where the record is refused as a whole, with Refused saying why.
  std::unique_ptr<OtherTree> Entries;
  std::string Refused;
  // Rows passed over, each "line N: why".
  std::vector<std::string> PassedOver;
};

// `upperCase` is how the entries' names compare (OtherTree).
RecordReading ReadTimeRecord(std::string_view text, RecordFormat format,
                             const std::function<std::string(std::string_view)>& upperCase = {});

// One row of RFC 4180 CSV starting at `pos`, which moves past its line end; Damaged where the
// row breaks the quoting rules or its bounds (the row is then skipped to its line end).
struct CsvRow {
  std::vector<std::string> Fields;
  bool Damaged = false;
};
inline constexpr std::size_t MaxCsvFields = 64;
inline constexpr std::size_t MaxCsvFieldBytes = 1 << 16;
CsvRow ReadCsvRow(std::string_view text, std::size_t& pos);

// A time as the report writes it, "2024-02-01T21:05:06.0000000Z" (a year past 9999 as
// "+12023-..."), in FILETIME ticks; nullopt where it is not one the platform holds.
std::optional<std::int64_t> ReadRecordTime(std::string_view text);

}  // namespace chronoset
