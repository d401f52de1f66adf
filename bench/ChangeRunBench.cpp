// The change run through Win32FileServices against a direct loop of the same Win32 calls, over
// one generated tree, the variants alternating round by round.
#include <windows.h>
#undef GetDriveType
#undef MessageBox

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "editions/Editions.h"
#include "engine/ChangeRun.h"
#include "engine/win32/Win32FileServices.h"
#include "engine/win32/Win32LocaleClock.h"
#include "engine/win32/WideText.h"

namespace {

using namespace chronoset;

double Now() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / frequency;
}

[[noreturn]] void Die(const char* what, const std::wstring& path) {
  std::fprintf(stderr, "%s failed (%lu): %s\n", what, GetLastError(), win32::Narrow(path).c_str());
  std::exit(2);
}

// Every directory gets `files` files; below the root `dirs - 1` directories on two levels.
std::vector<std::wstring> BuildTree(const std::wstring& root, int dirs, int files) {
  std::vector<std::wstring> all = {root};
  if (!CreateDirectoryW(root.c_str(), nullptr)) Die("CreateDirectory", root);
  const int top = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(dirs))));
  std::vector<std::wstring> tops;
  for (int i = 0; i < top && static_cast<int>(all.size()) < dirs; ++i) {
    tops.push_back(root + L"\\t" + std::to_wstring(i));
    all.push_back(tops.back());
  }
  for (int i = 0; static_cast<int>(all.size()) < dirs; ++i) {
    all.push_back(tops[i % tops.size()] + L"\\s" + std::to_wstring(i));
  }
  for (const std::wstring& dir : all) {
    if (dir != root && !CreateDirectoryW(dir.c_str(), nullptr)) Die("CreateDirectory", dir);
    for (int f = 0; f < files; ++f) {
      const std::wstring path = dir + L"\\file" + std::to_wstring(f) + L".dat";
      const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == INVALID_HANDLE_VALUE) Die("CreateFile", path);
      CloseHandle(file);
    }
  }
  return all;
}

void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  RemoveDirectoryW(path.c_str());
}

class QuietView : public RunView {
 public:
  std::string Date, Path;
  std::string LastMessage;
  std::string FieldText(Field field) override {
    switch (field) {
      case Field::EditDate: return Date;
      case Field::EditTime: return "1:02:04 PM";
      case Field::EditPath: return Path;
      case Field::EditWildcard: return "*.*";
    }
    return {};
  }
  bool IsChecked(Option option) override { return option == Option::CheckRecurseSubDir; }
  void MessageBeep(std::uint32_t) override {}
  void MessageBox(MessageKind, const std::string& text) override { LastMessage = text; }
  void SetCaption(const std::string&) override {}
  void SetCursor(Cursor) override {}
  void ProcessMessages() override {}
  void FocusAndSelectAll(Field) override {}
};

// The engine's whole change run with recurse; returns the files it changed.
long EngineRun(const std::wstring& root, int day) {
  DateTimeSettings settings;
  win32::Win32LocaleClock platform;
  DateTimeText<Edition32> text(settings, platform);
  win32::Win32FileServices files;
  QuietView view;
  view.Date = "3/" + std::to_string(day) + "/2024";
  view.Path = win32::Narrow(root);
  ChangeRun<Edition32> run(files, view, text);
  run.BtnChangeClick();
  if (run.State.UnchangedCount != 0 || run.State.UnsearchedDirCount != 0) {
    std::fprintf(stderr, "engine run: %s\n", view.LastMessage.c_str());
  }
  return run.State.ChangedCount;
}

constexpr DWORD FileMask = 0x27;

bool Passes(DWORD attributes, DWORD mask) { return (attributes & 0x1E & ~mask) == 0; }

// The scan's listing: level by level, each directory entered, searched whole, left by "..".
std::vector<std::wstring> DirectScan(const std::wstring& root) {
  std::vector<std::wstring> table = {root};
  std::size_t levelBegin = 0;
  while (levelBegin < table.size()) {
    const std::size_t levelEnd = table.size();
    for (std::size_t i = levelBegin; i < levelEnd; ++i) {
      const std::wstring dir = table[i] + L"\\";
      SetCurrentDirectoryW(table[i].c_str());
      WIN32_FIND_DATAW data;
      const HANDLE find = FindFirstFileW((dir + L"*.*").c_str(), &data);
      if (find != INVALID_HANDLE_VALUE) {
        do {
          if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && std::wcscmp(data.cFileName, L".") != 0 &&
              std::wcscmp(data.cFileName, L"..") != 0) {
            table.push_back(dir + data.cFileName);
          }
        } while (FindNextFileW(find, &data));
        FindClose(find);
      }
      SetCurrentDirectoryW(L"..");
    }
    levelBegin = levelEnd;
  }
  return table;
}

struct DirectCalls {
  bool ReadOnlyCheck = true;
};

// Per file what the binding calls; 1 when the file was changed.
long ChangeFile(const std::wstring& path, WORD dosDate, WORD dosTime, const DirectCalls& calls) {
  if (calls.ReadOnlyCheck) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return 0;
  }
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  long changed = 0;
  ::FILETIME local, utc, lastWrite;
  if (DosDateTimeToFileTime(dosDate, dosTime, &local) && LocalFileTimeToFileTime(&local, &utc) &&
      SetFileTime(file, nullptr, nullptr, &utc)) {
    changed = GetFileTime(file, nullptr, nullptr, &lastWrite) ? 1 : 0;
  }
  CloseHandle(file);
  return changed;
}

// Per directory the pattern search, per file what the binding calls.
long DirectChange(const std::wstring& dirPath, WORD dosDate, WORD dosTime, const DirectCalls& calls) {
  long changed = 0;
  const std::wstring dir = dirPath + L"\\";
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileW((dir + L"*.*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    if (!Passes(data.dwFileAttributes, FileMask)) continue;
    changed += ChangeFile(dir + data.cFileName, dosDate, dosTime, calls);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return changed;
}

WORD DosDate(int day) { return static_cast<WORD>((2024 - 1980) << 9 | 3 << 5 | day); }
constexpr WORD DosTime = 13 << 11 | 2 << 5 | 2;

long DirectRun(const std::wstring& root, int day, const DirectCalls& calls) {
  long changed = 0;
  for (const std::wstring& dir : DirectScan(root)) changed += DirectChange(dir, DosDate(day), DosTime, calls);
  return changed;
}

// One search per directory: the files changed and the subdirectories found in the same pass.
long SinglePass(const std::wstring& root, int day) {
  long changed = 0;
  std::deque<std::wstring> queue = {root};
  while (!queue.empty()) {
    const std::wstring dir = queue.front() + L"\\";
    queue.pop_front();
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW((dir + L"*.*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (std::wcscmp(data.cFileName, L".") != 0 && std::wcscmp(data.cFileName, L"..") != 0) {
          queue.push_back(dir + data.cFileName);
        }
        continue;
      }
      if (!Passes(data.dwFileAttributes, FileMask)) continue;
      changed += ChangeFile(dir + data.cFileName, DosDate(day), DosTime, DirectCalls{});
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  return changed;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3, dirs = 15000, files = 10;
  bool keep = false;
  std::wstring base;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&] { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--rounds") rounds = std::atoi(next());
    else if (arg == "--dirs") dirs = std::atoi(next());
    else if (arg == "--files") files = std::atoi(next());
    else if (arg == "--dir") base = win32::Widen(next());
    else if (arg == "--keep") keep = true;
    else {
      std::fprintf(stderr, "usage: chronoset_bench [--rounds N] [--dirs N] [--files N] [--dir PATH] [--keep]\n");
      return 2;
    }
  }
  dirs = std::clamp(dirs, 1, DirTableLimit);
  if (base.empty()) {
    // A RAM disk where the platform has one: the run's own cost, not the disk's.
    const DWORD shm = GetFileAttributesW(L"Z:\\dev\\shm");
    if (shm != INVALID_FILE_ATTRIBUTES && (shm & FILE_ATTRIBUTE_DIRECTORY)) {
      base = L"Z:\\dev\\shm";
    } else {
      wchar_t temp[MAX_PATH + 1];
      base.assign(temp, GetTempPathW(MAX_PATH + 1, temp));
      if (!base.empty() && base.back() == L'\\') base.pop_back();
    }
  }
  const std::wstring root = base + L"\\chronoset-bench-" + std::to_wstring(GetCurrentProcessId());

  double start = Now();
  const std::vector<std::wstring> tree = BuildTree(root, dirs, files);
  const long expected = static_cast<long>(tree.size()) * files;
  std::printf("tree: %s, %zu directories, %ld files, built in %.1f s\n", win32::Narrow(root).c_str(), tree.size(),
              expected, Now() - start);

  struct Variant {
    const char* name;
    std::function<long(int day)> run;
    std::vector<double> seconds;
  };
  std::vector<Variant> variants = {
      {"engine: change run with recurse through Win32FileServices", [&](int day) { return EngineRun(root, day); }, {}},
      {"direct: scan listing, then per directory search and per file calls",
       [&](int day) { return DirectRun(root, day, {}); }, {}},
      {"direct single pass: one search per directory, no scan", [&](int day) { return SinglePass(root, day); }, {}},
      {"direct without the read-only attribute query", [&](int day) { return DirectRun(root, day, {false}); }, {}},
  };
  int day = 1;
  for (int round = 0; round < rounds; ++round) {
    for (Variant& v : variants) {
      start = Now();
      const long changed = v.run(day);
      v.seconds.push_back(Now() - start);
      day = day % 28 + 1;
      if (changed != expected) std::printf("  %s: changed %ld of %ld\n", v.name, changed, expected);
    }
    std::printf("round %d:", round + 1);
    for (const Variant& v : variants) std::printf(" %.2f s", v.seconds.back());
    std::printf("\n");
  }

  const double engine = Median(variants[0].seconds), direct = Median(variants[1].seconds);
  std::printf("\nmedian of %d rounds, %ld files:\n", rounds, expected);
  for (const Variant& v : variants) {
    const double s = Median(v.seconds);
    std::printf("  %-70s %7.2f s %9.0f files/s  engine/this %.3f\n", v.name, s, expected / s, engine / s);
  }
  std::printf("engine/direct: median %.3f, best %.3f\n", engine / direct,
              *std::min_element(variants[0].seconds.begin(), variants[0].seconds.end()) /
                  *std::min_element(variants[1].seconds.begin(), variants[1].seconds.end()));

  if (!keep) {
    SetCurrentDirectoryW(base.c_str());
    start = Now();
    RemoveTree(root);
    std::printf("tree removed in %.1f s\n", Now() - start);
  }
  return 0;
}
