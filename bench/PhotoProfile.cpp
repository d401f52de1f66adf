// Where a console run's time goes on a tree of pictures: the run CHRONCL makes (its switches,
// time source, view and journal) over file services that time each call they pass on. Not a
// test: run by bench/run-photo-bench --profile.
// Usage: chronoset_photo_profile DIR [SWITCH...]   (default: /F:taken)
#include <windows.h>
// The engine's names, not the platform's A/W macros.
#undef GetDriveType

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "console/ConsoleJournal.h"
#include "console/ConsoleView.h"
#include "console/SelectionPlan.h"
#include "console/Switches.h"
#include "console/TimePlan.h"
#include "console/TimeSource.h"
#include "console/Win32Zone.h"
#include "editions/Editions.h"
#include "engine/win32/Win32FileServices.h"
#include "engine/win32/Win32LocaleClock.h"
#include "engine/win32/WideText.h"

namespace {

using namespace chronoset;

// Seconds from an arbitrary origin, so a single value means nothing and callers subtract two. The
// counter's frequency is read once, on the first call: at 10,000,000 ticks a second, 25,000 ticks
// apart give 0.0025 s.
double Now() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / frequency;
}

// Indexes the arrays of Clock and PhaseNames. Source must stay behind every platform phase, since
// main sums the phases below it to learn what the time source spent in calls; TimedFiles never
// books to it, main fills it in after the run.
enum Phase { List, Open, Query, Keep, Read, Set, ReadBack, Leads, Close, Source, PhaseCount };
// In the enum's order. A phase added without a name here would leave a null pointer for the
// report's %s.
const char* const PhaseNames[PhaseCount] = {
    "list the directory", "open", "query the times and identity", "ask to keep the access time", "read",
    "set the times", "read the times back", "ask where it leads (links)", "close",
    "the time source (its calls above taken out)"};

// Running totals per phase. It is a plain value, so a copy serves as a snapshot to subtract later.
struct Clock {
  double Seconds[PhaseCount] = {};
  long Calls[PhaseCount] = {};
};

// Times each call of the platform the run makes.
class TimedFiles : public win32::Win32FileServices {
 public:
  // Shared by the run and the time source, which both work through this object; main tells their
  // calls apart by differences.
  Clock Taken;

  int StartDirSearch(const std::string& pattern, std::uint32_t mask, TSearchRec& rec) override {
    // The base is named explicitly: an unqualified call would come back to this override and never
    // end. First and next entry share one phase, so its count is of searches and steps together.
    return Timed(List, [&] { return Win32FileServices::StartDirSearch(pattern, mask, rec); });
  }
  int NextDirEntry(TSearchRec& rec) override {
    return Timed(List, [&] { return Win32FileServices::NextDirEntry(rec); });
  }
  HFile OpenForUpdate(const std::string& path) override {
    return Timed(Open, [&] { return Win32FileServices::OpenForUpdate(path); });
  }
  HFile OpenForContents(const std::string& path) override {
    return Timed(Open, [&] { return Win32FileServices::OpenForContents(path); });
  }
  bool TimesAndIdentityOf(HFile handle, chronoset::FILETIME& creation, chronoset::FILETIME& lastAccess,
                          chronoset::FILETIME& lastWrite,
                          std::optional<FileIdentity>& identity) override {
    return Timed(Query, [&] {
      return Win32FileServices::TimesAndIdentityOf(handle, creation, lastAccess, lastWrite, identity);
    });
  }
  bool GetFileTime(HFile handle, chronoset::FILETIME* creation, chronoset::FILETIME* lastAccess,
                   chronoset::FILETIME* lastWrite) override {
    return Timed(ReadBack, [&] { return Win32FileServices::GetFileTime(handle, creation, lastAccess, lastWrite); });
  }
  bool SetFileTime(HFile handle, const chronoset::FILETIME* creation, const chronoset::FILETIME* lastAccess,
                   const chronoset::FILETIME* lastWrite) override {
    // An access time equal to KeepAccessTime, with neither other time given, is a request to keep
    // and not a change of times, so it gets its own phase. The null test has to come before the
    // dereference.
    const bool keep = lastAccess != nullptr && *lastAccess == KeepAccessTime && !creation && !lastWrite;
    return Timed(keep ? Keep : Set,
                 [&] { return Win32FileServices::SetFileTime(handle, creation, lastAccess, lastWrite); });
  }
  std::int64_t ReadAt(HFile handle, std::uint64_t offset, void* buffer, std::size_t size) override {
    return Timed(Read, [&] { return Win32FileServices::ReadAt(handle, offset, buffer, size); });
  }
  std::string FinalPathOfHandle(HFile handle) override {
    return Timed(Leads, [&] { return Win32FileServices::FinalPathOfHandle(handle); });
  }
  std::string FinalPathOf(const std::string& path) override {
    return Timed(Leads, [&] { return Win32FileServices::FinalPathOf(path); });
  }
  void CloseFileHandle(HFile handle) override {
    // The 0 is there because Timed holds the result in a variable, which a void call could not
    // fill.
    Timed(Close, [&] {
      Win32FileServices::CloseFileHandle(handle);
      return 0;
    });
  }

 private:
  // The result is held until the clock has been read again, so the interval covers the call alone.
  // A call that throws adds neither time nor count.
  template <class Call>
  std::invoke_result_t<Call> Timed(Phase phase, Call call) {
    const double start = Now();
    auto result = call();
    Taken.Seconds[phase] += Now() - start;
    ++Taken.Calls[phase];
    return result;
  }
};

// What a call Wine's server answers costs alone (an event's basic information): the open, a
// handle's first query, where it leads and the close each wait for one.
double RoundTripSeconds() {
  using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Without the function or the event there is nothing to measure, and the report then shows 0.0
  // us.
  if (query == nullptr || event == nullptr) return 0;
  // One call is too short to time well, so the mean of many is taken: 20 ms for all 2000 would be
  // 10 us each.
  constexpr int Calls = 2000;
  alignas(8) unsigned char information[64];
  ULONG size;
  const double start = Now();
  for (int i = 0; i < Calls; ++i) query(event, 0, information, sizeof information, &size);
  const double seconds = (Now() - start) / Calls;
  CloseHandle(event);
  return seconds;
}

}  // namespace

int main() {
  using namespace chronoset::console;
  ConsoleStream out(STD_OUTPUT_HANDLE);
  ConsoleStream err(STD_ERROR_HANDLE);
  TimedFiles files;
  std::vector<std::string> items = CommandLineItems(files.CommandLine());
  if (items.empty()) {
    err.WriteLine("usage: chronoset_photo_profile DIR [SWITCH...]");
    return 2;
  }
  // The count is tested before /Q is added, or a lone DIR would no longer be seen as alone. DIR
  // becomes DIR /F:taken /Q, while DIR /S becomes DIR /S /Q with no default time source.
  if (items.size() == 1) items.push_back("/F:taken");
  items.push_back("/Q");
  const SwitchReading reading = ReadSwitches(items);
  if (reading.Error) {
    err.WriteLine(*reading.Error);
    return 2;
  }
  const Switches& switches = reading.Value;
  win32::Win32LocaleClock clock;
  DateTimeSettings settings;
  LoadDateTimeSettings(clock, settings);
  const DateTimeText<Edition32> text(settings, clock);
  Win32ZoneRules zone;
  std::variant<TimePlan, Refusal> planned = PlanTimes(switches, text, zone, ReadReferenceTime, ReasonText);
  ::FILETIME started;
  // The platform's FILETIME and the engine's are separate types, hence the qualified names and the
  // copy field by field below.
  GetSystemTimeAsFileTime(&started);
  std::variant<Selection, Refusal> selected =
      PlanSelection(switches, zone, TicksOf(chronoset::FILETIME{started.dwLowDateTime, started.dwHighDateTime}));
  // Both plans must hold their value before the std::get calls below, which would throw on a
  // Refusal.
  if (!std::holds_alternative<TimePlan>(planned) || !std::holds_alternative<Selection>(selected)) {
    err.WriteLine("chronoset_photo_profile: the switches are refused");
    return 2;
  }
  const TimePlan& plan = std::get<TimePlan>(planned);
  ConsoleView view(switches, zone, out, err);
  ChangeRun<Edition32> run(files, view, text);
  // Points into `selected`, which therefore has to outlive the run.
  run.Select = &std::get<Selection>(selected);
  TimeSource source(plan, zone, files);
  run.ReadsContents = source.ReadsContents();
  double sourceSeconds = 0;
  long sourceCalls = 0;
  Clock inSource;
  // Wraps the time source to learn its own share. Its file calls also land in files.Taken, so the
  // growth of each phase during the call is gathered in inSource and taken out after the run.
  run.ExactTimes = [&](const TSearchRec& entry, HFile handle) {
    // Copied before the clock starts, so the copying counts towards the rest and not the source.
    const Clock before = files.Taken;
    const double start = Now();
    SourcedTimes times = source.For(entry, handle);
    sourceSeconds += Now() - start;
    ++sourceCalls;
    for (int p = 0; p < PhaseCount; ++p) inSource.Seconds[p] += files.Taken.Seconds[p] - before.Seconds[p];
    NewTimes given = std::move(times.Times);
    // Detail names where the time came from or, with no source, what was missing.
    given.Detail = times.Source.empty() ? std::move(times.Missing) : std::move(times.Source);
    return given;
  };
  ConsoleJournal journal(switches, items, run.State);
  // Opened ahead of the timed part: a refusal ends here before any file is changed, and the
  // opening is not in the total.
  if (const std::optional<std::string> refusal = journal.Open()) {
    err.WriteLine(*refusal);
    return 2;
  }
  run.Journal = journal.Journal();
  const double start = Now();
  RunInput input;
  input.PathText = switches.Directory.value_or(".");
  input.WildcardText = switches.WildcardText;
  run.BtnChangeClick(input);
  // Finishing the view and the journal belongs to the run's cost, so both come before the total is
  // taken.
  view.Finish();
  journal.Finish(run.State.ChangedCount, true, false, err);
  const double total = Now() - start;

  Clock& c = files.Taken;
  double calls = 0;
  for (int p = 0; p < Source; ++p) calls += inSource.Seconds[p];
  // Keeps the phases from overlapping: if the source took 5 ms, 4 ms of it in opens and reads,
  // those 4 stay with Open and Read and 1 ms is booked here.
  c.Seconds[Source] = sourceSeconds - calls;
  c.Calls[Source] = sourceCalls;
  const long count = run.State.ChangedCount + run.State.UnchangedCount;
  char line[200];
  // An empty tree divides by 1 instead of 0. With 4000 files, 1.2 s gives 300.0 us a file.
  std::snprintf(line, sizeof line, "%ld files, the run %.3f s in the process, %.1f us a file", count, total,
                total * 1e6 / static_cast<double>(count > 0 ? count : 1));
  out.WriteLine(line);
  double accounted = 0;
  for (int p = 0; p < PhaseCount; ++p) {
    // A phase never called has no seconds either, so skipping it leaves the sum right.
    if (c.Calls[p] == 0) continue;
    accounted += c.Seconds[p];
    std::snprintf(line, sizeof line, "%-46s %7.3f s %6.1f us a file %5.1f %% (%ld calls)", PhaseNames[p],
                  c.Seconds[p], c.Seconds[p] * 1e6 / static_cast<double>(count > 0 ? count : 1),
                  100 * c.Seconds[p] / total, c.Calls[p]);
    out.WriteLine(line);
  }
  // What no phase claimed: of 2.0 s with 1.5 s accounted for, 0.5 s or 25.0 %. Part of the cost of
  // the timing itself falls in here too.
  std::snprintf(line, sizeof line, "%-46s %7.3f s %6.1f us a file %5.1f %%", "the rest (engine, view, journal)",
                total - accounted, (total - accounted) * 1e6 / static_cast<double>(count > 0 ? count : 1),
                100 * (total - accounted) / total);
  out.WriteLine(line);
  // Measured after the total was taken, so its calls weigh on no figure above.
  std::snprintf(line, sizeof line, "%-46s %7.1f us", "a bare round trip to Wine's server, for scale", RoundTripSeconds() * 1e6);
  out.WriteLine(line);
  return 0;
}
