#include "console/ReportFile.h"

#include <algorithm>
#include <stdexcept>

#include "console/ConsoleView.h"
#include "engine/win32/JournalFiles.h"
#include "engine/win32/WideText.h"

namespace chronoset::console {

namespace {

std::runtime_error Failure(const std::string& path, DWORD code) {
  return std::runtime_error("the report " + path + " cannot be written (" + ReasonText(static_cast<int>(code)) + ")");
}

}  // namespace

ReportFile::~ReportFile() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

DWORD ReportFile::Create(const std::string& path) {
  path_ = path;
  // The prefixed form: a name such as "con.csv" is a file, not a device.
  handle_ = CreateFileW(win32::PrefixedPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) return GetLastError();
  leaf_ = win32::LeafOfHandle(handle_);
  return 0;
}

bool ReportFile::IsAt(const std::string& path) const { return win32::HandleIsAt(handle_, leaf_, path); }

void ReportFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 24));
    if (!WriteFile(handle_, bytes.data(), chunk, &written, nullptr) || written == 0) throw Failure(path_, GetLastError());
    bytes.remove_prefix(written);
  }
}

void ReportFile::Flush() {
  if (!FlushFileBuffers(handle_)) throw Failure(path_, GetLastError());
}

}  // namespace chronoset::console
