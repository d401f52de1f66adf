// The members of ChangeRun, for the one place that instantiates them for the editions.
#pragma once

#include <algorithm>
#include <limits>

#include "ChangeRun.h"
#include "DateTimeTextImpl.h"
#include "ScanSteps.h"
#include "StoredTimes.h"

namespace chronoset {

namespace changerun {

inline constexpr std::uint32_t FileSearchMask = Attr::ReadOnly | Attr::Hidden | Attr::SysFile | Attr::Archive;
inline constexpr std::uint32_t ScanSearchMask = FileSearchMask | Attr::Directory;
inline constexpr int FirstYear = 1980, LastYear = 2099;
// The search result of a path the edition would have to cut: "path not found".
inline constexpr int CutPathResult = 3;
// What the platforms answer for writing to a read-only file.
inline constexpr int AccessDenied = 5;
// Failures an open meets while the run holds handles of its own (too many open, another name of
// a file it holds): the open is tried again once those are closed.
inline constexpr int TooManyOpenFiles = 4, SharingViolation = 32;


template <class Edition>
bool Fits(const std::string& text) {
  if constexpr (Edition::TextCap == std::string::npos) {
    return true;
  } else {
    return datetext::CharacterCount(text) <= Edition::TextCap;
  }
}

// A field copied into the run state: the edition's cap cuts it, at a character boundary.
template <class Edition>
std::string Copied(std::string text) {
  if constexpr (Edition::TextCap != std::string::npos) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (!datetext::IsContinuationByte(text[i]) && chars++ == Edition::TextCap) {
        text.resize(i);
        break;
      }
    }
  }
  return text;
}

inline void EnsureTrailingBackslash(std::string& path) {
  if (path.empty() || path.back() != '\\') path += '\\';
}

// A pattern or name of the directory searched alone: no directory part, no drive.
inline bool NamesNoOtherDirectory(const std::string& text) { return text.find_first_of("\\/:") == std::string::npos; }

// A listed name that, joined to its directory, can only name that entry: the platform drops
// trailing dots and blanks from a path, and "." and ".." are other directories.
inline bool IsPlainName(const std::string& name) {
  return !name.empty() && NamesNoOtherDirectory(name) && name.back() != '.' && name.back() != ' ';
}

// A run is over on every way out of it.
class WorkingScope {
 public:
  explicit WorkingScope(bool& working) : working_(working) { working_ = true; }
  ~WorkingScope() { working_ = false; }
  WorkingScope(const WorkingScope&) = delete;
  WorkingScope& operator=(const WorkingScope&) = delete;

 private:
  bool& working_;
};

// The scan's listings live as long as one run.
class ScanListingScope {
 public:
  ScanListingScope(ScanListing& listing, std::size_t limit) : listing_(listing) { listing_.Reset(limit); }
  ~ScanListingScope() { listing_.Reset(0); }
  ScanListingScope(const ScanListingScope&) = delete;
  ScanListingScope& operator=(const ScanListingScope&) = delete;

 private:
  ScanListing& listing_;
};

// What the journal is to hold where the disk differs from what it recorded; nothing where it
// does not.
inline std::optional<NewTimes> OnTheDisk(const TSearchRec& old, const StoredTimes& stored) {
  const auto asAsked = [](const StoredTime& time) { return time.How == Kept::NotAsked || time.How == Kept::AsAsked; };
  if (asAsked(stored.Creation) && asAsked(stored.LastAccess) && asAsked(stored.LastWrite)) return std::nullopt;
  const auto disk = [](const StoredTime& time, const FILETIME& before) -> std::optional<FILETIME> {
    if (time.How == Kept::NotAsked || (time.How == Kept::NotKept && time.Stored == before)) return std::nullopt;
    return time.Stored;
  };
  NewTimes times;
  times.Creation = disk(stored.Creation, old.CreationTime);
  times.LastAccess = disk(stored.LastAccess, old.LastAccessTime);
  times.LastWrite = disk(stored.LastWrite, old.LastWriteTime);
  return times;
}

}  // namespace changerun

template <class Edition>
void ChangeRun<Edition>::BtnChangeClick(const RunInput& input) {
  using namespace changerun;
  RunState& s = State;
  if (s.Working) return;
  input_ = input;
  s.InputError = 0;
  s.DateText = Copied<Edition>(input.DateText);
  s.TimeText = Copied<Edition>(input.TimeText);
  s.PathText = Copied<Edition>(input.PathText);
  s.WildcardText = Copied<Edition>(input.WildcardText);

  // Exact times come checked from the front that gives them.
  if (!ExactTimes && !(CheckDate() && CheckTime())) return;
  if (!(CheckPath() && CheckDrive())) return;
  s.NewMoment = ExactTimes ? 0 : dateValue_ + timeValue_;
  if (!ExactTimes) windowTimes_ = WindowTimes(PackDosFileDate(s.NewMoment));

  {
    WorkingScope working(s.Working);
    steps_.reset();
    knownSteps_.reset();
    events_.RunStarted(s.PathText, ListOnly);
    s.NewDirCount = 1;
    s.DirCount = 1;
    s.DirTable[1] = s.PathText;
    s.ChangedCount = s.UnchangedCount = s.UnsearchedDirCount = 0;
    s.ListingFailed.assign(s.DirTable.size(), false);
    if (Select != nullptr) Select->Reset(files_);
    links_.Forget();
    const bool takesFiles = Select == nullptr || Select->TakesFiles();
    ScanListingScope listing(scanListing_,
                             takesFiles && Edition::MatchesEveryName(s.WildcardText) ? ScanListingLimit : 0);
    if (input_.Recurse) CollectSubdirectories();
    if (takesFiles) ChangeFiles();
    if (Select != nullptr && Select->TakesDirectories()) ChangeDirectories();
  }
  events_.RunEnded(s.PathText, s.Counts());
}

template <class Edition>
void ChangeRun<Edition>::Refuse(std::int32_t error, const std::string& message, Input input) {
  State.InputError = error;
  const std::string& text = input == Input::Date   ? input_.DateText
                            : input == Input::Time ? input_.TimeText
                            : input == Input::Path ? input_.PathText
                                                   : input_.WildcardText;
  events_.InputRefused(input, text, message);
}

template <class Edition>
bool ChangeRun<Edition>::CheckDate() {
  using namespace changerun;
  TDateTime value;
  try {
    value = text_.DateTextToValue(State.DateText);
  } catch (const EConvertError&) {
    Refuse(1, "Invalid Date-Input !", Input::Date);
    return false;
  }
  // The packed DOS date holds no other years; such a date would change nothing.
  const int year = SplitDateTime(value).Year;
  if (year < FirstYear || year > LastYear) {
    Refuse(1, "Invalid Date-Input !\rYears from 1980 to 2099 only.", Input::Date);
    return false;
  }
  dateValue_ = value;
  State.DateText = text_.DateValueToText(value);
  return true;
}

template <class Edition>
bool ChangeRun<Edition>::CheckTime() {
  try {
    timeValue_ = text_.TimeTextToValue(State.TimeText);
  } catch (const EConvertError&) {
    Refuse(1, "Invalid Time-Input !", Input::Time);
    return false;
  }
  State.TimeText = text_.TimeValueToText(timeValue_);
  return true;
}

template <class Edition>
bool ChangeRun<Edition>::CheckPath() {
  files_.ChangeCurrentDir(State.PathText);
  std::int32_t error = files_.TakeIoResult();
  const std::optional<DirectoryId> entered = error == 0 ? files_.DirectoryIdOf(".") : std::nullopt;
  State.PathText = changerun::Copied<Edition>(files_.ReadCurrentDir());
  // The run works on PathText: it must name the directory just entered, or nothing is touched.
  if (error == 0 && !NamesEnteredDirectory(entered)) error = 1;
  if (error == 0) return true;
  Refuse(error, "Invalid Path-Input !", Input::Path);
  return false;
}

template <class Edition>
bool ChangeRun<Edition>::NamesEnteredDirectory(const std::optional<DirectoryId>& entered) {
  if (!entered || State.PathText.empty()) return false;
  const std::optional<DirectoryId> named = files_.DirectoryIdOf(State.PathText);
  return named && *named == *entered;
}

template <class Edition>
bool ChangeRun<Edition>::CheckDrive() {
  if (!Edition::DriveRefused(files_, State.PathText)) return true;
  std::string message = "Cannot update File(s) ! \r";
  message += State.PathText.substr(0, 1);
  message += Edition::DriveRefusalTail;
  Refuse(1, message, Input::Path);
  return false;
}

template <class Edition>
std::string& ChangeRun<Edition>::Scratch() {
  if constexpr (Edition::ScratchInTable) {
    return State.DirTable[0];
  } else {
    return State.ScratchPath;
  }
}

// The scan lists every directory by its full path; ScanSteps keeps the current directory where
// entering each directory and stepping to ".." after it would leave it.
template <class Edition>
void ChangeRun<Edition>::CollectSubdirectories() {
  using namespace changerun;
  RunState& s = State;
  if (s.ListingFailed.size() < s.DirTable.size()) s.ListingFailed.assign(s.DirTable.size(), false);
  if (Select != nullptr) Select->Reset(files_);
  ScanSteps steps(files_, s.DirTable);
  steps.Begin();
  // One pass a level; the level to list is always the last NewDirCount entries.
  while (s.NewDirCount != 0) {
    s.LevelSize = s.NewDirCount;
    s.NewDirCount = 0;
    s.LevelEnd = s.DirCount;
    for (int i = 1; i <= s.LevelSize; ++i) {
      // The scan lists the table in its order: this is the entry listed.
      const std::int32_t entry = i + s.LevelEnd - s.LevelSize;
      const std::int32_t countBefore = s.DirCount;
      std::string& scratch = Scratch();
      std::vector<std::string> grown;
      scratch = s.DirTable[entry];
      EnsureTrailingBackslash(scratch);
      const std::string pattern = scratch + "*.*";
      s.FindResult = Fits<Edition>(pattern) ? files_.StartDirSearch(pattern, ScanSearchMask, s.SearchRec) : CutPathResult;
      scanListing_.Begin(entry);
      while (s.FindResult == 0) {
        const std::string& name = s.SearchRec.Name;
        if (AttributesPass(s.SearchRec.Attr, FileSearchMask)) scanListing_.Add(s.SearchRec);
        if ((s.SearchRec.Attr & Attr::Directory) == Attr::Directory && name != "." && name != "..") {
          // What lies behind a link is somewhere else, perhaps outside the tree or above it; a
          // name that is not plain would lead the run to another directory.
          const int reason = IsLink(s.SearchRec)       ? Reason::LinkNotFollowed
                             : s.SearchRec.NoShortName ? Reason::NoShortName
                             : !IsPlainName(name)      ? Reason::NotAFileName
                                                       : 0;
          if (reason != 0) {
            ReportNotSearched(scratch + name, reason);
            s.FindResult = files_.NextDirEntry(s.SearchRec);
            continue;
          }
          if (Select != nullptr && !Select->Enters(s.SearchRec)) {
            s.FindResult = files_.NextDirEntry(s.SearchRec);
            continue;
          }
          ++s.NewDirCount;
          if (s.DirCount >= DirLimit()) {
            events_.DirectoryCapReached(s.PathText);
            files_.EndDirSearch(s.SearchRec);
            steps.Finish(entry);
            return;
          }
          if (Fits<Edition>(scratch + name)) {
            ++s.DirCount;
            if (static_cast<std::size_t>(s.DirCount) < s.DirTable.size()) {
              s.DirTable[s.DirCount] = scratch + name;
            } else {
              // Only a scan without the windows' limit grows the table, once the listing is over:
              // the scratch path may live in it.
              grown.push_back(scratch + name);
            }
            steps.Found(s.DirCount, entry);
            if (Select != nullptr) Select->FoundDirectory(s.DirCount, entry, s.SearchRec);
          } else {
            // A cut path would name another directory; it is reported instead.
            --s.NewDirCount;
            ReportNotSearched(scratch + name, CutPathResult);
          }
        }
        s.FindResult = files_.NextDirEntry(s.SearchRec);
      }
      files_.EndDirSearch(s.SearchRec);
      for (std::string& path : grown) s.DirTable.push_back(std::move(path));
      s.ListingFailed.resize(s.DirTable.size(), false);
      if (!files_.IsNoMatch(s.FindResult)) {
        s.ListingFailed[entry] = true;
        ReportNotSearched(s.DirTable[entry], s.FindResult);
      } else {
        // A listing that failed is made again, as the run would have made it.
        scanListing_.End(s.FindResult);
      }
      steps.Listed(entry, s.DirCount != countBefore);
    }
  }
  steps.Finish(0);
}

template <class Edition>
void ChangeRun<Edition>::ReportNotSearched(const std::string& directory, int code) {
  ++State.UnsearchedDirCount;
  events_.DirectoryNotSearched(directory, code);
}

// A directory is listed whole before any of its files is changed. Where the run writes a journal
// or gives exact times, the directories' files go in batches: each file's times are read from
// its open handle, the batch's records written and flushed, and only then the files changed.
template <class Edition>
void ChangeRun<Edition>::ChangeFiles() {
  RunState& s = State;
  s.FileFound = false;
  multiNamed_.clear();
  // A pattern with a directory or drive of its own would search elsewhere: it names no file of
  // the directories of the run.
  if (!changerun::NamesNoOtherDirectory(s.WildcardText)) {
    events_.Progress(s.DirCount, s.DirCount, s.ChangedCount);
    return;
  }
  const DosFileDate newDate = ExactTimes ? 0 : PackDosFileDate(s.NewMoment);
  const bool staged = ExactTimes || Journal != nullptr;
  std::vector<TSearchRec> listed;
  std::vector<DirectoryTargets> batch;
  std::size_t batchSize = 0;
  for (int i = 1; i <= s.DirCount; ++i) {
    events_.Progress(i - 1, s.DirCount, s.ChangedCount);
    s.CurrentDir = s.DirTable[i];
    changerun::EnsureTrailingBackslash(s.CurrentDir);
    ListTargets(i, listed);
    const bool listingFailed = !files_.IsNoMatch(s.FindResult);
    if (staged) {
      batchSize += listed.size();
      if (!listed.empty()) batch.push_back({s.CurrentDir, std::move(listed)});
      listed.clear();
      // What is reported of a directory follows its files.
      if (batchSize >= BatchSize || i == s.DirCount || listingFailed) {
        ChangeTargets(batch, newDate);
        batch.clear();
        batchSize = 0;
      }
    } else {
      for (const TSearchRec& entry : listed) ChangeEntryTimes(entry, newDate);
    }
    // Once for a directory, which the scan may have reported already.
    if (listingFailed && !s.ListingFailed[i]) ReportNotSearched(s.DirTable[i], s.FindResult);
  }
  events_.Progress(s.DirCount, s.DirCount, s.ChangedCount);
}

// One entry of a batch on its way: the listing's record, the times read from its handle, the
// handle while it is open, what it is to get, and what became of it.
template <class Edition>
struct ChangeRun<Edition>::Target {
  const std::string* Directory = nullptr;
  TSearchRec Entry;
  HFile Handle = InvalidHandle;
  NewTimes Times;
  int Code = 0;
  bool PassedOver = false;  // the run's own journal: neither reported nor counted
  bool MultiNamed = false;  // the file has other names
  // The access time it had before it was read, to go back with the times it gets.
  std::optional<FILETIME> AccessBack;
};

template <class Edition>
void ChangeRun<Edition>::ChangeTargets(const std::vector<DirectoryTargets>& batch, DosFileDate newDate) {
  using namespace changerun;
  RunState& s = State;
  std::vector<Target> targets;
  for (const DirectoryTargets& dir : batch) {
    for (const TSearchRec& entry : dir.Entries) {
      Target target;
      target.Directory = &dir.Directory;
      target.Entry = entry;
      targets.push_back(std::move(target));
    }
  }
  // Whatever stops the run closes what the batch holds open, the access times it read put back.
  struct Closer {
    FileServices& Files;
    std::vector<Target>& Targets;
    ~Closer() {
      for (Target& target : Targets) {
        if (!IsValidHandle(target.Handle)) continue;
        if (target.AccessBack) Files.SetFileTime(target.Handle, nullptr, &*target.AccessBack, nullptr);
        Files.CloseFileHandle(target.Handle);
        target.Handle = InvalidHandle;
      }
    }
  };
  std::size_t next = 0;
  while (next < targets.size()) {
    std::vector<Target> part;
    std::size_t open = 0;
    Closer closer{files_, part};
    while (next < targets.size() && open < std::max<std::size_t>(BatchSize, 1)) {
      Target target = targets[next];
      target.Code = OpenTarget(target, newDate);
      // Held by this part itself, perhaps (another name of a file it holds, or a link to one that
      // the platform follows): tried again, first of the next part.
      if (open > 0 && !target.PassedOver && (target.Code == TooManyOpenFiles || target.Code == SharingViolation)) {
        break;
      }
      open += IsValidHandle(target.Handle);
      part.push_back(std::move(target));
      ++next;
    }
    if (Journal != nullptr && !ListOnly) RecordTargets(part);
    std::vector<std::pair<const Target*, NewTimes>> corrections;
    for (Target& target : part) {
      if (target.PassedOver) continue;
      s.FileFound = true;
      s.FileName = *target.Directory + target.Entry.Name;
      int code = target.Code;
      std::optional<StoredTimes> stored;
      if (IsValidHandle(target.Handle)) {
        if (ListOnly) {
          if (!PutAccessBack(target.Handle, target.AccessBack)) code = UnknownError;
          stored = ExpectedJudgement(target.Times, StepsFor(*target.Directory, true));
        } else {
          code = SetAndJudge(target.Handle, target.Times, target.AccessBack, newDate, *target.Directory, stored);
        }
        files_.CloseFileHandle(target.Handle);
        target.Handle = InvalidHandle;
      }
      if (stored && !ListOnly && Journal != nullptr) {
        if (std::optional<NewTimes> disk = changerun::OnTheDisk(target.Entry, *stored)) {
          corrections.emplace_back(&target, *disk);
        }
      }
      Done(target, s.FileName, code, target.Times, stored);
    }
    RecordCorrections(corrections);
  }
}

// Each directory's corrections in one call, in the order of the batch.
template <class Edition>
void ChangeRun<Edition>::RecordCorrections(const std::vector<std::pair<const Target*, NewTimes>>& corrections) {
  std::vector<TSearchRec> files;
  std::vector<NewTimes> stored;
  for (std::size_t from = 0; from < corrections.size();) {
    const std::string* directory = corrections[from].first->Directory;
    files.clear();
    stored.clear();
    for (; from < corrections.size() && corrections[from].first->Directory == directory; ++from) {
      files.push_back(corrections[from].first->Entry);
      stored.push_back(corrections[from].second);
    }
    Journal->Stored(*directory, files, stored);
  }
}

template <class Edition>
int ChangeRun<Edition>::SetAndJudge(HFile handle, const NewTimes& asked, const std::optional<FILETIME>& accessBack,
                                    DosFileDate newDate, const std::string& directory,
                                    std::optional<StoredTimes>& stored) {
  int code = 0;
  if (ExactTimes) {
    const auto pointer = [](const std::optional<FILETIME>& time) { return time ? &*time : nullptr; };
    const FILETIME* access = asked.LastAccess ? &*asked.LastAccess : pointer(accessBack);
    if (!files_.SetFileTime(handle, pointer(asked.Creation), access, pointer(asked.LastWrite))) code = UnknownError;
  } else {
    code = SetDosTimes(handle, newDate);
  }
  if (code != 0 || !ReadsBack) return code;
  FILETIME creation, access, write;
  if (!files_.GetFileTime(handle, &creation, &access, &write)) return UnknownError;
  stored = JudgeStored(asked, creation, access, write, StepsFor(directory));
  return stored->AllKept() ? 0 : Reason::NotKept;
}

template <class Edition>
const TimeSteps& ChangeRun<Edition>::StepsFor(const std::string& directory, bool forecast) {
  if (!steps_) {
    const std::string name = files_.FileSystemNameOf(directory);
    steps_ = StepsOf(name);
    knownSteps_ = KnownStepsOf(name);
  }
  return forecast ? *knownSteps_ : *steps_;
}

// Opens the entry and decides what it gets; 0 with its handle open, else why it is left alone.
template <class Edition>
int ChangeRun<Edition>::OpenTarget(Target& target, DosFileDate newDate) {
  using namespace changerun;
  RunState& s = State;
  TSearchRec& entry = target.Entry;
  s.FileName = *target.Directory + entry.Name;
  if (const int reason = ReasonToLeave(entry); reason != 0) return reason;
  if (!Fits<Edition>(s.FileName)) return CutPathResult;
  // The listing already says the file is kept; an attribute set since makes the open fail. A
  // directory's read-only bit does not protect its times.
  if ((entry.Attr & (Attr::ReadOnly | Attr::Directory)) == Attr::ReadOnly) return AccessDenied;
  const HFile handle = (entry.Attr & Attr::Directory) != 0 ? files_.OpenDirectoryForUpdate(s.FileName)
                       : ReadsContents                     ? files_.OpenForContents(s.FileName)
                                                           : files_.OpenForUpdate(s.FileName);
  if (!IsValidHandle(handle)) {
    const int code = OpenErrorOf(handle);
    target.PassedOver = code == SharingViolation && WritesItself(s.FileName);
    return code;
  }
  const auto leave = [&](int code) {
    files_.CloseFileHandle(handle);
    return code;
  };
  // The journal and the report share their files for reading, so an open that reads contents
  // is not kept out by their hold: they are told apart here instead.
  if (ReadsContents && WritesItself(s.FileName)) {
    target.PassedOver = true;
    return leave(SharingViolation);
  }
  if (links_.LeadsElsewhere(*target.Directory, entry.Name, handle)) return leave(Reason::LinkNotFollowed);
  // The times it has now, not the listing's: they are what the change replaces.
  std::optional<FileIdentity> identity;
  const bool timesRead =
      files_.TimesAndIdentityOf(handle, entry.CreationTime, entry.LastAccessTime, entry.LastWriteTime, identity);
  if (identity) {
    // Made a link since it was listed: what it leads to is somewhere else.
    if ((identity->Attributes & Attr::ReparsePoint) != 0 && !entry.ReparsePoint) return leave(Reason::LinkNotFollowed);
    target.MultiNamed = identity->LinkCount > 1;
    if (target.MultiNamed && !multiNamed_.insert({identity->Volume, identity->Index}).second) {
      return leave(Reason::SameFile);
    }
  }
  if (!timesRead) return leave(UnknownError);
  if (Journal != nullptr && (entry.Attr & Attr::Directory) != 0) Journal->TimesBeforeJournal(s.FileName, entry);
  target.Times = ExactTimes ? ExactTimes(entry, handle) : PlannedTimes(entry, newDate);
  // A platform may update the access time on a read although the handle asked it not to (Wine
  // on Linux lets the kernel do so): the time read before goes back with the set the run makes
  // anyway, so that a file costs no query and no set more than a typed time's.
  const bool wasRead = ReadsContents && ExactTimes && (entry.Attr & Attr::Directory) == 0;
  if (wasRead && !target.Times.LastAccess && entry.LastAccessTime != FILETIME{}) {
    target.AccessBack = entry.LastAccessTime;
  }
  if (!target.Times.Creation && !target.Times.LastAccess && !target.Times.LastWrite) {
    return leave(PutAccessBack(handle, target.AccessBack) ? target.Times.KeptBecause : UnknownError);
  }
  target.Handle = handle;
  return 0;
}

// Where the run sets no time on a file it read: its access time back, in a set of its own.
template <class Edition>
bool ChangeRun<Edition>::PutAccessBack(HFile handle, const std::optional<FILETIME>& access) {
  return !access || files_.SetFileTime(handle, nullptr, &*access, nullptr);
}

// Each directory's part of the batch in one record, then one flush for them all.
template <class Edition>
void ChangeRun<Edition>::RecordTargets(std::vector<Target>& targets) {
  std::vector<TSearchRec> files;
  std::vector<NewTimes> planned;
  bool recorded = false;
  for (std::size_t from = 0; from < targets.size();) {
    const std::string* directory = targets[from].Directory;
    files.clear();
    planned.clear();
    for (; from < targets.size() && targets[from].Directory == directory; ++from) {
      if (!IsValidHandle(targets[from].Handle)) continue;
      files.push_back(targets[from].Entry);
      planned.push_back(targets[from].Times);
    }
    if (files.empty()) continue;
    Journal->Record(*directory, files, planned);
    recorded = true;
  }
  if (recorded) Journal->Flush();
}

// The entries `pattern` delivers, in their order; FindResult holds the code that ended the search.
template <class Edition>
void ChangeRun<Edition>::ListFiles(const std::string& pattern, std::vector<TSearchRec>& listed) {
  using namespace changerun;
  RunState& s = State;
  listed.clear();
  s.FindResult = Fits<Edition>(pattern) ? files_.StartDirSearch(pattern, FileSearchMask, s.SearchRec) : CutPathResult;
  while (s.FindResult == 0) {
    listed.push_back(s.SearchRec);
    s.FindResult = files_.NextDirEntry(s.SearchRec);
  }
  files_.EndDirSearch(s.SearchRec);
}

// The files of table entry `entry` the run takes, in their order.
template <class Edition>
void ChangeRun<Edition>::ListTargets(std::int32_t entry, std::vector<TSearchRec>& listed) {
  RunState& s = State;
  // The scan kept what this listing would deliver where the pattern takes every name.
  if (scanListing_.Take(entry, listed, s.FindResult)) {
  } else if (Select == nullptr) {
    ListFiles(s.CurrentDir + s.WildcardText, listed);
  } else {
    // Each pattern through the platform's own search; a failed listing is the one reported.
    std::vector<TSearchRec> more;
    std::int32_t failure = 0;
    for (std::size_t p = 0; p < Select->Patterns.size(); ++p) {
      ListFiles(s.CurrentDir + Select->Patterns[p], p == 0 ? listed : more);
      if (failure == 0 && !files_.IsNoMatch(s.FindResult)) failure = s.FindResult;
      if (p > 0) Selection::MergeListing(listed, more);
    }
    if (failure != 0) s.FindResult = failure;
  }
  if (Select != nullptr) Select->KeepTakenFiles(listed);
}

// The chosen directory is listed where it stands, as the scan lists the ones below it; a
// drive's root stands in no listing and is no target.
template <class Edition>
void ChangeRun<Edition>::ListChosenDirectory() {
  const std::string& path = State.DirTable[1];
  if (path.empty() || path.back() == '\\' || path.back() == ':') return;
  const std::optional<TSearchRec> rec = files_.EntryOf(path);
  if (rec && (rec->Attr & Attr::Directory) != 0) Select->FoundDirectory(1, 0, *rec);
}

// Directories are set after everything inside them. The table holds a directory before the
// ones found in it, so from its end it goes bottom up; the directories one listing found stand
// together there, and go as one batch through the files' steps (opened, recorded, set).
template <class Edition>
void ChangeRun<Edition>::ChangeDirectories() {
  using namespace changerun;
  RunState& s = State;
  ListChosenDirectory();
  const DosFileDate newDate = ExactTimes ? 0 : PackDosFileDate(s.NewMoment);
  std::vector<DirectoryTargets> batch(1);
  for (std::int32_t last = s.DirCount; last >= 1;) {
    const std::int32_t parent = Select->ParentOf(last);
    std::int32_t first = last;
    while (first > 1 && Select->ParentOf(first - 1) == parent) --first;
    DirectoryTargets& targets = batch.front();
    targets.Entries.clear();
    for (std::int32_t i = first; i <= last; ++i) {
      if (std::optional<TSearchRec> target = Select->TargetDirectory(i, s.DirTable[i])) {
        targets.Entries.push_back(std::move(*target));
      }
    }
    const std::int32_t done = s.DirCount - last;
    last = first - 1;
    if (targets.Entries.empty()) continue;
    targets.Directory = parent == 0 ? DirectoryPart(s.DirTable[1]) : s.DirTable[parent];
    EnsureTrailingBackslash(targets.Directory);
    events_.Progress(done, s.DirCount, s.ChangedCount);
    ChangeTargets(batch, newDate);
  }
}

template <class Edition>
void ChangeRun<Edition>::ChangeEntryTimes(const TSearchRec& entry, DosFileDate newDate) {
  RunState& s = State;
  s.FileFound = true;
  s.FileName = s.CurrentDir + entry.Name;
  Target target;
  target.Entry = entry;
  static const NewTimes none;
  std::optional<StoredTimes> stored;
  const int code = SetEntryTimes(entry, newDate, stored);
  Done(target, s.FileName, code, code == 0 || stored ? windowTimes_ : none, stored);
}

// Counted, then told. Another name of a file already set has its times, and an empty directory
// none to take: each says so, and neither is a failure.
template <class Edition>
void ChangeRun<Edition>::Done(const Target& target, const std::string& path, int code, const NewTimes& planned,
                              const std::optional<StoredTimes>& judged) {
  RunState& s = State;
  const bool directory = (target.Entry.Attr & Attr::Directory) != 0;
  if (code != Reason::SameFile && code != NothingInside) {
    ++(code == 0 ? s.ChangedCount : s.UnchangedCount);
    if (directory) ++(code == 0 ? s.ChangedDirCount : s.UnchangedDirCount);
  }
  const EntryOutcome result = code == Reason::SameFile ? EntryOutcome::SameFile
                         : code != 0              ? EntryOutcome::NotChanged
                         : ListOnly               ? EntryOutcome::Listed
                                                  : EntryOutcome::Changed;
  // A directory's path says it is one.
  if (directory) doneDirectory_.assign(path).push_back('\\');
  // What the disk holds of each time asked, where it was read back or forecast.
  if (judged) {
    const auto held = [](const StoredTime& time) {
      return time.How == Kept::NotAsked ? std::nullopt : std::optional<FILETIME>(time.Stored);
    };
    doneStored_ = planned;
    doneStored_.Creation = held(judged->Creation);
    doneStored_.LastAccess = held(judged->LastAccess);
    doneStored_.LastWrite = held(judged->LastWrite);
  }
  events_.EntryDone({directory ? doneDirectory_ : path, directory, target.Entry, planned,
                     judged ? doneStored_ : planned, result, code, judged ? &*judged : nullptr});
}

// 0 when the file got its times, else why it kept them.
template <class Edition>
int ChangeRun<Edition>::SetEntryTimes(const TSearchRec& entry, DosFileDate newDate,
                                      std::optional<StoredTimes>& stored) {
  using namespace changerun;
  RunState& s = State;
  if (const int reason = ReasonToLeave(entry); reason != 0) return reason;
  if (!Fits<Edition>(s.FileName)) return CutPathResult;
  // The listing already says the file is kept; an attribute set since makes the open fail.
  if ((entry.Attr & Attr::ReadOnly) != 0) return AccessDenied;
  s.FileHandle = files_.OpenForUpdate(s.FileName);
  if (!IsValidHandle(s.FileHandle)) return OpenErrorOf(s.FileHandle);
  const int code = links_.LeadsElsewhere(s.CurrentDir, entry.Name, s.FileHandle) ? Reason::LinkNotFollowed
                   : ListOnly ? 0
                              : SetAndJudge(s.FileHandle, windowTimes_, std::nullopt, newDate, s.CurrentDir, stored);
  files_.CloseFileHandle(s.FileHandle);
  return code;
}

// The windows' steps on an open file: the DOS date as write time, read back, copied as ticked.
template <class Edition>
int ChangeRun<Edition>::SetDosTimes(HFile handle, DosFileDate newDate) {
  RunState& s = State;
  int code = files_.SetWriteTimeFromDos(handle, newDate);
  if constexpr (Edition::HasCopyOptions) {
    // Copying the old write time into the other two would only destroy them.
    const bool copyCreation = input_.CopyCreation;
    const bool copyAccess = input_.CopyAccess;
    if (code == 0) {
      // Without the time read back, a copy asked for cannot be made.
      const bool readBack = files_.GetFileTime(handle, nullptr, nullptr, &s.LastWriteTime);
      if (copyCreation && !(readBack && files_.SetFileTime(handle, &s.LastWriteTime, nullptr, nullptr))) {
        code = UnknownError;
      }
      if (copyAccess && !(readBack && files_.SetFileTime(handle, nullptr, &s.LastWriteTime, nullptr))) {
        code = UnknownError;
      }
    }
  }
  return code;
}

// Why a listed entry is left alone before anything is tried on it; 0 when it is not. A link's
// target is somewhere else, and the file opened must be the entry listed, where it was listed.
template <class Edition>
int ChangeRun<Edition>::ReasonToLeave(const TSearchRec& entry) const {
  if (IsLink(entry)) return Reason::LinkNotFollowed;
  if (entry.NoShortName) return Reason::NoShortName;
  if (!changerun::IsPlainName(entry.Name)) return Reason::NotAFileName;
  return 0;
}

// What the windows' steps will give the entry, as far as it can be told before.
template <class Edition>
NewTimes ChangeRun<Edition>::PlannedTimes(const TSearchRec& entry, DosFileDate /*newDate*/) {
  // What the run leaves alone gets nothing.
  if (ReasonToLeave(entry) != 0 || (entry.Attr & Attr::ReadOnly) != 0) return {};
  return windowTimes_;
}

template <class Edition>
NewTimes ChangeRun<Edition>::WindowTimes(DosFileDate newDate) {
  NewTimes times;
  times.Source = "typed";
  times.LastWrite = files_.DosDateToFileTime(newDate);
  if constexpr (Edition::HasCopyOptions) {
    if (input_.CopyCreation) times.Creation = times.LastWrite;
    if (input_.CopyAccess) times.LastAccess = times.LastWrite;
  }
  return times;
}

}  // namespace chronoset
