#include "console/Report.h"

#include <cstdio>

#include "engine/Journal.h"

namespace chronoset::console {

namespace {

constexpr int Version = 1;
constexpr const char* Columns[] = {"version", "path", "relative", "kind", "outcome", "code", "reason",
                                   "source", "old_write", "old_creation", "old_access", "new_write",
                                   "new_creation", "new_access"};
// The buffer goes to the sink in pieces of about this size: memory stays flat in any tree.
constexpr std::size_t PieceSize = 64 * 1024;
// Between directories, what is buffered goes to the system from this size on: one call per
// directory of one file would cost more than the records.
constexpr std::size_t HandOverSize = 8 * 1024;

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

const char* OutcomeWord(EntryOutcome outcome) {
  switch (outcome) {
    case EntryOutcome::Changed: return "changed";
    case EntryOutcome::Listed: return "listed";
    case EntryOutcome::NotChanged: return "not-changed";
    case EntryOutcome::SameFile: return "other-name";
  }
  return "";
}

// Restore outcomes without a platform's code.
inline constexpr int ChangedSinceRun = 1903, NotReached = 1904;

// A listing's zero time is no time.
std::optional<FILETIME> Known(const FILETIME& time) {
  if (time == FILETIME{}) return std::nullopt;
  return time;
}

}  // namespace

std::optional<ReportTarget> ReportTargetOf(const std::string& value) {
  const std::string lower = Lower(value);
  for (const auto& [prefix, format] : {std::pair{"csv:", ReportFormat::Csv}, std::pair{"jsonl:", ReportFormat::JsonLines}}) {
    if (lower.starts_with(prefix) && value.size() > std::string_view(prefix).size()) {
      return ReportTarget{value.substr(std::string_view(prefix).size()), format};
    }
  }
  if (EndsWith(lower, ".csv")) return ReportTarget{value, ReportFormat::Csv};
  if (EndsWith(lower, ".jsonl")) return ReportTarget{value, ReportFormat::JsonLines};
  return std::nullopt;
}

std::string RelativePath(const std::string& root, std::string_view path) {
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  std::string_view base = root;
  while (!base.empty() && base.back() == '\\') base.remove_suffix(1);
  if (path == base) return ".";
  if (path.size() > base.size() && path.substr(0, base.size()) == base && path[base.size()] == '\\') {
    return std::string(path.substr(base.size() + 1));
  }
  return std::string(path);
}

RunReport::RunReport(ReportSink& sink, ReportFormat format, std::function<std::string(int code)> reasonText)
    : sink_(sink), format_(format), reasonText_(std::move(reasonText)) {
  if (format_ == ReportFormat::Csv) {
    // Excel reads UTF-8 only after a byte order mark.
    buffer_ = "\xEF\xBB\xBF";
    for (const char* column : Columns) Field(column, column == Columns[0]);
    buffer_ += "\r\n";
  }
}

void RunReport::RunStarted(const std::string& path, bool) { root_ = path; }

void RunReport::Progress(std::int32_t, std::int32_t, std::int32_t) {
  if (buffer_.size() < HandOverSize) return;
  sink_.Write(buffer_);
  buffer_.clear();
}

void RunReport::EntryDone(const DoneEntry& entry) {
  ReportRecord record;
  record.Path = entry.Path;
  const std::string relative = RelativePath(root_, entry.Path);
  record.Relative = relative;
  record.Directory = entry.Directory;
  const bool rounded = entry.Result == EntryOutcome::Changed && entry.Judged != nullptr && entry.Judged->AnyRounded();
  record.Outcome = rounded ? "rounded" : OutcomeWord(entry.Result);
  record.Code = entry.Code;
  const std::string reason = entry.Code == 0                                        ? std::string()
                             : entry.Code == NoTimeToGive && !entry.Planned.Detail.empty() ? entry.Planned.Detail
                                                                                     : reasonText_(entry.Code);
  record.Reason = reason;
  record.Source = entry.Planned.Source;
  record.OldWrite = Known(entry.Before.LastWriteTime);
  record.OldCreation = Known(entry.Before.CreationTime);
  record.OldAccess = Known(entry.Before.LastAccessTime);
  // A volume that kept other times than asked: what it holds.
  if (entry.Code == 0 || entry.Code == Reason::NotKept) {
    record.NewWrite = entry.Stored.LastWrite;
    record.NewCreation = entry.Stored.Creation;
    record.NewAccess = entry.Stored.LastAccess;
  }
  Write(record);
}

void RunReport::Restore(const journal::RestoreReport& report) {
  using journal::Outcome;
  if (!report.Line.Entry) return;
  const journal::JournalEntry& entry = *report.Line.Entry;
  ReportRecord record;
  record.Path = entry.Path;
  const std::string relative = RelativePath(root_, entry.Path);
  record.Relative = relative;
  record.Directory = entry.Path.ends_with('\\');
  record.Source = "journal";
  int code = 0;
  std::string reason;
  switch (report.Result) {
    case Outcome::Restored: record.Outcome = "restored"; break;
    case Outcome::WouldRestore: record.Outcome = "listed"; break;
    case Outcome::RestoredInPart: record.Outcome = "restored-in-part"; break;
    case Outcome::AlreadyBack: record.Outcome = "already-restored"; break;
    case Outcome::NotReached:
      record.Outcome = "not-reached";
      code = NotReached;
      reason = "not reached by the run";
      break;
    case Outcome::ChangedSinceRun:
      record.Outcome = "left-alone";
      code = ChangedSinceRun;
      reason = "changed since the run";
      break;
    case Outcome::Missing:
      record.Outcome = "not-restored";
      code = 2;
      reason = "missing";
      break;
    case Outcome::Failed:
      record.Outcome = "not-restored";
      code = report.Code;
      reason = reasonText_(code);
      break;
    case Outcome::Link:
      record.Outcome = "not-restored";
      code = Reason::LinkNotFollowed;
      reason = reasonText_(code);
      break;
    case Outcome::SecondName:
      record.Outcome = "other-name";
      code = Reason::SameFile;
      reason = reasonText_(code);
      break;
    case Outcome::Damaged: return;
  }
  record.Code = code;
  record.Reason = reason;
  record.OldWrite = entry.Set.LastWrite;
  record.OldCreation = entry.Set.Creation;
  record.OldAccess = entry.Set.LastAccess;
  // What is put back: the time each one had before the run, where the run set it.
  const bool back = report.Result == Outcome::Restored || report.Result == Outcome::WouldRestore ||
                    report.Result == Outcome::RestoredInPart;
  if (back && entry.Set.LastWrite) record.NewWrite = entry.LastWrite;
  if (back && entry.Set.Creation) record.NewCreation = entry.Creation;
  if (back && entry.Set.LastAccess) record.NewAccess = entry.LastAccess;
  Write(record);
}

void RunReport::Field(std::string_view text, bool first) {
  if (format_ == ReportFormat::Csv) {
    if (!first) buffer_ += ',';
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
      buffer_ += text;
      return;
    }
    buffer_ += '"';
    for (const char c : text) {
      if (c == '"') buffer_ += '"';
      buffer_ += c;
    }
    buffer_ += '"';
    return;
  }
  buffer_ += first ? "{\"" : ",\"";
  buffer_ += key_;
  buffer_ += "\":\"";
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      buffer_ += '\\';
      buffer_ += c;
    } else if (code < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
      buffer_ += escaped;
    } else {
      buffer_ += c;
    }
  }
  buffer_ += '"';
}

void RunReport::Time(const std::optional<FILETIME>& time) {
  if (time) {
    Field(journal::FormatTime(*time));
  } else if (format_ == ReportFormat::Csv) {
    buffer_ += ',';
  } else {
    buffer_ += ",\"";
    buffer_ += key_;
    buffer_ += "\":null";
  }
}

void RunReport::Write(const ReportRecord& r) {
  column_ = 0;
  const auto next = [this] { key_ = Columns[column_++]; };
  const auto number = [&](int value) {
    next();
    if (format_ == ReportFormat::Csv) {
      if (column_ > 1) buffer_ += ',';
    } else {
      buffer_ += column_ > 1 ? ",\"" : "{\"";
      buffer_ += key_;
      buffer_ += "\":";
    }
    buffer_ += std::to_string(value);
  };
  const auto text = [&](std::string_view value) {
    next();
    Field(value);
  };
  const auto time = [&](const std::optional<FILETIME>& value) {
    next();
    Time(value);
  };
  number(Version);
  text(r.Path);
  text(r.Relative);
  text(r.Directory ? "directory" : "file");
  text(r.Outcome);
  number(r.Code);
  text(r.Reason);
  text(r.Source);
  time(r.OldWrite);
  time(r.OldCreation);
  time(r.OldAccess);
  time(r.NewWrite);
  time(r.NewCreation);
  time(r.NewAccess);
  buffer_ += format_ == ReportFormat::Csv ? "\r\n" : "}\n";
  if (buffer_.size() >= PieceSize) {
    sink_.Write(buffer_);
    buffer_.clear();
  }
}

void RunReport::Finish() {
  if (finished_) return;
  finished_ = true;
  if (!buffer_.empty()) sink_.Write(buffer_);
  buffer_.clear();
  sink_.Flush();
}

}  // namespace chronoset::console
