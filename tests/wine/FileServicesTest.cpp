// Win32FileServices on real directories and files under Wine.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

#include "MountedDrive.h"
#include "TestFiles.h"
#include "engine/win32/Win32FileServices.h"
#include "engine/win32/WideText.h"

namespace chronoset::wine {
namespace {

using win32::Win32FileServices;

// Every delivered entry of a search, name to attributes; the search must end as no-match.
std::map<std::string, std::uint32_t> Listing(Win32FileServices& files, const std::string& pattern,
                                             std::uint32_t mask) {
  std::map<std::string, std::uint32_t> entries;
  TSearchRec rec;
  // A start that succeeds has already put the first entry into rec, so the loop stores before it
  // asks for the next.
  int code = files.StartDirSearch(pattern, mask, rec);
  while (code == 0) {
    EXPECT_TRUE(rec.Open);
    entries[rec.Name] = rec.Attr;
    code = files.NextDirEntry(rec);
  }
  EXPECT_TRUE(files.IsNoMatch(code)) << pattern << " ended with " << code;
  // Called however the search ended, even if the start found nothing.
  files.EndDirSearch(rec);
  EXPECT_FALSE(rec.Open);
  return entries;
}

// Drops the attributes, for tests that only ask which names were delivered.
std::set<std::string> Names(const std::map<std::string, std::uint32_t>& entries) {
  std::set<std::string> names;
  for (const auto& [name, attributes] : entries) names.insert(name);
  return names;
}

TEST(Win32Search, AttributeMaskDecidesWhichEntriesAreDelivered) {
  TempDir dir;
  MakeFile(dir / "plain.txt");
  MakeFile(dir / "readonly.txt", FILE_ATTRIBUTE_READONLY);
  MakeFile(dir / "hidden.txt", FILE_ATTRIBUTE_HIDDEN);
  MakeFile(dir / "system.txt", FILE_ATTRIBUTE_SYSTEM);
  MakeDir(dir / "sub");
  MakeDir(dir / "hiddensub", FILE_ATTRIBUTE_HIDDEN);

  const std::set<std::string> files = {"plain.txt", "readonly.txt", "hidden.txt", "system.txt"};
  std::set<std::string> everything = files;
  everything.insert({".", "..", "sub", "hiddensub"});
  // An entry is delivered when the mask holds each of its hidden, system and directory bits;
  // read-only does not keep one out, so 0x21 and 0x00 give the same names. For example, hiddensub
  // has 0x02 and 0x10: mask 0x37 holds both and delivers it, while 0x10 lacks 0x02 and delivers
  // sub but not hiddensub. The entries "." and ".." count as directories.
  const struct {
    std::uint32_t mask;
    std::set<std::string> names;
  } cases[] = {
      {0x27, files},
      {0x37, everything},
      {0x21, {"plain.txt", "readonly.txt"}},
      {0x00, {"plain.txt", "readonly.txt"}},
      {0x23, {"plain.txt", "readonly.txt", "hidden.txt"}},
      {0x10, {"plain.txt", "readonly.txt", ".", "..", "sub"}},
  };
  Win32FileServices services;
  for (const auto& c : cases) {
    EXPECT_EQ(Names(Listing(services, dir / "*.*", c.mask)), c.names) << "mask " << c.mask;
  }

  const auto all = Listing(services, dir / "*.*", 0x37);
  // The platform marks a new file with the archive attribute, so it is expected beside read-only.
  // The checks below mask with Attr::Excluding, which leaves it out.
  EXPECT_EQ(all.at("readonly.txt") & 0x3F, Attr::ReadOnly | Attr::Archive);
  EXPECT_EQ(all.at("hidden.txt") & Attr::Excluding, Attr::Hidden);
  EXPECT_EQ(all.at("system.txt") & Attr::Excluding, Attr::SysFile);
  EXPECT_EQ(all.at("hiddensub") & Attr::Excluding, Attr::Hidden | Attr::Directory);
  EXPECT_EQ(all.at("..") & Attr::Directory, Attr::Directory);
}

// Keeps two outcomes apart: a search that ran and found nothing ends as no-match, one that could
// not run ends with another code. In both cases the record must not be left open, since the caller
// has nothing to close.
TEST(Win32Search, FailedOrFilteredSearchesLeaveNothingOpen) {
  TempDir dir;
  MakeDir(dir / "onlydir");
  MakeFile(dir / "file.txt");
  Win32FileServices services;
  TSearchRec rec;

  // Every entry filtered away: the search ran and found nothing.
  int code = services.StartDirSearch(dir / "only*", 0x27, rec);
  EXPECT_TRUE(services.IsNoMatch(code)) << code;
  EXPECT_FALSE(rec.Open);

  // Here no entry fits the pattern at all, while above one fitted and the mask removed it; the
  // caller sees the same result.
  code = services.StartDirSearch(dir / "*.none", 0x27, rec);
  EXPECT_TRUE(services.IsNoMatch(code)) << code;
  EXPECT_FALSE(rec.Open);

  // An empty pattern names no entry.
  code = services.StartDirSearch(dir.Path() + "\\", 0x27, rec);
  EXPECT_TRUE(services.IsNoMatch(code)) << code;

  // A directory that is not there is a failure, not an empty directory.
  code = services.StartDirSearch(dir / "missing\\*.*", 0x27, rec);
  EXPECT_NE(code, 0);
  EXPECT_FALSE(services.IsNoMatch(code)) << code;
  EXPECT_FALSE(rec.Open);
  // Ending a search that never opened is allowed, so a caller need not remember whether the start
  // succeeded.
  services.EndDirSearch(rec);

  // The last file delivered, then no more.
  ASSERT_EQ(services.StartDirSearch(dir / "*.txt", 0x27, rec), 0);
  EXPECT_EQ(rec.Name, "file.txt");
  // Running out of entries gives the same no-match code as a start that finds none, so one check
  // serves both.
  EXPECT_TRUE(services.IsNoMatch(services.NextDirEntry(rec)));
  services.EndDirSearch(rec);
  EXPECT_FALSE(rec.Open);
}

// Takes names that no single ANSI code page holds through search, open, time change and current
// directory. A step that went through the ANSI calls would lose characters and miss the file.
TEST(Win32Names, NamesOutsideTheAnsiCodePageAreFoundAndChanged) {
  TempDir dir;
  const std::string name = reinterpret_cast<const char*>(u8"Käse-日本.txt");
  const std::string subName = reinterpret_cast<const char*>(u8"Ördner-Ωμέγα");
  MakeDir(dir / subName);
  // The slash operator binds more tightly than plus, so this is the directory's path with the rest
  // appended.
  MakeFile(dir / subName + "\\" + name);

  Win32FileServices services;
  // The names must come back as the same UTF-8 bytes they were made from.
  EXPECT_EQ(Names(Listing(services, dir / "*", 0x10)), (std::set<std::string>{".", "..", subName}));
  const std::string path = dir / subName + "\\" + name;
  EXPECT_EQ(Names(Listing(services, dir / subName + "\\*.txt", 0x27)), std::set<std::string>{name});

  const HFile handle = services.OpenForUpdate(path);
  ASSERT_TRUE(IsValidHandle(handle));
  // 2024-03-15 13:02:02 in DOS form; the final 1 stands for two seconds.
  const std::uint32_t dos = (((2024 - 1980) << 9 | 3 << 5 | 15) << 16) | (13 << 11 | 2 << 5 | 1);
  EXPECT_EQ(services.SetWriteTimeFromDos(handle, dos), 0);
  services.CloseFileHandle(handle);
  EXPECT_EQ(LocalDosOf(TimesOf(path).LastWrite), dos);

  services.ChangeCurrentDir(dir / subName);
  EXPECT_EQ(services.TakeIoResult(), 0);
  EXPECT_EQ(services.ReadCurrentDir(), dir / subName);
}

TEST(Win32Open, OpensAnExistingFileForUpdateSharedWithNobody) {
  TempDir dir;
  MakeFile(dir / "plain.txt");
  MakeFile(dir / "hidden.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  MakeFile(dir / "readonly.txt", FILE_ATTRIBUTE_READONLY);
  MakeFile(dir / "held.txt");
  MakeDir(dir / "sub");
  Win32FileServices services;

  // Another program holds the file open, though it would share everything.
  const HANDLE other = CreateFileW(win32::Widen(dir / "held.txt").c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  // A read-only file is not here: the run never opens one, and Wine run by root would let it.
  const std::pair<const char*, int> refusals[] = {
      {"held.txt", ERROR_SHARING_VIOLATION}, {"missing.txt", ERROR_FILE_NOT_FOUND}};
  for (const auto& [refused, code] : refusals) {
    // A failed open comes back as a handle value that carries the error code, which OpenErrorOf
    // takes out again.
    const HFile handle = services.OpenForUpdate(dir / refused);
    EXPECT_EQ(OpenErrorOf(handle), code) << refused;
    // Called for a refused handle as well, so closing after a failed open has to be harmless.
    services.CloseFileHandle(handle);
  }
  // Released here because held.txt is in the next list too: the same file that was refused must
  // open once nobody holds it.
  CloseHandle(other);

  for (const char* opened : {"plain.txt", "hidden.txt", "held.txt"}) {
    const HFile handle = services.OpenForUpdate(dir / opened);
    ASSERT_TRUE(IsValidHandle(handle)) << opened;
    // Shared with nobody: not even a reader gets in now.
    const HANDLE reader = CreateFileW(win32::Widen(dir / opened).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(reader, INVALID_HANDLE_VALUE) << opened;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    services.CloseFileHandle(handle);
  }
  EXPECT_EQ(AttributesOf(dir / "readonly.txt") & FILE_ATTRIBUTE_READONLY, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

// A run that reads a file lets others at it, and its reads leave the last-access time alone.
TEST(Win32Open, OpensForContentsSharedAndReadsKeepTheAccessTime) {
  TempDir dir;
  const std::string path = dir / "picture.jpg";
  {
    const HANDLE writer = CreateFileW(win32::Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // Ten bytes whose values equal their offsets, so the reads below show where they started.
    ASSERT_TRUE(WriteFile(writer, "0123456789", 10, &written, nullptr));
    CloseHandle(writer);
  }
  Times old = TimesOf(path);
  // An access time older than the write time, which is the case where a read would move it.
  old.LastAccess = UtcFileTime(2001, 2, 3, 4, 5, 6);
  SetTimes(path, old);
  Win32FileServices services;
  const HFile handle = services.OpenForContents(path);
  ASSERT_TRUE(IsValidHandle(handle));
  // Asks for reading, writing and deleting at once, which succeeds only if the open above shares
  // all three.
  const HANDLE other = CreateFileW(win32::Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   0, nullptr);
  EXPECT_NE(other, INVALID_HANDLE_VALUE);
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  // The request is taken and sets no time itself. Wine on Linux still lets the kernel update
  // the time on a read (relatime, the time being older than the write time): the time source
  // puts it back.
  EXPECT_TRUE(services.SetFileTime(handle, nullptr, &KeepAccessTime, nullptr));
  FILETIME access;
  EXPECT_TRUE(services.GetFileTime(handle, nullptr, &access, nullptr));
  EXPECT_EQ(access, (FILETIME{old.LastAccess.dwLowDateTime, old.LastAccess.dwHighDateTime}));
  char bytes[8] = {};
  // Four bytes from offset 2 are "2345". A read that runs over the end returns what is left, 2
  // bytes from offset 8 of 10, and one that starts beyond it returns 0 and not an error.
  EXPECT_EQ(services.ReadAt(handle, 2, bytes, 4), 4);
  EXPECT_EQ(std::string(bytes, 4), "2345");
  EXPECT_EQ(services.ReadAt(handle, 8, bytes, 8), 2);
  EXPECT_EQ(services.ReadAt(handle, 100, bytes, 8), 0);
  services.CloseFileHandle(handle);
  EXPECT_TRUE(TimesOf(path).LastWrite == old.LastWrite);
}

// A name the platform would take for a device, made with the prefix as any other program could.
void MakePrefixedFile(const std::string& path) {
  const HANDLE file = CreateFileW(win32::PrefixedPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  // A fatal assertion in a helper leaves only the helper; the test that called it goes on and has
  // to notice the missing file itself.
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  CloseHandle(file);
}

// The write time the directory's listing gives the entry.
std::optional<::FILETIME> ListedWriteTime(const std::string& dir, const std::string& name) {
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileW(win32::PrefixedPath(dir + "\\*").c_str(), &data);
  std::optional<::FILETIME> time;
  // A listing that cannot start and a name that is not in it both give an empty result.
  if (find == INVALID_HANDLE_VALUE) return time;
  do {
    if (win32::Narrow(data.cFileName) == name) time = data.ftLastWriteTime;
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return time;
}

TEST(Win32Open, EveryListedNameIsOpenedAsItselfAndTellsItsIdentity) {
  TempDir dir;
  MakeFile(dir / "plain.txt");
  MakeDir(dir / "sub");
  // Gives plain.txt a second name, so that there is a pair with one identity to compare.
  ASSERT_TRUE(CreateHardLinkW(win32::Widen(dir / "second.txt").c_str(), win32::Widen(dir / "plain.txt").c_str(), nullptr));
  Win32FileServices services;
  // Each handle is closed before the next name is opened. This matters for the two names of one
  // file: sharing is judged for the file and not the name, so second.txt would be refused while
  // plain.txt is still open. A missing identity becomes a default one, which then fails the checks
  // on link count and attributes.
  const auto identity = [&](const std::string& name) {
    const HFile handle = services.OpenForUpdate(dir / name);
    EXPECT_TRUE(IsValidHandle(handle)) << name << " " << handle;
    const std::optional<FileIdentity> id = services.IdentityOf(handle);
    services.CloseFileHandle(handle);
    return id.value_or(FileIdentity{});
  };
  // The directory is opened by the same call as the files, so a caller can only tell it apart by
  // the attributes in its identity.
  const FileIdentity plain = identity("plain.txt"), second = identity("second.txt"), sub = identity("sub");
  EXPECT_EQ(plain.LinkCount, 2u);
  // Volume and index have to be compared together, since an index is unique only within its
  // volume.
  EXPECT_TRUE(plain.Volume == second.Volume && plain.Index == second.Index);
  EXPECT_NE(plain.Index, sub.Index);
  EXPECT_NE(sub.Attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);

  // Each is a file of the directory, never the device its name would be without the prefix.
  const ::FILETIME stamp = UtcFileTime(2011, 11, 11, 11);
  for (const char* name : {"nul.txt", "aux.log", "con", "COM1.dat"}) {
    MakePrefixedFile(dir / name);
    const HFile handle = services.OpenForUpdate(dir / name);
    ASSERT_TRUE(IsValidHandle(handle)) << name;
    EXPECT_TRUE(services.IdentityOf(handle).has_value()) << name;
    const FILETIME time{stamp.dwLowDateTime, stamp.dwHighDateTime};
    EXPECT_TRUE(services.SetFileTime(handle, nullptr, nullptr, &time)) << name;
    // The update handle shares with nobody, so the open for contents below would be refused if
    // this one were still open.
    services.CloseFileHandle(handle);
    // The shared open that reads a file's contents is the file's too.
    const HFile reading = services.OpenForContents(dir / name);
    ASSERT_TRUE(IsValidHandle(reading)) << name;
    EXPECT_TRUE(services.IdentityOf(reading).has_value()) << name;
    services.CloseFileHandle(reading);
    // The time is read from the directory's own listing, which proves that it was the entry in
    // this directory that changed.
    const std::optional<::FILETIME> listed = ListedWriteTime(dir.Path(), name);
    ASSERT_TRUE(listed.has_value()) << name;
    EXPECT_TRUE(*listed == stamp) << name;
  }

  // Wine 8 opens what a Unix symbolic link to a file leads to, with the flag or without: that
  // a link is opened as itself is the platform's to keep, and the run's refusal is tested over
  // the in-memory file system.
}

// The DOS form again, for this file alone; the unnamed namespace keeps it apart from other
// definitions of the same name.
constexpr std::uint32_t Dos(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<std::uint32_t>(((year - 1980) << 9 | month << 5 | day) << 16 |
                                    (hour << 11 | minute << 5 | second / 2));
}

// For each value, sets the write time and then reads it back twice, through the open handle and
// again after closing.
TEST(Win32Times, WriteTimeFromDosSetsTheLastWriteTimeAlone) {
  TempDir dir;
  const std::string path = dir / "file.txt";
  MakeFile(path);
  Win32FileServices services;
  const Times before{UtcFileTime(2001, 2, 3, 4, 5, 6), UtcFileTime(2002, 3, 4, 5, 6, 7),
                     UtcFileTime(2003, 4, 5, 6, 7, 8)};

  // The first two stored values are written out as numbers and so check Dos as well. 1980-01-01 is
  // 0 << 9 | 1 << 5 | 1 = 33 with a time of 0. 2099-12-31 is 119 << 9 | 12 << 5 | 31 = 61343, and
  // 23:59:58 is 23 << 11 | 59 << 5 | 29 = 49021. In the third, second 7 halves to 3 and comes back
  // as 6.
  const struct {
    std::uint32_t dos, stored;
  } cases[] = {
      {Dos(1980, 1, 1, 0, 0, 0), 33u << 16},
      {Dos(2099, 12, 31, 23, 59, 58), 61343u << 16 | 49021},
      {Dos(2024, 2, 29, 21, 5, 7), Dos(2024, 2, 29, 21, 5, 6)},
  };
  for (const auto& c : cases) {
    // Each case starts from the same old times, so one that set nothing could not pass on the
    // result of the case before.
    SetTimes(path, before);
    const HFile handle = services.OpenForUpdate(path);
    ASSERT_TRUE(IsValidHandle(handle));
    EXPECT_EQ(services.SetWriteTimeFromDos(handle, c.dos), 0);
    FILETIME lastWrite;
    // What the open handle reports must be the exact time that stays on the file, so a caller can
    // read it here and pass it on as another of the file's times.
    ASSERT_TRUE(services.GetFileTime(handle, nullptr, nullptr, &lastWrite));
    services.CloseFileHandle(handle);
    const Times after = TimesOf(path);
    EXPECT_EQ(LocalDosOf(after.LastWrite), c.stored) << std::hex << c.dos;
    EXPECT_EQ(lastWrite.dwLowDateTime, after.LastWrite.dwLowDateTime);
    EXPECT_EQ(lastWrite.dwHighDateTime, after.LastWrite.dwHighDateTime);
    EXPECT_TRUE(after.LastAccess == before.LastAccess);
  }

  // 0 names no date: refused with a code, the file keeps its time.
  SetTimes(path, before);
  const HFile handle = services.OpenForUpdate(path);
  ASSERT_TRUE(IsValidHandle(handle));
  // Clears any error left by an earlier call, so a code other than 0 has to come from the refusal
  // itself.
  SetLastError(0);
  EXPECT_NE(services.SetWriteTimeFromDos(handle, 0), 0);
  services.CloseFileHandle(handle);
  EXPECT_TRUE(TimesOf(path).LastWrite == before.LastWrite);
}

// A null pointer leaves that time out of the call, for setting and for reading alike. Only the
// access time is set here, and the write time must still be the one from 2003.
TEST(Win32Times, FileTimesPassThroughOneByOne) {
  TempDir dir;
  const std::string path = dir / "file.txt";
  MakeFile(path);
  SetTimes(path, {UtcFileTime(2001, 1, 1), UtcFileTime(2002, 1, 1), UtcFileTime(2003, 1, 1)});
  Win32FileServices services;
  const HFile handle = services.OpenForUpdate(path);
  ASSERT_TRUE(IsValidHandle(handle));
  const ::FILETIME access = UtcFileTime(2010, 6, 7, 8, 9, 10);
  const FILETIME newAccess{access.dwLowDateTime, access.dwHighDateTime};
  EXPECT_TRUE(services.SetFileTime(handle, nullptr, &newAccess, nullptr));
  FILETIME readAccess, readWrite;
  EXPECT_TRUE(services.GetFileTime(handle, nullptr, &readAccess, &readWrite));
  services.CloseFileHandle(handle);
  EXPECT_EQ(readAccess, newAccess);
  const Times after = TimesOf(path);
  EXPECT_TRUE(after.LastAccess == access);
  EXPECT_TRUE(after.LastWrite == UtcFileTime(2003, 1, 1));
  EXPECT_EQ(readWrite.dwLowDateTime, after.LastWrite.dwLowDateTime);

  // An invalid handle is reported through the return value, false from these two and a code other
  // than 0 from the DOS form; none of them raises.
  EXPECT_FALSE(services.GetFileTime(InvalidHandle, nullptr, nullptr, &readWrite));
  EXPECT_FALSE(services.SetFileTime(InvalidHandle, nullptr, &newAccess, nullptr));
  EXPECT_NE(services.SetWriteTimeFromDos(InvalidHandle, Dos(2024, 1, 1, 0, 0, 0)), 0);
}

// Covers two ways to report a failed change of directory: ChangeCurrentDir stores a code that
// TakeIoResult hands out, and ChangeCurrentDirChecked raises.
TEST(Win32CurrentDir, UncheckedFormKeepsTheCodeCheckedFormRaises) {
  TempDir dir;
  MakeDir(dir / "sub");
  Win32FileServices services;

  services.ChangeCurrentDir(dir / "sub");
  EXPECT_EQ(services.TakeIoResult(), 0);
  EXPECT_EQ(services.ReadCurrentDir(), dir / "sub");
  services.ChangeCurrentDir("..");
  EXPECT_EQ(services.TakeIoResult(), 0);
  EXPECT_EQ(services.ReadCurrentDir(), dir.Path());

  services.ChangeCurrentDir(dir / "missing");
  // A failed change leaves the current directory where it was.
  EXPECT_EQ(services.ReadCurrentDir(), dir.Path());
  EXPECT_EQ(services.TakeIoResult(), ERROR_FILE_NOT_FOUND);
  // Taking the code also clears it, so a second call gives 0.
  EXPECT_EQ(services.TakeIoResult(), 0);
  // The code tells which part is missing: file not found when only the last name is absent, path
  // not found when a directory above it is.
  services.ChangeCurrentDir(dir / "missing\\deeper");
  EXPECT_EQ(services.TakeIoResult(), ERROR_PATH_NOT_FOUND);

  // Leaves a code untaken on purpose. After the checked form has raised, TakeIoResult must give 0,
  // so neither the old failure nor the new one is left to be blamed on a later call.
  services.ChangeCurrentDir(dir / "missing");
  try {
    services.ChangeCurrentDirChecked(dir / "missing");
    ADD_FAILURE() << "no exception";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.ErrorCode, ERROR_FILE_NOT_FOUND);
  }
  EXPECT_EQ(services.TakeIoResult(), 0);
  services.ChangeCurrentDirChecked("sub");
  EXPECT_EQ(services.ReadCurrentDir(), dir / "sub");

  // A root keeps its backslash, and ".." from a root stays there.
  services.ChangeCurrentDirChecked("C:\\");
  services.ChangeCurrentDirChecked("..");
  EXPECT_EQ(services.ReadCurrentDir(), "C:\\");
}

// The two calls that take a number count differently. DriveTotalSize takes 0 for the current drive
// and 1 for A, so C is 3; GetDriveTypeByNumber takes 0 for A, so C is 2. A size of -1 means that
// there is none to be had.
TEST(Win32Drives, TotalSizeAndTypes) {
  Win32FileServices services;
  EXPECT_NE(services.DriveTotalSize(0), -1);
  EXPECT_NE(services.DriveTotalSize(3), -1);
  EXPECT_EQ(services.GetDriveType("C:\\"), DriveType::Fixed);
  EXPECT_EQ(services.GetDriveTypeByNumber(2), DriveType::Fixed);

  TempDir dir;
  const std::string unixDir = UnixPathOf(dir.Path());
  // The CD-ROM row is the odd one: asked by root the drive is a CD-ROM, asked by number it is
  // remote. A caller that wants to recognise such a drive here has to ask by root. The removable
  // row leads to a path that does not exist, which gives a drive with a known type but no size.
  const struct {
    unsigned type;
    std::string unixPath;
    std::uint32_t byRoot, byNumber;
    bool hasSize;
  } cases[] = {
      {DRIVE_CDROM, unixDir, DriveType::CdRom, DriveType::Remote, true},
      {DRIVE_REMOTE, unixDir, DriveType::Remote, DriveType::Remote, true},
      {DRIVE_REMOVABLE, unixDir + "/no-medium", DriveType::Removable, DriveType::Removable, false},
  };
  for (const auto& c : cases) {
    // Defined afresh for each case and gone at the end of the loop body, so the cases do not see
    // each other's drives.
    const MountedDrive drive(c.type, c.unixPath);
    EXPECT_EQ(services.GetDriveType(drive.Root()), c.byRoot) << "type " << c.type;
    // Number() counts from 1 as DriveTotalSize does, so the call by number takes one less.
    EXPECT_EQ(services.GetDriveTypeByNumber(drive.Number() - 1), c.byNumber) << "type " << c.type;
    EXPECT_EQ(services.DriveTotalSize(drive.Number()) != -1, c.hasSize) << "type " << c.type;
  }
  // After the last definition is gone, its letter is no drive.
  const char letter = MountedDrive(DRIVE_CDROM, unixDir).Letter();
  EXPECT_EQ(services.DriveTotalSize(letter - 'A' + 1), -1);
  EXPECT_EQ(services.GetDriveTypeByNumber(letter - 'A'), DriveType::Unknown);
  // Z is 25, so 26 is the first number beyond the letters.
  EXPECT_EQ(services.GetDriveTypeByNumber(26), DriveType::Unknown);

  // The call returns the mode that was set before. Putting that one back therefore returns the
  // mode just set, and also leaves the process as it was for the tests that follow.
  const std::uint32_t before = services.SetErrorMode(SemFailCriticalErrors);
  EXPECT_EQ(services.SetErrorMode(before), SemFailCriticalErrors);
}

TEST(Win32Process, ProgramPathAndCommandLine) {
  Win32FileServices services;
  const std::string program = services.ProgramFilePath();
  EXPECT_TRUE(program.ends_with(".exe")) << program;
  // The directory part keeps its closing backslash: its length is the backslash's position plus
  // one, so a file name can be appended directly.
  EXPECT_EQ(DirectoryPart(program).size(), program.find_last_of('\\') + 1);
  const std::size_t nameStart = program.find_last_of('\\') + 1;
  // The name is taken without its extension, since a program may be started without typing ".exe".
  const std::string name = program.substr(nameStart, program.find_last_of('.') - nameStart);
  EXPECT_NE(services.CommandLine().find(name), std::string::npos) << services.CommandLine();
}

}  // namespace
}  // namespace chronoset::wine
