#include "DosFileServices.h"

#include <windows.h>
#undef GetDriveType

#include <cwchar>
#include <optional>
#include <string_view>
#include <vector>

#include "DosText.h"
#include "engine/win32/Win32FileServices.h"
#include "engine/win32/WideText.h"

namespace chronoset {

namespace {

// The last backslash or colon ends the directory part of a pattern.
std::size_t NamePartStart(const std::string& path) {
  const auto last = path.find_last_of("\\:");
  return last == std::string::npos ? 0 : last + 1;
}

// DOS function 3Bh knows one failure for a directory that is not there.
int ChangeDirError(DWORD win32Error) {
  switch (win32Error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
      return DosError::PathNotFound;
    default:
      return DosErrorOf(win32Error);
  }
}

bool DriveExists(int drive) { return drive >= 0 && drive < 26 && (GetLogicalDrives() >> drive & 1) != 0; }

std::wstring RootOf(int drive) { return {static_cast<wchar_t>(L'A' + drive), L':', L'\\'}; }

bool IsNotFound(DWORD win32Error) { return win32Error == ERROR_FILE_NOT_FOUND || win32Error == ERROR_PATH_NOT_FOUND; }

FILETIME FromWin32(const ::FILETIME& time) { return {time.dwLowDateTime, time.dwHighDateTime}; }
::FILETIME ToWin32(const FILETIME& time) { return {time.dwLowDateTime, time.dwHighDateTime}; }

}  // namespace

bool IsShortName(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  const std::size_t dot = name.find(L'.');
  const std::size_t baseLength = dot == std::wstring::npos ? name.size() : dot;
  if (baseLength == 0 || baseLength > 8) return false;
  if (dot != std::wstring::npos) {
    const std::size_t extLength = name.size() - dot - 1;
    if (extLength == 0 || extLength > 3 || name.find(L'.', dot + 1) != std::wstring::npos) return false;
  }
  for (const wchar_t c : name) {
    if (c <= L' ' || std::wstring_view(L"\"*+,/:;<=>?[\\]|").find(c) != std::wstring_view::npos) return false;
  }
  // Each character must come back from the OEM set as it went in.
  return dos::OemToWide(dos::WideToOem(name)) == name;
}

bool IsShortPath(const std::wstring& path) {
  if (path.size() < 3 || path[1] != L':' || path[2] != L'\\') return false;
  std::size_t from = 3;
  while (from < path.size()) {
    std::size_t end = path.find(L'\\', from);
    if (end == std::wstring::npos) end = path.size();
    if (!IsShortName(path.substr(from, end - from))) return false;
    from = end + 1;
  }
  return true;
}

int DosErrorOf(std::uint32_t win32Error) {
  // Win32 kept the DOS numbering for the codes DOS has.
  if (win32Error >= 1 && win32Error <= 88) return static_cast<int>(win32Error);
  switch (win32Error) {
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
      return DosError::PathNotFound;
    case ERROR_NO_MORE_FILES:
      return DosError::NoMoreFiles;
    default:
      return DosError::GeneralFailure;
  }
}

std::wstring CommandTail(const std::wstring& commandLine) {
  std::size_t pos = 0;
  if (!commandLine.empty() && commandLine[0] == L'"') {
    pos = commandLine.find(L'"', 1);
    pos = pos == std::wstring::npos ? commandLine.size() : pos + 1;
  } else {
    while (pos < commandLine.size() && commandLine[pos] != L' ' && commandLine[pos] != L'\t') ++pos;
  }
  return commandLine.substr(pos);
}

std::wstring FcbName(const std::wstring& name) {
  std::wstring fcb(11, L' ');
  if (name == L"." || name == L"..") {
    fcb.replace(0, name.size(), name);
    return fcb;
  }
  std::size_t i = 0, pos = 0;
  for (; i < name.size() && name[i] != L'.'; ++i) {
    if (name[i] == L'*') {
      while (pos < 8) fcb[pos++] = L'?';
    } else if (pos < 8) {
      fcb[pos++] = name[i];
    }
  }
  pos = 8;
  for (++i; i < name.size(); ++i) {
    if (name[i] == L'*') {
      while (pos < 11) fcb[pos++] = L'?';
    } else if (pos < 11) {
      fcb[pos++] = name[i];
    }
  }
  CharUpperBuffW(fcb.data(), static_cast<DWORD>(fcb.size()));
  return fcb;
}

bool FcbMatches(const std::wstring& fcbPattern, const std::wstring& fcbName) {
  for (std::size_t i = 0; i < 11; ++i) {
    if (fcbPattern[i] != L'?' && fcbPattern[i] != fcbName[i]) return false;
  }
  return true;
}

namespace {

// A star takes as little as it can; where the rest fails, the last star takes one more. What
// an earlier star would take more of, the last one can take: time linear in name times pattern.
bool GlobMatches(const wchar_t* pattern, const wchar_t* name) {
  const wchar_t* afterStar = nullptr;
  const wchar_t* starTook = nullptr;
  while (*name != L'\0') {
    if (*pattern == L'*') {
      afterStar = ++pattern;
      starTook = name;
    } else if (*pattern != L'\0' && (*pattern == L'?' || *pattern == *name)) {
      ++pattern;
      ++name;
    } else if (afterStar == nullptr) {
      return false;
    } else {
      pattern = afterStar;
      name = ++starTook;
    }
  }
  while (*pattern == L'*') ++pattern;
  return *pattern == L'\0';
}

}  // namespace

bool LongNameMatches(std::wstring pattern, std::wstring name) {
  CharUpperBuffW(pattern.data(), static_cast<DWORD>(pattern.size()));
  CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
  if (GlobMatches(pattern.c_str(), name.c_str())) return true;
  // As Windows matches: a trailing ".*" also takes a name without an extension.
  return pattern.ends_with(L".*") && name.find(L'.') == std::wstring::npos &&
         GlobMatches(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str());
}

DosMatch MatchDosEntry(const std::wstring& fcbPattern, const std::wstring& namePattern, const std::wstring& longName,
                       const std::wstring& shortName) {
  if (!shortName.empty() || IsShortName(longName) || longName == L"." || longName == L"..") {
    return FcbMatches(fcbPattern, FcbName(shortName.empty() ? longName : shortName)) ? DosMatch::ByShortName
                                                                                     : DosMatch::No;
  }
  // Cut to eight and three characters it would be another name; DOS would show it by none.
  return LongNameMatches(namePattern, longName) ? DosMatch::NoShortName : DosMatch::No;
}

DosFileServices::~DosFileServices() {
  for (const auto& [id, search] : searches_) {
    if (search.Find != nullptr) FindClose(search.Find);
  }
  for (const auto& [number, handle] : files_) CloseHandle(handle);
}

int DosFileServices::HeldSearchCount() const {
  int count = 0;
  for (const auto& [id, search] : searches_) count += search.Find != nullptr;
  return count;
}

// Functions 1Ah and 4Eh: the record is the transfer area. DOS matches the 8.3 names by their
// 11-character form, so the Win32 search lists everything and the match is made here.
int DosFileServices::StartDirSearch(const std::string& pattern, std::uint32_t attrMask, TSearchRec& rec) {
  Forget(rec);
  const auto oem = dos::Utf8ToOem(pattern);
  if (!oem) return -DosError::PathNotFound;
  // A pattern cut to 79 characters would search elsewhere.
  if (oem->size() > DosLimit::FileName) return -DosError::PathNotFound;
  const std::size_t nameStart = NamePartStart(*oem);
  Search search;
  search.Mask = attrMask;
  search.NamePattern = dos::OemToWide(oem->substr(nameStart));
  search.Pattern = FcbName(search.NamePattern);
  search.Directory = dos::OemToWide(oem->substr(0, nameStart));
  // The names read for the directory before may have changed since; the listing reads them anew.
  ForgetLongNames(LongPathOf(search.Directory));
  rec.Handle = ++lastSearchId_;
  searches_[rec.Handle] = std::move(search);
  return Advance(rec);
}

// Function 4Fh.
int DosFileServices::NextDirEntry(TSearchRec& rec) {
  if (searches_.count(rec.Handle) == 0) return -DosError::NoMoreFiles;
  return Advance(rec);
}

void DosFileServices::EndDirSearch(TSearchRec& rec) {
  const auto found = searches_.find(rec.Handle);
  if (found != searches_.end() && found->second.Find != nullptr) {
    FindClose(found->second.Find);
    found->second.Find = nullptr;
  }
  rec.Open = false;
}

// Puts the next matching entry into the record as DOS writes it: the 8.3 name in the OEM set,
// which the 16-bit runtime turns into ANSI. At the end the search is over.
int DosFileServices::Advance(TSearchRec& rec) {
  Search& search = searches_.at(rec.Handle);
  WIN32_FIND_DATAW data;
  for (;;) {
    const int code = ReadEntry(search, &data);
    if (code != 0) {
      Forget(rec);
      return -code;
    }
    const std::wstring shortName = data.cAlternateFileName[0] != L'\0' ? data.cAlternateFileName : data.cFileName;
    const std::uint32_t attributes = data.dwFileAttributes & 0x3F;
    // A generated name that a real entry bears leads to that entry: this one has no name DOS
    // could reach it by.
    const bool shadowed = data.cAlternateFileName[0] != L'\0' && _wcsicmp(data.cAlternateFileName, data.cFileName) != 0 &&
                          IsShadowed(search, data.cAlternateFileName);
    const DosMatch match = AttributesPass(attributes, search.Mask)
                               ? MatchDosEntry(search.Pattern, search.NamePattern, data.cFileName,
                                               shadowed ? L"" : data.cAlternateFileName)
                               : DosMatch::No;
    if (match != DosMatch::No) {
      // An entry DOS has no name for is delivered all the same, marked, so that it is reported.
      rec.NoShortName = match == DosMatch::NoShortName;
      rec.Name = rec.NoShortName ? dos::WideToUtf8(data.cFileName) : dos::OemToUtf8(dos::WideToOem(shortName));
      rec.Attr = attributes;
      // DOS's attribute byte has no bit for it; the engine must not follow a link.
      rec.ReparsePoint = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      rec.ReparseTag = rec.ReparsePoint ? data.dwReserved0 : 0;
      rec.CreationTime = FromWin32(data.ftCreationTime);
      rec.LastAccessTime = FromWin32(data.ftLastAccessTime);
      rec.LastWriteTime = FromWin32(data.ftLastWriteTime);
      rec.Open = true;
      return 0;
    }
  }
}

bool DosFileServices::IsShadowed(const Search& search, const std::wstring& generatedName) {
  if (generatedName.find(L'~') == std::wstring::npos) return false;
  std::wstring key = generatedName;
  CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
  return NamesIn(LongPathOf(search.Directory)).Real.contains(key);
}

// The next entry of the Win32 listing, taken up again where it stood when it was let go;
// 0, or the DOS code that ends the search.
int DosFileServices::ReadEntry(Search& search, void* findData) {
  auto* data = static_cast<WIN32_FIND_DATAW*>(findData);
  const auto endCode = [](DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES ? DosError::NoMoreFiles : DosErrorOf(error);
  };
  if (search.Find == nullptr) {
    const std::wstring longDirectory = LongPathOf(search.Directory);
    HANDLE find = FindFirstFileW((longDirectory + L"*").c_str(), data);
    if (find == INVALID_HANDLE_VALUE && longDirectory != search.Directory && IsNotFound(GetLastError())) {
      find = FindFirstFileW((search.Directory + L"*").c_str(), data);
    }
    if (find == INVALID_HANDLE_VALUE) return endCode(GetLastError());
    search.Find = find;
    for (std::size_t i = 0; i < search.Consumed; ++i) {
      if (!FindNextFileW(find, data)) return endCode(GetLastError());
    }
  } else if (!FindNextFileW(search.Find, data)) {
    return endCode(GetLastError());
  }
  ++search.Consumed;
  return 0;
}

// A record that starts a new search or runs out lets go of the one it held.
void DosFileServices::Forget(TSearchRec& rec) {
  const auto found = searches_.find(rec.Handle);
  if (found != searches_.end()) {
    if (found->second.Find != nullptr) FindClose(found->second.Find);
    searches_.erase(found);
  }
  rec.Open = false;
  rec.Handle = 0;
}

// Function 3Dh with AL = 2: read and write access in compatibility mode. DOS refuses a read-only
// file itself; the run never opens one its listing calls read-only, and Windows refuses one made
// read-only since (Wine run by root does not). Windows runs DOS
// programs' compatibility-mode opens as sharing reading and writing; a file another program
// holds with a deny mode is refused all the same, by the sharing rules.
HFile DosFileServices::OpenForUpdate(const std::string& path) {
  const auto oem = dos::Utf8ToOem(path);
  if (!oem) return -DosError::FileNotFound;
  if (oem->size() > DosLimit::FileName) return -DosError::PathNotFound;
  const std::wstring name = dos::OemToWide(*oem);
  int number = DosLimit::FirstHandle;
  while (files_.count(number) != 0) ++number;
  if (number >= DosLimit::HandleCount) return -DosError::TooManyOpenFiles;
  // Through the prefix: a listed "NUL.TXT" is that file, never the device; a link is opened as
  // itself and refused by its attributes. A directory is refused, as DOS refuses it.
  const auto open = [](const std::wstring& path) {
    return CreateFileW(win32::PrefixedPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                       nullptr);
  };
  const std::wstring longName = LongPathOf(name);
  HANDLE handle = open(longName);
  // A long name read before the entry was renamed: the 8.3 one is still the entry's.
  if (handle == INVALID_HANDLE_VALUE && longName != name && IsNotFound(GetLastError())) handle = open(name);
  if (handle == INVALID_HANDLE_VALUE) return -DosErrorOf(GetLastError());
  files_[number] = handle;
  return number;
}

void* DosFileServices::Win32Handle(HFile handle) const {
  if (handle < DosLimit::FirstHandle || handle >= DosLimit::HandleCount) return nullptr;
  const auto found = files_.find(static_cast<int>(handle));
  return found == files_.end() ? nullptr : found->second;
}

std::optional<FileIdentity> DosFileServices::IdentityOf(HFile handle) {
  HANDLE win32 = Win32Handle(handle);
  return win32 == nullptr ? std::nullopt : win32::IdentityOfHandle(win32);
}

// _lclose: a handle that is not open is passed over.
void DosFileServices::CloseFileHandle(HFile handle) {
  HANDLE win32 = Win32Handle(handle);
  if (win32 == nullptr) return;
  CloseHandle(win32);
  files_.erase(static_cast<int>(handle));
}

// Function 5701h stores the local time as given, and FAT keeps it so. Windows keeps UTC and
// shows it with the offset now in force, so the now-offset turns the DOS value into UTC and
// the file shows the very value that was handed over.
std::optional<FILETIME> DosFileServices::DosDateToFileTime(std::uint32_t dosFileDate) {
  return dosFileDate == 0 ? std::nullopt : win32::DosDateToUtc(dosFileDate);
}

int DosFileServices::SetWriteTimeFromDos(HFile handle, std::uint32_t dosFileDate) {
  // 0 names no date and is not handed on.
  if (dosFileDate == 0) return DosError::InvalidData;
  HANDLE win32 = Win32Handle(handle);
  if (win32 == nullptr) return DosError::InvalidHandle;
  const std::optional<FILETIME> utc = win32::DosDateToUtc(dosFileDate);
  if (!utc) return DosErrorOf(GetLastError());
  const ::FILETIME time = ToWin32(*utc);
  if (!::SetFileTime(win32, nullptr, nullptr, &time)) return DosErrorOf(GetLastError());
  return 0;
}

bool DosFileServices::GetFileTime(HFile handle, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  HANDLE win32 = Win32Handle(handle);
  ::FILETIME times[3];
  if (win32 == nullptr || !::GetFileTime(win32, &times[0], &times[1], &times[2])) return false;
  if (creation != nullptr) *creation = FromWin32(times[0]);
  if (lastAccess != nullptr) *lastAccess = FromWin32(times[1]);
  if (lastWrite != nullptr) *lastWrite = FromWin32(times[2]);
  return true;
}

bool DosFileServices::SetFileTime(HFile handle, const FILETIME* creation, const FILETIME* lastAccess,
                                  const FILETIME* lastWrite) {
  HANDLE win32 = Win32Handle(handle);
  if (win32 == nullptr) return false;
  std::optional<::FILETIME> times[3];
  if (creation != nullptr) times[0] = ToWin32(*creation);
  if (lastAccess != nullptr) times[1] = ToWin32(*lastAccess);
  if (lastWrite != nullptr) times[2] = ToWin32(*lastWrite);
  return ::SetFileTime(win32, times[0] ? &*times[0] : nullptr, times[1] ? &*times[1] : nullptr,
                       times[2] ? &*times[2] : nullptr) != FALSE;
}

// Functions 0Eh and 19h for a leading drive, then 3Bh for the whole path.
int DosFileServices::SetCurrentDir(const std::string& path) {
  const auto oem = dos::Utf8ToOem(path);
  if (!oem) return DosError::PathNotFound;
  // Only the first 127 characters would reach DOS: the cut path is never entered.
  if (oem->size() > DosLimit::DirectoryChange) return DosError::PathNotFound;
  if (oem->empty()) return 0;
  if (oem->size() >= 2 && (*oem)[1] == ':') {
    char letter = (*oem)[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    const int drive = letter - 'A';
    const wchar_t driveOnly[] = {static_cast<wchar_t>(L'A' + drive), L':', L'\0'};
    // Win32 keeps each drive's current directory, as DOS does.
    if (!DriveExists(drive) || !SetCurrentDirectoryW(driveOnly)) return DosError::InvalidDrive;
    if (oem->size() == 2) return 0;
  }
  if (!SetCurrentDirectoryW(dos::OemToWide(*oem).c_str())) return ChangeDirError(GetLastError());
  return 0;
}

// Functions 19h and 47h: the drive, ":\" and the directory in its 8.3 form. Where the platform
// cannot give that form, a path already 8.3 throughout is its own; any other answer would name
// another directory, so there is none.
std::string DosFileServices::ReadCurrentDir() {
  // A run starts here: the names read for an earlier one may have changed since.
  longNames_.clear();
  longNameIndex_.clear();
  longNameBytes_ = 0;
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD size = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (size >= buffer.size()) {
    buffer.resize(size);
    size = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  }
  if (size == 0) return {};
  const std::wstring current(buffer.data(), size);
  if (current.size() < 3 || current[1] != L':' || current[2] != L'\\') return {};
  wchar_t letter = current[0];
  if (letter >= L'a' && letter <= L'z') letter = static_cast<wchar_t>(letter - L'a' + L'A');
  const std::string driveRoot = {static_cast<char>(letter), ':', '\\'};
  std::wstring shortPath = ShortPathOf(current);
  if (shortPath.empty()) {
    if (!IsShortPath(current)) return {};
    shortPath = current;
  }
  const std::size_t rest = shortPath.size() > 3 ? 3 : shortPath.size();
  return driveRoot + dos::OemToUtf8(dos::WideToOem(shortPath.substr(rest)));
}

std::wstring DosFileServices::ShortPathOf(const std::wstring& path) const {
  const DWORD size = GetShortPathNameW(path.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::wstring shortPath(size, L'\0');
  const DWORD written = GetShortPathNameW(path.c_str(), shortPath.data(), size);
  if (written == 0 || written >= size) return {};
  shortPath.resize(written);
  return shortPath;
}

std::optional<DirectoryId> DosFileServices::DirectoryIdOf(const std::string& path) {
  const auto oem = dos::Utf8ToOem(path);
  if (!oem) return std::nullopt;
  return win32::IdentifyDirectory(LongPathOf(dos::OemToWide(*oem)));
}

// A generated 8.3 name is resolved by reading its whole directory (Wine keeps none), so each
// open by one would cost as much as a listing. A full path is handed on with the long names
// behind its generated names instead: the same entries, each directory read once. Names that
// are no generated ones (no "~") are handed on as they are.
std::wstring DosFileServices::LongPathOf(const std::wstring& path) {
  if (path.size() < 3 || path[1] != L':' || path[2] != L'\\' || path.find(L'~') == std::wstring::npos) return path;
  std::wstring longPath = path.substr(0, 3);
  std::size_t from = 3;
  while (from < path.size()) {
    std::size_t end = path.find(L'\\', from);
    if (end == std::wstring::npos) end = path.size();
    std::wstring name = path.substr(from, end - from);
    if (name.find(L'~') != std::wstring::npos) {
      const DirNames& names = NamesIn(longPath);
      std::wstring key = name;
      CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
      const auto found = names.Long.find(key);
      if (found != names.Long.end()) name = found->second;
    }
    longPath += name;
    if (end < path.size()) longPath += L'\\';
    from = end + 1;
  }
  // Where the long form passes the platform's path limit, the 8.3 one still reaches the entry.
  return longPath.size() < MAX_PATH ? longPath : path;
}

void DosFileServices::ForgetLongNames(const std::wstring& directory) {
  std::wstring key = directory;
  CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
  const auto known = longNameIndex_.find(key);
  if (known == longNameIndex_.end()) return;
  longNameBytes_ -= known->second->Bytes;
  longNames_.erase(known->second);
  longNameIndex_.erase(known);
}

const DosFileServices::DirNames& DosFileServices::NamesIn(const std::wstring& directory) {
  std::wstring key = directory;
  CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
  if (const auto known = longNameIndex_.find(key); known != longNameIndex_.end()) {
    longNames_.splice(longNames_.begin(), longNames_, known->second);
    return longNames_.front();
  }
  DirNames names;
  names.Key = key;
  names.Bytes = sizeof(DirNames) + key.size() * sizeof(wchar_t);
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileW((directory + L"*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (std::wcschr(data.cFileName, L'~') != nullptr) {
        std::wstring real = data.cFileName;
        CharUpperBuffW(real.data(), static_cast<DWORD>(real.size()));
        names.Bytes += 32 + real.size() * sizeof(wchar_t);
        names.Real.insert(std::move(real));
      }
      if (data.cAlternateFileName[0] == L'\0') continue;
      // The platform drops a trailing dot or blank from a path, so such a long name would lead
      // to another entry: its generated name stays the way there.
      const std::wstring_view longName = data.cFileName;
      if (longName.empty() || longName.back() == L'.' || longName.back() == L' ') continue;
      std::wstring shortName = data.cAlternateFileName;
      CharUpperBuffW(shortName.data(), static_cast<DWORD>(shortName.size()));
      // Where entries share a generated name, the platform resolves it to the first one listed.
      const auto [entry, added] = names.Long.try_emplace(std::move(shortName), data.cFileName);
      if (added) names.Bytes += 64 + (entry->first.size() + entry->second.size()) * sizeof(wchar_t);
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  for (const std::wstring& real : names.Real) {
    names.Long.erase(real);
  }
  longNameBytes_ += names.Bytes;
  longNames_.push_front(std::move(names));
  longNameIndex_.emplace(key, longNames_.begin());
  while (longNameBytes_ > LongNameBytes && longNames_.size() > 1) {
    longNameBytes_ -= longNames_.back().Bytes;
    longNameIndex_.erase(longNames_.back().Key);
    longNames_.pop_back();
  }
  return longNames_.front();
}

// Function 36h: -1 for a drive DOS cannot answer for, else the product, in 32 bits.
std::int32_t DosFileServices::DriveTotalSize(int drive) {
  if (drive < 0 || drive > 26) return -1;
  const std::wstring root = drive == 0 ? std::wstring() : RootOf(drive - 1);
  DWORD sectorsPerCluster, bytesPerSector, freeClusters, totalClusters;
  if (!GetDiskFreeSpaceW(drive == 0 ? nullptr : root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                         &totalClusters)) {
    return -1;
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(sectorsPerCluster * bytesPerSector * totalClusters));
}

std::uint32_t DosFileServices::GetDriveType(const std::string& root) {
  return GetDriveTypeW(dos::Utf8ToWide(root).c_str());
}

std::uint32_t DosFileServices::SetErrorMode(std::uint32_t mode) { return ::SetErrorMode(mode); }

// GetModuleFileName into room for 255 characters: the 8.3 path in the OEM set. A path that
// would not fit is not given cut: the program then has no directory of its own.
std::string DosFileServices::ProgramFilePath() {
  std::vector<wchar_t> buffer(32768);
  const DWORD size = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (size == 0 || size >= buffer.size()) return {};
  const std::wstring longPath(buffer.data(), size);
  const std::wstring shortPath = ShortPathOf(longPath);
  const std::wstring& path = shortPath.empty() ? longPath : shortPath;
  const std::string oem = dos::WideToOem(path);
  if (oem.size() > DosLimit::ModulePath) return {};
  return dos::OemToUtf8(oem);
}

std::string DosFileServices::CommandLine() { return dos::WideToAnsiUtf8(CommandTail(GetCommandLineW())); }

std::string DosFileServices::InOutErrorText(int code) const {
  switch (code) {
    case 15: return "Ungültiges Laufwerk";
    case 101: return "Kapazität des Datenträgers erschöpft";
    default: return InOutErrorText32(code);
  }
}

}  // namespace chronoset
