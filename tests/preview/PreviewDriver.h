// What the preview window's tests share: where the programs and the test are, CHRONCL run
// beside the window, and the window's list views read from outside.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "GuiDriver.h"

namespace chronoset::gui {

std::string ProgramDirectory();
std::string TestDirectory();
// Runs CHRONCL with `arguments`; its exit status. What it wrote goes to `output`.
DWORD RunConsole(const std::string& arguments, std::string* output = nullptr);
ULONGLONG TicksOf(const ::FILETIME& time);

// A cell of the program's list, read through memory in its process.
class ListReader {
 public:
  explicit ListReader(HWND list) : list_(list) {
    DWORD processId = 0;
    GetWindowThreadProcessId(list, &processId);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    remote_ = VirtualAllocEx(process_, nullptr, sizeof(LVITEMW) + Chars * sizeof(wchar_t), MEM_COMMIT, PAGE_READWRITE);
  }
  ~ListReader() {
    VirtualFreeEx(process_, remote_, 0, MEM_RELEASE);
    CloseHandle(process_);
  }
  int Count() const { return static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0)); }
  std::string Cell(int row, int column) const {
    auto* text = reinterpret_cast<wchar_t*>(static_cast<char*>(remote_) + sizeof(LVITEMW));
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = Chars;
    WriteProcessMemory(process_, remote_, &item, sizeof item, nullptr);
    SendMessageW(list_, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote_));
    wchar_t local[Chars] = L"";
    ReadProcessMemory(process_, text, local, sizeof local, nullptr);
    local[Chars - 1] = 0;
    return Utf8(local);
  }

 private:
  static constexpr int Chars = 1024;
  HWND list_;
  HANDLE process_;
  void* remote_;
};

}  // namespace chronoset::gui
