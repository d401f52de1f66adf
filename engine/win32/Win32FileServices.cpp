#include "Win32FileServices.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cwchar>

#include "WideText.h"

// The engine's names, not the platform's A/W macros.
#undef GetDriveType

namespace chronoset::win32 {

namespace {

// What a search keeps between its steps; TSearchRec::Handle points to it.
struct Search {
  HANDLE Find = INVALID_HANDLE_VALUE;
  std::uint32_t Mask = 0;
};

Search* SearchOf(const TSearchRec& rec) { return reinterpret_cast<Search*>(rec.Handle); }

HANDLE HandleOf(HFile handle) { return reinterpret_cast<HANDLE>(handle); }

// Callers read 0 as success, so a failure without a recorded code gets the fallback. Call it
// straight after the failing function, before another call overwrites the thread's last error.
int LastErrorOr(DWORD fallback) {
  const DWORD code = GetLastError();
  return static_cast<int>(code != 0 ? code : fallback);
}

FILETIME FromWin(const ::FILETIME& time) { return {time.dwLowDateTime, time.dwHighDateTime}; }

void Deliver(const WIN32_FIND_DATAW& data, TSearchRec& rec) {
  rec.Name = Narrow(data.cFileName);
  rec.ShortName = Narrow(data.cAlternateFileName);
  rec.Attr = data.dwFileAttributes;
  rec.CreationTime = FromWin(data.ftCreationTime);
  rec.LastAccessTime = FromWin(data.ftLastAccessTime);
  rec.LastWriteTime = FromWin(data.ftLastWriteTime);
  rec.ReparsePoint = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  // Windows defines dwReserved0 as the tag only when the reparse attribute is set.
  rec.ReparseTag = rec.ReparsePoint ? data.dwReserved0 : 0;
}

// Steps on from the entry in `data` to the first one the mask lets through; 0 or a code.
int FirstPassing(Search& search, WIN32_FIND_DATAW& data) {
  // The entry already in `data` is tested before any step, so the one FindFirstFileW delivers is
  // not skipped. After a nonzero return `data` holds no passing entry and must not be delivered.
  while (!AttributesPass(data.dwFileAttributes, search.Mask)) {
    if (!FindNextFileW(search.Find, &data)) return LastErrorOr(ERROR_NO_MORE_FILES);
  }
  return 0;
}

::FILETIME ToWin(const FILETIME& time) { return {time.dwLowDateTime, time.dwHighDateTime}; }

}  // namespace

std::optional<DirectoryId> IdentifyDirectory(const std::wstring& path) {
  // Opening a directory needs the backup flag; asking for no access reads its identity alone.
  const HANDLE dir = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(dir, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  CloseHandle(dir);
  if (!known) return std::nullopt;
  return DirectoryId{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

namespace {

std::wstring RootOf(int drive) { return {static_cast<wchar_t>(L'A' + drive), L':', L'\\'}; }

}  // namespace

int Win32FileServices::StartDirSearch(const std::string& pattern, std::uint32_t attrMask, TSearchRec& rec) {
  // A record still open from an earlier search would lose its Search and find handle when Handle
  // is overwritten. rec.Open must therefore hold a proper value even on the first call.
  EndDirSearch(rec);
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileW(ExtendedPath(pattern).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return LastErrorOr(ERROR_FILE_NOT_FOUND);
  auto* search = new Search{find, attrMask};
  const int code = FirstPassing(*search, data);
  // With every entry filtered out, the search is released here and the record stays closed. The
  // usual code is then 18, which IsNoMatch accepts just like 2 for a pattern that found nothing.
  if (code != 0) {
    FindClose(find);
    delete search;
    return code;
  }
  rec.Handle = reinterpret_cast<std::uintptr_t>(search);
  rec.Open = true;
  Deliver(data, rec);
  return 0;
}

// Running out of entries does not close the record: it keeps the last delivered entry and its
// Search until EndDirSearch.
int Win32FileServices::NextDirEntry(TSearchRec& rec) {
  if (!rec.Open) return ERROR_NO_MORE_FILES;
  Search& search = *SearchOf(rec);
  WIN32_FIND_DATAW data;
  if (!FindNextFileW(search.Find, &data)) return LastErrorOr(ERROR_NO_MORE_FILES);
  const int code = FirstPassing(search, data);
  if (code == 0) Deliver(data, rec);
  return code;
}

// A second call does nothing because Open is cleared. Copies of an open record share one Search,
// though, so once one is ended the others must not be used.
void Win32FileServices::EndDirSearch(TSearchRec& rec) {
  if (!rec.Open) return;
  Search* search = SearchOf(rec);
  FindClose(search->Find);
  delete search;
  rec.Handle = 0;
  rec.Open = false;
}

// The run never opens a file its listing calls read-only. Windows refuses write access to one
// made read-only since (Wine run by root does not). The backup flag lets a directory be opened
// too; a link is opened as itself, and the caller refuses it by its attributes.
HFile Win32FileServices::OpenForUpdate(const std::string& path) {
  // Share mode 0 fails the open while another program has the file open for reading or writing,
  // and keeps others out until the handle is closed.
  const HANDLE handle = CreateFileW(PrefixedPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // The error travels in the return value: access denied, 5, comes back as -5.
  if (handle == INVALID_HANDLE_VALUE) return -static_cast<HFile>(LastErrorOr(ERROR_ACCESS_DENIED));
  return reinterpret_cast<HFile>(handle);
}

HFile Win32FileServices::OpenDirectoryForUpdate(const std::string& path) {
  const HANDLE handle = CreateFileW(PrefixedPath(path).c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return -static_cast<HFile>(LastErrorOr(ERROR_ACCESS_DENIED));
  return reinterpret_cast<HFile>(handle);
}

std::optional<FileIdentity> FullIdentityOfHandle(void* handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                      info.dwFileAttributes, info.nNumberOfLinks};
}

namespace {

// One query of the open file: each costs Wine a call of its own, and the by-handle query of
// the platform adds one of the system's mounts for the volume's serial.
bool QueryFile(HANDLE handle, int informationClass, void* information, ULONG size) {
  using Query = LONG(WINAPI*)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, int);
  // Looked up once and kept for the process. Should the lookup fail, `query` stays null and each
  // call returns false, which sends the callers to their fallbacks.
  static const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
  IO_STATUS_BLOCK status{};
  return query != nullptr && query(handle, &status, information, size, informationClass) >= 0;
}

constexpr int FileBasicInformation = 4, FileStandardInformation = 5;

// The times, attributes and number of names; the volume and index only where there are several.
bool ReadFileState(HANDLE handle, FILE_BASIC_INFO& basic, std::optional<FileIdentity>& identity) {
  FILE_STANDARD_INFO standard;
  // Only this query decides the return value. After a true return the times are filled, but
  // `identity` can still be empty if FullIdentityOfHandle fails below.
  if (!QueryFile(handle, FileBasicInformation, &basic, sizeof basic)) return false;
  if (!QueryFile(handle, FileStandardInformation, &standard, sizeof standard)) {
    identity = FullIdentityOfHandle(handle);
  } else if (standard.NumberOfLinks > 1) {
    identity = FullIdentityOfHandle(handle);
  } else {
    // The zeros stand for values not looked up, so two single-name files can both carry 0 and 0:
    // volume and index tell files apart only when the link count is above 1.
    identity = FileIdentity{0, 0, basic.FileAttributes, standard.NumberOfLinks};
  }
  return true;
}

FILETIME FromLarge(const LARGE_INTEGER& time) { return FileTimeOf(time.QuadPart); }

}  // namespace

std::optional<FileIdentity> IdentityOfHandle(void* handle) {
  FILE_BASIC_INFO basic;
  std::optional<FileIdentity> identity;
  return ReadFileState(handle, basic, identity) ? identity : FullIdentityOfHandle(handle);
}

bool Win32FileServices::TimesAndIdentityOf(HFile handle, FILETIME& creation, FILETIME& lastAccess,
                                           FILETIME& lastWrite, std::optional<FileIdentity>& identity) {
  FILE_BASIC_INFO basic;
  if (!IsValidHandle(handle) || !ReadFileState(HandleOf(handle), basic, identity)) {
    return FileServices::TimesAndIdentityOf(handle, creation, lastAccess, lastWrite, identity);
  }
  creation = FromLarge(basic.CreationTime);
  lastAccess = FromLarge(basic.LastAccessTime);
  lastWrite = FromLarge(basic.LastWriteTime);
  return true;
}

std::optional<FileIdentity> Win32FileServices::IdentityOf(HFile handle) {
  return IsValidHandle(handle) ? IdentityOfHandle(HandleOf(handle)) : std::nullopt;
}

namespace {

std::wstring VolumeRootOfPath(const std::string& path) {
  const std::wstring wide = PrefixedPath(path);
  std::wstring root(wide.size() + 2, L'\0');
  if (!GetVolumePathNameW(wide.c_str(), root.data(), static_cast<DWORD>(root.size()))) return {};
  root.resize(std::wcslen(root.c_str()));
  return root;
}

}  // namespace

std::string Win32FileServices::VolumeRootOf(const std::string& path) { return Narrow(VolumeRootOfPath(path)); }

std::string Win32FileServices::FileSystemNameOf(const std::string& path) {
  const std::wstring root = VolumeRootOfPath(path);
  if (root.empty()) return {};
  wchar_t name[MAX_PATH + 1];
  if (!GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, name, MAX_PATH + 1)) return {};
  return Narrow(name);
}

// The system's own case table, the one its file systems and its search compare names by (the
// locale's rules, such as a Turkish dotted i, play no part there).
std::string Win32FileServices::UpperCaseName(std::string_view name) const {
  const std::wstring wide = Widen(name);
  if (wide.empty()) return {};
  // Simple case mapping: one code unit for one, so the text keeps its length.
  std::wstring upper(wide.size(), L'\0');
  const int size = static_cast<int>(wide.size());
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), size, upper.data(), size, nullptr, nullptr,
                    0) != size) {
    return FileServices::UpperCaseName(name);
  }
  // The search compares code unit by code unit: a letter beyond 16 bits keeps its case.
  for (std::size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] >= 0xD800 && wide[i] <= 0xDFFF) upper[i] = wide[i];
  }
  return Narrow(upper);
}

std::optional<TSearchRec> Win32FileServices::EntryOf(const std::string& path) {
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileW(PrefixedPath(path).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return std::nullopt;
  FindClose(find);
  TSearchRec rec;
  Deliver(data, rec);
  return rec;
}

namespace {

// In the form the run writes paths: "\\?\X:\..." as "X:\...", "\\?\UNC\server\..." as "\\server\...".
std::string FinalPathOfWinHandle(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
  if (length >= path.size()) {
    path.resize(length);
    length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
  }
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  if (path.starts_with(L"\\\\?\\UNC\\")) {
    path.replace(0, 8, L"\\\\");
  } else if (path.starts_with(L"\\\\?\\")) {
    path.erase(0, 4);
  }
  return Narrow(path);
}

}  // namespace

std::string Win32FileServices::FinalPathOfHandle(HFile handle) {
  return IsValidHandle(handle) ? FinalPathOfWinHandle(HandleOf(handle)) : std::string();
}

std::string Win32FileServices::FinalPathOf(const std::string& path) {
  // No access asked: no sharing rule keeps it out, and nothing of it is read.
  const HANDLE handle = CreateFileW(PrefixedPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::string leads = FinalPathOfWinHandle(handle);
  CloseHandle(handle);
  return leads;
}

void Win32FileServices::CloseFileHandle(HFile handle) {
  if (IsValidHandle(handle)) CloseHandle(HandleOf(handle));
}

std::optional<FILETIME> DosDateToUtc(std::uint32_t dosFileDate) {
  ::FILETIME local, utc;
  // The high word is the date, the low word the time in two-second steps: 0x586F6841 is 2024-03-15
  // 13:02:02. LocalFileTimeToFileTime applies the offset in force now, not the one of the date, so
  // with Berlin's rules noon on a July day becomes 10:00 UTC when converted in summer and 11:00 in
  // winter.
  if (!DosDateTimeToFileTime(static_cast<WORD>(dosFileDate >> 16), static_cast<WORD>(dosFileDate & 0xFFFF),
                             &local) ||
      !LocalFileTimeToFileTime(&local, &utc)) {
    return std::nullopt;
  }
  return FromWin(utc);
}

int Win32FileServices::SetWriteTimeFromDos(HFile handle, std::uint32_t dosFileDate) {
  // The conversion refuses a date it cannot hold (0 among them) without always saying why.
  SetLastError(0);
  const std::optional<FILETIME> utc = DosDateToUtc(dosFileDate);
  if (!utc) return LastErrorOr(ERROR_INVALID_PARAMETER);
  const ::FILETIME time = ToWin(*utc);
  if (!::SetFileTime(HandleOf(handle), nullptr, nullptr, &time)) return LastErrorOr(ERROR_INVALID_HANDLE);
  return 0;
}

bool Win32FileServices::GetFileTime(HFile handle, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  ::FILETIME times[3];
  // The leading :: reaches the platform's function; the bare name would find this method. A time
  // not asked for is passed as null, so its slot stays unset and must not be read below.
  if (!::GetFileTime(HandleOf(handle), creation ? &times[0] : nullptr, lastAccess ? &times[1] : nullptr,
                     lastWrite ? &times[2] : nullptr)) {
    return false;
  }
  if (creation) *creation = FromWin(times[0]);
  if (lastAccess) *lastAccess = FromWin(times[1]);
  if (lastWrite) *lastWrite = FromWin(times[2]);
  return true;
}

bool Win32FileServices::SetFileTime(HFile handle, const FILETIME* creation, const FILETIME* lastAccess,
                                    const FILETIME* lastWrite) {
  const ::FILETIME times[3] = {creation ? ToWin(*creation) : ::FILETIME{},
                               lastAccess ? ToWin(*lastAccess) : ::FILETIME{},
                               lastWrite ? ToWin(*lastWrite) : ::FILETIME{}};
  return ::SetFileTime(HandleOf(handle), creation ? &times[0] : nullptr, lastAccess ? &times[1] : nullptr,
                       lastWrite ? &times[2] : nullptr) != 0;
}

// Asks for no right to write data and shares everything, so it can open a file that others hold
// open for shared reading, where OpenForUpdate fails. The attribute right lets SetFileTime work on
// the same handle.
HFile Win32FileServices::OpenForContents(const std::string& path) {
  // As OpenForUpdate opens: no device name, no link followed, directories too.
  const HANDLE handle = CreateFileW(PrefixedPath(path).c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return -static_cast<HFile>(LastErrorOr(ERROR_ACCESS_DENIED));
  return reinterpret_cast<HFile>(handle);
}

std::int64_t Win32FileServices::ReadAt(HFile handle, std::uint64_t offset, void* buffer, std::size_t size) {
  // Through the file pointer rather than an OVERLAPPED offset: Wine answers a read given an
  // OVERLAPPED with a round trip to its server (for a completion port the handle might have),
  // which costs more than the read.
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return -1;
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(HandleOf(handle), at, nullptr, FILE_BEGIN)) return -1;
  DWORD read = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!ReadFile(HandleOf(handle), buffer, wanted, &read, nullptr)) return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  return read;
}

int Win32FileServices::SetCurrentDir(const std::string& path) {
  // The process's current directory holds MAX_PATH characters with its trailing backslash and
  // terminator; the run lists deeper directories by full path. Some platforms copy a longer one
  // over what follows it in the process parameters, so it is refused before it gets there.
  const std::wstring wide = Widen(path);
  wchar_t full[MAX_PATH + 1];
  const DWORD length = GetFullPathNameW(wide.c_str(), MAX_PATH + 1, full, nullptr);
  if (length == 0) return LastErrorOr(ERROR_PATH_NOT_FOUND);
  const bool needsBackslash = length > MAX_PATH || full[length - 1] != L'\\';
  // With MAX_PATH at 260, 258 characters plus an added backslash make 259 and pass; 259 without a
  // backslash make 260 and are refused.
  if (length + (needsBackslash ? 1 : 0) >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  if (SetCurrentDirectoryW(wide.c_str())) return 0;
  return LastErrorOr(ERROR_PATH_NOT_FOUND);
}

std::string Win32FileServices::ReadCurrentDir() {
  std::wstring dir(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data());
    if (length == 0) return {};
    // On success the length leaves out the terminator and is below the size. Otherwise it is the
    // size needed, terminator included, and the next round uses it.
    if (length < dir.size()) {
      dir.resize(length);
      return Narrow(dir);
    }
    dir.resize(length);
  }
}

std::optional<DirectoryId> Win32FileServices::DirectoryIdOf(const std::string& path) {
  return IdentifyDirectory(ExtendedPath(path));
}

// Drive 0 is the current drive, 1 is A and 3 is C. A size of 8 * 512 * 1048576 bytes, 4 GiB, comes
// out as 0, so only -1 means failure.
std::int32_t Win32FileServices::DriveTotalSize(int drive) {
  std::wstring root;
  if (drive != 0) {
    if (drive < 1 || drive > 26) return -1;
    root = RootOf(drive - 1);
  }
  DWORD sectorsPerCluster, bytesPerSector, freeClusters, totalClusters;
  if (!GetDiskFreeSpaceW(drive == 0 ? nullptr : root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                         &totalClusters)) {
    return -1;
  }
  // The 32-bit product wraps on large drives; a multiple of the sector size is never -1.
  return static_cast<std::int32_t>(sectorsPerCluster * bytesPerSector * totalClusters);
}

std::uint32_t Win32FileServices::GetDriveType(const std::string& root) {
  return GetDriveTypeW(Widen(root).c_str());
}

std::uint32_t Win32FileServices::SetErrorMode(std::uint32_t mode) { return ::SetErrorMode(mode); }

std::string Win32FileServices::ProgramFilePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return Narrow(path);
    }
    // Unlike GetCurrentDirectoryW, this call cuts the path and returns the buffer's own size, not
    // the size needed, so the buffer is doubled: 260, 520, 1040.
    path.resize(path.size() * 2);
  }
}

std::string Win32FileServices::CommandLine() { return Narrow(GetCommandLineW()); }

}  // namespace chronoset::win32
