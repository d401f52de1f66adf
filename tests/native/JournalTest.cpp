#include <gtest/gtest.h>

#include <map>

#include <random>

#include "FakeLocaleClock.h"
#include "MemoryFileServices.h"
#include "TestSettings.h"
#include "editions/Editions.h"
#include "tests/native/ViewEvents.h"
#include "engine/Journal.h"

namespace chronoset::journal {
namespace {

using fakes::FileTimes;
using fakes::MemoryFileServices;

FILETIME T(std::uint64_t ticks) { return {static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)}; }
std::uint64_t BitsOf(const FILETIME& t) { return std::uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime; }

TEST(JournalTime, WritesAndReadsBackTheExactTicks) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "1601-01-01T00:00:00.0000000Z"},
      {119600064000000000, "1980-01-01T00:00:00.0000000Z"},
      {133537247990000000 + 9999999, "2024-02-29T23:59:59.9999999Z"},
      {133549777220000000 + 1, "2024-03-15T12:02:02.0000001Z"},
  };
  for (const auto& [ticks, text] : cases) {
    EXPECT_EQ(FormatTime(T(ticks)), text);
    const std::optional<FILETIME> back = ParseTime(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(BitsOf(*back), ticks) << text;
  }
  for (const char* bad : {"2023-02-29T00:00:00.0000000Z", "2024-13-01T00:00:00.0000000Z", "2024-01-01T24:00:00.0000000Z",
                          "2024-01-01T00:60:00.0000000Z", "1600-12-31T23:59:59.9999999Z", "2024-01-01T00:00:00.000000Z",
                          "2024-01-01 00:00:00.0000000Z", "2024-01-01T00:00:00.0000000", "+024-01-01T00:00:00.0000000Z",
                          "2024-01-01T00:00:00.00000-1Z", ""}) {
    EXPECT_FALSE(ParseTime(bad)) << bad;
  }
}

// Seven fields parted by tabs: the mark, the format version, the program, the time, the directory,
// the wildcard and the options.
const std::string Header = "Chronoset journal\t1\tCHRONCL.EXE\t2024-03-15T12:02:02.0000000Z\tC:\\DATA\\\t*.*\t/S\r\n";
// The old creation, access and write times. The text starts with a tab so that a path can go
// directly in front of it.
const std::string Old = "\t2001-01-01T12:00:00.0000000Z\t2002-01-01T12:00:00.0000000Z\t2003-01-01T12:00:00.0000000Z";
// The three times the run set, in the same order. The first two are empty, which means that the
// run left creation and access alone.
const std::string SetWrite = "\t\t\t2024-03-15T12:02:02.0000000Z";
// One path, three old and three set times make the seven fields the reader asks for.
std::string Entry(const std::string& path) { return path + Old + SetWrite + "\r\n"; }

TEST(JournalReader, ReportsAndSkipsEveryDamagedLineAndReadsTheRest) {
  // In the row with a bad old time, substr(29) cuts off the tab and the 28 characters of the first
  // time, which the row replaces. The binary row passes its length of 6, as the NUL in it would
  // otherwise end the string; its two tabs make three fields.
  struct Case {
    const char* Name;
    std::string Line;  // between a good entry before and one after
    std::string Damage;
  } cases[] = {
      {"six fields", "C:\\DATA\\a.txt" + Old + "\t\t\r\n", "damaged line (6 fields, not 7)"},
      {"eight fields", "C:\\DATA\\a.txt" + Old + SetWrite + "\t\r\n", "damaged line (8 fields, not 7)"},
      {"bad old time", "C:\\DATA\\a.txt\t2001-02-30T12:00:00.0000000Z" + Old.substr(29) + SetWrite + "\r\n", "bad time"},
      {"bad new time", "C:\\DATA\\a.txt" + Old + "\t\t\tyesterday\r\n", "bad time"},
      {"no time set", "C:\\DATA\\a.txt" + Old + "\t\t\t\r\n", "the run set no time"},
      {"relative", Entry("a.txt"), "not a full path of a file"},
      {"drive relative", Entry("C:a.txt"), "not a full path of a file"},
      {"parent", Entry("C:\\DATA\\..\\Windows\\a.txt"), "not a full path of a file"},
      {"dot", Entry("C:\\.\\a.txt"), "not a full path of a file"},
      {"empty component", Entry("C:\\DATA\\\\a.txt"), "not a full path of a file"},
      {"directory", Entry("C:\\DATA\\"), "not a full path of a file"},
      {"root", Entry("C:\\"), "not a full path of a file"},
      {"trimmed dot", Entry("C:\\DATA\\a.txt."), "not a full path of a file"},
      {"trimmed blank", Entry("C:\\DATA\\a.txt "), "not a full path of a file"},
      {"stream", Entry("C:\\DATA\\a.txt:hidden"), "not a full path of a file"},
      {"slashes", Entry("C:/DATA/../a.txt"), "not a full path of a file"},
      {"device form", Entry("\\\\?\\C:\\DATA\\a.txt"), "not a full path of a file"},
      {"device", Entry("\\\\.\\PhysicalDrive0\\x"), "not a full path of a file"},
      {"share only", Entry("\\\\server\\share"), "not a full path of a file"},
      {"bad UTF-8", Entry("C:\\DATA\\\xC3("), "not a full path of a file"},
      {"overlong UTF-8", Entry("C:\\DATA\\\xC0\xAF"), "not a full path of a file"},
      {"cut escape", Entry("C:\\DATA\\a%2"), "not a full path of a file"},
      {"escape of a plain character", Entry("C:\\DATA\\%41.txt"), "not a full path of a file"},
      {"escaped NUL", Entry("C:\\DATA\\a%00b"), "not a full path of a file"},
      {"bad restore mark", "Restored\tnow\r\n", "damaged restore mark"},
      {"bad restore count", "Restored\t2024-03-15T12:02:02.0000000Z\tleft x\r\n", "damaged restore mark"},
      {"end mark in version 1", "Ended\t2024-03-15T12:02:02.0000000Z\r\n", "damaged end mark"},
      {"directory in version 1", Entry("C:\\DATA\\SUB\\"), "not a full path of a file"},
      {"line too long", Entry("C:\\DATA\\" + std::string(MaxLineBytes, 'a')), "line too long"},
      {"binary", std::string("\x01\x02\x00\xFF\t\t", 6) + "\r\n", "damaged line (3 fields, not 7)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The good entries on both sides show that damage neither stops the reader nor spills into a
    // neighbour. A damaged mark line takes a place in Lines like a damaged entry.
    const ParsedJournal journal = ParseJournal(Header + Entry("C:\\DATA\\first.txt") + c.Line + Entry("C:\\DATA\\last.txt"));
    ASSERT_TRUE(journal.Header);
    ASSERT_EQ(journal.Lines.size(), 3u);
    EXPECT_EQ(journal.Lines[0].Entry->Path, "C:\\DATA\\first.txt");
    EXPECT_FALSE(journal.Lines[1].Entry);
    EXPECT_EQ(journal.Lines[1].Number, 3);
    EXPECT_EQ(journal.Lines[1].Damage, c.Damage);
    EXPECT_EQ(journal.Lines[2].Entry->Path, "C:\\DATA\\last.txt");
  }
}

TEST(JournalReader, ALineCutOffAtTheEndIsSkippedWhereverItWasCut) {
  const std::string whole = Entry("C:\\DATA\\last.txt");
  // Starts at 1, since a cut of 0 would leave no second line to report. The last cut, at size - 2,
  // keeps all of the text and drops just the CR and LF.
  for (std::size_t cut = 1; cut < whole.size() - 1; ++cut) {
    const ParsedJournal journal = ParseJournal(Header + Entry("C:\\DATA\\first.txt") + whole.substr(0, cut));
    ASSERT_EQ(journal.Lines.size(), 2u) << cut;
    EXPECT_TRUE(journal.Lines[0].Entry);
    // Even a cut that leaves out only the line end: a line is whole when its end was written.
    EXPECT_FALSE(journal.Lines[1].Entry) << cut;
  }
}

TEST(JournalReader, AJournalWithoutItsHeaderIsNotRead) {
  // The rows show which complaint goes with which damage: no line end, a wrong mark, an unknown or
  // absent version, then the other fields. The last row has six fields, one too few. In each case
  // no entry is handed on, even if entries followed.
  const std::pair<std::string, std::string> cases[] = {
      {"", "it is empty"},
      {"Chronoset journal\t1", "its first line has no line end"},
      {"C:\\DATA\\a.txt" + Old + SetWrite + "\r\n", "it is no journal of this program"},
      {"\x89PNG\r\n\x1A\n", "it is no journal of this program"},
      {"Chronoset journal\t3\tX\t2024-03-15T12:02:02.0000000Z\t\t\t\r\n", "its format version is not known"},
      {"Chronoset journal\r\n", "its format version is not known"},
      {"Chronoset journal\t1\tX\tnow\t\t\t\r\n", "its first line is damaged"},
      {"Chronoset journal\t1\tX\t2024-03-15T12:02:02.0000000Z\t\t\r\n", "its first line is damaged"},
  };
  for (const auto& [text, damage] : cases) {
    const ParsedJournal journal = ParseJournal(text);
    EXPECT_FALSE(journal.Header) << text;
    EXPECT_EQ(journal.HeaderDamage, damage) << text;
    EXPECT_TRUE(journal.Lines.empty());
  }
}

TEST(JournalReader, ReadsWhatTheWriterWritesWithAByteOrderMarkLineFeedsAndTheRestoreMark) {
  TSearchRec old;
  old.CreationTime = T(1), old.LastAccessTime = T(2), old.LastWriteTime = T(3);
  NewTimes set;
  set.Creation = T(40'000'000), set.LastWrite = T(60'000'000);
  // A tab or a line end in a name (possible on some hosts) must not split the line.
  const std::string path = "\\\\server\\share\\100% K\xC3\xA4se\t\n.txt";
  std::string text = "\xEF\xBB\xBF" + FormatHeaderLine({"CHRONS32.EXE", T(5), "C:\\\tX", "*.*", "/S"});
  AppendEntryLine(text, path, old, set);
  text += FormatRestoredLine(T(7), 0);
  std::string lineFeeds;
  for (char c : text) if (c != '\r') lineFeeds += c;

  for (const std::string& form : {text, lineFeeds}) {
    const ParsedJournal journal = ParseJournal(form);
    ASSERT_TRUE(journal.Header);
    EXPECT_EQ(journal.Header->Program, "CHRONS32.EXE");
    EXPECT_EQ(journal.Header->Directory, "C:\\ X");
    ASSERT_EQ(journal.Lines.size(), 1u);
    const JournalEntry& entry = *journal.Lines[0].Entry;
    EXPECT_EQ(entry.Path, path);
    EXPECT_EQ(BitsOf(entry.LastWrite), 3u);
    EXPECT_EQ(BitsOf(entry.Creation), 1u);
    EXPECT_EQ(entry.Set.Creation, set.Creation);
    EXPECT_FALSE(entry.Set.LastAccess);
    EXPECT_TRUE(journal.Restored);
  }
}

constexpr std::uint64_t Second = 10'000'000;
// Old and set times on the two-second grid and off it.
TEST(JournalRestore, DecidesByTheWriteTimeAndAllowsForTwoSecondFileSystems) {
  // Old lies 0.3 s after second 1000 and set one tick after second 5000. On a two-second grid old
  // can thus be stored as 1000 or 1002 and set as 5000 or 5002. The even seconds 4998 and 5004 are
  // on the grid but too far away to be a rounding of set.
  const std::uint64_t old = 1000 * Second + 3'000'000, set = 5000 * Second + 1;
  struct Case {
    std::uint64_t Stored;
    Verdict Expected;
  } cases[] = {
      {set, Verdict::Restore},
      {old, Verdict::AlreadyBack},
      {5002 * Second, Verdict::Restore},  // FAT rounded the set time up
      {5000 * Second, Verdict::Restore},  // or down
      {1000 * Second, Verdict::AlreadyBack},
      {1002 * Second, Verdict::AlreadyBack},
      {5002 * Second + 1, Verdict::ChangedSinceRun},  // off the grid: not a rounding
      {5004 * Second, Verdict::ChangedSinceRun},
      {4998 * Second, Verdict::ChangedSinceRun},
      {0, Verdict::ChangedSinceRun},
  };
  // The steps say how coarsely a file system keeps each time. Decide needs them to tell a rounded
  // time from a changed one.
  const TimeSteps fat = StepsOf("FAT32");
  JournalEntry entry{"C:\\a", T(7), T(8), T(old), {}};
  entry.Set.LastWrite = T(set);
  // The stored creation and access times, 1 and 2, differ from the recorded 7 and 8. This does not
  // affect the verdict, as the run set neither.
  for (const Case& c : cases) EXPECT_EQ(Decide(entry, T(1), T(2), T(c.Stored), fat).Result, c.Expected) << c.Stored;
  // Without a write time set, the creation time the run set decides.
  JournalEntry creationOnly{"C:\\a", T(old), T(8), T(9), {}};
  creationOnly.Set.Creation = T(set);
  EXPECT_EQ(Decide(creationOnly, T(set), T(2), T(3), fat).Result, Verdict::Restore);
  // The stored write time equals the value set for creation, yet the verdict is AlreadyBack: a
  // time the run did not set has no say.
  EXPECT_EQ(Decide(creationOnly, T(old), T(2), T(set), fat).Result, Verdict::AlreadyBack);
}

// Every time a run can give, written and read back: identical to the 100 ns, whatever its year.
TEST(JournalTime, EveryTimeTheConsoleCanSetComesBackExactly) {
  std::mt19937_64 random(12023);
  std::uniform_int_distribution<std::uint64_t> any(1, 0x7FFF35F4F06C7FFF);
  const std::string header = FormatHeaderLine({"TEST", T(1), "C:\\", "*.*", ""});
  for (int round = 0; round < 200; ++round) {
    std::string text = header;
    std::vector<std::uint64_t> written;
    for (int i = 0; i < 50; ++i) {
      TSearchRec old;
      old.CreationTime = T(any(random)), old.LastAccessTime = T(any(random)), old.LastWriteTime = T(any(random));
      NewTimes set;
      set.LastWrite = T(any(random));
      AppendEntryLine(text, "C:\\f" + std::to_string(i), old, set);
      for (const FILETIME& t : {old.CreationTime, old.LastAccessTime, old.LastWriteTime, *set.LastWrite}) {
        written.push_back(BitsOf(t));
      }
    }
    const ParsedJournal journal = ParseJournal(text);
    ASSERT_EQ(journal.Lines.size(), 50u);
    for (std::size_t i = 0; i < 50; ++i) {
      ASSERT_TRUE(journal.Lines[i].Entry) << journal.Lines[i].Damage;
      const JournalEntry& e = *journal.Lines[i].Entry;
      const std::uint64_t read[] = {BitsOf(e.Creation), BitsOf(e.LastAccess), BitsOf(e.LastWrite),
                                    BitsOf(*e.Set.LastWrite)};
      for (int k = 0; k < 4; ++k) ASSERT_EQ(read[k], written[i * 4 + k]) << FormatTime(T(written[i * 4 + k]));
    }
  }
  EXPECT_EQ(FormatTime(T(0x7FFF35F4F06C7FFF)), "+30827-12-31T23:59:59.9999999Z");
  for (const char* bad : {"+09999-12-31T00:00:00.0000000Z", "12023-10-28T09:12:31.0000000Z",
                          "+30828-09-14T02:48:05.4775808Z", "-2023-10-28T09:12:31.0000000Z"}) {
    EXPECT_FALSE(ParseTime(bad)) << bad;
  }
}

// Users' folders hold journals of the first format: read as they always were.
TEST(JournalReader, ReadsAVersionOneJournalAsEver) {
  // Spelled out as a literal instead of being built with the Format functions, so that a change to
  // the writer cannot alter what this test reads.
  const std::string stored =
      "Chronoset journal\t1\tCHRONCL.EXE\t2024-03-15T12:02:02.0000000Z\tC:\\DATA\\\t*.*\t/S\r\n"
      "C:\\DATA\\a.txt\t2001-01-01T12:00:00.0000000Z\t2002-01-01T12:00:00.0000000Z\t2003-01-01T12:00:00.0000000Z\t\t\t"
      "2024-03-15T12:02:02.0000000Z\r\n";
  ParsedJournal journal = ParseJournal(stored);
  ASSERT_TRUE(journal.Header);
  EXPECT_EQ(journal.Version, 1);
  ASSERT_EQ(journal.Lines.size(), 1u);
  EXPECT_EQ(journal.Lines[0].Entry->Path, "C:\\DATA\\a.txt");
  EXPECT_FALSE(journal.Restored);
  // A restore mark without a count, as the first format has it, means that nothing is left.
  journal = ParseJournal(stored + "Restored\t2024-03-16T08:00:00.0000000Z\r\n");
  EXPECT_TRUE(journal.FullyRestored());
  // A later restore mark says what is left.
  journal = ParseJournal(stored + "Restored\t2024-03-16T08:00:00.0000000Z\r\n" + FormatRestoredLine(T(9), 3));
  // The last mark wins: the first said that all was back, the second says that 3 are left.
  EXPECT_FALSE(journal.FullyRestored());
  EXPECT_EQ(journal.Left, 3);
}

TEST(JournalText, IsShownWithItsControlCharactersEscaped) {
  // Control codes become a percent sign and two hex digits for each byte, including DEL and the
  // two-byte U+009B, while the letter ä stays readable. Printed raw, the escape sequence could
  // clear a terminal and the line end could fake a line of output.
  EXPECT_EQ(Shown("C:\\a\x1B[2J\r\nRestored: x\x7F\xC2\x9B" "1m\xC3\xA4"),
            "C:\\a%1B[2J%0D%0ARestored: x%7F%C2%9B" "1m\xC3\xA4");
}

// Takes the place of the journal's file. An append that fails adds nothing to Text but still
// counts, so a test sees what had been written up to the failure.
class StringSink : public JournalSink {
 public:
  std::string Text;
  int Appends = 0;
  int FailAt = 0;  // the append that fails, 1 the first; 0 none
  void Append(std::string_view bytes) override {
    // Counts first and compares then: with FailAt 2 the first append goes through and the second
    // throws.
    if (++Appends == FailAt) throw EJournalError("disk full");
    Text += bytes;
  }
};

class QuietView : public RunWindow {
 public:
  std::map<Option, bool> Options;
  std::string Path = "C:\\DATA";
  std::string FieldText(Field field) override {
    switch (field) {
      case Field::EditDate: return "1.2.2024";
      case Field::EditTime: return "21:05:06";
      case Field::EditPath: return Path;
      case Field::EditWildcard: return "*.*";
    }
    return "";
  }
  // An option no test has set reads as false, because the map's operator[] adds it with that
  // value.
  bool IsChecked(Option option) override { return Options[option]; }
  void MessageBeep(std::uint32_t) override {}
  void MessageBox(MessageKind, const std::string&) override {}
  void SetCaption(const std::string&) override {}
  void SetCursor(Cursor) override {}
  void ProcessMessages() override {}
  void FocusAndSelectAll(Field) override {}
};

struct JournalledRun {
  MemoryFileServices Files;
  QuietView View;
  fakes::FakeLocaleClock Clock;
  DateTimeSettings Settings = fakes::SettingsA();
  DateTimeText<Edition32> Text{Settings, Clock};
  ViewRun<Edition32, QuietView> Run{Files, View, Text};
  StringSink Sink;
  JournalWriter Writer{[this]() -> JournalSink& { return Sink; },
                       [this] { return JournalHeader{"TEST", T(1), Run.State.PathText, Run.State.WildcardText, ""}; }};
  JournalledRun() { Run.Journal = &Writer; }
};

// Three different values, in the order creation, access, write, so that times put back in the
// wrong place do not compare equal.
const FileTimes OldTimes{T(11 * Second), T(22 * Second), T(33 * Second)};

RestoreCounts Restore(MemoryFileServices& files, const std::string& text, bool listOnly,
                      const std::function<void(const RestoreReport&)>& report) {
  // RestoreJournal gets a function that makes a line reader rather than a reader, so it can start
  // again from the first line. The text is captured by reference and has to outlive the call.
  return RestoreJournal(
      files, [&text] { return std::make_unique<TextLines>(text); }, ParseJournal(text), listOnly, report);
}

TEST(JournalRestore, PutsBackOnlyWhatTheRunSetAndLeavesWhatChangedSince) {
  JournalledRun f;
  for (const char* name : {"C:\\DATA\\a.txt", "C:\\DATA\\edited.txt", "C:\\DATA\\gone.txt", "C:\\DATA\\held.txt",
                           "C:\\DATA\\SUB\\b.txt"}) {
    f.Files.AddFile(name, Attr::Archive, OldTimes);
  }
  f.Files.AddFile("C:\\DATA\\SUB\\ro.txt", Attr::ReadOnly, OldTimes);
  f.View.Options[Option::CheckRecurseSubDir] = true;
  // With this option the run sets the access time as well as the write time, which is what makes a
  // partial restore possible below.
  f.View.Options[Option::CheckAccessDate] = true;
  f.Run.BtnChangeClick();
  ASSERT_EQ(f.Run.State.ChangedCount, 5);
  // The read-only file, which the run keeps, is not in it.
  EXPECT_EQ(f.Sink.Appends, 2);  // one a directory

  // Since the run: a's creation time (which the run did not set), edited's write time.
  const FILETIME handCreation = T(44 * Second);
  FileTimes a = f.Files.TimesOf("C:\\DATA\\a.txt");
  a.Creation = handCreation;
  // Adding a path that already exists replaces its times; this is how the test plays a change made
  // after the run.
  f.Files.AddFile("C:\\DATA\\a.txt", Attr::Archive, a);
  FileTimes edited = f.Files.TimesOf("C:\\DATA\\edited.txt");
  // 55 s is neither the old write time of 33 s nor the one the run set, so the restore has to take
  // it for somebody's change.
  edited.LastWrite = T(55 * Second);
  f.Files.AddFile("C:\\DATA\\edited.txt", Attr::Archive, edited);
  f.Files.Remove("C:\\DATA\\gone.txt");
  f.Files.HoldOpenElsewhere("C:\\DATA\\held.txt");

  const ParsedJournal journal = ParseJournal(f.Sink.Text);
  ASSERT_TRUE(journal.Header);
  EXPECT_EQ(journal.Header->Directory, "C:\\DATA");
  std::map<std::string, Outcome> outcomes;
  const auto run = [&](bool listOnly) {
    // Cleared for each pass, so an outcome left from the listing cannot satisfy a check on the
    // real restore.
    outcomes.clear();
    return Restore(f.Files, f.Sink.Text, listOnly, [&](const RestoreReport& r) { outcomes[r.Line.Entry->Path] = r.Result; });
  };
  const RestoreCounts listed = run(true);
  EXPECT_EQ(outcomes["C:\\DATA\\a.txt"], Outcome::WouldRestore);
  EXPECT_NE(f.Files.TimesOf("C:\\DATA\\a.txt").LastWrite, OldTimes.LastWrite) << "a list sets nothing";
  EXPECT_EQ(listed.Restored, 3);

  const RestoreCounts counts = run(false);
  const std::map<std::string, Outcome> expected = {
      {"C:\\DATA\\a.txt", Outcome::Restored},         {"C:\\DATA\\edited.txt", Outcome::RestoredInPart},
      {"C:\\DATA\\gone.txt", Outcome::Missing},       {"C:\\DATA\\held.txt", Outcome::Failed},
      {"C:\\DATA\\SUB\\b.txt", Outcome::Restored},
  };
  EXPECT_EQ(outcomes, expected);
  // The three are a, edited and b: a file restored in part counts here and under InPart as well.
  // The two not back are gone and held, and 3 + 2 covers the five entries. Only held is left to
  // retry, since a missing file cannot be.
  EXPECT_EQ(counts.Restored, 3);
  EXPECT_EQ(counts.InPart, 1);
  EXPECT_EQ(counts.AlreadyBack, 0);
  EXPECT_EQ(counts.NotBack, 2);
  EXPECT_EQ(counts.Left, 1) << "held: to retry";
  const FileTimes b = f.Files.TimesOf("C:\\DATA\\SUB\\b.txt");
  EXPECT_TRUE(b.Creation == OldTimes.Creation && b.LastAccess == OldTimes.LastAccess && b.LastWrite == OldTimes.LastWrite);
  a = f.Files.TimesOf("C:\\DATA\\a.txt");
  // The creation time set by hand survives, because the journal says that the run never touched
  // it.
  EXPECT_TRUE(a.Creation == handCreation && a.LastAccess == OldTimes.LastAccess && a.LastWrite == OldTimes.LastWrite);
  // Each time on its own: the edited write time stays, the access time the run set goes back.
  EXPECT_EQ(f.Files.TimesOf("C:\\DATA\\edited.txt").LastWrite, T(55 * Second));
  EXPECT_EQ(f.Files.TimesOf("C:\\DATA\\edited.txt").LastAccess, OldTimes.LastAccess);
  // Each handle is closed again, also after the file that could not be restored.
  EXPECT_EQ(f.Files.OpenHandles(), 0);

  // Again: everything that was put back is already back.
  run(false);
  // The restore can be repeated: the times now match the old ones, so the same journal finds
  // nothing to do for this file.
  EXPECT_EQ(outcomes["C:\\DATA\\a.txt"], Outcome::AlreadyBack);
}

// Builds a journal without a run. The entries all share the same old times, and each has its own
// set times. Without the end line the reader takes the run for one that broke off, which changes
// how untouched files are counted.
std::string JournalOf(const std::vector<std::pair<std::string, NewTimes>>& entries, const FileTimes& old,
                      bool ended) {
  std::string text = FormatHeaderLine({"TEST", T(1), "C:\\", "*.*", ""});
  TSearchRec rec;
  rec.CreationTime = old.Creation, rec.LastAccessTime = old.LastAccess, rec.LastWriteTime = old.LastWrite;
  for (const auto& [path, set] : entries) AppendEntryLine(text, path, rec, set);
  if (ended) text += FormatEndedLine(T(2));
  return text;
}

// What each kind of volume keeps of the times a run set still counts as the run's, time by time.
TEST(JournalRestore, EachTimeIsDecidedByTheStepsOfItsVolume) {
  const std::uint64_t day = 86'400 * Second, base = 150'000 * day;  // some day in 2011
  // Base is a whole number of days, so the write time at 32 s lies on the two-second grid. A set
  // time of 31 s can be rounded up to exactly this old value.
  const FileTimes old{T(base + 10 * Second), T(base + 20 * Second), T(base + 32 * Second)};
  // Set is what the run asked for, Stored what the volume made of it, After what the file must
  // have in the end. In the first row the write time, 31 s rounded to 32 s, looks old already, and
  // creation at 31 s gives the run away. In the last row creation is old too, so nothing is left
  // to do. The 10 ms rows keep 0.12 s of 0.1234567 s. The access row stores 23:00 UTC, which is
  // midnight in a zone one hour ahead.
  struct Case {
    const char* Name;
    const char* FileSystem;
    NewTimes Set;
    FileTimes Stored;
    Outcome Expected;
    FileTimes After;
  } cases[] = {
      {"FAT: the write time rounded back to the old one, the creation time still the run's", "FAT32",
       {T(base + 31 * Second), std::nullopt, T(base + 31 * Second)},
       {T(base + 31 * Second), old.LastAccess, old.LastWrite}, Outcome::Restored, old},
      {"FAT: creation kept to 10 ms", "FAT",
       {T(base + 100 * Second + 1'234'567), std::nullopt, std::nullopt},
       {T(base + 100 * Second + 1'200'000), old.LastAccess, old.LastWrite}, Outcome::Restored, old},
      {"FAT: access kept as a local date", "FAT32",
       {std::nullopt, T(base + 3 * day + 13 * 3600 * Second + 5), std::nullopt},
       {old.Creation, T(base + 3 * day - 3600 * Second), old.LastWrite}, Outcome::Restored, old},
      {"exFAT: write kept to 10 ms", "exFAT",
       {std::nullopt, std::nullopt, T(base + 100 * Second + 1'234'567)},
       {old.Creation, old.LastAccess, T(base + 100 * Second + 1'200'000)}, Outcome::Restored, old},
      {"exFAT: access kept to 2 s", "exFAT",
       {std::nullopt, T(base + 101 * Second), std::nullopt},
       {old.Creation, T(base + 100 * Second), old.LastWrite}, Outcome::Restored, old},
      {"NTFS keeps every tick: another value is a change", "NTFS",
       {std::nullopt, std::nullopt, T(base + 100 * Second + 1'234'567)},
       {old.Creation, old.LastAccess, T(base + 100 * Second + 1'200'000)}, Outcome::ChangedSinceRun,
       {old.Creation, old.LastAccess, T(base + 100 * Second + 1'200'000)}},
      {"NTFS: the run's own value", "NTFS",
       {T(base + 5), std::nullopt, T(base + 7)},
       {T(base + 5), old.LastAccess, T(base + 7)}, Outcome::Restored, old},
      {"FAT: nothing left of the run", "FAT32",
       {T(base + 31 * Second), std::nullopt, T(base + 31 * Second)},
       {old.Creation, old.LastAccess, old.LastWrite}, Outcome::AlreadyBack, old},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    MemoryFileServices files;
    files.AddDrive('D', DriveType::Fixed);
    // The name of the file system on the file's own drive selects the steps: the same stored value
    // counts as the run's on exFAT and as a change on NTFS.
    files.FileSystemNames['D'] = c.FileSystem;
    files.AddFile("D:\\f.txt", Attr::Archive, c.Stored);
    std::vector<Outcome> outcomes;
    Restore(files, JournalOf({{"D:\\f.txt", c.Set}}, old, true), false,
            [&](const RestoreReport& r) { outcomes.push_back(r.Result); });
    // Comparing the whole list also checks that the one entry is reported exactly once.
    EXPECT_EQ(outcomes, std::vector<Outcome>{c.Expected});
    const FileTimes after = files.TimesOf("D:\\f.txt");
    EXPECT_EQ(after.Creation, c.After.Creation);
    EXPECT_EQ(after.LastAccess, c.After.LastAccess);
    EXPECT_EQ(after.LastWrite, c.After.LastWrite);
  }
}

// Directories of two volumes, met in turn: each volume is asked once, and each directory is
// judged by its own volume's steps (FAT keeps the run's time to 2 s, NTFS exactly).
TEST(JournalRestore, AsksEachVolumeOnceAndJudgesByItsOwnSteps) {
  const std::uint64_t base = 150'000ull * 86'400 * Second;
  NewTimes set;
  set.LastWrite = T(base + 3 * Second + 1'000'000);
  const FileTimes kept{OldTimes.Creation, OldTimes.LastAccess, T(base + 2 * Second)};
  MemoryFileServices files;
  files.AddDrive('D', DriveType::Fixed);
  files.AddDrive('E', DriveType::Fixed);
  files.FileSystemNames['D'] = "FAT32";
  files.FileSystemNames['E'] = "NTFS";
  std::vector<std::pair<std::string, NewTimes>> entries;
  for (int i = 0; i < 4; ++i) {
    for (const char drive : {'D', 'E'}) {
      const std::string path = std::string(1, drive) + ":\\d" + std::to_string(i) + "\\f.txt";
      files.AddFile(path, Attr::Archive, kept);
      entries.push_back({path, set});
    }
  }
  std::map<char, std::vector<Outcome>> outcomes;
  Restore(files, JournalOf(entries, OldTimes, true), false,
          [&](const RestoreReport& r) { outcomes[r.Line.Entry->Path[0]].push_back(r.Result); });
  EXPECT_EQ(outcomes['D'], std::vector<Outcome>(4, Outcome::Restored));
  EXPECT_EQ(outcomes['E'], std::vector<Outcome>(4, Outcome::ChangedSinceRun));
  EXPECT_EQ(files.FileSystemQueries, 2);
}

// Without its end line, the files after the last one the run changed that still have their
// old times were never reached; with it, they are back.
TEST(JournalRestore, ABrokenOffRunCountsTheFilesItHadNotReached) {
  const FileTimes old = OldTimes;
  NewTimes set;
  set.LastWrite = T(99 * Second);
  const FileTimes changed{old.Creation, old.LastAccess, *set.LastWrite};
  // Expected lists restored, already back and not reached, in this order. In the third row f1 lies
  // before f2, the last changed file, so the run had passed it and it counts as back; f3 comes
  // after and was not reached. With no changed file at all, all three count as not reached.
  struct Case {
    bool Ended;
    std::vector<bool> Changed;
    RestoreCounts Expected;
  } cases[] = {
      {false, {true, true, false, false}, {2, 0, 2, 0}},
      {true, {true, true, false, false}, {2, 2, 0, 0}},
      {false, {true, false, true, false}, {2, 1, 1, 0}},
      {false, {false, false, false}, {0, 0, 3, 0}},
  };
  for (const Case& c : cases) {
    MemoryFileServices files;
    std::vector<std::pair<std::string, NewTimes>> entries;
    for (std::size_t i = 0; i < c.Changed.size(); ++i) {
      const std::string path = "C:\\DATA\\f" + std::to_string(i);
      files.AddFile(path, Attr::Archive, c.Changed[i] ? changed : old);
      entries.push_back({path, set});
    }
    const RestoreCounts counts = Restore(files, JournalOf(entries, old, c.Ended), false, [](const RestoreReport&) {});
    EXPECT_EQ(counts.Restored, c.Expected.Restored) << c.Ended << c.Changed.size();
    EXPECT_EQ(counts.AlreadyBack, c.Expected.AlreadyBack) << c.Ended << c.Changed.size();
    EXPECT_EQ(counts.NotReached, c.Expected.NotReached) << c.Ended << c.Changed.size();
    // Files the run never reached still have their old times, so they do not keep the journal from
    // being fully restored.
    EXPECT_TRUE(counts.AllBack());
  }
}

// A long journal of a run broken off: what it had not reached is found from the end, with a
// few opens beyond the restore's own; where the last one changed lies before all that the
// bounded tail keeps, it is still found.
TEST(JournalRestore, ABrokenOffRunsLastChangedEntryIsFoundFromTheEnd) {
  NewTimes set;
  set.LastWrite = T(99 * Second);
  const FileTimes changed{OldTimes.Creation, OldTimes.LastAccess, *set.LastWrite};
  for (const auto& [changedCount, notReached, opens] : {std::tuple{3000, 600, 3600 + 601}, std::tuple{1, 6000, 0}}) {
    MemoryFileServices files;
    std::vector<std::pair<std::string, NewTimes>> entries;
    for (int i = 0; i < changedCount + notReached; ++i) {
      const std::string path = "C:\\DATA\\D" + std::to_string(i / 64) + "\\f" + std::to_string(i);
      files.AddFile(path, Attr::Archive, i < changedCount ? changed : OldTimes);
      entries.push_back({path, set});
    }
    const RestoreCounts counts =
        Restore(files, JournalOf(entries, OldTimes, false), false, [](const RestoreReport&) {});
    EXPECT_EQ(counts.Restored, changedCount);
    EXPECT_EQ(counts.NotReached, notReached);
    EXPECT_EQ(counts.AlreadyBack, 0);
    if (opens != 0) {
      EXPECT_EQ(files.UpdateOpens, opens);
    }
  }
}

TEST(JournalRestore, SetsAFileOnceWhateverItsNamesAndDirectoriesAfterWhatIsInThem) {
  MemoryFileServices files;
  NewTimes set;
  set.LastWrite = T(99 * Second);
  const FileTimes changed{OldTimes.Creation, OldTimes.LastAccess, *set.LastWrite};
  files.AddFile("C:\\DATA\\a.txt", Attr::Archive, changed);
  // Two names for one file: setting it through the first changes what the second shows, so the
  // second must not be judged as a file of its own.
  files.AddHardLink("C:\\DATA\\b.txt", "C:\\DATA\\a.txt");
  files.AddFile("C:\\DATA\\SUB\\x.txt", Attr::Archive, changed);
  // A recorded file that has become a link since: its target is never set through it.
  files.AddFile("C:\\OTHER\\t.txt", Attr::Archive, changed);
  files.AddLink("C:\\DATA\\l.txt", "C:\\OTHER\\t.txt", false);
  // Or whose directory has.
  files.AddLink("C:\\DATA\\LD", "C:\\OTHER", true);
  // A reparse point that is no link is the file itself.
  files.AddFile("C:\\DATA\\cloud.txt", Attr::Archive, changed);
  files.SetReparseTag("C:\\DATA\\cloud.txt", 0x9000001A);
  std::vector<std::pair<std::string, Outcome>> reports;
  // The directory is named first on purpose. The restore has to move it behind the file inside it,
  // while the other entries keep their order.
  const std::string text = JournalOf({{"C:\\DATA\\SUB\\", set}, {"C:\\DATA\\a.txt", set},
                                      {"C:\\DATA\\b.txt", set}, {"C:\\DATA\\SUB\\x.txt", set},
                                      {"C:\\DATA\\l.txt", set}, {"C:\\DATA\\LD\\t.txt", set},
                                      {"C:\\DATA\\cloud.txt", set}},
                                     OldTimes, true);
  Restore(files, text, false, [&](const RestoreReport& r) { reports.push_back({r.Line.Entry->Path, r.Result}); });
  ASSERT_EQ(reports.size(), 7u);
  // Reports arrive as a, b, x, l, LD\t, cloud and last SUB itself, so cloud is at index 5. The
  // checks erase what they have dealt with, and later indexes refer to the shortened list.
  EXPECT_EQ(reports[5], std::make_pair(std::string("C:\\DATA\\cloud.txt"), Outcome::Restored));
  reports.erase(reports.begin() + 5);
  EXPECT_EQ(reports[3], std::make_pair(std::string("C:\\DATA\\l.txt"), Outcome::Link));
  EXPECT_EQ(reports[4], std::make_pair(std::string("C:\\DATA\\LD\\t.txt"), Outcome::Link));
  // Still the time the run set: neither the linked file nor the path through the linked directory
  // has reached the target.
  EXPECT_EQ(files.TimesOf("C:\\OTHER\\t.txt").LastWrite, *set.LastWrite);
  reports.erase(reports.begin() + 3, reports.begin() + 5);
  EXPECT_EQ(reports[0], std::make_pair(std::string("C:\\DATA\\a.txt"), Outcome::Restored));
  EXPECT_EQ(reports[1], std::make_pair(std::string("C:\\DATA\\b.txt"), Outcome::SecondName));
  EXPECT_EQ(reports[2].first, "C:\\DATA\\SUB\\x.txt");
  EXPECT_EQ(reports[3].first, "C:\\DATA\\SUB\\");
  // Read through the second name, which was reported as SecondName but shows the restored time
  // because it is the same file.
  EXPECT_EQ(files.TimesOf("C:\\DATA\\b.txt").LastWrite, OldTimes.LastWrite);

  // The writer marks a directory; the reader keeps the mark.
  StringSink sink;
  JournalWriter writer([&sink]() -> JournalSink& { return sink; },
                       [] { return JournalHeader{"TEST", T(1), "C:\\DATA", "*.*", ""}; });
  TSearchRec dir;
  dir.Name = "SUB";
  dir.Attr = Attr::Directory;
  // The two lists belong together by position: one found item and the times set for it. The
  // directory attribute is what adds the closing backslash in the journal.
  writer.Record("C:\\DATA\\", {dir}, {set});
  const ParsedJournal journal = ParseJournal(sink.Text);
  ASSERT_EQ(journal.Lines.size(), 1u);
  EXPECT_EQ(journal.Lines[0].Entry->Path, "C:\\DATA\\SUB\\");
}

// Hands out a journal's lines and keeps the last one: a restore that holds no line of its own
// can only report a directory while that directory's line is the one it read last.
class WatchedLines : public LineSource {
 public:
  WatchedLines(const std::string& text, bool seekable, std::string& last)
      : lines_(text), seekable_(seekable), last_(last) {}
  bool Next(std::string& line, bool& ended) override {
    const bool any = lines_.Next(line, ended);
    last_ = any ? line : "";
    return any;
  }
  std::uint64_t Offset() const override { return lines_.Offset(); }
  bool Seek(std::uint64_t offset) override { return seekable_ && lines_.Seek(offset); }

 private:
  TextLines lines_;
  bool seekable_;
  std::string& last_;
};

TEST(JournalRestore, DirectoriesComeDeepestFirstEachRightAfterItsLineIsRead) {
  // Parents before children, depths and lengths mixed (a short deep path, a long shallow one),
  // files between them.
  std::vector<std::string> directories;
  for (int i = 0; i < 6; ++i) {
    const std::string top = "C:\\T" + std::to_string(i) + (i % 2 == 0 ? std::string(40, 'x') : "");
    directories.push_back(top + "\\");
    for (int j = 0; j < 3; ++j) {
      directories.push_back(top + "\\s" + std::to_string(j) + "\\");
      directories.push_back(top + "\\s" + std::to_string(j) + "\\d\\");
    }
  }
  directories.push_back("C:\\T0" + std::string(40, 'x') + "\\s0\\d\\e\\");
  for (const bool seekable : {true, false}) {
    SCOPED_TRACE(seekable ? "seekable" : "read once per depth");
    MemoryFileServices files;
    std::vector<std::pair<std::string, NewTimes>> entries;
    for (const std::string& dir : directories) {
      files.AddDir(dir.substr(0, dir.size() - 1));
      NewTimes set;
      set.LastWrite = files.TimesOf(dir.substr(0, dir.size() - 1)).LastWrite;
      entries.push_back({dir, set});
      files.AddFile(dir + "f.txt", Attr::Archive, {OldTimes.Creation, OldTimes.LastAccess, *set.LastWrite});
      entries.push_back({dir + "f.txt", set});
    }
    const std::string text = JournalOf(entries, OldTimes, true);
    std::string last;
    std::vector<std::string> order;
    const RestoreCounts counts = RestoreJournal(
        files, [&] { return std::make_unique<WatchedLines>(text, seekable, last); }, ParseJournal(text), false,
        [&](const RestoreReport& r) {
          const std::string& path = r.Line.Entry->Path;
          EXPECT_TRUE(last.starts_with(path + '\t')) << path << " reported after reading " << last;
          EXPECT_EQ(std::count(text.begin(), text.begin() + text.find(path + '\t'), '\n') + 1, r.Line.Number) << path;
          if (path.ends_with('\\')) order.push_back(path);
        });
    EXPECT_EQ(counts.Restored, static_cast<int>(entries.size()));
    ASSERT_EQ(order.size(), directories.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      for (std::size_t k = i + 1; k < order.size(); ++k) {
        EXPECT_FALSE(order[k].starts_with(order[i])) << order[k] << " after " << order[i];
      }
    }
  }
}

// A run below a mount point (listed as a link without a tag) is undone: only the way below the
// run's directory is judged, however the header spells that directory. A link there is refused
// and left to retry, never counted as done.
TEST(JournalRestore, LinksAreJudgedBelowTheRunsDirectoryAndARefusalIsLeftToRetry) {
  NewTimes set;
  set.LastWrite = T(99 * Second);
  const FileTimes changed{OldTimes.Creation, OldTimes.LastAccess, *set.LastWrite};
  for (const char* chosen : {"C:\\MP\\T", "c:\\mp\\t\\", "C:\\VOLUME\\T"}) {
    SCOPED_TRACE(chosen);
    MemoryFileServices files;
    files.AddDir("C:\\VOLUME\\T\\SUB");
    files.AddLink("C:\\MP", "C:\\VOLUME", true);
    files.AddFile("C:\\VOLUME\\T\\a.txt", Attr::Archive, changed);
    files.AddFile("C:\\VOLUME\\T\\SUB\\b.txt", Attr::Archive, changed);
    files.AddFile("C:\\OTHER\\c.txt", Attr::Archive, changed);
    files.AddLink("C:\\VOLUME\\T\\LD", "C:\\OTHER", true);
    // A file made a link since, listed as the file it leads to.
    files.AddUnmarkedLink("C:\\VOLUME\\T\\u.txt", "C:\\OTHER\\c.txt");
    std::string text = FormatHeaderLine({"TEST", T(1), chosen, "*.*", ""});
    TSearchRec old;
    old.CreationTime = OldTimes.Creation, old.LastAccessTime = OldTimes.LastAccess, old.LastWriteTime = OldTimes.LastWrite;
    for (const char* path :
         {"C:\\MP\\T\\a.txt", "C:\\MP\\T\\SUB\\b.txt", "C:\\MP\\T\\LD\\c.txt", "C:\\MP\\T\\u.txt"}) {
      AppendEntryLine(text, path, old, set);
    }
    text += FormatEndedLine(T(2));
    std::map<std::string, Outcome> reports;
    const RestoreCounts counts =
        Restore(files, text, false, [&](const RestoreReport& r) { reports[r.Line.Entry->Path] = r.Result; });
    EXPECT_EQ(reports["C:\\MP\\T\\a.txt"], Outcome::Restored);
    EXPECT_EQ(reports["C:\\MP\\T\\SUB\\b.txt"], Outcome::Restored);
    EXPECT_EQ(reports["C:\\MP\\T\\LD\\c.txt"], Outcome::Link);
    EXPECT_EQ(reports["C:\\MP\\T\\u.txt"], Outcome::Link);
    EXPECT_EQ(files.TimesOf("C:\\VOLUME\\T\\SUB\\b.txt").LastWrite, OldTimes.LastWrite);
    EXPECT_EQ(files.TimesOf("C:\\OTHER\\c.txt").LastWrite, *set.LastWrite);
    EXPECT_EQ(counts.Restored, 2);
    EXPECT_EQ(counts.NotBack, 2);
    EXPECT_EQ(counts.Left, 2);
  }
}

// A name that reads like a device names a file: the restore opens it as the run did. A file a
// journal records under two names (older runs shifted such a file once per name) has each line
// judged on its own until one of them has been set.
TEST(JournalRestore, DeviceLikeNamesAreFilesAndEachNameCountsUntilTheFileIsSet) {
  MemoryFileServices files;
  const FILETIME once = T(100 * Second), twice = T(200 * Second);
  // Names that Windows traditionally reserves for devices, with an extension, with a blank before
  // it, or as a directory in the middle of the path.
  const std::vector<std::string> deviceLike = {"C:\\DATA\\nul.txt", "C:\\DATA\\CON", "C:\\DATA\\aux\\a.txt",
                                               "C:\\DATA\\Com1 .log", "C:\\DATA\\lpt9.txt.bak"};
  for (const std::string& path : deviceLike) files.AddFile(path, Attr::Archive, {OldTimes.Creation, OldTimes.LastAccess, once});
  files.AddFile("C:\\DATA\\a.txt", Attr::Archive, {OldTimes.Creation, OldTimes.LastAccess, twice});
  files.AddHardLink("C:\\DATA\\b.txt", "C:\\DATA\\a.txt");
  std::string text = FormatHeaderLine({"TEST", T(1), "C:\\", "*.*", ""});
  TSearchRec old;
  old.CreationTime = OldTimes.Creation, old.LastAccessTime = OldTimes.LastAccess, old.LastWriteTime = OldTimes.LastWrite;
  NewTimes toOnce, toTwice;
  toOnce.LastWrite = once;
  toTwice.LastWrite = twice;
  for (const std::string& path : deviceLike) AppendEntryLine(text, path, old, toOnce);
  AppendEntryLine(text, "C:\\DATA\\a.txt", old, toOnce);
  // The second line starts where the first ended: the run moved the file from its old time to 100
  // s through one name, then from 100 s to 200 s through the other.
  TSearchRec between = old;
  between.LastWriteTime = once;
  AppendEntryLine(text, "C:\\DATA\\b.txt", between, toTwice);
  text += FormatEndedLine(T(2));
  std::map<std::string, Outcome> reports;
  // A report without an entry is filed under "?", and the last check makes sure there was none.
  Restore(files, text, false, [&](const RestoreReport& r) { reports[r.Line.Entry ? r.Line.Entry->Path : "?"] = r.Result; });
  for (const std::string& path : deviceLike) {
    EXPECT_EQ(reports[path], Outcome::Restored) << path;
    EXPECT_EQ(files.TimesOf(path).LastWrite, OldTimes.LastWrite) << path;
  }
  // The file stands at 200 s. The line for a knows 33 s and 100 s, so it sees a foreign change;
  // the line for b knows 200 s and takes the file back to 100 s. Because a set nothing, b is not
  // dismissed as a second name.
  EXPECT_EQ(reports["C:\\DATA\\a.txt"], Outcome::ChangedSinceRun);
  EXPECT_EQ(reports["C:\\DATA\\b.txt"], Outcome::Restored);
  EXPECT_EQ(files.TimesOf("C:\\DATA\\a.txt").LastWrite, once);
  EXPECT_EQ(reports.count("?"), 0u);
}

TEST(JournalWriter, AFailedRecordStopsTheRunBeforeTheFilesItWouldRecordChange) {
  JournalledRun f;
  f.Files.AddFile("C:\\DATA\\a.txt", Attr::Archive, OldTimes);
  f.Files.AddFile("C:\\DATA\\SUB\\b.txt", Attr::Archive, OldTimes);
  f.View.Options[Option::CheckRecurseSubDir] = true;
  // Together with the batch size of 1, the first append covers a.txt and the second, which fails,
  // covers SUB. The record is made before the batch is changed, so b.txt keeps its old time.
  f.Sink.FailAt = 2;
  f.Run.BatchSize = 1;  // a batch for each directory
  EXPECT_THROW(f.Run.BtnChangeClick(), EJournalError);
  EXPECT_NE(f.Files.TimesOf("C:\\DATA\\a.txt").LastWrite, OldTimes.LastWrite);
  EXPECT_EQ(f.Files.TimesOf("C:\\DATA\\SUB\\b.txt").LastWrite, OldTimes.LastWrite);
  // What was recorded names exactly the file that changed.
  const ParsedJournal journal = ParseJournal(f.Sink.Text);
  ASSERT_EQ(journal.Lines.size(), 1u);
  EXPECT_EQ(journal.Lines[0].Entry->Path, "C:\\DATA\\a.txt");
  // The run resets its working state even when it ends with an exception; otherwise it would seem
  // to be still running.
  EXPECT_FALSE(f.Run.State.Working);
}

TEST(JournalWriter, PathsAreWrittenInTheLongFormOfTheRunsDirectory) {
  JournalledRun f;
  f.Files.AddFile("C:\\DATA~1\\SUB\\b.txt", Attr::Archive, OldTimes);
  f.View.Path = "C:\\DATA~1";
  f.View.Options[Option::CheckRecurseSubDir] = true;
  int asked = 0;
  // Called with the run's directory including its closing backslash. The run itself goes on using
  // the short path; just the journal's text gets the long one.
  f.Writer.LongForm = [&asked](const std::string& directory) {
    ++asked;
    return directory == "C:\\DATA~1\\" ? std::string("C:\\Data Files\\") : directory;
  };
  f.Run.BtnChangeClick();
  const ParsedJournal journal = ParseJournal(f.Sink.Text);
  ASSERT_EQ(journal.Lines.size(), 1u);
  EXPECT_EQ(journal.Lines[0].Entry->Path, "C:\\Data Files\\SUB\\b.txt");
  EXPECT_EQ(asked, 1) << "the names below come from listings";
}

TEST(JournalWriter, AListOnlyRunRecordsNothing) {
  JournalledRun f;
  f.Files.AddFile("C:\\DATA\\a.txt", Attr::Archive, OldTimes);
  f.Run.ListOnly = true;
  f.Run.BtnChangeClick();
  // Not even a header is written, so a listing leaves no journal behind that could be offered for
  // a restore.
  EXPECT_FALSE(f.Writer.Started());
  EXPECT_EQ(f.Sink.Appends, 0);
}

TEST(JournalFolder, KeepsTheNewestTwentyAndAHundredMegabytesButNeverTheJournalJustMade) {
  // Names are one second apart, so a higher number is a newer journal.
  const auto name = [](int i) { return JournalFileName(T(133549777220000000 + i * Second)); };
  EXPECT_TRUE(IsJournalFileName(name(0)));
  // The time alone is not enough: a journal's name has dashes where the time has colons, which
  // Windows does not allow in file names, and the extension has to match too. Files with other
  // names are not taken for journals.
  for (const char* foreign : {"notes.txt", "2024-03-15T12:02:02.0000000Z.txt", "2024-03-15T12-02-02.0000000Z.log"}) {
    EXPECT_FALSE(IsJournalFileName(foreign)) << foreign;
  }
  std::vector<JournalFileInfo> many;
  // Listed newest first, while the result comes oldest first: the age is taken from the name, not
  // from the place in the list. The limit of 1 << 30 bytes is far above 23 * 1000, so only the
  // count decides, and 23 - 20 leaves three to go.
  for (int i = 0; i < 23; ++i) many.push_back({name(22 - i), 1000});
  EXPECT_EQ(JournalsToPrune(many, name(22), 20, 1 << 30), (std::vector<std::string>{name(0), name(1), name(2)}));
  // Big ones: the bytes decide; the newest, just made, stays even alone beyond the limit.
  const std::vector<JournalFileInfo> big = {{name(0), 60}, {name(1), 30}, {name(2), 30}, {name(3), 200}};
  EXPECT_EQ(JournalsToPrune(big, name(3), 20, 100), (std::vector<std::string>{name(0), name(1), name(2)}));
  // The newest, with 200, is over the limit by itself, and the two after it go as well. The oldest
  // stays because it was just made, though its 60 and another 30 would have fitted into 100.
  EXPECT_EQ(JournalsToPrune(big, name(0), 20, 100), (std::vector<std::string>{name(1), name(2), name(3)}));
  // 60 + 40 is exactly the limit, and that still fits.
  EXPECT_TRUE(JournalsToPrune({{name(0), 60}, {name(1), 40}}, name(1), 20, 100).empty());
  // An empty one (a run killed before its first record) goes whatever its age, unless just made.
  EXPECT_EQ(JournalsToPrune({{name(0), 60}, {name(1), 0}, {name(2), 0}}, name(2), 20, 100),
            (std::vector<std::string>{name(1)}));
}

}  // namespace
}  // namespace chronoset::journal
