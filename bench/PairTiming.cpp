/*
 * Times two loops in pairs and turns the seconds into a text summary. RunPairs swaps which loop
 * goes first from one pair to the next and keeps both times with their ratio. SummaryOf reduces
 * each of the three series through SpreadOf and prints a row for it with Line.
 */
#include "PairTiming.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace chronoset::bench {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Spread SpreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // An even count has no middle value, so the two around the middle are averaged: 1, 2, 3, 4 gives
  // (2 + 3) / 2 = 2.5.
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {values.front(), median, values.back()};
}

PairSeries RunPairs(int pairs, const Loop& a, const Loop& b,
                    const std::function<void(int pair, double a, double b)>& report) {
  PairSeries series;
  // Counts the runs of both loops together: pair 1 hands run 2 to b and run 3 to a.
  int run = 0;
  for (int pair = 0; pair < pairs; ++pair) {
    double aSeconds = 0, bSeconds = 0;
    if (pair % 2 == 0) {
      aSeconds = a.Run(run++);
      bSeconds = b.Run(run++);
    } else {
      bSeconds = b.Run(run++);
      aSeconds = a.Run(run++);
    }
    series.A.push_back(aSeconds);
    series.B.push_back(bSeconds);
    series.Ratios.push_back(aSeconds / bSeconds);
    if (report) report(pair, aSeconds, bSeconds);
  }
  return series;
}

namespace {

std::string Line(const char* label, const Spread& s, const char* unit, long files) {
  char text[256];
  int length = std::snprintf(text, sizeof text, "  %-10s min %8.3f%s  median %8.3f%s  max %8.3f%s", label, s.Min,
                             unit, s.Median, unit, s.Max, unit);
  // The median is a divisor here. A row that was cut returns the length it would have had, and
  // text + length would then point past the buffer.
  if (files > 0 && s.Median > 0 && length > 0 && length < static_cast<int>(sizeof text)) {
    std::snprintf(text + length, sizeof text - length, "  %9.0f files/s at the median", files / s.Median);
  }
  return std::string(text) + "\n";
}

}  // namespace

std::string SummaryOf(const Loop& a, const Loop& b, const PairSeries& series, long files) {
  std::string text = "A = " + a.Name + "\nB = " + b.Name + "\n";
  text += "over " + std::to_string(series.Ratios.size()) + " pairs:\n";
  text += Line("A", SpreadOf(series.A), " s", files);
  text += Line("B", SpreadOf(series.B), " s", files);
  text += Line("A/B", SpreadOf(series.Ratios), "  ", 0);
  return text;
}

}  // namespace chronoset::bench
