#include "ui/window/PreviewRows.h"

#include "engine/ChangeRun.h"

namespace chronoset::ui {

namespace {

EntryTimes TimesOf(const NewTimes& times) {
  EntryTimes out;
  if (times.LastWrite) out.Write = chronoset::TicksOf(*times.LastWrite);
  if (times.Creation) out.Creation = chronoset::TicksOf(*times.Creation);
  if (times.LastAccess) out.Access = chronoset::TicksOf(*times.LastAccess);
  return out;
}

bool SameTimes(const EntryTimes& a, const EntryTimes& b) {
  return a.Write == b.Write && a.Creation == b.Creation && a.Access == b.Access;
}

}  // namespace

std::string SummaryOf(const std::string& path, const RunCounts& counts, bool listOnly) {
  if (!counts.FileFound) return "Nothing in " + path + " is taken by these choices.";
  std::string text = std::to_string(counts.Changed) + (listOnly ? " would change, " : " changed, ") +
                     std::to_string(counts.Unchanged) + (listOnly ? " would not." : " not changed.");
  if (counts.UnsearchedDirs > 0) text += " " + std::to_string(counts.UnsearchedDirs) + " folder(s) could not be searched.";
  return text;
}

std::size_t PreviewRows::Count() const {
  std::lock_guard lock(mutex_);
  return rows_.size();
}

PreviewRow PreviewRows::Row(std::size_t index) const {
  std::lock_guard lock(mutex_);
  return index < rows_.size() ? rows_[index] : PreviewRow{};
}

std::optional<std::string> PreviewRows::Message() const {
  std::lock_guard lock(mutex_);
  return message_;
}

void PreviewRows::CheckStop() const {
  if (stop_) throw RunStopped{};
}

void PreviewRows::Add(PreviewRow row) {
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    rows_.push_back(std::move(row));
    first = rows_.size() == 1;
  }
  if (first && onFirstRow_) onFirstRow_();
}

void PreviewRows::InputRefused(Input, const std::string& text, const std::string& message) {
  refused_ = true;
  std::string line = message;
  for (char& c : line) {
    if (c == '\r') c = ' ';
  }
  EndWith(text.empty() ? line : line + " (" + text + ")");
}

void PreviewRows::RunStarted(const std::string&, bool listOnly) { listOnly_ = listOnly; }

void PreviewRows::Progress(std::int32_t done, std::int32_t count, std::int32_t) {
  done_ = done;
  count_ = count;
  CheckStop();
}

void PreviewRows::EntryDone(const DoneEntry& entry) {
  PreviewRow row;
  row.Path = entry.Path;
  row.Directory = entry.Directory;
  row.Old.Write = chronoset::TicksOf(entry.Before.LastWriteTime);
  row.Old.Creation = chronoset::TicksOf(entry.Before.CreationTime);
  row.Old.Access = chronoset::TicksOf(entry.Before.LastAccessTime);
  row.New = TimesOf(entry.Stored);
  row.Rounded = !SameTimes(row.New, TimesOf(entry.Planned));
  row.Source = std::string(entry.Planned.Source);
  row.Detail = entry.Planned.Detail;
  row.Result = entry.Result;
  row.Code = entry.Code;
  Add(std::move(row));
  CheckStop();
}

void PreviewRows::DirectoryNotSearched(const std::string& directory, int code) {
  PreviewRow row;
  row.Path = directory;
  row.Directory = true;
  row.Result = EntryOutcome::NotChanged;
  row.Code = code;
  row.Detail = "not searched";
  Add(std::move(row));
}

void PreviewRows::DirectoryCapReached(const std::string& path) { EndWith(DirectoryCapMessage(path)); }

void PreviewRows::RunEnded(const std::string& path, const RunCounts& counts) {
  completed_ = true;
  EndWith(SummaryOf(path, counts, listOnly_));
}

void PreviewRows::EndWith(const std::string& why) {
  {
    std::lock_guard lock(mutex_);
    if (!message_) message_ = why;
  }
  ended_ = true;
}

void PreviewRows::Note(const std::string& text) {
  std::lock_guard lock(mutex_);
  message_ = message_ ? *message_ + " " + text : text;
}

}  // namespace chronoset::ui
