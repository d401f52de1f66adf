// What a volume kept of the times a run set: read back from the entry's own handle and judged
// against the volume's steps.
#pragma once

#include <optional>
#include <string_view>

#include "FileServices.h"

namespace chronoset {

struct NewTimes;

// What a volume keeps of each time, in 100 ns (1: exact; a day: the date only).
struct TimeSteps {
  std::uint64_t Creation = 1, LastAccess = 1, LastWrite = 1;
};

// By the volume's file system name: FAT's 10 ms, date, 2 s; exFAT's 10 ms, 2 s, 10 ms; NTFS
// and the rest exact; a name not known gets FAT's steps, the coarsest.
TimeSteps StepsOf(std::string_view fileSystemName);
// The steps a volume is known to cut times to, for a forecast: FAT's and exFAT's by their
// names; every tick for the rest, a name not known too.
TimeSteps KnownStepsOf(std::string_view fileSystemName);

enum class Kept {
  NotAsked,  // the run did not set this time
  AsAsked,
  Rounded,   // as the volume's steps make the time asked
  NotKept,   // the volume kept its old time, or another
};

struct StoredTime {
  Kept How = Kept::NotAsked;
  FILETIME Asked{}, Stored{};
};

// One entry's three times after a set (or, for a listing, as the volume would store them).
struct StoredTimes {
  StoredTime Creation, LastAccess, LastWrite;
  // Every time asked is on the disk, as asked or as the volume's steps make it.
  bool AllKept() const {
    return Creation.How != Kept::NotKept && LastAccess.How != Kept::NotKept && LastWrite.How != Kept::NotKept;
  }
  bool AnyRounded() const {
    return Creation.How == Kept::Rounded || LastAccess.How == Kept::Rounded || LastWrite.How == Kept::Rounded;
  }
};

// `stored` is what a volume with `step` keeps of `recorded`: on its grid and within a step (a
// date only: within a day, its grid being local midnight).
bool WithinStep(const FILETIME& stored, const FILETIME& recorded, std::uint64_t step);

// Each time of `asked` against what the handle gave back.
StoredTimes JudgeStored(const NewTimes& asked, const FILETIME& creation, const FILETIME& lastAccess,
                        const FILETIME& lastWrite, const TimeSteps& steps);

// What a volume with `steps` is expected to store of `asked`: cut down to its grid, as FAT and
// exFAT do; a date-only time is left as asked (its grid is local midnight).
std::optional<FILETIME> ExpectedStored(const std::optional<FILETIME>& asked, std::uint64_t step);
NewTimes ExpectedStored(const NewTimes& asked, const TimeSteps& steps);
// The listing's forecast: each time asked as the volume is expected to store it.
StoredTimes ExpectedJudgement(const NewTimes& asked, const TimeSteps& steps);

}  // namespace chronoset
