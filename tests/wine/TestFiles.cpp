/*
 * Creates, inspects and removes the real files and directories the Wine tests work on. Paths come
 * in as narrow strings and are widened and prefixed before they reach Windows, so long ones work
 * too. Creating a file and reading or setting its times throw on failure, with the Windows error
 * code in the message, whereas removal ignores errors and can run in destructors. TempDir and
 * Sentinels build on these functions and own what they create: the first a directory tree, the
 * second dated marker files outside a given directory, whose times Moved later compares with those
 * recorded at the start.
 */
#include "TestFiles.h"

#include <atomic>
#include <stdexcept>

namespace chronoset::wine {

using win32::ExtendedPath;
using win32::Narrow;

namespace {

// The number in the message is the thread's last error at the moment of this call.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw std::runtime_error(what + " failed (" + std::to_string(GetLastError()) + "): " + path);
}

}  // namespace

// Process id and serial keep directories of concurrent processes and of one process apart. A tree
// left by an earlier process with the same id is removed first, since MakeDir fails on a directory
// that exists.
TempDir::TempDir() {
  static std::atomic<int> serial{0};
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  std::string base = Narrow(std::wstring_view(temp, length));
  if (!base.empty() && base.back() == '\\') base.pop_back();
  path_ = base + "\\chronoset-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(serial++);
  RemoveTree(path_);
  MakeDir(path_);
}

// Windows does not remove a directory that is some process's current one, so the step to C: has to
// come before the removal.
TempDir::~TempDir() {
  // The tests move the current directory into their trees.
  SetCurrentDirectoryW(L"C:\\");
  RemoveTree(path_);
}

// Creates the last level only; the parent must exist and the directory must not. Attributes of 0
// leave those the system gave.
void MakeDir(const std::string& path, DWORD attributes) {
  if (!CreateDirectoryW(ExtendedPath(path).c_str(), nullptr)) Fail("CreateDirectory", path);
  if (attributes != 0 && !SetFileAttributesW(ExtendedPath(path).c_str(), attributes)) {
    Fail("SetFileAttributes", path);
  }
}

void MakeFile(const std::string& path, DWORD attributes) {
  // CREATE_NEW makes an existing file an error instead of emptying it, so a test cannot take over
  // a leftover unnoticed.
  const HANDLE file =
      CreateFileW(win32::PrefixedPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("CreateFile", path);
  CloseHandle(file);
  if (attributes != 0 && !SetFileAttributesW(ExtendedPath(path).c_str(), attributes)) Fail("SetFileAttributes", path);
}

void RemoveTree(const std::string& path) {
  // The prefix: a file named like a device is removed too.
  const std::wstring wide = win32::PrefixedPath(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  // Through a link Wine would remove what it leads to; links are removed by who made them.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return;
  // A read-only file or directory would refuse deletion, so its attributes are cleared first.
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    DeleteFileW(wide.c_str());
    return;
  }
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileW(ExtendedPath(path + "\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      if (name != L"." && name != L"..") RemoveTree(path + "\\" + Narrow(name));
    } while (FindNextFileW(find, &data));
    // The search handle keeps the directory open, so it is closed before the directory itself is
    // removed.
    FindClose(find);
  }
  // Succeeds only on an empty directory. If a link or an undeletable file was left inside, the
  // directory stays and nothing is reported.
  RemoveDirectoryW(wide.c_str());
}

// A missing path gives INVALID_FILE_ATTRIBUTES rather than an exception, so it also serves to ask
// whether something exists.
DWORD AttributesOf(const std::string& path) { return GetFileAttributesW(ExtendedPath(path).c_str()); }

namespace {

// Backup semantics are what lets CreateFileW open a directory as well as a file. The caller owns
// the handle.
HANDLE OpenForTimes(const std::string& path, DWORD access) {
  const HANDLE file =
      CreateFileW(win32::PrefixedPath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("CreateFile", path);
  return file;
}

}  // namespace

Times TimesOf(const std::string& path) {
  const HANDLE file = OpenForTimes(path, FILE_READ_ATTRIBUTES);
  Times times;
  const BOOL ok = GetFileTime(file, &times.Creation, &times.LastAccess, &times.LastWrite);
  // Closed before the result is checked, so that the exception does not leak the handle.
  CloseHandle(file);
  if (!ok) Fail("GetFileTime", path);
  return times;
}

void SetTimes(const std::string& path, const Times& times) {
  const HANDLE file = OpenForTimes(path, FILE_WRITE_ATTRIBUTES);
  const BOOL ok = SetFileTime(file, &times.Creation, &times.LastAccess, &times.LastWrite);
  CloseHandle(file);
  if (!ok) Fail("SetFileTime", path);
}

::FILETIME UtcFileTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  // The 0 in third place is the day of the week, which the conversion ignores. Impossible dates
  // such as 30 February are rejected by the call below.
  const SYSTEMTIME system{year, month, 0, day, hour, minute, second, 0};
  ::FILETIME time;
  if (!SystemTimeToFileTime(&system, &time)) throw std::invalid_argument("no such date");
  return time;
}

SYSTEMTIME LocalTimeOf(const ::FILETIME& utc) {
  ::FILETIME local;
  SYSTEMTIME time;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &time)) {
    throw std::invalid_argument("no local time");
  }
  return time;
}

// Date in the high word, time in the low one, in steps of two seconds. A time DOS cannot express,
// such as one before 1980, gives 0, which is no valid date because months and days start at 1.
std::uint32_t LocalDosOf(const ::FILETIME& utc) {
  ::FILETIME local;
  WORD date = 0, time = 0;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToDosDateTime(&local, &date, &time)) return 0;
  return (static_cast<std::uint32_t>(date) << 16) | time;
}

bool operator==(const ::FILETIME& a, const ::FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

namespace {

bool SameTimes(const Times& a, const Times& b) {
  return a.Creation == b.Creation && a.LastAccess == b.LastAccess && a.LastWrite == b.LastWrite;
}

}  // namespace

Sentinels::Sentinels(const std::string& dir) {
  static std::atomic<int> serial{0};
  const std::string name = "chronoset-sentinel-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(serial++) + ".txt";
  // For S:\t\d the places are "S:" and "S:\t"; for S:\t only "S:". They carry no trailing
  // backslash, because one is added with the file name.
  const std::size_t rootEnd = dir.find('\\');
  const std::size_t parentEnd = dir.find_last_of('\\');
  if (rootEnd == std::string::npos) throw std::invalid_argument("not a full path: " + dir);
  std::vector<std::string> places = {dir.substr(0, rootEnd)};
  // A directory right below the root has the root as its parent.
  if (parentEnd > rootEnd && parentEnd + 1 < dir.size()) places.push_back(dir.substr(0, parentEnd));
  const Times old{UtcFileTime(1999, 9, 9, 9), UtcFileTime(1999, 9, 9, 9), UtcFileTime(1999, 9, 9, 9)};
  for (const std::string& place : places) {
    const std::string path = place + "\\" + name;
    MakeFile(path);
    SetTimes(path, old);
    // The times are read back rather than taken from `old`, so rounding by the file system does
    // not count as a change.
    sentinels_.push_back({path, TimesOf(path)});
  }
}

Sentinels::~Sentinels() {
  for (const Sentinel& sentinel : sentinels_) {
    // A marker that was made read-only could not be deleted otherwise.
    SetFileAttributesW(ExtendedPath(sentinel.Path).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(ExtendedPath(sentinel.Path).c_str());
  }
}

// Gives the paths whose creation, access or write time changed, one per line, and an empty text if
// none did. A marker that has disappeared makes TimesOf throw.
std::string Sentinels::Moved() const {
  std::string moved;
  for (const Sentinel& sentinel : sentinels_) {
    if (!SameTimes(TimesOf(sentinel.Path), sentinel.Before)) moved += sentinel.Path + "\n";
  }
  return moved;
}

}  // namespace chronoset::wine
