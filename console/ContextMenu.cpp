#include "console/ContextMenu.h"

#include <array>

#include "engine/win32/WideText.h"

namespace chronoset::console {

namespace {

using win32::Narrow;
using win32::Widen;

const wchar_t* const Classes = L"Software\\Classes\\";
// The keys above the verbs, deepest first: emptied by a removal, they go too.
const std::array<const wchar_t*, 6> Parents = {L"Directory\\Background\\shell", L"Directory\\Background",
                                               L"Directory\\shell", L"Directory", L"*\\shell", L"*"};
const std::array<const wchar_t*, 2> Shells = {L"Directory\\shell\\", L"Directory\\Background\\shell\\"};
const wchar_t* const FilesShell = L"*\\shell\\";
// Removal finds the entries by these names, so after a renaming those already written would stay
// behind.
const wchar_t* const ChangeKey = L"Chronoset.Change";
const wchar_t* const UndoKey = L"Chronoset.Undo";

std::string KeyName(const std::wstring& key) { return "HKEY_CURRENT_USER\\" + Narrow(key); }

// A value as it was before this run wrote it.
struct SavedValue {
  bool Present = false;
  DWORD Type = REG_NONE;
  std::vector<BYTE> Data;
};

SavedValue Saved(HKEY key, const wchar_t* name) {
  SavedValue value;
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, &value.Type, nullptr, &size) != ERROR_SUCCESS) return value;
  value.Data.resize(size);
  value.Present = RegQueryValueExW(key, name, nullptr, &value.Type, value.Data.data(), &size) == ERROR_SUCCESS;
  value.Data.resize(size);
  return value;
}

LSTATUS Put(HKEY key, const wchar_t* name, const SavedValue& value) {
  if (!value.Present) {
    const LSTATUS status = RegDeleteValueW(key, name);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
  }
  return RegSetValueExW(key, name, 0, value.Type, value.Data.data(), static_cast<DWORD>(value.Data.size()));
}

LSTATUS PutText(HKEY key, const wchar_t* name, const std::wstring& text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

const wchar_t* const MultiSelectName = L"MultiSelectModel";

// What one verb's writing changed, so that it can be taken back.
struct WrittenVerb {
  const MenuVerb* Verb = nullptr;
  bool Opened = false, Made = false, CommandMade = false;
  bool TextWritten = false, MultiSelectWritten = false, CommandWritten = false;
  SavedValue Text, MultiSelect, Command;
};

// The command first, then the text: a menu entry never shows without something to start.
// Returns the key that failed, empty when all is written.
std::wstring WriteVerb(WrittenVerb& written, LSTATUS& status) {
  const MenuVerb& verb = *written.Verb;
  HKEY key = nullptr, command = nullptr;
  DWORD disposition = 0;
  status = RegCreateKeyExW(HKEY_CURRENT_USER, verb.Key.c_str(), 0, nullptr, 0,
                           KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, &key, &disposition);
  if (status != ERROR_SUCCESS) return verb.Key;
  written.Opened = true;
  written.Made = disposition == REG_CREATED_NEW_KEY;
  written.Text = Saved(key, nullptr);
  written.MultiSelect = Saved(key, MultiSelectName);
  std::wstring failed = verb.Key + L"\\command";
  status = RegCreateKeyExW(key, L"command", 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &command,
                           &disposition);
  if (status == ERROR_SUCCESS) {
    written.CommandMade = disposition == REG_CREATED_NEW_KEY;
    written.Command = Saved(command, nullptr);
    status = PutText(command, nullptr, verb.Command);
    written.CommandWritten = status == ERROR_SUCCESS;
    RegCloseKey(command);
  }
  if (status == ERROR_SUCCESS) {
    failed = verb.Key;
    status = PutText(key, nullptr, verb.Text);
    written.TextWritten = status == ERROR_SUCCESS;
  }
  if (status == ERROR_SUCCESS && !verb.MultiSelect.empty()) {
    status = PutText(key, MultiSelectName, verb.MultiSelect);
    written.MultiSelectWritten = status == ERROR_SUCCESS;
  }
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? std::wstring() : failed;
}

// Takes back what WriteVerb changed; returns the key it could not put back, if any.
std::wstring TakeBack(const WrittenVerb& written, LSTATUS& status) {
  const MenuVerb& verb = *written.Verb;
  status = ERROR_SUCCESS;
  if (!written.Opened) return {};
  if (written.Made) {
    status = RegDeleteTreeW(HKEY_CURRENT_USER, verb.Key.c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? std::wstring() : verb.Key;
  }
  HKEY key = nullptr;
  status = RegOpenKeyExW(HKEY_CURRENT_USER, verb.Key.c_str(), 0, KEY_SET_VALUE | KEY_READ | DELETE, &key);
  if (status != ERROR_SUCCESS) return verb.Key;
  std::wstring failed;
  const auto check = [&](LSTATUS result, const std::wstring& name) {
    if (result != ERROR_SUCCESS && failed.empty()) status = result, failed = name;
  };
  if (written.CommandMade) {
    check(RegDeleteTreeW(key, L"command"), verb.Key + L"\\command");
  } else if (written.CommandWritten) {
    HKEY command = nullptr;
    LSTATUS result = RegOpenKeyExW(key, L"command", 0, KEY_SET_VALUE, &command);
    if (result == ERROR_SUCCESS) {
      result = Put(command, nullptr, written.Command);
      RegCloseKey(command);
    }
    check(result, verb.Key + L"\\command");
  }
  if (written.TextWritten) check(Put(key, nullptr, written.Text), verb.Key);
  if (written.MultiSelectWritten) check(Put(key, MultiSelectName, written.MultiSelect), verb.Key);
  RegCloseKey(key);
  return failed;
}

bool KeyExists(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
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
  // The shell starts a static verb once per item selected, each with its own quoted path;
  // /SELECTION makes those starts one window. The background is always one folder.
  const std::wstring window = L"\"" + folder + L"\\CHRONWIN.EXE\" ";
  const std::wstring change = window + L"\"%V\"";
  const std::wstring selected = window + L"/SELECTION \"%1\"";
  const std::wstring undo = L"\"" + folder + L"\\CHRONWIN.EXE\" /UNDO \"%V\"";
  const std::wstring text = L"Change time stamps...";
  // Player: any number of items (Document would hide the verb past 15 and means a window each).
  std::vector<MenuVerb> verbs = {{std::wstring(Classes) + FilesShell + ChangeKey, text, selected, L"Player"}};
  for (const wchar_t* shell : Shells) {
    const bool background = shell == Shells[1];
    verbs.push_back({std::wstring(Classes) + shell + ChangeKey, text, background ? change : selected,
                     background ? L"" : L"Player"});
    verbs.push_back({std::wstring(Classes) + shell + UndoKey, L"Undo the last time-stamp change", undo, L"Single"});
  }
  return verbs;
}

int AddContextMenu(const std::string& programPath, ConsoleStream& out, ConsoleStream& err) {
  const std::wstring program = Widen(programPath);
  const std::size_t slash = program.find_last_of(L'\\');
  const std::wstring folder = slash == std::wstring::npos ? std::wstring() : program.substr(0, slash);
  // The shell replaces %1, %V and the like anywhere in a command, and a quote would end the
  // program's name: a folder holding either would make the stored command start something else.
  if (folder.empty() || folder.find_first_of(L"%\"") != std::wstring::npos) {
    err.WriteLine("Error: the programs' folder cannot be named in a menu command (a % or \" in it, or no folder): " +
                  Narrow(folder));
    return 2;
  }
  const DWORD window = GetFileAttributesW((folder + L"\\CHRONWIN.EXE").c_str());
  if (window == INVALID_FILE_ATTRIBUTES || (window & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    err.WriteLine("Error: CHRONWIN.EXE is not beside CHRONCL.EXE in " + Narrow(folder) +
                  "; the menu would start nothing.");
    return 2;
  }
  const std::vector<MenuVerb> verbs = MenuVerbs(folder);
  std::vector<std::wstring> madeParents;
  for (const wchar_t* parent : Parents) {
    if (!KeyExists(std::wstring(Classes) + parent)) madeParents.push_back(std::wstring(Classes) + parent);
  }
  std::vector<WrittenVerb> written;
  for (const MenuVerb& verb : verbs) {
    written.emplace_back();
    written.back().Verb = &verb;
    LSTATUS status = ERROR_SUCCESS;
    const std::wstring failed = WriteVerb(written.back(), status);
    if (failed.empty()) continue;
    err.WriteLine("Error: cannot write " + KeyName(failed) + " (" + ReasonText(static_cast<int>(status)) +
                  "); what this run wrote is taken back.");
    bool allBack = true;
    for (auto it = written.rbegin(); it != written.rend(); ++it) {
      LSTATUS result = ERROR_SUCCESS;
      const std::wstring kept = TakeBack(*it, result);
      if (kept.empty()) continue;
      allBack = false;
      err.WriteLine("Error: cannot put back " + KeyName(kept) + " (" + ReasonText(static_cast<int>(result)) + ").");
    }
    // Parents (deepest first) that this run made and that hold nothing now.
    for (const std::wstring& parent : madeParents) {
      if (!IsEmptyKey(parent)) continue;
      if (const LSTATUS result = RegDeleteKeyW(HKEY_CURRENT_USER, parent.c_str()); result != ERROR_SUCCESS) {
        allBack = false;
        err.WriteLine("Error: cannot remove " + KeyName(parent) + " (" + ReasonText(static_cast<int>(result)) + ").");
      }
    }
    if (!allBack) err.WriteLine("CHRONCL /REMOVEMENU takes away what is left of the entries.");
    return 1;
  }
  out.WriteLine("The context menu of files, of folders and of a folder's background, for this user:");
  for (const MenuVerb& verb : verbs) {
    out.WriteLine(KeyName(verb.Key) + ": " + Narrow(verb.Text));
    out.WriteLine("  " + Narrow(verb.Command));
  }
  return 0;
}

int RemoveContextMenu(ConsoleStream& out, ConsoleStream& err) {
  int status = 0, removed = 0;
  for (const MenuVerb& verb : MenuVerbs(L"")) {
    const LSTATUS result = RegDeleteTreeW(HKEY_CURRENT_USER, verb.Key.c_str());
    if (result == ERROR_FILE_NOT_FOUND) continue;
    if (result != ERROR_SUCCESS) {
      err.WriteLine("Error: cannot remove " + KeyName(verb.Key) + " (" + ReasonText(static_cast<int>(result)) + ").");
      status = 1;
      continue;
    }
    out.WriteLine("Removed: " + KeyName(verb.Key));
    ++removed;
  }
  if (status == 0) {
    for (const wchar_t* parent : Parents) {
      const std::wstring path = std::wstring(Classes) + parent;
      if (IsEmptyKey(path) && RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str()) == ERROR_SUCCESS) {
        out.WriteLine("Removed (left empty): " + KeyName(path));
      }
    }
  }
  if (removed == 0 && status == 0) out.WriteLine("The context menu holds no entry of Chronoset's.");
  return status;
}

void PauseIfOwnConsole(ConsoleStream& out) {
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1) return;
  const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return;
  out.WriteLine("Press a key to close this window.");
  out.Flush();
  FlushConsoleInputBuffer(input);
  INPUT_RECORD record;
  DWORD got = 0;
  while (ReadConsoleInputW(input, &record, 1, &got) && got == 1) {
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
  }
  CloseHandle(input);
}

}  // namespace chronoset::console
