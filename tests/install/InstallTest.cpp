// The programs of the release archive, where the user unpacked them: the console's usage, both
// windows, the undo and menu files and every version resource, against the project's version.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <thread>
#include <vector>

#include "GuiDriver.h"
#include "console/Version.h"
#include "tests/wine/ChildProcess.h"
#include "tests/wine/TestFiles.h"

namespace chronoset::gui {
namespace {

const std::array<const wchar_t*, 4> Programs = {L"CHRONS32.EXE", L"CHRONSET.EXE", L"CHRONCL.EXE", L"CHRONWIN.EXE"};

// The unpacked archive: the folder of the program the runner names.
std::wstring Folder() { return ProgramPath.substr(0, ProgramPath.find_last_of(L'\\')); }
std::wstring PathOf(const wchar_t* program) { return Folder() + L"\\" + program; }

// Checks where the archive was unpacked rather than a program. Only a path with a blank and a
// letter above 0x7F puts the quoting of command lines and the UTF-8 conversions in the tests below
// to work.
TEST(Installed, FolderHasBlanksAndLettersBeyondAscii) {
  const std::wstring folder = Folder();
  EXPECT_NE(std::wstring::npos, folder.find(L' ')) << Utf8(folder);
  EXPECT_TRUE(std::any_of(folder.begin(), folder.end(), [](wchar_t c) { return c > 0x7F; })) << Utf8(folder);
}

std::string VersionString(const std::vector<BYTE>& info, const wchar_t* name) {
  wchar_t* text = nullptr;
  UINT length = 0;
  const std::wstring key = std::wstring(L"\\StringFileInfo\\040904E4\\") + name;
  if (!VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&text), &length) || !text) return "<none>";
  return Utf8(text);
}

TEST(Installed, EachVersionResourceReadsTheProjectsVersion) {
  unsigned major = 0, minor = 0, patch = 0;
  // All three numbers must be read, since the binary fields are checked against them one by one.
  // sscanf ignores text after the third number; the comparisons of the strings further down cover
  // the version as a whole.
  ASSERT_EQ(3, std::sscanf(CHRONOSET_VERSION, "%u.%u.%u", &major, &minor, &patch)) << CHRONOSET_VERSION;
  for (const wchar_t* program : Programs) {
    SCOPED_TRACE(Utf8(program));
    const std::wstring path = PathOf(program);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_NE(0u, size) << "no version resource, error " << GetLastError();
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed);
    // MAKELONG takes the low word first. Version 1.2.3 is expected as 0x00010002 here and as
    // 0x00030000 in the low half, where the fourth number is 0.
    EXPECT_EQ(MAKELONG(minor, major), fixed->dwFileVersionMS);
    EXPECT_EQ(MAKELONG(0, patch), fixed->dwFileVersionLS);
    EXPECT_EQ(MAKELONG(minor, major), fixed->dwProductVersionMS);
    EXPECT_EQ(MAKELONG(0, patch), fixed->dwProductVersionLS);
    EXPECT_EQ(CHRONOSET_VERSION, VersionString(info, L"FileVersion"));
    EXPECT_EQ(CHRONOSET_VERSION, VersionString(info, L"ProductVersion"));
    EXPECT_EQ(Utf8(program), VersionString(info, L"OriginalFilename"));
  }
}

struct ConsoleRun {
  DWORD Status = 0;
  std::string Out;
};

// Runs CHRONCL.EXE from the folder, its output and errors through one pipe.
ConsoleRun RunConsole(const std::wstring& arguments) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) {
    ADD_FAILURE() << "CreatePipe failed";
    return {};
  }
  // Both ends were created inheritable, but the child needs only the writing one, so the reading
  // end is taken out of the inheritance.
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write;
  startup.hStdError = write;
  const std::wstring path = PathOf(L"CHRONCL.EXE");
  // The path is quoted because the folder has blanks. The string is not const because
  // CreateProcessW may write into the buffer it is given.
  std::wstring commandLine = L"\"" + path + L"\" " + arguments;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      Folder().c_str(), &startup, &process);
  // Read before CloseHandle, which could replace the error that the failure message is to report.
  const DWORD error = GetLastError();
  // The parent's copy of the writing end has to go before the reading starts. While it is open the
  // pipe never reports its end, and the loop below would wait forever after the child has
  // finished.
  CloseHandle(write);
  ConsoleRun run;
  if (started) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) run.Out.append(buffer, got);
    // Waits only after the pipe has been drained: a child with more output than the pipe holds
    // would block on writing and never end.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, StepTimeout)) << "CHRONCL did not end";
    GetExitCodeProcess(process.hProcess, &run.Status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    ADD_FAILURE() << "cannot start " << Utf8(path) << ": error " << error;
  }
  CloseHandle(read);
  return run;
}

TEST(Installed, ConsoleUsageNamesTheVersion) {
  const ConsoleRun run = RunConsole(L"/?");
  EXPECT_EQ(0u, run.Status);
  // Without a line break `find` gives npos and the whole output counts as the first line.
  const std::string firstLine = run.Out.substr(0, run.Out.find("\r\n"));
  EXPECT_TRUE(firstLine.starts_with("Chronoset " CHRONOSET_VERSION ": ")) << run.Out;
}

// A .cmd file of the archive started as a double-click starts it, from elsewhere; its pause
// answered by the end of input.
wine::ChildOutcome RunCommandFile(const std::string& name, const std::string& directory) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                 nullptr);
  EXPECT_NE(INVALID_HANDLE_VALUE, nul);
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  SetStdHandle(STD_INPUT_HANDLE, nul);
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  wine::ChildOutcome run =
      wine::RunChild(Utf8(system) + "\\cmd.exe", "/c \"" + Utf8(Folder()) + "\\" + name + "\"", directory);
  SetStdHandle(STD_INPUT_HANDLE, input);
  CloseHandle(nul);
  return run;
}

TEST(Installed, TheUndoFilePutsBackTheNewestRun) {
  const wine::TempDir appData, tree;
  SetEnvironmentVariableW(L"LOCALAPPDATA", Wide(appData.Path()).c_str());
  const wine::Sentinels sentinels(tree.Path());
  const std::string file = tree / "K\xC3\xA4se.txt";
  wine::MakeFile(file);
  const wine::Times old{wine::UtcFileTime(2001, 1, 1, 12, 0, 1), wine::UtcFileTime(2002, 2, 2, 12, 0, 3),
                        wine::UtcFileTime(2003, 3, 3, 12, 0, 5)};
  wine::SetTimes(file, old);
  const std::string folder = Utf8(Folder());
  const wine::ChildOutcome run =
      wine::RunChild(folder + "\\CHRONCL.EXE", "/D:2024-06-01 /T:09:30 \"" + tree.Path() + "\"", folder);
  ASSERT_EQ(0u, run.Status) << run.Out << run.Err;

  const wine::ChildOutcome undo = RunCommandFile("Undo the last change.cmd", tree.Path());
  EXPECT_NE(std::string::npos, undo.Out.find("Restored: " + file)) << undo.Out << undo.Err;
  const wine::Times now = wine::TimesOf(file);
  using wine::operator==;
  EXPECT_TRUE(now.LastWrite == old.LastWrite && now.LastAccess == old.LastAccess) << undo.Out;
  EXPECT_EQ("", sentinels.Moved());
}

// What a folder's "Change time stamps..." starts; empty while the menu is not there.
std::wstring FolderMenuCommand() {
  wchar_t command[1024];
  DWORD size = sizeof command;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Classes\\Directory\\shell\\Chronoset.Change\\command", nullptr,
                   RRF_RT_REG_SZ, nullptr, command, &size) != ERROR_SUCCESS)
    return L"";
  return command;
}

TEST(Installed, TheMenuFilesAddTheContextMenuAndTakeItAway) {
  const wine::TempDir elsewhere;
  ASSERT_EQ(L"", FolderMenuCommand());
  const wine::ChildOutcome added = RunCommandFile("Add to the context menu.cmd", elsewhere.Path());
  EXPECT_EQ(L"\"" + PathOf(L"CHRONWIN.EXE") + L"\" /SELECTION \"%1\"", FolderMenuCommand()) << added.Out << added.Err;
  const wine::ChildOutcome removed = RunCommandFile("Remove the context menu.cmd", elsewhere.Path());
  EXPECT_EQ(L"", FolderMenuCommand()) << removed.Out << removed.Err;
}

TEST(Installed, BothWindowsShowTheirMainWindows) {
  // As from the folder in the shell: it is the programs' current directory.
  ASSERT_TRUE(SetCurrentDirectoryW(Folder().c_str()));
  // Each round destroys its Program before the next one builds its own, so the two windows are
  // looked at one after the other.
  for (const wchar_t* program : {L"CHRONS32.EXE", L"CHRONSET.EXE"}) {
    SCOPED_TRACE(Utf8(program));
    StartOptions options;
    options.ExePath = PathOf(program);
    Program started(options);
    ASSERT_TRUE(started.Started());
    EXPECT_EQ("Chronoset", TextOf(started.Main()));
    EXPECT_FALSE(started.Children().empty());
    EXPECT_TRUE(started.Probe()) << "the window does not answer";
    EXPECT_TRUE(started.OpenBoxes().empty());
  }
}

}  // namespace
}  // namespace chronoset::gui
