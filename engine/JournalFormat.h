// The journal's lines: how each is written, and the reader that takes them back, one at a time.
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
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "FileServices.h"
#include "RunEvents.h"

namespace chronoset::journal {

inline constexpr const char* Signature = "Chronoset journal";
inline constexpr int FormatVersion = 2;
inline constexpr const char* RestoredMark = "Restored";
inline constexpr const char* EndedMark = "Ended";
inline constexpr const char* StoredMark = "Stored";
// Longer lines are none this program writes (a path has at most 32767 UTF-16 units).
inline constexpr std::size_t MaxLineBytes = 1u << 18;
// The length of FormatTime's text with a four-digit year.
inline constexpr std::size_t TimeLength = 28;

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

}  // namespace chronoset::journal
