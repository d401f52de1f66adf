#include "Journal.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <map>
#include <set>

#include "Calendar.h"

namespace chronoset::journal {

namespace {

// 4 year digits and the 24 characters from the first '-' to the 'Z'. LongestTime adds the '+' and
// the fifth digit of later years.
constexpr std::size_t TimeLength = 28;  // with a four-digit year
constexpr std::size_t LongestTime = TimeLength + 2;

// Unsigned: every FILETIME has a text, the ones past the calendar's end too.
std::uint64_t Ticks(const FILETIME& time) { return static_cast<std::uint64_t>(TicksOf(time)); }

// Fills exactly `count` places from the right, so short values get leading zeros: 7 in 2 places is
// "07". Digits that do not fit are dropped, so the caller must choose a wide enough field.
void PutDigits(char* at, std::uint64_t value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// Into at most LongestTime characters; returns how many.
std::size_t WriteTime(char* out, const FILETIME& time) {
  const std::uint64_t ticks = Ticks(time);
  // Beyond the last FILETIME the platform reads (not one a file can have): read as that one.
  const calendar::CivilTime civil =
      calendar::CivilFromTicks(static_cast<std::int64_t>(std::min<std::uint64_t>(ticks, calendar::LastCountedTicks)));
  std::size_t at = 0;
  if (civil.Year > 9999) {
    out[at++] = '+';
    PutDigits(out + at, static_cast<std::uint64_t>(civil.Year), 5);
    at += 5;
  } else {
    PutDigits(out, static_cast<std::uint64_t>(civil.Year), 4);
    at += 4;
  }
  char* rest = out + at;
  rest[0] = '-';
  PutDigits(rest + 1, civil.Month, 2);
  rest[3] = '-';
  PutDigits(rest + 4, civil.Day, 2);
  rest[6] = 'T';
  PutDigits(rest + 7, civil.Hour, 2);
  rest[9] = ':';
  PutDigits(rest + 10, civil.Minute, 2);
  rest[12] = ':';
  PutDigits(rest + 13, civil.Second, 2);
  rest[15] = '.';
  PutDigits(rest + 16, civil.Fraction, 7);
  rest[23] = 'Z';
  return at + 24;
}

// The caller must have checked that `at + count` lies within the text. A sign or space is refused
// like any other non-digit, and the widest field read here, 7 digits, is far from overflowing.
std::optional<std::uint64_t> Digits(std::string_view text, std::size_t at, std::size_t count) {
  std::uint64_t value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  return value;
}

// Gives at least one part, even for an empty text, so callers may read the first without a check.
// Neighbouring separators give empty parts, which is how an unset time keeps its place. The parts
// are views and live no longer than the text they were cut from.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Header fields are for reading: a tab or line end in them would break the line.
std::string Plain(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return result;
}

// '%' becomes "%25" and a tab "%09", so a path holds no raw tab or line end and a literal '%'
// cannot be taken for an escape. Bytes from 0x80 up pass unchanged, which keeps UTF-8 intact.
void AppendEscapedPath(std::string& out, std::string_view path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || c == '%') {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 15];
    } else {
      out += c;
    }
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only what AppendEscapedPath writes is taken back.
std::optional<std::string> UnescapedPath(std::string_view text) {
  std::string path;
  path.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      path += text[i];
      continue;
    }
    // Both hex digits must exist: in "a%25" the '%' is at 1 and 1 + 2 is below the size 4, while
    // "a%2" ends too early and is refused.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const char c = static_cast<char>(high * 16 + low);
    // An escape for a character the writer leaves plain, such as "%41" for 'A', is refused, and so
    // is an escaped NUL. Lowercase hex digits have already failed in HexValue.
    if (c != '%' && (static_cast<unsigned char>(c) >= 0x20 || c == '\0')) return std::nullopt;
    path += c;
    i += 2;
  }
  return path;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int length;
    std::uint32_t code;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    // The lead byte alone does not rule out every overlong form. E0 9F BF decodes to 0x7FF, which
    // fits in two bytes, so it falls below the least value for three and is refused. The same line
    // turns away surrogates and codes past U+10FFFF.
    const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsPlainComponent(std::string_view part) {
  if (part.empty() || part == "." || part == "..") return false;
  // The platform trims these, and the path would name another file.
  if (part.back() == '.' || part.back() == ' ') return false;
  // A colon would start a stream name or a drive, and '/' would be a second separator that Split
  // does not see.
  return part.find_first_of(":/") == std::string_view::npos;
}

enum class TimeState { Back, ToPutBack, Changed };

TimeState StateOf(const FILETIME& set, const FILETIME& old, const FILETIME& stored, std::uint64_t step) {
  if (stored == set) return TimeState::ToPutBack;
  if (stored == old) return TimeState::Back;
  // Where both round to what is stored, putting the old one back would change nothing.
  if (WithinStep(stored, old, step)) return TimeState::Back;
  if (WithinStep(stored, set, step)) return TimeState::ToPutBack;
  return TimeState::Changed;
}

constexpr int FileNotFound = 2, PathNotFound = 3;
// Refusals of the name itself: no later try can pass them.
constexpr bool NameRefused(int code) { return code == 123 || code == 161 || code == 206; }

}  // namespace

std::string FormatTime(const FILETIME& time) {
  char text[LongestTime];
  return std::string(text, WriteTime(text, time));
}

std::optional<FILETIME> ParseTime(std::string_view text) {
  // Four year digits up to 9999; past it '+' and five, as the writer has them.
  std::size_t yearDigits = 4, at = 0;
  if (text.size() == TimeLength + 2 && text[0] == '+') yearDigits = 5, at = 1;
  text.remove_prefix(at);
  if (text.size() != TimeLength + yearDigits - 4) return std::nullopt;
  const auto year = Digits(text, 0, yearDigits);
  text.remove_prefix(yearDigits - 4);
  if (!year || (yearDigits == 5) != (*year > 9999) || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':' || text[19] != '.' || text[27] != 'Z') {
    return std::nullopt;
  }
  const auto month = Digits(text, 5, 2), day = Digits(text, 8, 2), hour = Digits(text, 11, 2),
             minute = Digits(text, 14, 2), second = Digits(text, 17, 2), fraction = Digits(text, 20, 7);
  if (!month || !day || !hour || !minute || !second || !fraction) return std::nullopt;
  const std::optional<std::int64_t> ticks = calendar::TicksFromCivil(
      {static_cast<int>(*year), static_cast<unsigned>(*month), static_cast<unsigned>(*day),
       static_cast<unsigned>(*hour), static_cast<unsigned>(*minute), static_cast<unsigned>(*second),
       static_cast<std::uint32_t>(*fraction)});
  if (!ticks) return std::nullopt;
  return FileTimeOf(*ticks);
}

std::string FormatHeaderLine(const JournalHeader& header) {
  std::string line = Signature;
  line += '\t';
  line += std::to_string(FormatVersion);
  // Together with signature and version this makes the seven fields the reader insists on. Plain
  // keeps a tab inside a value from adding an eighth.
  for (const std::string& field : {Plain(header.Program), FormatTime(header.Moment), Plain(header.Directory),
                                   Plain(header.Pattern), Plain(header.Switches)}) {
    line += '\t';
    line += field;
  }
  line += "\r\n";
  return line;
}

// Adds to `out` without clearing it, so that Record can gather a directory's lines in one buffer.
void AppendEntryLine(std::string& out, const std::string& path, const TSearchRec& old, const NewTimes& set) {
  char time[LongestTime];
  const auto put = [&out, &time](const FILETIME& value) {
    out += '\t';
    out.append(time, WriteTime(time, value));
  };
  // An unset time still writes its tab. If only the last write is set, the line has two empty
  // fields before it and seven in all, which the reader counts.
  const auto putSet = [&out, &put](const std::optional<FILETIME>& value) {
    if (value) {
      put(*value);
    } else {
      out += '\t';
    }
  };
  AppendEscapedPath(out, path);
  put(old.CreationTime);
  put(old.LastAccessTime);
  put(old.LastWriteTime);
  putSet(set.Creation);
  putSet(set.LastAccess);
  putSet(set.LastWrite);
  out += "\r\n";
}

void AppendStoredLine(std::string& out, const std::string& path, const NewTimes& stored) {
  char time[LongestTime];
  out += StoredMark;
  out += '\t';
  AppendEscapedPath(out, path);
  for (const std::optional<FILETIME>* value : {&stored.Creation, &stored.LastAccess, &stored.LastWrite}) {
    out += '\t';
    if (*value) out.append(time, WriteTime(time, **value));
  }
  out += "\r\n";
}

std::string FormatRestoredLine(const FILETIME& moment, int left) {
  return std::string(RestoredMark) + '\t' + FormatTime(moment) + "\tleft " + std::to_string(left) + "\r\n";
}

std::string FormatEndedLine(const FILETIME& moment) { return std::string(EndedMark) + '\t' + FormatTime(moment) + "\r\n"; }

// For display only: '%' itself is left as it is, so the result cannot be turned back into the
// original text.
std::string Shown(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  const auto escape = [&shown](unsigned char byte) {
    shown += '%';
    shown += hex[byte >> 4];
    shown += hex[byte & 15];
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // At the last byte `next` is 0, which lies outside the range tested below. In valid UTF-8,
    // 0xC2 occurs only as a lead byte, so going byte by byte cannot mistake the tail of another
    // character for it.
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (byte < 0x20 || byte == 0x7F) {
      escape(byte);
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      // U+0080..U+009F: CSI among them, read as a control by many terminals.
      escape(byte);
      escape(next);
      ++i;
    } else {
      shown += text[i];
    }
  }
  return shown;
}

void JournalWriter::Start(std::string& text) {
  JournalSink& sink = open_();
  const JournalHeader header = describe_();
  text += FormatHeaderLine(header);
  // Set only after both callbacks have returned: if one raises, the writer still counts as not
  // started and the next record tries again. The header is only in `text` so far; the caller must
  // append it.
  sink_ = &sink;
  // Below the run's directory every name comes from a listing, in its long form already: only
  // the directory itself, as typed, may need the platform's word.
  if (LongForm && !header.Directory.empty()) {
    rootGiven_ = header.Directory;
    // The closing backslash makes the prefix test in LongDirectory end at a component: "C:\Data\"
    // does not match "C:\Database\".
    if (rootGiven_.back() != '\\') rootGiven_ += '\\';
    rootLong_ = LongForm(rootGiven_);
  }
}

std::string JournalWriter::LongDirectory(const std::string& directory) const {
  if (!LongForm) return directory;
  // Swaps the front only. With "C:\PROGRA~1\" given and "C:\Program Files\" as its long form,
  // "C:\PROGRA~1\App\" becomes "C:\Program Files\App\" without another question to the platform.
  // The comparison is by exact bytes; a directory that does not match is asked about on its own.
  if (!rootGiven_.empty() && directory.starts_with(rootGiven_)) return rootLong_ + directory.substr(rootGiven_.size());
  return LongForm(directory);
}

void JournalWriter::Record(const std::string& directory, const std::vector<TSearchRec>& files,
                           const std::vector<NewTimes>& planned) {
  const auto setsAny = [](const NewTimes& times) { return times.Creation || times.LastAccess || times.LastWrite; };
  // Leaves before Start, so a run that has set nothing yet does not open a sink.
  if (std::none_of(planned.begin(), planned.end(), setsAny)) return;
  buffer_.clear();
  // Must follow the clear above: the header goes into the same buffer, ahead of the first entries,
  // and reaches the sink with them in one Append.
  if (sink_ == nullptr) Start(buffer_);
  const std::string dir = LongDirectory(directory);
  std::string path;
  for (std::size_t i = 0; i < files.size() && i < planned.size(); ++i) {
    // What the run keeps as it is needs no record.
    if (!setsAny(planned[i])) continue;
    // No separator is added, so the directory must come with its closing backslash. `planned[i]`
    // belongs to `files[i]`; the two lists go by index.
    path.assign(dir).append(files[i].Name);
    // The closing backslash is the only sign in the journal that an entry is a directory; the
    // restore picks its way of opening and its order by it.
    if ((files[i].Attr & Attr::Directory) != 0 && !path.ends_with('\\')) path += '\\';
    AppendEntryLine(buffer_, path, files[i], planned[i]);
  }
  sink_->Append(buffer_);
}

void JournalWriter::Stored(const std::string& directory, const std::vector<TSearchRec>& files,
                           const std::vector<NewTimes>& stored) {
  if (sink_ == nullptr || files.empty()) return;
  buffer_.clear();
  const std::string dir = LongDirectory(directory);
  std::string path;
  for (std::size_t i = 0; i < files.size() && i < stored.size(); ++i) {
    path.assign(dir).append(files[i].Name);
    if ((files[i].Attr & Attr::Directory) != 0 && !path.ends_with('\\')) path += '\\';
    AppendStoredLine(buffer_, path, stored[i]);
  }
  sink_->Append(buffer_);
}

void JournalWriter::WriteEnd(const FILETIME& moment) {
  // Without this line RestoreJournal takes the run for broken off, so it belongs after the last
  // change.
  if (sink_ != nullptr) sink_->Append(FormatEndedLine(moment));
}

void JournalWriter::WriteHeaderIfNone() {
  if (sink_ != nullptr) return;
  std::string text;
  Start(text);
  sink_->Append(text);
}

bool IsRestorablePath(std::string_view path) {
  // Checked on the unescaped path, before any part of it is looked at.
  if (path.find('\0') != std::string_view::npos || !IsValidUtf8(path)) return false;
  std::string_view rest;
  if (path.size() >= 3 && IsLetter(path[0]) && path[1] == ':' && path[2] == '\\') {
    rest = path.substr(3);
  } else if (path.starts_with("\\\\")) {
    // Server and share, then the rest; "\\?\" and "\\.\" are no server.
    const std::vector<std::string_view> parts = Split(path.substr(2), '\\');
    // Three parts mean that a separator follows the share, which the substr below relies on. "."
    // as a server already fails as a component, but "?" would pass and needs its own test.
    if (parts.size() < 3 || !IsPlainComponent(parts[0]) || !IsPlainComponent(parts[1]) || parts[0] == "?") {
      return false;
    }
    // In "\\srv\share\a.txt" this is 2 + 3 + 1 + 5 + 1 = 12, the position of "a.txt".
    rest = path.substr(2 + parts[0].size() + 1 + parts[1].size() + 1);
  } else {
    return false;
  }
  // A directory's mark; the root itself is none this program sets.
  if (rest.ends_with('\\')) rest.remove_suffix(1);
  if (rest.empty()) return false;
  for (const std::string_view part : Split(rest, '\\')) {
    // Only one closing backslash was removed, so a doubled one leaves an empty component and fails
    // here.
    if (!IsPlainComponent(part)) return false;
  }
  return true;
}

// Works through a view, so the text must outlive this object. A line end at the very end of the
// text does not produce a further empty line.
bool TextLines::Next(std::string& line, bool& ended) {
  if (text_.empty()) return false;
  const std::size_t end = text_.find('\n');
  std::string_view taken = text_.substr(0, end);
  ended = end != std::string_view::npos;
  text_.remove_prefix(ended ? end + 1 : text_.size());
  if (ended && !taken.empty() && taken.back() == '\r') taken.remove_suffix(1);
  // The one byte beyond the limit is what lets the reader tell a line that is too long from one of
  // exactly the greatest length.
  line.assign(taken.substr(0, MaxLineBytes + 1));
  return true;
}

bool TextLines::Seek(std::uint64_t offset) {
  if (offset > whole_.size()) return false;
  text_ = whole_.substr(static_cast<std::size_t>(offset));
  return true;
}

JournalReader::JournalReader(LineSource& source) : source_(source) {
  bool ended = false;
  if (!source_.Next(line_, ended)) {
    headerDamage_ = "it is empty";
    return;
  }
  // A UTF-8 byte order mark at the front, as some editors add, would otherwise spoil the
  // comparison with the signature.
  if (line_.starts_with("\xEF\xBB\xBF")) line_.erase(0, 3);
  if (!ended) {
    headerDamage_ = "its first line has no line end";
    return;
  }
  // These views point into `line_`, which the next read overwrites; that is why the header takes
  // copies.
  const std::vector<std::string_view> head = Split(line_, '\t');
  if (head[0] != Signature) {
    headerDamage_ = "it is no journal of this program";
    return;
  }
  // Tested before the number of fields, so that a journal in another format is reported as such
  // and not as damaged.
  if (head.size() < 2 || (head[1] != "1" && head[1] != "2")) {
    headerDamage_ = "its format version is not known";
    return;
  }
  std::optional<FILETIME> moment;
  if (head.size() != 7 || !(moment = ParseTime(head[3]))) {
    headerDamage_ = "its first line is damaged";
    return;
  }
  version_ = head[1][0] - '0';
  header_ = JournalHeader{std::string(head[2]), *moment, std::string(head[4]), std::string(head[5]),
                          std::string(head[6])};
}

namespace {

std::optional<std::pair<std::string, NewTimes>> StoredOf(const std::vector<std::string_view>& fields) {
  std::optional<std::string> path = UnescapedPath(fields[1]);
  if (!path || !IsRestorablePath(*path)) return std::nullopt;
  NewTimes times;
  std::optional<FILETIME>* values[] = {&times.Creation, &times.LastAccess, &times.LastWrite};
  for (int k = 0; k < 3; ++k) {
    if (fields[2 + k].empty()) continue;
    *values[k] = ParseTime(fields[2 + k]);
    if (!*values[k]) return std::nullopt;
  }
  return std::pair{std::move(*path), times};
}

}  // namespace

std::optional<JournalLine> JournalReader::Next() {
  if (!header_) return std::nullopt;
  const auto damaged = [this](std::string why) { return JournalLine{number_, std::nullopt, std::move(why)}; };
  bool ended = false;
  for (std::uint64_t at = source_.Offset(); source_.Next(line_, ended); at = source_.Offset()) {
    lineOffset_ = at;
    ++number_;
    lastLineEnded_ = ended;
    if (!ended) return damaged("line cut off (no line end)");
    if (line_.size() > MaxLineBytes) return damaged("line too long");
    if (line_.empty()) continue;
    const std::vector<std::string_view> fields = Split(line_, '\t');
    if (fields[0] == RestoredMark) {
      // Version 1 marks have no count: they left nothing to retry.
      int left = 0;
      bool good = (fields.size() == 2 || fields.size() == 3) && ParseTime(fields[1]);
      if (good && fields.size() == 3) {
        const std::string_view count = fields[2];
        good = count.starts_with("left ") && count.size() > 5 && count.size() <= 14;
        for (std::size_t i = 5; good && i < count.size(); ++i) {
          good = count[i] >= '0' && count[i] <= '9';
          if (good) left = left * 10 + (count[i] - '0');
        }
      }
      if (!good) return damaged("damaged restore mark");
      restored_ = true;
      left_ = left;
      continue;
    }
    if (fields[0] == StoredMark) {
      std::optional<std::pair<std::string, NewTimes>> stored;
      if (fields.size() == 5 && version_ >= 2) stored = StoredOf(fields);
      if (!stored) return damaged("damaged line of the times stored");
      // Beyond the bound the restore judges by the volume's steps alone.
      if (StoredInto != nullptr && (storedBytes_ += stored->first.size()) <= MaxStoredBytes) {
        (*StoredInto)[std::move(stored->first)] = stored->second;
      }
      continue;
    }
    if (fields[0] == EndedMark) {
      if (fields.size() != 2 || !ParseTime(fields[1]) || version_ < 2) return damaged("damaged end mark");
      ended_ = true;
      continue;
    }
    if (fields.size() != 7) {
      return damaged("damaged line (" + std::to_string(fields.size()) + " fields, not 7)");
    }
    const std::optional<std::string> path = UnescapedPath(fields[0]);
    if (!path || !IsRestorablePath(*path) || (version_ < 2 && path->ends_with('\\'))) {
      return damaged("not a full path of a file");
    }
    JournalEntry entry{*path, {}, {}, {}, {}};
    bool timesRead = true;
    FILETIME* olds[] = {&entry.Creation, &entry.LastAccess, &entry.LastWrite};
    for (int k = 0; k < 3 && timesRead; ++k) {
      const std::optional<FILETIME> time = ParseTime(fields[1 + k]);
      if (time) {
        *olds[k] = *time;
      } else {
        timesRead = false;
      }
    }
    std::optional<FILETIME>* sets[] = {&entry.Set.Creation, &entry.Set.LastAccess, &entry.Set.LastWrite};
    for (int k = 0; k < 3 && timesRead; ++k) {
      if (fields[4 + k].empty()) continue;
      *sets[k] = ParseTime(fields[4 + k]);
      if (!*sets[k]) timesRead = false;
    }
    if (!timesRead) return damaged("bad time");
    if (!entry.Set.Creation && !entry.Set.LastAccess && !entry.Set.LastWrite) return damaged("the run set no time");
    return JournalLine{number_, std::move(entry), {}};
  }
  return std::nullopt;
}

std::optional<JournalLine> JournalReader::LineAt(std::uint64_t offset, int number) {
  if (!header_ || !source_.Seek(offset)) return std::nullopt;
  number_ = number - 1;
  return Next();
}

namespace {

ParsedJournal Read(LineSource& source, bool keepLines) {
  ParsedJournal journal;
  JournalReader reader(source);
  reader.StoredInto = &journal.Stored;
  journal.Header = reader.Header();
  journal.HeaderDamage = reader.HeaderDamage();
  while (std::optional<JournalLine> line = reader.Next()) {
    if (keepLines) journal.Lines.push_back(std::move(*line));
  }
  journal.Restored = reader.Restored();
  journal.Ended = reader.Ended();
  journal.Left = reader.Left();
  journal.LastLineEnded = reader.LastLineEnded();
  journal.Version = reader.Version();
  return journal;
}

}  // namespace

ParsedJournal ParseJournal(std::string_view text) {
  TextLines lines(text);
  return Read(lines, true);
}

ParsedJournal SummarizeJournal(LineSource& source) { return Read(source, false); }

TimeSteps VolumeSteps::Of(const std::string& directory) {
  if (directory == directory_) return steps_;
  directory_ = directory;
  const std::string root = files_.VolumeRootOf(directory);
  if (root.empty()) return steps_ = StepsOf(files_.FileSystemNameOf(directory));
  if (const auto known = volumes_.find(root); known != volumes_.end()) return steps_ = known->second;
  if (volumes_.size() >= MaxVolumes) volumes_.clear();
  return steps_ = volumes_.emplace(root, StepsOf(files_.FileSystemNameOf(root))).first->second;
}

Decision Decide(const JournalEntry& entry, const FILETIME& storedCreation, const FILETIME& storedAccess,
                const FILETIME& storedWrite, const TimeSteps& steps) {
  Decision decision;
  bool toPutBack = false;
  const auto judge = [&](const std::optional<FILETIME>& set, const FILETIME& old, const FILETIME& stored,
                         std::uint64_t step, bool& mark) {
    // A time the run did not set has no say in the verdict, and its mark stays false.
    if (!set) return;
    const TimeState state = StateOf(*set, old, stored, step);
    mark = state == TimeState::ToPutBack;
    toPutBack = toPutBack || mark;
    decision.Changed = decision.Changed || state == TimeState::Changed;
  };
  judge(entry.Set.Creation, entry.Creation, storedCreation, steps.Creation, decision.Creation);
  judge(entry.Set.LastAccess, entry.LastAccess, storedAccess, steps.LastAccess, decision.LastAccess);
  judge(entry.Set.LastWrite, entry.LastWrite, storedWrite, steps.LastWrite, decision.LastWrite);
  // One time to put back outweighs changes to the others. If the creation still holds the run's
  // value but the last write is new, the result is Restore with only Creation marked, and Changed
  // tells the caller that it is a restore in part.
  decision.Result = toPutBack ? Verdict::Restore : decision.Changed ? Verdict::ChangedSinceRun : Verdict::AlreadyBack;
  return decision;
}

namespace {

// One pass's work on one entry: opens it (never through a link, never twice for one file),
// decides, and sets where asked.
class Restorer {
 public:
  // `chosen`: the run's directory, as its journal names it; `stored`: what the volumes kept.
  Restorer(FileServices& files, bool set, const std::string& chosen, const StoredByPath& stored)
      : files_(files), set_(set), stored_(stored), chosen_(chosen) {
    while (chosen_.size() > 2 && chosen_.ends_with('\\')) chosen_.pop_back();
  }

  struct Result {
    Outcome Kind;
    int Code = 0;
  };

  Result Handle(const JournalEntry& recorded) {
    // The times the volume kept stand for the ones the line recorded.
    JournalEntry corrected;
    const auto stored = stored_.find(recorded.Path);
    if (stored != stored_.end()) {
      corrected = recorded;
      corrected.Set = stored->second;
    }
    const JournalEntry& entry = stored != stored_.end() ? corrected : recorded;
    std::string path = entry.Path;
    // A directory is held open by whoever has it as current directory or in view: it opens shared.
    const bool directory = path.ends_with('\\');
    if (directory) path.pop_back();
    if (ThroughLink(path)) return {Outcome::Link};
    const HFile handle = directory ? files_.OpenDirectoryForUpdate(path) : files_.OpenForUpdate(path);
    if (!IsValidHandle(handle)) {
      const int code = OpenErrorOf(handle);
      return {code == FileNotFound || code == PathNotFound ? Outcome::Missing : Outcome::Failed, code};
    }
    const Result result = WithHandle(entry, path, handle);
    files_.CloseFileHandle(handle);
    return result;
  }

 private:
  Result WithHandle(const JournalEntry& entry, const std::string& path, HFile handle) {
    FILETIME creation, access, write;
    std::optional<FileIdentity> identity;
    const bool timesRead = files_.TimesAndIdentityOf(handle, creation, access, write, identity);
    // A reparse point that is no link (a deduplicated or cloud file) is the file itself.
    if (identity && (identity->Attributes & Attr::ReparsePoint) != 0) {
      const std::optional<TSearchRec> rec = files_.EntryOf(path);
      if (!rec || IsLink(*rec)) return {Outcome::Link};
    }
    // Listed as a plain file, opened as what it leads to (as Wine opens a file's link).
    const std::string directory = DirectoryPart(path);
    if (links_.LeadsElsewhere(directory, path.substr(directory.size()), handle)) return {Outcome::Link};
    // Another name of a file this restore has set already; until one of its names is set, each
    // is judged on its own (a journal may record a file under two names).
    const bool manyNames = set_ && identity && identity->LinkCount > 1;
    if (manyNames && setFiles_.count({identity->Volume, identity->Index}) != 0) return {Outcome::SecondName};
    if (!timesRead) return {Outcome::Failed, UnknownError};
    const Decision decision = Decide(entry, creation, access, write, steps_.Of(DirectoryPart(path)));
    if (decision.Result == Verdict::AlreadyBack) return {Outcome::AlreadyBack};
    if (decision.Result == Verdict::ChangedSinceRun) return {Outcome::ChangedSinceRun};
    if (!set_) return {decision.Changed ? Outcome::RestoredInPart : Outcome::WouldRestore};
    if (!files_.SetFileTime(handle, decision.Creation ? &entry.Creation : nullptr,
                            decision.LastAccess ? &entry.LastAccess : nullptr,
                            decision.LastWrite ? &entry.LastWrite : nullptr)) {
      return {Outcome::Failed, UnknownError};
    }
    // Read back as the run reads back: a volume that answered and kept another time put nothing back.
    if (!files_.GetFileTime(handle, &creation, &access, &write)) return {Outcome::Failed, UnknownError};
    NewTimes putBack;
    if (decision.Creation) putBack.Creation = entry.Creation;
    if (decision.LastAccess) putBack.LastAccess = entry.LastAccess;
    if (decision.LastWrite) putBack.LastWrite = entry.LastWrite;
    if (!JudgeStored(putBack, creation, access, write, steps_.Of(DirectoryPart(path))).AllKept()) {
      return {Outcome::Failed, Reason::NotKept};
    }
    if (manyNames) setFiles_.insert({identity->Volume, identity->Index});
    return {decision.Changed ? Outcome::RestoredInPart : Outcome::Restored};
  }

  // A directory on the way that has become a link would lead the open elsewhere. Each
  // directory is asked once: a journal's files come a directory at a time. What is kept of the
  // answers is bounded, so that a crafted journal of deep paths cannot fill the memory. Only
  // the way below the run's directory is judged, as the run judged it: above it lies the way
  // its user named, a mount point perhaps, which the run went through as well.
  bool ThroughLink(const std::string& path) {
    const std::size_t rootEnd = JudgedFrom(path);
    for (std::size_t end = path.find('\\', rootEnd + 1); end != std::string::npos; end = path.find('\\', end + 1)) {
      const std::string_view directory(path.data(), end);
      if (plainDirectories_.find(directory) != plainDirectories_.end()) continue;
      const std::optional<TSearchRec> rec = files_.EntryOf(std::string(directory));
      if (rec && IsLink(*rec)) return true;
      if (plainBytes_ > MaxPlainBytes) {
        plainDirectories_.clear();
        plainBytes_ = 0;
      }
      plainBytes_ += directory.size();
      plainDirectories_.emplace(directory);
    }
    return false;
  }
  static constexpr std::size_t MaxPlainBytes = 8u << 20;

  // Where the way below the run's directory begins in `path`: where the directory's part of it
  // ends, or at the root where the path lies elsewhere. The entries spell the directory in its
  // long form, which the header may not: then the directories themselves are compared.
  std::size_t JudgedFrom(const std::string& path) {
    const std::size_t rootEnd = path.starts_with("\\\\") ? path.find('\\', path.find('\\', 2) + 1) : 2;
    if (chosen_.size() <= rootEnd) return rootEnd;
    // The part of the path as deep as the run's directory: up to the separator after it, or
    // the whole of it.
    const auto depth = static_cast<std::size_t>(std::count(chosen_.begin(), chosen_.end(), '\\'));
    std::size_t end = 0, found = 0;
    for (std::size_t from = 0; found <= depth; ++found, from = end + 1) {
      if ((end = path.find('\\', from)) == std::string::npos) break;
    }
    if (end == std::string::npos) {
      if (found != depth) return rootEnd;
      end = path.size();
    }
    const std::string_view prefix(path.data(), end);
    if (SameIgnoringAsciiCase(prefix, chosen_)) return end;
    if (prefix != sameDepth_) {
      sameDepth_ = prefix;
      if (!chosenAsked_) chosenId_ = files_.DirectoryIdOf(chosen_);
      chosenAsked_ = true;
      const std::optional<DirectoryId> id = files_.DirectoryIdOf(sameDepth_);
      sameDepthIsChosen_ = chosenId_ && id && *id == *chosenId_;
    }
    return sameDepthIsChosen_ ? end : rootEnd;
  }

  static bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
  }

  FileServices& files_;
  bool set_;
  const StoredByPath& stored_;
  std::string chosen_;
  std::optional<DirectoryId> chosenId_;
  bool chosenAsked_ = false;
  LinkCheck links_{files_};
  std::string sameDepth_;
  bool sameDepthIsChosen_ = false;
  std::set<std::pair<std::uint32_t, std::uint64_t>> setFiles_;
  std::set<std::string, std::less<>> plainDirectories_;
  std::size_t plainBytes_ = 0;
  VolumeSteps steps_{files_};
};

}  // namespace

namespace {

// The entries of a run broken off are judged from the end, where it left what it had recorded
// but not reached (a batch at most), until one shows a time the run set: a few opens, not one
// per entry. The tail kept is bounded; where every entry in it is back, those before it are
// judged from the start.
int LastChangedLine(FileServices& files, const std::function<std::unique_ptr<LineSource>()>& open,
                    const std::string& chosen, const StoredByPath& stored) {
  constexpr std::size_t maxTail = 4096, maxTailBytes = 8u << 20;
  Restorer looker(files, false, chosen, stored);
  std::deque<JournalLine> tail;
  std::size_t tailBytes = 0;
  int lastDropped = 0;
  {
    const std::unique_ptr<LineSource> source = open();
    JournalReader reader(*source);
    while (std::optional<JournalLine> line = reader.Next()) {
      if (!line->Entry) continue;
      tailBytes += line->Entry->Path.size();
      tail.push_back(std::move(*line));
      while (tail.size() > 1 && (tail.size() > maxTail || tailBytes > maxTailBytes)) {
        lastDropped = tail.front().Number;
        tailBytes -= tail.front().Entry->Path.size();
        tail.pop_front();
      }
    }
  }
  for (auto line = tail.rbegin(); line != tail.rend(); ++line) {
    if (looker.Handle(*line->Entry).Kind != Outcome::AlreadyBack) return line->Number;
  }
  int lastChanged = 0;
  if (lastDropped == 0) return lastChanged;
  const std::unique_ptr<LineSource> source = open();
  JournalReader reader(*source);
  while (const std::optional<JournalLine> line = reader.Next()) {
    if (line->Number > lastDropped) break;
    if (line->Entry && looker.Handle(*line->Entry).Kind != Outcome::AlreadyBack) lastChanged = line->Number;
  }
  return lastChanged;
}

}  // namespace

RestoreCounts RestoreJournal(FileServices& files, const std::function<std::unique_ptr<LineSource>()>& open,
                             const ParsedJournal& summary, bool listOnly,
                             const std::function<void(const RestoreReport&)>& report) {
  // A run broken off, never restored: the files it recorded but had not yet changed still have
  // their old times. They lie after the last entry that still shows a time the run set.
  int lastChanged = std::numeric_limits<int>::max();
  const std::string chosen = summary.Header ? summary.Header->Directory : std::string();
  if (!summary.Ended && !summary.Restored && summary.Version >= 2) {
    lastChanged = LastChangedLine(files, open, chosen, summary.Stored);
  }

  RestoreCounts counts;
  Restorer restorer(files, !listOnly, chosen, summary.Stored);
  const auto tell = [&](const JournalLine& line, Outcome outcome, int code) {
    switch (outcome) {
      case Outcome::Restored:
      case Outcome::WouldRestore: ++counts.Restored; break;
      case Outcome::RestoredInPart:
        ++counts.Restored;
        ++counts.InPart;
        break;
      case Outcome::AlreadyBack:
      case Outcome::SecondName: ++counts.AlreadyBack; break;
      case Outcome::NotReached: ++counts.NotReached; break;
      // Refused, not judged: once the link is gone, a retry puts it back.
      case Outcome::Link:
        ++counts.Left;
        ++counts.NotBack;
        break;
      case Outcome::Failed:
        if (!NameRefused(code)) ++counts.Left;
        ++counts.NotBack;
        break;
      default: ++counts.NotBack; break;
    }
    report(RestoreReport{line, outcome, code});
  };
  const auto handle = [&](const JournalLine& line) {
    const Restorer::Result result = restorer.Handle(*line.Entry);
    const bool notReached = result.Kind == Outcome::AlreadyBack && line.Number > lastChanged;
    tell(line, notReached ? Outcome::NotReached : result.Kind, result.Kind == Outcome::Failed ? result.Code : 0);
  };
  // Setting a directory's times comes after everything inside it, deepest first; of each
  // directory's line only where it stands is kept till then.
  struct HeldDirectory {
    std::uint64_t Offset;
    int Number, Depth;
  };
  const auto depthOf = [](const JournalLine& line) {
    return static_cast<int>(std::count(line.Entry->Path.begin(), line.Entry->Path.end(), '\\'));
  };
  std::vector<HeldDirectory> held;
  std::map<int, std::size_t, std::greater<>> depths;
  bool heldAll = true;
  {
    const std::unique_ptr<LineSource> source = open();
    JournalReader reader(*source);
    while (std::optional<JournalLine> line = reader.Next()) {
      if (!line->Entry) {
        tell(*line, Outcome::Damaged, 0);
      } else if (line->Entry->Path.ends_with('\\')) {
        const int depth = depthOf(*line);
        ++depths[depth];
        if (heldAll && held.size() < MaxHeldDirectories) {
          held.push_back({reader.LineOffset(), line->Number, depth});
        } else if (heldAll) {
          heldAll = false;
          std::vector<HeldDirectory>().swap(held);
        }
      } else {
        handle(*line);
      }
    }
  }
  if (depths.empty()) return counts;
  if (heldAll) {
    const std::unique_ptr<LineSource> source = open();
    JournalReader reader(*source);
    if (source->Seek(held.front().Offset)) {
      std::stable_sort(held.begin(), held.end(),
                       [](const HeldDirectory& a, const HeldDirectory& b) { return a.Depth > b.Depth; });
      for (const HeldDirectory& directory : held) {
        // The journal is the one just read: a line that reads otherwise now is damage.
        const std::optional<JournalLine> line = reader.LineAt(directory.Offset, directory.Number);
        if (line && line->Number == directory.Number && line->Entry && line->Entry->Path.ends_with('\\') &&
            depthOf(*line) == directory.Depth) {
          handle(*line);
        } else {
          tell(JournalLine{directory.Number, std::nullopt, "the line changed during the restore"}, Outcome::Damaged,
               0);
        }
      }
      return counts;
    }
  }
  // A pass for each depth: memory stays bounded whatever the journal holds.
  for (const auto& depth : depths) {
    const std::unique_ptr<LineSource> source = open();
    JournalReader reader(*source);
    while (const std::optional<JournalLine> line = reader.Next()) {
      if (line->Entry && line->Entry->Path.ends_with('\\') && depthOf(*line) == depth.first) handle(*line);
    }
  }
  return counts;
}

std::string JournalFileName(const FILETIME& moment) {
  std::string name = FormatTime(moment);
  // With a four-digit year these are the two colons of the time, which Windows does not allow in a
  // file name.
  name[13] = name[16] = '-';
  return name + ".txt";
}

bool IsJournalFileName(std::string_view name) {
  // The length is tested first, so the fixed positions exist. The colons are then put back and
  // ParseTime judges the rest, which turns away names that only look similar.
  if (name.size() != TimeLength + 4 || !name.ends_with(".txt") || name[13] != '-' || name[16] != '-') return false;
  std::string time(name.substr(0, TimeLength));
  time[13] = time[16] = ':';
  return ParseTime(time).has_value();
}

std::vector<std::string> JournalsToPrune(std::vector<JournalFileInfo> journals, const std::string& keep,
                                         std::size_t keepCount, std::uint64_t keepBytes) {
  std::sort(journals.begin(), journals.end(),
            [](const JournalFileInfo& a, const JournalFileInfo& b) { return a.Name < b.Name; });
  std::size_t count = journals.size();
  std::uint64_t bytes = 0;
  for (const JournalFileInfo& journal : journals) bytes += journal.Size;
  std::vector<std::string> pruned;
  // An empty one is a run killed before its first record: it changed nothing.
  for (const JournalFileInfo& journal : journals) {
    // Empty journals go whatever the limits say, and before the others, so that they do not use up
    // places in the count.
    if (journal.Size == 0 && journal.Name != keep) {
      pruned.push_back(journal.Name);
      --count;
    }
  }
  for (const JournalFileInfo& journal : journals) {
    // Asked anew before each removal, and both limits must hold. With sizes 60, 50 and 40 from the
    // oldest, a count of 2 and 100 bytes, the 60 goes; 2 files with 90 bytes remain and the loop
    // stops.
    if (count <= keepCount && bytes <= keepBytes) break;
    if (journal.Size == 0) continue;
    // The kept journal still counts toward both limits, so newer ones may go in its place, and
    // what remains can exceed `keepBytes` if it is large.
    if (journal.Name == keep) continue;
    pruned.push_back(journal.Name);
    --count;
    bytes -= journal.Size;
  }
  return pruned;
}

}  // namespace chronoset::journal
