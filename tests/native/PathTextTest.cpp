/*
 * Checks the text and state behind a directory and drive picker: shortening a path to a width,
 * building the indented directory list, moving between directories and drives, switching the error
 * mode and labelling drives. The model tests run on the in-memory file system, so a selection can
 * be checked both in the model and in the process's current directory. Failures are injected there
 * before the call under test.
 */
#include <gtest/gtest.h>

#include "MemoryFileServices.h"
#include "ui/PathText.h"

namespace chronoset::ui {
namespace {

// Gives each character a width of one, so the limits below are plain character counts.
int CharCount(const std::string& text) { return static_cast<int>(text.size()); }

// The result is the first shortening that fits. Without WINDOWS the path has 19 characters, so
// limits 22 and 19 both show it; at 18 SYSTEM goes too, leaving 12. The bare name is the last
// resort, even when it is wider than the limit, as at 2.
TEST(MinimizePath, DropsLeadingDirectoriesThenTheDriveThenAllButTheName) {
  const std::string path = "C:\\WINDOWS\\SYSTEM\\COLOR";  // 23 characters
  const std::pair<int, const char*> cases[] = {
      {23, "C:\\WINDOWS\\SYSTEM\\COLOR"}, {22, "C:\\...\\SYSTEM\\COLOR"}, {19, "C:\\...\\SYSTEM\\COLOR"},
      {18, "C:\\...\\COLOR"},             {11, "...\\COLOR"},             {8, "COLOR"},
      {2, "COLOR"},
  };
  for (const auto& [maxWidth, shown] : cases) EXPECT_EQ(MinimizePath(path, maxWidth, CharCount), shown) << maxWidth;
}

// A root has no name to fall back on and stays whole. A share counts as the drive part: with
// "...\b" it takes exactly 17 characters, so at 16 it goes as a unit.
TEST(MinimizePath, ShortPathsRootsAndServerShares) {
  EXPECT_EQ(MinimizePath("C:\\", 1, CharCount), "C:\\");
  EXPECT_EQ(MinimizePath("C:\\COLOR", 7, CharCount), "COLOR");
  EXPECT_EQ(MinimizePath("\\\\srv\\share\\abcdef\\b", 17, CharCount), "\\\\srv\\share\\...\\b");
  EXPECT_EQ(MinimizePath("\\\\srv\\share\\abcdef\\b", 16, CharCount), "...\\b");
}

TEST(MinimizePath, MeasuresWithTheCallbackNotByLength) {
  // A wide letter costs ten, anything else one: only the drop of WWWW makes room.
  const TextWidth width = [](const std::string& text) {
    int w = 0;
    for (char c : text) w += c == 'W' ? 10 : 1;
    return w;
  };
  // By length the path has 16 characters and would fit in 30 untouched. By this callback it
  // measures 52, and 15 once WWWW is replaced by dots.
  EXPECT_EQ(MinimizePath("C:\\WWWW\\a\\b\\name", 30, width), "C:\\...\\a\\b\\name");
}

// Each step of the path is an open item one level deeper than its parent, and the subdirectories
// follow, closed, one level below the last. Sorting ignores case, yet names that differ only in
// case both stay.
TEST(DirectoryItems, RootPathDownToTheDirectoryThenSortedSubdirectories) {
  const auto items = DirectoryItems("C:\\WINDOWS\\System", {"beta", "Alpha", "alpha", "Gamma"});
  struct Expected {
    const char *text, *path;
    int level;
    bool open;
  } expected[] = {
      {"C:\\", "C:\\", 0, true},
      {"WINDOWS", "C:\\WINDOWS", 1, true},
      {"System", "C:\\WINDOWS\\System", 2, true},
      {"Alpha", "C:\\WINDOWS\\System\\Alpha", 3, false},
      {"alpha", "C:\\WINDOWS\\System\\alpha", 3, false},
      {"beta", "C:\\WINDOWS\\System\\beta", 3, false},
      {"Gamma", "C:\\WINDOWS\\System\\Gamma", 3, false},
  };
  // Must stop the test on a mismatch, since the loop indexes both lists by the same count.
  ASSERT_EQ(items.size(), std::size(expected));
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].Text, expected[i].text);
    EXPECT_EQ(items[i].Path, expected[i].path);
    EXPECT_EQ(items[i].Level, expected[i].level);
    EXPECT_EQ(items[i].Open, expected[i].open);
  }

  const auto root = DirectoryItems("D:\\", {"x"});
  ASSERT_EQ(root.size(), 2u);
  EXPECT_EQ(root[1].Path, "D:\\x");
  EXPECT_EQ(root[1].Level, 1);
  // A server share is a single root item, not split into server and share.
  EXPECT_EQ(DirectoryItems("\\\\srv\\share\\a", {})[0].Path, "\\\\srv\\share\\");
}

// Visits D:\WORK before C:\DATA, so drive D remembers WORK while the process ends up in C:\DATA,
// and loads the model only then, because Load starts from the current directory.
class DirectoryModelTest : public testing::Test {
 protected:
  DirectoryModelTest() {
    files.AddDrive('D', DriveType::Fixed);
    files.AddDir("C:\\DATA\\Zeta");
    files.AddDir("C:\\DATA\\alpha");
    files.AddDir("C:\\DATA\\Hidden", Attr::Directory | Attr::Hidden);
    files.AddFile("C:\\DATA\\file.txt");
    files.AddDir("D:\\WORK\\deep");
    files.ChangeCurrentDir("D:\\WORK");
    files.ChangeCurrentDir("C:\\DATA");
    model.Load();
  }
  // Declared before the model, which is built from it and has to be destroyed first.
  fakes::MemoryFileServices files;
  // As DOS keeps it: one current directory per drive.
  DirectoryModel model{files, [](char letter) { return std::string{letter, ':'}; }};
};

// The hidden directory and the file are left out. DirectoryIndex points at the open directory,
// DATA at 1, not at the first subdirectory.
TEST_F(DirectoryModelTest, ListsPlainSubdirectoriesAndFollowsTheProcessDirectory) {
  std::vector<std::string> shown;
  for (const DirItem& item : model.Items()) shown.push_back(item.Text);
  EXPECT_EQ(shown, (std::vector<std::string>{"C:\\", "DATA", "alpha", "Zeta"}));
  EXPECT_EQ(model.DirectoryIndex(), 1);

  model.SetDirectory(model.Items()[3].Path);
  EXPECT_EQ(model.Directory(), "C:\\DATA\\Zeta");
  EXPECT_EQ(files.ReadCurrentDir(), "C:\\DATA\\Zeta");
  model.SetDirectory(model.Items()[0].Path);
  EXPECT_EQ(model.Directory(), "C:\\");
  EXPECT_EQ(model.DirectoryIndex(), 0);
}

// Letters are accepted in lower case and reported in upper case. Choosing the present drive keeps
// C:\DATA instead of going to its root.
TEST_F(DirectoryModelTest, DriveChangeGoesToThatDrivesDirectoryAndTheSameLetterStays) {
  model.SetDrive('c');
  EXPECT_EQ(model.Directory(), "C:\\DATA");
  model.SetDrive('d');
  EXPECT_EQ(model.Directory(), "D:\\WORK");
  EXPECT_EQ(files.ReadCurrentDir(), "D:\\WORK");
  EXPECT_EQ(model.Drive(), 'D');
}

TEST_F(DirectoryModelTest, FailuresRaiseInOutError) {
  files.DenyEnter("C:\\DATA\\Zeta");
  EXPECT_THROW(model.SetDirectory("C:\\DATA\\Zeta"), EInOutError);
  EXPECT_EQ(model.Directory(), "C:\\DATA");
  // A refused move leaves the old list of root, DATA, alpha and Zeta in place.
  EXPECT_EQ(model.Items().size(), 4u);
  EXPECT_THROW(model.SetDrive('q'), EInOutError);
  EXPECT_EQ(files.ReadCurrentDir(), "C:\\DATA");

  // Entered but not listable: the list moves, and the failure is still told.
  files.DenySearch("D:\\WORK\\deep");
  EXPECT_THROW(model.SetDirectory("D:\\WORK\\deep"), EInOutError);
  EXPECT_EQ(model.Directory(), "D:\\WORK\\deep");
}

// A directory the platform cannot name is never shown as another one (the drive's root).
TEST_F(DirectoryModelTest, ADirectoryWithoutANameIsNeitherShownNorSubstituted) {
  // Entering Zeta itself works; only reading its name back fails. The process therefore stays
  // there, and the later Load meets the nameless directory.
  files.ReadBack = [](const std::string& current) { return current == "C:\\DATA\\Zeta" ? "" : current; };
  EXPECT_THROW(model.SetDirectory("C:\\DATA\\Zeta"), EInOutError);
  EXPECT_EQ(model.Directory(), "C:\\DATA");
  EXPECT_EQ(model.Items().size(), 4u);

  // Taken before Load to show that no search starts without a directory name. The list is emptied
  // and ListError carries the failure instead.
  const int searches = files.SearchCount;
  model.Load();
  EXPECT_EQ(model.Directory(), "");
  EXPECT_TRUE(model.Items().empty());
  EXPECT_NE(model.ListError(), 0);
  EXPECT_EQ(files.SearchCount, searches);
}

TEST(CriticalErrorMode, ClosingWithoutExitPutsTheFormerModeBack) {
  fakes::MemoryFileServices files;
  files.ErrorMode = 0x8000;
  CriticalErrorMode first;
  first.Enter(files);
  // Enter replaces the former mode outright, so the 0x8000 bit is gone until it is put back.
  EXPECT_EQ(files.ErrorMode, SemFailCriticalErrors);
  first.Close(files);  // Esc while the drive list had the focus
  EXPECT_EQ(files.ErrorMode, 0x8000u);

  // The next dialog saves the true former mode, not ours.
  CriticalErrorMode second;
  second.Enter(files);
  second.Exit(files);
  EXPECT_EQ(second.SavedErrorMode, 0x8000);
  // A value unlike the saved one, so a second restore by Close would show up as 0x8000.
  files.ErrorMode = 0x0002;
  second.Close(files);  // already put back on exit: left alone
  EXPECT_EQ(files.ErrorMode, 0x0002u);
}

// Removable drives ignore the label. An empty label still prints brackets, while an absent one
// prints the letter alone. A remote drive prefers its share name and falls back to the label;
// unknown and rootless drives get no entry.
TEST(DriveEntryText, ByDriveType) {
  const std::optional<std::string> label = "system", none;
  EXPECT_EQ(DriveEntryText('A', DriveType::Removable, label, ""), "a:");
  EXPECT_EQ(DriveEntryText('C', DriveType::Fixed, label, ""), "c: [system]");
  EXPECT_EQ(DriveEntryText('C', DriveType::Fixed, std::string(), ""), "c: []");
  EXPECT_EQ(DriveEntryText('D', DriveType::CdRom, none, ""), "d:");
  EXPECT_EQ(DriveEntryText('R', DriveType::RamDisk, label, ""), "r: [system]");
  EXPECT_EQ(DriveEntryText('N', DriveType::Remote, label, "\\\\srv\\share"), "n: \\\\srv\\share");
  EXPECT_EQ(DriveEntryText('N', DriveType::Remote, label, ""), "n: [system]");
  EXPECT_EQ(DriveEntryText('U', DriveType::Unknown, label, ""), std::nullopt);
  EXPECT_EQ(DriveEntryText('V', DriveType::NoRootDir, label, ""), std::nullopt);
  EXPECT_EQ(DriveNumberOf('a'), 1);
  EXPECT_EQ(DriveNumberOf('Z'), 26);
}

}  // namespace
}  // namespace chronoset::ui
