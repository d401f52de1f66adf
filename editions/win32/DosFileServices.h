// The file services of the 16-bit edition: DOS and Windows 3.1 behaviour, emulated over Win32.
// Paths reach "DOS" in the OEM set, names come back as 8.3 names, failures are DOS error codes
// (negated for searches and opens), and no path longer than DOS takes is ever used cut.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/FileServices.h"

namespace chronoset {

namespace DosError {
inline constexpr int InvalidFunction = 1, FileNotFound = 2, PathNotFound = 3, TooManyOpenFiles = 4,
                     AccessDenied = 5, InvalidHandle = 6, InvalidData = 13, InvalidDrive = 15,
                     NoMoreFiles = 18, GeneralFailure = 31;
}

// Longest texts the DOS functions take.
namespace DosLimit {
inline constexpr std::size_t FileName = 79, DirectoryChange = 127, ModulePath = 255;
// DOS's default of FILES=20; handles 0 to 4 are the standard devices.
inline constexpr int FirstHandle = 5, HandleCount = 20;
}  // namespace DosLimit

class DosFileServices : public FileServices {
 public:
  DosFileServices() = default;
  DosFileServices(const DosFileServices&) = delete;
  DosFileServices& operator=(const DosFileServices&) = delete;
  ~DosFileServices() override;

  int StartDirSearch(const std::string& pattern, std::uint32_t attrMask, TSearchRec& rec) override;
  int NextDirEntry(TSearchRec& rec) override;
  // A DOS search holds nothing, and a later NextDirEntry still goes on with it. Here the Win32
  // search behind it is let go, and taken up again where it stood should the search go on.
  void EndDirSearch(TSearchRec& rec) override;
  bool IsNoMatch(int code) const override {
    return code == -DosError::FileNotFound || code == -DosError::NoMoreFiles;
  }

  HFile OpenForUpdate(const std::string& path) override;
  std::optional<FileIdentity> IdentityOf(HFile handle) override;
  void CloseFileHandle(HFile handle) override;
  int SetWriteTimeFromDos(HFile handle, std::uint32_t dosFileDate) override;
  std::optional<FILETIME> DosDateToFileTime(std::uint32_t dosFileDate) override;
  bool GetFileTime(HFile handle, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) override;
  bool SetFileTime(HFile handle, const FILETIME* creation, const FILETIME* lastAccess,
                   const FILETIME* lastWrite) override;

  std::string ReadCurrentDir() override;
  std::optional<DirectoryId> DirectoryIdOf(const std::string& path) override;
  std::int32_t DriveTotalSize(int drive) override;
  std::uint32_t GetDriveType(const std::string& root) override;
  std::uint32_t SetErrorMode(std::uint32_t mode) override;
  std::string ProgramFilePath() override;
  // Without the program's name, as a 16-bit program receives it.
  std::string CommandLine() override;

  std::string InOutErrorText(int code) const override;

  int OpenFileCount() const { return static_cast<int>(files_.size()); }
  int HeldSearchCount() const;

  // What the long names of the directories read for them may take; beyond it the least
  // recently used directory's are dropped.
  static constexpr std::size_t LongNameBytes = 8u << 20;

 protected:
  int SetCurrentDir(const std::string& path) override;
  // The platform's 8.3 form of a full path; empty when it cannot be had.
  virtual std::wstring ShortPathOf(const std::wstring& path) const;

 private:
  struct Search {
    std::uint32_t Mask = 0;
    std::wstring Pattern;    // the name part, in the 11-character form DOS matches
    std::wstring NamePattern;  // the name part as given, for names DOS has no form of
    std::wstring Directory;  // with its backslash or colon, or empty
    std::size_t Consumed = 0;  // entries of the Win32 listing taken so far
    void* Find = nullptr;      // the Win32 search while one is held
  };
  // One directory's generated 8.3 names and the long names behind them.
  struct DirNames {
    std::wstring Key;  // the directory's path, upper case, with its backslash
    std::unordered_map<std::wstring, std::wstring> Long;  // upper case 8.3 name -> long name
    // Upper case names of real entries that look generated: the platform resolves such a name
    // to the real entry, so no other entry is reached by it.
    std::unordered_set<std::wstring> Real;
    std::size_t Bytes = 0;
  };
  int Advance(TSearchRec& rec);
  int ReadEntry(Search& search, void* findData);
  bool IsShadowed(const Search& search, const std::wstring& generatedName);
  void Forget(TSearchRec& rec);
  void* Win32Handle(HFile handle) const;
  std::wstring LongPathOf(const std::wstring& path);
  const DirNames& NamesIn(const std::wstring& directory);
  void ForgetLongNames(const std::wstring& directory);

  std::map<std::uintptr_t, Search> searches_;
  std::uintptr_t lastSearchId_ = 0;
  std::map<int, void*> files_;
  std::list<DirNames> longNames_;  // most recently used first
  std::unordered_map<std::wstring, std::list<DirNames>::iterator> longNameIndex_;
  std::size_t longNameBytes_ = 0;
};

// The DOS error code for a Win32 failure.
int DosErrorOf(std::uint32_t win32Error);
// The part of a Win32 command line after the program's name.
std::wstring CommandTail(const std::wstring& commandLine);
// The 11-character form of a name or pattern: name and extension, '*' filled with '?'.
std::wstring FcbName(const std::wstring& name);
// A name DOS could hold as it stands (8.3, its characters, the OEM set), and a full path of them.
bool IsShortName(const std::wstring& name);
bool IsShortPath(const std::wstring& path);
bool FcbMatches(const std::wstring& fcbPattern, const std::wstring& fcbName);
// A long name against a pattern, as Windows matches them (case-insensitive, * and ?).
bool LongNameMatches(std::wstring pattern, std::wstring name);
// How a DOS search takes an entry of the Win32 listing (shortName empty where it has none): by
// its 8.3 name, which a long name that is one stands for; not at all; or, for a long name with
// no 8.3 form that the pattern would take, as an entry DOS cannot name.
enum class DosMatch { No, ByShortName, NoShortName };
DosMatch MatchDosEntry(const std::wstring& fcbPattern, const std::wstring& namePattern, const std::wstring& longName,
                       const std::wstring& shortName);

}  // namespace chronoset
