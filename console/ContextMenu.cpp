/*
 * Writes and removes the folder menu entries in the current user's registry, and can hold a
 * console window open at the end. MenuVerbs is the one list of keys, texts and commands:
 * AddContextMenu writes it once the program folder has passed its checks, and RemoveContextMenu
 * walks the same list, so a verb added there is covered by both. Their return values serve as the
 * program's exit status: 0, 1 when a verb cannot be written or removed, 2 when the folder will not
 * do.
 */
#include "console/ContextMenu.h"

#include <array>

#include "engine/win32/WideText.h"

namespace chronoset::console {

namespace {

using win32::Narrow;
using win32::Widen;

const wchar_t* const Classes = L"Software\\Classes\\";
// The keys above the verbs, deepest first: emptied by a removal, they go too.
const std::array<const wchar_t*, 4> Parents = {L"Directory\\Background\\shell", L"Directory\\Background",
                                               L"Directory\\shell", L"Directory"};
const std::array<const wchar_t*, 2> Shells = {L"Directory\\shell\\", L"Directory\\Background\\shell\\"};
// Removal finds the entries by these names, so after a renaming those already written would stay
// behind.
const wchar_t* const ChangeKey = L"Chronoset.Change";
const wchar_t* const UndoKey = L"Chronoset.Undo";

std::string KeyName(const std::wstring& key) { return "HKEY_CURRENT_USER\\" + Narrow(key); }

LSTATUS SetDefault(HKEY key, const std::wstring& text) {
  // A null name sets the key's default value. The size is in bytes and includes the closing zero:
  // "abc" takes 4 wide characters, 8 bytes.
  return RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// The verb's key with its text, and its command below it.
LSTATUS WriteVerb(const MenuVerb& verb) {
  HKEY key = nullptr;
  // A key that exists is opened, not refused, so adding the menu again rewrites its text and
  // command.
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, verb.Key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_CREATE_SUB_KEY,
                                   nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  status = SetDefault(key, verb.Text);
  HKEY command = nullptr;
  if (status == ERROR_SUCCESS) {
    status = RegCreateKeyExW(key, L"command", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &command, nullptr);
  }
  // Success here means the subkey was opened, so only then is there a handle to close. The outer
  // key is closed whether or not this worked.
  if (status == ERROR_SUCCESS) {
    status = SetDefault(command, verb.Command);
    RegCloseKey(command);
  }
  RegCloseKey(key);
  return status;
}

// A key with neither subkeys nor values means nothing; one that holds anything stays.
bool IsEmptyKey(const std::wstring& path) {
  HKEY key = nullptr;
  // A key that cannot be opened counts as not empty, so the removal leaves it alone.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  DWORD subkeys = 0, values = 0;
  const LSTATUS status =
      RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && subkeys == 0 && values == 0;
}

}  // namespace

std::vector<MenuVerb> MenuVerbs(const std::wstring& folder) {
  // The folder reaches the window only as the shell's quoted %V: the command-line directory,
  // read with the window's rule, so a root's trailing backslash stays a backslash.
  const std::wstring change = L"\"" + folder + L"\\CHRONS32.EXE\" \"%V\"";
  // There is no %V here: the command is the same wherever it is chosen. /PAUSE keeps its console
  // window open until the result has been read.
  const std::wstring undo = L"\"" + folder + L"\\CHRONCL.EXE\" /U /PAUSE";
  std::vector<MenuVerb> verbs;
  for (const wchar_t* shell : Shells) {
    verbs.push_back({std::wstring(Classes) + shell + ChangeKey, L"Change time stamps...", change});
    verbs.push_back({std::wstring(Classes) + shell + UndoKey, L"Undo the last time-stamp change", undo});
  }
  return verbs;
}

int AddContextMenu(const std::string& programPath, ConsoleStream& out, ConsoleStream& err) {
  const std::wstring program = Widen(programPath);
  const std::size_t slash = program.find_last_of(L'\\');
  // C:\Tools\CHRONCL.EXE gives C:\Tools. A program in the root gives C:, which the backslash put
  // before each program name completes.
  const std::wstring folder = slash == std::wstring::npos ? std::wstring() : program.substr(0, slash);
  // The shell replaces %1, %V and the like anywhere in a command, and a quote would end the
  // program's name: a folder holding either would make the stored command start something else.
  if (folder.empty() || folder.find_first_of(L"%\"") != std::wstring::npos) {
    err.WriteLine("Error: the programs' folder cannot be named in a menu command (a % or \" in it, or no folder): " +
                  Narrow(folder));
    return 2;
  }
  const DWORD window = GetFileAttributesW((folder + L"\\CHRONS32.EXE").c_str());
  // A directory of that name has attributes too, so it is ruled out as well. This comes before the
  // first registry write, so a refusal leaves the registry as it was.
  if (window == INVALID_FILE_ATTRIBUTES || (window & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    err.WriteLine("Error: CHRONS32.EXE is not beside CHRONCL.EXE in " + Narrow(folder) +
                  "; the menu would start nothing.");
    return 2;
  }
  out.WriteLine("The context menu of folders and of a folder's background, for this user:");
  for (const MenuVerb& verb : MenuVerbs(folder)) {
    if (const LSTATUS status = WriteVerb(verb); status != ERROR_SUCCESS) {
      err.WriteLine("Error: cannot write " + KeyName(verb.Key) + " (" + ReasonText(static_cast<int>(status)) +
                    "); CHRONCL /REMOVEMENU takes away what was written.");
      return 1;
    }
    out.WriteLine(KeyName(verb.Key) + ": " + Narrow(verb.Text));
    out.WriteLine("  " + Narrow(verb.Command));
  }
  return 0;
}

int RemoveContextMenu(ConsoleStream& out, ConsoleStream& err) {
  int status = 0, removed = 0;
  // The folder goes only into the commands, and a removal needs just the keys, so an empty one
  // will do.
  for (const MenuVerb& verb : MenuVerbs(L"")) {
    const LSTATUS result = RegDeleteTreeW(HKEY_CURRENT_USER, verb.Key.c_str());
    // An absent key is no failure, so a menu written only in part can be removed, and a second
    // removal still returns 0.
    if (result == ERROR_FILE_NOT_FOUND) continue;
    if (result != ERROR_SUCCESS) {
      err.WriteLine("Error: cannot remove " + KeyName(verb.Key) + " (" + ReasonText(static_cast<int>(result)) + ").");
      // The failure is remembered and the loop goes on, so one stuck key does not keep the others.
      status = 1;
      continue;
    }
    out.WriteLine("Removed: " + KeyName(verb.Key));
    ++removed;
  }
  if (status == 0) {
    for (const wchar_t* parent : Parents) {
      const std::wstring path = std::wstring(Classes) + parent;
      // RegDeleteKeyW refuses a key that has subkeys but would delete one that holds values, so
      // emptiness is tested first. A parent that stays does not change the status.
      if (IsEmptyKey(path) && RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str()) == ERROR_SUCCESS) {
        out.WriteLine("Removed (left empty): " + KeyName(path));
      }
    }
  }
  if (removed == 0 && status == 0) out.WriteLine("The context menu of folders holds no entry of Chronoset's.");
  return status;
}

void PauseIfOwnConsole(ConsoleStream& out) {
  DWORD processes[2];
  // A count of 1 means this program is alone in its console, as when the window was opened for it;
  // started from a command prompt, the shell counts too. With more processes than the array holds,
  // the call returns the number needed, so two entries are enough.
  if (GetConsoleProcessList(processes, 2) != 1) return;
  // CONIN$ reaches the console's input even when standard input is redirected.
  const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return;
  out.WriteLine("Press a key to close this window.");
  // Keys pressed during the run are thrown away, or one of them would close the window at once.
  FlushConsoleInputBuffer(input);
  INPUT_RECORD record;
  DWORD got = 0;
  while (ReadConsoleInputW(input, &record, 1, &got) && got == 1) {
    // Key releases, mouse and window events are read past; only a key going down ends the wait.
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
  }
  CloseHandle(input);
}

}  // namespace chronoset::console
