#include "console/TimeChoice.h"

#include "console/CounterpartSource.h"

namespace chronoset::console {

namespace {

enum class Role {
  Alone,         // the typed time: a shift cannot go with it
  ShiftedBy,     // a shift beside it moves the time it gives
  Shift,         // the shift itself, a source only where nothing else is given to move
};

// A new source is one more row; the rows' order is the order their conflicts are named in.
struct SourceRow {
  const char* Names;
  const char* What;
  Role Kind;
  bool (*Given)(const Switches&);
  TimeChoice (*Choice)(const Switches&);
};

const SourceRow Rows[] = {
    {"/D and /T", "a typed time", Role::Alone, [](const Switches& s) { return s.DateText || s.TimeText; },
     [](const Switches&) -> TimeChoice { return source::Typed{}; }},
    {"/R", "a reference file's time", Role::ShiftedBy, [](const Switches& s) { return s.ReferenceFile.has_value(); },
     [](const Switches& s) -> TimeChoice { return source::Reference{*s.ReferenceFile}; }},
    {"/O", "each file's own time moved", Role::Shift, [](const Switches& s) { return s.ShiftText.has_value(); },
     [](const Switches&) -> TimeChoice { return source::Shift{}; }},
    {"/F and /P", "each file's own date", Role::ShiftedBy,
     [](const Switches& s) { return s.FileDateText || s.NameLayoutText; },
     [](const Switches&) -> TimeChoice { return source::OwnDate{}; }},
    {"/M", "each entry's counterpart's times", Role::ShiftedBy, [](const Switches& s) { return s.MatchFrom.has_value(); },
     [](const Switches& s) -> TimeChoice {
       if (IsRecordPath(*s.MatchFrom)) return source::Record{*s.MatchFrom};
       return source::OtherTree{*s.MatchFrom};
     }},
};

}  // namespace

std::variant<TimeChoice, std::string> ChooseTime(const Switches& s) {
  bool shifted = false;
  for (const SourceRow& row : Rows) shifted = shifted || (row.Kind == Role::ShiftedBy && row.Given(s));
  const SourceRow* chosen = nullptr;
  for (const SourceRow& row : Rows) {
    if (!row.Given(s) || (row.Kind == Role::Shift && shifted)) continue;
    if (chosen != nullptr) {
      return std::string("The new time comes from one source: ") + chosen->Names + " (" + chosen->What +
             ") cannot go with " + row.Names + " (" + row.What + ")";
    }
    chosen = &row;
  }
  if (chosen == nullptr) return source::Typed{};
  return chosen->Choice(s);
}

bool GivesEachEntry(const TimeChoice& choice) {
  return std::holds_alternative<source::OwnDate>(choice) || std::holds_alternative<source::OtherTree>(choice) ||
         std::holds_alternative<source::Record>(choice);
}

std::string_view SourceWord(const TimeChoice& choice, std::string_view detail) {
  struct Word {
    std::string_view detail;
    std::string_view operator()(const source::Typed&) const { return "typed"; }
    std::string_view operator()(const source::Shift&) const { return "shift"; }
    std::string_view operator()(const source::Reference&) const { return "reference"; }
    std::string_view operator()(const source::OtherTree&) const { return "tree"; }
    std::string_view operator()(const source::Record&) const { return "record"; }
    std::string_view operator()(const source::OwnDate&) const {
      if (detail.starts_with("sidecar ")) return "sidecar";
      return detail.starts_with("from its name") ? "name" : "taken";
    }
  };
  return std::visit(Word{detail}, choice);
}

}  // namespace chronoset::console
