// The journal's files on Win32: the per-user folder, a file appended to per directory, the
// folder's upkeep; what both fronts' journals stand on.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Journal.h"

namespace chronoset::win32 {

// A new file of its own; others may read it meanwhile. Each Append hands the bytes to the
// system in one WriteFile, which survives the process being killed; Flush puts them on the
// disk, which survives the system failing.
// The name the file system gives the file open as `handle`; empty where it does not say.
std::wstring LeafOfHandle(void* handle);
// Whether `path` leads to the file open as `handle`, whose leaf is `leaf` (empty: not known).
// Asked of every file a run reads, so a path of another leaf costs no open.
bool HandleIsAt(void* handle, const std::wstring& leaf, const std::string& path);

class JournalFile : public journal::JournalSink {
 public:
  // Raises EJournalError when the file cannot be made; an existing one is never replaced.
  explicit JournalFile(const std::string& path);
  ~JournalFile() override;
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;
  void Append(std::string_view bytes) override;
  void Flush() override;
  const std::string& Path() const { return path_; }
  // Whether `path` leads to this file; false once it is closed.
  bool IsAt(const std::string& path) const;
  void Close();

 private:
  std::string path_;
  std::wstring leaf_;  // its name as the file system has it, empty where that is not known
  void* handle_;
};

// Why a journal could not be made there, checked without making it: a named one (`named`)
// must not exist and its folder must take a new file; the folder must exist or be makeable
// in a folder that takes one. Nothing when it could be made.
std::optional<std::string> JournalPlaceProblem(const std::string& path, bool named);

// The folder a journal is made in, as it was before: what the run that sets the folder replaces.
class FolderBefore {
 public:
  // The folder of the journal at `journalPath`; nothing is known where it cannot be read, or
  // is a drive's root (no run sets one).
  static FolderBefore OfJournal(const std::string& journalPath);
  explicit FolderBefore(const std::string& folder);
  // Whether `path` leads to the folder.
  bool Is(const std::string& path) const;
  // Where `path` is the folder, its times before go into `entry`.
  bool PutTimes(const std::string& path, TSearchRec& entry) const;

 private:
  bool known_ = false;
  std::wstring leaf_;
  DirectoryId id_;
  FILETIME creation_, lastAccess_, lastWrite_;
};

// %LOCALAPPDATA%\Chronoset\Journal; empty when the variable does not give a full path.
std::string JournalFolder();
// Makes the folder where missing and a journal in it named by `moment` (a later one when
// that name is taken). Raises EJournalError.
std::unique_ptr<JournalFile> CreateJournalInFolder(const std::string& folder, FILETIME moment);
// The journals of the folder (by their names), with their sizes.
std::vector<journal::JournalFileInfo> ListJournals(const std::string& folder);
// Deletes the oldest journals beyond what is kept, never `keepName`.
void PruneJournals(const std::string& folder, const std::string& keepName);
bool DeleteJournal(const std::string& path);
// A journal's bytes; raises EJournalError.
std::string ReadJournalText(const std::string& path);
// A journal's lines, read a piece at a time: memory does not grow with the journal. Raises
// EJournalError when it cannot be opened or read.
class JournalFileLines : public journal::LineSource {
 public:
  explicit JournalFileLines(const std::string& path);
  ~JournalFileLines() override;
  JournalFileLines(const JournalFileLines&) = delete;
  JournalFileLines& operator=(const JournalFileLines&) = delete;
  bool Next(std::string& line, bool& ended) override;
  std::uint64_t Offset() const override { return bufferStart_ + at_; }
  bool Seek(std::uint64_t offset) override;

 private:
  std::string path_;
  void* handle_;
  std::string buffer_;
  std::uint64_t bufferStart_ = 0;  // where buffer_ was read from
  std::size_t at_ = 0;
  bool atEnd_ = false;
};
// Another restore, or the run still writing it, has the journal.
class EJournalInUse : public journal::EJournalError {
 public:
  using EJournalError::EJournalError;
};

// A journal held for its restore, from before it is read until its mark is written: others
// may read it meanwhile, but nobody else writes, restores or deletes it.
class HeldJournal {
 public:
  // Waits up to `waitMilliseconds` while another has it, then raises EJournalInUse; raises
  // EJournalError when it cannot be opened.
  HeldJournal(const std::string& path, unsigned waitMilliseconds);
  ~HeldJournal();
  HeldJournal(const HeldJournal&) = delete;
  HeldJournal& operator=(const HeldJournal&) = delete;
  // Appends the restore mark with the count of files left to retry, first ending the last
  // line when it was cut off. Raises EJournalError.
  void MarkRestored(const FILETIME& moment, int left, bool lastLineEnded);

 private:
  std::string path_;
  void* handle_;
};
FILETIME CurrentUtcTime();
// The directory's path with every component in its long form; as given when that cannot be told.
std::string LongPathForm(const std::string& directory);
// The system's text for an error code, without its line end.
std::string SystemErrorText(unsigned long code);

}  // namespace chronoset::win32
