#include "ui/window/PreviewRows.h"

#include <algorithm>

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

std::optional<FILETIME> FileTimeOf(const std::optional<std::int64_t>& ticks) {
  if (!ticks) return std::nullopt;
  return chronoset::FileTimeOf(*ticks);
}

}  // namespace

std::string_view ChangeReasonText(int code) {
  switch (code) {
    case ChangedSinceListed: return "changed since the preview: left as it is";
    case NotListed: return "not in the preview: left as it is";
    case GoneSinceListed: return "not found again since the preview";
    case NotReached: return "not reached: stopped before its batch";
    default: return {};
  }
}

PreviewRows::PreviewRows(const PreviewRows& listed, bool setsAccess) : changes_(true), setsAccess_(setsAccess) {
  listed.VisitRows([this](const std::vector<PreviewRow>& rows) { listed_ = rows; });
  for (std::size_t i = 0; i < listed_.size(); ++i) listedAt_.emplace(listed_[i].Path, i);
  met_.assign(listed_.size(), false);
}

NewTimes PreviewRows::Listed(const std::string& path, const TSearchRec& now) const {
  NewTimes none;
  const auto at = listedAt_.find(path);
  if (at == listedAt_.end()) {
    none.KeptBecause = NotListed;
    return none;
  }
  const PreviewRow& row = listed_[at->second];
  none.Source = row.Source;
  if (row.Result != EntryOutcome::Listed) {
    // Left alone for the reason the list gave.
    none.KeptBecause = row.Code != 0 ? row.Code : NoTimeToGive;
    none.Detail = row.Detail;
    return none;
  }
  // The times the list was made from are the ones its new times replace. Reading a file moves
  // its access time, which matters only where it is set.
  const auto moved = [](const std::optional<std::int64_t>& listedTime, const FILETIME& time) {
    return listedTime != chronoset::TicksOf(time);
  };
  if (moved(row.Old.Write, now.LastWriteTime) || moved(row.Old.Creation, now.CreationTime) ||
      (setsAccess_ && moved(row.Old.Access, now.LastAccessTime))) {
    none.KeptBecause = ChangedSinceListed;
    return none;
  }
  NewTimes times;
  times.LastWrite = FileTimeOf(row.Planned.Write);
  times.Creation = FileTimeOf(row.Planned.Creation);
  times.LastAccess = FileTimeOf(row.Planned.Access);
  times.Source = row.Source;
  times.Detail = row.Detail;
  return times;
}

std::pair<std::int32_t, std::int32_t> PreviewRows::Progress() const {
  if (!changes_) return {done_.load(), count_.load()};
  const auto count = static_cast<std::int32_t>(listed_.size());
  return {std::min(static_cast<std::int32_t>(Count()), count), count};
}

void PreviewRows::EndChange(const RunCounts& counts, bool stopped) {
  if (!changes_ || refused_) return;
  RunCounts shown = counts;
  std::int32_t changedSince = 0, notListed = 0, gone = 0, notReached = 0;
  {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < listed_.size(); ++i) {
      if (met_[i]) continue;
      PreviewRow row = listed_[i];
      row.New = {};
      row.Rounded = false;
      row.Result = EntryOutcome::NotChanged;
      row.Code = stopped ? NotReached : GoneSinceListed;
      rows_.push_back(std::move(row));
      ++(stopped ? notReached : gone);
    }
    for (const PreviewRow& row : rows_) {
      changedSince += row.Code == ChangedSinceListed;
      notListed += row.Code == NotListed;
    }
    shown.FileFound = shown.FileFound || !rows_.empty();
  }
  shown.Unchanged += gone + notReached;
  std::string text = (stopped ? "Stopped after a batch: " : "") + SummaryOf(path_, shown, false);
  if (changedSince + notListed + gone > 0) {
    text += " Since the preview: " + std::to_string(changedSince) + " changed, " + std::to_string(notListed) +
            " new, " + std::to_string(gone) + " not found again; none of them was set.";
  }
  if (stopped) text += " " + std::to_string(notReached) + " not reached; CHRONCL /U undoes what was set.";
  EndWith(text);
}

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

// A change stops between its batches only, so that each is recorded and set whole.
void PreviewRows::CheckStop() const {
  if (stop_ && !changes_) throw RunStopped{};
}

void PreviewRows::Add(PreviewRow row) {
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    if (const auto at = listedAt_.find(row.Path); at != listedAt_.end()) met_[at->second] = true;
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

void PreviewRows::RunStarted(const std::string& path, bool listOnly) {
  listOnly_ = listOnly;
  path_ = path;
}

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
  row.Planned = TimesOf(entry.Planned);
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
  // A change's line waits for the entries it did not meet.
  if (!changes_) EndWith(SummaryOf(path, counts, listOnly_));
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
