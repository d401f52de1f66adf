// The report of a run for scripts: one record per entry as it is done, in CSV (UTF-8 with a
// BOM, RFC 4180, CRLF) or JSON Lines, with stable, versioned columns that a later run reads back.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Journal.h"
#include "engine/RunEvents.h"

namespace chronoset::console {

enum class ReportFormat { Csv, JsonLines };

struct ReportTarget {
  std::string Path;
  ReportFormat Format;
};
// "csv:" or "jsonl:" before the name choose the format, else its extension (.csv, .jsonl);
// nothing where neither says.
std::optional<ReportTarget> ReportTargetOf(const std::string& value);

class ReportSink {
 public:
  virtual ~ReportSink() = default;
  virtual void Write(std::string_view bytes) = 0;
  // What was written is on the disk.
  virtual void Flush() {}
};

// One record, as the columns have it; a time that is not set stays empty.
struct ReportRecord {
  std::string_view Path, Relative;
  bool Directory = false;
  std::string_view Outcome;
  int Code = 0;
  std::string_view Reason, Source;
  std::optional<FILETIME> OldWrite, OldCreation, OldAccess, NewWrite, NewCreation, NewAccess;
};

// "sub\a.txt" of "C:\DATA\sub\a.txt" in "C:\DATA"; "." for the directory itself.
std::string RelativePath(const std::string& root, std::string_view path);

class RunReport : public RunEvents {
 public:
  // `reasonText` words a code as the console's lines do. The header goes out at once.
  RunReport(ReportSink& sink, ReportFormat format, std::function<std::string(int code)> reasonText);

  void InputRefused(Input, const std::string&, const std::string&) override {}
  void RunStarted(const std::string& path, bool listOnly) override;
  // Between directories the records so far go to the system once a few kilobytes are buffered:
  // a run killed loses no more than those.
  void Progress(std::int32_t done, std::int32_t count, std::int32_t changed) override;
  void EntryDone(const DoneEntry& entry) override;
  void DirectoryNotSearched(const std::string&, int) override {}
  void DirectoryCapReached(const std::string&) override {}
  void RunEnded(const std::string&, const RunCounts&) override {}

  // The directory the relative paths start from.
  void SetRoot(std::string root) { root_ = std::move(root); }
  // A restore's entry: old_* the times the run set (what the file held, as far as the journal
  // knows), new_* the times put back; a damaged line has no record.
  void Restore(const journal::RestoreReport& report);
  void Write(const ReportRecord& record);
  // Everything written goes to the sink and the disk, once; at the end, and when the run
  // breaks off.
  void Finish();

 private:
  void Field(std::string_view text, bool first = false);
  void Time(const std::optional<FILETIME>& time);

  ReportSink& sink_;
  ReportFormat format_;
  std::function<std::string(int)> reasonText_;
  std::string root_;
  std::string buffer_;
  const char* key_ = nullptr;
  int column_ = 0;
  bool finished_ = false;
};

}  // namespace chronoset::console
