#include "Sidecar.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "Calendar.h"

namespace chronoset::sidecar {

namespace {

char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string FoldedText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Folded(c);
  return out;
}

bool EndsWithFolded(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && FoldedText(text.substr(text.size() - end.size())) == end;
}

std::size_t CodePoints(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

constexpr std::string_view Supplemental = ".supplemental-metadata";
// The export cuts a sidecar's name to this many characters before ".json" and its counter.
constexpr std::size_t ClippedLength = 46;
// What the export appends to an edited copy, in the languages it is used in.
constexpr std::array<std::string_view, 12> EditedSuffixes = {
    "-edited",    "-bearbeitet", "-modifié",  "-editado",    "-modificato", "-bewerkt",
    "-redigerad", "-redigeret",  "-redigert", "-muokattu",   "-edytowane",  "-upraveno"};

// "name(3)" -> "name", 3.
std::pair<std::string_view, int> WithoutCounter(std::string_view text) {
  if (text.size() < 3 || text.back() != ')') return {text, 0};
  const std::size_t open = text.rfind('(');
  if (open == std::string_view::npos || open + 2 >= text.size() || text.size() - open > 6) return {text, 0};
  int n = 0;
  for (std::size_t i = open + 1; i + 1 < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return {text, 0};
    n = n * 10 + (text[i] - '0');
  }
  return {text.substr(0, open), n};
}

std::pair<std::string_view, std::string_view> StemAndExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

std::vector<NameReading> ReadingsOf(std::string_view picture) {
  const std::pair<std::string_view, std::string_view> parts = StemAndExtension(picture);
  const std::string_view stem = parts.first, extension = parts.second;
  std::vector<NameReading> readings;
  const auto add = [&](std::string_view s, int counter) {
    for (const std::string_view suffix : EditedSuffixes) {
      if (EndsWithFolded(s, suffix)) {
        const std::string_view original = s.substr(0, s.size() - suffix.size());
        readings.push_back({FoldedText(original) + FoldedText(extension), FoldedText(original), counter});
      }
    }
    readings.push_back({FoldedText(s) + FoldedText(extension), FoldedText(s), counter});
  };
  add(stem, 0);
  const auto [plain, counter] = WithoutCounter(stem);
  if (counter > 0) add(plain, counter);
  return readings;
}

// Digits of a number as text or as a number; UTC seconds.
std::optional<std::int64_t> TimestampOf(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_object()) return std::nullopt;
  const auto stamp = it->find("timestamp");
  if (stamp == it->end()) return std::nullopt;
  if (stamp->is_number_integer()) return stamp->get<std::int64_t>();
  if (!stamp->is_string()) return std::nullopt;
  const std::string& text = stamp->get_ref<const std::string&>();
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// An XMP date: YYYY-MM-DD, with Thh:mm, :ss and a fraction, and Z or an offset.
std::optional<SidecarDate> ParseXmpDate(std::string_view text) {
  std::size_t pos = 0;
  const auto number = [&](std::size_t count, unsigned& value) {
    if (pos + count > text.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text[pos + i];
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    pos += count;
    return true;
  };
  const auto next = [&](char c) {
    if (pos < text.size() && text[pos] == c) return ++pos, true;
    return false;
  };
  SidecarDate d;
  unsigned year = 0;
  if (!number(4, year) || !next('-') || !number(2, d.Month) || !next('-') || !number(2, d.Day)) return std::nullopt;
  d.Year = static_cast<int>(year);
  if (!calendar::IsValidDate(d.Year, d.Month, d.Day)) return std::nullopt;
  if (pos == text.size()) {
    d.DateOnly = true;
    return d;
  }
  if (!next('T') || !number(2, d.Hour) || !next(':') || !number(2, d.Minute)) return std::nullopt;
  if (next(':')) {
    if (!number(2, d.Second)) return std::nullopt;
    if (next('.')) {
      std::size_t digits = 0;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Past 100 ns the digits say nothing the file system keeps.
        if (digits < 7) d.Fraction = d.Fraction * 10 + static_cast<std::uint32_t>(text[pos] - '0');
        ++digits;
        ++pos;
      }
      if (digits == 0) return std::nullopt;
      for (std::size_t i = digits; i < 7; ++i) d.Fraction *= 10;
    }
  }
  if (d.Hour > 23 || d.Minute > 59 || d.Second > 59) return std::nullopt;
  if (next('Z')) {
    d.OffsetMinutes = 0;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int sign = text[pos++] == '-' ? -1 : 1;
    unsigned h = 0, m = 0;
    if (!number(2, h) || !next(':') || !number(2, m) || h > 14 || m > 59) return std::nullopt;
    d.OffsetMinutes = sign * static_cast<int>(h * 60 + m);
  }
  if (pos != text.size()) return std::nullopt;
  return d;
}

// The value of `property` as an attribute (prop="v") or an element (<prop>v</prop>).
std::optional<std::string_view> XmpValue(std::string_view text, std::string_view property) {
  constexpr std::size_t maxValue = 64;
  for (std::size_t at = text.find(property); at != std::string_view::npos; at = text.find(property, at + 1)) {
    const char before = at == 0 ? ' ' : text[at - 1];
    std::size_t pos = at + property.size();
    if (before == '<') {
      if (pos >= text.size() || text[pos] != '>') continue;
      const std::size_t end = text.find('<', ++pos);
      if (end == std::string_view::npos || end - pos > maxValue) continue;
      std::string_view value = text.substr(pos, end - pos);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\n' || value.front() == '\r' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\n' || value.back() == '\r' || value.back() == '\t')) value.remove_suffix(1);
      return value;
    }
    if (before != ' ' && before != '\n' && before != '\r' && before != '\t') continue;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r')) ++pos;
    if (pos >= text.size() || text[pos] != '=') continue;
    ++pos;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r')) ++pos;
    if (pos >= text.size() || (text[pos] != '"' && text[pos] != '\'')) continue;
    const char quote = text[pos++];
    const std::size_t end = text.find(quote, pos);
    if (end == std::string_view::npos || end - pos > maxValue) continue;
    return text.substr(pos, end - pos);
  }
  return std::nullopt;
}

}  // namespace

JsonSidecar ReadJsonSidecar(std::string_view text) {
  JsonSidecar sidecar;
  if (text.size() > MaxSidecarBytes) {
    sidecar.Damaged = true;
    return sidecar;
  }
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) {
    sidecar.Damaged = true;
    return sidecar;
  }
  if (const auto title = json.find("title"); title != json.end() && title->is_string()) {
    sidecar.Title = title->get<std::string>();
  }
  std::optional<std::int64_t> seconds = TimestampOf(json, "photoTakenTime");
  // The export writes 0 where it knows no date taken.
  if (!seconds || *seconds == 0) seconds = TimestampOf(json, "creationTime");
  // Past the year 30000 no file time reaches, and the sum below would not fit.
  if (!seconds || *seconds <= 0 || *seconds > 900'000'000'000) return sidecar;
  const std::int64_t ticks = (*seconds + 11'644'473'600) * calendar::TicksPerSecond;
  const calendar::CivilTime t = calendar::CivilFromTicks(ticks);
  sidecar.Date = SidecarDate{t, 0, false};
  return sidecar;
}

std::optional<SidecarDate> ReadXmpSidecar(std::string_view text) {
  if (text.size() > MaxSidecarBytes) return std::nullopt;
  for (const std::string_view property : {"exif:DateTimeOriginal", "xmp:CreateDate", "photoshop:DateCreated"}) {
    if (const std::optional<std::string_view> value = XmpValue(text, property)) {
      if (const std::optional<SidecarDate> date = ParseXmpDate(*value)) return date;
    }
  }
  return std::nullopt;
}

std::string FormatSidecarDate(const SidecarDate& d) {
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", d.Year, d.Month, d.Day);
  std::string out = text;
  if (d.DateOnly) return out;
  std::snprintf(text, sizeof text, "T%02u:%02u:%02u", d.Hour, d.Minute, d.Second);
  out += text;
  if (d.Fraction != 0) {
    std::snprintf(text, sizeof text, ".%07u", d.Fraction);
    std::string fraction = text;
    while (fraction.back() == '0') fraction.pop_back();
    out += fraction;
  }
  if (d.OffsetMinutes) {
    if (*d.OffsetMinutes == 0) return out + "Z";
    const int m = *d.OffsetMinutes < 0 ? -*d.OffsetMinutes : *d.OffsetMinutes;
    std::snprintf(text, sizeof text, "%c%02d:%02d", *d.OffsetMinutes < 0 ? '-' : '+', m / 60, m % 60);
    out += text;
  }
  return out;
}

bool SidecarNames::IsSidecar(std::string_view name) {
  return EndsWithFolded(name, ".json") || EndsWithFolded(name, ".xmp");
}

SidecarNames::SidecarNames(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (EndsWithFolded(name, ".xmp")) {
      xmp_.push_back(name);
    } else if (EndsWithFolded(name, ".json")) {
      const std::string_view base = std::string_view(name).substr(0, name.size() - 5);
      const auto [key, counter] = WithoutCounter(base);
      json_.push_back({name, FoldedText(key), counter, CodePoints(key) >= ClippedLength});
    } else {
      pictures_.push_back(FoldedText(name));
    }
  }
  std::sort(pictures_.begin(), pictures_.end());
  std::sort(json_.begin(), json_.end(), [](const Json& a, const Json& b) { return a.Key < b.Key; });
}

std::vector<const SidecarNames::Json*> SidecarNames::Candidates(const std::vector<NameReading>& readings, int shape) const {
  std::vector<const Json*> found;
  const auto withKey = [this, &found](const std::string& key, int counter, bool clippedOnly) {
    const auto first = std::lower_bound(json_.begin(), json_.end(), key, [](const Json& j, const std::string& k) {
      return j.Key < k;
    });
    for (auto it = first; it != json_.end() && it->Key == key; ++it) {
      if (it->Counter == counter && (!clippedOnly || it->Clipped) &&
          std::find(found.begin(), found.end(), &*it) == found.end()) {
        found.push_back(&*it);
      }
    }
  };
  for (const NameReading& r : readings) {
    if (shape == 0) {
      withKey(r.Base, r.Counter, false);
      withKey(r.Base + std::string(Supplemental), r.Counter, false);
    } else if (shape == 1) {
      withKey(r.Stem, r.Counter, false);
      withKey(r.Stem + std::string(Supplemental), r.Counter, false);
    } else {
      // Cut within ".supplemental-metadata", or within the name at the export's length.
      const std::string whole = r.Base + std::string(Supplemental);
      for (std::size_t length = whole.size() - 1; length > 0; --length) {
        if ((static_cast<unsigned char>(whole[length]) & 0xC0) == 0x80) continue;
        const std::string key = whole.substr(0, length);
        if (length < r.Base.size() && CodePoints(key) < ClippedLength) break;
        if (length != r.Base.size()) withKey(key, r.Counter, length < r.Base.size());
      }
    }
  }
  return found;
}

SidecarMatch SidecarNames::Find(const std::string& picture,
                                const std::function<std::string(const std::string& sidecar)>& titleOf) const {
  const std::vector<NameReading> readings = ReadingsOf(picture);
  // The nearest shape that gives any decides: the whole name, the name without its extension,
  // the name as the export cut it.
  std::vector<const Json*> found;
  int shape = 0;
  for (; shape < 3; ++shape) {
    found = Candidates(readings, shape);
    if (!found.empty()) break;
  }
  // A shorter name may fit another picture as well: then it is no one's.
  if (found.size() == 1 && shape > 0) {
    const Json& j = *found.front();
    const std::string folded = FoldedText(picture);
    std::size_t shortest = j.Key.size();
    for (const NameReading& r : readings) shortest = std::min(shortest, r.Stem.size());
    const std::string prefix = j.Key.substr(0, shortest);
    for (auto it = std::lower_bound(pictures_.begin(), pictures_.end(), prefix);
         it != pictures_.end() && it->starts_with(prefix); ++it) {
      if (*it == folded) continue;
      const std::vector<NameReading> other = ReadingsOf(*it);
      const bool sameOriginal = std::any_of(other.begin(), other.end(), [&](const NameReading& o) {
        return std::any_of(readings.begin(), readings.end(), [&](const NameReading& r) { return r.Base == o.Base; });
      });
      const std::vector<const Json*> theirs = Candidates(other, shape);
      if (!sameOriginal && std::find(theirs.begin(), theirs.end(), &j) != theirs.end()) {
        return {std::nullopt, true, false, j.Name + " fits other pictures too"};
      }
    }
  }
  SidecarMatch match;
  match.Json = true;
  if (found.size() == 1) {
    match.Name = found.front()->Name;
    return match;
  }
  if (found.size() > 1) {
    std::sort(found.begin(), found.end(), [](const Json* a, const Json* b) { return a->Name < b->Name; });
    match.Missing = std::to_string(found.size()) + " sidecars: ";
    for (std::size_t i = 0; i < found.size() && i < 3; ++i) match.Missing += (i ? ", " : "") + found[i]->Name;
    if (found.size() > 3) match.Missing += ", ...";
    return match;
  }
  // An editor's XMP: the whole name's first, else the one without the extension.
  const std::string folded = FoldedText(picture);
  const std::string stem = FoldedText(StemAndExtension(picture).first);
  for (const std::string& wanted : {folded + ".xmp", stem + ".xmp"}) {
    for (const std::string& name : xmp_) {
      if (FoldedText(name) == wanted) return {name, false, false, {}};
    }
  }
  // Where no name fits: the JSON whose title names the picture, if exactly one does.
  if (titleOf) {
    std::vector<std::string> titled;
    for (const Json& j : json_) {
      const std::string title = FoldedText(titleOf(j.Name));
      if (std::any_of(readings.begin(), readings.end(), [&](const NameReading& r) { return r.Counter == 0 && r.Base == title; })) {
        titled.push_back(j.Name);
      }
    }
    if (titled.size() == 1) return {titled.front(), true, true, {}};
    if (titled.size() > 1) return {std::nullopt, true, true, std::to_string(titled.size()) + " sidecars name it in their title"};
  }
  return {std::nullopt, false, false, "no sidecar"};
}

}  // namespace chronoset::sidecar
