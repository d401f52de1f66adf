#include "console/ConsoleView.h"

#include "engine/win32/WideText.h"

namespace chronoset::console {

ConsoleStream::ConsoleStream(DWORD standardHandle) : handle_(GetStdHandle(standardHandle)) {
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a console, so a pipe, a file or a missing handle leaves
  // isConsole_ false.
  isConsole_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && GetConsoleMode(handle_, &mode);
}

ConsoleStream* ConsoleStream::holding_ = nullptr;

void ConsoleStream::Write(std::string_view text) {
  if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE || text.empty()) return;
  if (holding_ != nullptr && holding_ != this) holding_->Flush();
  if (!isConsole_) {
    WriteNow(text);
    return;
  }
  // Lines a user waits for do not stay back long.
  constexpr std::size_t heldBytes = 16u << 10;
  constexpr ULONGLONG heldMilliseconds = 100;
  const ULONGLONG now = GetTickCount64();
  if (held_.empty()) heldSince_ = now;
  held_ += text;
  holding_ = this;
  if (held_.size() >= heldBytes || now - heldSince_ >= heldMilliseconds) Flush();
}

void ConsoleStream::Flush() {
  if (holding_ == this) holding_ = nullptr;
  if (held_.empty()) return;
  WriteNow(held_);
  held_.clear();
}

void ConsoleStream::WriteNow(std::string_view text) {
  DWORD written = 0;
  if (isConsole_) {
    const std::wstring wide = win32::Widen(text);
    WriteConsoleW(handle_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else {
    WriteFile(handle_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}

void ConsoleStream::WriteLine(std::string_view text) {
  // Text and line end are joined first, so that they go out in one write.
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
    case Reason::NotKept: return "the volume did not keep the times set";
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

ConsoleView::ConsoleView(const Switches& switches, ZoneRules& zone, ConsoleStream& out, ConsoleStream& err)
    : switches_(switches), zone_(zone), out_(out), err_(err), showsProgress_(err.IsConsole() && !switches.Quiet),
      started_(GetTickCount64()) {}

void ConsoleView::InputRefused(Input, const std::string& text, const std::string& message) {
  refused_ = true;
  // The refusal names what it refused, at the end of its first line.
  std::string named = message;
  std::size_t end = named.find('\r');
  if (end == std::string::npos) end = named.size();
  while (end > 0 && named[end - 1] == ' ') named.erase(--end, 1);
  named.insert(end, Named(text));
  WriteMessage(err_, MessageKind::Warning, named);
}

void ConsoleView::RunStarted(const std::string&, bool listOnly) {
  if (listOnly) WriteLine(out_, "List only: no time is set.");
}

void ConsoleView::EntryDone(const DoneEntry& entry) {
  const NewTimes& planned = entry.Planned;
  if (entry.Code == Reason::NotKept && entry.Judged != nullptr) {
    WriteLine(out_, "Not changed: " + entry.Path + " (" + KeptText(*entry.Judged, Kept::NotKept) + ")");
  } else if (entry.Result == EntryOutcome::Changed && entry.Judged != nullptr && entry.Judged->AnyRounded()) {
    WriteLine(out_, "Changed: " + entry.Path + " (" + KeptText(*entry.Judged, Kept::Rounded) + ", its step)");
  } else if (entry.Code == NoTimeToGive && !planned.Detail.empty()) {
    WriteLine(out_, "Not changed: " + entry.Path + " (" + planned.Detail + ")");
  } else if (entry.Code != 0) {
    WriteLine(out_, "Not changed: " + entry.Path + " (" + ReasonText(entry.Code) + ")");
  } else if (entry.Result == EntryOutcome::Listed) {
    const TSearchRec& was = entry.Before;
    std::string change = planned.Detail.empty() ? "" : " (" + planned.Detail;
    const auto add = [&](const char* what, const FILETIME& now, const std::optional<FILETIME>& next) {
      if (!next) return;
      change += (change.empty() ? " (" : "; ") + std::string(what) + " " + MomentText(now) + " -> " +
                MomentText(*next);
    };
    // As the volume is expected to store them.
    add("write", was.LastWriteTime, entry.Stored.LastWrite);
    add("creation", was.CreationTime, entry.Stored.Creation);
    add("access", was.LastAccessTime, entry.Stored.LastAccess);
    WriteLine(out_, "Would change: " + entry.Path + (change.empty() ? "" : change + ")"));
  }
}

std::string ConsoleView::KeptText(const StoredTimes& stored, Kept how) {
  std::string text;
  const auto add = [&](const char* what, const StoredTime& time) {
    if (time.How != how) return;
    if (!text.empty()) text += "; ";
    text += "asked " + std::string(what) + " " + MomentText(time.Asked) + ", the volume kept " + MomentText(time.Stored);
  };
  add("write", stored.LastWrite);
  add("creation", stored.Creation);
  add("access", stored.LastAccess);
  return text;
}

std::string ConsoleView::MomentText(const FILETIME& utc) {
  const Ticks ticks = TicksOf(utc);
  const std::optional<LocalReading> local = UtcToLocal(zone_, ticks);
  // When the zone gives no local reading, the time is shown as UTC with offset 0.
  return local ? FormatIso(local->Local, local->OffsetMinutes) : FormatIso(ticks, 0);
}

void ConsoleView::DirectoryNotSearched(const std::string& directory, int code) {
  WriteLine(out_, "Not searched: " + directory + " (" + ReasonText(code) + ")");
}

void ConsoleView::DirectoryCapReached(const std::string& path) {
  overflowed_ = true;
  WriteMessage(out_, MessageKind::Error, DirectoryCapMessage(path));
}

void ConsoleView::RunEnded(const std::string& path, const RunCounts& counts) {
  const FinalMessage message = ComposeFinalMessage(path, counts, switches_.ListOnly);
  if (!(switches_.Quiet && message.Kind == MessageKind::Information)) WriteMessage(out_, message.Kind, message.Text);
}

void ConsoleView::Progress(std::int32_t done, std::int32_t count, std::int32_t changed) {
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
  // Both streams may show on the same console, where a line would otherwise start behind the
  // progress text.
  ClearProgress();
  stream.WriteLine(line);
}

void ConsoleView::WriteMessage(ConsoleStream& stream, MessageKind kind, const std::string& text) {
  std::string line = kind == MessageKind::Warning ? "Warning: " : kind == MessageKind::Error ? "Error: " : "Information: ";
  for (const char c : text) {
    if (c == '\r') {
      WriteLine(stream, line);
      line.clear();
    } else {
      line += c;
    }
  }
  WriteLine(stream, line);
}

void ConsoleView::Finish() { ClearProgress(); }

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
  // Refusal and overflow are tested before the counts, which could otherwise turn them into 4 or
  // 1.
  if (refused_) return 2;
  if (overflowed_) return 3;
  // Nothing matched anywhere it could look: a pattern or directory of the script is wrong.
  if (!state.FileFound && state.UnsearchedDirCount == 0) return 4;
  // Five files changed and none kept gives 0; one kept file or one directory not searched makes it
  // 1. So does finding no file while a directory could not be searched, because the file may be in
  // there.
  const bool allChanged = state.FileFound && state.ChangedCount > 0 && state.UnchangedCount == 0 &&
                          state.UnsearchedDirCount == 0;
  return allChanged ? 0 : 1;
}

}  // namespace chronoset::console
