#include "Wine16Support.h"

#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace chronoset::wine16 {

std::wstring Wide(const std::string& utf8) {
  std::wstring wide(utf8.size(), L'\0');
  wide.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                                  static_cast<int>(wide.size())));
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  std::string utf8(wide.size() * 3, '\0');
  utf8.resize(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                                  static_cast<int>(utf8.size()), nullptr, nullptr));
  return utf8;
}

namespace {

void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &data);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(search, &data));
    FindClose(search);
  }
  RemoveDirectoryW(path.c_str());
}

}  // namespace

TempDir::TempDir() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // Wine hands out the same process ids again; a name left by a killed run is passed over.
  static int serial = 0;
  std::wstring path;
  do {
    path = std::wstring(temp) + L"d16_" + std::to_wstring(GetCurrentProcessId() % 1000) + L"_" +
           std::to_wstring(++serial);
  } while (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() == ERROR_ALREADY_EXISTS && serial < 10000);
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) throw std::runtime_error("cannot make the test directory");
  path_ = ShortPathOf(Utf8(path));
}

TempDir::~TempDir() {
  SetCurrentDirectoryW(L"C:\\");
  RemoveTree(Wide(path_));
}

void MakeFile(const std::string& path, DWORD attributes) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make " + path);
  CloseHandle(file);
  if (attributes != 0) SetFileAttributesW(Wide(path).c_str(), attributes);
}

void MakeDir(const std::string& path) {
  if (!CreateDirectoryW(Wide(path).c_str(), nullptr)) throw std::runtime_error("cannot make " + path);
}

std::string ShortPathOf(const std::string& path) {
  wchar_t buffer[MAX_PATH];
  const DWORD size = GetShortPathNameW(Wide(path).c_str(), buffer, MAX_PATH);
  if (size == 0 || size >= MAX_PATH) throw std::runtime_error("no short path for " + path);
  return Utf8(std::wstring(buffer, size));
}

std::string CurrentDir() {
  wchar_t buffer[MAX_PATH];
  return Utf8(std::wstring(buffer, GetCurrentDirectoryW(MAX_PATH, buffer)));
}

std::uint32_t LocalDosWriteTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  ::FILETIME local;
  WORD date = 0, time = 0;
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data) ||
      !FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !FileTimeToDosDateTime(&local, &date, &time)) {
    return 0;
  }
  return static_cast<std::uint32_t>(date) << 16 | time;
}

void SetLastAccessTime(const std::string& path, std::uint64_t time) {
  HANDLE file = CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  const ::FILETIME access{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
  const BOOL ok = file != INVALID_HANDLE_VALUE && SetFileTime(file, nullptr, &access, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (!ok) throw std::runtime_error("cannot set the times of " + path);
}

std::uint64_t LastAccessTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  return static_cast<std::uint64_t>(data.ftLastAccessTime.dwHighDateTime) << 32 | data.ftLastAccessTime.dwLowDateTime;
}

namespace {

// Wine's mount manager request that defines (or, without a mount point, removes) a drive.
constexpr DWORD DefineUnixDrive = CTL_CODE(0x6D, 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

struct UnixDriveRequest {
  ULONG Size, Type, FsType;
  DWORD Serial;
  ULONGLONG UnixDev;
  WCHAR Letter;
  USHORT MountPointOffset, DeviceOffset, LabelOffset;
};
static_assert(offsetof(UnixDriveRequest, Letter) == 24 && sizeof(UnixDriveRequest) == 32);

bool Define(char letter, unsigned type, const std::string* unixPath) {
  std::vector<char> buffer(sizeof(UnixDriveRequest) + (unixPath ? unixPath->size() + 1 : 0));
  UnixDriveRequest request{};
  request.Size = static_cast<ULONG>(buffer.size());
  request.Type = type;
  request.Letter = static_cast<WCHAR>(letter);
  if (unixPath) {
    request.MountPointOffset = sizeof request;
    std::memcpy(buffer.data() + sizeof request, unixPath->c_str(), unixPath->size() + 1);
  }
  std::memcpy(buffer.data(), &request, sizeof request);
  HANDLE manager = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (manager == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(manager, DefineUnixDrive, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr,
                                  0, &returned, nullptr);
  CloseHandle(manager);
  return ok != FALSE;
}

}  // namespace

MountedDrive::MountedDrive(unsigned driveType, const std::string& unixPath) {
  const DWORD used = GetLogicalDrives();
  for (char letter = 'W'; letter > 'D' && letter_ == 0; --letter) {
    if ((used >> (letter - 'A') & 1) == 0) letter_ = letter;
  }
  if (letter_ == 0 || !Define(letter_, driveType, &unixPath)) throw std::runtime_error("cannot define a drive");
}

MountedDrive::~MountedDrive() { Define(letter_, DRIVE_NO_ROOT_DIR, nullptr); }

std::string UnixPathOf(const std::string& windowsPath) {
  using Convert = char*(CDECL*)(LPCWSTR);
  const auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!convert) throw std::runtime_error("not running under Wine");
  char* unixPath = convert(Wide(windowsPath).c_str());
  if (!unixPath) throw std::runtime_error("no Unix path for " + windowsPath);
  std::string result = unixPath;
  HeapFree(GetProcessHeap(), 0, unixPath);
  return result;
}

}  // namespace chronoset::wine16
