// The engine's file services bound to Win32 through the wide functions.
#pragma once

#include <string>

#include "engine/FileServices.h"

namespace chronoset::win32 {

// The local DOS date as the platform converts it to UTC; nullopt where it refuses the date.
std::optional<FILETIME> DosDateToUtc(std::uint32_t dosFileDate);

class Win32FileServices : public FileServices {
 public:
  int StartDirSearch(const std::string& pattern, std::uint32_t attrMask, TSearchRec& rec) override;
  int NextDirEntry(TSearchRec& rec) override;
  void EndDirSearch(TSearchRec& rec) override;
  // ERROR_FILE_NOT_FOUND and ERROR_NO_MORE_FILES.
  bool IsNoMatch(int code) const override { return code == 2 || code == 18; }

  HFile OpenForUpdate(const std::string& path) override;
  HFile OpenDirectoryForUpdate(const std::string& path) override;
  std::optional<FileIdentity> IdentityOf(HFile handle) override;
  bool TimesAndIdentityOf(HFile handle, FILETIME& creation, FILETIME& lastAccess, FILETIME& lastWrite,
                          std::optional<FileIdentity>& identity) override;
  void CloseFileHandle(HFile handle) override;
  int SetWriteTimeFromDos(HFile handle, std::uint32_t dosFileDate) override;
  std::optional<FILETIME> DosDateToFileTime(std::uint32_t dosFileDate) override { return DosDateToUtc(dosFileDate); }
  bool GetFileTime(HFile handle, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) override;
  bool SetFileTime(HFile handle, const FILETIME* creation, const FILETIME* lastAccess,
                   const FILETIME* lastWrite) override;
  HFile OpenForContents(const std::string& path) override;
  std::int64_t ReadAt(HFile handle, std::uint64_t offset, void* buffer, std::size_t size) override;
  std::string FileSystemNameOf(const std::string& path) override;
  std::string VolumeRootOf(const std::string& path) override;
  std::string UpperCaseName(std::string_view name) const override;
  std::optional<TSearchRec> EntryOf(const std::string& path) override;
  std::string FinalPathOfHandle(HFile handle) override;
  std::string FinalPathOf(const std::string& path) override;

  std::string ReadCurrentDir() override;
  std::optional<DirectoryId> DirectoryIdOf(const std::string& path) override;
  std::int32_t DriveTotalSize(int drive) override;
  std::uint32_t GetDriveType(const std::string& root) override;
  std::uint32_t SetErrorMode(std::uint32_t mode) override;
  std::string ProgramFilePath() override;
  std::string CommandLine() override;

 protected:
  int SetCurrentDir(const std::string& path) override;
};

// What a Win32 handle leads to; see FileServices::IdentityOf.
std::optional<FileIdentity> IdentityOfHandle(void* handle);
// With the volume's serial whatever the file's names: a dearer query.
std::optional<FileIdentity> FullIdentityOfHandle(void* handle);
// Volume and file index of the directory at `path` (a W path as the file functions take it).
std::optional<DirectoryId> IdentifyDirectory(const std::wstring& path);

}  // namespace chronoset::win32
