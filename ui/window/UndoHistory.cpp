#include "ui/window/UndoHistory.h"

#include <algorithm>

#include "console/CounterpartSource.h"
#include "console/Switches.h"

namespace chronoset::ui {

using namespace journal;

namespace {

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

// "C:\Photos\" as C:, Photos; "\\server\share\a" as "", "", server, share, a.
std::vector<std::string_view> Components(std::string_view path) {
  while (path.size() > 1 && path.back() == '\\') path.remove_suffix(1);
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t end = path.find('\\', from);
    parts.push_back(path.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
    if (end == std::string_view::npos) return parts;
    from = end + 1;
  }
}

std::string Joined(const std::vector<std::string_view>& parts, std::size_t count) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i) (path += parts[i]) += i + 1 < count ? "\\" : "";
  // A drive alone is its root, not its current directory.
  if (path.size() == 2 && path[1] == ':') path += '\\';
  return path;
}

bool IsFullPath(const std::string& path) {
  const bool drive = path.size() >= 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' &&
                     path[2] == '\\';
  const bool share = path.size() > 2 && path.starts_with("\\\\") && path[2] != '\\' && path[2] != '?' &&
                     path[2] != '.' && path.find('\\', 2) != std::string::npos;
  return drive || share;
}

std::optional<std::int64_t> Ticks(const FILETIME& time) {
  const std::int64_t ticks = TicksOf(time);
  return ticks != 0 ? std::optional<std::int64_t>(ticks) : std::nullopt;
}

}  // namespace

HistoryRun ReadRun(const std::string& path, const OpenJournal& open) {
  HistoryRun run;
  run.Journal = path;
  try {
    const std::unique_ptr<LineSource> source = open(path);
    JournalReader reader(*source);
    if (!reader.Header()) {
      run.Problem = reader.HeaderDamage();
      return run;
    }
    while (const std::optional<JournalLine> line = reader.Next()) {
      if (line->Entry) ++run.Entries;
    }
    run.Header = reader.Header();
    // A journal of the first version had no end line.
    run.Ended = reader.Ended() || reader.Version() < 2;
    run.Restored = reader.Restored();
    run.Left = reader.Left();
  } catch (const EJournalError& error) {
    run.Problem = error.what();
  }
  return run;
}

std::vector<HistoryRun> UndoableRuns(const std::string& folder, std::vector<JournalFileInfo> journals,
                                     const OpenJournal& open) {
  // Named by their moments: the name's order is their age.
  std::sort(journals.begin(), journals.end(),
            [](const JournalFileInfo& a, const JournalFileInfo& b) { return a.Name > b.Name; });
  std::vector<HistoryRun> runs;
  for (const JournalFileInfo& info : journals) {
    if (info.Size == 0) continue;
    HistoryRun run = ReadRun(folder + "\\" + info.Name, open);
    if (!run.Done()) runs.push_back(std::move(run));
  }
  return runs;
}

std::string SourceOf(const std::string& switches) {
  // Written as the items after the program's name.
  const console::SwitchReading reading = console::ReadSwitches(console::CommandLineItems("CHRONCL " + switches));
  if (reading.Error) return {};
  const console::Switches& s = reading.Value;
  std::string word;
  if (s.MatchFrom) word = console::IsRecordPath(*s.MatchFrom) ? "record" : "tree";
  else if (s.FileDateText || s.NameLayoutText) word = s.FileDateText.value_or("name");
  else if (s.ReferenceFile) word = "reference";
  else if (s.NewestInside) return "inside";
  else return s.ShiftText && !s.DateText && !s.TimeText ? "shift" : "typed";
  if (s.ShiftText) word += ", shifted";
  return word;
}

std::string StateOf(const HistoryRun& run) {
  if (!run.Header) return "cannot be read: " + run.Problem;
  if (run.Restored) return "undone in part: " + std::to_string(run.Left) + " left to retry";
  return run.Ended ? "not undone" : "broken off, not undone";
}

UndoStart ReadUndoStart(const std::string& commandLine) {
  const std::vector<std::string> items = CommandLineItems(commandLine, true);
  UndoStart start;
  if (items.size() < 2 || !SameIgnoringAsciiCase(items[1], "/UNDO")) return start;
  start.Given = true;
  if (items.size() != 3) {
    start.Problem = "Name one folder after /UNDO.";
    return start;
  }
  start.Folder = items[2];
  if (!IsFullPath(start.Folder)) {
    start.Problem = "The folder to undo is not a full path: " + Shown(start.Folder);
    start.Folder.clear();
  }
  return start;
}

bool IsOnOrBelow(const std::string& directory, const std::string& folder, FileServices& files) {
  const std::vector<std::string_view> run = Components(directory), chosen = Components(folder);
  if (run.size() < chosen.size()) return false;
  const std::string prefix = Joined(run, chosen.size()), wanted = Joined(chosen, chosen.size());
  if (SameIgnoringAsciiCase(prefix, wanted)) return true;
  const std::optional<DirectoryId> a = files.DirectoryIdOf(wanted);
  if (!a) return false;
  const std::optional<DirectoryId> b = files.DirectoryIdOf(prefix);
  return b && *a == *b;
}

PickedRun NewestOn(const std::vector<HistoryRun>& runs, const std::string& folder, FileServices& files) {
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (!runs[i].Header) {
      return {std::nullopt, "The journal " + runs[i].Journal + " cannot be read (" + runs[i].Problem +
                                "): it may be of this folder. Choose the run to undo."};
    }
    if (IsOnOrBelow(runs[i].Header->Directory, folder, files)) return {i, {}};
  }
  return {std::nullopt, "No run on " + Shown(folder) + " or below it is left to undo."};
}

PutBackRow PutBackRows::Of(const RestoreReport& report) {
  PutBackRow row;
  row.Line = report.Line.Number;
  row.Result = report.Result;
  row.Code = report.Code;
  if (!report.Line.Entry) {
    row.Damage = report.Line.Damage;
    return row;
  }
  // The times the volume kept stand for the ones the line recorded, as in the restore.
  JournalEntry entry = *report.Line.Entry;
  if (const auto stored = stored_.find(entry.Path); stored != stored_.end()) entry.Set = stored->second;
  row.Path = entry.Path;
  const std::optional<TSearchRec> now = ReadNow(row);
  if (!now || (row.Result != Outcome::WouldRestore && row.Result != Outcome::RestoredInPart)) return row;
  std::string path = entry.Path;
  if (path.ends_with('\\')) path.pop_back();
  const Decision decision =
      Decide(entry, now->CreationTime, now->LastAccessTime, now->LastWriteTime, steps_.Of(DirectoryPart(path)));
  if (decision.Creation) row.BackCreation = TicksOf(entry.Creation);
  if (decision.LastAccess) row.BackAccess = TicksOf(entry.LastAccess);
  if (decision.LastWrite) row.BackWrite = TicksOf(entry.LastWrite);
  return row;
}

std::optional<TSearchRec> PutBackRows::ReadNow(PutBackRow& row) {
  std::string path = row.Path;
  if (path.ends_with('\\')) path.pop_back();
  // The listing's times, as the entry is, a link as itself: nothing is opened for a look.
  std::optional<TSearchRec> rec = path.empty() ? std::nullopt : files_.EntryOf(path);
  row.NowCreation = rec ? Ticks(rec->CreationTime) : std::nullopt;
  row.NowAccess = rec ? Ticks(rec->LastAccessTime) : std::nullopt;
  row.NowWrite = rec ? Ticks(rec->LastWriteTime) : std::nullopt;
  return rec;
}

}  // namespace chronoset::ui
