/*
 * Starts a program with its output and error streams on two pipes and gathers both texts and the
 * exit status. RunChild closes its own copies of the write ends once the process has them, then
 * two threads empty the read ends through ReadAll while the caller's callback runs. That closing
 * must come before the reading, or ReadAll would wait for ever for an end that cannot come.
 */
#include "ChildProcess.h"

#include <stdexcept>
#include <thread>

#include "engine/win32/WideText.h"

namespace chronoset::wine {

namespace {

// Ends when the last write handle is closed, which makes ReadFile fail.
std::string ReadAll(HANDLE pipe) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  return text;
}

}  // namespace

ChildOutcome RunChild(const std::string& program, const std::string& arguments, const std::string& currentDir,
                      const std::function<void(HANDLE process)>& whileRunning) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
  if (!CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    CloseHandle(outRead);
    CloseHandle(outWrite);
    throw std::runtime_error("CreatePipe failed");
  }
  // The child is to inherit the write ends only.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  // CreateProcessW may write into this buffer, so it cannot be constant; the quotes keep a path
  // with spaces together.
  std::wstring commandLine = win32::Widen("\"" + program + "\" " + arguments);
  const std::wstring directory = win32::Widen(currentDir);
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      directory.empty() ? nullptr : directory.c_str(), &startup, &process);
  // Taken at once, before the CloseHandle calls can overwrite it.
  const DWORD error = GetLastError();
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  ChildOutcome outcome;
  if (started) {
    // Both pipes at once: a full one would stop the program.
    std::thread errReader([&] { outcome.Err = ReadAll(errRead); });
    std::thread outReader([&] { outcome.Out = ReadAll(outRead); });
    if (whileRunning) whileRunning(process.hProcess);
    outReader.join();
    errReader.join();
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &outcome.Status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(outRead);
  CloseHandle(errRead);
  if (!started) throw std::runtime_error("cannot start " + program + " (error " + std::to_string(error) + ")");
  return outcome;
}

}  // namespace chronoset::wine
