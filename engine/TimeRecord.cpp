#include "TimeRecord.h"

#include <array>

#include <nlohmann/json.hpp>

#include "Calendar.h"

namespace chronoset {

namespace {

constexpr std::array<std::string_view, 14> Columns = {
    "version",   "path",      "relative",     "kind",       "outcome",   "code",         "reason",
    "source",    "old_write", "old_creation", "old_access", "new_write", "new_creation", "new_access"};
enum Column { Version = 0, Relative = 2, Kind = 3, OldWrite = 8, OldCreation = 9, OldAccess = 10 };

constexpr std::string_view Bom = "\xEF\xBB\xBF";
// A JSON line longer than this is damage, not a row.
constexpr std::size_t MaxJsonLineBytes = 1 << 16;

// The fields a row gives the index; text where they are not as the format has them.
struct Row {
  std::string_view Relative, Kind, Write, Creation, Access;
};

std::string AddRow(OtherTree& tree, const Row& row) {
  const std::string_view r = row.Relative;
  if (r.empty() || r.front() == '\\' || r.back() == '\\' || r.find('/') != std::string_view::npos) {
    return "its relative path is not one (" + std::string(r.substr(0, 200)) + ")";
  }
  if (row.Kind != "file" && row.Kind != "directory") return "its kind is neither file nor directory";
  CounterpartTimes times;
  const std::pair<std::string_view, FILETIME*> fields[] = {
      {row.Write, &times.LastWrite}, {row.Creation, &times.Creation}, {row.Access, &times.LastAccess}};
  for (const auto& [text, time] : fields) {
    if (text.empty()) continue;
    const std::optional<std::int64_t> ticks = ReadRecordTime(text);
    if (!ticks) return "a time is not one (" + std::string(text.substr(0, 40)) + ")";
    *time = FileTimeOf(*ticks);
  }
  tree.Add(r, row.Kind == "directory", times);
  return {};
}

std::string LineOf(std::size_t line) { return "line " + std::to_string(line) + ": "; }

std::size_t LinesIn(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += c == '\n';
  return count;
}

void ReadCsv(std::string_view text, RecordReading& reading, std::unique_ptr<OtherTree> tree) {
  std::size_t pos = 0;
  const CsvRow header = ReadCsvRow(text, pos);
  if (header.Damaged || header.Fields.size() != Columns.size() ||
      !std::equal(Columns.begin(), Columns.end(), header.Fields.begin())) {
    reading.Refused = "its first line is not the header of a report";
    return;
  }
  std::size_t line = 2;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const CsvRow row = ReadCsvRow(text, pos);
    const std::size_t at = line;
    line += LinesIn(text.substr(start, pos - start));
    if (!row.Damaged && row.Fields.size() == 1 && row.Fields[0].empty()) continue;
    // Another version may have other columns: its number is what to say.
    if (!row.Damaged && row.Fields[Version] != std::to_string(RecordVersion)) {
      reading.PassedOver.push_back(LineOf(at) + "version " + row.Fields[Version].substr(0, 20) + ", not " +
                                   std::to_string(RecordVersion));
      continue;
    }
    if (row.Damaged || row.Fields.size() != Columns.size()) {
      reading.PassedOver.push_back(LineOf(at) + "not a row of the report's columns");
      continue;
    }
    const std::string why = AddRow(*tree, {row.Fields[Relative], row.Fields[Kind], row.Fields[OldWrite],
                                           row.Fields[OldCreation], row.Fields[OldAccess]});
    if (!why.empty()) reading.PassedOver.push_back(LineOf(at) + why);
  }
  tree->Seal();
  reading.Entries = std::move(tree);
}

void ReadJsonLines(std::string_view text, RecordReading& reading, std::unique_ptr<OtherTree> tree) {
  std::size_t line = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    ++line;
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view content = text.substr(pos, end - pos);
    pos = end + 1;
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    if (content.find_first_not_of(" \t") == std::string_view::npos) continue;
    const nlohmann::json row = content.size() > MaxJsonLineBytes
                                   ? nlohmann::json(nlohmann::json::value_t::discarded)
                                   : nlohmann::json::parse(content, nullptr, false);
    if (!row.is_object()) {
      reading.PassedOver.push_back(LineOf(line) + "not a JSON object");
      continue;
    }
    const auto version = row.find("version");
    if (version == row.end() || !version->is_number_integer() || *version != RecordVersion) {
      reading.PassedOver.push_back(LineOf(line) + "version " + (version == row.end() ? "missing" : version->dump().substr(0, 20)) +
                                   ", not " + std::to_string(RecordVersion));
      continue;
    }
    // A key that is missing or of another type is damage; a null time is one not set.
    const auto field = [&row](const char* key, bool nullable) -> std::optional<std::string_view> {
      const auto it = row.find(key);
      if (it == row.end()) return std::nullopt;
      if (it->is_null() && nullable) return std::string_view();
      if (!it->is_string()) return std::nullopt;
      return std::string_view(it->get_ref<const std::string&>());
    };
    const auto relative = field("relative", false), kind = field("kind", false), write = field("old_write", true),
               creation = field("old_creation", true), access = field("old_access", true);
    if (!relative || !kind || !write || !creation || !access) {
      reading.PassedOver.push_back(LineOf(line) + "a key is missing or not of its type");
      continue;
    }
    const std::string why = AddRow(*tree, {*relative, *kind, *write, *creation, *access});
    if (!why.empty()) reading.PassedOver.push_back(LineOf(line) + why);
  }
  tree->Seal();
  reading.Entries = std::move(tree);
}

}  // namespace

CsvRow ReadCsvRow(std::string_view text, std::size_t& pos) {
  enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };
  CsvRow row;
  std::string field;
  State state = State::FieldStart;
  // Damage ends at the first line end: an open quote must not take the rows after it.
  const std::size_t start = pos;
  const auto damaged = [&] {
    const std::size_t end = text.find('\n', start);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    row.Fields.clear();
    row.Damaged = true;
    return row;
  };
  const auto push = [&] {
    if (row.Fields.size() == MaxCsvFields) return false;
    row.Fields.push_back(std::move(field));
    field.clear();
    return true;
  };
  while (pos < text.size()) {
    const char c = text[pos];
    const bool lineEnd = c == '\n' || (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n');
    if (state != State::Quoted && lineEnd) {
      pos += c == '\r' ? 2 : 1;
      if (!push()) return damaged();
      return row;
    }
    ++pos;
    switch (state) {
      case State::FieldStart:
      case State::Unquoted:
        if (c == ',') {
          if (!push()) return damaged();
          state = State::FieldStart;
        } else if (c == '"') {
          // A quote inside an unquoted field breaks the rules.
          if (state == State::Unquoted) return damaged();
          state = State::Quoted;
        } else {
          field += c;
          state = State::Unquoted;
        }
        break;
      case State::Quoted:
        if (c == '"') state = State::QuoteInQuoted;
        else field += c;
        break;
      case State::QuoteInQuoted:
        if (c == '"') {
          field += '"';
          state = State::Quoted;
        } else if (c == ',') {
          if (!push()) return damaged();
          state = State::FieldStart;
        } else {
          return damaged();
        }
        break;
    }
    if (field.size() > MaxCsvFieldBytes) return damaged();
  }
  // The text ends inside a quoted field: the row is cut.
  if (state == State::Quoted || !push()) return damaged();
  return row;
}

std::optional<std::int64_t> ReadRecordTime(std::string_view text) {
  std::size_t pos = 0;
  const auto digits = [&](std::size_t count, int& value) {
    if (pos + count > text.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text[pos + i];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    pos += count;
    return true;
  };
  const auto expect = [&](char c) { return pos < text.size() && text[pos++] == c; };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!text.empty() && text[0] == '+') {
    // The expanded form: five digits or more, as far as FILETIME reaches.
    ++pos;
    std::size_t count = 0;
    while (pos + count < text.size() && text[pos + count] >= '0' && text[pos + count] <= '9') ++count;
    if (count != 5 || !digits(count, year)) return std::nullopt;
  } else if (!digits(4, year)) {
    return std::nullopt;
  }
  if (!expect('-') || !digits(2, month) || !expect('-') || !digits(2, day) || !expect('T') || !digits(2, hour) ||
      !expect(':') || !digits(2, minute) || !expect(':') || !digits(2, second)) {
    return std::nullopt;
  }
  std::uint32_t fraction = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    int value = 0;
    if (!digits(7, value)) return std::nullopt;
    fraction = static_cast<std::uint32_t>(value);
  }
  if (!expect('Z') || pos != text.size()) return std::nullopt;
  const std::optional<std::int64_t> ticks = calendar::TicksFromCivil(
      {year, static_cast<unsigned>(month), static_cast<unsigned>(day), static_cast<unsigned>(hour),
       static_cast<unsigned>(minute), static_cast<unsigned>(second), fraction});
  // 0 would tell the platform to keep the time, and it turns none past 30827 into a date.
  if (!ticks || *ticks <= 0 || *ticks > calendar::LastFileTicks) return std::nullopt;
  return ticks;
}

RecordReading ReadTimeRecord(std::string_view text, RecordFormat format,
                             const std::function<std::string(std::string_view)>& upperCase) {
  RecordReading reading;
  if (text.size() > MaxRecordBytes) {
    reading.Refused = "it is larger than " + std::to_string(MaxRecordBytes >> 20) + " MB";
    return reading;
  }
  if (text.starts_with(Bom)) text.remove_prefix(Bom.size());
  auto tree = std::make_unique<OtherTree>(upperCase);
  if (format == RecordFormat::Csv) {
    ReadCsv(text, reading, std::move(tree));
  } else {
    ReadJsonLines(text, reading, std::move(tree));
  }
  return reading;
}

}  // namespace chronoset
