#include "ui/window/SelectionStart.h"

#include <windows.h>
#include <sddl.h>

#include <algorithm>

#include "ui/window/HandedPaths.h"

namespace chronoset::ui {
namespace {

// The shell starts the items' programs one after another: the window waits this long after the
// last start that handed its paths on for another one.
constexpr DWORD QuietMs = 700;
// However many come, the window opens after this; a start that found no window to hand its
// paths to by then opens its own.
constexpr DWORD LongestMs = 10000;
// One start's paths, and how long one exchange may take.
constexpr DWORD MessageBytes = 1 << 16;
constexpr DWORD ExchangeMs = 2000;
constexpr char Taken = 1;

class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The user's SID as text; empty where it cannot be read.
std::wstring UserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  const Handle owned(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  wchar_t* text = nullptr;
  if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size) ||
      !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    return {};
  }
  std::wstring sid = text;
  LocalFree(text);
  return sid;
}

// Waits for an overlapped call on `pipe` for at most `ms`; one that did not end is cancelled.
bool Finish(HANDLE pipe, OVERLAPPED& overlapped, BOOL done, DWORD ms, DWORD& bytes) {
  bytes = 0;
  if (!done) {
    const DWORD error = GetLastError();
    if (error == ERROR_PIPE_CONNECTED) return true;
    if (error != ERROR_IO_PENDING) return false;
    if (WaitForSingleObject(overlapped.hEvent, ms) != WAIT_OBJECT_0) {
      CancelIo(pipe);
      GetOverlappedResult(pipe, &overlapped, &bytes, TRUE);
      return false;
    }
  }
  return GetOverlappedResult(pipe, &overlapped, &bytes, FALSE) != 0;
}

void Add(Selection& selection, std::string_view message) {
  for (std::string& path : ReadHanded(message, selection.NotTaken)) {
    if (std::find(selection.Paths.begin(), selection.Paths.end(), path) == selection.Paths.end()) {
      selection.Paths.push_back(std::move(path));
    }
  }
}

// Takes the paths the other starts hand on, one start at a time, until none came for a moment.
void Gather(const std::wstring& pipeName, const std::wstring& sid, Selection& selection) {
  // Only this user may connect, only from this machine, and never to a pipe someone made first.
  PSECURITY_DESCRIPTOR security = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW((L"D:P(A;;GA;;;" + sid + L")").c_str(), SDDL_REVISION_1,
                                                            &security, nullptr)) {
    return;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, security, FALSE};
  const DWORD openMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED;
  const DWORD pipeMode = PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT;
  const Handle pipe(CreateNamedPipeW(pipeName.c_str(), openMode, pipeMode | PIPE_REJECT_REMOTE_CLIENTS, 1, 16,
                                     MessageBytes, 0, &attributes));
  LocalFree(security);
  const Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (pipe.Get() == nullptr || event.Get() == nullptr) return;
  const DWORD start = GetTickCount();
  DWORD last = start;
  std::string message(MessageBytes, '\0');
  for (;;) {
    const DWORD now = GetTickCount();
    if (now - last >= QuietMs || now - start >= LongestMs) break;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.Get();
    DWORD bytes = 0;
    if (!Finish(pipe.Get(), overlapped, ConnectNamedPipe(pipe.Get(), &overlapped),
                std::min(QuietMs - (now - last), LongestMs - (now - start)), bytes)) {
      // A start that connected and went at once leaves the pipe to be freed.
      DisconnectNamedPipe(pipe.Get());
      continue;
    }
    overlapped = {};
    overlapped.hEvent = event.Get();
    if (Finish(pipe.Get(), overlapped, ReadFile(pipe.Get(), message.data(), MessageBytes, nullptr, &overlapped),
               ExchangeMs, bytes)) {
      Add(selection, std::string_view(message.data(), bytes));
      last = GetTickCount();
      overlapped = {};
      overlapped.hEvent = event.Get();
      Finish(pipe.Get(), overlapped, WriteFile(pipe.Get(), &Taken, 1, nullptr, &overlapped), ExchangeMs, bytes);
      // The answer is read before the start lets go; a disconnect would throw it away.
      char rest = 0;
      overlapped = {};
      overlapped.hEvent = event.Get();
      Finish(pipe.Get(), overlapped, ReadFile(pipe.Get(), &rest, 1, nullptr, &overlapped), ExchangeMs, bytes);
    } else if (GetLastError() == ERROR_MORE_DATA) {
      selection.NotTaken.emplace_back("paths another start handed on (more than fit one message)");
    }
    DisconnectNamedPipe(pipe.Get());
  }
}

// Hands `message` to the window gathering the selection; true once it took the paths.
bool HandOn(const std::wstring& pipeName, const std::string& message) {
  const Handle pipe(CreateFileW(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
  if (pipe.Get() == nullptr) {
    if (GetLastError() == ERROR_PIPE_BUSY) WaitNamedPipeW(pipeName.c_str(), 100);
    else Sleep(20);
    return false;
  }
  DWORD mode = PIPE_READMODE_MESSAGE;
  SetNamedPipeHandleState(pipe.Get(), &mode, nullptr, nullptr);
  DWORD written = 0, read = 0;
  char answer = 0;
  return WriteFile(pipe.Get(), message.data(), static_cast<DWORD>(message.size()), &written, nullptr) &&
         written == message.size() && ReadFile(pipe.Get(), &answer, 1, &read, nullptr) && read == 1 && answer == Taken;
}

}  // namespace

std::optional<Selection> GatherSelection(const std::vector<std::string>& paths) {
  Selection selection;
  const std::string message = HandedMessage(paths);
  Add(selection, message);
  const std::wstring sid = UserSid();
  DWORD session = 0;
  if (sid.empty() || !ProcessIdToSessionId(GetCurrentProcessId(), &session) || message.size() > MessageBytes) {
    return selection;
  }
  // Local: this session's; the user's SID in both names keeps other users' starts apart.
  const Handle mutex(CreateMutexW(nullptr, FALSE, (L"Local\\Chronoset.Selection." + sid).c_str()));
  if (mutex.Get() == nullptr) return selection;
  const std::wstring pipeName = L"\\\\.\\pipe\\Chronoset.Selection." + sid + L"." + std::to_wstring(session);
  const DWORD start = GetTickCount();
  do {
    const DWORD state = WaitForSingleObject(mutex.Get(), 0);
    if (state == WAIT_OBJECT_0 || state == WAIT_ABANDONED) {
      Gather(pipeName, sid, selection);
      ReleaseMutex(mutex.Get());
      return selection;
    }
    // The other start checks them: its window says which it did not take.
    if (HandOn(pipeName, message)) return std::nullopt;
  } while (GetTickCount() - start < LongestMs + QuietMs);
  return selection;
}

}  // namespace chronoset::ui
