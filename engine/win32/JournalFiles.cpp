#include "JournalFiles.h"

#include <windows.h>

#include <cwchar>

#include "WideText.h"
// The engine's names, not the platform's A/W macros.
#undef GetDriveType
#include "Win32FileServices.h"

namespace chronoset::win32 {

using journal::EJournalError;

namespace {

// 1 GiB. ReadJournalText holds the whole file in one string, and this bound also keeps the
// remaining byte count it passes to ReadFile within a DWORD.
constexpr std::uint64_t MaxJournalBytes = 1ull << 30;

// Accepts "C:\..." and anything starting with two backslashes. "C:dir" and "\dir" are refused
// because they depend on the current directory or drive. The drive letter itself is not checked.
bool IsFullPath(const std::wstring& path) {
  return (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') || path.starts_with(L"\\\\");
}

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Builds the exception without throwing it, so that callers can either throw it or take only its
// text.
EJournalError Failure(const std::string& what, const std::string& path, DWORD code) {
  return EJournalError(what + " " + path + " (" + SystemErrorText(code) + ")");
}

// Makes one level only, so the parent must exist. A folder that is already there, perhaps just
// made by another process, counts as success.
void MakeDirectory(const std::string& path) {
  const std::wstring wide = ExtendedPath(path);
  if (CreateDirectoryW(wide.c_str(), nullptr) || IsDirectory(wide)) return;
  throw Failure("Cannot make the journal folder", path, GetLastError());
}

// A new file in the folder, gone again at once: the only sure test that one can be made there.
DWORD ProbeFolder(const std::wstring& folder) {
  // The process id keeps two running processes from probing with the same name: process 4321 uses
  // "~chronoset-4321.tmp".
  const std::wstring probe =
      folder + (folder.ends_with(L'\\') ? L"" : L"\\") + L"~chronoset-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
  // CREATE_NEW leaves a file that already has this name untouched, and FILE_FLAG_DELETE_ON_CLOSE
  // makes the CloseHandle below remove the probe.
  const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(file);
  return 0;
}

// Cuts at the last backslash: "C:\a\b" gives "C:\a", then "C:", then an empty string. The result
// gets shorter each time, which is what ends the climb in JournalPlaceProblem.
std::wstring ParentOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

std::optional<std::string> JournalPlaceProblem(const std::string& path, bool named) {
  std::wstring full = ExtendedPath(path);
  // ExtendedPath leaves a short path as it stands, possibly relative, and ParentOf can only climb
  // through the folders that are written out. So the path is made full first.
  if (!full.starts_with(L"\\\\?\\")) {
    std::wstring buffer(full.size() + MAX_PATH, L'\0');
    const DWORD length = GetFullPathNameW(full.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    // On success the length excludes the terminator and is below the buffer size; a buffer that is
    // too small yields the size needed instead.
    if (length == 0 || length >= buffer.size()) return Failure("Cannot create the journal", path, GetLastError()).what();
    buffer.resize(length);
    full = buffer;
  }
  if (named) {
    const DWORD attributes = GetFileAttributesW(full.c_str());
    // A folder of that name counts as taken too, just as CREATE_NEW would refuse it.
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      return Failure("Cannot create the journal", path, ERROR_FILE_EXISTS).what();
    }
    full = ParentOf(full);
  } else {
    // The nearest folder that exists takes the folders to be made; anything else in their
    // place stops them.
    while (!full.empty() && !IsDirectory(full)) {
      if (GetFileAttributesW(full.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return Failure("Cannot make the journal folder", path, ERROR_ALREADY_EXISTS).what();
      }
      full = ParentOf(full);
    }
  }
  if (full.empty() || !IsDirectory(full)) {
    return Failure("Cannot create the journal", path, ERROR_PATH_NOT_FOUND).what();
  }
  if (const DWORD code = ProbeFolder(full)) return Failure("Cannot create the journal", path, code).what();
  return std::nullopt;
}

std::string SystemErrorText(unsigned long code) {
  wchar_t* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
  // through the cast pointer, so it must be released with LocalFree. Inserts are ignored because
  // no arguments are supplied for them.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string result = length > 0 ? Narrow(std::wstring_view(text, length)) : "";
  if (text != nullptr) LocalFree(text);
  // The text goes inside parentheses in Failure, so its final full stop is cut as well: "Access is
  // denied.\r\n" becomes "Access is denied".
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ' ||
                             result.back() == '.')) {
    result.pop_back();
  }
  return result.empty() ? "system error " + std::to_string(code) : result;
}

JournalFile::JournalFile(const std::string& path) : path_(path) {
  handle_ = CreateFileW(ExtendedPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) throw Failure("Cannot create the journal", path, GetLastError());
  leaf_ = LeafOfHandle(handle_);
}

JournalFile::~JournalFile() { Close(); }

// May be called repeatedly: the handle is reset, so the destructor does nothing after an explicit
// Close.
void JournalFile::Close() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

// Writes at most 16 MiB at a time, so 40 MiB goes out as 16, 16 and 8. When a later piece fails,
// the earlier ones are already in the file.
void JournalFile::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 24));
    // A write that succeeds with zero bytes is treated as a failure, since otherwise the loop
    // would never advance.
    if (handle_ == INVALID_HANDLE_VALUE || !WriteFile(handle_, bytes.data(), chunk, &written, nullptr) ||
        written == 0) {
      throw Failure("Cannot write the journal", path_, handle_ == INVALID_HANDLE_VALUE ? ERROR_INVALID_HANDLE : GetLastError());
    }
    bytes.remove_prefix(written);
  }
}

void JournalFile::Flush() {
  if (handle_ == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle_)) {
    throw Failure("Cannot write the journal to the disk:", path_,
                  handle_ == INVALID_HANDLE_VALUE ? ERROR_INVALID_HANDLE : GetLastError());
  }
}

std::wstring LeafOfHandle(void* handle) {
  std::wstring final(32768, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()), 0);
  if (length == 0 || length >= final.size()) return {};
  final.resize(length);
  return final.substr(final.find_last_of(L'\\') + 1);
}

bool HandleIsAt(void* handle, const std::wstring& leaf, const std::string& path) {
  if (handle == INVALID_HANDLE_VALUE) return false;
  // A listed name is its long form: another leaf is another file.
  if (!leaf.empty()) {
    const std::wstring wide = Widen(path);
    if (_wcsicmp(wide.substr(wide.find_last_of(L'\\') + 1).c_str(), leaf.c_str()) != 0) return false;
  }
  // Asking for no access meets no sharing rule: the identity alone is read.
  const HANDLE other = CreateFileW(PrefixedPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  const std::optional<FileIdentity> theirs = FullIdentityOfHandle(other);
  CloseHandle(other);
  const std::optional<FileIdentity> own = FullIdentityOfHandle(handle);
  return own && theirs && own->Volume == theirs->Volume && own->Index == theirs->Index;
}

bool JournalFile::IsAt(const std::string& path) const { return HandleIsAt(handle_, leaf_, path); }

FolderBefore FolderBefore::OfJournal(const std::string& journalPath) {
  const std::wstring given = ExtendedPath(journalPath);
  std::wstring full(given.size() + MAX_PATH, L'\0');
  const DWORD length = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return FolderBefore("");
  full.resize(length);
  return FolderBefore(Narrow(ParentOf(full)));
}

FolderBefore::FolderBefore(const std::string& folder) {
  const std::wstring path = PrefixedPath(folder);
  const std::size_t slash = path.find_last_of(L'\\');
  if (folder.empty() || slash == std::wstring::npos || path.ends_with(L':') || path.ends_with(L'\\')) return;
  const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info;
  known_ = GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  CloseHandle(handle);
  if (!known_) return;
  leaf_ = path.substr(slash + 1);
  id_ = {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  creation_ = {info.ftCreationTime.dwLowDateTime, info.ftCreationTime.dwHighDateTime};
  lastAccess_ = {info.ftLastAccessTime.dwLowDateTime, info.ftLastAccessTime.dwHighDateTime};
  lastWrite_ = {info.ftLastWriteTime.dwLowDateTime, info.ftLastWriteTime.dwHighDateTime};
}

bool FolderBefore::Is(const std::string& path) const {
  if (!known_) return false;
  // The leaf first: a run asks of every directory it sets, and this costs no open.
  std::wstring wide = Widen(path);
  while (wide.ends_with(L'\\')) wide.pop_back();
  if (_wcsicmp(wide.substr(wide.find_last_of(L'\\') + 1).c_str(), leaf_.c_str()) != 0) return false;
  const std::optional<DirectoryId> id = IdentifyDirectory(PrefixedPath(wide));
  return id && *id == id_;
}

bool FolderBefore::PutTimes(const std::string& path, TSearchRec& entry) const {
  if (!Is(path)) return false;
  entry.CreationTime = creation_;
  entry.LastAccessTime = lastAccess_;
  entry.LastWriteTime = lastWrite_;
  return true;
}

std::string JournalFolder() {
  wchar_t buffer[MAX_PATH * 4];
  const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, static_cast<DWORD>(std::size(buffer)));
  // Zero means unset or empty; a length at or above the buffer size means the value did not fit.
  // Both give no folder.
  if (length == 0 || length >= std::size(buffer)) return {};
  std::wstring base(buffer, length);
  if (!IsFullPath(base)) return {};
  // Avoids a doubled separator: "D:\Data\" gives "D:\Data\Chronoset\Journal".
  if (base.back() == L'\\') base.pop_back();
  return Narrow(base) + "\\Chronoset\\Journal";
}

std::unique_ptr<JournalFile> CreateJournalInFolder(const std::string& folder, FILETIME moment) {
  MakeDirectory(folder.substr(0, folder.find_last_of('\\')));
  MakeDirectory(folder);
  for (int attempt = 0;; ++attempt) {
    const std::string path = folder + "\\" + journal::JournalFileName(moment);
    // Another run of the same moment: the next tick is as good a name.
    if (attempt < 100 && GetFileAttributesW(ExtendedPath(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
      // Counted unsigned, as the platform counts it: no overflow at the signed end.
      moment = FileTimeOf(static_cast<std::int64_t>(static_cast<std::uint64_t>(TicksOf(moment)) + 1));
      continue;
    }
    return std::make_unique<JournalFile>(path);
  }
}

std::vector<journal::JournalFileInfo> ListJournals(const std::string& folder) {
  std::vector<journal::JournalFileInfo> journals;
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileW(ExtendedPath(folder + "\\*").c_str(), &data);
  // A folder that is missing or cannot be listed gives an empty list, not an error.
  if (find == INVALID_HANDLE_VALUE) return journals;
  do {
    const std::string name = Narrow(data.cFileName);
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && journal::IsJournalFileName(name)) {
      journals.push_back({name, std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow});
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return journals;
}

void PruneJournals(const std::string& folder, const std::string& keepName) {
  // A failed deletion is passed over. A journal another run is still writing stays, because
  // JournalFile does not share delete access.
  for (const std::string& name : journal::JournalsToPrune(ListJournals(folder), keepName, journal::KeptJournals,
                                                          journal::KeptJournalBytes)) {
    DeleteJournal(folder + "\\" + name);
  }
}

bool DeleteJournal(const std::string& path) { return DeleteFileW(ExtendedPath(path).c_str()) != 0; }

std::string ReadJournalText(const std::string& path) {
  const HANDLE file = CreateFileW(ExtendedPath(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw Failure("Cannot open the journal", path, GetLastError());
  std::string text;
  LARGE_INTEGER size{};
  // Errors are kept here rather than thrown at once, so that the handle is closed on every path
  // below.
  DWORD error = 0;
  if (!GetFileSizeEx(file, &size)) {
    error = GetLastError();
  } else if (static_cast<std::uint64_t>(size.QuadPart) > MaxJournalBytes) {
    error = ERROR_FILE_TOO_LARGE;
  } else {
    text.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < text.size()) {
      DWORD got = 0;
      if (!ReadFile(file, text.data() + done, static_cast<DWORD>(text.size() - done), &got, nullptr)) {
        error = GetLastError();
        break;
      }
      // The file has shrunk since its size was taken; the text is cut to what was read. Bytes
      // added after the size was taken are not read.
      if (got == 0) break;
      done += got;
    }
    text.resize(done);
  }
  CloseHandle(file);
  if (error != 0) throw Failure("Cannot read the journal", path, error);
  return text;
}

JournalFileLines::JournalFileLines(const std::string& path) : path_(path) {
  handle_ = CreateFileW(ExtendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) throw Failure("Cannot open the journal", path, GetLastError());
}

JournalFileLines::~JournalFileLines() { CloseHandle(handle_); }

bool JournalFileLines::Next(std::string& line, bool& ended) {
  constexpr std::size_t Piece = 1 << 16;
  line.clear();
  bool any = false;
  for (;;) {
    if (at_ == buffer_.size()) {
      if (atEnd_) break;
      bufferStart_ += buffer_.size();
      buffer_.resize(Piece);
      DWORD got = 0;
      if (!ReadFile(handle_, buffer_.data(), static_cast<DWORD>(Piece), &got, nullptr)) {
        throw Failure("Cannot read the journal", path_, GetLastError());
      }
      buffer_.resize(got);
      at_ = 0;
      atEnd_ = got == 0;
      continue;
    }
    any = true;
    const std::size_t end = buffer_.find('\n', at_);
    const std::size_t stop = end == std::string::npos ? buffer_.size() : end;
    // Past the bound (and its line end's CR) the rest of the line is only skipped.
    if (line.size() <= journal::MaxLineBytes + 1) {
      line.append(buffer_, at_, std::min(stop - at_, journal::MaxLineBytes + 2 - line.size()));
    }
    at_ = end == std::string::npos ? buffer_.size() : end + 1;
    if (end != std::string::npos) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() > journal::MaxLineBytes + 1) line.resize(journal::MaxLineBytes + 1);
      ended = true;
      return true;
    }
  }
  ended = false;
  return any;
}

bool JournalFileLines::Seek(std::uint64_t offset) {
  // The lines of one depth come in the file's order: mostly within the piece read already.
  if (offset >= bufferStart_ && offset <= bufferStart_ + buffer_.size()) {
    at_ = static_cast<std::size_t>(offset - bufferStart_);
    return true;
  }
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN)) throw Failure("Cannot read the journal", path_, GetLastError());
  buffer_.clear();
  bufferStart_ = offset;
  at_ = 0;
  atEnd_ = false;
  return true;
}

HeldJournal::HeldJournal(const std::string& path, unsigned waitMilliseconds) : path_(path) {
  const std::wstring wide = ExtendedPath(path);
  const ULONGLONG until = GetTickCount64() + waitMilliseconds;
  // Write access shared with nobody: a second holder, and the run's own writer, are refused. A
  // journal that takes no writes is still restored (its mark then fails, and says so), held
  // against writers all the same.
  DWORD access = FILE_APPEND_DATA;
  for (;;) {
    handle_ = CreateFileW(wide.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ != INVALID_HANDLE_VALUE) return;
    const DWORD error = GetLastError();
    if ((error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) && access != GENERIC_READ) {
      access = GENERIC_READ;
      continue;
    }
    if (error != ERROR_SHARING_VIOLATION) throw Failure("Cannot open the journal", path, error);
    if (GetTickCount64() >= until) {
      throw EJournalInUse("The journal " + path +
                          " is in use: another restore, or its run, has it open; nothing was restored");
    }
    Sleep(100);
  }
}

HeldJournal::~HeldJournal() { CloseHandle(handle_); }

void HeldJournal::MarkRestored(const FILETIME& moment, int left, bool lastLineEnded) {
  const std::string mark = (lastLineEnded ? "" : "\r\n") + journal::FormatRestoredLine(moment, left);
  DWORD written = 0;
  if (!WriteFile(handle_, mark.data(), static_cast<DWORD>(mark.size()), &written, nullptr) || written != mark.size()) {
    throw Failure("Cannot mark the journal as restored:", path_, GetLastError());
  }
}

FILETIME CurrentUtcTime() {
  ::FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return {now.dwLowDateTime, now.dwHighDateTime};
}

std::string LongPathForm(const std::string& directory) {
  const std::wstring given = ExtendedPath(directory);
  std::wstring longForm(given.size() + MAX_PATH, L'\0');
  DWORD length = GetLongPathNameW(given.c_str(), longForm.data(), static_cast<DWORD>(longForm.size()));
  // When the buffer is too small the call returns the size needed, so it is repeated once with
  // that room.
  if (length >= longForm.size()) {
    longForm.resize(length + 1);
    length = GetLongPathNameW(given.c_str(), longForm.data(), static_cast<DWORD>(longForm.size()));
  }
  if (length == 0 || length >= longForm.size()) return directory;
  longForm.resize(length);
  // Back from the form the long functions take to the one the run writes.
  if (given.starts_with(L"\\\\?\\") && !directory.starts_with("\\\\?\\")) {
    // "\\?\UNC\server\share" becomes "\\server\share", and "\\?\C:\dir" becomes "C:\dir".
    longForm = longForm.starts_with(L"\\\\?\\UNC\\") ? L"\\\\" + longForm.substr(8) : longForm.substr(4);
  }
  if (!longForm.empty() && longForm.back() != L'\\' && directory.ends_with('\\')) longForm += L'\\';
  return Narrow(longForm);
}

}  // namespace chronoset::win32
