// What a change run tells its fronts, entry by entry: each front (a window, the console, a
// report) makes its own beeps, boxes, lines or records of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FileServices.h"
#include "StoredTimes.h"

namespace chronoset {

enum class MessageKind { Warning, Error, Information };

// The sound of MessageBeep that goes with each kind.
constexpr std::uint32_t BeepOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning: return 0x30;
    case MessageKind::Error: return 0x10;
    case MessageKind::Information: return 0x40;
  }
  return 0;
}

// The inputs of a run, in the windows' order.
enum class Input { Date, Time, Path, Wildcard };

// What a front hands the run. The date and time texts are read only where the run gives the
// typed moment itself (the windows); a front that gives each entry its times checks its own.
struct RunInput {
  std::string DateText, TimeText, PathText, WildcardText = "*.*";
  bool Recurse = false, CopyCreation = false, CopyAccess = false;
};

// Why a file whose NewTimes hold no time at all kept its times: none could be given to it.
inline constexpr int NoTimeToGive = 1901;

// The times one file is to get; an empty one is kept.
struct NewTimes {
  std::optional<FILETIME> Creation, LastAccess, LastWrite;
  // Why an empty one holds no time.
  int KeptBecause = NoTimeToGive;
  // Where the time comes from, one word ("typed", "shift", "name", ...); empty where nothing
  // was planned.
  std::string_view Source = {};
  // What gave it, in words ("taken 2019-08-14T11:12:31+02:00"), or why there is none; empty
  // where the source's word says all.
  std::string Detail = {};
};

enum class EntryOutcome {
  Changed,
  // List only: it would change.
  Listed,
  NotChanged,
  // Another name of a file the run has already set: neither changed nor counted.
  SameFile,
};

// One entry the run is done with.
struct DoneEntry {
  // The full path; a directory's ends in a backslash.
  const std::string& Path;
  bool Directory;
  // The times it had when the run opened it (as listed where it was not opened).
  const TSearchRec& Before;
  const NewTimes& Planned;
  // What the entry holds after the run set it, read back (list only: what the volume is
  // expected to store); the planned times where the run did not read them back.
  const NewTimes& Stored;
  EntryOutcome Result;
  // 0 where changed (list only: would be), else the platform's reason or the engine's.
  int Code;
  // How the volume kept each time asked, where the run read it back or forecast it.
  const StoredTimes* Judged = nullptr;
};

struct RunCounts {
  bool FileFound = false;
  std::int32_t Changed = 0, Unchanged = 0, UnsearchedDirs = 0;
};

class RunEvents {
 public:
  virtual ~RunEvents() = default;
  // The run did not start: `input` as handed over was `text`; `message` says why, a carriage
  // return starting each further line.
  virtual void InputRefused(Input input, const std::string& text, const std::string& message) = 0;
  // The checks passed; the run works on `path`, and sets nothing in a list-only run.
  virtual void RunStarted(const std::string& path, bool listOnly) = 0;
  // Before each directory: directories done, directories in all, files changed so far.
  virtual void Progress(std::int32_t /*done*/, std::int32_t /*count*/, std::int32_t /*changed*/) {}
  virtual void EntryDone(const DoneEntry& entry) = 0;
  // A directory whose search failed for another reason than "nothing matched".
  virtual void DirectoryNotSearched(const std::string& directory, int code) = 0;
  // The windows' table of directories is full below `path`: what lies beyond stays as it was.
  virtual void DirectoryCapReached(const std::string& path) = 0;
  // After every entry; `path` is the run's chosen directory.
  virtual void RunEnded(const std::string& path, const RunCounts& counts) = 0;
};

// Two fronts hear one run: each event goes to the first, then the second.
class BothEvents : public RunEvents {
 public:
  BothEvents(RunEvents& first, RunEvents& second) : first_(first), second_(second) {}
  void InputRefused(Input input, const std::string& text, const std::string& message) override {
    first_.InputRefused(input, text, message);
    second_.InputRefused(input, text, message);
  }
  void RunStarted(const std::string& path, bool listOnly) override {
    first_.RunStarted(path, listOnly);
    second_.RunStarted(path, listOnly);
  }
  void Progress(std::int32_t done, std::int32_t count, std::int32_t changed) override {
    first_.Progress(done, count, changed);
    second_.Progress(done, count, changed);
  }
  void EntryDone(const DoneEntry& entry) override {
    first_.EntryDone(entry);
    second_.EntryDone(entry);
  }
  void DirectoryNotSearched(const std::string& directory, int code) override {
    first_.DirectoryNotSearched(directory, code);
    second_.DirectoryNotSearched(directory, code);
  }
  void DirectoryCapReached(const std::string& path) override {
    first_.DirectoryCapReached(path);
    second_.DirectoryCapReached(path);
  }
  void RunEnded(const std::string& path, const RunCounts& counts) override {
    first_.RunEnded(path, counts);
    second_.RunEnded(path, counts);
  }

 private:
  RunEvents& first_;
  RunEvents& second_;
};

}  // namespace chronoset
