#include "console/ConsoleView.h"

#include "engine/win32/WideText.h"

namespace chronoset::console {

ConsoleStream::ConsoleStream(DWORD standardHandle) : handle_(GetStdHandle(standardHandle)) {
  DWORD mode = 0;
  isConsole_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && GetConsoleMode(handle_, &mode);
}

void ConsoleStream::Write(std::string_view text) {
  if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE || text.empty()) return;
  DWORD written = 0;
  if (isConsole_) {
    const std::wstring wide = win32::Widen(text);
    WriteConsoleW(handle_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else {
    WriteFile(handle_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}

void ConsoleStream::WriteLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Write(line);
}

std::string ReasonText(int code) {
  // Fixed English words: the system's own texts follow its language, and Wine's differ from
  // Windows', so scripts could not rely on them.
  switch (code) {
    case UnknownError: return "no reason given by the system";
    case Reason::LinkNotFollowed: return "a link, not followed";
    case Reason::NotAFileName: return "not a file name of its directory";
    case Reason::SameFile: return "another name of a file this run has already set";
    case 2: return "file not found";
    case 3: return "path not found";
    case 4: return "too many open files";
    case 5: return "access denied";
    case 19: return "medium is write-protected";
    case 21: return "drive not ready";
    case 32: return "in use by another program";
    case 33: return "locked by another program";
    case 50: return "not supported by the file system";
    case 53: return "network path not found";
    case 59: return "network error";
    case 64: return "network name no longer available";
    case 67: return "network name not found";
    case 87: return "invalid parameter";
    case 123: return "invalid name";
    case 206: return "name too long";
    case 1920: return "file cannot be accessed by the system";
    case NoTimeToGive: return "its own time moved lies outside the times a file can have";
    case NothingInside: return "nothing inside it to take a time from";
  }
  return "system error " + std::to_string(code);
}

ConsoleView::ConsoleView(const Switches& switches, const TimePlan& plan, ZoneRules& zone, ConsoleStream& out,
                         ConsoleStream& err)
    : switches_(switches), plan_(plan), zone_(zone), out_(out), err_(err),
      showsProgress_(err.IsConsole() && !switches.Quiet), started_(GetTickCount64()) {}

std::string ConsoleView::FieldText(Field field) {
  switch (field) {
    case Field::EditDate: return plan_.DateText;
    case Field::EditTime: return plan_.TimeText;
    case Field::EditPath: return switches_.Directory.value_or(".");
    case Field::EditWildcard: return switches_.WildcardText;
  }
  return {};
}

bool ConsoleView::IsChecked(Option option) {
  switch (option) {
    case Option::CheckRecurseSubDir: return switches_.Recurse;
    case Option::CheckCreateDate: return switches_.CopyCreation;
    case Option::CheckAccessDate: return switches_.CopyAccess;
  }
  return false;
}

void ConsoleView::MessageBox(MessageKind kind, const std::string& text) {
  Flush();
  // The run's only error box is the overflow of the directory table.
  if (kind == MessageKind::Error) overflowed_ = true;
  pending_ = Message{kind, text};
  // A listing says what a change would do.
  if (switches_.ListOnly) {
    static const std::pair<std::string, std::string> conditional[] = {{" not updated !", " would not be updated !"},
                                                                       {" updated !", " would be updated !"}};
    for (const auto& [done, would] : conditional) {
      if (const std::size_t at = pending_->Text.find(done); at != std::string::npos) {
        pending_->Text.replace(at, done.size(), would);
        break;
      }
    }
  }
}

std::string ConsoleView::Typed(Field field) const {
  switch (field) {
    case Field::EditDate: return switches_.DateText.value_or(plan_.DateText);
    case Field::EditTime: return switches_.TimeText.value_or(plan_.TimeText);
    case Field::EditPath: return switches_.Directory.value_or(".");
    case Field::EditWildcard: return switches_.WildcardText;
  }
  return {};
}

void ConsoleView::SetCaption(const std::string& caption) {
  Flush();
  // The checks have passed: what follows is a listing, not a change.
  if (caption == WorkingCaption && switches_.ListOnly) WriteLine(out_, "List only: no time is set.");
}

void ConsoleView::FocusAndSelectAll(Field field) {
  refused_ = true;
  if (pending_) {
    // The refusal names what it refused, at the end of its first line.
    std::string& text = pending_->Text;
    std::size_t end = text.find('\r');
    if (end == std::string::npos) end = text.size();
    while (end > 0 && text[end - 1] == ' ') text.erase(--end, 1);
    text.insert(end, Named(Typed(field)));
    WriteMessage(err_, *pending_);
  }
  pending_.reset();
}

void ConsoleView::FileDone(const std::string& fileName, int code) {
  Flush();
  std::optional<PlannedEntry> planned;
  // A directory's line ends in a backslash.
  const std::string_view name =
      fileName.ends_with('\\') ? std::string_view(fileName).substr(0, fileName.size() - 1) : std::string_view(fileName);
  if (!planned_.empty() && planned_.front().FileName == name) {
    planned = std::move(planned_.front());
    planned_.pop_front();
  }
  if (code == NoTimeToGive && planned && !planned->Missing.empty()) {
    WriteLine(out_, "Not changed: " + fileName + " (" + planned->Missing + ")");
  } else if (code != 0) {
    WriteLine(out_, "Not changed: " + fileName + " (" + ReasonText(code) + ")");
  } else if (switches_.ListOnly) {
    std::string line = "Would change: " + fileName;
    if (planned) {
      const TSearchRec& was = planned->Before;
      const NewTimes& times = planned->Times;
      std::string change = planned->Source.empty() ? "" : " (" + planned->Source;
      const auto add = [&](const char* what, const FILETIME& now, const std::optional<FILETIME>& next) {
        if (!next) return;
        change += (change.empty() ? " (" : "; ") + std::string(what) + " " + MomentText(now) + " -> " +
                  MomentText(*next);
      };
      add("write", was.LastWriteTime, times.LastWrite);
      add("creation", was.CreationTime, times.Creation);
      add("access", was.LastAccessTime, times.LastAccess);
      if (!change.empty()) line += change + ")";
    }
    WriteLine(out_, line);
  }
}

void ConsoleView::Planned(const std::string& fileName, const TSearchRec& entry, const NewTimes& times,
                          std::string source, std::string missing) {
  planned_.push_back(PlannedEntry{fileName, entry, times, std::move(source), std::move(missing)});
}

std::string ConsoleView::MomentText(const FILETIME& utc) {
  const Ticks ticks = TicksOf(utc);
  const std::optional<LocalReading> local = UtcToLocal(zone_, ticks);
  return local ? FormatIso(local->Local, local->OffsetMinutes) : FormatIso(ticks, 0);
}

void ConsoleView::DirectoryNotSearched(const std::string& directory, int code) {
  Flush();
  WriteLine(out_, "Not searched: " + directory + " (" + ReasonText(code) + ")");
}

void ConsoleView::ShowProgress(std::int32_t done, std::int32_t count, std::int32_t changed) {
  Flush();
  if (!showsProgress_) return;
  // Short runs show none; long ones a few times a second.
  const ULONGLONG now = GetTickCount64();
  if (now - started_ < 500 || now - lastProgress_ < 200) return;
  lastProgress_ = now;
  std::string line = std::to_string(done) + " of " + std::to_string(count) + " directories done, " +
                     std::to_string(changed) + (switches_.ListOnly ? " file(s) to change" : " file(s) changed");
  const std::size_t width = line.size();
  if (width < progressWidth_) line.append(progressWidth_ - width, ' ');
  progressWidth_ = width;
  err_.Write("\r" + line);
}

void ConsoleView::ClearProgress() {
  if (progressWidth_ == 0) return;
  err_.Write("\r" + std::string(progressWidth_, ' ') + "\r");
  progressWidth_ = 0;
}

void ConsoleView::WriteLine(ConsoleStream& stream, std::string_view line) {
  ClearProgress();
  stream.WriteLine(line);
}

void ConsoleView::Flush() {
  if (!pending_) return;
  if (!(switches_.Quiet && pending_->Kind == MessageKind::Information)) WriteMessage(out_, *pending_);
  pending_.reset();
}

void ConsoleView::WriteMessage(ConsoleStream& stream, const Message& message) {
  std::string line = message.Kind == MessageKind::Warning ? "Warning: "
                     : message.Kind == MessageKind::Error ? "Error: "
                                                          : "Information: ";
  for (const char c : message.Text) {
    if (c == '\r') {
      WriteLine(stream, line);
      line.clear();
    } else {
      line += c;
    }
  }
  WriteLine(stream, line);
}

void ConsoleView::Finish() {
  Flush();
  ClearProgress();
}

namespace {

// A run of files alone keeps the words scripts read: "3 file(s)"; with directories,
// "3 file(s) and 2 directories", "1 directory".
std::string EntriesCounted(std::int32_t all, std::int32_t directories) {
  const std::int32_t files = all - directories;
  const std::string dirs = std::to_string(directories) + (directories == 1 ? " directory" : " directories");
  if (directories == 0) return std::to_string(files) + " file(s)";
  return files == 0 ? dirs : std::to_string(files) + " file(s) and " + dirs;
}

}  // namespace

void ConsoleView::WriteCounts(const RunState& state) {
  if (refused_ || (switches_.Quiet && ExitStatus(state) == 0)) return;
  const bool anyDirectory = state.ChangedDirCount != 0 || state.UnchangedDirCount != 0;
  const std::string changed = EntriesCounted(state.ChangedCount, state.ChangedDirCount);
  const std::string unchanged = !anyDirectory || state.UnchangedCount == 0
                                    ? std::to_string(state.UnchangedCount)
                                    : EntriesCounted(state.UnchangedCount, state.UnchangedDirCount);
  const std::string files = changed + (switches_.ListOnly ? " would change, " + unchanged + " would not"
                                                          : " changed, " + unchanged + " not changed");
  WriteLine(out_, "Counts: " + files + ", " + std::to_string(state.UnsearchedDirCount) +
                      " director" + (state.UnsearchedDirCount == 1 ? "y" : "ies") + " not searched.");
}

int ConsoleView::ExitStatus(const RunState& state) const {
  if (refused_) return 2;
  if (overflowed_) return 3;
  // Nothing matched anywhere it could look: a pattern or directory of the script is wrong.
  if (!state.FileFound && state.UnsearchedDirCount == 0) return 4;
  const bool allChanged = state.FileFound && state.ChangedCount > 0 && state.UnchangedCount == 0 &&
                          state.UnsearchedDirCount == 0;
  return allChanged ? 0 : 1;
}

}  // namespace chronoset::console
