// The undo history of CHRONWIN, driven from outside: the runs of CHRONCL and CHRONS32 it lists,
// and a folder's undo, as Explorer's menu starts it.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "GuiDriver.h"
#include "MainForm.h"
#include "PreviewDriver.h"
#include "tests/wine/TestFiles.h"
#include "ui/window/PreviewIds.h"

namespace chronoset::gui {
namespace {

using namespace chronoset::ui::preview;
using wine::Times;
using wine::TimesOf;

// In the lists' order.
enum RunColumn { When, Program_, Where, Source, Entries, State };
enum PutBackColumn { Path, WriteNow, WriteAfter, Outcome };

::FILETIME Plus(::FILETIME time, ULONGLONG ticks) {
  const ULONGLONG sum = TicksOf(time) + ticks;
  return {static_cast<DWORD>(sum), static_cast<DWORD>(sum >> 32)};
}

void MakeFiles(const std::string& folder, const std::vector<std::string>& names, const Times& times) {
  wine::MakeDir(folder);
  for (const std::string& name : names) {
    wine::MakeFile(folder + "\\" + name);
    wine::SetTimes(folder + "\\" + name, times);
  }
}

int SelectedRow(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_SELECTED)); }

class UndoHistory : public testing::Test {
 protected:
  void SetUp() override {
    // The journals of these runs only, in a folder of the test's.
    wchar_t before[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"LOCALAPPDATA", before, MAX_PATH);
    localAppData_ = before;
    SetEnvironmentVariableW(L"LOCALAPPDATA", Wide(appData_.Path()).c_str());
  }
  void TearDown() override { SetEnvironmentVariableW(L"LOCALAPPDATA", localAppData_.c_str()); }

  // Until the list of what the undo puts back, or the undo, has ended.
  static bool WaitForPass(const Program& program, HWND history) {
    program.Sync();
    HWND status = GetDlgItem(history, IdHistoryStatus);
    return PumpUntil([&] {
      const std::string text = TextOf(status);
      return !text.empty() && text.find(" ...") == std::string::npos;
    });
  }

  static inline const Times Old{Plus(wine::UtcFileTime(2001, 2, 3, 4, 5, 6), 1234567),
                                Plus(wine::UtcFileTime(2002, 3, 4, 5, 6, 7), 7654321),
                                Plus(wine::UtcFileTime(2001, 2, 3, 4, 5, 6), 1234567)};
  std::wstring localAppData_;
  wine::TempDir appData_;
  wine::TempDir tree_;
};

TEST_F(UndoHistory, ListsTheRunsOfTheConsoleAndTheWindowNewestFirstWithWhatIsLeft) {
  const std::string undone = tree_ / "undone", console = tree_ / "console", window = tree_ / "window";
  MakeFiles(undone, {"a.txt"}, Old);
  MakeFiles(console, {"a.txt", "b.txt"}, Old);
  MakeFiles(window, {"a.txt", "b.txt", "c.txt"}, Old);
  std::string output;
  ASSERT_EQ(RunConsole("/D:2020-01-02 /T:10:00:00 \"" + undone + "\"", &output), 0u) << output;
  ASSERT_EQ(RunConsole("/U", &output), 0u) << output;
  ASSERT_EQ(RunConsole("/D:2020-01-02 /T:10:00:00 \"" + console + "\"", &output), 0u) << output;
  {
    // Held by someone else: the restore leaves it to retry.
    const HANDLE held = CreateFileW(Wide(console + "\\a.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(RunConsole("/U", &output), 1u) << output;
    CloseHandle(held);
  }
  {
    StartOptions options;
    options.ExePath = Wide(ProgramDirectory() + "\\CHRONS32.EXE");
    gui::Program s32(options);
    ASSERT_TRUE(s32.Started());
    s32.SetText(ControlOf(s32, "EditPath"), window);
    const std::optional<Box> box = Change(s32);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->Text, "File(s) in " + window + " updated !");
    EXPECT_TRUE(s32.CloseBox(*box));
  }

  StartOptions options;
  options.WindowClass = Utf8(WindowClassName);
  gui::Program program(options);
  ASSERT_TRUE(program.Started());
  DWORD processId = 0;
  GetWindowThreadProcessId(program.Main(), &processId);
  program.Click(GetDlgItem(program.Main(), IdHistory));
  HWND history = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (history = TopWindowOf(processId, Utf8(HistoryClassName))) != nullptr; }));
  program.Sync();
  // The main window waits while the history is open.
  EXPECT_FALSE(IsWindowEnabled(program.Main()));
  ListReader runs(GetDlgItem(history, IdRuns));
  ASSERT_EQ(runs.Count(), 2);
  const struct {
    const char* Program;
    std::string Where;
    const char* Entries;
    const char* State;
  } expected[] = {
      {"CHRONS32.EXE", window, "3", "not undone"},
      {"CHRONCL.EXE", console, "2", "undone in part: 1 left to retry"},
  };
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(runs.Cell(row, Program_), expected[row].Program);
    EXPECT_EQ(runs.Cell(row, Where), expected[row].Where);
    EXPECT_EQ(runs.Cell(row, Source), "typed");
    EXPECT_EQ(runs.Cell(row, Entries), expected[row].Entries);
    EXPECT_EQ(runs.Cell(row, State), expected[row].State);
    EXPECT_NE(runs.Cell(row, When).find(" UTC"), std::string::npos) << runs.Cell(row, When);
  }
  // Nothing is chosen, and nothing listed, until a run is.
  EXPECT_EQ(SelectedRow(GetDlgItem(history, IdRuns)), -1);
  EXPECT_EQ(ListReader(GetDlgItem(history, IdPutBack)).Count(), 0);

  program.PostKey(GetDlgItem(history, IdRuns), VK_ESCAPE);
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(history); }));
  EXPECT_TRUE(IsWindowEnabled(program.Main()));
}

// As Explorer's menu starts it on a folder: the newest run on that folder or below it is shown
// with what its undo puts back, and nothing is put back before Undo.
TEST_F(UndoHistory, AFoldersUndoTakesItsNewestRunAndPutsEveryTimeBack) {
  const std::string photos = tree_ / "Photos", below = photos + "\\2024", other = tree_ / "Other";
  wine::MakeDir(photos);
  MakeFiles(below, {"a.jpg", "b.jpg"}, Old);
  MakeFiles(other, {"c.jpg"}, Old);
  const wine::Sentinels sentinels(below);
  std::string output;
  ASSERT_EQ(RunConsole("/D:2020-01-02 /T:10:00:00 /C /A \"" + below + "\"", &output), 0u) << output;
  const Times set = TimesOf(below + "\\a.jpg");
  ASSERT_NE(TicksOf(set.LastWrite), TicksOf(Old.LastWrite));
  // Newer, elsewhere.
  ASSERT_EQ(RunConsole("/D:2020-01-02 /T:10:00:00 \"" + other + "\"", &output), 0u) << output;

  StartOptions options;
  options.CommandLine = L"\"" + ProgramPath + L"\" /UNDO \"" + Wide(photos) + L"\"";
  options.WindowClass = Utf8(HistoryClassName);
  gui::Program program(options);
  ASSERT_TRUE(program.Started());
  HWND history = program.Main();
  ASSERT_TRUE(WaitForPass(program, history));
  HWND runList = GetDlgItem(history, IdRuns);
  ListReader runs(runList);
  ASSERT_EQ(runs.Count(), 2);
  ASSERT_EQ(SelectedRow(runList), 1);
  EXPECT_EQ(runs.Cell(1, Where), below);
  ListReader putBack(GetDlgItem(history, IdPutBack));
  ASSERT_EQ(putBack.Count(), 2);
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(putBack.Cell(row, Path));
    EXPECT_EQ(putBack.Cell(row, Outcome), "will be put back");
    EXPECT_NE(putBack.Cell(row, WriteNow), putBack.Cell(row, WriteAfter));
    EXPECT_NE(putBack.Cell(row, WriteAfter), "");
  }
  // Shown, not done.
  for (const char* name : {"a.jpg", "b.jpg"}) EXPECT_EQ(TicksOf(TimesOf(below + "\\" + name).LastWrite), TicksOf(set.LastWrite));
  ASSERT_TRUE(IsWindowEnabled(GetDlgItem(history, IdUndoRun)));

  // By keyboard, in the system's message font.
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  const std::optional<ProbeReport> report = program.Probe(history);
  ASSERT_TRUE(report);
  for (int id : {IdRuns, IdUndoRun, IdPutBack}) {
    const ProbedWindow* probed = report->Find(GetDlgItem(history, id));
    ASSERT_NE(probed, nullptr) << id;
    EXPECT_EQ(probed->FontFace, Utf8(metrics.lfMessageFont.lfFaceName)) << id;
  }
  for (const auto& [letter, id] : {std::pair{L'w', IdPutBack}, std::pair{L'r', IdRuns}}) {
    program.PostAlt(letter);
    EXPECT_TRUE(program.WaitForFocus(GetDlgItem(history, id))) << static_cast<char>(letter);
  }
  program.PostKey(runList, VK_TAB);
  EXPECT_TRUE(program.WaitForFocus(GetDlgItem(history, IdUndoRun)));
  // Enter: the default button.
  program.PostKey(GetDlgItem(history, IdUndoRun), VK_RETURN);
  ASSERT_TRUE(WaitForPass(program, history));
  EXPECT_EQ(TextOf(GetDlgItem(history, IdHistoryStatus)), "2 put back, 0 already back, 0 not put back.");
  for (const char* name : {"a.jpg", "b.jpg"}) {
    const Times now = TimesOf(below + "\\" + name);
    EXPECT_EQ(TicksOf(now.LastWrite), TicksOf(Old.LastWrite)) << name;
    EXPECT_EQ(TicksOf(now.LastAccess), TicksOf(Old.LastAccess)) << name;
    EXPECT_EQ(TicksOf(now.Creation), TicksOf(Old.Creation)) << name;
  }
  for (int row = 0; row < 2; ++row) EXPECT_EQ(putBack.Cell(row, Outcome), "put back");
  EXPECT_EQ(TicksOf(TimesOf(other + "\\c.jpg").LastWrite), TicksOf(set.LastWrite)) << "the other run is not undone";
  EXPECT_EQ(sentinels.Moved(), "");
  // Only the other run is left.
  ASSERT_EQ(runs.Count(), 1);
  EXPECT_EQ(runs.Cell(0, Where), other);
}

// The controls of CHRONS32's main window these tests use, where its table has them.
const ExpectedControl Controls[] = {
    {"EditPath", "TEdit", At(8, 116, 220, 24), nullptr, -13},
    {"BtnChange", "ToxButton", At(28, 204, 80, 24), nullptr, -11},
};

}  // namespace

const std::span<const ExpectedControl> MainLayout = Controls;

}  // namespace chronoset::gui
