// A saved record of times read back: the report's CSV and JSON Lines, its version checked, a
// damaged row named by its line and passed over, the rest matched as another tree's entries.
#include <gtest/gtest.h>

#include "MemoryFileServices.h"
#include "console/CounterpartSource.h"
#include "console/Report.h"
#include "engine/TimeRecord.h"

namespace chronoset {
namespace {

constexpr const char* Header =
    "version,path,relative,kind,outcome,code,reason,source,old_write,old_creation,old_access,new_write,new_creation,"
    "new_access";

std::int64_t Ticks(const FILETIME& t) { return static_cast<std::int64_t>((std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime); }

// 2024-02-01T21:05:06.1234567Z, and a second later.
constexpr std::int64_t Write = 133512951061234567, Later = Write + 10'000'000;

TEST(RecordTime, ReadsTheReportsFormOnly) {
  const struct {
    const char* Text;
    std::optional<std::int64_t> Ticks;
  } cases[] = {
      {"2024-02-01T21:05:06.1234567Z", Write},
      {"2024-02-01T21:05:07Z", Later - 1'234'567},
      {"1601-01-01T00:00:00.0000001Z", 1},
      {"+30827-12-31T23:59:59.9999999Z", 0x7FFF35F4F06C7FFF},
      {"+30828-01-01T00:00:00.0000000Z", std::nullopt},
      {"+12023-01-01T00:00:00Z", 3'288'865'248'000'000'000},
      {"1601-01-01T00:00:00.0000000Z", std::nullopt},
      {"2024-02-01T21:05:06.123Z", std::nullopt},
      {"2024-02-01T21:05:06.1234567", std::nullopt},
      {"2024-02-01T21:05:06.1234567+01:00", std::nullopt},
      {"2024-02-30T21:05:06Z", std::nullopt},
      {"2024-02-01T24:00:00Z", std::nullopt},
      {"2024-2-01T21:05:06Z", std::nullopt},
      {"+2024-02-01T21:05:06Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadRecordTime(c.Text), c.Ticks) << c.Text;
}

TEST(CsvRow, QuotingAsRfc4180HasIt) {
  const struct {
    std::string Text;
    std::vector<std::string> Fields;
    bool Damaged;
    std::size_t Next;  // where the next row starts
  } cases[] = {
      {"a,b,c\r\nnext", {"a", "b", "c"}, false, 7},
      {"a,,\nnext", {"a", "", ""}, false, 4},
      {"\"x, \"\"y\"\"\",z\r\n", {"x, \"y\"", "z"}, false, 14},
      {"\"two\r\nlines\",z\r\nnext", {"two\r\nlines", "z"}, false, 16},
      {"last", {"last"}, false, 4},
      {"a\"b,c\nnext", {}, true, 6},
      {"\"a\"b,c\nnext", {}, true, 7},
      {"\"cut,c\nnext", {}, true, 7},
  };
  for (const auto& c : cases) {
    std::size_t pos = 0;
    const CsvRow row = ReadCsvRow(c.Text, pos);
    EXPECT_EQ(row.Fields, c.Fields) << c.Text;
    EXPECT_EQ(row.Damaged, c.Damaged) << c.Text;
    EXPECT_EQ(pos, c.Next) << c.Text;
  }
  // A row past its bounds is damage, not memory.
  std::size_t pos = 0;
  EXPECT_TRUE(ReadCsvRow(std::string(100, ','), pos).Damaged);
  pos = 0;
  EXPECT_TRUE(ReadCsvRow(std::string(MaxCsvFieldBytes + 1, 'x'), pos).Damaged);
}

TEST(Record, CsvRowsBecomeEntriesAndDamageIsNamedByItsLine) {
  const std::string text = std::string("\xEF\xBB\xBF") + Header + "\r\n" +
      "1,S:\\T\\,.,directory,listed,0,,typed,2024-02-01T21:05:07.1234567Z,,,,,\r\n"
      "1,\"S:\\T\\a, \"\"b\"\".txt\",\"a, \"\"b\"\".txt\",file,listed,0,,typed,2024-02-01T21:05:06.1234567Z,"
      "2024-02-01T21:05:07.1234567Z,,,,\r\n"
      "2,S:\\T\\v2.txt,v2.txt,file,listed,0,,typed,2024-02-01T21:05:06.1234567Z,,,,,\r\n"
      "1,\"S:\\T\\cut.txt,cut.txt,file\r\n"
      "1,S:\\T\\bad.txt,bad.txt,file,listed,0,,typed,yesterday,,,,,\r\n"
      "1,S:\\T\\sub\\c.txt,sub\\c.txt,file,listed,0,,typed,2024-02-01T21:05:06.1234567Z,,,,,\n"
      "1,S:\\T\\few.txt,few.txt,file\r\n";
  const RecordReading reading = ReadTimeRecord(text, RecordFormat::Csv);
  ASSERT_TRUE(reading.Entries) << reading.Refused;
  EXPECT_EQ(reading.PassedOver, (std::vector<std::string>{
                                    "line 4: version 2, not 1",
                                    "line 5: not a row of the report's columns",
                                    "line 6: a time is not one (yesterday)",
                                    "line 8: not a row of the report's columns",
                                }));
  EXPECT_EQ(reading.Entries->Size(), 3u);
  const CounterpartMatch root = reading.Entries->Match(".", true);
  ASSERT_TRUE(root.Times);
  EXPECT_EQ(Ticks(root.Times->LastWrite), Later);
  EXPECT_EQ(root.Times->Creation, FILETIME{});
  const CounterpartMatch quoted = reading.Entries->Match("a, \"b\".txt", false);
  ASSERT_TRUE(quoted.Times);
  EXPECT_EQ(Ticks(quoted.Times->LastWrite), Write);
  EXPECT_EQ(Ticks(quoted.Times->Creation), Later);
  EXPECT_TRUE(reading.Entries->Match("c.txt", false).Times) << "the same name, elsewhere";
}

TEST(Record, JsonLinesRowsBecomeEntriesAndDamageIsNamedByItsLine) {
  const std::string text =
      "{\"version\":1,\"path\":\"S:\\\\T\\\\a.txt\",\"relative\":\"a.txt\",\"kind\":\"file\",\"outcome\":\"listed\","
      "\"code\":0,\"reason\":\"\",\"source\":\"typed\",\"old_write\":\"2024-02-01T21:05:06.1234567Z\","
      "\"old_creation\":null,\"old_access\":\"2024-02-01T21:05:07.1234567Z\",\"new_write\":null,"
      "\"new_creation\":null,\"new_access\":null}\r\n"
      "\n"
      "{\"version\":2,\"relative\":\"v2.txt\",\"kind\":\"file\"}\n"
      "{\"version\":1,\"relative\":\"x.txt\",\"kind\":\"file\",\"old_write\":7,\"old_creation\":null,"
      "\"old_access\":null}\n"
      "{\"version\":1,\"relative\":\"x.txt\",\n"
      "[1,2]\n"
      "{\"version\":1,\"relative\":\"\\\\lead.txt\",\"kind\":\"file\",\"old_write\":null,\"old_creation\":null,"
      "\"old_access\":null}\n";
  const RecordReading reading = ReadTimeRecord(text, RecordFormat::JsonLines);
  ASSERT_TRUE(reading.Entries);
  EXPECT_EQ(reading.PassedOver, (std::vector<std::string>{
                                    "line 3: version 2, not 1",
                                    "line 4: a key is missing or not of its type",
                                    "line 5: not a JSON object",
                                    "line 6: not a JSON object",
                                    "line 7: its relative path is not one (\\lead.txt)",
                                }));
  const CounterpartMatch a = reading.Entries->Match("a.txt", false);
  ASSERT_TRUE(a.Times);
  EXPECT_EQ(Ticks(a.Times->LastWrite), Write);
  EXPECT_EQ(Ticks(a.Times->LastAccess), Later);
}

TEST(Record, AnotherHeaderIsRefusedWhole) {
  for (const char* text : {"path,relative\r\n1,2\r\n", "", "\"version"}) {
    const RecordReading reading = ReadTimeRecord(text, RecordFormat::Csv);
    EXPECT_FALSE(reading.Entries) << text;
    EXPECT_EQ(reading.Refused, "its first line is not the header of a report") << text;
  }
}

TEST(Record, TheConsoleSaysWhereATimeCameFromAndWhichRowsItPassedOver) {
  const auto reason = [](int code) { return "code " + std::to_string(code); };
  const console::RecordFileReader read = [](const std::string& path) -> std::variant<std::string, int> {
    if (path != "C:\\times.csv") return 2;
    return std::string(Header) + "\r\n1,C:\\T\\a.txt,a.txt,file,listed,0,,typed,2024-02-01T21:05:06.1234567Z,,,,,\r\n" +
           "3,C:\\T\\b.txt,b.txt,file\r\n";
  };
  EXPECT_TRUE(console::IsRecordPath("C:\\times.CSV"));
  EXPECT_TRUE(console::IsRecordPath("times.jsonl"));
  EXPECT_FALSE(console::IsRecordPath("C:\\x.csv\\tree"));
  auto refused = console::LoadRecord("C:\\none.csv", read, reason);
  ASSERT_TRUE(std::holds_alternative<console::Refusal>(refused));
  EXPECT_EQ(std::get<console::Refusal>(refused).Lines,
            (std::vector<std::string>{"Invalid Record-Input ! (C:\\none.csv)", "code 2"}));
  auto loaded = console::LoadRecord("C:\\times.csv", read, reason);
  ASSERT_TRUE(std::holds_alternative<console::LoadedRecord>(loaded));
  console::LoadedRecord& record = std::get<console::LoadedRecord>(loaded);
  EXPECT_EQ(record.Notes, std::vector<std::string>{"Note: C:\\times.csv line 3: version 3, not 1; passed over."});
  console::TimePlan plan;
  const console::CounterpartSource source(plan, std::move(record.Entries), true);
  TSearchRec entry;
  entry.Name = "a.txt";
  const console::SourcedTimes times = source.For("D:\\Elsewhere", "D:\\Elsewhere\\Sub\\a.txt", entry);
  ASSERT_TRUE(times.Times.LastWrite);
  EXPECT_EQ(Ticks(*times.Times.LastWrite), Write);
  EXPECT_EQ(times.Source, "recorded, same name: a.txt");
}

// What the run's report writes, this reads back: every row's relative path, kind and old times,
// names that need quoting and years past 9999 included, in both formats.
TEST(Record, TheRunsReportReadsBack) {
  struct StringSink : console::ReportSink {
    std::string Text;
    void Write(std::string_view bytes) override { Text += bytes; }
  };
  const FILETIME far{0xFFFFFFFF, 0x7FFF0000};
  const struct {
    std::string Relative;
    bool Directory;
    std::optional<FILETIME> Write, Creation, Access;
  } rows[] = {
      {".", true, FILETIME{1, 0x01D00000}, std::nullopt, std::nullopt},
      {"a, \"quoted\".txt", false, FILETIME{2, 0x01D00000}, FILETIME{3, 0x01D00000}, FILETIME{4, 0x01D00000}},
      {"Käse\\日本.jpg", false, far, std::nullopt, FILETIME{5, 0x01D00000}},
  };
  for (const auto format : {console::ReportFormat::Csv, console::ReportFormat::JsonLines}) {
    StringSink sink;
    {
      console::RunReport report(sink, format, [](int code) { return std::to_string(code); });
      for (const auto& row : rows) {
        const std::string path = "S:\\T\\" + row.Relative;
        report.Write({path, row.Relative, row.Directory, "listed", 0, "", "typed", row.Write, row.Creation, row.Access,
                      std::nullopt, std::nullopt, std::nullopt});
      }
      report.Finish();
    }
    const RecordReading reading =
        ReadTimeRecord(sink.Text, format == console::ReportFormat::Csv ? RecordFormat::Csv : RecordFormat::JsonLines);
    ASSERT_TRUE(reading.Entries) << reading.Refused << sink.Text;
    EXPECT_TRUE(reading.PassedOver.empty()) << reading.PassedOver.front();
    EXPECT_EQ(reading.Entries->Size(), std::size(rows));
    for (const auto& row : rows) {
      const CounterpartMatch match = reading.Entries->Match(row.Relative, row.Directory);
      ASSERT_TRUE(match.Times) << row.Relative << ": " << match.Text;
      EXPECT_EQ(match.How, MatchedBy::SamePath);
      EXPECT_EQ(match.Times->LastWrite, row.Write.value_or(FILETIME{})) << row.Relative;
      EXPECT_EQ(match.Times->Creation, row.Creation.value_or(FILETIME{})) << row.Relative;
      EXPECT_EQ(match.Times->LastAccess, row.Access.value_or(FILETIME{})) << row.Relative;
    }
  }
}

}  // namespace
}  // namespace chronoset
