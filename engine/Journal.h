// The journal of a run: what every file's times were before the run set them, written ahead of
// the changes, and the restore that puts them back.
//
// Format (UTF-8 text, lines end in CR LF, fields separated by a tab):
//   Chronoset journal <TAB> 1 <TAB> program <TAB> moment <TAB> directory <TAB> pattern <TAB> switches
//   path <TAB> creation <TAB> last access <TAB> last write <TAB> new creation <TAB> new access <TAB> new write
//   ...
//   Restored <TAB> moment            (appended by each restore)
// Times are UTC, "2024-03-15T12:02:02.0000000Z"; a new time the run does not set is empty. In a
// path, '%' and the characters below U+0020 are written as '%' and two hex digits.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ChangeRun.h"
#include "FileServices.h"

namespace chronoset::journal {

inline constexpr const char* Signature = "Chronoset journal";
inline constexpr int FormatVersion = 1;
inline constexpr const char* RestoredMark = "Restored";

// A journal that cannot be made, written or read.
class EJournalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "2024-03-15T12:02:02.0000000Z"; every FILETIME has one.
std::string FormatTime(const FILETIME& time);
// The exact form FormatTime writes, and nothing else.
std::optional<FILETIME> ParseTime(std::string_view text);

struct JournalHeader {
  std::string Program;
  FILETIME Moment;
  std::string Directory, Pattern, Switches;
};

struct JournalEntry {
  std::string Path;
  FILETIME Creation, LastAccess, LastWrite;
  NewTimes Set;
};

// The window's settings of a run, written as the console program's switches.
std::string WindowSwitches(const RunState& state, RunView& view);

std::string FormatHeaderLine(const JournalHeader& header);
void AppendEntryLine(std::string& out, const std::string& path, const TSearchRec& old, const NewTimes& set);
std::string FormatRestoredLine(const FILETIME& moment);

// Where the bytes go; Append raises EJournalError when they cannot be handed to the system.
class JournalSink {
 public:
  virtual ~JournalSink() = default;
  virtual void Append(std::string_view bytes) = 0;
  // What was appended is on the disk; raises EJournalError.
  virtual void Flush() {}
};

// Formats each directory's records and appends them to the sink in one piece. The sink is
// asked for at the first record, the header too: the run's directory is known by then.
class JournalWriter : public RunJournal {
 public:
  JournalWriter(std::function<JournalSink&()> open, std::function<JournalHeader()> describe)
      : open_(std::move(open)), describe_(std::move(describe)) {}
  void Record(const std::string& directory, const std::vector<TSearchRec>& files,
              const std::vector<NewTimes>& planned) override;
  // A journal of a run that recorded nothing still says what it was.
  void WriteHeaderIfNone();
  void Flush() override {
    if (sink_ != nullptr) sink_->Flush();
  }
  bool Started() const { return sink_ != nullptr; }
  // The long form of a directory's path, where the platform can tell it.
  std::function<std::string(const std::string& directory)> LongForm;

 private:
  void Start(std::string& text);
  std::string LongDirectory(const std::string& directory) const;

  std::function<JournalSink&()> open_;
  std::function<JournalHeader()> describe_;
  JournalSink* sink_ = nullptr;
  std::string buffer_;
  std::string rootGiven_, rootLong_;
};

// One line of a journal after the header, as the reader understood it.
struct JournalLine {
  int Number = 0;  // 1 is the header
  std::optional<JournalEntry> Entry;
  std::string Damage;  // why it was skipped, when it has no entry
};

struct ParsedJournal {
  std::optional<JournalHeader> Header;
  std::string HeaderDamage;  // why there is no header
  std::vector<JournalLine> Lines;  // entries and damaged lines, in their order
  bool Restored = false;
};

// Never raises: whatever cannot be read is reported on its line.
ParsedJournal ParseJournal(std::string_view text);

// True for a full path this program writes: "X:\..." or "\\server\share\...", no "." or ".."
// component, no empty one, none that the platform would trim, no stream, no device form.
bool IsRestorablePath(std::string_view path);

enum class Verdict { Restore, AlreadyBack, ChangedSinceRun };
// By the last-write time (where the run set none, the next time it did set). A time within
// the coarsest granularity a file system keeps (2 s, FAT) of a recorded one, and itself on
// that grid, counts as that time.
Verdict Decide(const JournalEntry& entry, const FILETIME& storedCreation, const FILETIME& storedAccess,
               const FILETIME& storedWrite);

enum class Outcome { Restored, WouldRestore, AlreadyBack, ChangedSinceRun, Missing, Failed, Damaged };

struct RestoreReport {
  const JournalLine& Line;
  Outcome Result;
  int Code = 0;  // the platform's code when Failed
};

struct RestoreCounts {
  int Restored = 0, AlreadyBack = 0, NotBack = 0;
  bool AllBack() const { return NotBack == 0; }
};

// Puts back, for each entry, exactly the times its run set. With listOnly, decides and sets nothing.
RestoreCounts RestoreJournal(FileServices& files, const ParsedJournal& journal, bool listOnly,
                             const std::function<void(const RestoreReport&)>& report);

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
