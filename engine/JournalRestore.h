// The restore: what each entry's times say now, and putting back exactly what its run set.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "FileServices.h"
#include "JournalFormat.h"
#include "StoredTimes.h"

namespace chronoset::journal {

using chronoset::StepsOf;
using chronoset::TimeSteps;

// The steps of the volume that holds each directory. A volume is asked once: the platform may
// read its medium for the answer (under Wine, hundreds of microseconds and a warning each).
class VolumeSteps {
 public:
  explicit VolumeSteps(FileServices& files) : files_(files) {}
  TimeSteps Of(const std::string& directory);

 private:
  FileServices& files_;
  std::string directory_ = "\n";
  TimeSteps steps_;
  // By root; a run meets a handful of volumes, a crafted journal no more than it names.
  std::map<std::string, TimeSteps, std::less<>> volumes_;
  static constexpr std::size_t MaxVolumes = 64;
};

enum class Verdict { Restore, AlreadyBack, ChangedSinceRun };
// Each time the run set on its own: one that still holds the value set (or what the volume
// keeps of it) is put back; one at the old value (so kept) is back; any other was changed
// since. Restore while any is left to put back (those are marked), AlreadyBack when all are
// back.
struct Decision {
  Verdict Result = Verdict::ChangedSinceRun;
  bool Creation = false, LastAccess = false, LastWrite = false;  // to put back
  bool Changed = false;  // some time was changed since the run
};
Decision Decide(const JournalEntry& entry, const FILETIME& storedCreation, const FILETIME& storedAccess,
                const FILETIME& storedWrite, const TimeSteps& steps);

enum class Outcome {
  Restored, WouldRestore, AlreadyBack,
  ChangedSinceRun, Missing, Failed, Damaged,
  RestoredInPart,  // what still held the run's times is back; what changed since is left alone
  NotReached,  // a broken-off run had not changed it
  Link,        // the path leads through a link now
  SecondName,  // the file was set by another of its names
};

struct RestoreReport {
  const JournalLine& Line;
  Outcome Result;
  int Code = 0;  // the platform's code when Failed
};

struct RestoreCounts {
  int Restored = 0, AlreadyBack = 0, NotReached = 0, NotBack = 0;
  int Left = 0;  // of NotBack: failed for a reason that may pass, to retry
  int InPart = 0;  // of Restored
  bool AllBack() const { return NotBack == 0 && InPart == 0; }
};

// Puts back, for each entry, exactly the times its run set; directories after the files and
// directories inside them, deepest first. Each pass opens the journal anew (`open`), so that
// memory does not grow with it: of a directory's line only its place is kept until its turn
// (up to MaxHeldDirectories of them, and only where the source can go back; else the journal
// is read once more for each depth). In a journal
// (version 2) without its end line, never restored, an entry after the last one the run had changed that
// still has its old times is NotReached. With listOnly, decides and sets nothing.
inline constexpr std::size_t MaxHeldDirectories = 1u << 21;
RestoreCounts RestoreJournal(FileServices& files, const std::function<std::unique_ptr<LineSource>()>& open,
                             const ParsedJournal& summary, bool listOnly,
                             const std::function<void(const RestoreReport&)>& report);

}  // namespace chronoset::journal
