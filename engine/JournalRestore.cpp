#include "JournalRestore.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <map>
#include <set>

namespace chronoset::journal {

namespace {

enum class TimeState { Back, ToPutBack, Changed };

TimeState StateOf(const FILETIME& set, const FILETIME& old, const FILETIME& stored, std::uint64_t step) {
  if (stored == set) return TimeState::ToPutBack;
  if (stored == old) return TimeState::Back;
  // Where both round to what is stored, putting the old one back would change nothing.
  if (WithinStep(stored, old, step)) return TimeState::Back;
  if (WithinStep(stored, set, step)) return TimeState::ToPutBack;
  return TimeState::Changed;
}

constexpr int FileNotFound = 2, PathNotFound = 3;
// Refusals of the name itself: no later try can pass them.
constexpr bool NameRefused(int code) { return code == 123 || code == 161 || code == 206; }

}  // namespace

TimeSteps VolumeSteps::Of(const std::string& directory) {
  if (directory == directory_) return steps_;
  directory_ = directory;
  const std::string root = files_.VolumeRootOf(directory);
  if (root.empty()) return steps_ = StepsOf(files_.FileSystemNameOf(directory));
  if (const auto known = volumes_.find(root); known != volumes_.end()) return steps_ = known->second;
  if (volumes_.size() >= MaxVolumes) volumes_.clear();
  return steps_ = volumes_.emplace(root, StepsOf(files_.FileSystemNameOf(root))).first->second;
}

Decision Decide(const JournalEntry& entry, const FILETIME& storedCreation, const FILETIME& storedAccess,
                const FILETIME& storedWrite, const TimeSteps& steps) {
  Decision decision;
  bool toPutBack = false;
  const auto judge = [&](const std::optional<FILETIME>& set, const FILETIME& old, const FILETIME& stored,
                         std::uint64_t step, bool& mark) {
    if (!set) return;
    const TimeState state = StateOf(*set, old, stored, step);
    mark = state == TimeState::ToPutBack;
    toPutBack = toPutBack || mark;
    decision.Changed = decision.Changed || state == TimeState::Changed;
  };
  judge(entry.Set.Creation, entry.Creation, storedCreation, steps.Creation, decision.Creation);
  judge(entry.Set.LastAccess, entry.LastAccess, storedAccess, steps.LastAccess, decision.LastAccess);
  judge(entry.Set.LastWrite, entry.LastWrite, storedWrite, steps.LastWrite, decision.LastWrite);
  decision.Result = toPutBack ? Verdict::Restore : decision.Changed ? Verdict::ChangedSinceRun : Verdict::AlreadyBack;
  return decision;
}

namespace {

// One pass's work on one entry: opens it (never through a link, never twice for one file),
// decides, and sets where asked.
class Restorer {
 public:
  // `chosen`: the run's directory, as its journal names it; `stored`: what the volumes kept.
  Restorer(FileServices& files, bool set, const std::string& chosen, const StoredByPath& stored)
      : files_(files), set_(set), stored_(stored), chosen_(chosen) {
    while (chosen_.size() > 2 && chosen_.ends_with('\\')) chosen_.pop_back();
  }

  struct Result {
    Outcome Kind;
    int Code = 0;
  };

  Result Handle(const JournalEntry& recorded) {
    // The times the volume kept stand for the ones the line recorded.
    JournalEntry corrected;
    const auto stored = stored_.find(recorded.Path);
    if (stored != stored_.end()) {
      corrected = recorded;
      corrected.Set = stored->second;
    }
    const JournalEntry& entry = stored != stored_.end() ? corrected : recorded;
    std::string path = entry.Path;
    // A directory is held open by whoever has it as current directory or in view: it opens shared.
    const bool directory = path.ends_with('\\');
    if (directory) path.pop_back();
    if (ThroughLink(path)) return {Outcome::Link};
    const HFile handle = directory ? files_.OpenDirectoryForUpdate(path) : files_.OpenForUpdate(path);
    if (!IsValidHandle(handle)) {
      const int code = OpenErrorOf(handle);
      return {code == FileNotFound || code == PathNotFound ? Outcome::Missing : Outcome::Failed, code};
    }
    const Result result = WithHandle(entry, path, handle);
    files_.CloseFileHandle(handle);
    return result;
  }

 private:
  Result WithHandle(const JournalEntry& entry, const std::string& path, HFile handle) {
    FILETIME creation, access, write;
    std::optional<FileIdentity> identity;
    const bool timesRead = files_.TimesAndIdentityOf(handle, creation, access, write, identity);
    // A reparse point that is no link (a deduplicated or cloud file) is the file itself.
    if (identity && (identity->Attributes & Attr::ReparsePoint) != 0) {
      const std::optional<TSearchRec> rec = files_.EntryOf(path);
      if (!rec || IsLink(*rec)) return {Outcome::Link};
    }
    // Listed as a plain file, opened as what it leads to (as Wine opens a file's link).
    const std::string directory = DirectoryPart(path);
    if (links_.LeadsElsewhere(directory, path.substr(directory.size()), handle)) return {Outcome::Link};
    // Another name of a file this restore has set already; until one of its names is set, each
    // is judged on its own (a journal may record a file under two names).
    const bool manyNames = set_ && identity && identity->LinkCount > 1;
    if (manyNames && setFiles_.count({identity->Volume, identity->Index}) != 0) return {Outcome::SecondName};
    if (!timesRead) return {Outcome::Failed, UnknownError};
    const Decision decision = Decide(entry, creation, access, write, steps_.Of(DirectoryPart(path)));
    if (decision.Result == Verdict::AlreadyBack) return {Outcome::AlreadyBack};
    if (decision.Result == Verdict::ChangedSinceRun) return {Outcome::ChangedSinceRun};
    if (!set_) return {decision.Changed ? Outcome::RestoredInPart : Outcome::WouldRestore};
    if (!files_.SetFileTime(handle, decision.Creation ? &entry.Creation : nullptr,
                            decision.LastAccess ? &entry.LastAccess : nullptr,
                            decision.LastWrite ? &entry.LastWrite : nullptr)) {
      return {Outcome::Failed, UnknownError};
    }
    // Read back as the run reads back: a volume that answered and kept another time put nothing back.
    if (!files_.GetFileTime(handle, &creation, &access, &write)) return {Outcome::Failed, UnknownError};
    NewTimes putBack;
    if (decision.Creation) putBack.Creation = entry.Creation;
    if (decision.LastAccess) putBack.LastAccess = entry.LastAccess;
    if (decision.LastWrite) putBack.LastWrite = entry.LastWrite;
    if (!JudgeStored(putBack, creation, access, write, steps_.Of(DirectoryPart(path))).AllKept()) {
      return {Outcome::Failed, Reason::NotKept};
    }
    if (manyNames) setFiles_.insert({identity->Volume, identity->Index});
    return {decision.Changed ? Outcome::RestoredInPart : Outcome::Restored};
  }

  // A directory on the way that has become a link would lead the open elsewhere. Each
  // directory is asked once: a journal's files come a directory at a time. What is kept of the
  // answers is bounded, so that a crafted journal of deep paths cannot fill the memory. Only
  // the way below the run's directory is judged, as the run judged it: above it lies the way
  // its user named, a mount point perhaps, which the run went through as well.
  bool ThroughLink(const std::string& path) {
    const std::size_t rootEnd = JudgedFrom(path);
    for (std::size_t end = path.find('\\', rootEnd + 1); end != std::string::npos; end = path.find('\\', end + 1)) {
      const std::string_view directory(path.data(), end);
      if (plainDirectories_.find(directory) != plainDirectories_.end()) continue;
      const std::optional<TSearchRec> rec = files_.EntryOf(std::string(directory));
      if (rec && IsLink(*rec)) return true;
      if (plainBytes_ > MaxPlainBytes) {
        plainDirectories_.clear();
        plainBytes_ = 0;
      }
      plainBytes_ += directory.size();
      plainDirectories_.emplace(directory);
    }
    return false;
  }
  static constexpr std::size_t MaxPlainBytes = 8u << 20;

  // Where the way below the run's directory begins in `path`: where the directory's part of it
  // ends, or at the root where the path lies elsewhere. The entries spell the directory in its
  // long form, which the header may not: then the directories themselves are compared.
  std::size_t JudgedFrom(const std::string& path) {
    const std::size_t rootEnd = path.starts_with("\\\\") ? path.find('\\', path.find('\\', 2) + 1) : 2;
    if (chosen_.size() <= rootEnd) return rootEnd;
    // The part of the path as deep as the run's directory: up to the separator after it, or
    // the whole of it.
    const auto depth = static_cast<std::size_t>(std::count(chosen_.begin(), chosen_.end(), '\\'));
    std::size_t end = 0, found = 0;
    for (std::size_t from = 0; found <= depth; ++found, from = end + 1) {
      if ((end = path.find('\\', from)) == std::string::npos) break;
    }
    if (end == std::string::npos) {
      if (found != depth) return rootEnd;
      end = path.size();
    }
    const std::string_view prefix(path.data(), end);
    if (SameIgnoringAsciiCase(prefix, chosen_)) return end;
    if (prefix != sameDepth_) {
      sameDepth_ = prefix;
      if (!chosenAsked_) chosenId_ = files_.DirectoryIdOf(chosen_);
      chosenAsked_ = true;
      const std::optional<DirectoryId> id = files_.DirectoryIdOf(sameDepth_);
      sameDepthIsChosen_ = chosenId_ && id && *id == *chosenId_;
    }
    return sameDepthIsChosen_ ? end : rootEnd;
  }

  static bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
  }

  FileServices& files_;
  bool set_;
  const StoredByPath& stored_;
  std::string chosen_;
  std::optional<DirectoryId> chosenId_;
  bool chosenAsked_ = false;
  LinkCheck links_{files_};
  std::string sameDepth_;
  bool sameDepthIsChosen_ = false;
  std::set<std::pair<std::uint32_t, std::uint64_t>> setFiles_;
  std::set<std::string, std::less<>> plainDirectories_;
  std::size_t plainBytes_ = 0;
  VolumeSteps steps_{files_};
};

}  // namespace

namespace {

// The entries of a run broken off are judged from the end, where it left what it had recorded
// but not reached (a batch at most), until one shows a time the run set: a few opens, not one
// per entry. The tail kept is bounded; where every entry in it is back, those before it are
// judged from the start.
int LastChangedLine(FileServices& files, const std::function<std::unique_ptr<LineSource>()>& open,
                    const std::string& chosen, const StoredByPath& stored) {
  constexpr std::size_t maxTail = 4096, maxTailBytes = 8u << 20;
  Restorer looker(files, false, chosen, stored);
  std::deque<JournalLine> tail;
  std::size_t tailBytes = 0;
  int lastDropped = 0;
  {
    const std::unique_ptr<LineSource> source = open();
    JournalReader reader(*source);
    while (std::optional<JournalLine> line = reader.Next()) {
      if (!line->Entry) continue;
      tailBytes += line->Entry->Path.size();
      tail.push_back(std::move(*line));
      while (tail.size() > 1 && (tail.size() > maxTail || tailBytes > maxTailBytes)) {
        lastDropped = tail.front().Number;
        tailBytes -= tail.front().Entry->Path.size();
        tail.pop_front();
      }
    }
  }
  for (auto line = tail.rbegin(); line != tail.rend(); ++line) {
    if (looker.Handle(*line->Entry).Kind != Outcome::AlreadyBack) return line->Number;
  }
  int lastChanged = 0;
  if (lastDropped == 0) return lastChanged;
  const std::unique_ptr<LineSource> source = open();
  JournalReader reader(*source);
  while (const std::optional<JournalLine> line = reader.Next()) {
    if (line->Number > lastDropped) break;
    if (line->Entry && looker.Handle(*line->Entry).Kind != Outcome::AlreadyBack) lastChanged = line->Number;
  }
  return lastChanged;
}

}  // namespace

RestoreCounts RestoreJournal(FileServices& files, const std::function<std::unique_ptr<LineSource>()>& open,
                             const ParsedJournal& summary, bool listOnly,
                             const std::function<void(const RestoreReport&)>& report) {
  // A run broken off, never restored: the files it recorded but had not yet changed still have
  // their old times. They lie after the last entry that still shows a time the run set.
  int lastChanged = std::numeric_limits<int>::max();
  const std::string chosen = summary.Header ? summary.Header->Directory : std::string();
  if (!summary.Ended && !summary.Restored && summary.Version >= 2) {
    lastChanged = LastChangedLine(files, open, chosen, summary.Stored);
  }

  RestoreCounts counts;
  Restorer restorer(files, !listOnly, chosen, summary.Stored);
  const auto tell = [&](const JournalLine& line, Outcome outcome, int code) {
    switch (outcome) {
      case Outcome::Restored:
      case Outcome::WouldRestore: ++counts.Restored; break;
      case Outcome::RestoredInPart:
        ++counts.Restored;
        ++counts.InPart;
        break;
      case Outcome::AlreadyBack:
      case Outcome::SecondName: ++counts.AlreadyBack; break;
      case Outcome::NotReached: ++counts.NotReached; break;
      // Refused, not judged: once the link is gone, a retry puts it back.
      case Outcome::Link:
        ++counts.Left;
        ++counts.NotBack;
        break;
      case Outcome::Failed:
        if (!NameRefused(code)) ++counts.Left;
        ++counts.NotBack;
        break;
      default: ++counts.NotBack; break;
    }
    report(RestoreReport{line, outcome, code});
  };
  const auto handle = [&](const JournalLine& line) {
    const Restorer::Result result = restorer.Handle(*line.Entry);
    const bool notReached = result.Kind == Outcome::AlreadyBack && line.Number > lastChanged;
    tell(line, notReached ? Outcome::NotReached : result.Kind, result.Kind == Outcome::Failed ? result.Code : 0);
  };
  // Setting a directory's times comes after everything inside it, deepest first; of each
  // directory's line only where it stands is kept till then.
  struct HeldDirectory {
    std::uint64_t Offset;
    int Number, Depth;
  };
  const auto depthOf = [](const JournalLine& line) {
    return static_cast<int>(std::count(line.Entry->Path.begin(), line.Entry->Path.end(), '\\'));
  };
  std::vector<HeldDirectory> held;
  std::map<int, std::size_t, std::greater<>> depths;
  bool heldAll = true;
  {
    const std::unique_ptr<LineSource> source = open();
    JournalReader reader(*source);
    while (std::optional<JournalLine> line = reader.Next()) {
      if (!line->Entry) {
        tell(*line, Outcome::Damaged, 0);
      } else if (line->Entry->Path.ends_with('\\')) {
        const int depth = depthOf(*line);
        ++depths[depth];
        if (heldAll && held.size() < MaxHeldDirectories) {
          held.push_back({reader.LineOffset(), line->Number, depth});
        } else if (heldAll) {
          heldAll = false;
          std::vector<HeldDirectory>().swap(held);
        }
      } else {
        handle(*line);
      }
    }
  }
  if (depths.empty()) return counts;
  if (heldAll) {
    const std::unique_ptr<LineSource> source = open();
    JournalReader reader(*source);
    if (source->Seek(held.front().Offset)) {
      std::stable_sort(held.begin(), held.end(),
                       [](const HeldDirectory& a, const HeldDirectory& b) { return a.Depth > b.Depth; });
      for (const HeldDirectory& directory : held) {
        // The journal is the one just read: a line that reads otherwise now is damage.
        const std::optional<JournalLine> line = reader.LineAt(directory.Offset, directory.Number);
        if (line && line->Number == directory.Number && line->Entry && line->Entry->Path.ends_with('\\') &&
            depthOf(*line) == directory.Depth) {
          handle(*line);
        } else {
          tell(JournalLine{directory.Number, std::nullopt, "the line changed during the restore"}, Outcome::Damaged,
               0);
        }
      }
      return counts;
    }
  }
  // A pass for each depth: memory stays bounded whatever the journal holds.
  for (const auto& depth : depths) {
    const std::unique_ptr<LineSource> source = open();
    JournalReader reader(*source);
    while (const std::optional<JournalLine> line = reader.Next()) {
      if (line->Entry && line->Entry->Path.ends_with('\\') && depthOf(*line) == depth.first) handle(*line);
    }
  }
  return counts;
}

}  // namespace chronoset::journal
