// Two loops timed against each other pair by pair, in the order A B, B A, A B, ...: neither
// always runs first, right after the tree was built or right after the other one.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace chronoset::bench {

double Now();

struct Spread {
  double Min = 0, Median = 0, Max = 0;
};
Spread SpreadOf(std::vector<double> values);

// One run of a loop: given the run's number over the whole series, it returns the seconds it
// measured itself, so a loop may leave out what it does before and after the part that counts.
struct Loop {
  std::string Name;
  std::function<double(int run)> Run;
};

struct PairSeries {
  std::vector<double> A, B;
  std::vector<double> Ratios;  // A / B of each pair
};

// `report` hears of every pair as it ends.
PairSeries RunPairs(int pairs, const Loop& a, const Loop& b,
                    const std::function<void(int pair, double a, double b)>& report = {});

// Min, median and max of each loop and of the ratios; files per second where files > 0.
std::string SummaryOf(const Loop& a, const Loop& b, const PairSeries& series, long files);

}  // namespace chronoset::bench
