// CHRONCL.EXE from outside: command lines, exit status, the lines of both streams and the times
// of every file of a tree that the test builds once.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "ChildProcess.h"
#include "MountedDrive.h"
#include "TestFiles.h"
#include "console/Switches.h"
#include "engine/ChangeRun.h"

namespace chronoset::wine {
namespace {

using win32::Narrow;
using win32::Widen;

using Outcome = ChildOutcome;

// A name beside the test program: the program under test, or a folder of fixtures.
std::string BesideTest(const std::string& name) {
  wchar_t module[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::string path = Narrow(std::wstring_view(module, length));
  return path.substr(0, path.find_last_of('\\') + 1) + name;
}

std::string ProgramPath() { return BesideTest(CHRONCL_FROM_TEST); }

// Starts the program with `arguments` in `currentDir` and waits for its end.
Outcome RunProgram(const std::string& arguments, const std::string& currentDir) {
  return RunChild(ProgramPath(), arguments, currentDir);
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

using Ticks = std::int64_t;
constexpr Ticks Second = 10'000'000, Minute = 60 * Second, Hour = 60 * Minute;

Ticks TicksOf(const ::FILETIME& time) {
  return static_cast<Ticks>(ULARGE_INTEGER{{time.dwLowDateTime, time.dwHighDateTime}}.QuadPart);
}

Ticks Utc(WORD year, WORD month, WORD day, WORD hour, WORD minute = 0, WORD second = 0, Ticks fraction = 0) {
  return TicksOf(UtcFileTime(year, month, day, hour, minute, second)) + fraction;
}

// The new moment of most rows, in the en-US texts: a winter date, an odd second, kept exactly.
constexpr const char* Moment = "/D:3/15/2024 \"/T:1:02:03 PM\"";
const Ticks MomentUtc = Utc(2024, 3, 15, 12, 2, 3);
const Times OldTimes{UtcFileTime(2001, 1, 1, 12), UtcFileTime(2002, 1, 1, 12), UtcFileTime(2003, 1, 1, 12)};
const Ticks OldWrite = TicksOf(OldTimes.LastWrite);

constexpr const char* Unicode = "tree\\sub\\Käse-日本.txt";
constexpr const char* ReadOnly = "tree\\sub\\ro.txt";
constexpr const char* Held = "tree\\sub\\held.txt";
constexpr const char* Sentinel = "sentinel.txt";
// In the last directory the scan lists, beyond the windows' table.
constexpr const char* Deep = "flat\\p119\\c124\\deep.txt";
const std::vector<std::string> TreeFiles = {
    Sentinel, "tree\\a.txt", "tree\\b.dat", "tree\\sub\\c.txt", Unicode, ReadOnly, Held, "flat\\x.txt",
    "disc\\e.txt", Deep,
};
constexpr int OverflowParents = 120, OverflowChildren = 125;
static_assert(OverflowParents * (1 + OverflowChildren) >= DirTableLimit);

// The tree, the held file and the CD-ROM drive live for all rows.
struct Tree {
  TempDir Root;
  HANDLE HeldOpen = INVALID_HANDLE_VALUE;
  std::unique_ptr<MountedDrive> Disc;

  std::string operator/(const std::string& name) const { return Root / name; }

  // The German rows need neither the overflow nor the CD-ROM drive.
  explicit Tree(bool full) : full_(full) {
    for (const char* dir : {"tree", "tree\\sub", "flat", "disc"}) MakeDir(Root / dir);
    // More directories below the chosen one than the windows' table takes, in two levels: Wine
    // looks through a whole directory for each name it creates, so one flat level would take a
    // minute.
    if (full) {
      std::vector<std::string> dirs;
      ForEachOverflowDir([&dirs](const std::string& dir) { dirs.push_back(dir); });
      // Parents before their children.
      for (auto dir = dirs.rbegin(); dir != dirs.rend(); ++dir) MakeDir(*dir);
    } else {
      for (const char* dir : {"flat\\p119", "flat\\p119\\c124"}) MakeDir(Root / dir);
    }
    for (const std::string& name : TreeFiles) {
      MakeFile(Root / name);
      SetTimes(Root / name, OldTimes);
    }
    SetFileAttributesW(Widen(Root / ReadOnly).c_str(), FILE_ATTRIBUTE_READONLY);
    HeldOpen = CreateFileW(Widen(Root / Held).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (HeldOpen == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot hold the file open");
    if (!full) return;
    Disc = std::make_unique<MountedDrive>(DRIVE_CDROM, UnixPathOf(Root / "disc"));
  }
  ~Tree() {
    CloseHandle(HeldOpen);
    DeleteFileW(Widen(Root / Deep).c_str());
    // By name: the general removal lists and resets each of them first, which takes long.
    if (full_) ForEachOverflowDir([](const std::string& dir) { RemoveDirectoryW(Widen(dir).c_str()); });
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
        {"{cd}", Disc ? Disc->Root() : "?"}, {"{letter}", Disc ? std::string(1, Disc->Letter()) : "?"}};
    for (const auto& [name, value] : names) {
      for (std::size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
    }
    return text;
  }

 private:
  bool full_;
};

// What a changed file's times are checked against: the case's UTC moment, the clock, its own
// old write time moved by the case's ticks, or the case's local moment at today's offset.
enum class Stamp { Given, Now, Shifted, TodaysOffset };
// The times a run sets.
enum Sets { Write = 1, Creation = 2, Access = 4, AllThree = 7 };

struct Case {
  const char* Name;
  std::string Arguments;
  std::string CurrentDir;  // relative to the root
  DWORD Status;
  std::vector<std::string> Out, Err = {};
  // Files whose times move; every other file keeps all three times.
  std::vector<std::string> Changed = {};
  Stamp NewStamp = Stamp::Given;
  // Wine on Linux reports the creation time as the write time: a row that sets the creation
  // time alone cannot see it (the native tests check what the run gives over the fake).
  int Set = Write;
  Ticks Expected = MomentUtc;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.Name << ": " << c.Arguments; }

std::vector<std::string> With(std::vector<std::string> lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

const std::string M = Moment;
const std::vector<std::string> KeptTwo = {
    "Not changed: {root}\\tree\\sub\\ro.txt (access denied)",
    "Not changed: {root}\\tree\\sub\\held.txt (in use by another program)",
};
std::string Counts(int changed, int kept) {
  return "Counts: " + std::to_string(changed) + " file(s) changed, " + std::to_string(kept) +
         " not changed, 0 directories not searched.";
}
const std::string TreeDone = "Information: File(s) in {tree} updated !";
const std::string TwoOfTree = "/W:*.txt \"{tree}\"";
// A switch error, then the synopsis.
std::vector<std::string> Usage(const std::string& error) { return With({error}, console::UsageLines()); }
// The old write time, 2003-01-01 12:00 UTC, as Berlin reads it.
const std::string OldWriteText = "2003-01-01T13:00:00+01:00";

const Case Cases[] = {
    // Exit status 0, and the counts.
    {"AllChanged", M + " \"{tree}\"", "", 0, {TreeDone, Counts(2, 0)}, {}, {"tree\\a.txt", "tree\\b.dat"}},
    {"CurrentDirectoryLowerCaseAndDashes", "-d:3/15/2024 \"-t:1:02:03 pm\" -w:*.TXT", "tree", 0,
     {TreeDone, Counts(1, 0)}, {}, {"tree\\a.txt"}},
    {"NowWhenDateAndTimeAreMissing", "\"{tree}\"", "", 0, {TreeDone, Counts(2, 0)}, {},
     {"tree\\a.txt", "tree\\b.dat"}, Stamp::Now},
    {"QuietSaysNothingWhenAllChanged", M + " /Q \"{tree}\"", "", 0, {}, {}, {"tree\\a.txt", "tree\\b.dat"}},
    // The offset in force on the date, whatever the season of the run.
    {"SummerDateStoredAsUtc", "/D:7/1/2024 \"/T:12:00:00 PM\" /W:a.txt \"{tree}\"", "", 0, {TreeDone, Counts(1, 0)},
     {}, {"tree\\a.txt"}, Stamp::Given, Write, Utc(2024, 7, 1, 10)},
    {"WinterDateStoredAsUtc", "/D:2/1/2024 \"/T:12:00:00 PM\" /W:a.txt \"{tree}\"", "", 0, {TreeDone, Counts(1, 0)},
     {}, {"tree\\a.txt"}, Stamp::Given, Write, Utc(2024, 2, 1, 11)},
    {"TodaysOffsetAsTheWindowsWithZ", "/D:7/1/2024 \"/T:12:00:00 PM\" /Z /W:a.txt \"{tree}\"", "", 0,
     {TreeDone, Counts(1, 0)}, {}, {"tree\\a.txt"}, Stamp::TodaysOffset, Write, Utc(2024, 7, 1, 12)},
    {"SkippedHourRefused", "/D:3/31/2024 \"/T:2:30 AM\" \"{tree}\"", "", 2, {},
     {"Warning: Invalid Time-Input ! (2024-03-31T02:30:00)",
      "That local time does not exist: the clocks go forward past it on that day."}},
    {"RepeatedHourTakesTheFirst", "/D:10/27/2024 \"/T:2:30 AM\" /W:a.txt \"{tree}\"", "", 0,
     {"Note: 2024-10-27T02:30:00 occurs twice on that day; the first one, 2024-10-27T02:30:00+02:00, is taken "
      "(the second is 2024-10-27T02:30:00+01:00).",
      TreeDone, Counts(1, 0)},
     {}, {"tree\\a.txt"}, Stamp::Given, Write, Utc(2024, 10, 27, 0, 30)},
    // ISO 8601 under the US settings; seconds and fractions as given.
    {"IsoDateAndOddSecond", "/D:2024-02-01 /T:21:05:07 /W:a.txt \"{tree}\"", "", 0, {TreeDone, Counts(1, 0)}, {},
     {"tree\\a.txt"}, Stamp::Given, Write, Utc(2024, 2, 1, 20, 5, 7)},
    {"IsoFractionOfASecond", "/D:3/15/2024 /T:13:02:03.1234567 /W:a.txt \"{tree}\"", "", 0,
     {TreeDone, Counts(1, 0)}, {}, {"tree\\a.txt"}, Stamp::Given, Write, MomentUtc + 1'234'567},
    {"IsoWholeMomentWithOffset", "/D:2024-02-01T21:05:06.5-05:00 /W:a.txt \"{tree}\"", "", 0,
     {TreeDone, Counts(1, 0)}, {}, {"tree\\a.txt"}, Stamp::Given, Write, Utc(2024, 2, 2, 2, 5, 6, Second / 2)},
    {"IsoWholeMomentInUtc", "/D:2024-07-01T21:05:06Z /W:a.txt \"{tree}\"", "", 0, {TreeDone, Counts(1, 0)}, {},
     {"tree\\a.txt"}, Stamp::Given, Write, Utc(2024, 7, 1, 21, 5, 6)},
    // Times from elsewhere.
    {"ShiftForwardAcrossADay", "/O:+12h30m /W:a.txt \"{tree}\"", "", 0, {TreeDone, Counts(1, 0)}, {},
     {"tree\\a.txt"}, Stamp::Shifted, Write, 12 * Hour + 30 * Minute},
    {"ShiftBackAcrossADayCopied", "/O:-12:00:01 /C /A /W:a.txt \"{tree}\"", "", 0, {TreeDone, Counts(1, 0)}, {},
     {"tree\\a.txt"}, Stamp::Shifted, AllThree, -(12 * Hour + Second)},
    {"ReferenceFileFromTheStartingDirectory", "/R:sentinel.txt /W:*.dat \"{tree}\"", "", 0, {TreeDone, Counts(1, 0)},
     {}, {"tree\\b.dat"}, Stamp::Given, Write, OldWrite},
    {"ReferenceFileMissing", "/R:\"{root}\\nope.txt\" \"{tree}\"", "", 2, {},
     {"Warning: Invalid Reference-Input ! ({root}\\nope.txt)", "file not found"}},
    // Wine on Linux keeps no creation time: the run reads back what the volume holds.
    {"CreationOnlyNotKeptUnderWine", "/K /C /D:2024-02-01T00:00:00Z /W:a.txt \"{tree}\"", "", 1,
     {"Not changed: {tree}\\a.txt (asked creation 2024-02-01T01:00:00+01:00, the volume kept "
      "2003-01-01T13:00:00+01:00)",
      "Warning: File(s) in {tree} not updated !", "", "1 file(s) could not be changed.", Counts(0, 1)}},
    {"AccessOnly", "/K /A /D:2024-02-01T00:00:00Z /W:a.txt \"{tree}\"", "", 0, {TreeDone, Counts(1, 0)}, {},
     {"tree\\a.txt"}, Stamp::Given, Access, Utc(2024, 2, 1, 0)},
    // Exit status 1.
    {"ReadOnlyAndHeldOpenKeepTheirTimes", M + " /S /C /A " + TwoOfTree, "", 1,
     With(KeptTwo, {"Warning: File(s) in {tree} updated !", "", "2 file(s) could not be changed.", Counts(3, 2)}),
     {}, {"tree\\a.txt", "tree\\sub\\c.txt", Unicode}, Stamp::Given, AllThree},
    {"ListOnlyChangesNoTime", M + " /L /S /A \"{tree}\"", "", 1,
     With({"List only: no time is set.",
           "Would change: {root}\\tree\\a.txt (write " + OldWriteText +
               " -> 2024-03-15T13:02:03+01:00; access 2002-01-01T13:00:00+01:00 -> 2024-03-15T13:02:03+01:00)",
           "Would change: {root}\\tree\\b.dat (write " + OldWriteText +
               " -> 2024-03-15T13:02:03+01:00; access 2002-01-01T13:00:00+01:00 -> 2024-03-15T13:02:03+01:00)",
           "Would change: {root}\\tree\\sub\\c.txt (write " + OldWriteText +
               " -> 2024-03-15T13:02:03+01:00; access 2002-01-01T13:00:00+01:00 -> 2024-03-15T13:02:03+01:00)",
           "Would change: {root}\\" + std::string(Unicode) + " (write " + OldWriteText +
               " -> 2024-03-15T13:02:03+01:00; access 2002-01-01T13:00:00+01:00 -> 2024-03-15T13:02:03+01:00)"},
          With(KeptTwo, {"Warning: File(s) in {tree} would be updated !", "", "2 file(s) could not be changed.",
                         "Counts: 4 file(s) would change, 2 would not, 0 directories not searched."}))},
    {"ListOnlyOfAShift", "/L /O:-1d /W:a.txt \"{tree}\"", "", 0,
     {"List only: no time is set.",
      "Would change: {root}\\tree\\a.txt (write " + OldWriteText + " -> 2002-12-31T13:00:00+01:00)",
      "Information: File(s) in {tree} would be updated !",
      "Counts: 1 file(s) would change, 0 would not, 0 directories not searched."}},
    // Exit status 4.
    {"NoFileMatched", M + " /W:*.none \"{tree}\"", "", 4, {"Warning: No File(s) found in {tree} !", Counts(0, 0)}},
    {"NoFileMatchedListOnly", M + " /L /W:*.none \"{tree}\"", "", 4,
     {"List only: no time is set.", "Warning: No File(s) found in {tree} !",
      "Counts: 0 file(s) would change, 0 would not, 0 directories not searched."}},
    // Exit status 2: refusals name what they refused.
    {"DateRefused", "/D:2/30/2024 \"/T:99:99\" \"{tree}\"", "", 2, {}, {"Warning: Invalid Date-Input ! (2/30/2024)"}},
    // A typed date takes the range of every other source: any time a file can hold.
    {"YearBeforeTheDosDateTaken", "/D:12/31/1979 \"/T:1:02:03 PM\" /W:a.txt \"{tree}\"", "", 0,
     {"Information: File(s) in {tree} updated !", Counts(1, 0)}, {}, {"tree\\a.txt"}, Stamp::Given, Write,
     Utc(1979, 12, 31, 12, 2, 3)},
    {"YearOutsideAFilesTimeRefused", "/D:1601-01-01T00:00:00Z \"{tree}\"", "", 2, {},
     {"Warning: Invalid Date-Input ! (1601-01-01T00:00:00Z)",
      "A file's time lies between 1601-01-01 and 30827-12-31 (UTC)."}},
    {"TimeRefused", "/D:3/15/2024 /T:25:00 \"{tree}\"", "", 2, {}, {"Warning: Invalid Time-Input ! (25:00)"}},
    {"FractionFinerThanTheFileSystemRefused", "/D:3/15/2024 /T:13:02:03.12345678 \"{tree}\"", "", 2, {},
     {"Warning: Invalid Time-Input ! (13:02:03.12345678)"}},
    {"OffsetRefused", "/O:1h \"{tree}\"", "", 2, {}, {"Warning: Invalid Offset-Input ! (1h)"}},
    {"DirectoryRefused", M + " \"{root}\\missing\"", "", 2, {}, {"Warning: Invalid Path-Input ! ({root}\\missing)"}},
    {"EmptyDirectoryArgumentRefused", M + " \"\"", "tree", 2, {}, {"Warning: Invalid Path-Input ! (\"\")"}},
    {"BlankDirectoryArgumentRefused", M + " \" \"", "tree", 2, {}, {"Warning: Invalid Path-Input ! (\" \")"}},
    {"PatternWithADirectoryPartRefused", M + " /W:..\\flat\\*.txt \"{tree}\"", "", 2, {},
     {"Warning: Invalid Pattern-Input ! (..\\flat\\*.txt)",
      "A pattern matches file names only: its directory part belongs in the directory argument."}},
    {"EmptyPatternRefused", M + " /W:\"\" \"{tree}\"", "tree", 2, {}, Usage("Missing value: /W:")},
    {"CdRomDriveRefused", M + " /S {cd}", "", 2, {},
     {"Warning: Cannot update File(s) ! ({cd})", "{letter}: is a CD-Rom Drive."}},
    {"UnknownSwitch", "/S /V \"{tree}\"", "", 2, {}, Usage("Unknown switch: /V")},
    {"MissingValue", "/D \"{tree}\"", "", 2, {}, Usage("Missing value: /D")},
    {"SwitchGivenTwice", "/W:*.txt /Q /w:*.dat \"{tree}\"", "", 2, {}, Usage("Switch given twice: /w:*.dat")},
    {"TwoDirectories", "\"{tree}\" \"{flat}\"", "", 2, {}, Usage("Only one directory may be given: {flat}")},
    // More directories than the windows' table holds: the console takes them all.
    {"NoLimitOnTheDirectories", M + " /S \"{flat}\"", "", 0,
     {"Information: File(s) in {flat} updated !", Counts(2, 0)}, {}, {"flat\\x.txt", Deep}},
    // Several patterns, each file once; exclusions; last-write bounds at their edges (the old
    // write time is 2003-01-01T12:00:00Z).
    {"SeveralPatternsEachFileOnce", M + " /W:*.txt;a.*;*.TXT \"{tree}\"", "", 0, {TreeDone, Counts(1, 0)}, {},
     {"tree\\a.txt"}},
    {"ExcludedDirectoryNotEntered", M + " /S /X:SUB\\;*.dat \"{tree}\"", "", 0, {TreeDone, Counts(1, 0)}, {},
     {"tree\\a.txt"}},
    {"BeforeLeavesTheMomentOut", M + " /B:2003-01-01T12:00:00Z \"{tree}\"", "", 4,
     {"Warning: No File(s) found in {tree} !", Counts(0, 0)}},
    {"SinceTakesTheMomentIn", M + " /Y:2003-01-01T13:00:00+01:00 /B:2003-01-01T12:00:00.0000001Z \"{tree}\"", "", 0,
     {TreeDone, Counts(2, 0)}, {}, {"tree\\a.txt", "tree\\b.dat"}},
    {"ExclusionRefused", M + " /X:..\\x \"{tree}\"", "", 2, {},
     {"Warning: Invalid Exclusion-Input ! (..\\x)",
      "An exclusion is a name pattern; one that ends in \\ names directories: node_modules\\;*.tmp"}},
    {"Usage", "/?", "", 0, console::UsageText()},
};

// Under the German settings: ISO input reads the same, and so does a local date.
const Case GermanCases[] = {
    {"IsoDateAndTime", "/D:2024-02-01 /T:21:05:07.25 /W:a.txt \"{tree}\"", "", 0, {TreeDone, Counts(1, 0)}, {},
     {"tree\\a.txt"}, Stamp::Given, Write, Utc(2024, 2, 1, 20, 5, 7, Second / 4)},
    {"IsoWholeMoment", "/D:2024-02-01T21:05:06Z /W:a.txt \"{tree}\"", "", 0, {TreeDone, Counts(1, 0)}, {},
     {"tree\\a.txt"}, Stamp::Given, Write, Utc(2024, 2, 1, 21, 5, 6)},
    {"SummerDateStoredAsUtc", "/D:1.7.2024 /T:12:00:00 /W:a.txt \"{tree}\"", "", 0, {TreeDone, Counts(1, 0)}, {},
     {"tree\\a.txt"}, Stamp::Given, Write, Utc(2024, 7, 1, 10)},
    {"UsDateRefused", "/D:7/1/2024 /W:a.txt \"{tree}\"", "", 2, {}, {"Warning: Invalid Date-Input ! (7/1/2024)"}},
};

class CommandLine : public testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() { tree = std::make_unique<Tree>(true); }
  static void TearDownTestSuite() { tree.reset(); }
  static std::unique_ptr<Tree> tree;
};
std::unique_ptr<Tree> CommandLine::tree;

class GermanCommandLine : public testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() { tree = std::make_unique<Tree>(false); }
  static void TearDownTestSuite() { tree.reset(); }
  static std::unique_ptr<Tree> tree;
};
std::unique_ptr<Tree> GermanCommandLine::tree;

bool IsHeldOrReadOnly(const std::string& name) { return name == Held || name == ReadOnly; }

std::vector<std::string> Expanded(const Tree& tree, const std::vector<std::string>& lines) {
  std::vector<std::string> result;
  for (const std::string& line : lines) result.push_back(tree.Expand(line));
  return result;
}

// Local minus UTC now, in ticks.
Ticks TodaysOffset() {
  TIME_ZONE_INFORMATION zone;
  const DWORD kind = GetTimeZoneInformation(&zone);
  const LONG bias = zone.Bias + (kind == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : zone.StandardBias);
  return -bias * Minute;
}

void CheckCase(const Tree& t, const Case& c) {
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

  for (const std::string& name : TreeFiles) {
    const Times now = TimesOf(t / name);
    const Times& old = before.at(name);
    if (std::find(c.Changed.begin(), c.Changed.end(), name) == c.Changed.end()) {
      EXPECT_TRUE(now.LastWrite == old.LastWrite && now.LastAccess == old.LastAccess && now.Creation == old.Creation)
          << name << " kept its times";
      continue;
    }
    const Ticks written = TicksOf(now.LastWrite);
    Ticks expected = c.Expected;
    if (c.NewStamp == Stamp::Shifted) expected += TicksOf(old.LastWrite);
    if (c.NewStamp == Stamp::TodaysOffset) expected -= TodaysOffset();
    if (c.NewStamp == Stamp::Now) {
      // The clock as the program read it, to the millisecond.
      EXPECT_GE(written, TicksOf(start) - 20'000) << name;
      EXPECT_LE(written, TicksOf(end)) << name;
      expected = written;
    } else if (c.Set & Write) {
      EXPECT_EQ(written, expected) << name;
    } else {
      EXPECT_TRUE(now.LastWrite == old.LastWrite) << name << " kept its write time";
    }
    if (c.Set & Access) {
      EXPECT_EQ(TicksOf(now.LastAccess), expected) << name;
    } else {
      EXPECT_TRUE(now.LastAccess == old.LastAccess) << name << " kept its access time";
    }
  }
}

TEST_P(CommandLine, StatusLinesAndTimes) { CheckCase(*tree, GetParam()); }
TEST_P(GermanCommandLine, StatusLinesAndTimes) { CheckCase(*tree, GetParam()); }

// The rows' expected times are Berlin's: the entries run under TZ=Europe/Berlin, which Wine follows.
TEST(Zone, IsCentralEurope) {
  TIME_ZONE_INFORMATION zone;
  GetTimeZoneInformation(&zone);
  EXPECT_EQ(zone.Bias, -60);
  EXPECT_EQ(zone.DaylightBias, -60);
}

// A folder of pictures and a movie: each gets the time it carries, through the run's handle,
// and keeps its access time; a file that carries none keeps its times, and says why.
TEST(FileDates, EachFileTheTimeItCarries) {
  TempDir dir;
  Sentinels sentinels(dir.Path());
  const std::string media = BesideTest("media\\");
  const struct {
    const char* Fixture;
    const char* Name;
    std::optional<Ticks> Written;
  } files[] = {
      {"offset.jpg", "beach.jpg", Utc(2019, 8, 14, 9, 12, 31, Second / 4)},
      {"keyed.mov", "clip.mov", Utc(2019, 8, 14, 9, 12, 31)},
      {"header.mp4", "clip.mp4", Utc(2019, 8, 14, 9, 12, 31)},
      {"plain.jpg", "IMG_20240201_210506.jpg", Utc(2024, 2, 1, 20, 5, 6)},
      {"nodate.jpg", "scan.jpg", std::nullopt},
  };
  std::map<std::string, Times> before;
  for (const auto& f : files) {
    ASSERT_TRUE(CopyFileW(Widen(media + f.Fixture).c_str(), Widen(dir / f.Name).c_str(), TRUE)) << media + f.Fixture;
    SetTimes(dir / f.Name, OldTimes);
    before[f.Name] = TimesOf(dir / f.Name);
  }
  const Outcome listed = RunProgram("/L /F:taken,name /W:*.jpg \"" + dir.Path() + "\"", dir.Path());
  EXPECT_EQ(listed.Status, 1u);
  const std::string beach = "Would change: " + (dir / "beach.jpg") + " (taken 2019-08-14T11:12:31.25+02:00; write ";
  EXPECT_NE(listed.Out.find(beach), std::string::npos) << listed.Out;
  const Outcome outcome = RunProgram("/N /F:taken,name \"" + dir.Path() + "\"", dir.Path());
  EXPECT_EQ(outcome.Status, 1u);
  EXPECT_EQ(LinesOf(outcome.Out), (std::vector<std::string>{
                                      "Not changed: " + (dir / "scan.jpg") + " (no date taken in it, none in its name)",
                                      "Warning: File(s) in " + dir.Path() + " updated !", "",
                                      "1 file(s) could not be changed.",
                                      "Counts: 4 file(s) changed, 1 not changed, 0 directories not searched."}))
      << outcome.Out;
  for (const auto& f : files) {
    const Times now = TimesOf(dir / f.Name);
    const Times& old = before.at(f.Name);
    EXPECT_EQ(TicksOf(now.LastWrite), f.Written.value_or(TicksOf(old.LastWrite))) << f.Name;
    EXPECT_TRUE(now.LastAccess == old.LastAccess) << f.Name << " kept its access time";
  }
  EXPECT_EQ(sentinels.Moved(), "");
}

// Reading a picture leaves its access time where it was: on a copy's times (access = write,
// which a read under Wine on Linux moves) and on a tree read since (access newer, which it
// does not); with /A the access time is the new one. A picture without a date keeps it too.
TEST(FileDates, ReadingLeavesTheAccessTime) {
  const std::string media = BesideTest("media\\");
  const Ticks taken = Utc(2019, 8, 14, 9, 12, 31, Second / 4);
  const struct {
    const char* Name;
    bool ReadSince;
    const char* Switches;
    bool SetsAccess;
  } cases[] = {{"copied", false, "/F:taken", false}, {"read since", true, "/F:taken", false},
               {"copied, /A", false, "/F:taken /A", true}, {"read since, /A", true, "/F:taken /A", true}};
  for (const auto& c : cases) {
    TempDir dir;
    Sentinels sentinels(dir.Path());
    const Times copy{UtcFileTime(2024, 11, 2, 10), UtcFileTime(2024, 11, 2, 10), UtcFileTime(2024, 11, 2, 10)};
    std::map<std::string, Times> before;
    for (const char* fixture : {"offset.jpg", "nodate.jpg"}) {
      ASSERT_TRUE(CopyFileW(Widen(media + fixture).c_str(), Widen(dir / fixture).c_str(), TRUE)) << fixture;
      SetTimes(dir / fixture, copy);
      if (c.ReadSince) {
        // Past the platform's clock step, so that the read's time is newer than the set's.
        Sleep(30);
        const HANDLE file = CreateFileW(Widen(dir / fixture).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        char byte;
        DWORD read = 0;
        EXPECT_TRUE(ReadFile(file, &byte, 1, &read, nullptr));
        CloseHandle(file);
      }
      before[fixture] = TimesOf(dir / fixture);
    }
    const Outcome outcome = RunProgram(std::string("/N ") + c.Switches + " \"" + dir.Path() + "\"", dir.Path());
    EXPECT_EQ(outcome.Status, 1u) << c.Name << outcome.Out;
    const Times picture = TimesOf(dir / "offset.jpg");
    EXPECT_EQ(TicksOf(picture.LastWrite), taken) << c.Name;
    EXPECT_EQ(TicksOf(picture.LastAccess), c.SetsAccess ? taken : TicksOf(before["offset.jpg"].LastAccess)) << c.Name;
    EXPECT_TRUE(TimesOf(dir / "nodate.jpg").LastAccess == before["nodate.jpg"].LastAccess) << c.Name;
    EXPECT_EQ(sentinels.Moved(), "") << c.Name;
  }
}

// An export's pictures and an editor's raws: each gets the date its sidecar keeps, found by the
// export's names and the editors'; the sidecars keep their access times; a picture without one
// keeps its times and says why.
TEST(Sidecars, EachPictureTheDateItsSidecarKeeps) {
  TempDir dir;
  Sentinels sentinels(dir.Path());
  const std::string fixtures = BesideTest("sidecars\\");
  const struct {
    const char* Picture;
    const char* Fixture;
    const char* Sidecar;
    std::optional<Ticks> Written;
  } files[] = {
      {"IMG_0001.jpg", "taken.json", "IMG_0001.jpg.supplemental-metadata.json", Utc(2019, 8, 14, 11, 12, 31)},
      {"IMG_0001-edited.jpg", nullptr, nullptr, Utc(2019, 8, 14, 11, 12, 31)},
      {"scan(1).jpg", "created.json", "scan.jpg(1).json", Utc(2010, 1, 1, 0)},
      {"DSC_0002.NEF", "elements.xmp", "DSC_0002.xmp", Utc(2019, 8, 14, 9, 12, 31, Second / 4)},
      {"DSC_0003.tif", "attributes.xmp", "DSC_0003.tif.xmp", Utc(2018, 2, 3, 4, 5, 6)},
      {"old.jpg", "created.xmp", "old.jpg.xmp", Utc(2017, 6, 1, 10)},
      {"lonely.jpg", nullptr, nullptr, std::nullopt},
  };
  std::map<std::string, Times> before;
  for (const auto& f : files) {
    MakeFile(dir / f.Picture);
    SetTimes(dir / f.Picture, OldTimes);
    before[f.Picture] = TimesOf(dir / f.Picture);
    if (f.Fixture) {
      ASSERT_TRUE(CopyFileW(Widen(fixtures + f.Fixture).c_str(), Widen(dir / f.Sidecar).c_str(), TRUE)) << f.Fixture;
      SetTimes(dir / f.Sidecar, OldTimes);
      before[f.Sidecar] = TimesOf(dir / f.Sidecar);
    }
  }
  const Outcome outcome = RunProgram("/N /F:sidecar /X:*.json;*.xmp \"" + dir.Path() + "\"", dir.Path());
  EXPECT_EQ(outcome.Status, 1u) << outcome.Out << outcome.Err;
  EXPECT_NE(outcome.Out.find("Not changed: " + (dir / "lonely.jpg") + " (no sidecar)"), std::string::npos) << outcome.Out;
  for (const auto& f : files) {
    EXPECT_EQ(TicksOf(TimesOf(dir / f.Picture).LastWrite), f.Written.value_or(TicksOf(before.at(f.Picture).LastWrite)))
        << f.Picture;
    if (f.Sidecar) {
      EXPECT_TRUE(TimesOf(dir / f.Sidecar).LastAccess == before.at(f.Sidecar).LastAccess) << f.Sidecar;
    }
  }
  EXPECT_EQ(sentinels.Moved(), "");
}

// The camera's clock: a shift on the date taken, an offset from GPS's time, a movie header
// read as local time, in one run.
TEST(FileDates, TheCamerasClockPutRight) {
  TempDir dir;
  Sentinels sentinels(dir.Path());
  const std::string media = BesideTest("media\\");
  const struct {
    const char* Fixture;
    const char* Name;
    Ticks Written;
  } files[] = {
      {"offset.jpg", "DSC00042.JPG", Utc(2019, 8, 14, 10, 12, 31, Second / 4)},
      {"gps.jpg", "PHONE_0001.jpg", Utc(2019, 8, 14, 10, 12, 31)},
      {"header.mp4", "MVI_0003.MP4", Utc(2019, 8, 14, 8, 12, 31)},
  };
  for (const auto& f : files) {
    ASSERT_TRUE(CopyFileW(Widen(media + f.Fixture).c_str(), Widen(dir / f.Name).c_str(), TRUE)) << f.Fixture;
    SetTimes(dir / f.Name, OldTimes);
  }
  const Outcome outcome = RunProgram("/N /F:taken:local /O:+1h \"" + dir.Path() + "\"", dir.Path());
  EXPECT_EQ(outcome.Status, 0u) << outcome.Out << outcome.Err;
  for (const auto& f : files) EXPECT_EQ(TicksOf(TimesOf(dir / f.Name).LastWrite), f.Written) << f.Name;
  EXPECT_EQ(sentinels.Moved(), "");
}

const auto CaseName = [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.Name); };
INSTANTIATE_TEST_SUITE_P(Chroncl, CommandLine, testing::ValuesIn(Cases), CaseName);
INSTANTIATE_TEST_SUITE_P(German, GermanCommandLine, testing::ValuesIn(GermanCases), CaseName);

}  // namespace
}  // namespace chronoset::wine
