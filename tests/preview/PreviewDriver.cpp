/*
 * Locates the tests' folders, runs CHRONCL with its output captured through a pipe, and turns file
 * times into comparable numbers.
 */
#include "PreviewDriver.h"

#include <gtest/gtest.h>

#include "GuiDriver.h"

namespace chronoset::gui {

std::string ProgramDirectory() {
  std::string directory = Utf8(ProgramPath);
  // Cuts from the last backslash on; a path without one makes erase throw.
  directory.erase(directory.find_last_of('\\'));
  return directory;
}

std::string TestDirectory() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::string directory = Utf8(self);
  directory.erase(directory.find_last_of('\\'));
  return directory;
}

DWORD RunConsole(const std::string& arguments, std::string* output) {
  // CreateProcessW may write into its command line, so this string is not const.
  std::wstring line = L"\"" + Wide(ProgramDirectory() + "\\CHRONCL.EXE") + L"\" " + Wide(arguments);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  CreatePipe(&read, &write, &inherit, 1 << 16);
  // The child inherits the write end alone.
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = startup.hStdError = write;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &process)) {
    ADD_FAILURE() << "cannot start CHRONCL";
    return 99;
  }
  // With this copy open, ReadFile would not see the pipe end when the child exits.
  CloseHandle(write);
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(read);
  // Waited for after reading: a child filling the pipe would otherwise block on its write.
  WaitForSingleObject(process.hProcess, 60000);
  DWORD status = 99;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (output != nullptr) *output = text;
  return status;
}

// High half 1 and low half 0 give 4294967296.
ULONGLONG TicksOf(const ::FILETIME& time) { return ULARGE_INTEGER{{time.dwLowDateTime, time.dwHighDateTime}}.QuadPart; }

}  // namespace chronoset::gui
