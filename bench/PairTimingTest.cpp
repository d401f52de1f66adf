#include "PairTiming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chronoset::bench {
namespace {

TEST(PairTiming, PairsAlternateAbbaAndRatiosArePairByPair) {
  std::string order;
  std::vector<int> runs;
  // Each loop reports seconds that depend on the run, so a ratio taken across pairs or from
  // medians would differ from the one of the pair.
  const Loop a{"a", [&](int run) { order += 'A'; runs.push_back(run); return 2.0 * (run + 1); }};
  const Loop b{"b", [&](int run) { order += 'B'; runs.push_back(run); return 1.0 * (run + 1); }};
  int reported = 0;

  const PairSeries series = RunPairs(4, a, b, [&](int pair, double, double) { EXPECT_EQ(pair, reported++); });

  EXPECT_EQ(order, "ABBAABBA");
  EXPECT_EQ(runs, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(series.A, (std::vector<double>{2, 8, 10, 16}));
  EXPECT_EQ(series.B, (std::vector<double>{2, 3, 6, 7}));
  EXPECT_EQ(series.Ratios, (std::vector<double>{1, 8.0 / 3, 10.0 / 6, 16.0 / 7}));
  EXPECT_EQ(reported, 4);
}

TEST(PairTiming, SpreadOfUnsortedValues) {
  struct Case {
    std::vector<double> Values;
    double Min, Median, Max;
  };
  const Case cases[] = {
      {{3, 1, 2}, 1, 2, 3},
      {{4, 1, 3, 2}, 1, 2.5, 4},
      {{5}, 5, 5, 5},
  };
  for (const Case& c : cases) {
    const Spread s = SpreadOf(c.Values);
    EXPECT_EQ(s.Min, c.Min);
    EXPECT_EQ(s.Median, c.Median);
    EXPECT_EQ(s.Max, c.Max);
  }
}

}  // namespace
}  // namespace chronoset::bench
