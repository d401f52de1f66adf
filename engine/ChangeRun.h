// The change run and the subdirectory scan.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "DateTimeText.h"
#include "FileServices.h"
#include "RunEvents.h"
#include "ScanListing.h"
#include "Selection.h"
#include "StoredTimes.h"

namespace chronoset {

inline constexpr int DirTableLimit = 15000;
// Where a run writes a journal or gives exact times, the entries of directories are taken
// together up to this many, with at most this many handles open at once; each batch costs one
// flush of the journal.
inline constexpr std::size_t DefaultBatchSize = 512;

struct RunState {
  std::string WildcardText;
  std::string PathText;
  std::string FileName;
  std::string TimeText;
  std::string DateText;
  std::string CurrentDir;
  std::vector<std::string> DirTable = std::vector<std::string>(DirTableLimit + 1);
  std::int32_t InputError = 0;
  std::int32_t FindResult = 0;
  HFile FileHandle = InvalidHandle;
  std::int32_t DirCount = 0;
  std::int32_t NewDirCount = 0;
  std::int32_t LevelEnd = 0;
  std::int32_t LevelSize = 0;
  bool FileFound = false;
  TSearchRec SearchRec;
  FILETIME LastWriteTime;
  std::string ScratchPath;  // where the edition keeps it outside the table

  // The moment the checks produced; every file of the run receives it.
  TDateTime NewMoment = 0;
  // What the run did, for an honest final message.
  std::int32_t ChangedCount = 0;
  std::int32_t UnchangedCount = 0;
  // Of those two, the directories (the console's runs set them too).
  std::int32_t ChangedDirCount = 0;
  std::int32_t UnchangedDirCount = 0;
  std::int32_t UnsearchedDirCount = 0;
  // By table entry: the scan could not list it, and has said so.
  std::vector<bool> ListingFailed;
  bool Working = false;

  RunCounts Counts() const { return {FileFound, ChangedCount, UnchangedCount, UnsearchedDirCount}; }
};

// Told, before the files of a directory change, what each had when the run opened it and what
// it is to get. It raises to stop the run before any of them changes.
class RunJournal {
 public:
  virtual ~RunJournal() = default;
  virtual void Record(const std::string& directory, const std::vector<TSearchRec>& files,
                      const std::vector<NewTimes>& planned) = 0;
  // After the records of a batch and before any of its files changes: what was recorded is on
  // the disk. It raises to stop the run.
  virtual void Flush() {}
  // After the files of a directory were set: for each one whose handle read back other times
  // than recorded, what is on the disk (a time it kept at its old value: none).
  virtual void Stored(const std::string& /*directory*/, const std::vector<TSearchRec>& /*files*/,
                      const std::vector<NewTimes>& /*stored*/) {}
  // The journal's own file, which the run passes over. Asked of a path whose open met a sharing
  // violation, as the journal's does while the journal holds it.
  virtual bool IsJournalFile(const std::string& /*path*/) const { return false; }
  // Where `path` is the directory the journal was made in, its times as they were before the
  // journal wrote into it go into `entry`: they are what the run replaces. False elsewhere.
  virtual bool TimesBeforeJournal(const std::string& /*path*/, TSearchRec& /*entry*/) const { return false; }
};

// The entries of one directory a run is to change, in their order.
struct DirectoryTargets {
  std::string Directory;  // with its trailing backslash
  std::vector<TSearchRec> Entries;
};

template <class Edition>
class ChangeRun {
 public:
  ChangeRun(FileServices& files, RunEvents& events, const DateTimeText<Edition>& text)
      : files_(files), events_(events), text_(text) {}

  // A Change that arrives while a run is working is ignored.
  void BtnChangeClick(const RunInput& input);
  void CollectSubdirectories();

  RunState State;
  // What the run was handed, once a run started.
  const RunInput& Handed() const { return input_; }
  // Goes through every check, the scan and the opens of a change, and sets no time.
  bool ListOnly = false;
  // When set, each file gets exactly these times in one call (the console program's rules) and
  // the input's date and time are not read; otherwise the windows' rule: the typed moment's DOS
  // date as write time, read back and copied as ticked.
  // `entry` carries the times read from the open `handle` just before the change.
  std::function<NewTimes(const TSearchRec& entry, HFile handle)> ExactTimes;
  // ExactTimes reads the files: they are opened by OpenForContents, others keep their access, and
  // each file's access time read before goes back with the times it gets (unless it gets one).
  bool ReadsContents = false;
  // When set, every directory's changes are recorded before they are made.
  RunJournal* Journal = nullptr;
  // Files the run writes itself besides its journal (a report): none of the tree's content.
  std::function<bool(const std::string& path)> IsOwnFile;
  // What a run may keep of the scan's listings for a pattern that takes every name (0: nothing,
  // every directory is listed again with the pattern).
  std::size_t ScanListingLimit = ScanListing::DefaultLimit;
  std::size_t BatchSize = DefaultBatchSize;
  // Each entry's times are read back from its handle after the set and judged; false only to
  // measure what that costs.
  bool ReadsBack = true;
  // When set (the console), what the run takes beyond one pattern's files, and a scan without
  // the windows' limit; the windows take the one pattern's files.
  Selection* Select = nullptr;

 private:
  bool CheckDate();
  bool CheckTime();
  bool CheckPath();
  bool CheckDrive();
  void Refuse(std::int32_t error, const std::string& message, Input input);
  bool NamesEnteredDirectory(const std::optional<DirectoryId>& entered);
  void ReportNotSearched(const std::string& directory, int code);
  struct Target;
  void ChangeFiles();
  void ListFiles(const std::string& pattern, std::vector<TSearchRec>& listed);
  void ListTargets(std::int32_t entry, std::vector<TSearchRec>& listed);
  void ChangeDirectories();
  void ListChosenDirectory();
  std::int32_t DirLimit() const { return Select != nullptr ? INT32_MAX : DirTableLimit; }
  void ChangeEntryTimes(const TSearchRec& entry, DosFileDate newDate);
  int SetEntryTimes(const TSearchRec& entry, DosFileDate newDate, std::optional<StoredTimes>& stored);
  int SetDosTimes(HFile handle, DosFileDate newDate);
  // The set on an open handle, then the read-back and its judgement where the run reads back;
  // 0 when every time asked is on the disk.
  // `accessBack`: the access time a read of the contents moved, put back in the same call.
  int SetAndJudge(HFile handle, const NewTimes& asked, const std::optional<FILETIME>& accessBack, DosFileDate newDate,
                  const std::string& directory, std::optional<StoredTimes>& stored);
  // The steps of the volume that holds `directory`. The run follows no link, so everything it
  // sets lies on the volume of its first directory: asked once a run.
  const TimeSteps& StepsFor(const std::string& directory, bool forecast = false);
  // Opens, records, flushes, then changes: no file of the batch changes before the record of
  // what it had when it was opened is on the disk.
  void ChangeTargets(const std::vector<DirectoryTargets>& batch, DosFileDate newDate);
  int OpenTarget(Target& target, DosFileDate newDate);
  bool PutAccessBack(HFile handle, const std::optional<FILETIME>& access);
  void RecordTargets(std::vector<Target>& targets);
  void RecordCorrections(const std::vector<std::pair<const Target*, NewTimes>>& corrections);
  NewTimes PlannedTimes(const TSearchRec& entry, DosFileDate newDate);
  NewTimes WindowTimes(DosFileDate newDate);
  int ReasonToLeave(const TSearchRec& entry) const;
  bool WritesItself(const std::string& path) const {
    return (Journal != nullptr && Journal->IsJournalFile(path)) || (IsOwnFile && IsOwnFile(path));
  }
  // `judged`: the read-back (list only: the forecast), where there is one.
  void Done(const Target& target, const std::string& path, int code, const NewTimes& planned,
            const std::optional<StoredTimes>& judged = std::nullopt);
  std::string& Scratch();

  FileServices& files_;
  RunEvents& events_;
  RunInput input_;
  const DateTimeText<Edition>& text_;
  ScanListing scanListing_;
  // Files of this run reached by a name with others (volume, index): the first name's turn sets them.
  std::set<std::pair<std::uint32_t, std::uint64_t>> multiNamed_;
  LinkCheck links_{files_};
  // What every entry of a run on the windows' rule is to get.
  NewTimes windowTimes_;
  std::string doneDirectory_;
  NewTimes doneStored_;
  std::optional<TimeSteps> steps_, knownSteps_;
  TDateTime dateValue_ = 0;
  TDateTime timeValue_ = 0;
};

// The final message of a run from its counts; a list-only run says what a change would do.
struct FinalMessage {
  MessageKind Kind;
  std::string Text;
};
FinalMessage ComposeFinalMessage(const std::string& path, const RunCounts& counts, bool listOnly = false);
// What the windows say when their table of directories is full below `path`.
std::string DirectoryCapMessage(const std::string& path);

}  // namespace chronoset
