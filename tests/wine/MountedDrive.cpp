#include "MountedDrive.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

#include "TestFiles.h"

#include <winioctl.h>

namespace chronoset::wine {

namespace {

// Wine's mount manager request that defines (or, without a mount point, removes) a drive.
constexpr DWORD MountManagerDeviceType = 0x6D;
constexpr DWORD DefineUnixDrive =
    CTL_CODE(MountManagerDeviceType, 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

// Fixed head of the request; the strings follow it in the same buffer and are found by their byte
// offsets from its start. An offset left at 0 means that string is absent.
struct UnixDriveRequest {
  ULONG Size;
  ULONG Type;
  ULONG FsType;
  DWORD Serial;
  ULONGLONG UnixDev;
  WCHAR Letter;
  USHORT MountPointOffset;
  USHORT DeviceOffset;
  USHORT LabelOffset;
};
// Four 4-byte fields and one of 8 put Letter at 24, and the four 2-byte fields end at 32 without
// padding. The path is written right behind, so a changed layout would shift it.
static_assert(offsetof(UnixDriveRequest, Letter) == 24 && sizeof(UnixDriveRequest) == 32);

void Define(char letter, unsigned type, const std::string* unixPath) {
  // Head, path and terminator: for "/tmp/cd" that is 32 + 7 + 1 = 40 bytes, which is also the Size
  // sent.
  std::vector<char> buffer(sizeof(UnixDriveRequest) + (unixPath ? unixPath->size() + 1 : 0));
  UnixDriveRequest request{};
  request.Size = static_cast<ULONG>(buffer.size());
  request.Type = type;
  request.Letter = static_cast<WCHAR>(letter);
  if (unixPath) {
    request.MountPointOffset = sizeof(UnixDriveRequest);
    std::memcpy(buffer.data() + sizeof request, unixPath->c_str(), unixPath->size() + 1);
  }
  std::memcpy(buffer.data(), &request, sizeof request);

  const HANDLE manager = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (manager == INVALID_HANDLE_VALUE) throw std::runtime_error("mount manager not reachable");
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(manager, DefineUnixDrive, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr,
                                  0, &returned, nullptr);
  // Read before CloseHandle, which may replace the thread's last error.
  const DWORD error = GetLastError();
  CloseHandle(manager);
  if (!ok) throw std::runtime_error("defining drive " + std::string(1, letter) + ": failed (" + std::to_string(error) + ")");
}

// The mount manager drops a removed drive behind the caller's back: a letter defined again at
// once may still answer as the drive before. Each drive of the process gets a letter of its own.
std::uint32_t lettersTaken = 0;

bool IsGone(char letter) {
  const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', 0};
  return (GetLogicalDrives() & (1u << (letter - 'A'))) == 0 && GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR;
}

}  // namespace

MountedDrive::MountedDrive(unsigned driveType, const std::string& unixPath) {
  const std::uint32_t used = GetLogicalDrives();
  // A letter this process never had first; only when all have been used, one taken before.
  for (const std::uint32_t avoid : {used | lettersTaken, used}) {
    for (char letter = 'X'; letter > 'D' && letter_ == 0; --letter) {
      if ((avoid & (1u << (letter - 'A'))) == 0) letter_ = letter;
    }
  }
  if (letter_ == 0) throw std::runtime_error("no free drive letter");
  lettersTaken |= 1u << (letter_ - 'A');
  Define(letter_, driveType, &unixPath);
}

MountedDrive::~MountedDrive() {
  try {
    Define(letter_, DRIVE_NO_ROOT_DIR, nullptr);
    for (int i = 0; i < 100 && !IsGone(letter_); ++i) Sleep(20);
  } catch (const std::exception&) {
    // A drive left behind is replaced by the next definition of the letter.
  }
}

std::string UnixPathOf(const std::string& windowsPath) {
  using GetUnixFileName = char*(CDECL*)(LPCWSTR);
  const auto convert = reinterpret_cast<GetUnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!convert) throw std::runtime_error("not running under Wine");
  char* unixPath = convert(win32::Widen(windowsPath).c_str());
  if (!unixPath) throw std::runtime_error("no Unix path for " + windowsPath);
  // Copied first, because the returned text lies on the process heap and has to be freed here with
  // HeapFree.
  std::string result = unixPath;
  HeapFree(GetProcessHeap(), 0, unixPath);
  return result;
}

namespace {

// Runs a program of the Unix side and waits until `done` says it has had its effect.
void RunUnix(const std::wstring& commandLine, const std::function<bool()>& done) {
  // CreateProcessW may write into the command line it is given, so it gets a copy that can be
  // changed.
  std::wstring line = commandLine;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    throw std::runtime_error("cannot start " + win32::Narrow(commandLine));
  }
  // Neither the result of this wait nor the exit code is looked at: `done` alone decides. After up
  // to 10 seconds here it is polled 100 times, 50 ms apart, for about 5 seconds more.
  WaitForSingleObject(process.hProcess, 10000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  for (int i = 0; i < 100 && !done(); ++i) Sleep(50);
  if (!done()) throw std::runtime_error("no effect: " + win32::Narrow(commandLine));
}

std::wstring Quoted(const std::string& text) { return L"\"" + win32::Widen(text) + L"\""; }

}  // namespace

UnixSymlink::UnixSymlink(const std::string& link, const std::string& target) : link_(link) {
  // The link does not exist yet, so only its directory is translated and the last name is
  // appended: S:\t\l becomes the Unix path of S:\t plus "/l". `link` must therefore contain a
  // backslash.
  const std::size_t cut = link.find_last_of('\\');
  unixLink_ = UnixPathOf(link.substr(0, cut)) + "/" + link.substr(cut + 1);
  RunUnix(L"\\\\?\\unix\\bin\\ln -s " + Quoted(target) + L" " + Quoted(unixLink_),
          [this] { return GetFileAttributesW(win32::Widen(link_).c_str()) != INVALID_FILE_ATTRIBUTES; });
}

UnixSymlink::~UnixSymlink() {
  try {
    RunUnix(L"\\\\?\\unix\\bin\\rm -f " + Quoted(unixLink_),
            [this] { return GetFileAttributesW(win32::Widen(link_).c_str()) == INVALID_FILE_ATTRIBUTES; });
  } catch (const std::exception&) {
    // The tree's removal leaves the link, and its directory, behind.
  }
}

}  // namespace chronoset::wine
