// The console program's switches: what each command line reads as, and what it refuses.
#include <gtest/gtest.h>

#include <cctype>

#include "console/Switches.h"
#include "console/TimeChoice.h"

namespace chronoset::console {
namespace {

// Dash and slash are mixed, as are upper and lower case, since both forms mean the same switch. A
// value begins after the first colon and keeps later ones, so "/T:1:02:03 PM" gives "1:02:03 PM".
// Blanks and the closing backslash of the directory stay too.
TEST(Switches, ReadsEveryFormTheProgramTakes) {
  const SwitchReading r = ReadSwitches({"-d:3/15/2024", "/T:1:02:03 PM", "/w:*.txt", "/s", "-C", "/a", "/L",
                                        "-q", "C:\\dir with blanks\\"});
  ASSERT_FALSE(r.Error);
  const Switches& s = r.Value;
  EXPECT_EQ(s.DateText, "3/15/2024");
  EXPECT_EQ(s.TimeText, "1:02:03 PM");
  EXPECT_EQ(s.WildcardText, "*.txt");
  EXPECT_EQ(s.Directory, "C:\\dir with blanks\\");
  EXPECT_TRUE(s.Recurse && s.CopyCreation && s.CopyAccess && s.ListOnly && s.Quiet);
  EXPECT_FALSE(s.Help);
}

// Date, time and directory stay unset rather than empty, which lets the caller tell a switch that
// was not given from one that was; the wildcard has a real default instead.
TEST(Switches, DefaultsLeaveDateTimeAndDirectoryToTheProgram) {
  const SwitchReading r = ReadSwitches({});
  ASSERT_FALSE(r.Error);
  EXPECT_FALSE(r.Value.DateText || r.Value.TimeText || r.Value.Directory);
  EXPECT_EQ(r.Value.WildcardText, "*.*");
  EXPECT_FALSE(r.Value.Recurse || r.Value.CopyCreation || r.Value.CopyAccess || r.Value.ListOnly || r.Value.Quiet);
  EXPECT_TRUE(ReadSwitches({"-?"}).Value.Help);
  // /K is given along with /C because it is refused when neither /C nor /A goes with it.
  const SwitchReading reference = ReadSwitches({"/r:C:\\ref.txt", "/K", "/C"});
  ASSERT_FALSE(reference.Error);
  EXPECT_EQ(reference.Value.ReferenceFile, "C:\\ref.txt");
  EXPECT_TRUE(reference.Value.KeepWriteTime && reference.Value.CopyCreation);
  EXPECT_EQ(ReadSwitches({"-o:-1d2h", "/A"}).Value.ShiftText, "-1d2h");
  EXPECT_TRUE(ReadSwitches({"/z", "/T:10:00"}).Value.TodaysOffset);
}

// The program's own name is dropped, quoted or not, and quotes are taken off the items. A
// backslash before a closing quote stays an ordinary character, so a quoted directory may end in
// one without swallowing the next item. Blanks between items separate them, while a quoted blank
// is an item.
TEST(Switches, CommandLineItemsKeepAnEmptyQuotedItem) {
  EXPECT_EQ(CommandLineItems("CHRONCL.EXE /L \"\" x"), (std::vector<std::string>{"/L", "", "x"}));
  EXPECT_EQ(CommandLineItems("\"C:\\my tools\\CHRONCL.EXE\" \" \" \"C:\\a b\\\" \"/T:9:30 AM\""),
            (std::vector<std::string>{" ", "C:\\a b\\", "/T:9:30 AM"}));
  EXPECT_EQ(CommandLineItems("CHRONCL.EXE   "), std::vector<std::string>{});
}

TEST(Switches, WrongItemsAreNamed) {
  const struct {
    std::vector<std::string> Items;
    const char* Error;
  } cases[] = {
      {{"/V"}, "Unknown switch: /V"},
      {{"/"}, "Unknown switch: /"},
      {{"-"}, "Unknown switch: -"},
      {{"/SS"}, "Unknown switch: /SS"},
      {{"/S:x"}, "Unknown switch: /S:x"},
      {{"/Date"}, "Unknown switch: /Date"},
      {{"/D"}, "Missing value: /D"},
      {{"/t:"}, "Missing value: /t:"},
      {{"-W"}, "Missing value: -W"},
      {{"/??"}, "Unknown switch: /??"},
      {{"C:\\a", "C:\\b"}, "Only one directory may be given: C:\\b"},
      {{"/W:*.a", "-w:*.b"}, "Switch given twice: -w:*.b"},
      {{"/S", "/s"}, "Switch given twice: /s"},
      {{"/K"}, "/K keeps the last-write time: give /C or /A"},
      {{"/R:x", "/D:1.2.2024"},
       "The new time comes from one source: /D and /T (a typed time) cannot go with /R (a reference file's time)"},
      {{"/O:+1h", "/T:10:00"},
       "The new time comes from one source: /D and /T (a typed time) cannot go with /O (each file's own time moved)"},
      {{"/P:yyyyMMdd", "/R:x"},
       "The new time comes from one source: /R (a reference file's time) cannot go with /F and /P (each file's own date)"},
      {{"/O:+1h", "/Z"}, "/Z converts a typed local time: it cannot go with /R, /O or /M"},
      {{"/M:S:\\orig", "/F:name"},
       "The new time comes from one source: /F and /P (each file's own date) cannot go with /M (each entry's counterpart's times)"},
      {{"/M:S:\\orig", "/D:2024-01-01"},
       "The new time comes from one source: /D and /T (a typed time) cannot go with /M (each entry's counterpart's times)"},
      {{"/R:"}, "Missing value: /R:"},
      {{"/K:x"}, "Unknown switch: /K:x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadSwitches(c.Items).Error, c.Error) << c.Items.front();
  }
  // A shift moves the time of every source.
  for (const std::vector<std::string>& items : std::vector<std::vector<std::string>>{
           {"/R:x", "/O:+1h"}, {"/F:taken", "/O:+1h12m"}, {"/F:taken", "/O:+1h12m", "/Z"}, {"/M:S:\\o", "/O:-1d"}}) {
    EXPECT_FALSE(ReadSwitches(items).Error) << items.front() << " " << items.back();
  }
}

// Each source is one choice, and the word an entry's record gives it follows from that choice.
TEST(Switches, TheSwitchesMakeOneTimeChoice) {
  const struct {
    std::vector<std::string> Items;
    std::size_t Choice;
    const char* Word;
    const char* Detail;
  } cases[] = {
      {{"/S"}, 0, "typed", ""},
      {{"/T:10:00"}, 0, "typed", ""},
      {{"/O:+1h"}, 1, "shift", ""},
      {{"/R:x", "/O:+1h"}, 2, "reference", ""},
      {{"/F:taken", "/O:+1h"}, 3, "taken", "taken 2019-08-14T11:12:31"},
      {{"/P:yyyyMMdd"}, 3, "name", "from its name 2019-08-14T11:12:31"},
      {{"/F:sidecar,name"}, 3, "sidecar", "sidecar a.json 2019-08-14"},
      {{"/M:S:\\orig"}, 4, "tree", ""},
      {{"/M:S:\\times.CSV", "/O:-1d"}, 5, "record", ""},
      {{"/M:S:\\times.jsonl\\orig"}, 4, "tree", ""},
  };
  for (const auto& c : cases) {
    const SwitchReading reading = ReadSwitches(c.Items);
    ASSERT_FALSE(reading.Error) << c.Items.front();
    const std::variant<TimeChoice, std::string> chosen = ChooseTime(reading.Value);
    ASSERT_TRUE(std::holds_alternative<TimeChoice>(chosen)) << c.Items.front();
    EXPECT_EQ(std::get<TimeChoice>(chosen).index(), c.Choice) << c.Items.front();
    EXPECT_EQ(SourceWord(std::get<TimeChoice>(chosen), c.Detail), c.Word) << c.Items.front();
  }
  const std::variant<TimeChoice, std::string> record = ChooseTime(ReadSwitches({"/M:t.csv"}).Value);
  ASSERT_TRUE(std::holds_alternative<TimeChoice>(record));
  EXPECT_EQ(std::get<source::Record>(std::get<TimeChoice>(record)).File, "t.csv");
}

TEST(Switches, JournalAndRestore) {
  const SwitchReading run = ReadSwitches({"/J:C:\\j.txt", "/S", "C:\\dir"});
  ASSERT_FALSE(run.Error);
  EXPECT_EQ(run.Value.JournalFile, "C:\\j.txt");
  EXPECT_FALSE(run.Value.Restore || run.Value.NoJournal);
  EXPECT_TRUE(ReadSwitches({"-n"}).Value.NoJournal);
  const SwitchReading newest = ReadSwitches({"/u", "/L"});
  EXPECT_TRUE(newest.Value.Restore && newest.Value.ListOnly && !newest.Value.RestoreJournal);
  EXPECT_EQ(ReadSwitches({"-U:j.txt", "/Q"}).Value.RestoreJournal, "j.txt");
  const struct {
    std::vector<std::string> Items;
    const char* Error;
  } cases[] = {
      {{"/J"}, "Missing value: /J"},
      {{"/J:"}, "Missing value: /J:"},
      {{"/U:"}, "Missing value: /U:"},
      {{"/UX"}, "Unknown switch: /UX"},
      {{"/NN"}, "Unknown switch: /NN"},
      {{"/J:x", "/N"}, "/J and /N exclude each other"},
      {{"/U", "/S"}, "/U takes no other switch but /L, /Q, /REPORT and /PAUSE: /S"},
      {{"/U", "/N"}, "/U takes no other switch but /L, /Q, /REPORT and /PAUSE: /N"},
      {{"C:\\dir", "/U"}, "/U takes no other switch but /L, /Q, /REPORT and /PAUSE: C:\\dir"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadSwitches(c.Items).Error, c.Error) << c.Items.front();
}

// The menu switches are whole words in any case and take no value, so "/ADDMENU:C:\x" is unknown.
// /PAUSE may go with them and with /U. When both menu switches are given, the message is about the
// first and names the second as the one too many.
TEST(Switches, ContextMenuAndPause) {
  EXPECT_TRUE(ReadSwitches({"/addmenu"}).Value.AddMenu);
  const SwitchReading remove = ReadSwitches({"-RemoveMenu", "/PAUSE"});
  EXPECT_TRUE(!remove.Error && remove.Value.RemoveMenu && remove.Value.Pause);
  const SwitchReading undo = ReadSwitches({"/U", "/PAUSE"});
  EXPECT_TRUE(!undo.Error && undo.Value.Restore && undo.Value.Pause);
  const struct {
    std::vector<std::string> Items;
    const char* Error;
  } cases[] = {
      {{"/ADDMENU", "/S"}, "/ADDMENU takes no other switch but /PAUSE: /S"},
      {{"/ADDMENU", "/REMOVEMENU"}, "/ADDMENU takes no other switch but /PAUSE: /REMOVEMENU"},
      {{"/REMOVEMENU", "C:\\dir"}, "/REMOVEMENU takes no other switch but /PAUSE: C:\\dir"},
      {{"/ADDMENU:C:\\x"}, "Unknown switch: /ADDMENU:C:\\x"},
      {{"/MENU"}, "Unknown switch: /MENU"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadSwitches(c.Items).Error, c.Error) << c.Items.front();
}

// The synopsis follows every switch error: a switch the usage explains but the synopsis leaves
// out is one the user who typed a wrong one never hears of.
TEST(Switches, TheSynopsisNamesEverySwitchTheUsageExplains) {
  std::string synopsis;
  for (const std::string& line : UsageLines()) synopsis += line + ' ';
  for (const std::string& line : UsageText()) {
    if (!line.starts_with("  /")) continue;
    const std::string name = line.substr(2, line.find_first_of(": ", 2) - 2);
    std::size_t at = synopsis.find(name);
    while (at != std::string::npos && std::isalpha(static_cast<unsigned char>(synopsis[at + name.size()]))) {
      at = synopsis.find(name, at + 1);
    }
    EXPECT_NE(at, std::string::npos) << name << " is not in the synopsis: " << synopsis;
  }
}

}  // namespace
}  // namespace chronoset::console
