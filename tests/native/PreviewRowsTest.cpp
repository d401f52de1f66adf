// A change from the preview window's list: each entry gets the times its row planned, or keeps
// its own where the list no longer tells the truth about it.
#include <gtest/gtest.h>

#include "ui/window/PreviewRows.h"

namespace chronoset::ui {
namespace {

const FILETIME Then = FileTimeOf(100'000'000), Later = FileTimeOf(200'000'000), New = FileTimeOf(300'000'000);

TSearchRec EntryWith(const FILETIME& write, const FILETIME& access) {
  TSearchRec entry;
  entry.Name = "a.jpg";
  entry.CreationTime = Then;
  entry.LastWriteTime = write;
  entry.LastAccessTime = access;
  return entry;
}

// A list of a.jpg, to get New as its write time, and b.jpg, left alone for being read-only.
void List(PreviewRows& rows) {
  rows.RunStarted("C:\\d", true);
  const TSearchRec before = EntryWith(Then, Then);
  NewTimes planned;
  planned.LastWrite = New;
  planned.Source = "taken";
  const std::string a = "C:\\d\\a.jpg", b = "C:\\d\\b.jpg";
  rows.EntryDone({a, false, before, planned, planned, EntryOutcome::Listed, 0});
  const NewTimes none;
  rows.EntryDone({b, false, before, none, none, EntryOutcome::NotChanged, 5});
  rows.RunEnded("C:\\d", {true, 1, 1, 0});
}

TEST(PreviewRows, AChangeGivesTheListedTimesOnlyWhereTheListStillHolds) {
  PreviewRows listed;
  List(listed);
  struct Case {
    const char* What;
    const char* Path;
    TSearchRec Now;
    bool SetsAccess;
    int KeptBecause;  // 0: gets the listed times
  };
  const Case cases[] = {
      {"as listed", "C:\\d\\a.jpg", EntryWith(Then, Then), false, 0},
      {"written since", "C:\\d\\a.jpg", EntryWith(Later, Then), false, ChangedSinceListed},
      // Reading a file moves its access time: it matters only where it is set.
      {"read since", "C:\\d\\a.jpg", EntryWith(Then, Later), false, 0},
      {"read since, its access set", "C:\\d\\a.jpg", EntryWith(Then, Later), true, ChangedSinceListed},
      {"not in the list", "C:\\d\\c.jpg", EntryWith(Then, Then), false, NotListed},
      {"left alone by the list", "C:\\d\\b.jpg", EntryWith(Then, Then), false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Its times name their source in its rows.
    const PreviewRows change(listed, c.SetsAccess);
    const NewTimes times = change.Listed(c.Path, c.Now);
    if (c.KeptBecause == 0) {
      ASSERT_TRUE(times.LastWrite);
      EXPECT_EQ(*times.LastWrite, New);
      EXPECT_FALSE(times.Creation || times.LastAccess);
      EXPECT_EQ(times.Source, "taken");
    } else {
      EXPECT_FALSE(times.LastWrite || times.Creation || times.LastAccess);
      EXPECT_EQ(times.KeptBecause, c.KeptBecause);
    }
  }
}

// What the change did not meet gets a row, and the line counts it: gone where the change came
// to its end, not reached where it was stopped.
TEST(PreviewRows, AChangeSaysWhatItDidNotMeet) {
  PreviewRows listed;
  List(listed);
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "stopped" : "to its end");
    PreviewRows change(listed, false);
    change.RunStarted("C:\\d", false);
    const TSearchRec now = EntryWith(Then, Then);
    const NewTimes none;
    change.EntryDone({"C:\\d\\b.jpg", false, now, none, none, EntryOutcome::NotChanged, 5});
    change.EndChange({true, 0, 1, 0}, stopped);
    ASSERT_EQ(change.Count(), 2u);
    EXPECT_EQ(change.Row(1).Path, "C:\\d\\a.jpg");
    EXPECT_EQ(change.Row(1).Code, stopped ? NotReached : GoneSinceListed);
    EXPECT_FALSE(change.Row(1).New.Write);
    EXPECT_EQ(change.Message(),
              stopped ? "Stopped after a batch: 0 changed, 2 not changed. 1 not reached; CHRONCL /U undoes what was set."
                      : "0 changed, 2 not changed. Since the preview: 0 changed, 0 new, 1 not found again; none of "
                        "them was set.");
  }
}

}  // namespace
}  // namespace chronoset::ui
