// The journal of a run: what every file's times were before the run set them, written ahead of
// the changes, and the restore that puts them back.
//
// Format (UTF-8 text, lines end in CR LF, fields separated by a tab):
//   Chronoset journal <TAB> 2 <TAB> program <TAB> moment <TAB> directory <TAB> pattern <TAB> switches
//   path <TAB> creation <TAB> last access <TAB> last write <TAB> new creation <TAB> new access <TAB> new write
//   ...
//   Stored <TAB> path <TAB> new creation <TAB> new access <TAB> new write
//                                         (after the entry's line, where the volume kept other
//                                         times than recorded: what is on the disk; empty: the
//                                         old time stayed)
//   Ended <TAB> moment                    (the run came to its end)
//   Restored <TAB> moment <TAB> left N    (appended by each restore; N files to retry)
// Times are UTC, "2024-03-15T12:02:02.0000000Z"; years past 9999 in ISO 8601's expanded form,
// "+12023-10-28T09:12:31.0000000Z". A new time the run does not set is empty. In a path, '%'
// and the characters below U+0020 are written as '%' and two hex digits; a directory's path
// ends in '\'. Version 1 (read as ever): four-digit years, no end line, no directories, and a
// restore mark without its count.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ChangeRun.h"
#include "FileServices.h"
#include "StoredTimes.h"

namespace chronoset::journal {

inline constexpr const char* Signature = "Chronoset journal";
inline constexpr int FormatVersion = 2;
inline constexpr const char* RestoredMark = "Restored";
inline constexpr const char* EndedMark = "Ended";
inline constexpr const char* StoredMark = "Stored";
// Longer lines are none this program writes (a path has at most 32767 UTF-16 units).
inline constexpr std::size_t MaxLineBytes = 1u << 18;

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
  std::string Path;  // a directory's ends in '\'
  FILETIME Creation, LastAccess, LastWrite;
  NewTimes Set;
};

std::string FormatHeaderLine(const JournalHeader& header);
void AppendEntryLine(std::string& out, const std::string& path, const TSearchRec& old, const NewTimes& set);
std::string FormatRestoredLine(const FILETIME& moment, int left);
std::string FormatEndedLine(const FILETIME& moment);
void AppendStoredLine(std::string& out, const std::string& path, const NewTimes& stored);
// Text from a journal as the console shows it: control characters (C0, DEL, C1) as the journal
// writes them, '%' and two hex digits for each byte, so that no journal can write to the
// terminal or fake a line.
std::string Shown(std::string_view text);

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
  void Stored(const std::string& directory, const std::vector<TSearchRec>& files,
              const std::vector<NewTimes>& stored) override;
  // A journal of a run that recorded nothing still says what it was.
  void WriteHeaderIfNone();
  // The run came to its end; nothing when it recorded nothing.
  void WriteEnd(const FILETIME& moment);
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

// What the volumes kept, by path, where they kept other times than the entries' lines say.
using StoredByPath = std::map<std::string, NewTimes, std::less<>>;

// A journal's lines, one at a time, without their line ends.
class LineSource {
 public:
  virtual ~LineSource() = default;
  // False at the end. `ended`: the line had its line end. A line longer than MaxLineBytes
  // comes as its first MaxLineBytes + 1 bytes (the rest is skipped).
  virtual bool Next(std::string& line, bool& ended) = 0;
  // Where the next line starts, in bytes from the first.
  virtual std::uint64_t Offset() const { return 0; }
  // Back (or on) to where a line starts, as Offset told it; false for a source that cannot.
  virtual bool Seek(std::uint64_t) { return false; }
};

class TextLines : public LineSource {
 public:
  explicit TextLines(std::string_view text) : whole_(text), text_(text) {}
  bool Next(std::string& line, bool& ended) override;
  std::uint64_t Offset() const override { return whole_.size() - text_.size(); }
  bool Seek(std::uint64_t offset) override;

 private:
  std::string_view whole_, text_;
};

// Reads the header at once, then entries and damaged lines one by one; the marks it passes
// are taken in as it goes.
class JournalReader {
 public:
  explicit JournalReader(LineSource& source);
  const std::optional<JournalHeader>& Header() const { return header_; }
  const std::string& HeaderDamage() const { return headerDamage_; }
  int Version() const { return version_; }
  std::optional<JournalLine> Next();
  // Where the line Next gave last starts.
  std::uint64_t LineOffset() const { return lineOffset_; }
  // The line at `offset` (a LineOffset), numbered `number`; nothing where the source cannot
  // go there.
  std::optional<JournalLine> LineAt(std::uint64_t offset, int number);
  bool Ended() const { return ended_; }
  bool Restored() const { return restored_; }
  int Left() const { return left_; }  // of the last restore
  bool LastLineEnded() const { return lastLineEnded_; }
  // Where set, the Stored lines passed are kept there, up to a bound.
  StoredByPath* StoredInto = nullptr;

 private:
  LineSource& source_;
  std::optional<JournalHeader> header_;
  std::string headerDamage_;
  int version_ = 0;
  int number_ = 1;
  std::uint64_t lineOffset_ = 0;
  bool ended_ = false, restored_ = false, lastLineEnded_ = true;
  int left_ = 0;
  std::string line_;
  std::size_t storedBytes_ = 0;
  static constexpr std::size_t MaxStoredBytes = 16u << 20;
};

struct ParsedJournal {
  std::optional<JournalHeader> Header;
  std::string HeaderDamage;  // why there is no header
  std::vector<JournalLine> Lines;  // entries and damaged lines, in their order
  bool Restored = false;
  bool Ended = false;
  int Left = 0;  // files the last restore could not put back for a reason that may pass
  bool LastLineEnded = true;
  int Version = 0;
  StoredByPath Stored;
  // Nothing to retry: restored, and none left.
  bool FullyRestored() const { return Restored && Left == 0; }
};

// Never raises: whatever cannot be read is reported on its line.
ParsedJournal ParseJournal(std::string_view text);
// The same without the lines: a first pass over a journal of any size.
ParsedJournal SummarizeJournal(LineSource& source);

// True for a full path this program writes: "X:\..." or "\\server\share\...", no "." or ".."
// component, no empty one, none that the platform would trim, no stream, no device form. A
// component named like a device (nul.txt, CON) is a file's: the restore opens every path in the
// "\\?\" form, which no device name captures, as the run did. A directory's ends in '\'.
bool IsRestorablePath(std::string_view path);

using chronoset::StepsOf;
using chronoset::TimeSteps;

// The steps of the volume that holds each directory. A volume is asked once: the platform may
// read its medium for the answer (under Wine, hundreds of microseconds and a warning each).
class VolumeSteps {
 public:
  explicit VolumeSteps(FileServices& files) : files_(files) {}
  TimeSteps Of(const std::string& directory);

 private:
  FileServices& files_;
  std::string directory_ = "\n";
  TimeSteps steps_;
  // By root; a run meets a handful of volumes, a crafted journal no more than it names.
  std::map<std::string, TimeSteps, std::less<>> volumes_;
  static constexpr std::size_t MaxVolumes = 64;
};

enum class Verdict { Restore, AlreadyBack, ChangedSinceRun };
// Each time the run set on its own: one that still holds the value set (or what the volume
// keeps of it) is put back; one at the old value (so kept) is back; any other was changed
// since. Restore while any is left to put back (those are marked), AlreadyBack when all are
// back.
struct Decision {
  Verdict Result = Verdict::ChangedSinceRun;
  bool Creation = false, LastAccess = false, LastWrite = false;  // to put back
  bool Changed = false;  // some time was changed since the run
};
Decision Decide(const JournalEntry& entry, const FILETIME& storedCreation, const FILETIME& storedAccess,
                const FILETIME& storedWrite, const TimeSteps& steps);

enum class Outcome {
  Restored, WouldRestore, AlreadyBack,
  ChangedSinceRun, Missing, Failed, Damaged,
  RestoredInPart,  // what still held the run's times is back; what changed since is left alone
  NotReached,  // a broken-off run had not changed it
  Link,        // the path leads through a link now
  SecondName,  // the file was set by another of its names
};

struct RestoreReport {
  const JournalLine& Line;
  Outcome Result;
  int Code = 0;  // the platform's code when Failed
};

struct RestoreCounts {
  int Restored = 0, AlreadyBack = 0, NotReached = 0, NotBack = 0;
  int Left = 0;  // of NotBack: failed for a reason that may pass, to retry
  int InPart = 0;  // of Restored
  bool AllBack() const { return NotBack == 0 && InPart == 0; }
};

// Puts back, for each entry, exactly the times its run set; directories after the files and
// directories inside them, deepest first. Each pass opens the journal anew (`open`), so that
// memory does not grow with it: of a directory's line only its place is kept until its turn
// (up to MaxHeldDirectories of them, and only where the source can go back; else the journal
// is read once more for each depth). In a journal
// (version 2) without its end line, never restored, an entry after the last one the run had changed that
// still has its old times is NotReached. With listOnly, decides and sets nothing.
inline constexpr std::size_t MaxHeldDirectories = 1u << 21;
RestoreCounts RestoreJournal(FileServices& files, const std::function<std::unique_ptr<LineSource>()>& open,
                             const ParsedJournal& summary, bool listOnly,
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
