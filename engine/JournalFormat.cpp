#include "JournalFormat.h"

#include <algorithm>

#include "Calendar.h"

namespace chronoset::journal {

namespace {

constexpr std::size_t LongestTime = TimeLength + 2;

// Unsigned: every FILETIME has a text, the ones past the calendar's end too.
std::uint64_t Ticks(const FILETIME& time) { return static_cast<std::uint64_t>(TicksOf(time)); }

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

std::optional<std::uint64_t> Digits(std::string_view text, std::size_t at, std::size_t count) {
  std::uint64_t value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  return value;
}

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

// '%' and two hex digits, as both the journal and the console's view of it write a byte.
void AppendEscaped(std::string& out, unsigned char byte) {
  static constexpr char hex[] = "0123456789ABCDEF";
  out += '%';
  out += hex[byte >> 4];
  out += hex[byte & 15];
}

void AppendEscapedPath(std::string& out, std::string_view path) {
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || c == '%') {
      AppendEscaped(out, byte);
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
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const char c = static_cast<char>(high * 16 + low);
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
  return part.find_first_of(":/") == std::string_view::npos;
}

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
  for (const std::string& field : {Plain(header.Program), FormatTime(header.Moment), Plain(header.Directory),
                                   Plain(header.Pattern), Plain(header.Switches)}) {
    line += '\t';
    line += field;
  }
  line += "\r\n";
  return line;
}

void AppendEntryLine(std::string& out, const std::string& path, const TSearchRec& old, const NewTimes& set) {
  char time[LongestTime];
  const auto put = [&out, &time](const FILETIME& value) {
    out += '\t';
    out.append(time, WriteTime(time, value));
  };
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

std::string Shown(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  const auto escape = [&shown](unsigned char byte) { AppendEscaped(shown, byte); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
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
bool IsRestorablePath(std::string_view path) {
  if (path.find('\0') != std::string_view::npos || !IsValidUtf8(path)) return false;
  std::string_view rest;
  if (path.size() >= 3 && IsLetter(path[0]) && path[1] == ':' && path[2] == '\\') {
    rest = path.substr(3);
  } else if (path.starts_with("\\\\")) {
    // Server and share, then the rest; "\\?\" and "\\.\" are no server.
    const std::vector<std::string_view> parts = Split(path.substr(2), '\\');
    if (parts.size() < 3 || !IsPlainComponent(parts[0]) || !IsPlainComponent(parts[1]) || parts[0] == "?") {
      return false;
    }
    rest = path.substr(2 + parts[0].size() + 1 + parts[1].size() + 1);
  } else {
    return false;
  }
  // A directory's mark; the root itself is none this program sets.
  if (rest.ends_with('\\')) rest.remove_suffix(1);
  if (rest.empty()) return false;
  for (const std::string_view part : Split(rest, '\\')) {
    if (!IsPlainComponent(part)) return false;
  }
  return true;
}

bool TextLines::Next(std::string& line, bool& ended) {
  if (text_.empty()) return false;
  const std::size_t end = text_.find('\n');
  std::string_view taken = text_.substr(0, end);
  ended = end != std::string_view::npos;
  text_.remove_prefix(ended ? end + 1 : text_.size());
  if (ended && !taken.empty() && taken.back() == '\r') taken.remove_suffix(1);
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
  if (line_.starts_with("\xEF\xBB\xBF")) line_.erase(0, 3);
  if (!ended) {
    headerDamage_ = "its first line has no line end";
    return;
  }
  const std::vector<std::string_view> head = Split(line_, '\t');
  if (head[0] != Signature) {
    headerDamage_ = "it is no journal of this program";
    return;
  }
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

}  // namespace chronoset::journal
