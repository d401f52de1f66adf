/*
 * Tests the engine's small file helpers: the attribute mask, the directory part of a path, command
 * line items, the German I/O error texts and the pending result of a directory change. The first
 * four run over tables of input and expected output. The last uses the in-memory file services,
 * and there the order of calls matters, because a failure stays pending until something takes it.
 */
#include <gtest/gtest.h>

#include "MemoryFileServices.h"
#include "engine/FileServices.h"

namespace chronoset {
namespace {

TEST(AttributeMask, OnlyHiddenSystemVolumeAndDirectoryBitsExclude) {
  // A file passes when the mask has each of the four excluding bits that the file has. Hidden
  // passes 0x27 but not 0x21, and a directory passes 0x37 but not 0x27, which lacks just the 0x10
  // bit.
  struct Case {
    std::uint32_t attributes, mask;
    bool passes;
  } cases[] = {
      {Attr::Archive, 0x27, true},
      {Attr::ReadOnly, 0x00, true},  // read-only and archive never exclude
      {Attr::Archive | Attr::ReadOnly, 0x00, true},
      {Attr::Hidden, 0x27, true},
      {Attr::SysFile | Attr::Hidden, 0x27, true},
      {Attr::Hidden, 0x21, false},
      {Attr::Directory, 0x27, false},
      {Attr::Directory | Attr::Hidden, 0x37, true},
      {Attr::VolumeId, 0x37, false},
      {Attr::Directory, 0x37, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "attributes " << c.attributes << " mask " << c.mask);
    EXPECT_EQ(AttributesPass(c.attributes, c.mask), c.passes);
  }
}

TEST(DirectoryPart, KeepsUpToTheLastBackslashOrColon) {
  // The separator stays in the result, so a file name can be appended directly. "C:PROG.EXE" gives
  // "C:" without a backslash, which keeps it relative to the drive's current directory.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\TOOLS\\CHRONS32.EXE", "C:\\TOOLS\\"}, {"C:\\CHRONS32.EXE", "C:\\"}, {"C:PROG.EXE", "C:"},
      {"PROG.EXE", ""},                           {"\\\\srv\\share\\x", "\\\\srv\\share\\"}, {"", ""},
  };
  for (const auto& [path, part] : cases) EXPECT_EQ(DirectoryPart(path), part) << path;
}

TEST(CommandLine, ItemsAfterTheProgramName) {
  // Unlike Edition16's split, quotes group blanks and are dropped. They may open in the middle of
  // an item, an empty pair adds nothing, and an unclosed one runs to the end of the line.
  struct Case {
    const char* line;
    std::vector<std::string> parameters;
  } cases[] = {
      {"CHRONS32.EXE", {}},
      {"\"C:\\Program Files\\CHRONS32.EXE\"", {}},
      {"CHRONS32.EXE C:\\DATA", {"C:\\DATA"}},
      {"CHRONS32.EXE   ..\\rel  second third", {"..\\rel", "second", "third"}},
      {"CHRONS32.EXE \"C:\\My Files\\x\" y", {"C:\\My Files\\x", "y"}},
      {"CHRONS32.EXE C:\\My\" \"Files", {"C:\\My Files"}},
      {"CHRONS32.EXE\t\x01tab", {"tab"}},
      {"CHRONS32.EXE \"\"C:\\DATA", {"C:\\DATA"}},
      {"CHRONS32.EXE \"unclosed quote", {"unclosed quote"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_EQ(ParameterCount(c.line), static_cast<int>(c.parameters.size()));
    for (std::size_t i = 0; i < c.parameters.size(); ++i) EXPECT_EQ(ParameterText(c.line, int(i) + 1), c.parameters[i]);
    EXPECT_EQ(ParameterText(c.line, int(c.parameters.size()) + 1), "");
    EXPECT_EQ(ParameterText(c.line, 0), "");
  }
}

TEST(InOutError, GermanTexts) {
  // A code without a text of its own falls back to "I/O-Fehler " and its number, as 15 and 1234
  // do.
  const std::pair<int, const char*> cases[] = {
      {2, "Datei nicht gefunden"},       {3, "Ungültiger Dateiname"},
      {4, "Zu viele Dateien geöffnet"},  {5, "Dateizugriff verweigert"},
      {100, "Lesen nach Dateiende (EOF)"}, {101, "Kapazität der Diskette/Festplatte erschöpft"},
      {106, "Ungültige numerische Eingabe"}, {15, "I/O-Fehler 15"},
      {1234, "I/O-Fehler 1234"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(InOutErrorText32(code), text);
}

TEST(CurrentDirChange, UncheckedKeepsThePendingResultCheckedRaisesAndClears) {
  fakes::MemoryFileServices files;
  files.AddDir("C:\\DATA");

  files.ChangeCurrentDir("C:\\MISSING");
  EXPECT_EQ(files.ReadCurrentDir(), "C:\\");
  files.ChangeCurrentDir("C:\\DATA");  // success leaves an earlier failure pending
  // Taking the result also clears it, so the second take gives 0.
  EXPECT_EQ(files.TakeIoResult(), fakes::Err::PathNotFound);
  EXPECT_EQ(files.TakeIoResult(), 0);
  EXPECT_EQ(files.ReadCurrentDir(), "C:\\DATA");

  // Leaves a failure pending on purpose, so that the checked call below starts with one.
  files.ChangeCurrentDir("C:\\MISSING");
  try {
    files.ChangeCurrentDirChecked("C:\\ALSO-MISSING");
    FAIL() << "no exception";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.ErrorCode, fakes::Err::PathNotFound);
    EXPECT_STREQ(error.what(), "Ungültiger Dateiname");
  }
  // Nothing is pending after the exception, neither the earlier unchecked failure nor the one that
  // was raised.
  EXPECT_EQ(files.TakeIoResult(), 0);
}

}  // namespace
}  // namespace chronoset
