// A program of the build started as a script starts it: CreateProcessW, both streams through
// pipes, the exit status.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace chronoset::wine {

struct ChildOutcome {
  DWORD Status = 0;
  std::string Out, Err;
};

// Starts `program` with `arguments` in `currentDir` (empty: this process's own) and waits for
// its end; `whileRunning`, if given, is called with the process once it runs. Raises when the
// program cannot be started.
ChildOutcome RunChild(const std::string& program, const std::string& arguments, const std::string& currentDir = {},
                      const std::function<void(HANDLE process)>& whileRunning = {});

}  // namespace chronoset::wine
