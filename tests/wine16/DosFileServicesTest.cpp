#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "Wine16Support.h"
#include "editions/win32/DosFileServices.h"
#include "editions/win32/DosText.h"

namespace chronoset::wine16 {
namespace {

constexpr std::uint32_t FileMask = 0x27, ScanMask = 0x37;

class DosLayer : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t buffer[MAX_PATH];
    savedDir_.assign(buffer, GetCurrentDirectoryW(MAX_PATH, buffer));
  }
  void TearDown() override { SetCurrentDirectoryW(savedDir_.c_str()); }

  std::set<std::string> Names(const std::string& pattern, std::uint32_t mask, int* endCode = nullptr) {
    std::set<std::string> names;
    TSearchRec rec;
    int code = files.StartDirSearch(pattern, mask, rec);
    while (code == 0) {
      names.insert(rec.Name);
      code = files.NextDirEntry(rec);
    }
    files.EndDirSearch(rec);
    if (endCode) *endCode = code;
    return names;
  }

  DosFileServices files;
  TempDir dir;

 private:
  std::wstring savedDir_;
};

std::string LastPart(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

TEST_F(DosLayer, SearchDeliversTheEightThreeNamesWindowsGives) {
  const std::vector<std::string> longNames = {"A long name.txt", "Gr\xc3\xbc\xc3\x9f" "e.txt", "foo.txt",
                                              "Noext"};
  std::set<std::string> expected;
  for (const auto& name : longNames) {
    MakeFile(dir / name);
    expected.insert(LastPart(ShortPathOf(dir / name)));
  }
  MakeDir(dir / "Sub directory");
  int endCode = 0;
  const auto found = Names(dir / "*.*", FileMask, &endCode);
  EXPECT_EQ(found, expected);
  EXPECT_EQ(endCode, -DosError::NoMoreFiles);
  EXPECT_TRUE(files.IsNoMatch(endCode));
  for (const auto& name : found) {
    EXPECT_LE(name.size(), 12u) << name;
    // What the search delivered opens again through DOS.
    const HFile handle = files.OpenForUpdate(dir / name);
    EXPECT_TRUE(IsValidHandle(handle)) << name << " " << handle;
    files.CloseFileHandle(handle);
  }

  auto withDirs = Names(dir / "*.*", ScanMask);
  EXPECT_EQ(withDirs.size(), found.size() + 3);
  EXPECT_TRUE(withDirs.count(".") && withDirs.count("..") && withDirs.count(LastPart(ShortPathOf(dir / "Sub directory"))));
}

TEST_F(DosLayer, PatternsMatchTheElevenCharacterFormOfTheShortName) {
  for (const char* name : {"FOO.TXT", "bar.txt", "README", "data.htm", "x.t"}) MakeFile(dir / name);
  MakeFile(dir / "A long name.txt");
  struct Case {
    const char* pattern;
    std::set<std::string> names;
  } cases[] = {
      {"*", {"README"}},  // DOS: no extension
      {"*.txt", {"FOO.TXT", "bar.txt", LastPart(ShortPathOf(dir / "A long name.txt"))}},
      {"foo.TXT", {"FOO.TXT"}},
      {"?.?", {"x.t"}},
      {"*.htmlx", {"data.htm"}},  // the extension counts three characters
      {"README.*", {"README"}},
      {"A long name.txt", {}},  // the long name is not what DOS sees
  };
  for (const Case& c : cases) {
    int endCode = 0;
    EXPECT_EQ(Names(dir / c.pattern, FileMask, &endCode), c.names) << c.pattern;
    EXPECT_TRUE(files.IsNoMatch(endCode)) << c.pattern;
  }
}

TEST_F(DosLayer, SearchFailuresAreNegatedDosCodes) {
  MakeFile(dir / "ONE.TXT");
  MakeFile(dir / "TWO.TXT");
  TSearchRec rec;
  EXPECT_EQ(files.StartDirSearch(dir / "NOWHERE\\*.*", FileMask, rec), -DosError::PathNotFound);
  EXPECT_FALSE(files.IsNoMatch(-DosError::PathNotFound));
  EXPECT_EQ(files.StartDirSearch(dir / "*.DOC", FileMask, rec), -DosError::NoMoreFiles);

  // Ending a search changes nothing a DOS program could see, and holds nothing of Windows'.
  ASSERT_EQ(files.StartDirSearch(dir / "*.TXT", FileMask, rec), 0);
  const std::string first = rec.Name;
  files.EndDirSearch(rec);
  EXPECT_EQ(files.HeldSearchCount(), 0);
  ASSERT_EQ(files.NextDirEntry(rec), 0);
  EXPECT_NE(rec.Name, first);
  EXPECT_EQ(files.NextDirEntry(rec), -DosError::NoMoreFiles);
  EXPECT_EQ(files.NextDirEntry(rec), -DosError::NoMoreFiles);
  EXPECT_EQ(files.HeldSearchCount(), 0);
}

TEST_F(DosLayer, NamesPassTheAnsiAndOemSets) {
  if (GetACP() != 1252 || GetOEMCP() != 437) GTEST_SKIP() << "needs ANSI 1252 and OEM 437";
  EXPECT_EQ(dos::Utf8ToOem("Gr\xc3\xbc\xc3\x9f" "e"), std::optional<std::string>("Gr\x81\xe1" "e"));
  EXPECT_EQ(dos::OemToUtf8("\x8e" "BC.TXT"), "\xc3\x84" "BC.TXT");  // Ä
  EXPECT_EQ(dos::Utf8ToOem("\xe4\xb8\xad"), std::nullopt);  // no ANSI spelling

  const std::string umlauts = dir / "Gr\xc3\xbc\xc3\x9f" "e.txt";
  MakeFile(umlauts);
  const HFile handle = files.OpenForUpdate(umlauts);
  EXPECT_TRUE(IsValidHandle(handle)) << handle;
  files.CloseFileHandle(handle);

  // The euro sign is ANSI but has no OEM spelling: DOS is handed another name and finds nothing.
  const std::string euro = dir / "x\xe2\x82\xac.txt";
  MakeFile(euro);
  EXPECT_LT(files.OpenForUpdate(euro), 0);
  // Neither is a name the ANSI set cannot spell.
  MakeFile(dir / "\xe4\xb8\xad.txt");
  EXPECT_EQ(files.OpenForUpdate(dir / "\xe4\xb8\xad.txt"), -DosError::FileNotFound);
  EXPECT_EQ(files.OpenFileCount(), 0);
}

TEST_F(DosLayer, OpenInCompatibilityModeRefusesWhatDosRefuses) {
  // A read-only file is not here: the run never opens one, and Wine run by root would let it.
  MakeFile(dir / "DENIED.TXT");
  MakeFile(dir / "SHARED.TXT");
  MakeDir(dir / "SUBDIR");
  HANDLE denying = CreateFileW(Widen(dir / "DENIED.TXT").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE sharing = CreateFileW(Widen(dir / "SHARED.TXT").c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  struct Case {
    const char* name;
    HFile expected;  // 0: any valid handle
  } cases[] = {
      {"DENIED.TXT", -32}, {"SHARED.TXT", 0},
      {"MISSING.TXT", -DosError::FileNotFound},  {"SUBDIR", -DosError::AccessDenied},
      {"NOWHERE\\X.TXT", -DosError::PathNotFound},
  };
  for (const Case& c : cases) {
    const HFile handle = files.OpenForUpdate(dir / c.name);
    if (c.expected == 0) {
      EXPECT_TRUE(IsValidHandle(handle)) << c.name << " " << handle;
    } else {
      EXPECT_EQ(handle, c.expected) << c.name;
    }
    files.CloseFileHandle(handle);
  }
  CloseHandle(denying);
  CloseHandle(sharing);
  EXPECT_EQ(files.OpenFileCount(), 0);
}

TEST_F(DosLayer, HandlesAreSmallNumbersAndCloseIgnoresBadOnes) {
  MakeFile(dir / "F.TXT");
  std::vector<HFile> handles;
  for (;;) {
    const HFile handle = files.OpenForUpdate(dir / "F.TXT");
    if (!IsValidHandle(handle)) {
      EXPECT_EQ(handle, -DosError::TooManyOpenFiles);
      break;
    }
    handles.push_back(handle);
    ASSERT_LT(handles.size(), 100u);
  }
  EXPECT_EQ(handles.front(), DosLimit::FirstHandle);
  EXPECT_EQ(static_cast<int>(handles.size()), DosLimit::HandleCount - DosLimit::FirstHandle);
  files.CloseFileHandle(-DosError::AccessDenied);
  files.CloseFileHandle(0);
  files.CloseFileHandle(4);
  files.CloseFileHandle(1000);
  EXPECT_EQ(files.OpenFileCount(), static_cast<int>(handles.size()));
  files.CloseFileHandle(handles[3]);
  EXPECT_EQ(files.OpenForUpdate(dir / "F.TXT"), handles[3]);  // the lowest free number again
  for (const HFile handle : handles) files.CloseFileHandle(handle);
  EXPECT_EQ(files.OpenFileCount(), 0);
}

// Each 8.3 name a listing delivers reaches the file the platform's own resolution of it reaches:
// below a directory of a long name, and where entries share a generated name (Wine derives it
// from a hash of the long name: 4622 and 5738 share one there, 4663 and 5779 another).
TEST_F(DosLayer, ListedNamesReachTheFilesTheirEightThreeNamesName) {
  MakeDir(dir / "A long directory name");
  const std::string sub = ShortPathOf(dir / "A long directory name");
  std::vector<int> numbers = {4622, 5738, 4663, 5779};
  for (int i = 0; i < 100; ++i) numbers.push_back(i);
  for (const int i : numbers) MakeFile(sub + "\\long-file-name-" + std::to_string(i) + ".txt");
  MakeFile(sub + "\\SHORT.TXT");
  std::vector<std::string> listed;
  TSearchRec rec;
  for (int code = files.StartDirSearch(sub + "\\*.*", FileMask, rec); code == 0; code = files.NextDirEntry(rec)) {
    listed.push_back(rec.Name);
  }
  ASSERT_EQ(listed.size(), numbers.size() + 1);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const std::uint32_t value = (2001u - 1980) << 25 | 7u << 21 | 14u << 16 | (i / 30) << 5 | i % 30;
    const std::string path = sub + "\\" + listed[i];
    const HFile handle = files.OpenForUpdate(path);
    ASSERT_TRUE(IsValidHandle(handle)) << path;
    EXPECT_EQ(files.SetWriteTimeFromDos(handle, value), 0);
    files.CloseFileHandle(handle);
    ASSERT_EQ(LocalDosWriteTime(path), value) << path;
  }
}

// Wine keeps no short names: it makes one from a hash of the long name, and a real file may bear
// it. The platform resolves the name to the real file, so the long-named one has no name here.
TEST_F(DosLayer, ARealNameThatIsAnotherEntrysGeneratedNameReachesTheRealEntryOnly) {
  MakeFile(dir / "abcdefghij.txt");
  const std::string generated = LastPart(ShortPathOf(dir / "abcdefghij.txt"));
  ASSERT_NE(generated.find('~'), std::string::npos);
  // Through the Unix name: by the Windows one Wine would open the long-named file.
  std::wstring unixPath = L"\\\\?\\unix" + Widen(UnixPathOf(dir.Path()) + "/" + generated);
  std::replace(unixPath.begin(), unixPath.end(), L'/', L'\\');
  const HANDLE real = CreateFileW(unixPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(real, INVALID_HANDLE_VALUE) << GetLastError();
  CloseHandle(real);

  std::vector<std::pair<std::string, bool>> listed;
  TSearchRec rec;
  for (int code = files.StartDirSearch(dir / "*.*", FileMask, rec); code == 0; code = files.NextDirEntry(rec)) {
    listed.emplace_back(rec.Name, rec.NoShortName);
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, bool>>{{generated, false}, {"abcdefghij.txt", true}}));

  const std::uint32_t value = (2001u - 1980) << 25 | 7u << 21 | 14u << 16;
  const std::uint32_t before = LocalDosWriteTime(dir / "abcdefghij.txt");
  const HFile handle = files.OpenForUpdate(dir / generated);
  ASSERT_TRUE(IsValidHandle(handle));
  EXPECT_EQ(files.SetWriteTimeFromDos(handle, value), 0);
  files.CloseFileHandle(handle);
  EXPECT_EQ(LocalDosWriteTime(dir / generated), value);
  EXPECT_EQ(LocalDosWriteTime(dir / "abcdefghij.txt"), before);
}

TEST_F(DosLayer, SetWriteTimeStoresTheLocalDosValueAlone) {
  const std::string path = dir / "T.TXT";
  MakeFile(path);
  const std::uint64_t access = 129000000000000000;  // 2009
  SetLastAccessTime(path, access);
  const std::uint32_t value = (2001u - 1980) << 25 | 7u << 21 | 14u << 16 | 13u << 11 | 45u << 5 | 10u;
  const HFile handle = files.OpenForUpdate(path);
  ASSERT_TRUE(IsValidHandle(handle));
  EXPECT_EQ(files.SetWriteTimeFromDos(handle, value), 0);
  const std::uint32_t before = LocalDosWriteTime(path);
  EXPECT_NE(files.SetWriteTimeFromDos(handle, 0), 0);  // 0 is not handed on
  files.CloseFileHandle(handle);
  EXPECT_EQ(LocalDosWriteTime(path), value);
  EXPECT_EQ(before, value);
  EXPECT_EQ(LastAccessTime(path), access);
  // A failed open leaves a negative handle, and setting with it touches nothing.
  EXPECT_NE(files.SetWriteTimeFromDos(-DosError::AccessDenied, value + 2), 0);
  EXPECT_NE(files.SetWriteTimeFromDos(handle, value + 2), 0);  // closed
  EXPECT_EQ(LocalDosWriteTime(path), value);
}

// Pads `dir` with "\." steps so that `dir` + "\" + a name of 11 or 12 characters is `length` long.
std::string PathOfLength(const std::string& dir, std::size_t length, std::string* name) {
  std::string path = dir;
  while (length - path.size() - 1 > 12) path += "\\.";
  *name = std::string(length - path.size() - 1 - 4, 'A') + ".TXT";
  return path + "\\" + *name;
}

TEST_F(DosLayer, APathLongerThanDosTakesIsRefusedNotCut) {
  for (const std::size_t length : {DosLimit::FileName, DosLimit::FileName + 1}) {
    std::string name;
    const std::string path = PathOfLength(dir.Path(), length, &name);
    ASSERT_EQ(path.size(), length);
    MakeFile(dir / name);
    const bool fits = length <= DosLimit::FileName;
    const HFile handle = files.OpenForUpdate(path);
    EXPECT_EQ(IsValidHandle(handle), fits) << path;
    files.CloseFileHandle(handle);
    TSearchRec rec;
    EXPECT_EQ(files.StartDirSearch(path, FileMask, rec), fits ? 0 : -DosError::PathNotFound) << path;
    files.EndDirSearch(rec);
    if (!fits) {
      EXPECT_EQ(handle, -DosError::PathNotFound);
    }
  }

  // The first 127 characters name a directory that exists; the whole path does not.
  std::string enter = dir.Path();
  while (enter.size() < DosLimit::DirectoryChange - 1) enter += "\\.";
  if (enter.size() < DosLimit::DirectoryChange) enter += "\\";
  ASSERT_EQ(enter.size(), DosLimit::DirectoryChange);
  const std::string before = CurrentDir();
  files.ChangeCurrentDir(enter + "NOWHERE");
  EXPECT_EQ(files.TakeIoResult(), DosError::PathNotFound);
  EXPECT_EQ(CurrentDir(), before);
  files.ChangeCurrentDir(enter);
  EXPECT_EQ(files.TakeIoResult(), 0);
  EXPECT_EQ(ShortPathOf(CurrentDir()), dir.Path());
}

TEST_F(DosLayer, ChangeCurrentDirFollowsTheDosSteps) {
  MakeDir(dir / "Long directory name");
  MakeFile(dir / "FILE.TXT");
  ASSERT_TRUE(SetCurrentDirectoryW(Widen(dir.Path()).c_str()));
  const std::string start = CurrentDir();
  struct Case {
    std::string path;
    int code;
  } cases[] = {
      {"", 0},  // the empty field: nothing changes
      {"NOWHERE", DosError::PathNotFound},
      {"FILE.TXT", DosError::PathNotFound},
      {"1:\\", DosError::InvalidDrive},
  };
  for (const Case& c : cases) {
    files.ChangeCurrentDir(c.path);
    EXPECT_EQ(files.TakeIoResult(), c.code) << c.path;
    EXPECT_EQ(CurrentDir(), start) << c.path;
  }
  char missing = 0;
  for (char letter = 'Z'; letter > 'C' && !missing; --letter) {
    if ((GetLogicalDrives() >> (letter - 'A') & 1) == 0) missing = letter;
  }
  ASSERT_NE(missing, 0);
  files.ChangeCurrentDir(std::string(1, missing) + ":\\");
  EXPECT_EQ(files.TakeIoResult(), DosError::InvalidDrive);
  EXPECT_EQ(CurrentDir(), start);
  EXPECT_THROW(files.ChangeCurrentDirChecked(std::string(1, missing) + ":"), EInOutError);
  EXPECT_EQ(files.TakeIoResult(), 0);

  // A relative step, and the directory read back in its 8.3 form with the drive upper-cased.
  files.ChangeCurrentDir("Long directory name");
  EXPECT_EQ(files.TakeIoResult(), 0);
  const std::string shortForm = ShortPathOf(dir / "Long directory name");
  std::string read = files.ReadCurrentDir();
  EXPECT_EQ(read, shortForm);
  EXPECT_NE(read.find("~"), std::string::npos) << read;
  files.ChangeCurrentDirChecked("..");
  EXPECT_EQ(files.ReadCurrentDir(), dir.Path());

  // A drive alone moves to that drive's own current directory.
  files.ChangeCurrentDir("c:");
  EXPECT_EQ(files.TakeIoResult(), 0);
  EXPECT_EQ(files.ReadCurrentDir(), dir.Path());
  files.ChangeCurrentDir("c:\\");
  EXPECT_EQ(files.ReadCurrentDir(), "C:\\");
}

TEST_F(DosLayer, ProgramPathAndCommandTailAsA16BitProgramHasThem) {
  const std::string path = files.ProgramFilePath();
  ASSERT_FALSE(path.empty());
  EXPECT_LE(path.size(), DosLimit::ModulePath);
  EXPECT_EQ(path, ShortPathOf(path));
  EXPECT_EQ(path.substr(path.size() - 4), ".EXE");

  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"CHRONSET.EXE C:\\DATA", L" C:\\DATA"},
      {L"\"C:\\Program Files\\CHRONSET.EXE\" \"C:\\My Data\"", L" \"C:\\My Data\""},
      {L"C:\\CHRONSET.EXE", L""},
      {L"\"C:\\a b\\x.exe", L""},
  };
  for (const auto& [line, tail] : cases) EXPECT_EQ(CommandTail(line), tail) << Narrow(line);
}

TEST_F(DosLayer, InOutErrorTextsOfThe16BitPlatform) {
  EXPECT_EQ(files.InOutErrorText(15), "Ung\xc3\xbcltiges Laufwerk");
  EXPECT_EQ(files.InOutErrorText(101), "Kapazit\xc3\xa4t des Datentr\xc3\xa4gers ersch\xc3\xb6pft");
  EXPECT_EQ(files.InOutErrorText(3), InOutErrorText32(3));
  EXPECT_EQ(files.InOutErrorText(18), InOutErrorText32(18));
}

}  // namespace
}  // namespace chronoset::wine16

namespace chronoset::wine16 {
namespace {

// What stands for its own 8.3 form where the platform cannot give one.
TEST(DosNames, ShortNamesAreTheirOwnShortForm) {
  const std::pair<const wchar_t*, bool> names[] = {
      {L"SUB", true},           {L"shm", true},          {L"README.TXT", true},  {L"A1234567.ABC", true},
      {L"A12345678", false},    {L"NAME.ABCD", false},   {L"A.B.C", false},      {L".HIDDEN", false},
      {L"NAME.", false},        {L"TWO WORDS", false},   {L"A+B", false},        {L"..", false},
      {L"", false},             {L"\u65e5\u672c", false},
  };
  for (const auto& [name, expected] : names) EXPECT_EQ(IsShortName(name), expected) << Narrow(name);
  EXPECT_TRUE(IsShortPath(L"C:\\"));
  EXPECT_TRUE(IsShortPath(L"S:\\DV\\SHM\\P"));
  EXPECT_FALSE(IsShortPath(L"S:\\dv\\Long name\\P"));
  EXPECT_FALSE(IsShortPath(L"\\\\?\\unix\\tmp"));
}

// An entry without an 8.3 name (none made on the volume) is no cut long name to DOS: it is
// matched not at all, or where its long name would match, as an entry DOS cannot name.
TEST(DosNames, AnEntryWithoutAShortNameIsNeverMatchedByACutLongName) {
  struct Case {
    const wchar_t *pattern, *longName, *shortName;
    DosMatch expected;
  } cases[] = {
      {L"*.TXT", L"notes.txt.bak", L"", DosMatch::No},
      {L"*.TAR", L"a.tar.gz", L"", DosMatch::No},
      {L"*.BAK", L"notes.txt.bak", L"", DosMatch::NoShortName},
      {L"*.TXT", L"my notes.txt", L"", DosMatch::NoShortName},
      {L"*.*", L"Long directory", L"", DosMatch::NoShortName},
      {L"*.TXT", L"notes.txt", L"", DosMatch::ByShortName},  // its own 8.3 form
      {L"*.*", L"..", L"", DosMatch::ByShortName},
      {L"*.BAK", L"notes.txt.bak", L"NOTEST~1.BAK", DosMatch::ByShortName},
      {L"*.TXT", L"notes.txt.bak", L"NOTEST~1.BAK", DosMatch::No},
      {L"A*B?C*", L"aXbYcZ and more", L"", DosMatch::NoShortName},
      {L"A*B?C", L"aXbYcZ and more", L"", DosMatch::No},
      {L"*AB*AB", L"xxabyab abab", L"", DosMatch::NoShortName},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchDosEntry(FcbName(c.pattern), c.pattern, c.longName, c.shortName), c.expected)
        << Narrow(c.pattern) << " " << Narrow(c.longName) << " " << Narrow(c.shortName);
  }
}

// Many stars against a long name finish, and still match as before.
TEST(DosNames, LongNamesAgainstManyStarsFinish) {
  const std::wstring name = std::wstring(200, L'a') + L".jpg";
  for (const auto& [pattern, expected] : {std::pair{L"*A*A*A*A*A*A*A*B", DosMatch::No},
                                          std::pair{L"*A*A*A*A*A*A*A*.JPG", DosMatch::NoShortName}}) {
    EXPECT_EQ(MatchDosEntry(FcbName(pattern), pattern, name, L""), expected) << Narrow(pattern);
  }
}

}  // namespace
}  // namespace chronoset::wine16
