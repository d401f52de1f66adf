#include "StoredTimes.h"

#include <string>

#include "ChangeRun.h"

namespace chronoset {

namespace {

constexpr std::uint64_t TicksPerSecond = 10'000'000, TicksPerDay = 86'400 * TicksPerSecond;
constexpr std::uint64_t TwoSeconds = 2 * TicksPerSecond, TenMilliseconds = 100'000;

// Unsigned: a volume may hold any count, the ones past the signed end too.
std::uint64_t Ticks(const FILETIME& time) { return static_cast<std::uint64_t>(TicksOf(time)); }
FILETIME FromTicks(std::uint64_t ticks) { return FileTimeOf(static_cast<std::int64_t>(ticks)); }

StoredTime Judge(const std::optional<FILETIME>& asked, const FILETIME& stored, std::uint64_t step) {
  if (!asked) return {};
  const Kept how = stored == *asked ? Kept::AsAsked : WithinStep(stored, *asked, step) ? Kept::Rounded : Kept::NotKept;
  return {how, *asked, stored};
}

}  // namespace

TimeSteps StepsOf(std::string_view fileSystemName) {
  std::string name(fileSystemName);
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (name == "NTFS" || name == "REFS") return {1, 1, 1};
  if (name == "EXFAT") return {TenMilliseconds, TwoSeconds, TenMilliseconds};
  return {TenMilliseconds, TicksPerDay, TwoSeconds};
}

TimeSteps KnownStepsOf(std::string_view fileSystemName) {
  std::string name(fileSystemName);
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return name == "EXFAT" || name.starts_with("FAT") ? StepsOf(name) : TimeSteps{};
}

bool WithinStep(const FILETIME& stored, const FILETIME& recorded, std::uint64_t step) {
  if (step <= 1) return false;
  const std::uint64_t s = Ticks(stored), r = Ticks(recorded);
  const bool onGrid = step >= TicksPerDay || s % step == 0;
  return onGrid && (s > r ? s - r : r - s) < step;
}

StoredTimes JudgeStored(const NewTimes& asked, const FILETIME& creation, const FILETIME& lastAccess,
                        const FILETIME& lastWrite, const TimeSteps& steps) {
  return {Judge(asked.Creation, creation, steps.Creation), Judge(asked.LastAccess, lastAccess, steps.LastAccess),
          Judge(asked.LastWrite, lastWrite, steps.LastWrite)};
}

std::optional<FILETIME> ExpectedStored(const std::optional<FILETIME>& asked, std::uint64_t step) {
  if (!asked || step <= 1 || step >= TicksPerDay) return asked;
  const std::uint64_t ticks = Ticks(*asked);
  return FromTicks(ticks - ticks % step);
}

NewTimes ExpectedStored(const NewTimes& asked, const TimeSteps& steps) {
  NewTimes expected = asked;
  expected.Creation = ExpectedStored(asked.Creation, steps.Creation);
  expected.LastAccess = ExpectedStored(asked.LastAccess, steps.LastAccess);
  expected.LastWrite = ExpectedStored(asked.LastWrite, steps.LastWrite);
  return expected;
}

StoredTimes ExpectedJudgement(const NewTimes& asked, const TimeSteps& steps) {
  const NewTimes expected = ExpectedStored(asked, steps);
  const auto value = [](const std::optional<FILETIME>& time) { return time.value_or(FILETIME{}); };
  return JudgeStored(asked, value(expected.Creation), value(expected.LastAccess), value(expected.LastWrite), steps);
}

}  // namespace chronoset
