// The undo history: the runs of the journal folder that can still be undone, the one a folder's
// undo picks, and each entry's times now and after the undo. Portable, over the engine's seams;
// the restore itself is the console's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/FileServices.h"
#include "engine/Journal.h"

namespace chronoset::ui {

// One journal of the folder, as the history shows it.
struct HistoryRun {
  std::string Journal;  // its full path
  std::optional<journal::JournalHeader> Header;
  std::string Problem;  // why it cannot be read, where it cannot
  int Entries = 0;      // the files and directories it recorded
  bool Ended = true, Restored = false;
  int Left = 0;  // of its last restore: files to retry
  // Nothing to retry: restored, and none left.
  bool Done() const { return Restored && Left == 0; }
};

using OpenJournal = std::function<std::unique_ptr<journal::LineSource>(const std::string& path)>;

// Reads a journal's header, marks and entries; whatever cannot be read goes into Problem.
HistoryRun ReadRun(const std::string& path, const OpenJournal& open);

// The runs of `folder` (its journals listed as `journals`) with something left to undo, newest
// first: an empty journal (a run killed before its first record) changed nothing; one that
// cannot be read stays in the list, with its problem.
std::vector<HistoryRun> UndoableRuns(const std::string& folder, std::vector<journal::JournalFileInfo> journals,
                                     const OpenJournal& open);

// Where a run's times came from, in the report's words ("taken", "typed", "tree"...), read
// from its journal's switches; empty where they cannot be read.
std::string SourceOf(const std::string& switches);
// What is left of a run: "not undone", "broken off, not undone", "undone in part: 3 left to retry".
std::string StateOf(const HistoryRun& run);

// `CHRONWIN /UNDO <folder>`: Given where the command line asks for it; Problem where the rest
// of the line is not one full path.
struct UndoStart {
  bool Given = false;
  std::string Folder, Problem;
};
// `commandLine` is the whole line, the program first; quotes group and are removed, a backslash
// before one stays a backslash (the shell's %V of a drive's root is "C:\").
UndoStart ReadUndoStart(const std::string& commandLine);

// Whether the run's directory is `folder` or lies below it, compared as the restore compares
// the run's directory: spelt alike but for ASCII case, or leading to the same directory.
bool IsOnOrBelow(const std::string& directory, const std::string& folder, FileServices& files);

// The newest run on `folder` or below it, of runs newest first. A newer journal that cannot be
// read may be of that folder: then none is picked (Problem says why), lest an older run be
// undone in its place.
struct PickedRun {
  std::optional<std::size_t> Index;
  std::string Problem;
};
PickedRun NewestOn(const std::vector<HistoryRun>& runs, const std::string& folder, FileServices& files);

// One entry of a run's undo: its times now and those the undo gives it (unset: it keeps
// that time), and what the restore said of it.
struct PutBackRow {
  int Line = 0;
  std::string Path;  // empty for a damaged line
  std::string Damage;
  journal::Outcome Result = journal::Outcome::Damaged;
  int Code = 0;
  std::optional<std::int64_t> NowCreation, NowAccess, NowWrite;
  std::optional<std::int64_t> BackCreation, BackAccess, BackWrite;
  bool Undone = false;  // says what the undo did, not what it would do
};

// Makes the rows of a restore's reports: the times read now from the listing, and for an entry
// to be put back, the recorded times of those the restore puts back (what the volume kept in
// place of a line's, as the restore takes it).
class PutBackRows {
 public:
  PutBackRows(FileServices& files, const journal::StoredByPath& stored) : files_(files), stored_(stored) {}
  PutBackRow Of(const journal::RestoreReport& report);
  // The times now of a row's entry, read again (after the undo); its listing, where it has one.
  std::optional<TSearchRec> ReadNow(PutBackRow& row);

 private:
  FileServices& files_;
  const journal::StoredByPath& stored_;
  journal::VolumeSteps steps_{files_};
};

}  // namespace chronoset::ui
