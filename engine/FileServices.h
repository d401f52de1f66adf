// Seam: the file-system, drive and process services the engine takes from the platform.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace chronoset {

namespace Attr {
inline constexpr std::uint32_t ReadOnly = 0x01, Hidden = 0x02, SysFile = 0x04, VolumeId = 0x08,
                               Directory = 0x10, Archive = 0x20, ReparsePoint = 0x400;
// Bits that exclude an entry unless the search mask holds them.
inline constexpr std::uint32_t Excluding = Hidden | SysFile | VolumeId | Directory;
}  // namespace Attr

// True when a search with `mask` delivers an entry carrying `attributes`.
constexpr bool AttributesPass(std::uint32_t attributes, std::uint32_t mask) {
  return (attributes & Attr::Excluding & ~mask) == 0;
}

// The platform's 64-bit UTC file time.
struct FILETIME {
  std::uint32_t dwLowDateTime = 0;
  std::uint32_t dwHighDateTime = 0;
  friend bool operator==(const FILETIME&, const FILETIME&) = default;
};

// The one conversion between a FILETIME and its count of 100-ns ticks since 1601-01-01.
constexpr std::int64_t TicksOf(const FILETIME& time) {
  return static_cast<std::int64_t>(std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime);
}
constexpr FILETIME FileTimeOf(std::int64_t ticks) {
  const auto bits = static_cast<std::uint64_t>(ticks);
  return {static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)};
}

// The platform's directory-search record. `Handle` belongs to the binding.
struct TSearchRec {
  std::string Name;  // long form, UTF-8
  // The platform's short form where it has one besides the long form; empty otherwise.
  std::string ShortName;
  std::uint32_t Attr = 0;
  // What the listing says of the entry, so that nothing has to ask again: the times (UTC; zero
  // where the platform gives none) and, for a reparse point, its tag.
  FILETIME CreationTime, LastAccessTime, LastWriteTime;
  std::uint32_t ReparseTag = 0;
  // The entry is a reparse point (ReparseTag is its tag), also where Attr has no bit for that.
  bool ReparsePoint = false;
  // The edition has no name to open the entry by (a 16-bit listing's entry without an 8.3 name);
  // Name then holds its long form, for reports only.
  bool NoShortName = false;
  std::uintptr_t Handle = 0;
  bool Open = false;
};

// A link leads somewhere else: a reparse point whose tag is a name surrogate (symbolic links,
// junctions, mount points), or that has no tag at all (how Wine lists a Unix symbolic link).
constexpr bool IsLink(const TSearchRec& rec) {
  constexpr std::uint32_t nameSurrogate = 0x20000000;
  return rec.ReparsePoint && (rec.ReparseTag == 0 || (rec.ReparseTag & nameSurrogate) != 0);
}

using HFile = std::intptr_t;
inline constexpr HFile InvalidHandle = -1;
// Bindings report a failed open as the negated error code, or as -1 where they have none.
constexpr bool IsValidHandle(HFile handle) { return handle >= 0; }
// A failure the platform gave no code for.
inline constexpr int UnknownError = -1;
// The engine's own reasons for leaving an entry alone, beside the platforms' codes.
namespace Reason {
inline constexpr int LinkNotFollowed = -2, NoShortName = -3, NotAFileName = -4;
// Another name of a file the run has already given its times.
inline constexpr int SameFile = -5;
// The set was answered, but what the entry's handle reads back is not what was asked.
inline constexpr int NotKept = -6;
}
constexpr int OpenErrorOf(HFile handle) { return handle == InvalidHandle ? UnknownError : static_cast<int>(-handle); }

namespace DriveType {
inline constexpr std::uint32_t Unknown = 0, NoRootDir = 1, Removable = 2, Fixed = 3, Remote = 4,
                               CdRom = 5, RamDisk = 6;
}

inline constexpr std::uint32_t SemFailCriticalErrors = 1;

// Which directory a path leads to, whatever way it is spelt: volume and file index.
struct DirectoryId {
  std::uint32_t Volume = 0;
  std::uint64_t Index = 0;
  friend bool operator==(const DirectoryId&, const DirectoryId&) = default;
};

// What an open handle leads to: the same Volume and Index for every name of one file.
struct FileIdentity {
  std::uint32_t Volume = 0;
  std::uint64_t Index = 0;
  std::uint32_t Attributes = 0;  // of the entry opened itself (Attr bits; ReparsePoint: a link)
  std::uint32_t LinkCount = 1;
};

// A failed checked file-system operation.
class EInOutError : public std::runtime_error {
 public:
  EInOutError(int code, const std::string& message) : std::runtime_error(message), ErrorCode(code) {}
  int ErrorCode;
};

// As a last-access time: the handle's own reads and writes are not to update it.
inline constexpr FILETIME KeepAccessTime{0xFFFFFFFF, 0xFFFFFFFF};

class FileServices {
 public:
  virtual ~FileServices() = default;

  // 0 with the first entry in `rec`, or a code and no search left open.
  virtual int StartDirSearch(const std::string& pattern, std::uint32_t attrMask, TSearchRec& rec) = 0;
  virtual int NextDirEntry(TSearchRec& rec) = 0;
  virtual void EndDirSearch(TSearchRec& rec) = 0;
  // The codes that mean "the search ran, nothing (more) matched", as opposed to a failure.
  virtual bool IsNoMatch(int code) const = 0;

  // An existing file or directory for reading and writing, shared with nobody; InvalidHandle
  // on failure. No device name can capture the path, and a link at its end is opened as
  // itself, not followed.
  virtual HFile OpenForUpdate(const std::string& path) = 0;
  // A directory for its times, in the same way; shared with everyone, as whoever has it as
  // current directory or in view holds it open, and so that what is inside can be listed.
  virtual HFile OpenDirectoryForUpdate(const std::string& path) { return OpenForUpdate(path); }
  // Of an open handle; nullopt when the platform cannot tell. Where LinkCount is 1 no other
  // name leads to the file, and a binding may leave Volume and Index 0 (Win32 does: on Wine
  // they cost a run more than its journal).
  virtual std::optional<FileIdentity> IdentityOf(HFile handle) = 0;
  // GetFileTime and IdentityOf at once, which a binding may answer with fewer queries; false
  // when the times cannot be read.
  virtual bool TimesAndIdentityOf(HFile handle, FILETIME& creation, FILETIME& lastAccess, FILETIME& lastWrite,
                                  std::optional<FileIdentity>& identity) {
    identity = IdentityOf(handle);
    return GetFileTime(handle, &creation, &lastAccess, &lastWrite);
  }
  virtual void CloseFileHandle(HFile handle) = 0;
  // Sets the last-write time alone; 0 or a code. The value 0 is refused.
  virtual int SetWriteTimeFromDos(HFile handle, std::uint32_t dosFileDate) = 0;
  // The UTC time SetWriteTimeFromDos gives for the date; nullopt where it would refuse it.
  virtual std::optional<FILETIME> DosDateToFileTime(std::uint32_t dosFileDate) = 0;
  // Null pointers leave a time alone. True on success.
  virtual bool GetFileTime(HFile handle, FILETIME* creation, FILETIME* lastAccess,
                           FILETIME* lastWrite) = 0;
  virtual bool SetFileTime(HFile handle, const FILETIME* creation, const FILETIME* lastAccess,
                           const FILETIME* lastWrite) = 0;
  // An existing file opened as OpenForUpdate opens it, but to read its contents and set its
  // times: others may go on reading, writing and deleting it. InvalidHandle (or the negated
  // code) on failure. SetFileTime with KeepAccessTime asks that its reads leave the access time.
  virtual HFile OpenForContents(const std::string& /*path*/) { return InvalidHandle; }
  // Reads up to `size` bytes at `offset`; the count read (0 at the end) or -1.
  virtual std::int64_t ReadAt(HFile /*handle*/, std::uint64_t /*offset*/, void* /*buffer*/, std::size_t /*size*/) {
    return -1;
  }
  // The entry `path` names as a listing shows it (a link as itself, with its tag); nullopt
  // when it cannot be told.
  virtual std::optional<TSearchRec> EntryOf(const std::string& /*path*/) { return std::nullopt; }
  // Where the open handle leads, every link followed, as a full path ("X:\..." or
  // "\\server\share\..."); empty when the platform cannot tell.
  virtual std::string FinalPathOfHandle(HFile /*handle*/) { return {}; }
  // Where `path` leads in the same way; empty when it cannot be told.
  virtual std::string FinalPathOf(const std::string& /*path*/) { return {}; }
  // The file system of the volume that holds `path` ("NTFS", "FAT32", "exFAT"); empty when it
  // cannot be told.
  virtual std::string FileSystemNameOf(const std::string& /*path*/) { return {}; }
  // The root of the volume that holds `path` (C:\ or a mounted folder), one spelling for
  // all its paths; empty when it cannot be told.
  virtual std::string VolumeRootOf(const std::string& /*path*/) { return {}; }
  // A name (UTF-8) in the upper case the platform's search compares names in; this default
  // knows ASCII only.
  virtual std::string UpperCaseName(std::string_view name) const;

  // Unchecked form: a failure becomes the pending I/O result.
  void ChangeCurrentDir(const std::string& path) {
    const int code = SetCurrentDir(path);
    if (code != 0) pendingIoResult_ = code;
  }
  // Checked form: a failure raises EInOutError; the pending result is cleared.
  void ChangeCurrentDirChecked(const std::string& path);
  int TakeIoResult() {
    const int code = pendingIoResult_;
    pendingIoResult_ = 0;
    return code;
  }
  // The current directory as a full path; empty when the platform cannot say which it is.
  virtual std::string ReadCurrentDir() = 0;
  // The directory `path` leads to ("." the current one); nullopt when it cannot be told.
  virtual std::optional<DirectoryId> DirectoryIdOf(const std::string& path) = 0;

  // 0 the current drive, 1 A, ...; -1 when the query fails.
  virtual std::int32_t DriveTotalSize(int drive) = 0;
  // By root path ("C:\").
  virtual std::uint32_t GetDriveType(const std::string& root) = 0;
  // By drive number (0 A, 1 B, ...), as 16-bit programs saw drives: removable, fixed or remote.
  std::uint32_t GetDriveTypeByNumber(int drive);
  // Returns the mode in force before.
  virtual std::uint32_t SetErrorMode(std::uint32_t mode) = 0;

  virtual std::string ProgramFilePath() = 0;
  virtual std::string CommandLine() = 0;

  // Text of a checked operation's failure.
  virtual std::string InOutErrorText(int code) const;

 protected:
  // The platform's directory change; 0 or a code.
  virtual int SetCurrentDir(const std::string& path) = 0;

 private:
  int pendingIoResult_ = 0;
};

// Tells a link the listing does not show as one (Wine lists a file's symbolic link as the file
// it leads to, and opens that): the entry leads elsewhere than where it was listed. Where the
// platform cannot tell where the directory leads, nothing is judged.
class LinkCheck {
 public:
  explicit LinkCheck(FileServices& files) : files_(files) {}
  // Of the entry `name` of `directory`, opened as `handle`.
  bool LeadsElsewhere(const std::string& directory, const std::string& name, HFile handle);
  // Of the entry `name` of `directory`, without a handle.
  bool LeadsElsewhere(const std::string& directory, const std::string& name);
  // A new run asks again where its directories lead.
  void Forget() { directory_ = "\n"; }

 private:
  bool Differs(const std::string& directory, const std::string& name, const std::string& leads);

  FileServices& files_;
  std::string directory_ = "\n", directoryLeads_;  // the last directory asked, and where it leads
};

// Leading part up to and including the last backslash or colon; empty when it has neither.
std::string DirectoryPart(const std::string& path);

// Command-line items, the program's name first: runs of codes 1 to 32 separate; double quotes
// group and are removed. An item of quotes alone is passed over, or, with `keepEmpty`, kept as
// an empty item.
std::vector<std::string> CommandLineItems(const std::string& commandLine, bool keepEmpty);
int ParameterCount(const std::string& commandLine);
std::string ParameterText(const std::string& commandLine, int n);

// The checked operations' texts.
std::string InOutErrorText32(int code);

}  // namespace chronoset
