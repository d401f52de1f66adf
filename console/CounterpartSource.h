// Each entry's times from its counterpart in another tree: the one it was copied or converted
// from, found below the other root by the entry's path below the run's.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "console/TimePlan.h"
#include "console/TimeSource.h"
#include "engine/FileServices.h"
#include "engine/OtherTree.h"

namespace chronoset::console {

class CounterpartSource {
 public:
  // `recorded`: the entries come from a saved record, and the lines say so.
  CounterpartSource(const TimePlan& plan, std::unique_ptr<OtherTree> other, bool recorded = false)
      : plan_(plan), other_(std::move(other)), recorded_(recorded) {}
  // `path` is the entry's full path, below (or at) the run's chosen `runDirectory`.
  SourcedTimes For(const std::string& runDirectory, const std::string& path, const TSearchRec& entry) const;

 private:
  const TimePlan& plan_;
  std::unique_ptr<OtherTree> other_;
  bool recorded_;
};

// The other tree, listed whole before the run; refused where it cannot be, or where it holds
// the run's directory or lies inside it (the run would change what it copies from).
std::variant<std::unique_ptr<OtherTree>, Refusal> LoadOtherTree(FileServices& files, const std::string& path,
                                                                const std::optional<std::string>& runDirectory,
                                                                const std::function<std::string(int code)>& reasonText);

// A record's whole text, or the platform's code why it cannot be read.
using RecordFileReader = std::function<std::variant<std::string, int>(const std::string& path)>;

// /M names a saved record (a report, by its extension .csv or .jsonl), not a tree.
bool IsRecordPath(const std::string& path);

struct LoadedRecord {
  std::unique_ptr<OtherTree> Entries;
  // The rows passed over, one line each.
  std::vector<std::string> Notes;
};
// `upperCase` as the run's platform compares names (FileServices::UpperCaseName).
std::variant<LoadedRecord, Refusal> LoadRecord(const std::string& path, const RecordFileReader& read,
                                               const std::function<std::string(int code)>& reasonText,
                                               const std::function<std::string(std::string_view)>& upperCase = {});

// The entry's path below the run's directory as the other tree is indexed: "." the directory
// itself; nullopt where it is not below it.
std::optional<std::string> RelativeTo(const std::string& runDirectory, const std::string& path);

}  // namespace chronoset::console
