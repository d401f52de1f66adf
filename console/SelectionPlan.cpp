/*
 * Turns the switch texts that choose entries into the engine's Selection, or into a Refusal with
 * the wrong input and a hint. PlanSelection goes through name patterns, exclusions, entry kinds
 * and time bounds in that order and stops at the first fault, so one fault is told at a time.
 * ParseBound turns a bound's text into UTC ticks, with the zone's rules for local moments and the
 * run's start for ages. Nothing here touches the disk.
 */
#include "console/SelectionPlan.h"

#include <cctype>

namespace chronoset::console {

namespace {

// The items of a list as Windows' file dialogs write their filters; nullopt for an empty item.
std::optional<std::vector<std::string>> Items(const std::string& list) {
  // Items are kept as written, spaces included. "*.jpg;*.heic" gives two items, while "*.jpg;" and
  // an empty list both end in an empty item and are refused.
  std::vector<std::string> items;
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = list.find(';', from);
    items.push_back(list.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (items.back().find_first_not_of(' ') == std::string::npos) return std::nullopt;
    if (end == std::string::npos) return items;
    from = end + 1;
  }
}

bool IsNamePattern(const std::string& text) {
  // A backslash, slash or colon would make the text a path or a drive, not a name.
  return !text.empty() && text.find_first_of("\\/:") == std::string::npos;
}

}  // namespace

std::optional<Ticks> ParseBound(const std::string& text, ZoneRules& zone, Ticks nowUtc) {
  // A leading digit with neither - nor : marks an age, so "7d" goes this way and "2024-02-01"
  // falls through to the ISO forms.
  if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0])) && text.find_first_of("-:") == std::string::npos) {
    // An age is written without a sign; the + gives it the form of the signed offsets.
    const std::optional<Ticks> age = ParseShift("+" + text);
    if (!age) return std::nullopt;
    // An age beyond the calendar's start takes every time there is.
    return *age >= nowUtc ? 0 : nowUtc - *age;
  }
  Ticks local = 0;
  if (const std::optional<IsoDateTime> whole = ParseIsoDateTime(text)) {
    // The offset is how far local time is ahead of UTC, so it is subtracted: 21:05+01:00 becomes
    // 20:05 UTC. The zone's rules are not asked.
    if (whole->OffsetMinutes) return TicksOf(whole->Local) - *whole->OffsetMinutes * TicksPerMinute;
    local = TicksOf(whole->Local);
  } else if (const std::optional<CivilDate> date = ParseIsoDate(text)) {
    // A date alone stands for its local midnight, so /B:2024-02-01 leaves out that whole day and
    // /Y:2024-02-01 takes it in.
    local = DayNumber(*date) * TicksPerDay;
  } else {
    return std::nullopt;
  }
  // A local moment has the offset of its date; one the clocks skip names no moment.
  const std::optional<LocalResolution> utc = LocalToUtc(zone, local);
  if (!utc || utc->Kind == LocalKind::Skipped) return std::nullopt;
  return utc->Utc;
}

std::variant<Selection, Refusal> PlanSelection(const Switches& s, ZoneRules& zone, Ticks nowUtc) {
  Selection selection;
  const std::optional<std::vector<std::string>> patterns = Items(s.WildcardText);
  if (!patterns) return Refusal{{"Invalid Pattern-Input !" + Named(s.WildcardText), "A list of patterns has no empty item."}};
  for (const std::string& pattern : *patterns) {
    if (!IsNamePattern(pattern)) {
      return Refusal{{"Invalid Pattern-Input !" + Named(pattern),
                      "A pattern matches file names only: its directory part belongs in the directory argument."}};
    }
  }
  selection.Patterns = *patterns;

  if (s.ExcludeText) {
    const std::optional<std::vector<std::string>> excluded = Items(*s.ExcludeText);
    const auto refusal = [&](const std::string& item) {
      return Refusal{{"Invalid Exclusion-Input !" + Named(item),
                      "An exclusion is a name pattern; one that ends in \\ names directories: node_modules\\;*.tmp"}};
    };
    if (!excluded) return refusal(*s.ExcludeText);
    for (const std::string& item : *excluded) {
      // Items has refused empty items, so back() has a character to read. A lone backslash leaves
      // an empty pattern, which IsNamePattern refuses below.
      const bool directory = item.back() == '\\';
      const std::string pattern = directory ? item.substr(0, item.size() - 1) : item;
      if (!IsNamePattern(pattern)) return refusal(item);
      (directory ? selection.ExcludedDirectories : selection.ExcludedFiles).push_back(pattern);
    }
  }

  // /E:F files (the default), /E:D directories, /E:FD both; D may take the directories' pattern.
  std::string entries = s.EntriesText.value_or(s.NewestInside ? "D" : "F");
  std::optional<std::string> directoryPattern;
  // Split at the first colon, before the letters are put in upper case, so the pattern keeps its
  // case: "d:2024*" gives D and 2024*.
  if (const std::size_t colon = entries.find(':'); colon != std::string::npos) {
    directoryPattern = entries.substr(colon + 1);
    entries.resize(colon);
  }
  for (char& c : entries) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const bool files = entries == "F" || entries == "FD" || entries == "DF";
  const bool directories = entries == "D" || entries == "FD" || entries == "DF";
  // Also refuses a pattern after F alone and an empty one, as in "D:". The defaults F and D pass,
  // so EntriesText has a value wherever the refusal reads it.
  if ((!files && !directories) || (directoryPattern && (!directories || !IsNamePattern(*directoryPattern)))) {
    return Refusal{{"Invalid Entries-Input !" + Named(*s.EntriesText),
                    "F files, D directories, FD both; D and FD may take the directories' pattern: /E:D:2024*"}};
  }
  // Without /E the default under /I is D, so this is reached only with an /E that was given, and
  // EntriesText has a value.
  if (s.NewestInside && !directories) {
    return Refusal{{"Invalid Entries-Input !" + Named(*s.EntriesText), "/I sets directories: give /E:D or /E:FD."}};
  }
  // The patterns of /W were checked above all the same, so a bad one is refused even with /E:D.
  if (!files) selection.Patterns.clear();
  if (directories) selection.DirectoryPattern = directoryPattern.value_or("*");

  // The rows hold references, so a bound set in the loop lands in the selection itself. /B is
  // judged before /Y, and the two are not compared with each other.
  const struct {
    const std::optional<std::string>& Text;
    std::optional<Ticks>& Bound;
    const char* Name;
  } bounds[] = {{s.BeforeText, selection.Before, "Before"}, {s.SinceText, selection.NotBefore, "Since"}};
  for (const auto& bound : bounds) {
    if (!bound.Text) continue;
    bound.Bound = ParseBound(*bound.Text, zone, nowUtc);
    if (!bound.Bound) {
      return Refusal{{std::string("Invalid ") + bound.Name + "-Input !" + Named(*bound.Text),
                      "A moment in ISO 8601 (2024-02-01, 2024-02-01T21:05, with Z or +01:00), or an age: 7d, 12h, "
                      "1d12h, 30m."}};
    }
  }
  return selection;
}

}  // namespace chronoset::console
