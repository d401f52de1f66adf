// The run's events in their order, and the report's records made of them.
#include <gtest/gtest.h>

#include <sstream>

#include "FakeLocaleClock.h"
#include "MemoryFileServices.h"
#include "TestSettings.h"
#include "console/Report.h"
#include "editions/Editions.h"
#include "engine/ChangeRun.h"
#include "engine/Journal.h"

namespace chronoset {
namespace {

using fakes::FileTimes;
using fakes::MemoryFileServices;

const FileTimes OldTimes{{1, 1}, {2, 2}, {3, 3}};
const FILETIME Given{0x2a, 0x1d9};

std::string Ft(const std::optional<FILETIME>& time) { return time ? journal::FormatTime(*time) : "-"; }

// Every event as one line.
class Trace : public RunEvents {
 public:
  std::vector<std::string> Lines;
  void InputRefused(Input input, const std::string& text, const std::string& message) override {
    Lines.push_back("refused " + std::to_string(static_cast<int>(input)) + " " + text + " " + message);
  }
  void RunStarted(const std::string& path, bool listOnly) override {
    Lines.push_back(std::string(listOnly ? "list " : "change ") + path);
  }
  void Progress(std::int32_t done, std::int32_t count, std::int32_t changed) override {
    Lines.push_back("progress " + std::to_string(done) + "/" + std::to_string(count) + " " + std::to_string(changed));
  }
  void EntryDone(const DoneEntry& e) override {
    static const char* outcomes[] = {"changed", "listed", "not-changed", "other-name"};
    Lines.push_back("entry " + e.Path + (e.Directory ? " dir " : " file ") + outcomes[static_cast<int>(e.Result)] +
                    " " + std::to_string(e.Code) + " before " + Ft(e.Before.LastWriteTime) + " planned " +
                    Ft(e.Planned.LastWrite) + " stored " + Ft(e.Stored.LastWrite) + " " + std::string(e.Planned.Source));
  }
  void DirectoryNotSearched(const std::string& directory, int code) override {
    Lines.push_back("not searched " + directory + " " + std::to_string(code));
  }
  void DirectoryCapReached(const std::string& path) override { Lines.push_back("cap " + path); }
  void RunEnded(const std::string& path, const RunCounts& c) override {
    Lines.push_back("ended " + path + " " + std::to_string(c.Changed) + "/" + std::to_string(c.Unchanged) + "/" +
                    std::to_string(c.UnsearchedDirs));
  }
};

struct EventRun {
  MemoryFileServices Files;
  Trace Events;
  fakes::FakeLocaleClock Clock;
  DateTimeSettings Settings = fakes::SettingsA();
  DateTimeText<Edition32> Text{Settings, Clock};
  ChangeRun<Edition32> Run{Files, Events, Text};
  RunInput Input{"1.2.2024", "21:05:06", "C:\\DATA", "*.*", true};

  EventRun() {
    Files.AddFile("C:\\DATA\\a.txt", Attr::Archive, OldTimes);
    Files.AddFile("C:\\DATA\\SUB\\ro.txt", Attr::ReadOnly, OldTimes);
  }
  void Exact() {
    Run.ExactTimes = [](const TSearchRec&, HFile) {
      NewTimes times;
      times.LastWrite = Given;
      times.Source = "shift";
      return times;
    };
  }
};

TEST(RunEvents, AChangeAndAListingTellEachEntryWithItsTimesInOrder) {
  for (const bool listOnly : {false, true}) {
    SCOPED_TRACE(listOnly);
    EventRun r;
    r.Exact();
    r.Run.ListOnly = listOnly;
    r.Run.BtnChangeClick(r.Input);
    const std::string old = journal::FormatTime(OldTimes.LastWrite), given = journal::FormatTime(Given);
    EXPECT_EQ(r.Events.Lines,
              (std::vector<std::string>{
                  // The exact times go in one batch across directories.
                  std::string(listOnly ? "list" : "change") + " C:\\DATA", "progress 0/2 0", "progress 1/2 0",
                  "entry C:\\DATA\\a.txt file " + std::string(listOnly ? "listed" : "changed") + " 0 before " + old +
                      " planned " + given + " stored " + given + " shift",
                  "entry C:\\DATA\\SUB\\ro.txt file not-changed 5 before " + old + " planned - stored - ",
                  "progress 2/2 1", "ended C:\\DATA 1/1/0"}));
    EXPECT_EQ(r.Files.TimesOf("C:\\DATA\\a.txt").LastWrite == Given, !listOnly);
  }
}

TEST(RunEvents, ARefusalIsTheOnlyEventAndTheWindowsRuleTellsItsTypedTime) {
  EventRun r;
  r.Input.PathText = "C:\\NOWHERE";
  r.Run.BtnChangeClick(r.Input);
  EXPECT_EQ(r.Events.Lines, std::vector<std::string>{"refused 2 C:\\NOWHERE Invalid Path-Input !"});

  // The front that gives exact times has checked its own: the texts are not read.
  EventRun exact;
  exact.Exact();
  exact.Input.DateText = "31.12.1979";
  exact.Run.BtnChangeClick(exact.Input);
  EXPECT_EQ(exact.Events.Lines.back(), "ended C:\\DATA 1/1/0");

  EventRun windows;
  windows.Input.DateText = "31.12.1979";
  windows.Run.BtnChangeClick(windows.Input);
  EXPECT_EQ(windows.Events.Lines,
            std::vector<std::string>{"refused 0 31.12.1979 Invalid Date-Input !\rYears from 1980 to 2099 only."});
  windows.Input.DateText = "1.2.2024";
  windows.Run.BtnChangeClick(windows.Input);
  const std::string stamp = journal::FormatTime(windows.Files.TimesOf("C:\\DATA\\a.txt").LastWrite);
  EXPECT_EQ(windows.Events.Lines[3], "entry C:\\DATA\\a.txt file changed 0 before " +
                                         journal::FormatTime(OldTimes.LastWrite) + " planned " + stamp + " stored " +
                                         stamp + " typed");
}

TEST(RunEvents, TheWindowsCapComesBeforeAnyEntry) {
  EventRun r;
  for (int i = 1; i <= DirTableLimit; ++i) r.Files.AddDir("C:\\DATA\\D" + std::to_string(i));
  r.Run.BtnChangeClick(r.Input);
  ASSERT_GE(r.Events.Lines.size(), 3u);
  EXPECT_EQ(r.Events.Lines[0], "change C:\\DATA");
  EXPECT_EQ(r.Events.Lines[1], "cap C:\\DATA");
  EXPECT_EQ(r.Events.Lines[2], "progress 0/15000 0");
  EXPECT_TRUE(r.Events.Lines.back().starts_with("ended C:\\DATA ")) << r.Events.Lines.back();
}

// The report: what a run's events say, record by record, in either format.
class StringSink : public console::ReportSink {
 public:
  std::string Text;
  int Flushes = 0;
  void Write(std::string_view bytes) override { Text += bytes; }
  void Flush() override { ++Flushes; }
};

std::vector<std::string> Lines(const std::string& text, const char* end) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, next; at < text.size(); at = next + std::string_view(end).size()) {
    next = text.find(end, at);
    if (next == std::string::npos) next = text.size();
    lines.push_back(text.substr(at, next - at));
  }
  return lines;
}

TEST(RunReport, RecordsEveryEntryAsTheEventsTellIt) {
  const std::string old = journal::FormatTime(OldTimes.LastWrite), creation = journal::FormatTime(OldTimes.Creation),
                    access = journal::FormatTime(OldTimes.LastAccess), given = journal::FormatTime(Given);
  for (const auto format : {console::ReportFormat::Csv, console::ReportFormat::JsonLines}) {
    EventRun r;
    r.Exact();
    r.Files.AddFile("C:\\DATA\\SUB\\q\"u,o\nte.txt", Attr::Archive, OldTimes);
    StringSink sink;
    console::RunReport report(sink, format, [](int code) { return "reason " + std::to_string(code); });
    BothEvents both(r.Events, report);
    ChangeRun<Edition32> run(r.Files, both, r.Text);
    run.ExactTimes = r.Run.ExactTimes;
    run.BtnChangeClick(r.Input);
    report.Finish();
    EXPECT_EQ(sink.Flushes, 1);
    if (format == console::ReportFormat::Csv) {
      EXPECT_EQ(Lines(sink.Text, "\r\n"),
                (std::vector<std::string>{
                    "\xEF\xBB\xBFversion,path,relative,kind,outcome,code,reason,source,old_write,old_creation,"
                    "old_access,new_write,new_creation,new_access",
                    "1,C:\\DATA\\a.txt,a.txt,file,changed,0,,shift," + old + "," + creation + "," + access + "," + given +
                        ",,",
                    "1,C:\\DATA\\SUB\\ro.txt,SUB\\ro.txt,file,not-changed,5,reason 5,," + old + "," + creation + "," +
                        access + ",,,",
                    "1,\"C:\\DATA\\SUB\\q\"\"u,o\nte.txt\",\"SUB\\q\"\"u,o\nte.txt\",file,changed,0,,shift," + old + "," +
                        creation + "," + access + "," + given + ",,",
                }));
    } else {
      const std::vector<std::string> lines = Lines(sink.Text, "\n");
      ASSERT_EQ(lines.size(), 3u);
      EXPECT_EQ(lines[1], "{\"version\":1,\"path\":\"C:\\\\DATA\\\\SUB\\\\ro.txt\",\"relative\":\"SUB\\\\ro.txt\","
                          "\"kind\":\"file\",\"outcome\":\"not-changed\",\"code\":5,\"reason\":\"reason 5\","
                          "\"source\":\"\",\"old_write\":\"" + old + "\",\"old_creation\":\"" + creation +
                          "\",\"old_access\":\"" + access + "\",\"new_write\":null,\"new_creation\":null,"
                          "\"new_access\":null}");
      EXPECT_EQ(lines[2], "{\"version\":1,\"path\":\"C:\\\\DATA\\\\SUB\\\\q\\\"u,o\\u000ate.txt\",\"relative\":"
                          "\"SUB\\\\q\\\"u,o\\u000ate.txt\",\"kind\":\"file\",\"outcome\":\"changed\",\"code\":0,"
                          "\"reason\":\"\",\"source\":\"shift\",\"old_write\":\"" + old + "\",\"old_creation\":\"" +
                          creation + "\",\"old_access\":\"" + access + "\",\"new_write\":\"" + given +
                          "\",\"new_creation\":null,\"new_access\":null}");
    }
  }
}

TEST(RunReport, NamesAndRelativePaths) {
  using console::ReportFormat;
  const struct {
    const char* Value;
    std::optional<ReportFormat> Format;
    const char* Path;
  } targets[] = {
      {"out.csv", ReportFormat::Csv, "out.csv"},       {"C:\\R\\OUT.JSONL", ReportFormat::JsonLines, "C:\\R\\OUT.JSONL"},
      {"jsonl:out.txt", ReportFormat::JsonLines, "out.txt"}, {"CSV:C:\\r.log", ReportFormat::Csv, "C:\\r.log"},
      {"out.txt", std::nullopt, ""},                    {"csv:", std::nullopt, ""},
  };
  for (const auto& t : targets) {
    const auto target = console::ReportTargetOf(t.Value);
    ASSERT_EQ(target.has_value(), t.Format.has_value()) << t.Value;
    if (target) {
      EXPECT_EQ(target->Format, *t.Format) << t.Value;
      EXPECT_EQ(target->Path, t.Path) << t.Value;
    }
  }
  EXPECT_EQ(console::RelativePath("C:\\DATA", "C:\\DATA\\"), ".");
  EXPECT_EQ(console::RelativePath("C:\\DATA", "C:\\DATA\\SUB\\"), "SUB");
  EXPECT_EQ(console::RelativePath("C:\\", "C:\\SUB\\a.txt"), "SUB\\a.txt");
  EXPECT_EQ(console::RelativePath("C:\\DATA", "C:\\DATAX\\a.txt"), "C:\\DATAX\\a.txt");
}

}  // namespace
}  // namespace chronoset

namespace chronoset {
namespace {

// A restore's records: what the run had set, and what goes back, for the times it set.
TEST(RunReport, RecordsARestoreFromTheJournalsEntries) {
  StringSink sink;
  console::RunReport report(sink, console::ReportFormat::Csv, [](int code) { return "reason " + std::to_string(code); });
  report.SetRoot("C:\\DATA");
  journal::JournalLine line;
  line.Entry = journal::JournalEntry{"C:\\DATA\\SUB\\", OldTimes.Creation, OldTimes.LastAccess, OldTimes.LastWrite, {}};
  line.Entry->Set.LastWrite = Given;
  const std::string old = journal::FormatTime(OldTimes.LastWrite), given = journal::FormatTime(Given);
  report.Restore({line, journal::Outcome::Restored});
  report.Restore({line, journal::Outcome::ChangedSinceRun});
  report.Restore({line, journal::Outcome::Failed, 32});
  journal::JournalLine damaged;
  damaged.Damage = "no tab";
  report.Restore({damaged, journal::Outcome::Damaged});
  report.Finish();
  const std::vector<std::string> lines = Lines(sink.Text, "\r\n");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{
                "1,C:\\DATA\\SUB\\,SUB,directory,restored,0,,journal," + given + ",,," + old + ",,",
                "1,C:\\DATA\\SUB\\,SUB,directory,left-alone,1903,changed since the run,journal," + given + ",,,,,",
                "1,C:\\DATA\\SUB\\,SUB,directory,not-restored,32,reason 32,journal," + given + ",,,,,",
            }));
}

}  // namespace
}  // namespace chronoset
