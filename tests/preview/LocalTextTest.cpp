// The windows' times: the zone written beside a time is its date's offset, whatever fraction of a
// millisecond the time carries.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <optional>
#include <string>

#include "ui/window/WindowLook.h"

namespace {

TIME_ZONE_INFORMATION FixedZone(LONG bias) {
  TIME_ZONE_INFORMATION zone{};
  zone.Bias = bias;  // minutes west of UTC; no daylight time
  return zone;
}

TEST(LocalText, TheZoneIsTheOffsetWhateverTheFraction) {
  // 2024-02-01T21:05:06Z
  const std::int64_t second = 133'512'951'060'000'000;
  const struct {
    LONG Bias;
    const wchar_t* Zone;
  } zones[] = {{0, L" UTC+00:00"}, {-60, L" UTC+01:00"}, {-330, L" UTC+05:30"}, {300, L" UTC-05:00"}};
  for (const auto& zone : zones) {
    const TIME_ZONE_INFORMATION rules = FixedZone(zone.Bias);
    for (const std::int64_t fraction : {0, 1, 5'000, 9'999, 9'999'999}) {
      const std::wstring text = chronoset::ui::LocalTextIn(&rules, second + fraction);
      SCOPED_TRACE(testing::Message() << zone.Bias << " " << fraction);
      ASSERT_GE(text.size(), std::wcslen(zone.Zone));
      EXPECT_EQ(text.substr(text.size() - std::wcslen(zone.Zone)), zone.Zone);
    }
  }
  EXPECT_EQ(chronoset::ui::LocalTextIn(nullptr, std::nullopt), L"");
}

}  // namespace
