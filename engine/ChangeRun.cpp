#include "ChangeRun.h"

#include "editions/Editions.h"

namespace chronoset {

namespace {

constexpr std::uint32_t FileSearchMask = Attr::ReadOnly | Attr::Hidden | Attr::SysFile | Attr::Archive;
constexpr std::uint32_t ScanSearchMask = FileSearchMask | Attr::Directory;
constexpr int FirstYear = 1980, LastYear = 2099;
// The search result of a path the edition would have to cut: "path not found".
constexpr int CutPathResult = 3;

std::size_t CharacterCount(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

template <class Edition>
bool Fits(const std::string& text) {
  if constexpr (Edition::TextCap == std::string::npos) {
    return true;
  } else {
    return CharacterCount(text) <= Edition::TextCap;
  }
}

// A field copied into the run state: the edition's cap cuts it, at a character boundary.
template <class Edition>
std::string Copied(std::string text) {
  if constexpr (Edition::TextCap != std::string::npos) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == Edition::TextCap) {
        text.resize(i);
        break;
      }
    }
  }
  return text;
}

void EnsureTrailingBackslash(std::string& path) {
  if (path.empty() || path.back() != '\\') path += '\\';
}

std::string Counted(std::int32_t n, const char* one, const char* many) {
  return std::to_string(n) + (n == 1 ? one : many);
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

}  // namespace

FinalMessage ComposeFinalMessage(const RunState& state) {
  const std::string& path = state.PathText;
  FinalMessage message{MessageKind::Warning, {}};
  if (!state.FileFound) {
    message.Text = "No File(s) found in " + path + " !";
  } else if (state.ChangedCount == 0) {
    message.Text = "File(s) in " + path + " not updated !";
  } else {
    message.Text = "File(s) in " + path + " updated !";
    if (state.UnchangedCount == 0 && state.UnsearchedDirCount == 0) message.Kind = MessageKind::Information;
  }
  // An empty line, then a line for each count that is not zero.
  if (state.UnchangedCount > 0 || state.UnsearchedDirCount > 0) message.Text += '\r';
  if (state.UnchangedCount > 0) {
    message.Text += '\r';
    message.Text += std::to_string(state.UnchangedCount);
    message.Text += " file(s) could not be changed.";
  }
  if (state.UnsearchedDirCount > 0) {
    message.Text += '\r';
    message.Text += Counted(state.UnsearchedDirCount, " directory", " directories");
    message.Text += " could not be searched.";
  }
  return message;
}

template <class Edition>
void ChangeRun<Edition>::BtnChangeClick() {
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
    if (view_.IsChecked(Option::CheckRecurseSubDir)) CollectSubdirectories();
    ChangeFiles();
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
  const int error = files_.TakeIoResult();
  State.PathText = Copied<Edition>(files_.ReadCurrentDir());
  if (error == 0) return true;
  Refuse(error, "Invalid Path-Input !", Field::EditPath);
  return false;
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

template <class Edition>
void ChangeRun<Edition>::CollectSubdirectories() {
  RunState& s = State;
  // One pass a level; the level to list is always the last NewDirCount entries.
  while (s.NewDirCount != 0) {
    s.LevelSize = s.NewDirCount;
    s.NewDirCount = 0;
    s.LevelEnd = s.DirCount;
    for (int i = 1; i <= s.LevelSize; ++i) {
      std::string& scratch = Scratch();
      scratch = s.DirTable[i + s.LevelEnd - s.LevelSize];
      files_.ChangeCurrentDir(scratch);
      s.FindResult = files_.TakeIoResult();
      EnsureTrailingBackslash(scratch);
      const std::string pattern = scratch + "*.*";
      s.FindResult = Fits<Edition>(pattern) ? files_.StartDirSearch(pattern, ScanSearchMask, s.SearchRec) : CutPathResult;
      while (s.FindResult == 0) {
        const std::string& name = s.SearchRec.Name;
        if ((s.SearchRec.Attr & Attr::Directory) == Attr::Directory && name != "." && name != "..") {
          ++s.NewDirCount;
          if (s.DirCount >= DirTableLimit) {
            ShowMessage(view_, MessageKind::Error,
                        "The number of Subdirectories in " + s.PathText +
                            "\rexceeds the number which can be handled\rby Chronoset !\r\r"
                            "There are Subdirectories left, which cannot be changed.\r"
                            "Please check the files in the Subdirectories after\r"
                            "the Changing-Process.");
            files_.EndDirSearch(s.SearchRec);
            return;
          }
          if (Fits<Edition>(scratch + name)) {
            ++s.DirCount;
            s.DirTable[s.DirCount] = scratch + name;
          } else {
            // A cut path would name another directory; it is reported instead.
            --s.NewDirCount;
            ++s.UnsearchedDirCount;
          }
        }
        s.FindResult = files_.NextDirEntry(s.SearchRec);
      }
      files_.EndDirSearch(s.SearchRec);
      files_.ChangeCurrentDirChecked("..");
      s.FindResult = files_.TakeIoResult();
    }
  }
}

template <class Edition>
void ChangeRun<Edition>::ChangeFiles() {
  RunState& s = State;
  s.FileFound = false;
  const DosFileDate newDate = PackDosFileDate(s.NewMoment);
  for (int i = 1; i <= s.DirCount; ++i) {
    view_.ProcessMessages();
    s.CurrentDir = s.DirTable[i];
    EnsureTrailingBackslash(s.CurrentDir);
    const std::string pattern = s.CurrentDir + s.WildcardText;
    s.FindResult = Fits<Edition>(pattern) ? files_.StartDirSearch(pattern, FileSearchMask, s.SearchRec) : CutPathResult;
    while (s.FindResult == 0) {
      ChangeEntryTimes(newDate);
      s.FindResult = files_.NextDirEntry(s.SearchRec);
    }
    if (!files_.IsNoMatch(s.FindResult)) ++s.UnsearchedDirCount;
    files_.EndDirSearch(s.SearchRec);
  }
}

template <class Edition>
void ChangeRun<Edition>::ChangeEntryTimes(DosFileDate newDate) {
  RunState& s = State;
  s.FileFound = true;
  s.FileName = s.CurrentDir + s.SearchRec.Name;
  if (!Fits<Edition>(s.FileName)) {
    ++s.UnchangedCount;
    return;
  }
  s.FileHandle = files_.OpenForUpdate(s.FileName);
  if (!IsValidHandle(s.FileHandle)) {
    ++s.UnchangedCount;
    return;
  }
  bool changed = files_.SetWriteTimeFromDos(s.FileHandle, newDate) == 0;
  if constexpr (Edition::HasCopyOptions) {
    // Copying the old write time into the other two would only destroy them.
    if (changed) {
      const bool readBack = files_.GetFileTime(s.FileHandle, nullptr, nullptr, &s.LastWriteTime);
      if (view_.IsChecked(Option::CheckCreateDate)) {
        changed = readBack && files_.SetFileTime(s.FileHandle, &s.LastWriteTime, nullptr, nullptr) && changed;
      }
      if (view_.IsChecked(Option::CheckAccessDate)) {
        changed = readBack && files_.SetFileTime(s.FileHandle, nullptr, &s.LastWriteTime, nullptr) && changed;
      }
    }
  }
  files_.CloseFileHandle(s.FileHandle);
  ++(changed ? s.ChangedCount : s.UnchangedCount);
}

template <class Edition>
void ChangeRun<Edition>::ShowFinalMessage() {
  const FinalMessage message = ComposeFinalMessage(State);
  ShowMessage(view_, message.Kind, message.Text);
}

template class ChangeRun<Edition32>;
template class ChangeRun<Edition16>;

}  // namespace chronoset
