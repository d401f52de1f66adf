// An in-memory file system for the engine's tests: drives with types, directories, files with
// attributes and the three times, open handles, a current directory and injectable failures.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/FileServices.h"
#include "engine/StoredTimes.h"

namespace chronoset::fakes {

// Win32 error codes the fake answers with.
namespace Err {
inline constexpr int FileNotFound = 2, PathNotFound = 3, AccessDenied = 5, InvalidHandle = 6,
                     NoMoreFiles = 18, SharingViolation = 32, InvalidParameter = 87;
}

struct FileTimes {
  FILETIME Creation, LastAccess, LastWrite;
};

// Unicode's simple upper case of every letter: the C library's where it knows Unicode, else
// the platform's.
std::string UnicodeUpperCase(std::string_view text);

class MemoryFileServices : public FileServices {
 public:
  MemoryFileServices();

  void AddDrive(char letter, std::uint32_t type, std::int32_t totalSize = 1 << 30);
  // Parents are made as needed.
  void AddDir(const std::string& path, std::uint32_t attributes = Attr::Directory);
  void AddFile(const std::string& path, std::uint32_t attributes = Attr::Archive, FileTimes times = {});
  // A link to `target`, listed as a directory or a file with the reparse-point attribute and
  // `tag`; every path through it leads to the target, as the platform's links do.
  void AddLink(const std::string& path, const std::string& target, bool directory, std::uint32_t tag = 0);
  // A file's link as Wine lists it: a plain file with its target's attributes and times, and
  // an open of it opens the target.
  void AddUnmarkedLink(const std::string& path, const std::string& target);
  // A second name of the file at `existing` (a hard link): one set of times, one identity.
  void AddHardLink(const std::string& path, const std::string& existing);
  // A reparse point that is no link (a deduplicated or cloud file): an ordinary entry with a tag.
  void SetReparseTag(const std::string& path, std::uint32_t tag);
  // Listed as a 16-bit listing delivers an entry that has no 8.3 name.
  void WithoutShortName(const std::string& path);
  void Remove(const std::string& path);
  // What FileSystemNameOf answers for the drive; empty at first.
  std::map<char, std::string> FileSystemNames;
  // Drives that store each time cut down to the steps of this file system (the date-only step
  // aside), whatever name FileSystemNames gives, and drives that answer a set of the write time
  // alone but keep the old one.
  std::map<char, std::string> StoresAs;
  std::set<char> IgnoringDrives;
  bool Exists(const std::string& path) const;
  FileTimes TimesOf(const std::string& path) const;
  // What a file holds, for the runs that read it.
  void SetContents(const std::string& path, std::vector<std::uint8_t> bytes);
  // What a read moves the last-access time to, unless the handle was told to keep it.
  FILETIME ReadAccessTime{0x12345678, 0x01DA0000};
  // False: reads move the access time whatever the handle was told, as under Wine on Linux.
  bool KeepsAccessTime = true;

  // Failures a test can inject, by full path.
  void HoldOpenElsewhere(const std::string& path) { heldElsewhere_.insert(Key(path)); }
  void DenySearch(const std::string& dirPath) { searchDenied_.insert(Key(dirPath)); }
  void DenyEnter(const std::string& dirPath) { enterDenied_.insert(Key(dirPath)); }
  void RefuseSetTime(const std::string& path) { setTimeRefused_.insert(Key(path)); }
  // Called before every time set through a handle, with the file's key (upper-case full path).
  std::function<void(const std::string& key)> BeforeSetTime;
  // What ReadCurrentDir answers for the current directory: a binding's fault, injected.
  std::function<std::string(const std::string& currentDir)> ReadBack;
  // Called before every search starts, with its pattern.
  std::function<void(const std::string& pattern)> BeforeSearch;

  std::string ProgramPath = "C:\\TOOLS\\CHRONS32.EXE";
  std::string CommandLineText = "CHRONS32.EXE";
  // Local time = UTC + this.
  int UtcOffsetMinutes = 60;

  int OpenHandles() const { return static_cast<int>(handles_.size()); }
  int OpenSearches() const { return static_cast<int>(searches_.size()); }
  int SearchCount = 0;
  std::uint32_t ErrorMode = 0;

  // FileServices
  int StartDirSearch(const std::string& pattern, std::uint32_t attrMask, TSearchRec& rec) override;
  int NextDirEntry(TSearchRec& rec) override;
  void EndDirSearch(TSearchRec& rec) override;
  bool IsNoMatch(int code) const override { return code == Err::FileNotFound || code == Err::NoMoreFiles; }
  HFile OpenForUpdate(const std::string& path) override;
  std::optional<FileIdentity> IdentityOf(HFile handle) override;
  void CloseFileHandle(HFile handle) override;
  int SetWriteTimeFromDos(HFile handle, std::uint32_t dosFileDate) override;
  std::optional<FILETIME> DosDateToFileTime(std::uint32_t dosFileDate) override { return DosToFileTime(dosFileDate); }
  bool GetFileTime(HFile handle, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) override;
  bool SetFileTime(HFile handle, const FILETIME* creation, const FILETIME* lastAccess,
                   const FILETIME* lastWrite) override;
  HFile OpenForContents(const std::string& path) override;
  std::int64_t ReadAt(HFile handle, std::uint64_t offset, void* buffer, std::size_t size) override;
  int ContentOpens = 0, Reads = 0;
  int UpdateOpens = 0;
  // Time queries and sets through handles.
  int TimeQueries = 0, TimeSets = 0;
  std::string FileSystemNameOf(const std::string& path) override;
  int FileSystemQueries = 0;
  // The drive's root.
  std::string VolumeRootOf(const std::string& path) override;
  std::string UpperCaseName(std::string_view name) const override;
  std::optional<TSearchRec> EntryOf(const std::string& path) override;
  std::string FinalPathOfHandle(HFile handle) override;
  std::string FinalPathOf(const std::string& path) override;
  std::string ReadCurrentDir() override { return ReadBack ? ReadBack(currentDir_) : currentDir_; }
  std::optional<DirectoryId> DirectoryIdOf(const std::string& path) override;
  std::int32_t DriveTotalSize(int drive) override;
  std::uint32_t GetDriveType(const std::string& root) override;
  std::uint32_t SetErrorMode(std::uint32_t mode) override;
  std::string ProgramFilePath() override { return ProgramPath; }
  std::string CommandLine() override { return CommandLineText; }

  // The DOS layout's local time as the fake stores it, for comparisons.
  FILETIME DosToFileTime(std::uint32_t dosFileDate) const;

 protected:
  int SetCurrentDir(const std::string& path) override;

 private:
  struct Node {
    std::string Name;
    std::uint32_t Attributes = 0;
    FileTimes Times;
    std::vector<std::string> Children;  // keys, in the order they were made
    std::uint32_t ReparseTag = 0;
    std::string LinkTarget;  // full path, for a link
    bool NoShortName = false;
    std::string SameAs;  // key of the file this is a second name of
  };
  struct Drive {
    std::uint32_t Type;
    std::int32_t TotalSize;
    std::string CurrentDir;  // full path
  };
  struct Search {
    struct Entry {
      std::string Name;
      std::uint32_t Attributes;
      FileTimes Times;
      std::uint32_t ReparseTag;
      bool NoShortName;
    };
    std::vector<Entry> Entries;
    std::size_t Next = 0;
  };

  static std::string Key(const std::string& fullPath);
  // A full path with "." and ".." resolved, against the current directory where relative.
  std::string FullPath(const std::string& path) const;
  // The full path with every link on it replaced by its target.
  std::string Followed(const std::string& fullPath) const;
  // The full path with each component's name as it was made; empty where one is not there.
  std::string TrueCase(const std::string& fullPath) const;
  // A link the listing shows as what it leads to.
  static bool IsUnmarkedLink(const Node& node) {
    return !node.LinkTarget.empty() && (node.Attributes & Attr::ReparsePoint) == 0;
  }
  // The file a name leads to: itself, or the file it is a second name of.
  const std::string& FileKey(const std::string& key) const;
  Node* Find(const std::string& fullPath);
  const Node* Find(const std::string& fullPath) const;
  int Deliver(Search& search, TSearchRec& rec);
  // What the drive of `key` keeps of a time set.
  FILETIME AsKept(const std::string& key, const FILETIME& time, std::uint64_t TimeSteps::*step) const;

  std::map<std::string, Node> nodes_;
  std::map<char, Drive> drives_;
  std::string currentDir_;
  std::map<std::uintptr_t, Search> searches_;
  std::map<HFile, std::string> handles_;
  // The full path each handle was opened at, its links followed.
  std::map<HFile, std::string> openedAt_;
  // Handles whose reads keep the last-access time, as the platform is asked to.
  std::set<HFile> accessKept_;
  std::map<std::string, std::vector<std::uint8_t>> contents_;
  std::uintptr_t nextSearch_ = 1;
  HFile nextHandle_ = 100;
  bool hasSecondNames_ = false;
  std::set<std::string> heldElsewhere_, searchDenied_, enterDenied_, setTimeRefused_;
};

}  // namespace chronoset::fakes
