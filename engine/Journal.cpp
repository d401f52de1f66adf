#include "Journal.h"

#include <algorithm>

namespace chronoset::journal {

namespace {

constexpr std::uint64_t TicksPerSecond = 10'000'000;
constexpr std::uint64_t TicksPerDay = 86'400 * TicksPerSecond;
// Days from 1601-01-01 to 1970-01-01.
constexpr std::int64_t DaysTo1970 = 134'774;
// The coarsest step in which a Windows file system keeps a last-write time: FAT's two seconds.
constexpr std::uint64_t CoarsestStep = 2 * TicksPerSecond;
constexpr std::size_t TimeLength = 28;

std::uint64_t Ticks(const FILETIME& time) { return std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime; }
FILETIME FromTicks(std::uint64_t ticks) {
  return {static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)};
}

struct Civil {
  std::int64_t Year;
  unsigned Month, Day;
};

// Days since 1970-01-01 and back (the proleptic Gregorian calendar).
Civil CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(year - era * 400);
  const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

unsigned DaysInMonth(std::int64_t year, unsigned month) {
  static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

void PutDigits(char* at, std::uint64_t value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// Into exactly TimeLength characters.
void WriteTime(char* out, const FILETIME& time) {
  const std::uint64_t ticks = Ticks(time);
  const std::uint64_t days = ticks / TicksPerDay;
  std::uint64_t rest = ticks % TicksPerDay;
  const Civil civil = CivilFromDays(static_cast<std::int64_t>(days) - DaysTo1970);
  const std::uint64_t seconds = rest / TicksPerSecond;
  rest %= TicksPerSecond;
  PutDigits(out, static_cast<std::uint64_t>(civil.Year), 4);
  out[4] = '-';
  PutDigits(out + 5, civil.Month, 2);
  out[7] = '-';
  PutDigits(out + 8, civil.Day, 2);
  out[10] = 'T';
  PutDigits(out + 11, seconds / 3600, 2);
  out[13] = ':';
  PutDigits(out + 14, seconds / 60 % 60, 2);
  out[16] = ':';
  PutDigits(out + 17, seconds % 60, 2);
  out[19] = '.';
  PutDigits(out + 20, rest, 7);
  out[27] = 'Z';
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

// The time a run set that decides, the time it replaced and the time the file has now.
struct Deciding {
  FILETIME Set, Old, Stored;
};

std::optional<Deciding> DecidingTime(const JournalEntry& entry, const FILETIME& creation, const FILETIME& access,
                                     const FILETIME& write) {
  if (entry.Set.LastWrite) return Deciding{*entry.Set.LastWrite, entry.LastWrite, write};
  if (entry.Set.Creation) return Deciding{*entry.Set.Creation, entry.Creation, creation};
  if (entry.Set.LastAccess) return Deciding{*entry.Set.LastAccess, entry.LastAccess, access};
  return std::nullopt;
}

// `stored` is what a file system with the coarsest step keeps of `recorded`.
bool Near(const FILETIME& stored, const FILETIME& recorded) {
  const std::uint64_t s = Ticks(stored), r = Ticks(recorded);
  return s % CoarsestStep == 0 && (s > r ? s - r : r - s) < CoarsestStep;
}

constexpr int FileNotFound = 2, PathNotFound = 3;

}  // namespace

std::string FormatTime(const FILETIME& time) {
  std::string text(TimeLength, ' ');
  WriteTime(text.data(), time);
  return text;
}

std::optional<FILETIME> ParseTime(std::string_view text) {
  if (text.size() != TimeLength || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != '.' || text[27] != 'Z') {
    return std::nullopt;
  }
  const auto year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2),
             hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2),
             fraction = Digits(text, 20, 7);
  if (!year || !month || !day || !hour || !minute || !second || !fraction) return std::nullopt;
  if (*year < 1601 || *month < 1 || *month > 12 || *day < 1 ||
      *day > DaysInMonth(static_cast<std::int64_t>(*year), static_cast<unsigned>(*month)) || *hour > 23 ||
      *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  const std::int64_t days = DaysFromCivil(static_cast<std::int64_t>(*year), static_cast<unsigned>(*month),
                                          static_cast<unsigned>(*day)) + DaysTo1970;
  const std::uint64_t ticks = static_cast<std::uint64_t>(days) * TicksPerDay +
                              (*hour * 3600 + *minute * 60 + *second) * TicksPerSecond + *fraction;
  return FromTicks(ticks);
}

std::string WindowSwitches(const RunState& state, RunView& view) {
  std::string text = "\"/D:" + state.DateText + "\" \"/T:" + state.TimeText + "\"";
  if (view.IsChecked(Option::CheckRecurseSubDir)) text += " /S";
  if (view.IsChecked(Option::CheckCreateDate)) text += " /C";
  if (view.IsChecked(Option::CheckAccessDate)) text += " /A";
  return text;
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
  char time[TimeLength];
  const auto put = [&out, &time](const FILETIME& value) {
    out += '\t';
    WriteTime(time, value);
    out.append(time, TimeLength);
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

std::string FormatRestoredLine(const FILETIME& moment) {
  return std::string(RestoredMark) + '\t' + FormatTime(moment) + "\r\n";
}

void JournalWriter::Start(std::string& text) {
  JournalSink& sink = open_();
  const JournalHeader header = describe_();
  text += FormatHeaderLine(header);
  sink_ = &sink;
  // Below the run's directory every name comes from a listing, in its long form already: only
  // the directory itself, as typed, may need the platform's word.
  if (LongForm && !header.Directory.empty()) {
    rootGiven_ = header.Directory;
    if (rootGiven_.back() != '\\') rootGiven_ += '\\';
    rootLong_ = LongForm(rootGiven_);
  }
}

std::string JournalWriter::LongDirectory(const std::string& directory) const {
  if (!LongForm) return directory;
  if (!rootGiven_.empty() && directory.starts_with(rootGiven_)) return rootLong_ + directory.substr(rootGiven_.size());
  return LongForm(directory);
}

void JournalWriter::Record(const std::string& directory, const std::vector<TSearchRec>& files,
                           const std::vector<NewTimes>& planned) {
  const auto setsAny = [](const NewTimes& times) { return times.Creation || times.LastAccess || times.LastWrite; };
  if (std::none_of(planned.begin(), planned.end(), setsAny)) return;
  buffer_.clear();
  if (sink_ == nullptr) Start(buffer_);
  const std::string dir = LongDirectory(directory);
  std::string path;
  for (std::size_t i = 0; i < files.size() && i < planned.size(); ++i) {
    // What the run keeps as it is needs no record.
    if (!setsAny(planned[i])) continue;
    path.assign(dir).append(files[i].Name);
    AppendEntryLine(buffer_, path, files[i], planned[i]);
  }
  sink_->Append(buffer_);
}

void JournalWriter::WriteHeaderIfNone() {
  if (sink_ != nullptr) return;
  std::string text;
  Start(text);
  sink_->Append(text);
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
  if (rest.empty()) return false;
  for (const std::string_view part : Split(rest, '\\')) {
    if (!IsPlainComponent(part)) return false;
  }
  return true;
}

ParsedJournal ParseJournal(std::string_view text) {
  ParsedJournal journal;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::string_view> lines = Split(text, '\n');
  // What follows the last line end: nothing, or a line cut off.
  const std::string_view tail = lines.back();
  lines.pop_back();
  const auto stripped = [](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  };

  if (lines.empty()) {
    journal.HeaderDamage = text.empty() ? "it is empty" : "its first line has no line end";
    return journal;
  }
  const std::vector<std::string_view> head = Split(stripped(lines[0]), '\t');
  if (head[0] != Signature) {
    journal.HeaderDamage = "it is no journal of this program";
    return journal;
  }
  if (head.size() < 2 || head[1] != std::to_string(FormatVersion)) {
    journal.HeaderDamage = "its format version is not known";
    return journal;
  }
  std::optional<FILETIME> moment;
  if (head.size() != 7 || !(moment = ParseTime(head[3]))) {
    journal.HeaderDamage = "its first line is damaged";
    return journal;
  }
  journal.Header = JournalHeader{std::string(head[2]), *moment, std::string(head[4]), std::string(head[5]),
                                 std::string(head[6])};

  const auto damaged = [&journal](int number, std::string why) {
    journal.Lines.push_back(JournalLine{number, std::nullopt, std::move(why)});
  };
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const int number = static_cast<int>(i + 1);
    const std::string_view line = stripped(lines[i]);
    if (line.empty()) continue;
    const std::vector<std::string_view> fields = Split(line, '\t');
    if (fields[0] == RestoredMark) {
      if (fields.size() == 2 && ParseTime(fields[1])) {
        journal.Restored = true;
      } else {
        damaged(number, "damaged restore mark");
      }
      continue;
    }
    if (fields.size() != 7) {
      damaged(number, "damaged line (" + std::to_string(fields.size()) + " fields, not 7)");
      continue;
    }
    const std::optional<std::string> path = UnescapedPath(fields[0]);
    if (!path || !IsRestorablePath(*path)) {
      damaged(number, "not a full path of a file");
      continue;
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
    if (!timesRead) {
      damaged(number, "bad time");
    } else if (!entry.Set.Creation && !entry.Set.LastAccess && !entry.Set.LastWrite) {
      damaged(number, "the run set no time");
    } else {
      journal.Lines.push_back(JournalLine{number, std::move(entry), {}});
    }
  }
  if (!tail.empty()) damaged(static_cast<int>(lines.size() + 1), "line cut off (no line end)");
  return journal;
}

Verdict Decide(const JournalEntry& entry, const FILETIME& storedCreation, const FILETIME& storedAccess,
               const FILETIME& storedWrite) {
  const std::optional<Deciding> d = DecidingTime(entry, storedCreation, storedAccess, storedWrite);
  if (!d) return Verdict::ChangedSinceRun;
  if (d->Stored == d->Set) return Verdict::Restore;
  if (d->Stored == d->Old) return Verdict::AlreadyBack;
  // Where both round to what is stored, putting the old one back would change nothing.
  if (Near(d->Stored, d->Old)) return Verdict::AlreadyBack;
  if (Near(d->Stored, d->Set)) return Verdict::Restore;
  return Verdict::ChangedSinceRun;
}

RestoreCounts RestoreJournal(FileServices& files, const ParsedJournal& journal, bool listOnly,
                             const std::function<void(const RestoreReport&)>& report) {
  RestoreCounts counts;
  for (const JournalLine& line : journal.Lines) {
    const auto tell = [&](Outcome outcome, int code = 0) {
      if (outcome == Outcome::Restored || outcome == Outcome::WouldRestore) {
        ++counts.Restored;
      } else if (outcome == Outcome::AlreadyBack) {
        ++counts.AlreadyBack;
      } else {
        ++counts.NotBack;
      }
      report(RestoreReport{line, outcome, code});
    };
    if (!line.Entry) {
      tell(Outcome::Damaged);
      continue;
    }
    const JournalEntry& entry = *line.Entry;
    const HFile handle = files.OpenForUpdate(entry.Path);
    if (!IsValidHandle(handle)) {
      const int code = OpenErrorOf(handle);
      tell(code == FileNotFound || code == PathNotFound ? Outcome::Missing : Outcome::Failed, code);
      continue;
    }
    FILETIME creation, access, write;
    if (!files.GetFileTime(handle, &creation, &access, &write)) {
      files.CloseFileHandle(handle);
      tell(Outcome::Failed, UnknownError);
      continue;
    }
    const Verdict verdict = Decide(entry, creation, access, write);
    Outcome outcome = verdict == Verdict::AlreadyBack       ? Outcome::AlreadyBack
                      : verdict == Verdict::ChangedSinceRun ? Outcome::ChangedSinceRun
                      : listOnly                            ? Outcome::WouldRestore
                                                            : Outcome::Restored;
    if (outcome == Outcome::Restored &&
        !files.SetFileTime(handle, entry.Set.Creation ? &entry.Creation : nullptr,
                           entry.Set.LastAccess ? &entry.LastAccess : nullptr,
                           entry.Set.LastWrite ? &entry.LastWrite : nullptr)) {
      outcome = Outcome::Failed;
    }
    files.CloseFileHandle(handle);
    tell(outcome, outcome == Outcome::Failed ? UnknownError : 0);
  }
  return counts;
}

std::string JournalFileName(const FILETIME& moment) {
  std::string name = FormatTime(moment);
  name[13] = name[16] = '-';
  return name + ".txt";
}

bool IsJournalFileName(std::string_view name) {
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
  for (const JournalFileInfo& journal : journals) {
    if (count <= keepCount && bytes <= keepBytes) break;
    if (journal.Name == keep) continue;
    pruned.push_back(journal.Name);
    --count;
    bytes -= journal.Size;
  }
  return pruned;
}

}  // namespace chronoset::journal
