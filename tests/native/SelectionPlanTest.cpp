// The console's selection switches: what each reads as, and what it refuses.
#include <gtest/gtest.h>

#include "console/SelectionPlan.h"

namespace chronoset::console {
namespace {

class BerlinZone : public ZoneRules {
 public:
  std::optional<ZoneRule> ForYear(int) override { return ZoneRule{-60, 0, -60, {0, 10, 0, 5, 3}, {0, 3, 0, 5, 2}}; }
  int CurrentOffsetMinutes() override { return 60; }
};

Ticks Utc(const char* iso) { return TicksOf(ParseIsoDateTime(iso)->Local); }

TEST(SelectionPlan, ReadsPatternsExclusionsEntriesAndBounds) {
  BerlinZone zone;
  const Ticks now = Utc("2024-06-10T12:00:00");
  Switches s;
  s.WildcardText = "*.jpg;*.heic";
  s.ExcludeText = "node_modules\\;*.tmp;.git\\";
  s.EntriesText = "fd:20?""?-*";  // split: "??-" is a trigraph
  s.BeforeText = "7d";
  s.SinceText = "2024-01-01";
  const auto planned = PlanSelection(s, zone, now);
  ASSERT_TRUE(std::holds_alternative<Selection>(planned));
  const Selection& selection = std::get<Selection>(planned);
  EXPECT_EQ(selection.Patterns, (std::vector<std::string>{"*.jpg", "*.heic"}));
  EXPECT_EQ(selection.ExcludedDirectories, (std::vector<std::string>{"node_modules", ".git"}));
  EXPECT_EQ(selection.ExcludedFiles, std::vector<std::string>{"*.tmp"});
  EXPECT_EQ(selection.DirectoryPattern, "20?""?-*");
  EXPECT_EQ(selection.Before, Utc("2024-06-03T12:00:00"));
  // Local midnight in winter: 23:00 UTC the day before.
  EXPECT_EQ(selection.NotBefore, Utc("2023-12-31T23:00:00"));

  Switches inside;
  inside.NewestInside = true;
  const Selection directories = std::get<Selection>(PlanSelection(inside, zone, now));
  EXPECT_FALSE(directories.TakesFiles());
  EXPECT_EQ(directories.DirectoryPattern, "*");
}

TEST(SelectionPlan, BoundsTakeEveryMomentFormAndRefuseTheRest) {
  BerlinZone zone;
  const Ticks now = Utc("2024-06-10T12:00:00");
  struct Case {
    const char* text;
    std::optional<Ticks> bound;
  } cases[] = {
      {"2024-06-01T09:30:00Z", Utc("2024-06-01T09:30:00")},
      {"2024-06-01T09:30:00+02:00", Utc("2024-06-01T07:30:00")},
      // Local, with the offset of that date (summer time).
      {"2024-06-01T09:30", Utc("2024-06-01T07:30:00")},
      {"12h", Utc("2024-06-10T00:00:00")},
      {"1d12h", Utc("2024-06-09T00:00:00")},
      {"9999999d", 0},
      // The hour the clocks skip, and what is no moment.
      {"2024-03-31T02:30", std::nullopt},
      {"7", std::nullopt},
      {"-7d", std::nullopt},
      {"yesterday", std::nullopt},
      {"2024-02-30", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseBound(c.text, zone, now), c.bound) << c.text;
}

TEST(SelectionPlan, RefusesWhatNamesNoEntries) {
  BerlinZone zone;
  struct Case {
    const char *wildcard, *exclude, *entries;
    bool newest;
    const char* first;
  } cases[] = {
      {"*.jpg;;*.heic", nullptr, nullptr, false, "Invalid Pattern-Input ! (*.jpg;;*.heic)"},
      {"*.jpg;..\\*.heic", nullptr, nullptr, false, "Invalid Pattern-Input ! (..\\*.heic)"},
      {"*.*", "a\\b\\", nullptr, false, "Invalid Exclusion-Input ! (a\\b\\)"},
      {"*.*", "\\", nullptr, false, "Invalid Exclusion-Input ! (\\)"},
      {"*.*", "*.tmp;", nullptr, false, "Invalid Exclusion-Input ! (*.tmp;)"},
      {"*.*", nullptr, "X", false, "Invalid Entries-Input ! (X)"},
      {"*.*", nullptr, "F:*", false, "Invalid Entries-Input ! (F:*)"},
      {"*.*", nullptr, "D:a\\b", false, "Invalid Entries-Input ! (D:a\\b)"},
      {"*.*", nullptr, "F", true, "Invalid Entries-Input ! (F)"},
  };
  for (const Case& c : cases) {
    Switches s;
    s.WildcardText = c.wildcard;
    if (c.exclude) s.ExcludeText = c.exclude;
    if (c.entries) s.EntriesText = c.entries;
    s.NewestInside = c.newest;
    const auto planned = PlanSelection(s, zone, 0);
    ASSERT_TRUE(std::holds_alternative<Refusal>(planned)) << c.first;
    EXPECT_EQ(std::get<Refusal>(planned).Lines.at(0), c.first);
  }
}

}  // namespace
}  // namespace chronoset::console
