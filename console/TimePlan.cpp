#include "console/TimePlan.h"

namespace chronoset::console {

namespace {

// Midnight of the value's day: the time part is dropped, as `TicksOfTime` drops the date, so the
// two results can be added without counting anything twice.
Ticks TicksOfDate(TDateTime value) {
  const DateParts p = SplitDateTime(value);
  return DayNumber({p.Year, p.Month, p.Day}) * TicksPerDay;
}

Ticks TicksOfTime(TDateTime value) {
  const DateParts p = SplitDateTime(value);
  return ((p.Hour * 60 + p.Minute) * 60 + p.Second) * TicksPerSecond + p.Milliseconds * Ticks{10'000};
}

// Every time the console gives follows the one rule of what a file can hold.
bool IsFileTime(Ticks utc) { return utc > 0 && utc <= LastFileTicks; }

Ticks Now(const DateTimeText<Edition32>& text) {
  return TicksOfDate(text.CurrentLocalDate()) + TicksOfTime(text.CurrentLocalTime());
}

Refusal OutOfRange(const std::string& typed) {
  return Refusal{{"Invalid Date-Input !" + Named(typed),
                  "A file's time lies between 1601-01-01 and 30827-12-31 (UTC)."}};
}

}  // namespace

std::string Named(const std::string& value) {
  // An empty value counts as blank too, since the search finds nothing in either case. The result
  // starts with a space, so callers append it directly to their message.
  const bool blank = value.find_first_not_of(' ') == std::string::npos;
  return " (" + (blank ? "\"" + value + "\"" : value) + ")";
}

namespace {

using Planned = std::variant<TimePlan, Refusal>;

Planned PlanReference(TimePlan plan, const ReferenceReader& readReference,
                      const std::function<std::string(int code)>& reasonText) {
  const std::string& file = std::get<source::Reference>(plan.Source).File;
  const std::variant<FILETIME, int> read = readReference(file);
  if (const int* code = std::get_if<int>(&read)) {
    return Refusal{{"Invalid Reference-Input !" + Named(file), reasonText(*code)}};
  }
  Ticks moved = 0;
  if (__builtin_add_overflow(TicksOf(std::get<FILETIME>(read)), plan.Shift, &moved) || moved <= 0 ||
      moved > LastFileTicks) {
    return Refusal{{"Invalid Offset-Input !" + Named(plan.ShiftText),
                    "The reference file's time moved by it is not one the platform holds."}};
  }
  plan.FixedUtc = moved;
  return plan;
}

// /F's sources in their order of preference: sidecar first or alone, then taken, name or both.
Planned PlanOwnDate(TimePlan plan, const Switches& s) {
  std::string source = s.FileDateText.value_or("name");
  constexpr std::string_view sidecar = "sidecar";
  if (source == sidecar || source.starts_with("sidecar,")) {
    plan.SidecarFirst = true;
    source.erase(0, std::min(source.size(), sidecar.size() + 1));
  }
  if (const std::size_t local = source.find("taken:local"); local != std::string::npos) {
    plan.MovieHeaderLocal = true;
    source.erase(local + 5, 6);
  }
  if (source.empty() && plan.SidecarFirst) {
    plan.FromFile = FileDate::None;
  } else if (source == "name") {
    plan.FromFile = FileDate::Name;
  } else if (source == "taken") {
    plan.FromFile = FileDate::Taken;
  } else if (source == "taken,name") {
    plan.FromFile = FileDate::TakenThenName;
  } else {
    return Refusal{{"Invalid Source-Input !" + Named(*s.FileDateText),
                    "/F takes name, taken or taken,name, with sidecar before them or alone; taken:local reads a "
                    "movie header's time as local time."}};
  }
  if (s.NameLayoutText) {
    plan.Layout = NameLayout::Parse(*s.NameLayoutText);
    if (!plan.Layout) {
      return Refusal{{"Invalid Layout-Input !" + Named(*s.NameLayoutText),
                      "A layout has yyyy, MM and dd once each, and HH, mm and ss at most once, HH with mm or ss."}};
    }
  }
  plan.TodaysOffset = s.TodaysOffset;
  return plan;
}

// /D and /T, each missing part from now, as the system's settings or ISO 8601 write them.
Planned PlanTyped(TimePlan plan, const Switches& s, const DateTimeText<Edition32>& text, ZoneRules& zone) {
  const Ticks now = Now(text);
  Ticks date = now - MomentOf(now).TimeOfDay;
  Ticks time = MomentOf(now).TimeOfDay;
  if (s.DateText) {
    if (const std::optional<IsoDateTime> whole = ParseIsoDateTime(*s.DateText)) {
      if (s.TimeText) return Refusal{{"Invalid Time-Input !" + Named(*s.TimeText), "/D gives the time already."}};
      if (whole->OffsetMinutes) {
        if (s.TodaysOffset) {
          return Refusal{{"Invalid Date-Input !" + Named(*s.DateText),
                          "/Z and the moment's own offset say different things."}};
        }
        plan.FixedUtc = TicksOf(whole->Local) - *whole->OffsetMinutes * TicksPerMinute;
        if (!IsFileTime(*plan.FixedUtc)) return OutOfRange(*s.DateText);
        return plan;
      }
      date = DayNumber(whole->Local.Date) * TicksPerDay;
      time = whole->Local.TimeOfDay;
    } else if (const std::optional<CivilDate> iso = ParseIsoDate(*s.DateText)) {
      date = DayNumber(*iso) * TicksPerDay;
    } else {
      try {
        date = TicksOfDate(text.DateTextToValue(*s.DateText));
      } catch (const EConvertError&) {
        return Refusal{{"Invalid Date-Input !" + Named(*s.DateText)}};
      }
    }
  }
  if (s.TimeText) {
    if (const std::optional<Ticks> iso = ParseIsoTime(*s.TimeText)) {
      time = *iso;
    } else {
      try {
        time = TicksOfTime(text.TimeTextToValue(*s.TimeText));
      } catch (const EConvertError&) {
        return Refusal{{"Invalid Time-Input !" + Named(*s.TimeText)}};
      }
    }
  }
  const Ticks local = date + time;
  const std::string typedDate = s.DateText.value_or(FormatIso(date, 0).substr(0, 10));
  if (!IsFileTime(local)) return OutOfRange(typedDate);
  if (s.TodaysOffset) {
    plan.FixedUtc = local - zone.CurrentOffsetMinutes() * TicksPerMinute;
    if (!IsFileTime(*plan.FixedUtc)) return OutOfRange(typedDate);
    return plan;
  }
  const std::optional<LocalResolution> utc = LocalToUtc(zone, local);
  std::string typed = FormatIso(local, 0);
  typed.pop_back();  // the "Z": it is a local time
  if (!utc) {
    return Refusal{{"Invalid Date-Input !" + Named(typedDate),
                    "The system's time-zone rules for " + std::to_string(MomentOf(local).Date.Year) +
                        " cannot be read."}};
  }
  if (utc->Kind == LocalKind::Skipped) {
    return Refusal{{"Invalid Time-Input ! (" + typed + ")",
                    "That local time does not exist: the clocks go forward past it on that day."}};
  }
  if (utc->Kind == LocalKind::Repeated) {
    plan.Notes.push_back("Note: " + typed + " occurs twice on that day; the first one, " +
                         FormatIso(local, utc->OffsetMinutes) + ", is taken (the second is " +
                         FormatIso(local, utc->SecondOffsetMinutes) + ").");
  }
  plan.FixedUtc = utc->Utc;
  if (!IsFileTime(*plan.FixedUtc)) return OutOfRange(typedDate);
  return plan;
}

}  // namespace

std::variant<TimePlan, Refusal> PlanTimes(const Switches& s, const DateTimeText<Edition32>& text, ZoneRules& zone,
                                          const ReferenceReader& readReference,
                                          const std::function<std::string(int code)>& reasonText) {
  std::variant<TimeChoice, std::string> chosen = ChooseTime(s);
  if (const std::string* conflict = std::get_if<std::string>(&chosen)) return Refusal{{*conflict}};
  TimePlan plan;
  plan.Source = std::move(std::get<TimeChoice>(chosen));
  plan.Write = !s.KeepWriteTime;
  plan.NewestInside = s.NewestInside;
  plan.Creation = s.CopyCreation;
  plan.Access = s.CopyAccess;

  // A shift moves whatever time the source gives: a camera's clock that was off.
  if (s.ShiftText) {
    const std::optional<Ticks> shift = ParseShift(*s.ShiftText);
    if (!shift) return Refusal{{"Invalid Offset-Input !" + Named(*s.ShiftText)}};
    plan.Shift = *shift;
    plan.ShiftText = *s.ShiftText;
  }
  if (std::holds_alternative<source::Reference>(plan.Source)) {
    return PlanReference(std::move(plan), readReference, reasonText);
  }
  if (std::holds_alternative<source::OtherTree>(plan.Source) || std::holds_alternative<source::Record>(plan.Source)) {
    plan.FromCounterparts = true;
    return plan;
  }
  if (std::holds_alternative<source::OwnDate>(plan.Source)) return PlanOwnDate(std::move(plan), s);
  if (std::holds_alternative<source::Shift>(plan.Source)) return plan;
  return PlanTyped(std::move(plan), s, text, zone);
}

std::optional<Refusal> CheckNames(const Switches& s) {
  if (s.WildcardText.find_first_of("\\/:") != std::string::npos) {
    return Refusal{{"Invalid Pattern-Input !" + Named(s.WildcardText),
                    "A pattern matches file names only: its directory part belongs in the directory argument."}};
  }
  // A directory that was not given passes; only one given as empty or spaces is refused.
  if (s.Directory && s.Directory->find_first_not_of(' ') == std::string::npos) {
    return Refusal{{"Invalid Path-Input !" + Named(*s.Directory)}};
  }
  return std::nullopt;
}

}  // namespace chronoset::console
