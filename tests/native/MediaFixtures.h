// The metadata fixtures (tests/fixtures/media), built into the tests.
#pragma once

#include <cstddef>
#include <vector>

namespace chronoset::fixtures {

struct MediaFixture {
  const char* Name;
  const unsigned char* Data;
  std::size_t Size;
};
const std::vector<MediaFixture>& MediaFixtures();
// What the independent metadata tool read in each: "name<TAB>ISO date" a line, "-" for none.
extern const char* const ExpectedDates;

}  // namespace chronoset::fixtures
