// The members of ChangeRun, for the one place that instantiates them for the editions.
#pragma once

#include <algorithm>
#include <limits>

#include "ChangeRun.h"
#include "DateTimeTextImpl.h"
#include "ScanSteps.h"

namespace chronoset {

namespace changerun {

inline constexpr std::uint32_t FileSearchMask = Attr::ReadOnly | Attr::Hidden | Attr::SysFile | Attr::Archive;
inline constexpr std::uint32_t ScanSearchMask = FileSearchMask | Attr::Directory;
inline constexpr int FirstYear = 1980, LastYear = 2099;
// The search result of a path the edition would have to cut: "path not found".
inline constexpr int CutPathResult = 3;
// What the platforms answer for writing to a read-only file.
inline constexpr int AccessDenied = 5;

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

// Restores the idle look on every way out of a run.
class WorkingScope {
 public:
  WorkingScope(RunView& view, bool& working) : view_(view), working_(working) {
    working_ = true;
    view_.SetCaption(WorkingCaption);
    view_.SetCursor(Cursor::HourGlass);
  }
  ~WorkingScope() {
    view_.SetCursor(Cursor::Default);
    view_.SetCaption(AppTitle);
    working_ = false;
  }
  WorkingScope(const WorkingScope&) = delete;
  WorkingScope& operator=(const WorkingScope&) = delete;

 private:
  RunView& view_;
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

}  // namespace changerun

template <class Edition>
void ChangeRun<Edition>::BtnChangeClick() {
  using namespace changerun;
  RunState& s = State;
  if (s.Working) return;
  s.InputError = 0;
  s.DateText = Copied<Edition>(view_.FieldText(Field::EditDate));
  s.TimeText = Copied<Edition>(view_.FieldText(Field::EditTime));
  s.PathText = Copied<Edition>(view_.FieldText(Field::EditPath));
  s.WildcardText = Copied<Edition>(view_.FieldText(Field::EditWildcard));

  if (!(CheckDate() && CheckTime() && CheckPath() && CheckDrive())) return;
  s.NewMoment = dateValue_ + timeValue_;

  {
    WorkingScope working(view_, s.Working);
    s.NewDirCount = 1;
    s.DirCount = 1;
    s.DirTable[1] = s.PathText;
    s.ChangedCount = s.UnchangedCount = s.UnsearchedDirCount = 0;
    s.ListingFailed.assign(s.DirTable.size(), false);
    if (Select != nullptr) Select->Reset();
    const bool takesFiles = Select == nullptr || Select->TakesFiles();
    ScanListingScope listing(scanListing_,
                             takesFiles && Edition::MatchesEveryName(s.WildcardText) ? ScanListingLimit : 0);
    if (view_.IsChecked(Option::CheckRecurseSubDir)) CollectSubdirectories();
    if (takesFiles) ChangeFiles();
    if (Select != nullptr && Select->TakesDirectories()) ChangeDirectories();
  }
  ShowFinalMessage();
}

template <class Edition>
void ChangeRun<Edition>::Refuse(std::int32_t error, const std::string& message, Field field) {
  State.InputError = error;
  ShowMessage(view_, MessageKind::Warning, message);
  view_.FocusAndSelectAll(field);
}

template <class Edition>
bool ChangeRun<Edition>::CheckDate() {
  using namespace changerun;
  TDateTime value;
  try {
    value = text_.DateTextToValue(State.DateText);
  } catch (const EConvertError&) {
    Refuse(1, "Invalid Date-Input !", Field::EditDate);
    return false;
  }
  // The packed DOS date holds no other years; such a date would change nothing.
  const int year = SplitDateTime(value).Year;
  if (year < FirstYear || year > LastYear) {
    Refuse(1, "Invalid Date-Input !\rYears from 1980 to 2099 only.", Field::EditDate);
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
    Refuse(1, "Invalid Time-Input !", Field::EditTime);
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
  Refuse(error, "Invalid Path-Input !", Field::EditPath);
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
  Refuse(1, message, Field::EditPath);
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
  if (Select != nullptr) Select->Reset();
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
            ShowMessage(view_, MessageKind::Error,
                        "The number of Subdirectories in " + s.PathText +
                            "\rexceeds the number which can be handled\rby Chronoset !\r\r"
                            "There are Subdirectories left, which cannot be changed.\r"
                            "Please check the files in the Subdirectories after\r"
                            "the Changing-Process.");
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
  view_.DirectoryNotSearched(directory, code);
}

// A directory is listed whole before any of its files is changed, so that everything a change
// needs to know of them (the times it replaces among it) is at hand first.
template <class Edition>
void ChangeRun<Edition>::ChangeFiles() {
  RunState& s = State;
  s.FileFound = false;
  // A pattern with a directory or drive of its own would search elsewhere: it names no file of
  // the directories of the run.
  if (!changerun::NamesNoOtherDirectory(s.WildcardText)) {
    view_.ShowProgress(s.DirCount, s.DirCount, s.ChangedCount);
    return;
  }
  const DosFileDate newDate = PackDosFileDate(s.NewMoment);
  std::vector<TSearchRec> listed;
  for (int i = 1; i <= s.DirCount; ++i) {
    view_.ShowProgress(i - 1, s.DirCount, s.ChangedCount);
    view_.ProcessMessages();
    s.CurrentDir = s.DirTable[i];
    changerun::EnsureTrailingBackslash(s.CurrentDir);
    ListTargets(i, listed);
    if (Journal != nullptr && !ListOnly && !listed.empty()) {
      std::vector<NewTimes> planned;
      planned.reserve(listed.size());
      for (const TSearchRec& entry : listed) planned.push_back(PlannedTimes(entry, newDate));
      Journal->Record(s.CurrentDir, listed, planned);
    }
    for (const TSearchRec& entry : listed) ChangeEntryTimes(entry, newDate);
    // Once for a directory, which the scan may have reported already.
    if (!files_.IsNoMatch(s.FindResult) && !s.ListingFailed[i]) ReportNotSearched(s.DirTable[i], s.FindResult);
  }
  view_.ShowProgress(s.DirCount, s.DirCount, s.ChangedCount);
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
bool ChangeRun<Edition>::ListChosenDirectory() {
  using namespace changerun;
  RunState& s = State;
  const std::string& path = s.DirTable[1];
  if (path.empty() || path.back() == '\\' || path.back() == ':') return false;
  s.FindResult = files_.StartDirSearch(path, ScanSearchMask, s.SearchRec);
  const bool found = s.FindResult == 0 && (s.SearchRec.Attr & Attr::Directory) != 0;
  if (found) Select->FoundDirectory(1, 0, s.SearchRec);
  files_.EndDirSearch(s.SearchRec);
  return found;
}

// Directories are set after everything inside them. The table holds a directory before the
// ones found in it, so from its end it goes bottom up; the directories one listing found stand
// together there, and go as one batch, as the files of a directory do.
template <class Edition>
void ChangeRun<Edition>::ChangeDirectories() {
  using namespace changerun;
  RunState& s = State;
  ListChosenDirectory();
  const DosFileDate newDate = PackDosFileDate(s.NewMoment);
  std::vector<TSearchRec> batch;
  for (std::int32_t last = s.DirCount; last >= 1;) {
    const std::int32_t parent = Select->ParentOf(last);
    std::int32_t first = last;
    while (first > 1 && Select->ParentOf(first - 1) == parent) --first;
    batch.clear();
    for (std::int32_t i = first; i <= last; ++i) {
      if (std::optional<TSearchRec> target = Select->TargetDirectory(i, s.DirTable[i])) batch.push_back(*target);
    }
    last = first - 1;
    if (batch.empty()) continue;
    s.CurrentDir = parent == 0 ? DirectoryPart(s.DirTable[1]) : s.DirTable[parent];
    EnsureTrailingBackslash(s.CurrentDir);
    if (Journal != nullptr && !ListOnly) {
      std::vector<NewTimes> planned;
      planned.reserve(batch.size());
      for (const TSearchRec& entry : batch) planned.push_back(PlannedTimes(entry, newDate));
      Journal->Record(s.CurrentDir, batch, planned);
    }
    for (const TSearchRec& entry : batch) ChangeEntryTimes(entry, newDate);
  }
}

template <class Edition>
void ChangeRun<Edition>::ChangeEntryTimes(const TSearchRec& entry, DosFileDate newDate) {
  RunState& s = State;
  s.FileFound = true;
  s.FileName = s.CurrentDir + entry.Name;
  const int code = SetEntryTimes(entry, newDate);
  ++(code == 0 ? s.ChangedCount : s.UnchangedCount);
  // A directory's line says it is one.
  view_.FileDone((entry.Attr & Attr::Directory) != 0 ? s.FileName + '\\' : s.FileName, code);
}

// 0 when the file got its times, else why it kept them.
template <class Edition>
int ChangeRun<Edition>::SetEntryTimes(const TSearchRec& entry, DosFileDate newDate) {
  using namespace changerun;
  RunState& s = State;
  if (const int reason = ReasonToLeave(entry); reason != 0) return reason;
  if (!Fits<Edition>(s.FileName)) return CutPathResult;
  // The listing already says the file is kept; an attribute set since makes the open fail. A
  // directory's read-only bit does not protect its times.
  if ((entry.Attr & (Attr::ReadOnly | Attr::Directory)) == Attr::ReadOnly) return AccessDenied;
  if (ExactTimes) return SetExactTimes(entry);
  s.FileHandle = files_.OpenForUpdate(s.FileName);
  if (!IsValidHandle(s.FileHandle)) return OpenErrorOf(s.FileHandle);
  int code = ListOnly ? 0 : files_.SetWriteTimeFromDos(s.FileHandle, newDate);
  if constexpr (Edition::HasCopyOptions) {
    // Copying the old write time into the other two would only destroy them.
    const bool copyCreation = view_.IsChecked(Option::CheckCreateDate);
    const bool copyAccess = view_.IsChecked(Option::CheckAccessDate);
    if (code == 0 && !ListOnly) {
      // Without the time read back, a copy asked for cannot be made.
      const bool readBack = files_.GetFileTime(s.FileHandle, nullptr, nullptr, &s.LastWriteTime);
      if (copyCreation && !(readBack && files_.SetFileTime(s.FileHandle, &s.LastWriteTime, nullptr, nullptr))) {
        code = UnknownError;
      }
      if (copyAccess && !(readBack && files_.SetFileTime(s.FileHandle, nullptr, &s.LastWriteTime, nullptr))) {
        code = UnknownError;
      }
    }
  }
  files_.CloseFileHandle(s.FileHandle);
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

template <class Edition>
int ChangeRun<Edition>::SetExactTimes(const TSearchRec& entry) {
  RunState& s = State;
  const NewTimes times = ExactTimes(entry);
  if (!times.Creation && !times.LastAccess && !times.LastWrite) return times.KeptBecause;
  s.FileHandle = files_.OpenForUpdate(s.FileName);
  if (!IsValidHandle(s.FileHandle)) return OpenErrorOf(s.FileHandle);
  const auto pointer = [](const std::optional<FILETIME>& time) { return time ? &*time : nullptr; };
  const bool set = ListOnly || files_.SetFileTime(s.FileHandle, pointer(times.Creation), pointer(times.LastAccess),
                                                  pointer(times.LastWrite));
  files_.CloseFileHandle(s.FileHandle);
  return set ? 0 : UnknownError;
}

// What SetEntryTimes will give the entry, as far as it can be told before.
template <class Edition>
NewTimes ChangeRun<Edition>::PlannedTimes(const TSearchRec& entry, DosFileDate newDate) {
  // What the run leaves alone gets nothing.
  if (ReasonToLeave(entry) != 0 || (entry.Attr & (Attr::ReadOnly | Attr::Directory)) == Attr::ReadOnly) return {};
  if (ExactTimes) return ExactTimes(entry);
  NewTimes times;
  times.LastWrite = files_.DosDateToFileTime(newDate);
  if constexpr (Edition::HasCopyOptions) {
    if (view_.IsChecked(Option::CheckCreateDate)) times.Creation = times.LastWrite;
    if (view_.IsChecked(Option::CheckAccessDate)) times.LastAccess = times.LastWrite;
  }
  return times;
}

template <class Edition>
void ChangeRun<Edition>::ShowFinalMessage() {
  const FinalMessage message = ComposeFinalMessage(State);
  ShowMessage(view_, message.Kind, message.Text);
}

}  // namespace chronoset
