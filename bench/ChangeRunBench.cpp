// The change run with subdirectories over one generated tree, timed pair by pair against a
// second loop (see Usage). Every run is checked: a loop that changed less than the whole tree,
// or left its last file with another time, stops the benchmark instead of being timed.
#include <windows.h>
#include <psapi.h>
#undef GetDriveType
#undef MessageBox

#include <algorithm>
#include <array>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PairTiming.h"
#include "console/CounterpartSource.h"
#include "editions/Editions.h"
#include "editions/IntlSettings16.h"
#include "editions/win32/DosFileServices.h"
#include "editions/win32/DosLocaleClock.h"
#include "editions/win32/WinIniProfileReader.h"
#include "engine/ChangeRun.h"
#include "ui/RunWindow.h"
#include "engine/Journal.h"
#include "engine/win32/JournalFiles.h"
#include "engine/win32/Win32FileServices.h"
#include "engine/win32/Win32LocaleClock.h"
#include "engine/win32/WideText.h"
#include "tests/gui/GuiDriver.h"
#include "tests/gui/MainForm.h"
#include "ui/Controls.h"
#include "ui/MainLayout.h"
#include "ui/WindowJournal.h"

namespace chronoset::gui {

// The driver finds the controls by this table; filled from the edition's own layout before
// its window is started.
std::array<ExpectedControl, 6> WindowControls{};
// A view of the array, not a copy, so what UseLayoutOf writes into WindowControls later is seen
// here too. The table must be filled before the first gui::Program is made, or the driver would
// look for six empty entries.
const std::span<const ExpectedControl> MainLayout = WindowControls;

}  // namespace chronoset::gui

namespace {

using namespace chronoset;
using bench::Now;

// Serves as the error text as well: every bad or missing argument hands it to Die, which writes it
// to stderr and ends with code 2.
const char Usage[] =
    "usage: chronoset_bench --dir DIR [--mode MODE] [--tree SHAPE] [--dirs N] [--files N] [--pairs N]\n"
    "                       [--keep] [--read-back] [--program EXE --probe GuiProbe.dll]\n"
    "  engine32   A = ChangeRun<Edition32> over Win32FileServices, B = the reference: one listing\n"
    "             per directory, per file open, set, read back, close; with --read-back, B = engine32\n"
    "             without its read-back of each entry's times\n"
    "  engine16   A = ChangeRun<Edition16> over DosFileServices, B = engine32\n"
    "  window     A = the program's window (--program) from Change to its final box, B = engine32\n"
    "  journal    A = engine32 with the window's journal, B = engine32 without\n"
    "  dirs       A = the console's run (exact times) setting every file and then every directory,\n"
    "             B = the reference extended: each directory set after everything inside it\n"
    "  patterns   A = the console's run with /W:*.a;*.b, B = two such runs, /W:*.a and /W:*.b\n"
    "  tree       A = the console's run with each file's times from its counterpart in a second tree\n"
    "             of the same shape (its listing counted in), B = the same run with a typed time\n"
    "Trees (--tree):\n"
    "  flat       --dirs directories of --files files each, 8.3 names (default: 15000 x 10)\n"
    "  real       directories of 1, 10 (100 of them), 1000 and --files (default 20000) files, names\n"
    "             long and short, mixed extensions, directory names long and short\n"
    "  one        one directory of --files files named as in the real tree, or --dirs of them\n"
    "DIR holds the tree; keep it short, the 16-bit run needs DOS paths.\n";

// std::exit does not return to wmain, so the removal at wmain's end is not reached: after a failed
// check the generated tree stays on disk. Stdout is flushed so that the pairs already timed are
// not held back.
[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "chronoset_bench: %s\n", what.c_str());
  std::fflush(stdout);
  std::exit(2);
}

// Call it directly after the call that failed: another Win32 call in between could replace the
// code GetLastError returns.
[[noreturn]] void DieOnCall(const char* call, const std::wstring& path) {
  Die(std::string(call) + " failed (" + std::to_string(GetLastError()) + "): " + win32::Narrow(path));
}

// What a Build function made on disk. The counts are the yardstick for the runs: each loop
// compares its own tally with Files, Dirs or their sum, so both may change only together with the
// disk, in MakeFile and MakeDir. Dirs includes the root.
struct Tree {
  std::wstring Root;
  std::wstring LastFile;  // checked after every run
  int Dirs = 0;
  long Files = 0;
  std::wstring LastDir;  // the last made, deepest
};

// CREATE_NEW refuses a name that exists, so a leftover tree or a duplicate name stops the
// benchmark here, and Files stays equal to the number of files on disk. The files are empty; only
// their times matter.
void MakeFile(Tree& tree, const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) DieOnCall("CreateFile", path);
  CloseHandle(file);
  tree.LastFile = path;
  ++tree.Files;
}

// CreateDirectoryW makes one level only and fails on an existing name, so callers must make the
// parent first and use each path once.
void MakeDir(Tree& tree, const std::wstring& path) {
  if (!CreateDirectoryW(path.c_str(), nullptr)) DieOnCall("CreateDirectory", path);
  tree.LastDir = path;
  ++tree.Dirs;
}

// Every directory gets `files` files; below the root `dirs - 1` directories on two levels.
// All names are 8.3 names, so the DOS layer reaches them as they are; with `twoKinds`, every
// other file ends in .a, the rest in .b.
Tree BuildFlatTree(const std::wstring& root, int dirs, int files, bool twoKinds = false) {
  // Counts start at zero and the root is made through MakeDir as well, so it counts as the first
  // of the `dirs` directories.
  Tree tree{root, {}, 0, 0, {}};
  MakeDir(tree, root);
  std::vector<std::wstring> all = {root};
  // About the square root of the count goes to the first level, which spreads the rest evenly.
  // With 15000: 122 directories t0 to t121 below the root, then 15000 - 1 - 122 = 14877 on the
  // second level, 121 or 122 in each of them.
  const int top = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(dirs))));
  std::vector<std::wstring> tops;
  for (int i = 0; i < top && static_cast<int>(all.size()) < dirs; ++i) {
    tops.push_back(root + L"\\t" + std::to_wstring(i));
    all.push_back(tops.back());
  }
  // The modulo needs a first-level directory. With dirs = 1 the condition fails at once and tops
  // stays empty unused; from dirs = 2 on, the loop above has added at least one.
  for (int i = 0; static_cast<int>(all.size()) < dirs; ++i) {
    all.push_back(tops[i % tops.size()] + L"\\s" + std::to_wstring(i));
  }
  // The order of the list matters: root, first level, second level, so each parent exists before
  // its children are made. It also makes the last second-level directory, where there is one, hold
  // both LastDir and LastFile.
  for (const std::wstring& dir : all) {
    if (dir != root) MakeDir(tree, dir);
    for (int f = 0; f < files; ++f) {
      // Even numbers get .a and odd ones .b, so file0.a, file1.b, file2.a. The two patterns of the
      // patterns mode then split the files between them without overlap.
      MakeFile(tree, dir + L"\\file" + std::to_wstring(f) + (!twoKinds ? L".dat" : f % 2 ? L".b" : L".a"));
    }
  }
  return tree;
}

// Names as a real tree has them: a third 8.3, the rest long, in both cases, with one, two or no
// extensions. Long names have only generated short names, which many of them share the start of.
std::wstring RealName(int n) {
  static const wchar_t* const shortExts[] = {L".txt", L".c", L".h", L".dat", L".gz", L".PNG"};
  static const wchar_t* const longExts[] = {L".txt.gz", L".html", L".jpeg", L".tar.gz", L"", L".gz", L".1.gz"};
  // Sixteen characters hold any int: at most eleven with the sign, and the terminator. The number
  // is in every name, so two different n never give the same name in one directory.
  wchar_t number[16];
  std::swprintf(number, 16, L"%06d", n);
  // The remainder picks the kind of name and the quotient walks through that kind's extensions.
  // For n = 4: kind 1, quotient 1, so long-file-name-000004.html. For n = 5: the default kind,
  // index (1 + 3) % 7 = 4, so "Mixed Case Name 000005" without an extension.
  switch (n % 3) {
    case 0: return std::wstring(L"f") + number + shortExts[n / 3 % std::size(shortExts)];
    case 1: return std::wstring(L"long-file-name-") + number + longExts[n / 3 % std::size(longExts)];
    default: return std::wstring(L"Mixed Case Name ") + number + longExts[(n / 3 + 3) % std::size(longExts)];
  }
}

// Numbering starts at 0 in each directory, so two directories of the same size hold the same
// names. The directory must exist and hold no RealName files yet.
void FillDir(Tree& tree, const std::wstring& dir, int files) {
  for (int f = 0; f < files; ++f) MakeFile(tree, dir + L"\\" + RealName(f));
}

// Directories of 1, 10, 1000 and `big` files, below a root that holds a few files itself.
Tree BuildRealTree(const std::wstring& root, int big) {
  // With the default of 20000 this comes to 105 directories (the root, four below it and the 100
  // of ten files) and 3 + 1 + 1000 + 1000 + 20000 = 22004 files.
  Tree tree{root, {}, 0, 0, {}};
  MakeDir(tree, root);
  FillDir(tree, root, 3);
  const std::wstring one = root + L"\\one file";
  MakeDir(tree, one);
  FillDir(tree, one, 1);
  const std::wstring tens = root + L"\\directories-of-ten-files";
  MakeDir(tree, tens);
  for (int d = 0; d < 100; ++d) {
    // Odd numbers get a short name, even ones a long one: package-docs-0, D1, package-docs-2.
    // Their parent holds no files of its own.
    const std::wstring dir = tens + (d % 2 ? L"\\D" + std::to_wstring(d) : L"\\package-docs-" + std::to_wstring(d));
    MakeDir(tree, dir);
    FillDir(tree, dir, 10);
  }
  const std::wstring thousand = root + L"\\thousand-files";
  MakeDir(tree, thousand);
  FillDir(tree, thousand, 1000);
  // Filled last, so LastDir and LastFile both lie in the biggest directory, and the stamp checks
  // look at the end of the longest listing.
  const std::wstring many = root + L"\\MANY";
  MakeDir(tree, many);
  FillDir(tree, many, big);
  return tree;
}

// One directory of `files` files, or `dirs` of them below an empty root.
Tree BuildEqualDirs(const std::wstring& root, int dirs, int files) {
  // The root always counts in Dirs. One directory means the root itself with the files in it;
  // `dirs` = 3 gives an empty root and three below it, so Dirs is 4. The flat tree differs: there
  // the root is one of the number asked for.
  Tree tree{root, {}, 0, 0, {}};
  MakeDir(tree, root);
  if (dirs == 1) {
    FillDir(tree, root, files);
    return tree;
  }
  for (int d = 0; d < dirs; ++d) {
    const std::wstring dir = root + L"\\D" + std::to_wstring(d);
    MakeDir(tree, dir);
    FillDir(tree, dir, files);
  }
  return tree;
}

// Counts what it could not remove: a tree left behind is said, not hidden.
long RemoveTree(const std::wstring& path) {
  long failures = 0;
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
  // A directory that cannot be listed counts as one failure, whatever it still holds.
  if (find == INVALID_HANDLE_VALUE) return 1;
  do {
    const std::wstring name = data.cFileName;
    // Without this, "." would lead the recursion into the same directory again without end, and
    // ".." would lead it out of the tree.
    if (name == L"." || name == L"..") continue;
    const std::wstring child = path + L"\\" + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      failures += RemoveTree(child);
    } else if (!DeleteFileW(child.c_str())) {
      // One stuck file is counted more than once, as each directory above it then cannot be
      // removed either: for root\t0\file0.dat the sum is 3, for the file, t0 and the root.
      ++failures;
    }
  } while (FindNextFileW(find, &data));
  // The search must be closed before the directory is removed, since an open search handle keeps
  // the directory in use.
  FindClose(find);
  if (!RemoveDirectoryW(path.c_str())) ++failures;
  return failures;
}

// The tree must not sit on a drive that reaches the machine's root. Wine tells a drive's Unix
// directory through an export of its own; elsewhere there is no such drive.
void RefuseDriveOverMachineRoot(const std::wstring& dir) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  // Looked up at run time because Windows' own kernel32 has no such export. A null result means
  // there is no Unix root to protect, and the function returns without looking at the path.
  const auto unixName = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!unixName) return;
  wchar_t full[MAX_PATH];
  const DWORD length = GetFullPathNameW(dir.c_str(), MAX_PATH, full, nullptr);
  // GetFullPathNameW returns 0 on failure and the size it needs when the buffer is too small, so
  // both ends of the range are errors. The colon test turns away network paths, which start with
  // two backslashes and have no drive root to look up.
  if (length < 3 || length >= MAX_PATH || full[1] != L':') Die("not a path on a drive: " + win32::Narrow(dir));
  const std::wstring driveRoot(full, 3);
  char* name = unixName(driveRoot.c_str());
  if (!name) Die("no Unix directory behind " + win32::Narrow(driveRoot));
  const std::string unix = name;
  // Wine allocates the name on the process heap and leaves it to the caller to free, so it is
  // copied into a string first.
  HeapFree(GetProcessHeap(), 0, name);
  // The second test also takes a name made only of slashes, and an empty one, as the root. Only
  // the drive's root is judged, not the directory below it.
  if (unix == "/" || unix.find_first_not_of('/') == std::string::npos) {
    Die(win32::Narrow(driveRoot) + " maps the machine's root; use the sandbox's scratch drive");
  }
}

// Compares one character at a time, so the lengths must be equal first; std::equal with three
// iterators would otherwise read past the end of b. Used for paths and box texts, where a
// difference in case does not mean another place.
bool SameTextIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return towupper(x) == towupper(y); });
}

// What every run sets: 13:02:04 on a day of March 2024 that differs from the run before.
int DayOf(int run) { return run % 28 + 1; }
// Date and time are added because a TDateTime holds days in its whole part and the time of day in
// its fraction. DayOf stays within 1 to 28, so the date exists. Run 0 gives 1 March, run 27 gives
// 28 March and run 28 is back at 1 March, so neighbouring runs always differ.
TDateTime MomentOf(int run) { return *EncodeDate(2024, 3, DayOf(run)) + *EncodeTime(13, 2, 4, 0); }

// The locale's short date with the year in full: the 16-bit rules read a two-digit year as 19xx.
template <class Edition>
std::string DateTextOf(const DateTimeText<Edition>& text, int run) {
  // The year is searched for in a lower-case copy and replaced in the original at the same
  // position, which works because both have the same length. "M/d/yy" becomes "M/d/yyyy";
  // "dd.MM.yyyy", or a picture without "yy", is left as it is.
  std::string picture = text.Settings().ShortDatePicture;
  std::string lower = picture;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::size_t year = lower.find("yy");
  if (year != std::string::npos && lower.find("yyyy") == std::string::npos) picture.replace(year, 2, "yyyy");
  return text.FormatByPicture(picture, MomentOf(run));
}

::FILETIME StampOf(int run) {
  // Packs a DOS date: years since 1980 from bit 9, the month from bit 5, the day below. For run 0:
  // 44 * 512 + 3 * 32 + 1 = 22625. Must name the same moment as MomentOf, which the engines get as
  // text.
  const WORD dosDate = static_cast<WORD>((2024 - 1980) << 9 | 3 << 5 | DayOf(run));
  // DOS time counts seconds in steps of two, so 13:02:04 fits exactly: 13 * 2048 + 2 * 32 + 2 =
  // 26690. With an odd second the expected stamp would be off by one from what MomentOf says.
  const WORD dosTime = 13 << 11 | 2 << 5 | 4 / 2;
  ::FILETIME local, utc;
  // LocalFileTimeToFileTime applies the offset from UTC in force now, not the one of the date in
  // March. The stamp expected for a run therefore depends on the machine's current time zone and
  // daylight saving state.
  if (!DosDateTimeToFileTime(dosDate, dosTime, &local) || !LocalFileTimeToFileTime(&local, &utc)) {
    Die("DosDateTimeToFileTime failed (" + std::to_string(GetLastError()) + ")");
  }
  return utc;
}

// Compares to the last 100 ns tick. As neighbouring runs set different days, a file that a loop
// skipped still has the earlier run's time and fails here, even if the loop's counts came out
// right.
void ExpectStamp(const Tree& tree, int run, const std::string& loop) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(tree.LastFile.c_str(), GetFileExInfoStandard, &data)) {
    DieOnCall("GetFileAttributesEx", tree.LastFile);
  }
  const ::FILETIME want = StampOf(run);
  if (CompareFileTime(&data.ftLastWriteTime, &want) != 0) {
    Die(loop + ": " + win32::Narrow(tree.LastFile) + " did not get the run's time");
  }
}

// Independent of the engine's design: one pass, one listing per directory, subdirectories
// entered as they are met.
struct ReferenceCounts {
  // An entry adds one to exactly one of the two, so the sum is the number of entries tried plus
  // the directories that could not be listed.
  long Changed = 0, Failed = 0;
};

// Each file opened, set and read back; with `directories`, each directory opened for its
// attributes and set once everything inside it is.
void ReferenceDirectory(const std::wstring& dir, const ::FILETIME& stamp, bool directories, ReferenceCounts& counts) {
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    ++counts.Failed;
    return;
  }
  // Takes the handle over and closes it on both outcomes. An entry counts as changed only if the
  // set and the read both succeed; the time read back is not compared, the call is there for its
  // cost.
  const auto setAndReadBack = [&](HANDLE handle) {
    ::FILETIME readBack;
    (SetFileTime(handle, nullptr, nullptr, &stamp) && GetFileTime(handle, nullptr, nullptr, &readBack))
        ? ++counts.Changed
        : ++counts.Failed;
    CloseHandle(handle);
  };
  do {
    const std::wstring path = dir + L"\\" + data.cFileName;
    // `continue` in a do-while goes on to the condition, so FindNextFileW still moves to the next
    // entry. The search of this directory stays open while the one below is walked, one open
    // search for each level.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (std::wcscmp(data.cFileName, L".") != 0 && std::wcscmp(data.cFileName, L"..") != 0) {
        ReferenceDirectory(path, stamp, directories, counts);
      }
      continue;
    }
    // Read access is needed for the read-back and write access for the set. Share mode 0 asks for
    // the file alone, so a file open elsewhere is refused and counted as failed.
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      ++counts.Failed;
      continue;
    }
    setAndReadBack(file);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  if (!directories) return;
  // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS.
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of its target, and the access asked
  // for is just what reading and setting the times takes.
  const HANDLE self = CreateFileW(dir.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (self == INVALID_HANDLE_VALUE) {
    ++counts.Failed;
    return;
  }
  setAndReadBack(self);
}

// The same check as ExpectStamp for the last directory; it belongs only after loops that set
// directories, since the others leave those times alone.
void ExpectDirectoryStamp(const Tree& tree, int run, const std::string& loop) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(tree.LastDir.c_str(), GetFileExInfoStandard, &data)) {
    DieOnCall("GetFileAttributesEx", tree.LastDir);
  }
  const ::FILETIME want = StampOf(run);
  if (CompareFileTime(&data.ftLastWriteTime, &want) != 0) {
    Die(loop + ": " + win32::Narrow(tree.LastDir) + " did not get the run's time");
  }
}

double ReferenceTreeRun(const Tree& tree, int run) {
  // Worked out before the clock starts, so that the time covers the walk alone; the checks come
  // after it for the same reason.
  const ::FILETIME stamp = StampOf(run);
  ReferenceCounts counts;
  const double start = Now();
  ReferenceDirectory(tree.Root, stamp, true, counts);
  const double seconds = Now() - start;
  // ReferenceDirectory sets the directory it was called with too, so the root is among the
  // changed: the default flat tree gives 150000 files + 15000 directories = 165000 entries.
  if (counts.Changed != tree.Files + tree.Dirs || counts.Failed != 0) {
    Die("reference: changed " + std::to_string(counts.Changed) + " of " + std::to_string(tree.Files + tree.Dirs) +
        " entries, " + std::to_string(counts.Failed) + " failed calls");
  }
  ExpectDirectoryStamp(tree, run, "reference");
  return seconds;
}

// Without `directories`, only files are set and counted, so Changed must equal Files alone.
double ReferenceRun(const Tree& tree, int run) {
  const ::FILETIME stamp = StampOf(run);
  ReferenceCounts counts;
  const double start = Now();
  ReferenceDirectory(tree.Root, stamp, false, counts);
  const double seconds = Now() - start;
  if (counts.Changed != tree.Files || counts.Failed != 0) {
    Die("reference: changed " + std::to_string(counts.Changed) + " of " + std::to_string(tree.Files) + ", " +
        std::to_string(counts.Failed) + " failed calls");
  }
  return seconds;
}

// Lets the change run work with no window behind it: fields are answered from strings, and
// caption, cursor, beeps and message pumping do nothing, so no screen work gets into the measured
// time. A message box returns at once instead of waiting for a click.
class QuietView : public RunWindow {
 public:
  std::string Date, Time, Path, Wildcard = "*.*";
  std::string LastMessage;
  std::string FieldText(Field field) override {
    switch (field) {
      case Field::EditDate: return Date;
      case Field::EditTime: return Time;
      case Field::EditPath: return Path;
      case Field::EditWildcard: return Wildcard;
    }
    return {};
  }
  // Subdirectories are on and every other option is off, which is the run all loops are compared
  // on.
  bool IsChecked(Option option) override { return option == Option::CheckRecurseSubDir; }
  void MessageBeep(std::uint32_t) override {}
  // Each box replaces the text of the one before. Die adds the last one to its report, which tells
  // why an engine stopped early.
  void MessageBox(MessageKind, const std::string& text) override { LastMessage = text; }
  void SetCaption(const std::string&) override {}
  void SetCursor(Cursor) override {}
  void ProcessMessages() override {}
  void FocusAndSelectAll(Field) override {}
};

// An edition's engine with the services and settings its program would have.
template <class Edition>
struct Engine {
  // Both references are borrowed: the services and the text object must live as long as the Engine
  // and any run made from it. In wmain they are locals declared before it.
  FileServices& Files;
  const DateTimeText<Edition>& Text;
  const char* Name;
};

// The whole change run with subdirectories, the run's construction left out as the window
// makes its run state once.
template <class Edition>
double EngineRun(const Engine<Edition>& engine, const Tree& tree, int run, bool readsBack = true) {
  QuietView view;
  // The moment goes in as text, as a user would type it, written with the same settings the
  // edition reads it with. Any rounding or misreading on that way shows up in ExpectStamp.
  view.Date = DateTextOf(engine.Text, run);
  view.Time = engine.Text.TimeValueToText(MomentOf(run));
  view.Path = win32::Narrow(tree.Root);
  WindowChangeRun<Edition> change(engine.Files, view, engine.Text);
  // Must be set before the click; false is the B loop of --read-back.
  change.ReadsBack = readsBack;
  const double start = Now();
  change.BtnChangeClick();
  const double seconds = Now() - start;
  const RunState& s = change.State;
  // A run that lost its directory could have worked somewhere else.
  if (!SameTextIgnoringCase(win32::Widen(s.PathText), tree.Root) || s.DirCount != tree.Dirs ||
      s.ChangedCount != tree.Files || s.UnchangedCount != 0 || s.UnsearchedDirCount != 0) {
    // LastMessage is empty if the engine showed no box, so the path and the counts have to explain
    // the failure on their own.
    Die(std::string(engine.Name) + ": ran on " + s.PathText + " over " + std::to_string(s.DirCount) +
        " directories, changed " + std::to_string(s.ChangedCount) + " of " + std::to_string(tree.Files) + ": " +
        view.LastMessage);
  }
  ExpectStamp(tree, run, engine.Name);
  return seconds;
}

// The console's run: exact times, one call per entry, what a selection takes; files and
// directories changed are returned.
using TimesOfEntry = std::function<NewTimes(const RunState& state, const TSearchRec& entry)>;

// The number of changed entries is returned unchecked, because only the caller knows how many its
// patterns should take. What must hold for any selection is checked here: the right root, every
// directory visited, nothing left unchanged. Without `timesOf`, each entry gets the run's stamp.
long SelectionRun(const Engine<Edition32>& engine, const Tree& tree, int run, const std::vector<std::string>& patterns,
                  bool directories, double& seconds, const TimesOfEntry& timesOf = {}) {
  QuietView view;
  view.Date = DateTextOf(engine.Text, run);
  view.Time = engine.Text.TimeValueToText(MomentOf(run));
  view.Path = win32::Narrow(tree.Root);
  view.Wildcard.clear();
  // Joins the patterns the way the field holds them: "*.a" and "*.b" become "*.a;*.b", with no
  // separator in front of the first.
  for (const std::string& pattern : patterns) view.Wildcard += (view.Wildcard.empty() ? "" : ";") + pattern;
  Selection selection;
  selection.Patterns = patterns;
  if (directories) selection.DirectoryPattern = "*";
  WindowChangeRun<Edition32> change(engine.Files, view, engine.Text);
  // `change` keeps a pointer to the local selection, which is declared before it and so outlives
  // it.
  change.Select = &selection;
  const ::FILETIME stamp = StampOf(run);
  // Captures by reference, which holds because the function is called only while this frame is
  // alive. An empty std::function tests as false, and the fixed stamp is then used.
  change.ExactTimes = [&stamp, &timesOf, &change](const TSearchRec& entry, HFile) {
    if (timesOf) return timesOf(change.State, entry);
    NewTimes times;
    // Copied field by field since the Windows FILETIME and the engine's are two separate types.
    // Only the write time is filled in.
    times.LastWrite = chronoset::FILETIME{stamp.dwLowDateTime, stamp.dwHighDateTime};
    return times;
  };
  const double start = Now();
  change.BtnChangeClick();
  seconds = Now() - start;
  const RunState& s = change.State;
  if (!SameTextIgnoringCase(win32::Widen(s.PathText), tree.Root) || s.DirCount != tree.Dirs || s.UnchangedCount != 0 ||
      s.UnsearchedDirCount != 0) {
    Die("selection: ran on " + s.PathText + " over " + std::to_string(s.DirCount) + " directories, " +
        std::to_string(s.UnchangedCount) + " not changed: " + view.LastMessage);
  }
  return s.ChangedCount;
}

double DirectoriesRun(const Engine<Edition32>& engine, const Tree& tree, int run) {
  double seconds = 0;
  const long changed = SelectionRun(engine, tree, run, {"*.*"}, true, seconds);
  // SelectionRun's count takes in directories as well when they are selected, the root among them,
  // so the sum is due and not Files alone.
  if (changed != tree.Files + tree.Dirs) Die("dirs: changed " + std::to_string(changed) + " entries");
  ExpectStamp(tree, run, "dirs");
  ExpectDirectoryStamp(tree, run, "dirs");
  return seconds;
}

// Times either one run with both patterns or two runs with one each, over the same files and with
// the same date. With ten files to a directory, each single run takes five of them.
double PatternsRun(const Engine<Edition32>& engine, const Tree& tree, int run, bool together) {
  double seconds = 0, more = 0;
  long changed = 0;
  if (together) {
    changed = SelectionRun(engine, tree, run, {"*.a", "*.b"}, false, seconds);
  } else {
    // Each run writes its time to a variable of its own, as the operands of + may be evaluated in
    // either order. The sum must be the whole tree: a file that neither pattern took makes it too
    // small, one taken twice too large.
    changed = SelectionRun(engine, tree, run, {"*.a"}, false, seconds) +
              SelectionRun(engine, tree, run, {"*.b"}, false, more);
  }
  if (changed != tree.Files) Die("patterns: changed " + std::to_string(changed) + " of " + std::to_string(tree.Files));
  ExpectStamp(tree, run, "patterns");
  return seconds + more;
}

::FILETIME WrittenOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) DieOnCall("GetFileAttributesEx", path);
  return data.ftLastWriteTime;
}

std::unique_ptr<OtherTree> ListedTree(FileServices& files, const Tree& original, const Tree& tree) {
  // The result holds either a Refusal or the listed tree, so the refusal must be ruled out before
  // std::get, which would throw on the wrong one. The caller then owns the tree.
  auto loaded = console::LoadOtherTree(files, win32::Narrow(original.Root), win32::Narrow(tree.Root),
                                       [](int code) { return std::to_string(code); });
  if (const console::Refusal* refused = std::get_if<console::Refusal>(&loaded)) Die("tree: " + refused->Lines.back());
  return std::move(std::get<std::unique_ptr<OtherTree>>(loaded));
}

// The console's run with /M: the original listed, then each file of the copy given the times
// of its counterpart.
double TreeRun(const Engine<Edition32>& engine, const Tree& tree, const Tree& original, int run) {
  const double start = Now();
  console::TimePlan plan;
  plan.FromCounterparts = true;
  const console::CounterpartSource source(plan, ListedTree(engine.Files, original, tree));
  // The listing is timed here and the run inside SelectionRun; their sum is returned. The setting
  // up of the view between them is in neither.
  const double listed = Now() - start;
  double seconds = 0;
  const long changed = SelectionRun(engine, tree, run, {"*.*"}, false, seconds,
                                    [&source](const RunState& state, const TSearchRec& entry) {
                                      return source.For(state.PathText, state.FileName, entry).Times;
                                    });
  if (changed != tree.Files) Die("tree: changed " + std::to_string(changed) + " of " + std::to_string(tree.Files));
  // StampOf does not apply here: the time due is whatever the original's last file has, so it is
  // read from disk. `run` only fills the view's date and time fields.
  const ::FILETIME want = WrittenOf(original.LastFile), got = WrittenOf(tree.LastFile);
  if (CompareFileTime(&want, &got) != 0) Die("tree: " + win32::Narrow(tree.LastFile) + " did not get its original's time");
  return listed + seconds;
}

// The same path through SelectionRun as TreeRun, less the listing and the lookup for each file, so
// the difference between the two is the cost of the counterparts.
double TypedRun(const Engine<Edition32>& engine, const Tree& tree, int run) {
  double seconds = 0;
  const long changed = SelectionRun(engine, tree, run, {"*.*"}, false, seconds);
  if (changed != tree.Files) Die("typed: changed " + std::to_string(changed) + " of " + std::to_string(tree.Files));
  ExpectStamp(tree, run, "typed");
  return seconds;
}

// engine32 with the journal CHRONS32 keeps around every Change, in a folder on the tree's
// drive; the journal is read back whole after each run (outside the time), then deleted.
struct JournalBench {
  // Filled in by wmain once LOCALAPPDATA points beside the tree. Bytes is overwritten by each run
  // and ends as the size of the last journal; Shares gets one fraction of 1 for each run.
  std::string Folder;
  std::uint64_t Bytes = 0;
  // The journal's own share of each run: in its records, and in making and closing it.
  std::vector<double> Shares;
};

// Times what the journal it passes the records to takes.
class TimedJournal : public RunJournal {
 public:
  // Not owned, and must be set before the run starts: Record, Flush and IsJournalFile all go
  // straight through it.
  RunJournal* Inner = nullptr;
  double Seconds = 0;
  void Record(const std::string& directory, const std::vector<TSearchRec>& files,
              const std::vector<NewTimes>& planned) override {
    const double start = Now();
    Inner->Record(directory, files, planned);
    Seconds += Now() - start;
  }
  void Flush() override {
    const double start = Now();
    Inner->Flush();
    Seconds += Now() - start;
  }
  // Passed on without timing, so its cost stays in the run's time but is missing from the
  // journal's share.
  bool IsJournalFile(const std::string& path) const override { return Inner->IsJournalFile(path); }
};

double JournalledRun(const Engine<Edition32>& engine, const Tree& tree, int run, JournalBench& bench) {
  QuietView view;
  view.Date = DateTextOf(engine.Text, run);
  view.Time = engine.Text.TimeValueToText(MomentOf(run));
  view.Path = win32::Narrow(tree.Root);
  WindowChangeRun<Edition32> change(engine.Files, view, engine.Text);
  TimedJournal timed;
  // Null until the WindowJournal below is made; read only after that, when `timed` takes over the
  // journal to pass the records on to.
  RunJournal* slot = nullptr;
  const double start = Now();
  double runStart, runEnd;
  {
    // Lives only in this block, so that its destructor runs before the total is taken: closing the
    // journal counts as part of the run's time.
    const ui::WindowJournal record(slot, [&] {
      return journal::JournalHeader{"chronoset_bench", {}, change.State.PathText, change.State.WildcardText,
                                    WindowSwitches(change.State, change.Handed())};
    });
    timed.Inner = slot;
    // The run sees the timing wrapper, not the journal itself, so each record and flush is
    // measured on its way through.
    change.Journal = &timed;
    runStart = Now();
    change.BtnChangeClick();
    runEnd = Now();
  }
  const double seconds = Now() - start;
  // Adds the time in records and flushes, the making before runStart and the closing after runEnd.
  // With a total of 10.0 s, 0.5 s in records, 0.1 s of making and runEnd at 9.8 s: (0.5 + 0.1 +
  // 0.2) / 10 = 0.08, printed later as 8%.
  bench.Shares.push_back((timed.Seconds + (runStart - start) + (seconds - (runEnd - start))) / seconds);
  const RunState& s = change.State;
  if (s.ChangedCount != tree.Files || s.UnchangedCount != 0 || s.UnsearchedDirCount != 0) {
    Die("journal: changed " + std::to_string(s.ChangedCount) + " of " + std::to_string(tree.Files));
  }
  ExpectStamp(tree, run, "journal");
  const std::vector<journal::JournalFileInfo> made = win32::ListJournals(bench.Folder);
  // Each run deletes its journal at the end, so anything but one means that none was written or
  // that an older one is still there and the wrong file could be read.
  if (made.size() != 1) Die("journal: " + std::to_string(made.size()) + " journals in " + bench.Folder);
  const std::string path = bench.Folder + "\\" + made[0].Name;
  const journal::ParsedJournal parsed = journal::ParseJournal(win32::ReadJournalText(path));
  // Whole means a header that could be read, exactly one line for each file of the tree, and no
  // line that failed to parse.
  const bool whole = parsed.Header && static_cast<long>(parsed.Lines.size()) == tree.Files &&
                     std::all_of(parsed.Lines.begin(), parsed.Lines.end(), [](const journal::JournalLine& line) {
                       return line.Entry.has_value();
                     });
  if (!whole) Die("journal: " + path + " does not record every file of the run");
  bench.Bytes = made[0].Size;
  // Has to succeed, or the next run would find two journals and stop at the count above.
  if (!win32::DeleteJournal(path)) DieOnCall("DeleteFile", win32::Widen(path));
  return seconds;
}

template <class Edition>
void UseLayoutOf() {
  const ui::FormDesc& form = ui::MainLayout<Edition>();
  // Static because WindowControls keeps only the c_str pointers: the strings must outlive this
  // call and must not be changed afterwards.
  static std::array<std::string, gui::WindowControls.size()> classes;
  // The order of this list is the order of the table, and the names must match the layout's
  // control names exactly. The assertion below keeps both at the same length, so no entry stays
  // empty.
  const char* names[] = {"EditDate", "EditTime", "EditPath", "EditWildcard", "CheckRecurseSubDir", "BtnChange"};
  static_assert(std::size(names) == gui::WindowControls.size());
  for (std::size_t i = 0; i < std::size(names); ++i) {
    const auto desc = std::find_if(form.Controls.begin(), form.Controls.end(),
                                   [&](const ui::ControlDesc& c) { return std::string(c.Name) == names[i]; });
    if (desc == form.Controls.end()) Die(std::string("the layout has no ") + names[i]);
    classes[i] = win32::Narrow(ui::WindowClassOf(desc->Class));
    gui::WindowControls[i] = {names[i], classes[i].c_str(), gui::At(desc->Left, desc->Top, desc->Width, desc->Height),
                              nullptr, 0};
  }
}

// Long enough for the whole tree through the slower edition.
constexpr DWORD RunTimeout = 30 * 60 * 1000;

// The real program: started, filled in and left again outside the time, which runs from the
// click on Change to its final box.
template <class Edition>
double WindowRun(const std::wstring& program, const DateTimeText<Edition>& text, const Tree& tree, int run) {
  // Each run starts a program of its own, so no state of one run reaches the next; start and
  // typing happen before the clock.
  gui::StartOptions options;
  options.ExePath = program;
  gui::Program window(options);
  if (!window.Started()) Die("the window of " + win32::Narrow(program) + " did not start");
  gui::TypeRun(window, {DateTextOf(text, run), text.TimeValueToText(MomentOf(run)),
                        win32::Narrow(tree.Root), "*.*"});
  window.SetCheck(gui::ControlOf(window, "CheckRecurseSubDir"), true);
  window.Sync();
  const HWND change = gui::ControlOf(window, "BtnChange");
  if (!change) Die("no Change button");
  const double start = Now();
  window.Click(change);
  // Any box ends the wait, an error message too. Which one it was is decided only by comparing its
  // text below, so a run that stopped early is refused and not timed.
  if (!gui::PumpUntil([&] { return !window.OpenBoxes().empty(); }, RunTimeout)) Die("the run did not end");
  const double seconds = Now() - start;
  const std::optional<gui::Box> box = window.WaitForBox();
  if (!box) Die("the final box went away");
  // The text due comes from the engine's own ComposeFinalMessage, given a state in which files
  // were found and something was changed, with the other counts left at their defaults. The path
  // is part of that state, hence the comparison without regard to case.
  RunState done;
  done.PathText = win32::Narrow(tree.Root);
  done.FileFound = true;
  done.ChangedCount = 1;
  const std::string expected = ComposeFinalMessage(done.PathText, done.Counts()).Text;
  if (!SameTextIgnoringCase(gui::Wide(box->Text), gui::Wide(expected))) {
    Die("window: \"" + box->Text + "\" where \"" + expected + "\" was due");
  }
  window.CloseBox(*box);
  ExpectStamp(tree, run, "window");
  return seconds;
}

// Moves the caller's index on to the value, so the loop in wmain does not read it as an option. An
// option at the very end has no value and gets the usage text.
std::wstring ArgumentText(int argc, wchar_t** argv, int& i) {
  if (i + 1 >= argc) Die(std::string(Usage));
  return argv[++i];
}

// The whole text must be a number of at least 1: "10x" stops at the x and is refused, as are "0"
// and "-3". Larger values are cut to a million, which also catches a number too big for long, as
// wcstol then returns the largest one.
int ArgumentNumber(int argc, wchar_t** argv, int& i) {
  const std::wstring text = ArgumentText(argc, argv, i);
  wchar_t* end = nullptr;
  const long value = std::wcstol(text.c_str(), &end, 10);
  if (text.empty() || *end != L'\0' || value < 1) Die("not a count: " + win32::Narrow(text));
  return static_cast<int>(std::min<long>(value, 1000000));
}

}  // namespace

// Checks the arguments, builds the tree, picks loops A and B for the mode, times them in pairs,
// prints the figures and removes the tree. Returns 0, or 1 if part of the tree could not be
// removed; failed checks end in Die with 2.
int wmain(int argc, wchar_t** argv) {
  std::wstring mode = L"engine32", shape = L"flat", base, program;
  int pairs = 5;
  // Left empty when not given, because the defaults differ by shape: ten files for flat, 20000 for
  // real, 1000 for one.
  std::optional<int> dirs, files;
  bool keep = false, readBack = false;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--mode") mode = ArgumentText(argc, argv, i);
    else if (arg == L"--tree") shape = ArgumentText(argc, argv, i);
    else if (arg == L"--dir") base = ArgumentText(argc, argv, i);
    else if (arg == L"--dirs") dirs = ArgumentNumber(argc, argv, i);
    else if (arg == L"--files") files = ArgumentNumber(argc, argv, i);
    else if (arg == L"--pairs") pairs = ArgumentNumber(argc, argv, i);
    else if (arg == L"--program") program = ArgumentText(argc, argv, i);
    else if (arg == L"--probe") gui::ProbePath = ArgumentText(argc, argv, i);
    else if (arg == L"--keep") keep = true;
    else if (arg == L"--read-back") readBack = true;
    else Die(Usage);
  }
  if (mode != L"engine32" && mode != L"engine16" && mode != L"window" && mode != L"journal" && mode != L"dirs" &&
      mode != L"patterns" && mode != L"tree") {
    Die(Usage);
  }
  if (shape != L"flat" && shape != L"real" && shape != L"one") Die(Usage);
  if (base.empty()) Die(Usage);
  if (mode == L"window" && (program.empty() || gui::ProbePath.empty())) Die(Usage);
  // More would end the windows' run at the table's limit, with the overflow box; the console's
  // scan has none.
  const bool console = mode == L"dirs" || mode == L"patterns" || mode == L"tree";
  if (dirs && !console) dirs = std::min(*dirs, DirTableLimit);
  while (base.size() > 3 && (base.back() == L'\\' || base.back() == L'/')) base.pop_back();
  // Comes before anything is created, so a drive that is refused has not been written to.
  RefuseDriveOverMachineRoot(base);
  // The programs started from here inherit a current directory on the sandbox's drive.
  if (!SetCurrentDirectoryW(base.c_str())) DieOnCall("SetCurrentDirectory", base);

  // Both editions are set up whatever the mode: engine32 is the B loop of several modes, and the
  // window mode needs the text rules of the edition it drives. The engines keep references, so
  // these objects must stay declared before them.
  win32::Win32FileServices files32;
  win32::Win32LocaleClock clock32;
  DateTimeSettings settings32;
  LoadDateTimeSettings(clock32, settings32);
  const DateTimeText<Edition32> text32(settings32, clock32);
  const Engine<Edition32> engine32{files32, text32, "engine32"};

  DosFileServices files16;
  DosLocaleClock clock16;
  DateTimeSettings settings16;
  WinIniProfileReader profile;
  LoadDateTimeSettings16(profile, settings16);
  const DateTimeText<Edition16> text16(settings16, clock16);
  const Engine<Edition16> engine16{files16, text16, "engine16"};

  // The process number keeps two benchmarks in one directory apart. Cut to five digits, process
  // 123456 gives CB23456; with the O added for the original the name has at most eight characters
  // and so remains an 8.3 name.
  const std::wstring root = base + (base.back() == L'\\' ? L"" : L"\\") + L"CB" +
                            std::to_wstring(GetCurrentProcessId() % 100000);
  double start = Now();
  // The real shape has a fixed set of directories, so --dirs has no effect on it. Only the
  // patterns mode asks the flat tree for the two extensions.
  const Tree tree = shape == L"real"  ? BuildRealTree(root, files.value_or(20000))
                    : shape == L"one" ? BuildEqualDirs(root, dirs.value_or(1), files.value_or(1000))
                                      : BuildFlatTree(root, dirs.value_or(15000), files.value_or(10), mode == L"patterns");
  std::printf("tree: %s, %d directories, %ld files, built in %.1f s\n", win32::Narrow(root).c_str(), tree.Dirs,
              tree.Files, Now() - start);
  // The tree's original, made after it: other times.
  std::optional<Tree> original;
  if (mode == L"tree") {
    // Puts more than a second between the last file of the tree and the first of the original, so
    // no two counterparts start with the same write time, even counted in whole seconds.
    Sleep(1100);
    original = BuildFlatTree(root + L"O", dirs.value_or(15000), files.value_or(10));
    PROCESS_MEMORY_COUNTERS bare{}, held{};
    bare.cb = held.cb = sizeof bare;
    GetProcessMemoryInfo(GetCurrentProcess(), &bare, sizeof bare);
    // Built only to be measured, and freed at the end of this block; TreeRun lists the original
    // anew for each run. It must still be alive when `held` is read, or the growth would not
    // include it.
    const std::unique_ptr<OtherTree> index = ListedTree(files32, *original, tree);
    GetProcessMemoryInfo(GetCurrentProcess(), &held, sizeof held);
    const double entries = static_cast<double>(index->Size());
    std::printf("index of the original: %zu entries, %.0f bytes each held by it; the process grew by %.0f bytes each "
                "(pagefile usage)\n",
                index->Size(), index->Bytes() / entries,
                (static_cast<double>(held.PagefileUsage) - static_cast<double>(bare.PagefileUsage)) / entries);
  }

  const bench::Loop engine32Loop{"engine32: ChangeRun<Edition32> over Win32FileServices",
                                 [&](int run) { return EngineRun(engine32, tree, run); }};
  // The loops capture wmain's locals by reference, so those must live until RunPairs returns.
  // Modes that set only `a` below are measured against engine32.
  bench::Loop a, b = engine32Loop;
  JournalBench journalBench;
  if (mode == L"dirs") {
    a = {"dirs: the console's run, every file and then every directory", [&](int run) {
           return DirectoriesRun(engine32, tree, run);
         }};
    b = {"reference: one pass, files set as met, each directory after everything inside it",
         [&](int run) { return ReferenceTreeRun(tree, run); }};
  } else if (mode == L"patterns") {
    a = {"patterns: the console's run with *.a;*.b", [&](int run) { return PatternsRun(engine32, tree, run, true); }};
    b = {"patterns: two such runs, *.a and *.b", [&](int run) { return PatternsRun(engine32, tree, run, false); }};
  } else if (mode == L"tree") {
    a = {"tree: the console's run, each file the times of its counterpart in the original",
         [&](int run) { return TreeRun(engine32, tree, *original, run); }};
    b = {"typed: the same run with a typed time", [&](int run) { return TypedRun(engine32, tree, run); }};
  } else if (mode == L"engine32" && readBack) {
    a = engine32Loop;
    b = {"engine32 without its read-back", [&](int run) { return EngineRun(engine32, tree, run, false); }};
  } else if (mode == L"engine32") {
    a = engine32Loop;
    b = {"reference: one pass, per directory one listing, per file open, set, read back, close",
         [&](int run) { return ReferenceRun(tree, run); }};
  } else if (mode == L"journal") {
    // The folder lies beside the root, not inside it, so the runs do not meet it and the directory
    // count stays right. The variable is changed for this process only, and before JournalFolder
    // is asked, which keeps the benchmark's journals apart from the user's own.
    if (!CreateDirectoryW((root + L"-appdata").c_str(), nullptr)) DieOnCall("CreateDirectory", root + L"-appdata");
    SetEnvironmentVariableW(L"LOCALAPPDATA", (root + L"-appdata").c_str());
    journalBench.Folder = win32::JournalFolder();
    a = {"journal: engine32 with the window's journal", [&](int run) { return JournalledRun(engine32, tree, run, journalBench); }};
  } else if (mode == L"engine16") {
    a = {"engine16: ChangeRun<Edition16> over DosFileServices", [&](int run) { return EngineRun(engine16, tree, run); }};
  } else {
    // Without a separator find_last_of returns npos, and npos + 1 wraps to 0, so a bare file name
    // is taken whole.
    const std::wstring exe = program.substr(program.find_last_of(L"\\/") + 1);
    // The file name alone decides the edition, and with it the layout the driver expects and the
    // date text it types. Any name other than Edition16's is handled as Edition32.
    if (SameTextIgnoringCase(exe, win32::Widen(Edition16::ExeName))) {
      UseLayoutOf<Edition16>();
      a = {"window: " + win32::Narrow(program) + ", Change to final box",
           [&](int run) { return WindowRun(program, text16, tree, run); }};
    } else {
      UseLayoutOf<Edition32>();
      a = {"window: " + win32::Narrow(program) + ", Change to final box",
           [&](int run) { return WindowRun(program, text32, tree, run); }};
    }
  }

  // Taken after the tree and the engines are made and before the first run, as the base for the
  // growth printed at the end.
  PROCESS_MEMORY_COUNTERS before{};
  before.cb = sizeof before;
  GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);
  const bench::PairSeries series = bench::RunPairs(pairs, a, b, [](int pair, double aSeconds, double bSeconds) {
    // `pair` counts from 0: the first line says pair 1, A first, the second pair 2, B first. A
    // ratio above 1 means that A was slower.
    std::printf("pair %d (%s): A %.3f s, B %.3f s, A/B %.3f\n", pair + 1, pair % 2 ? "B first" : "A first", aSeconds,
                bSeconds, aSeconds / bSeconds);
    std::fflush(stdout);
  });
  std::printf("\n%s", bench::SummaryOf(a, b, series, tree.Files).c_str());
  if (mode == L"engine32" && readBack) {
    // The read-back alone, apart from the machine's noise between whole runs: the one query a
    // file, through the run's own services on a file they opened, against B's time a file.
    const std::string path = win32::Narrow(tree.LastFile);
    const HFile file = files32.OpenForUpdate(path);
    if (!IsValidHandle(file)) Die("OpenForUpdate failed: " + path);
    constexpr int calls = 100000;
    const double queryStart = Now();
    for (int i = 0; i < calls; ++i) {
      chronoset::FILETIME creation, access, write;
      if (!files32.GetFileTime(file, &creation, &access, &write)) Die("GetFileTime failed: " + path);
    }
    // The mean over all calls, then set against B's median time for one file. If 100000 calls take
    // 0.5 s, one takes 5 us; with B at 3.0 s for 150000 files, or 20 us each, the query comes to
    // 25 %.
    const double perCall = (Now() - queryStart) / calls;
    files32.CloseFileHandle(file);
    const double perFile = bench::SpreadOf(series.B).Median / tree.Files;
    std::printf("the read-back query alone: %.2f us a call (%d calls), %.2f %% of B's %.1f us a file\n", perCall * 1e6,
                calls, perCall / perFile * 100, perFile * 1e6);
  }
  if (mode == L"journal") {
    std::printf("journal of %ld files: %llu bytes (%.1f MB)\n", tree.Files,
                static_cast<unsigned long long>(journalBench.Bytes), journalBench.Bytes / 1048576.0);
    const bench::Spread share = bench::SpreadOf(journalBench.Shares);
    std::printf("time inside the journal (records, making and closing it), of A's run: min %.2f%%  median %.2f%%  max %.2f%%\n",
                share.Min * 100, share.Median * 100, share.Max * 100);
    // Done whether or not --keep was given: that option keeps the tree, not the journal's folder.
    RemoveTree(root + L"-appdata");
  }
  // Both loops ran in this process: the peak is the larger of theirs.
  PROCESS_MEMORY_COUNTERS memory{};
  // The structure's size must be filled in before the call, which uses it to tell how much it may
  // write.
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory)) {
    std::printf("peak working set %.1f MB, peak pagefile usage %.1f MB\n", memory.PeakWorkingSetSize / 1048576.0,
                memory.PeakPagefileUsage / 1048576.0);
    // What the runs added to what the process held before them, per directory.
    const double grown = static_cast<double>(memory.PeakWorkingSetSize) - static_cast<double>(before.WorkingSetSize);
    std::printf("peak working set %.1f MB above the %.1f MB before the runs: %.0f bytes per directory\n",
                grown / 1048576.0, before.WorkingSetSize / 1048576.0, std::max(0.0, grown) / tree.Dirs);
  }
  std::fflush(stdout);

  if (!keep) {
    // A directory that is the current one of a process cannot be removed, so the process moves
    // back to the tree's parent first.
    SetCurrentDirectoryW(base.c_str());
    start = Now();
    // The second tree exists only in the tree mode; otherwise the optional is empty and adds
    // nothing.
    const long left = RemoveTree(root) + (original ? RemoveTree(original->Root) : 0);
    if (left != 0) {
      std::printf("tree not removed: %ld entries left in %s\n", left, win32::Narrow(root).c_str());
      return 1;
    }
    std::printf("tree removed in %.1f s\n", Now() - start);
  }
  return 0;
}
