// CHRONCL.EXE from outside: command lines, exit status, the lines of both streams and the times
// of every file of a tree that the test builds once.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "MountedDrive.h"
#include "TestFiles.h"
#include "console/Switches.h"
#include "engine/ChangeRun.h"

namespace chronoset::wine {
namespace {

using win32::Narrow;
using win32::Widen;

struct Outcome {
  DWORD Status = 0;
  std::string Out, Err;
};

std::string ProgramPath() {
  wchar_t module[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::string path = Narrow(std::wstring_view(module, length));
  return path.substr(0, path.find_last_of('\\') + 1) + CHRONCL_FROM_TEST;
}

std::string ReadAll(HANDLE pipe) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  return text;
}

// Starts the program with `arguments` in `currentDir` and waits for its end.
Outcome RunProgram(const std::string& arguments, const std::string& currentDir) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    throw std::runtime_error("CreatePipe failed");
  }
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  std::wstring commandLine = Widen("\"" + ProgramPath() + "\" " + arguments);
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      Widen(currentDir).c_str(), &startup, &process);
  const DWORD error = GetLastError();
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  Outcome outcome;
  if (started) {
    // Both pipes at once: a full one would stop the program.
    std::thread errReader([&] { outcome.Err = ReadAll(errRead); });
    outcome.Out = ReadAll(outRead);
    errReader.join();
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &outcome.Status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(outRead);
  CloseHandle(errRead);
  if (!started) throw std::runtime_error("CreateProcess failed (" + std::to_string(error) + ")");
  return outcome;
}

// The lines of a stream; each ends with CR LF.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// File lines come in the order the directory listing gives, which no test fixes: they are
// compared as a set, every other line in order.
struct Lines {
  std::vector<std::string> Files, Others;
  bool operator==(const Lines&) const = default;
};

Lines Sorted(const std::vector<std::string>& lines) {
  Lines result;
  for (const std::string& line : lines) {
    const bool fileLine = line.starts_with("Would change: ") || line.starts_with("Not changed: ");
    (fileLine ? result.Files : result.Others).push_back(line);
  }
  std::sort(result.Files.begin(), result.Files.end());
  return result;
}

std::ostream& operator<<(std::ostream& os, const Lines& lines) {
  for (const std::string& line : lines.Files) os << "\n  [file] " << line;
  for (const std::string& line : lines.Others) os << "\n  " << line;
  return os;
}

constexpr std::uint32_t Dos(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<std::uint32_t>(((year - 1980) << 9 | month << 5 | day) << 16 |
                                    (hour << 11 | minute << 5 | second / 2));
}

// The new moment of most rows, in the en-US texts; the odd second is stored as the even one below.
constexpr const char* Moment = "/D:3/15/2024 \"/T:1:02:03 PM\"";
constexpr std::uint32_t StoredDos = Dos(2024, 3, 15, 13, 2, 2);
const Times OldTimes{UtcFileTime(2001, 1, 1, 12), UtcFileTime(2002, 1, 1, 12), UtcFileTime(2003, 1, 1, 12)};

constexpr const char* Unicode = "tree\\sub\\Käse-日本.txt";
constexpr const char* ReadOnly = "tree\\sub\\ro.txt";
constexpr const char* Held = "tree\\sub\\held.txt";
constexpr const char* Sentinel = "sentinel.txt";
const std::vector<std::string> TreeFiles = {
    Sentinel, "tree\\a.txt", "tree\\b.dat", "tree\\sub\\c.txt", Unicode, ReadOnly, Held, "flat\\x.txt",
    "disc\\e.txt",
};
constexpr int OverflowParents = 120, OverflowChildren = 125;
static_assert(OverflowParents * (1 + OverflowChildren) >= DirTableLimit);

// The tree, the held file and the CD-ROM drive live for all rows.
struct Tree {
  TempDir Root;
  HANDLE HeldOpen = INVALID_HANDLE_VALUE;
  std::unique_ptr<MountedDrive> Disc;

  std::string operator/(const std::string& name) const { return Root / name; }

  Tree() {
    for (const char* dir : {"tree", "tree\\sub", "flat", "disc"}) MakeDir(Root / dir);
    for (const std::string& name : TreeFiles) {
      MakeFile(Root / name);
      SetTimes(Root / name, OldTimes);
    }
    SetFileAttributesW(Widen(Root / ReadOnly).c_str(), FILE_ATTRIBUTE_READONLY);
    HeldOpen = CreateFileW(Widen(Root / Held).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (HeldOpen == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot hold the file open");
    // More directories below the chosen one than the table takes, in two levels: Wine looks
    // through a whole directory for each name it creates, so one flat level would take a minute.
    std::vector<std::string> dirs;
    ForEachOverflowDir([&dirs](const std::string& dir) { dirs.push_back(dir); });
    // Parents before their children.
    for (auto dir = dirs.rbegin(); dir != dirs.rend(); ++dir) MakeDir(*dir);
    Disc = std::make_unique<MountedDrive>(DRIVE_CDROM, UnixPathOf(Root / "disc"));
  }
  ~Tree() {
    CloseHandle(HeldOpen);
    // By name: the general removal lists and resets each of them first, which takes long.
    ForEachOverflowDir([](const std::string& dir) { RemoveDirectoryW(Widen(dir).c_str()); });
  }

  // Children before their parent.
  template <class Action>
  void ForEachOverflowDir(Action action) const {
    for (int i = 0; i < OverflowParents; ++i) {
      const std::string parent = Root / ("flat\\p" + std::to_string(i));
      for (int j = 0; j < OverflowChildren; ++j) action(parent + "\\c" + std::to_string(j));
      action(parent);
    }
  }

  // Placeholders of the table: {root}, {tree}, {flat}, {cd} (a drive root), {letter}.
  std::string Expand(std::string text) const {
    const std::pair<std::string, std::string> names[] = {
        {"{root}", Root.Path()}, {"{tree}", Root / "tree"}, {"{flat}", Root / "flat"},
        {"{cd}", Disc->Root()}, {"{letter}", std::string(1, Disc->Letter())}};
    for (const auto& [name, value] : names) {
      for (std::size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
    }
    return text;
  }
};

enum class Stamp { Given, Now };

struct Case {
  const char* Name;
  std::string Arguments;
  std::string CurrentDir;  // relative to the root
  DWORD Status;
  std::vector<std::string> Out, Err = {};
  // Files whose last-write time moves; every other file keeps all three times.
  std::vector<std::string> Changed = {};
  Stamp NewStamp = Stamp::Given;
  // Creation and last-access times copied from the last-write time.
  bool Copied = false;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.Name << ": " << c.Arguments; }

std::vector<std::string> With(std::vector<std::string> lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

const std::string M = Moment;
const std::vector<std::string> Overflow = {
    "Error: The number of Subdirectories in {flat}",
    "exceeds the number which can be handled",
    "by Chronoset !",
    "",
    "There are Subdirectories left, which cannot be changed.",
    "Please check the files in the Subdirectories after",
    "the Changing-Process.",
};
const std::vector<std::string> KeptTwo = {
    "Not changed: {root}\\tree\\sub\\ro.txt (access denied)",
    "Not changed: {root}\\tree\\sub\\held.txt (in use by another program)",
    "Warning: File(s) in {tree} updated !",
    "",
    "2 file(s) could not be changed.",
};

const Case Cases[] = {
    {"AllChanged", M + " \"{tree}\"", "", 0, {"Information: File(s) in {tree} updated !"}, {},
     {"tree\\a.txt", "tree\\b.dat"}},
    {"CurrentDirectoryLowerCaseAndDashes", "-d:3/15/2024 \"-t:1:02:03 pm\" -w:*.TXT", "tree", 0,
     {"Information: File(s) in {tree} updated !"}, {}, {"tree\\a.txt"}},
    {"NowWhenDateAndTimeAreMissing", "\"{tree}\"", "", 0, {"Information: File(s) in {tree} updated !"}, {},
     {"tree\\a.txt", "tree\\b.dat"}, Stamp::Now},
    {"QuietSaysNothingWhenAllChanged", M + " /Q \"{tree}\"", "", 0, {}, {}, {"tree\\a.txt", "tree\\b.dat"}},
    {"ReadOnlyAndHeldOpenKeepTheirTimes", M + " /S /C /A /W:*.txt \"{tree}\"", "", 1, KeptTwo, {},
     {"tree\\a.txt", "tree\\sub\\c.txt", Unicode}, Stamp::Given, true},
    {"ListOnlyChangesNoTime", M + " /L /S /C /A \"{tree}\"", "", 1,
     With({"List only: no time is set.", "Would change: {root}\\tree\\a.txt", "Would change: {root}\\tree\\b.dat",
           "Would change: {root}\\tree\\sub\\c.txt", "Would change: {root}\\" + std::string(Unicode)},
          KeptTwo)},
    {"ListOnlyOfChangeableFiles", M + " /L \"{tree}\"", "", 0,
     {"List only: no time is set.", "Would change: {root}\\tree\\a.txt", "Would change: {root}\\tree\\b.dat",
      "Information: File(s) in {tree} updated !"}},
    {"NoFileFound", M + " /W:*.none \"{tree}\"", "", 1, {"Warning: No File(s) found in {tree} !"}},
    {"DateRefused", "/D:2/30/2024 \"/T:99:99\" \"{tree}\"", "", 2, {}, {"Warning: Invalid Date-Input !"}},
    {"YearBeyondTheDosDateRefused", "/D:12/31/1979 \"{tree}\"", "", 2, {},
     {"Warning: Invalid Date-Input !", "Years from 1980 to 2099 only."}},
    {"TimeRefused", "/D:3/15/2024 /T:25:00 \"{tree}\"", "", 2, {}, {"Warning: Invalid Time-Input !"}},
    {"DirectoryRefused", M + " \"{root}\\missing\"", "", 2, {}, {"Warning: Invalid Path-Input !"}},
    {"CdRomDriveRefused", M + " /S {cd}", "", 2, {},
     {"Warning: Cannot update File(s) ! ", "{letter}: is a CD-Rom Drive."}},
    {"OverflowGoesOnWithTheDirectoriesCollected", M + " /S /Q \"{flat}\"", "", 3, Overflow, {}, {"flat\\x.txt"}},
    {"UnknownSwitch", "/S /X \"{tree}\"", "", 2, {}, {"Unknown switch: /X", console::UsageLine}},
    {"MissingValue", "/D \"{tree}\"", "", 2, {}, {"Missing value: /D", console::UsageLine}},
    {"TwoDirectories", "\"{tree}\" \"{flat}\"", "", 2, {},
     {"Only one directory may be given: {flat}", console::UsageLine}},
    {"Usage", "/?", "", 0, console::UsageText()},
};

class CommandLine : public testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() { tree = std::make_unique<Tree>(); }
  static void TearDownTestSuite() { tree.reset(); }
  static std::unique_ptr<Tree> tree;
};

std::unique_ptr<Tree> CommandLine::tree;

bool IsHeldOrReadOnly(const std::string& name) { return name == Held || name == ReadOnly; }

std::vector<std::string> Expanded(const Tree& tree, const std::vector<std::string>& lines) {
  std::vector<std::string> result;
  for (const std::string& line : lines) result.push_back(tree.Expand(line));
  return result;
}

TEST_P(CommandLine, StatusLinesAndTimes) {
  const Case& c = GetParam();
  const Tree& t = *tree;
  std::map<std::string, Times> before;
  for (const std::string& name : TreeFiles) {
    if (!IsHeldOrReadOnly(name)) SetTimes(t / name, OldTimes);
    before[name] = TimesOf(t / name);
  }
  ::FILETIME start;
  GetSystemTimeAsFileTime(&start);
  const Outcome outcome =
      RunProgram(t.Expand(c.Arguments), c.CurrentDir.empty() ? t.Root.Path() : t / c.CurrentDir);
  ::FILETIME end;
  GetSystemTimeAsFileTime(&end);

  EXPECT_EQ(outcome.Status, c.Status);
  EXPECT_EQ(Sorted(LinesOf(outcome.Out)), Sorted(Expanded(t, c.Out))) << "standard output";
  EXPECT_EQ(Sorted(LinesOf(outcome.Err)), Sorted(Expanded(t, c.Err))) << "standard error";

  const auto ticks = [](const ::FILETIME& time) {
    return static_cast<std::int64_t>(ULARGE_INTEGER{{time.dwLowDateTime, time.dwHighDateTime}}.QuadPart);
  };
  for (const std::string& name : TreeFiles) {
    const Times now = TimesOf(t / name);
    const Times& old = before.at(name);
    if (std::find(c.Changed.begin(), c.Changed.end(), name) == c.Changed.end()) {
      EXPECT_TRUE(now.LastWrite == old.LastWrite && now.LastAccess == old.LastAccess && now.Creation == old.Creation)
          << name << " kept its times";
      continue;
    }
    if (c.NewStamp == Stamp::Given) {
      EXPECT_EQ(LocalDosOf(now.LastWrite), StoredDos) << name;
    } else {
      // The clock as the program read it, in two-second steps.
      EXPECT_GE(ticks(now.LastWrite), ticks(start) - 40'000'000) << name;
      EXPECT_LE(ticks(now.LastWrite), ticks(end)) << name;
    }
    if (c.Copied) {
      EXPECT_TRUE(now.Creation == now.LastWrite && now.LastAccess == now.LastWrite) << name;
    } else {
      EXPECT_TRUE(now.LastAccess == old.LastAccess) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Chroncl, CommandLine, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace chronoset::wine
