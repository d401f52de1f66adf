// What the run does with what each entry's handle reads back after the set: on volumes that
// keep every tick, that cut times to their steps, that ignore a set, and that store another time.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "FakeLocaleClock.h"
#include "MemoryFileServices.h"
#include "TestSettings.h"
#include "editions/Editions.h"
#include "engine/ChangeRun.h"
#include "engine/Journal.h"
#include "ui/RunWindow.h"

namespace chronoset {
namespace {

using fakes::FileTimes;
using fakes::MemoryFileServices;
using namespace journal;

constexpr std::uint64_t Second = 10'000'000, Day = 86'400 * Second, Base = 150'000 * Day;
FILETIME T(std::uint64_t ticks) { return {static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)}; }
const FileTimes Old{T(Base + 10 * Second), T(Base + 20 * Second), T(Base + 30 * Second)};
// 100 s and 0.37 s after the old ones.
const FILETIME Asked = T(Base + 100 * Second + 3'700'000);

class StoredView : public RunWindow {
 public:
  std::vector<std::string> Boxes;
  std::string FieldText(Field field) override {
    switch (field) {
      case Field::EditDate: return "1.2.2024";
      case Field::EditTime: return "21:05:06";
      case Field::EditPath: return "D:\\DATA";
      case Field::EditWildcard: return "*.*";
    }
    return "";
  }
  bool IsChecked(Option) override { return false; }
  void MessageBeep(std::uint32_t) override {}
  void MessageBox(MessageKind, const std::string& text) override { Boxes.push_back(text); }
  void SetCaption(const std::string&) override {}
  void SetCursor(Cursor) override {}
  void ProcessMessages() override {}
  void FocusAndSelectAll(Field) override {}
};

// What each entry's event says of what the volume kept.
class StoredEvents : public RunEvents {
 public:
  std::map<std::string, int> Codes;
  std::map<std::string, StoredTimes> Judged;
  std::map<std::string, std::optional<FILETIME>> StoredWrite;
  void InputRefused(Input, const std::string&, const std::string&) override {}
  void RunStarted(const std::string&, bool) override {}
  void EntryDone(const DoneEntry& entry) override {
    Codes[entry.Path] = entry.Code;
    if (entry.Judged != nullptr) Judged[entry.Path] = *entry.Judged;
    StoredWrite[entry.Path] = entry.Stored.LastWrite;
  }
  void DirectoryNotSearched(const std::string&, int) override {}
  void DirectoryCapReached(const std::string&) override {}
  void RunEnded(const std::string&, const RunCounts&) override {}
};

class StringSink : public JournalSink {
 public:
  std::string Text;
  void Append(std::string_view bytes) override { Text += bytes; }
};

struct ReadBackRun {
  MemoryFileServices Files;
  StoredView View;
  StoredEvents Events;
  fakes::FakeLocaleClock Clock;
  DateTimeSettings Settings = fakes::SettingsA();
  DateTimeText<Edition32> Text{Settings, Clock};
  WindowChangeRun<Edition32> Run{Files, View, Text};
  StringSink Sink;
  JournalWriter Writer{[this]() -> JournalSink& { return Sink; },
                       [this] { return JournalHeader{"TEST", T(1), Run.State.PathText, Run.State.WildcardText, ""}; }};
  // A volume that reports `name` and stores as `storesAs` (empty: every tick).
  ReadBackRun(const std::string& name, const std::string& storesAs, bool ignores, NewTimes asked) {
    Files.AddDrive('D', DriveType::Fixed);
    Files.FileSystemNames['D'] = name;
    if (!storesAs.empty()) Files.StoresAs['D'] = storesAs;
    if (ignores) Files.IgnoringDrives.insert('D');
    Files.AddFile("D:\\DATA\\f.txt", Attr::Archive, Old);
    Run.Journal = &Writer;
    Run.Events().Also = &Events;
    Run.ExactTimes = [asked](const TSearchRec&, HFile) { return asked; };
  }
  RestoreCounts Restore() {
    Writer.WriteEnd(T(2));
    const std::string text = Sink.Text;
    return RestoreJournal(
        Files, [text] { return std::make_unique<TextLines>(text); }, ParseJournal(text), false,
        [](const RestoreReport&) {});
  }
};

NewTimes WriteOnly(FILETIME write) {
  NewTimes times;
  times.LastWrite = write;
  return times;
}
NewTimes WriteAndAccess(FILETIME time) {
  NewTimes times = WriteOnly(time);
  times.LastAccess = time;
  return times;
}

TEST(ReadBack, EachTimeSetIsJudgedByWhatTheHandleReadsBackAndTheJournalHoldsWhatTheDiskHolds) {
  struct Case {
    const char* Name;
    const char *FileSystem, *StoresAs;
    bool Ignores;
    NewTimes Set;
    Kept Write;
    FILETIME StoredWrite;
    int Code;
    bool StoredLine;  // the journal says what the disk holds, beside what was asked
  } cases[] = {
      {"every tick kept", "NTFS", "", false, WriteOnly(Asked), Kept::AsAsked, Asked, 0, false},
      {"FAT cuts the write time to 2 s", "FAT32", "FAT32", false, WriteOnly(Asked), Kept::Rounded,
       T(Base + 100 * Second), 0, true},
      {"exFAT keeps 10 ms", "exFAT", "exFAT", false, WriteOnly(Asked), Kept::AsAsked, Asked, 0, false},
      {"exFAT cuts the write time to 10 ms", "exFAT", "exFAT", false, WriteOnly(T(Base + 100 * Second + 3'712'345)), Kept::Rounded,
       T(Base + 100 * Second + 3'700'000), 0, true},
      {"a set of the write time alone ignored", "NTFS", "", true, WriteOnly(Asked), Kept::NotKept, Old.LastWrite,
       Reason::NotKept, true},
      {"stored as FAT stores, named as a volume that keeps every tick", "NTFS", "FAT32", false, WriteAndAccess(Asked),
       Kept::NotKept, T(Base + 100 * Second), Reason::NotKept, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ReadBackRun f(c.FileSystem, c.StoresAs, c.Ignores, c.Set);
    f.Run.BtnChangeClick();
    const std::string file = "D:\\DATA\\f.txt";
    EXPECT_EQ(f.Events.Codes[file], c.Code);
    ASSERT_EQ(f.Events.Judged.count(file), 1u);
    const StoredTimes& stored = f.Events.Judged[file];
    EXPECT_EQ(f.Events.StoredWrite[file], c.StoredWrite) << "the event's times stored";
    EXPECT_EQ(stored.LastWrite.How, c.Write);
    EXPECT_EQ(stored.LastWrite.Asked, *c.Set.LastWrite);
    EXPECT_EQ(stored.LastWrite.Stored, c.StoredWrite);
    EXPECT_EQ(stored.Creation.How, Kept::NotAsked);
    EXPECT_EQ(f.Run.State.ChangedCount, c.Code == 0 ? 1 : 0);
    EXPECT_EQ(f.Run.State.UnchangedCount, c.Code == 0 ? 0 : 1);

    const ParsedJournal journal = ParseJournal(f.Sink.Text);
    ASSERT_EQ(journal.Lines.size(), 1u) << f.Sink.Text;
    EXPECT_EQ(journal.Lines[0].Entry->Set.LastWrite, c.Set.LastWrite);
    ASSERT_EQ(journal.Stored.count(file), c.StoredLine ? 1u : 0u) << f.Sink.Text;
    if (c.StoredLine) {
      // A time the volume kept at its old value is none the run set.
      const std::optional<FILETIME> onDisk = journal.Stored.at(file).LastWrite;
      if (c.StoredWrite == Old.LastWrite) {
        EXPECT_FALSE(onDisk);
      } else {
        EXPECT_EQ(onDisk, c.StoredWrite);
      }
    }

    // The restore judges by what the disk holds: whatever moved goes back.
    const RestoreCounts counts = f.Restore();
    const bool moved = c.StoredWrite != Old.LastWrite;
    EXPECT_EQ(counts.Restored, moved ? 1 : 0);
    EXPECT_EQ(counts.AlreadyBack, moved ? 0 : 1);
    EXPECT_EQ(counts.NotBack, 0);
    const FileTimes after = f.Files.TimesOf(file);
    EXPECT_EQ(after.LastWrite, Old.LastWrite);
    EXPECT_EQ(after.LastAccess, Old.LastAccess);
  }
}

TEST(ReadBack, AListingShowsWhatTheVolumeWillStoreAndSetsNothing) {
  ReadBackRun f("FAT32", "FAT32", false, WriteOnly(Asked));
  f.Run.ListOnly = true;
  f.Run.BtnChangeClick();
  const StoredTimes& stored = f.Events.Judged["D:\\DATA\\f.txt"];
  EXPECT_EQ(stored.LastWrite.How, Kept::Rounded);
  EXPECT_EQ(stored.LastWrite.Stored, T(Base + 100 * Second));
  EXPECT_EQ(f.Files.TimesOf("D:\\DATA\\f.txt").LastWrite, Old.LastWrite);
}

// The windows' rule: a write the volume ignores is a file not changed in the final message.
TEST(ReadBack, TheWindowsCountAnIgnoredWriteAsAFileNotChanged) {
  for (const bool journalled : {true, false}) {
    SCOPED_TRACE(journalled);
    ReadBackRun f("NTFS", "", true, {});
    f.Run.ExactTimes = nullptr;
    if (!journalled) f.Run.Journal = nullptr;
    f.Files.AddFile("D:\\DATA\\g.txt", Attr::Archive, Old);
    f.Run.BtnChangeClick();
    EXPECT_EQ(f.Run.State.ChangedCount, 0);
    EXPECT_EQ(f.Run.State.UnchangedCount, 2);
    ASSERT_FALSE(f.View.Boxes.empty());
    EXPECT_EQ(f.View.Boxes.back(), "File(s) in D:\\DATA not updated !\r\r2 file(s) could not be changed.");
  }
}

// The restore reads back too: a volume that answers its set and keeps the run's time has had
// nothing put back.
TEST(ReadBack, ARestoreTheVolumeIgnoresIsNotRestored) {
  ReadBackRun f("NTFS", "", false, WriteOnly(Asked));
  f.Run.BtnChangeClick();
  ASSERT_EQ(f.Files.TimesOf("D:\\DATA\\f.txt").LastWrite, Asked);
  f.Files.IgnoringDrives.insert('D');
  f.Writer.WriteEnd(T(2));
  const std::string text = f.Sink.Text;
  std::vector<std::pair<Outcome, int>> outcomes;
  const RestoreCounts counts = RestoreJournal(
      f.Files, [text] { return std::make_unique<TextLines>(text); }, ParseJournal(text), false,
      [&](const RestoreReport& report) { outcomes.emplace_back(report.Result, report.Code); });
  EXPECT_EQ(counts.Restored, 0);
  EXPECT_EQ(counts.NotBack, 1);
  EXPECT_EQ(counts.Left, 1) << "left to retry";
  EXPECT_EQ(outcomes, (std::vector<std::pair<Outcome, int>>{{Outcome::Failed, Reason::NotKept}}));
  EXPECT_EQ(f.Files.TimesOf("D:\\DATA\\f.txt").LastWrite, Asked);
}

// A line of the times stored is read as strictly as an entry's: a damaged one is named and
// passed over, and stands for nothing.
TEST(ReadBack, ADamagedLineOfTheTimesStoredIsNamedAndPassedOver) {
  TSearchRec old;
  std::string text = FormatHeaderLine({"TEST", T(1), "D:\\DATA", "*.*", ""});
  AppendEntryLine(text, "D:\\DATA\\f.txt", old, WriteOnly(Asked));
  AppendStoredLine(text, "D:\\DATA\\f.txt", WriteOnly(T(Base + 100 * Second)));
  for (const char* damaged : {"Stored\tD:\\DATA\\g.txt\t\t\t2024-13-01T00:00:00.0000000Z\r\n",
                              "Stored\tD:\\DATA\\..\\g.txt\t\t\t\r\n", "Stored\tD:\\DATA\\g.txt\t\t\r\n"}) {
    text += damaged;
  }
  const ParsedJournal journal = ParseJournal(text);
  ASSERT_EQ(journal.Lines.size(), 4u);
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_FALSE(journal.Lines[i].Entry);
    EXPECT_EQ(journal.Lines[i].Damage, "damaged line of the times stored");
  }
  ASSERT_EQ(journal.Stored.size(), 1u);
  EXPECT_EQ(journal.Stored.at("D:\\DATA\\f.txt").LastWrite, T(Base + 100 * Second));
}

}  // namespace
}  // namespace chronoset
