// The rows of the preview window, gathered from a run's events on the run's thread and read on
// the window's: one row an entry, in the run's order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/RunEvents.h"

namespace chronoset::ui {

struct EntryTimes {
  std::optional<std::int64_t> Write, Creation, Access;  // UTC ticks
};

struct PreviewRow {
  std::string Path;
  bool Directory = false;
  EntryTimes Old, New;
  // What the run was to set (New is what the volume keeps, or is expected to keep, of it).
  EntryTimes Planned;
  std::string Source;
  // What gave the time or why there is none.
  std::string Detail;
  EntryOutcome Result = EntryOutcome::Listed;
  int Code = 0;
  // The volume stores other times than the ones planned (its steps).
  bool Rounded = false;
};

// Why a change left alone an entry its list did not show so: the list is not guessed over.
inline constexpr int ChangedSinceListed = 1911, NotListed = 1912, GoneSinceListed = 1913, NotReached = 1914;
// The words for those; empty for any other code.
std::string_view ChangeReasonText(int code);

// The line that sums a run up.
std::string SummaryOf(const std::string& path, const RunCounts& counts, bool listOnly);

// Thrown from an event to break a run off.
struct RunStopped {};

class PreviewRows : public RunEvents {
 public:
  PreviewRows() = default;
  // The rows of a change that sets what `listed` (a whole list) showed and nothing else;
  // `setsAccess`: the access time is one of the times it sets.
  PreviewRows(const PreviewRows& listed, bool setsAccess);
  // Asked from the window's thread: a list ends at its next entry or directory, a change before
  // its next batch.
  void Stop() { stop_ = true; }
  bool StopAsked() const { return stop_; }
  // A change's: what the entry at `path` (a directory's ends in a backslash), with the times
  // `now` read at the change, gets: the times its row planned, or none, and why, where the list
  // did not show it changing or its times are no longer the ones listed.
  NewTimes Listed(const std::string& path, const TSearchRec& now) const;
  // After a change (`stopped`: between its batches): the listed entries it did not meet, each in
  // a row of its own, and the line that sums it up.
  void EndChange(const RunCounts& counts, bool stopped);
  // Called on the run's thread as the first row comes, so that the window need not wait for its
  // next look to show it.
  void OnFirstRow(std::function<void()> call) { onFirstRow_ = std::move(call); }
  std::size_t Count() const;
  PreviewRow Row(std::size_t index) const;
  // `visit` sees every row so far, while the run waits to add more.
  template <class Visit>
  void VisitRows(Visit visit) const {
    std::lock_guard lock(mutex_);
    visit(static_cast<const std::vector<PreviewRow>&>(rows_));
  }
  // The run's progress: directories done of those known; a change's, entries done of those listed.
  std::pair<std::int32_t, std::int32_t> Progress() const;
  // The refusal's or the end's message, once there is one.
  std::optional<std::string> Message() const;
  bool Ended() const { return ended_; }
  // The run came to its own end: neither refused nor stopped nor broken off.
  bool Completed() const { return completed_; }
  bool Refused() const { return refused_; }

  void InputRefused(Input input, const std::string& text, const std::string& message) override;
  void RunStarted(const std::string& path, bool listOnly) override;
  void Progress(std::int32_t done, std::int32_t count, std::int32_t changed) override;
  void EntryDone(const DoneEntry& entry) override;
  void DirectoryNotSearched(const std::string& directory, int code) override;
  void DirectoryCapReached(const std::string& path) override;
  void RunEnded(const std::string& path, const RunCounts& counts) override;
  // The run ended without its own end: refused before, stopped, or broken off by `why`.
  void EndWith(const std::string& why);
  // Said after the end's message.
  void Note(const std::string& text);

 private:
  void Add(PreviewRow row);
  void CheckStop() const;

  mutable std::mutex mutex_;
  std::vector<PreviewRow> rows_;
  std::function<void()> onFirstRow_;
  std::optional<std::string> message_;
  bool listOnly_ = true;
  std::string path_;
  // A change's: the rows it sets, by path, and which of them it met.
  std::vector<PreviewRow> listed_;
  std::unordered_map<std::string, std::size_t> listedAt_;
  std::vector<bool> met_;
  bool changes_ = false, setsAccess_ = false;
  std::atomic<bool> stop_{false}, ended_{false}, completed_{false}, refused_{false};
  std::atomic<std::int32_t> done_{0}, count_{0};
};

}  // namespace chronoset::ui
