// The preview window driven from outside with the GUI tests' driver, against CHRONCL on the same
// tree and choices (see Usage). Every run is checked: a list or a change that did not take every
// file of the tree stops the benchmark instead of being timed.
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "PairTiming.h"
#include "tests/gui/GuiDriver.h"
#include "ui/window/PreviewIds.h"

namespace {

using namespace chronoset;
using namespace chronoset::ui::preview;
using bench::Now;
using bench::SpreadOf;

const char Usage[] =
    "usage: chronoset_window_bench --mode MODE --program CHRONWIN.EXE --console CHRONCL.EXE --probe GuiProbe.dll\n"
    "                              --folder DIR --entries N [--subfolders] [--pairs N] [--steps N]\n"
    "  preview  A = the window from choosing the folder and Preview to its whole list (and to its\n"
    "           first rows), B = CHRONCL /L with a report on the same tree and choices, the whole\n"
    "           process; then the window's list following the folder's choice without Preview\n"
    "  apply    A = the window's Apply of a list made beforehand, untimed, to its summary,\n"
    "           B = CHRONCL setting the same, the whole process\n"
    "  rows     one window listing the tree: its working set per row, the time to sort by the\n"
    "           new write time and to scroll a page (--steps of each)\n"
    "Every run shifts each file's times by +1h (Its own time, shifted), so every run changes all.\n";

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "chronoset_window_bench: %s\n", what.c_str());
  std::fflush(stdout);
  std::exit(2);
}

struct Setup {
  std::wstring Console, Folder;
  bool Subfolders = false;
  long Entries = 0;
};

// Long enough for 100,000 entries under a loaded Wine.
constexpr DWORD RunTimeout = 20 * 60 * 1000;
constexpr int ShiftChoice = 1;  // "Its own time, shifted", whose default is +1h

// The window's summary once its run has ended; empty while it works.
std::string SummaryOf(HWND main) {
  const std::string text = gui::TextOf(GetDlgItem(main, IdStatus));
  return text.find(" would change, ") != std::string::npos || text.find(" changed, ") != std::string::npos ? text
                                                                                                          : "";
}

void Check(const std::string& said, const std::string& due, const char* what) {
  if (said.rfind(due, 0) != 0) Die(std::string(what) + ": \"" + said + "\" where \"" + due + "...\" was due");
}

// The window started with its defaults (a remembered folder or time source would change what is
// timed), the time source and subfolders chosen; the folder is not chosen yet.
class Window {
 public:
  explicit Window(const Setup& setup) : setup_(setup), program_(Options()) {
    if (!program_.Started()) Die("the window did not start");
    HWND timeFrom = Item(IdTimeFrom);
    SendMessageW(timeFrom, CB_SETCURSEL, ShiftChoice, 0);
    SendMessageW(program_.Main(), WM_COMMAND, MAKEWPARAM(IdTimeFrom, CBN_SELCHANGE), reinterpret_cast<LPARAM>(timeFrom));
    program_.SetCheck(Item(IdSubfolders), setup.Subfolders);
    program_.Sync();
    // A choice made lists again after a rest; that list (of no folder) ends before the timed one.
    Sleep(500);
    program_.Sync();
  }
  HWND Item(int id) const { return GetDlgItem(program_.Main(), id); }
  const gui::Program& Program() const { return program_; }

  // From choosing the folder to the whole list, with Preview or (`click` false) as the list
  // follows the choice by itself; `firstRows`, if given, gets when the list first held a row.
  double List(double* firstRows = nullptr, bool click = true) {
    HWND list = Item(IdList);
    const double start = Now();
    program_.SetText(Item(IdFolder), gui::Utf8(setup_.Folder));
    if (click) program_.Click(Item(IdPreview));
    std::optional<double> first;
    std::string summary;
    const ULONGLONG end = GetTickCount64() + RunTimeout;
    while ((summary = SummaryOf(program_.Main())).empty()) {
      if (!first && SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > 0) first = Now() - start;
      if (GetTickCount64() > end) Die("the list did not end");
      Sleep(2);
    }
    const double seconds = Now() - start;
    Check(summary, std::to_string(setup_.Entries) + " would change, 0 would not.", "the window's list");
    if (SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) != setup_.Entries) Die("the window's list misses rows");
    if (firstRows != nullptr) *firstRows = first.value_or(seconds);
    return seconds;
  }

  // From the click on Apply to the summary.
  double Apply() {
    const double start = Now();
    program_.Click(Item(IdApply));
    program_.Sync();
    std::string summary;
    const ULONGLONG end = GetTickCount64() + RunTimeout;
    while ((summary = SummaryOf(program_.Main())).empty() || summary.find("would") != std::string::npos) {
      if (GetTickCount64() > end) Die("Apply did not end");
      Sleep(2);
    }
    const double seconds = Now() - start;
    Check(summary, std::to_string(setup_.Entries) + " changed, 0 not changed.", "the window's Apply");
    return seconds;
  }

  // The process's working set.
  SIZE_T WorkingSet() const {
    DWORD processId = 0;
    GetWindowThreadProcessId(program_.Main(), &processId);
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (process == nullptr || !GetProcessMemoryInfo(process, &counters, sizeof counters)) {
      Die("cannot read the window's memory (" + std::to_string(GetLastError()) + ")");
    }
    CloseHandle(process);
    return counters.WorkingSetSize;
  }

 private:
  gui::StartOptions Options() const {
    wchar_t folder[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"APPDATA", folder, MAX_PATH);
    DeleteFileW((std::wstring(folder) + L"\\" + SettingsFile).c_str());
    gui::StartOptions options;
    options.WindowClass = gui::Utf8(WindowClassName);
    return options;
  }

  Setup setup_;
  gui::Program program_;
};

// CHRONCL with `arguments`, the whole process, its output to a file it is checked by.
double Console(const Setup& setup, const std::wstring& arguments, const std::string& due) {
  const std::wstring outPath = setup.Folder + L"-out.txt";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileW(outPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) Die("cannot make " + gui::Utf8(outPath));
  std::wstring line = L"\"" + setup.Console + L"\" " + arguments + (setup.Subfolders ? L" /S" : L"") + L" \"" +
                      setup.Folder + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = startup.hStdError = out;
  PROCESS_INFORMATION process{};
  const double start = Now();
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &process)) {
    Die("cannot start " + gui::Utf8(line));
  }
  WaitForSingleObject(process.hProcess, RunTimeout);
  const double seconds = Now() - start;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // The counts are the output's last line.
  std::string text(1 << 16, '\0');
  const LONG back = -static_cast<LONG>(text.size());
  if (SetFilePointer(out, back, nullptr, FILE_END) == INVALID_SET_FILE_POINTER) SetFilePointer(out, 0, nullptr, FILE_BEGIN);
  DWORD read = 0;
  ReadFile(out, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
  CloseHandle(out);
  text.resize(read);
  if (text.find(due) == std::string::npos) Die("CHRONCL " + gui::Utf8(arguments) + " did not say \"" + due + "\"");
  return seconds;
}

long Kib(SIZE_T bytes) { return static_cast<long>(bytes / 1024); }

std::string Line(const char* label, const bench::Spread& s, const char* unit) {
  char text[200];
  std::snprintf(text, sizeof text, "  %-24s min %9.4f%s  median %9.4f%s  max %9.4f%s\n", label, s.Min, unit, s.Median,
                unit, s.Max, unit);
  return text;
}

void Pairs(const Setup& setup, int pairs, bool apply) {
  const std::wstring report = setup.Folder + L"-report.csv";
  std::vector<double> firsts;
  bench::Loop a, b;
  const std::string counted = "Counts: " + std::to_string(setup.Entries) + " file(s) ";
  if (!apply) {
    a = {"CHRONWIN, choosing the folder to the whole list", [&](int) {
           Window window(setup);
           double first = 0;
           const double seconds = window.List(&first);
           firsts.push_back(first);
           return seconds;
         }};
    b = {"CHRONCL /L /O:+1h /REPORT:... (the whole process)", [&](int) {
           DeleteFileW(report.c_str());
           return Console(setup, L"/L /O:+1h \"/REPORT:" + report + L"\"", counted + "would change");
         }};
  } else {
    a = {"CHRONWIN, Apply to its summary", [&](int) {
           Window window(setup);
           window.List();
           return window.Apply();
         }};
    b = {"CHRONCL /O:+1h (the whole process)", [&](int) { return Console(setup, L"/O:+1h", counted + "changed"); }};
  }
  const bench::PairSeries series = bench::RunPairs(pairs, a, b, [&](int pair, double aSeconds, double bSeconds) {
    std::printf("pair %d (%s first): A %.3f s, B %.3f s, A/B %.3f", pair + 1, pair % 2 == 0 ? "A" : "B", aSeconds,
                bSeconds, aSeconds / bSeconds);
    if (!apply) std::printf(", first rows %.3f s", firsts.back());
    std::printf("\n");
    std::fflush(stdout);
  });
  std::printf("%s", bench::SummaryOf(a, b, series, setup.Entries).c_str());
  if (!apply) {
    std::printf("%s", Line("first rows (A)", SpreadOf(firsts), " s").c_str());
    // The folder chosen without Preview: the list follows the choice once it rests.
    std::vector<double> wholes;
    firsts.clear();
    for (int i = 0; i < pairs; ++i) {
      Window window(setup);
      double first = 0;
      wholes.push_back(window.List(&first, false));
      firsts.push_back(first);
    }
    std::printf("%s", Line("without Preview: first", SpreadOf(firsts), " s").c_str());
    std::printf("%s", Line("without Preview: whole", SpreadOf(wholes), " s").c_str());
  }
  // What starting the console costs, which B holds and A does not: CHRONCL on the folder with a
  // pattern that takes nothing.
  std::vector<double> starts;
  for (int i = 0; i < 5; ++i) starts.push_back(Console(setup, L"/L /W:nothing.none", "Counts: 0 file(s)"));
  std::printf("%s", Line("CHRONCL's start", SpreadOf(starts), " s").c_str());
  DeleteFileW(report.c_str());
}

// Sends `message` and waits for the list to be painted again.
double Timed(HWND to, UINT message, WPARAM wParam, LPARAM lParam, HWND list) {
  const double start = Now();
  SendMessageW(to, message, wParam, lParam);
  RedrawWindow(list, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  return Now() - start;
}

void Rows(const Setup& setup, int steps) {
  Window window(setup);
  // The window settled: its first paint and the list's first look are in the figure before.
  Sleep(500);
  const SIZE_T before = window.WorkingSet();
  const double listed = window.List();
  window.Program().Sync();
  const SIZE_T with = window.WorkingSet();
  const auto perRow = [&](SIZE_T bytes) {
    return (static_cast<double>(bytes) - static_cast<double>(before)) / static_cast<double>(setup.Entries);
  };
  std::printf("listed %ld entries in %.2f s\n", setup.Entries, listed);
  std::printf("working set before %ld KiB, with the list %ld KiB: %.0f bytes a row\n", Kib(before), Kib(with),
              perRow(with));

  HWND main = window.Program().Main(), list = window.Item(IdList), sortBy = window.Item(IdSortBy);
  const auto sortTo = [&](int index) {
    SendMessageW(sortBy, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    return Timed(main, WM_COMMAND, MAKEWPARAM(IdSortBy, CBN_SELCHANGE), reinterpret_cast<LPARAM>(sortBy), list);
  };
  constexpr int NewWriteColumn = 2;
  std::vector<double> sorts, unsorts, keyPages, barPages;
  for (int i = 0; i < steps; ++i) {
    sorts.push_back(sortTo(1 + 2 * NewWriteColumn));
    unsorts.push_back(sortTo(0));
  }
  sortTo(1 + 2 * NewWriteColumn);
  // A page down at a time from the top, by the key (which moves the focus too) and by the scroll
  // bar, the list painted after each.
  SendMessageW(list, WM_KEYDOWN, VK_HOME, 0);
  for (int i = 0; i < steps; ++i) keyPages.push_back(Timed(list, WM_KEYDOWN, VK_NEXT, 0, list));
  for (int i = 0; i < steps; ++i) barPages.push_back(Timed(list, WM_VSCROLL, SB_PAGEDOWN, 0, list));
  const double toEnd = Timed(list, WM_KEYDOWN, VK_END, 0, list);
  const SIZE_T last = window.WorkingSet();
  std::printf("%s", Line("sort by the new write", SpreadOf(sorts), " s").c_str());
  std::printf("%s", Line("back to as listed", SpreadOf(unsorts), " s").c_str());
  std::printf("%s", Line("Page Down, painted", SpreadOf(keyPages), " s").c_str());
  std::printf("%s", Line("scroll bar page, painted", SpreadOf(barPages), " s").c_str());
  std::printf("  End, painted: %.4f s\n", toEnd);
  std::printf("working set after sorting and scrolling %ld KiB (%.0f bytes a row)\n", Kib(last), perRow(last));
}

std::wstring ArgumentText(int argc, wchar_t** argv, int& i) {
  if (i + 1 >= argc) Die(Usage);
  return argv[++i];
}

long ArgumentNumber(int argc, wchar_t** argv, int& i) {
  const std::wstring text = ArgumentText(argc, argv, i);
  wchar_t* end = nullptr;
  const long value = std::wcstol(text.c_str(), &end, 10);
  if (text.empty() || *end != L'\0' || value < 1) Die("not a count: " + gui::Utf8(text));
  return value;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring mode;
  Setup setup;
  int pairs = 5, steps = 20;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--mode") mode = ArgumentText(argc, argv, i);
    else if (arg == L"--program") gui::ProgramPath = ArgumentText(argc, argv, i);
    else if (arg == L"--console") setup.Console = ArgumentText(argc, argv, i);
    else if (arg == L"--probe") gui::ProbePath = ArgumentText(argc, argv, i);
    else if (arg == L"--folder") setup.Folder = ArgumentText(argc, argv, i);
    else if (arg == L"--entries") setup.Entries = ArgumentNumber(argc, argv, i);
    else if (arg == L"--subfolders") setup.Subfolders = true;
    else if (arg == L"--pairs") pairs = static_cast<int>(ArgumentNumber(argc, argv, i));
    else if (arg == L"--steps") steps = static_cast<int>(ArgumentNumber(argc, argv, i));
    else Die(Usage);
  }
  if (gui::ProgramPath.empty() || gui::ProbePath.empty() || setup.Console.empty() || setup.Folder.empty() ||
      setup.Entries == 0) {
    Die(Usage);
  }
  // The console's start, once, so that no pair pays for Wine's.
  Console(setup, L"/L /W:nothing.none", "Counts: 0 file(s)");
  if (mode == L"preview" || mode == L"apply") Pairs(setup, pairs, mode == L"apply");
  else if (mode == L"rows") Rows(setup, steps);
  else Die(Usage);
  return 0;
}
