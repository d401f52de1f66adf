// The context menu as a user meets it: CHRONCL /ADDMENU from the programs' folder, the stored
// commands started as the shell starts them (once per item selected), and /REMOVEMENU.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "GuiDriver.h"
#include "MainForm.h"
#include "tests/wine/ChildProcess.h"
#include "tests/wine/TestFiles.h"
#include "ui/window/PreviewIds.h"

#include <commctrl.h>
#include <sddl.h>

namespace chronoset::gui {
namespace {

using wine::Times;

const std::wstring Classes = L"Software\\Classes\\";
const wchar_t* const Verbs[] = {L"*\\shell\\Chronoset.Change", L"Directory\\shell\\Chronoset.Change",
                                L"Directory\\shell\\Chronoset.Undo",
                                L"Directory\\Background\\shell\\Chronoset.Change",
                                L"Directory\\Background\\shell\\Chronoset.Undo"};

bool KeyExists(const std::wstring& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

// The key's value (its default one without a name), as a REG_SZ; "<none>" where there is none
// of that type.
std::string ValueOf(const std::wstring& key, const wchar_t* name) {
  wchar_t text[2048];
  DWORD size = sizeof text, type = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_ANY, &type, text, &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return "<none>";
  }
  return Utf8(text);
}
std::string DefaultOf(const std::wstring& key) { return ValueOf(key, nullptr); }

// The key with a security that lets it be read, deleted and given another security, but not
// written: a write below it fails as on a key an administrator locked.
void MakeUnwritable(const std::wstring& key) {
  HKEY handle = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, WRITE_DAC, nullptr, &handle,
                                           nullptr));
  PSECURITY_DESCRIPTOR security = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;KRWDSD;;;WD)", SDDL_REVISION_1,
                                                                   &security, nullptr));
  EXPECT_EQ(ERROR_SUCCESS, RegSetKeySecurity(handle, DACL_SECURITY_INFORMATION, security));
  LocalFree(security);
  RegCloseKey(handle);
  HKEY probe = nullptr;
  ASSERT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_SET_VALUE, &probe))
      << "the key can still be written";
}

// What a user's menu shows of the verbs: each key's text, command and selection rule, and the
// keys above them.
std::map<std::wstring, std::string> MenuKeys() {
  std::map<std::wstring, std::string> keys;
  for (const wchar_t* verb : Verbs) {
    const std::wstring key = Classes + verb;
    keys[key] = KeyExists(key) ? DefaultOf(key) + " | " + DefaultOf(key + L"\\command") + " | " +
                                     ValueOf(key, L"MultiSelectModel") + (KeyExists(key + L"\\command") ? "" : " | no command")
                               : "<no key>";
  }
  for (const wchar_t* parent : {L"Directory\\shell", L"Directory\\Background\\shell", L"Directory", L"*\\shell", L"*"}) {
    keys[Classes + parent] = KeyExists(Classes + parent) ? "key" : "<no key>";
  }
  return keys;
}

void SetDefault(const std::wstring& key, const std::wstring& text) {
  HKEY handle = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                           &handle, nullptr));
  RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A copy of the programs in a folder of its own, as a user unpacks them.
struct Installed {
  wine::TempDir root;
  std::string Folder;

  explicit Installed(const std::string& name) : Folder(root / name) {
    wine::MakeDir(Folder);
    const std::string built = Utf8(ProgramPath.substr(0, ProgramPath.find_last_of(L'\\') + 1));
    for (const char* program : {"CHRONS32.EXE", "CHRONCL.EXE", "CHRONWIN.EXE"}) {
      EXPECT_TRUE(CopyFileW(Wide(built + program).c_str(), Wide(Folder + "\\" + program).c_str(), TRUE)) << program;
    }
  }
  wine::ChildOutcome Console(const std::string& arguments) const {
    return wine::RunChild(Folder + "\\CHRONCL.EXE", arguments, Folder);
  }
};

// The output of a program started as the shell starts a console program, in a console of its
// own, until it asks for a key; then a key is pressed in that console.
struct ShellConsoleRun {
  DWORD Status = 0;
  std::string Out;
  bool AskedForKey = false;
};

ShellConsoleRun StartInOwnConsole(const std::string& commandLine) {
  ShellConsoleRun run;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) {
    ADD_FAILURE() << "CreatePipe failed";
    return run;
  }
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write;
  startup.hStdError = write;
  std::wstring line = Wide(commandLine);
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr, nullptr, &startup, &process);
  CloseHandle(write);
  if (!started) {
    ADD_FAILURE() << "cannot start " << commandLine << ": error " << GetLastError();
    CloseHandle(read);
    return run;
  }
  char buffer[4096];
  DWORD got = 0;
  while (!run.AskedForKey && ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    run.Out.append(buffer, got);
    run.AskedForKey = run.Out.find("Press a key to close this window.") != std::string::npos;
  }
  if (run.AskedForKey) {
    // Without a key it stays; a program that went on would have ended by now.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(process.hProcess, 500)) << "it did not wait for a key";
    FreeConsole();
    EXPECT_TRUE(AttachConsole(process.dwProcessId)) << "error " << GetLastError();
    const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    INPUT_RECORD key[2]{};
    for (int i = 0; i < 2; ++i) {
      key[i].EventType = KEY_EVENT;
      key[i].Event.KeyEvent.bKeyDown = i == 0;
      key[i].Event.KeyEvent.wRepeatCount = 1;
      key[i].Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
      key[i].Event.KeyEvent.uChar.UnicodeChar = L' ';
    }
    DWORD written = 0;
    EXPECT_TRUE(WriteConsoleInputW(input, key, 2, &written)) << "error " << GetLastError();
    CloseHandle(input);
    FreeConsole();
  }
  while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) run.Out.append(buffer, got);
  if (WaitForSingleObject(process.hProcess, StepTimeout) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "it did not end after the key: " << run.Out;
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, StepTimeout);
  }
  GetExitCodeProcess(process.hProcess, &run.Status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(read);
  return run;
}

class ContextMenu : public testing::Test {
 protected:
  void SetUp() override {
    for (const wchar_t* verb : Verbs) RegDeleteTreeW(HKEY_CURRENT_USER, (Classes + verb).c_str());
    SetEnvironmentVariableW(L"LOCALAPPDATA", Wide(appData.Path()).c_str());
    SetEnvironmentVariableW(L"APPDATA", Wide(appData.Path()).c_str());
  }
  wine::TempDir appData;
};

StartOptions Shell(const std::string& command, const std::string& from, const std::string& path) {
  StartOptions options;
  options.CommandLine = Wide(Replace(command, from, path));
  options.WindowClass = Utf8(ui::preview::WindowClassName);
  return options;
}

HWND ItemOf(HWND window, int id) { return GetDlgItem(window, id); }

bool Ended(HWND window, std::string& status) {
  status = TextOf(ItemOf(window, ui::preview::IdStatus));
  return !status.empty() && status != "Listing ..." && status != "Setting ..." &&
         !IsWindowEnabled(ItemOf(window, ui::preview::IdStop));
}

// The status line once the list the window makes as it opens is complete.
std::string Listed(HWND window) {
  std::string status;
  PumpUntil([&] { return Ended(window, status); });
  return status;
}

// Apply, and the status line once it has ended.
std::string Applied(HWND window) {
  const std::string listed = Listed(window);
  PostMessageW(ItemOf(window, ui::preview::IdApply), BM_CLICK, 0, 0);
  std::string status;
  PumpUntil([&] { return Ended(window, status) && status != listed; });
  return status;
}

int RowsOf(HWND window) {
  return static_cast<int>(SendMessageW(ItemOf(window, ui::preview::IdList), LVM_GETITEMCOUNT, 0, 0));
}

TEST_F(ContextMenu, AddThenTheFolderVerbAChangeTheUndoVerbAndRemove) {
  const Installed tools("Tools K\xC3\xA4se");
  // A verb of someone else's, which neither switch may touch.
  SetDefault(Classes + L"Directory\\shell\\Other\\command", L"notepad.exe \"%1\"");

  const wine::ChildOutcome added = tools.Console("/ADDMENU");
  ASSERT_EQ(0u, added.Status) << added.Out << added.Err;
  const std::string window = "\"" + tools.Folder + "\\CHRONWIN.EXE\" ";
  const std::string undo = "\"" + tools.Folder + "\\CHRONWIN.EXE\" /UNDO \"%V\"";
  const struct {
    const wchar_t* Verb;
    std::string Text, Command, MultiSelect;
  } expected[] = {
      // The shell starts these once per item selected, each start with its path.
      {L"*\\shell\\Chronoset.Change", "Change time stamps...", window + "/SELECTION \"%1\"", "Player"},
      {L"Directory\\shell\\Chronoset.Change", "Change time stamps...", window + "/SELECTION \"%1\"", "Player"},
      // Always one folder.
      {L"Directory\\Background\\shell\\Chronoset.Change", "Change time stamps...", window + "\"%V\"", "<none>"},
      // Once, whatever the selection: never once per folder.
      {L"Directory\\shell\\Chronoset.Undo", "Undo the last time-stamp change", undo, "Single"},
      {L"Directory\\Background\\shell\\Chronoset.Undo", "Undo the last time-stamp change", undo, "Single"},
  };
  for (const auto& verb : expected) {
    const std::wstring key = Classes + verb.Verb;
    SCOPED_TRACE(Utf8(key));
    EXPECT_EQ(verb.Text, DefaultOf(key));
    EXPECT_EQ(verb.Command, DefaultOf(key + L"\\command"));
    EXPECT_EQ(verb.MultiSelect, ValueOf(key, L"MultiSelectModel"));
    EXPECT_NE(std::string::npos, added.Out.find("HKEY_CURRENT_USER\\" + Utf8(key))) << added.Out;
  }

  // The folder verbs, started as the shell starts them.
  const wine::TempDir tree;
  const std::string folder = tree / "Fotos K\xC3\xA4se 2024";
  wine::MakeDir(folder);
  std::vector<std::string> files;
  const Times old{wine::UtcFileTime(2001, 1, 1, 12, 0, 1), wine::UtcFileTime(2002, 2, 2, 12, 0, 3),
                  wine::UtcFileTime(2003, 3, 3, 12, 0, 5)};
  for (const char* name : {"a.jpg", "b \xC3\xBC.jpg"}) {
    files.push_back(folder + "\\" + name);
    wine::MakeFile(files.back());
    wine::SetTimes(files.back(), old);
  }
  const wine::Sentinels sentinels(folder);
  const std::string background = DefaultOf(Classes + L"Directory\\Background\\shell\\Chronoset.Change\\command");
  {
    // A drive's root ends in a backslash, which the command line's rules read as keeping the quote.
    Program program(Shell(background, "%V", "S:\\"));
    ASSERT_TRUE(program.Started());
    EXPECT_EQ("S:\\", TextOf(ItemOf(program.Main(), ui::preview::IdFolder)));
  }
  {
    Program program(Shell(DefaultOf(Classes + L"Directory\\shell\\Chronoset.Change\\command"), "%1", folder));
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(folder, TextOf(ItemOf(program.Main(), ui::preview::IdFolder)));
    EXPECT_EQ("2 would change, 0 would not.", Listed(program.Main()));
    EXPECT_EQ(2, RowsOf(program.Main()));
    EXPECT_EQ("2 changed, 0 not changed.", Applied(program.Main()));
  }
  using wine::operator==;
  for (const std::string& file : files) EXPECT_FALSE(wine::TimesOf(file).LastWrite == old.LastWrite) << file;

  // The undo verb, as the shell starts it on the folder's background: the history shows what the
  // undo of the folder's newest run puts back, and puts nothing back before Undo.
  {
    StartOptions options;
    options.CommandLine =
        Wide(Replace(DefaultOf(Classes + L"Directory\\Background\\shell\\Chronoset.Undo\\command"), "%V", folder));
    options.WindowClass = Utf8(ui::preview::HistoryClassName);
    Program history(options);
    ASSERT_TRUE(history.Started());
    HWND undo = GetDlgItem(history.Main(), ui::preview::IdUndoRun);
    ASSERT_TRUE(PumpUntil([&] { return IsWindowEnabled(undo) != FALSE; }));
    for (const std::string& file : files) EXPECT_FALSE(wine::TimesOf(file).LastWrite == old.LastWrite) << file;
    history.Click(undo);
    history.Sync();
    HWND status = GetDlgItem(history.Main(), ui::preview::IdHistoryStatus);
    ASSERT_TRUE(PumpUntil([&] { return TextOf(status).find(" ...") == std::string::npos; })) << TextOf(status);
    EXPECT_EQ("2 put back, 0 already back, 0 not put back.", TextOf(status));
  }
  for (const std::string& file : files) {
    const Times now = wine::TimesOf(file);
    EXPECT_TRUE(now.LastWrite == old.LastWrite && now.LastAccess == old.LastAccess) << file;
  }
  EXPECT_EQ("", sentinels.Moved());

  // Again from another folder: the commands follow the programs.
  const Installed moved("Moved \xC3\xBC");
  ASSERT_EQ(0u, moved.Console("/ADDMENU").Status);
  EXPECT_EQ("\"" + moved.Folder + "\\CHRONWIN.EXE\" \"%V\"",
            DefaultOf(Classes + L"Directory\\Background\\shell\\Chronoset.Change\\command"));

  const wine::ChildOutcome removed = moved.Console("/REMOVEMENU");
  EXPECT_EQ(0u, removed.Status) << removed.Out << removed.Err;
  for (const wchar_t* verb : Verbs) EXPECT_FALSE(KeyExists(Classes + verb)) << Utf8(verb);
  EXPECT_EQ("notepad.exe \"%1\"", DefaultOf(Classes + L"Directory\\shell\\Other\\command"));
  RegDeleteTreeW(HKEY_CURRENT_USER, (Classes + L"Directory\\shell\\Other").c_str());
  // With nothing else left, the keys above the verbs that the switch made go too.
  EXPECT_EQ(0u, moved.Console("/REMOVEMENU").Status);
  for (const wchar_t* key : {L"Directory\\shell", L"Directory\\Background", L"*\\shell"}) {
    EXPECT_FALSE(KeyExists(Classes + key)) << Utf8(key);
  }

  // An older version's entries, which started the other window, go as well.
  for (const wchar_t* verb : Verbs) {
    if (std::wstring(verb).starts_with(L"*")) continue;
    SetDefault(Classes + verb + L"\\command", L"\"S:\\Old\\CHRONS32.EXE\" \"%V\"");
  }
  const wine::ChildOutcome older = moved.Console("/REMOVEMENU");
  EXPECT_EQ(0u, older.Status) << older.Out << older.Err;
  for (const wchar_t* verb : Verbs) EXPECT_FALSE(KeyExists(Classes + verb)) << Utf8(verb);
}

// The verb's command started as Explorer starts it on a selection: once per item, each with its
// path. All but one start hand their item on and end; the one left shows the window.
class ShellSelection {
 public:
  ShellSelection(const std::string& command, const std::vector<std::string>& items) {
    for (const std::string& item : items) {
      std::wstring line = Wide(Replace(command, "%1", item));
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION process{};
      if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                          &process)) {
        ADD_FAILURE() << "cannot start " << Utf8(line) << ": error " << GetLastError();
        continue;
      }
      started_.push_back(process);
    }
    // Explorer starts them within moments of each other; a loaded machine's slow starts must
    // not spread them further.
    for (const PROCESS_INFORMATION& process : started_) ResumeThread(process.hThread);
    DWORD windowProcess = 0;
    EXPECT_TRUE(PumpUntil([&] {
      int running = 0;
      for (const PROCESS_INFORMATION& process : started_) {
        if (WaitForSingleObject(process.hProcess, 0) != WAIT_TIMEOUT) continue;
        ++running;
        windowProcess = process.dwProcessId;
      }
      window_ = running == 1 ? TopWindowOf(windowProcess, Utf8(ui::preview::WindowClassName)) : nullptr;
      return window_ != nullptr;
    })) << "not one window";
    for (const PROCESS_INFORMATION& process : started_) {
      DWORD status = 99;
      if (process.dwProcessId != windowProcess && GetExitCodeProcess(process.hProcess, &status)) {
        EXPECT_EQ(0u, status);
      }
    }
  }
  ~ShellSelection() {
    if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
    for (const PROCESS_INFORMATION& process : started_) {
      if (WaitForSingleObject(process.hProcess, StepTimeout) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "a start did not end";
        TerminateProcess(process.hProcess, 99);
      }
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  }
  ShellSelection(const ShellSelection&) = delete;
  ShellSelection& operator=(const ShellSelection&) = delete;
  HWND Window() const { return window_; }

 private:
  std::vector<PROCESS_INFORMATION> started_;
  HWND window_ = nullptr;
};

// A selection of many files opens one window that takes them all, and only them.
TEST_F(ContextMenu, ASelectionOfManyFilesOpensOneWindowWithAllOfThem) {
  const Installed tools("Tools");
  ASSERT_EQ(0u, tools.Console("/ADDMENU").Status);
  const std::string command = DefaultOf(Classes + L"*\\shell\\Chronoset.Change\\command");
  const wine::TempDir tree;
  std::vector<std::string> chosen, names;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "p " + std::to_string(i) + (i % 2 == 0 ? ".jpg" : ".png");
    wine::MakeFile(tree / name);
    if (i % 4 == 3) continue;
    chosen.push_back(tree / name);
    names.push_back(name);
  }
  {
    const ShellSelection selection(command, chosen);
    ASSERT_NE(nullptr, selection.Window());
    EXPECT_EQ(tree.Path(), TextOf(ItemOf(selection.Window(), ui::preview::IdFolder)));
    std::vector<std::string> patterns;
    std::stringstream text(TextOf(ItemOf(selection.Window(), ui::preview::IdPatterns)));
    for (std::string pattern; std::getline(text, pattern, ';');) patterns.push_back(pattern);
    std::sort(patterns.begin(), patterns.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, patterns);
    EXPECT_EQ(std::to_string(chosen.size()) + " would change, 0 would not.", Listed(selection.Window()));
    EXPECT_EQ(static_cast<int>(chosen.size()), RowsOf(selection.Window()));
  }

  // A file beside a folder is not one run: the window says so, and shows no other folder (the
  // one it remembers) as if it were the selection's.
  wine::MakeDir(tree / "Sub");
  const ShellSelection mixed(command, {chosen[0], tree / "Sub"});
  ASSERT_NE(nullptr, mixed.Window());
  EXPECT_EQ("", TextOf(ItemOf(mixed.Window(), ui::preview::IdFolder)));
  EXPECT_NE(std::string::npos,
            TextOf(ItemOf(mixed.Window(), ui::preview::IdStatus)).find("Files and folders together are not one run"))
      << TextOf(ItemOf(mixed.Window(), ui::preview::IdStatus));
}

// CHRONCL's undo started in a console of its own, as a shortcut starts it: /PAUSE waits for a key.
TEST_F(ContextMenu, TheConsolesUndoInAConsoleOfItsOwnWaitsForAKey) {
  const Installed tools("Tools");
  const wine::TempDir tree;
  const std::string file = tree / "a.txt";
  wine::MakeFile(file);
  const Times old{wine::UtcFileTime(2001, 1, 1, 12, 0, 1), wine::UtcFileTime(2002, 2, 2, 12, 0, 3),
                  wine::UtcFileTime(2003, 3, 3, 12, 0, 5)};
  wine::SetTimes(file, old);
  ASSERT_EQ(0u, tools.Console("/D:2020-01-02 \"" + tree.Path() + "\"").Status);
  const ShellConsoleRun undone = StartInOwnConsole("\"" + tools.Folder + "\\CHRONCL.EXE\" /U /PAUSE");
  EXPECT_TRUE(undone.AskedForKey) << undone.Out;
  EXPECT_EQ(0u, undone.Status) << undone.Out;
  EXPECT_NE(std::string::npos, undone.Out.find("1 file(s) restored")) << undone.Out;
  using wine::operator==;
  EXPECT_TRUE(wine::TimesOf(file).LastWrite == old.LastWrite);
}

TEST_F(ContextMenu, AProgramsFolderTheShellWouldReadAsPartOfTheCommandIsRefused) {
  // %1 in the folder's name: the shell would put the clicked folder there.
  const Installed tools("Tools %1");
  const wine::ChildOutcome added = tools.Console("/ADDMENU");
  EXPECT_EQ(2u, added.Status) << added.Out << added.Err;
  EXPECT_NE(std::string::npos, added.Err.find("cannot be named in a menu command")) << added.Err;
  for (const wchar_t* verb : Verbs) EXPECT_FALSE(KeyExists(Classes + verb)) << Utf8(verb);
}

// A write that fails leaves the menu as it was: what the run wrote is taken back, what was
// there before keeps its values.
TEST_F(ContextMenu, AFailedWriteLeavesTheMenuAsItWas) {
  const Installed before("Before"), after("After");
  const struct {
    const char* Name;
    const Installed* Earlier;  // whose /ADDMENU wrote the entries before, if anyone's
    const wchar_t* Locked;
  } cases[] = {
      {"nothing before, the last key locked", nullptr, L"Directory\\Background\\shell\\Chronoset.Undo\\command"},
      {"nothing before, the first key locked", nullptr, L"*\\shell\\Chronoset.Change\\command"},
      {"an older folder's entries, the last key locked", &before,
       L"Directory\\Background\\shell\\Chronoset.Undo\\command"},
      {"an older folder's entries, the second key locked", &before, L"Directory\\shell\\Chronoset.Undo\\command"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const wchar_t* verb : Verbs) RegDeleteTreeW(HKEY_CURRENT_USER, (Classes + verb).c_str());
    for (const wchar_t* parent :
         {L"Directory\\Background\\shell", L"Directory\\Background", L"Directory\\shell", L"*\\shell", L"*"}) {
      RegDeleteKeyW(HKEY_CURRENT_USER, (Classes + parent).c_str());
    }
    if (c.Earlier) {
      ASSERT_EQ(0u, c.Earlier->Console("/ADDMENU").Status);
    }
    MakeUnwritable(Classes + c.Locked);
    const std::map<std::wstring, std::string> was = MenuKeys();

    const wine::ChildOutcome added = after.Console("/ADDMENU");
    EXPECT_EQ(1u, added.Status) << added.Out << added.Err;
    EXPECT_NE(std::string::npos, added.Err.find("cannot write HKEY_CURRENT_USER\\" + Utf8(Classes + c.Locked)))
        << added.Err;
    EXPECT_EQ(std::string::npos, added.Err.find("cannot put back")) << added.Err;
    EXPECT_EQ(was, MenuKeys());
  }
  for (const wchar_t* verb : Verbs) RegDeleteTreeW(HKEY_CURRENT_USER, (Classes + verb).c_str());
}

// The controls these tests use, where the main window's table has them.
const ExpectedControl Controls[] = {
    {"EditTime", "TEdit", At(148, 24, 80, 24), nullptr, -13},
    {"EditPath", "TEdit", At(8, 116, 220, 24), nullptr, -13},
    {"BtnChange", "ToxButton", At(28, 204, 80, 24), nullptr, -11},
};

}  // namespace

const std::span<const ExpectedControl> MainLayout = Controls;

}  // namespace chronoset::gui
