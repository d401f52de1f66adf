#include "WideText.h"

#include <windows.h>

namespace chronoset::win32 {

std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

namespace {

// CreateDirectory's limit is the lowest of the file functions' (MAX_PATH less an 8.3 name).
constexpr std::size_t ShortPathLimit = MAX_PATH - 12;

std::wstring FullPath(const std::wstring& path) {
  DWORD room = static_cast<DWORD>(path.size()) + MAX_PATH;
  for (;;) {
    std::wstring full(room, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), room, full.data(), nullptr);
    if (length == 0) return path;
    if (length < room) {
      full.resize(length);
      return full;
    }
    room = length + 1;
  }
}

}  // namespace

std::wstring PrefixedPath(std::string_view path) { return PrefixedPath(Widen(path)); }

std::wstring PrefixedPath(const std::wstring& wide) {
  if (wide.starts_with(L"\\\\?\\")) return wide;
  // The prefix switches off the platform's path rules, so apply them to the directory part here;
  // the last component is never given to them, which would turn "nul.txt" into a device.
  const std::size_t cut = wide.find_last_of(L"\\/:");
  const std::wstring leaf = cut == std::wstring::npos ? wide : wide.substr(cut + 1);
  std::wstring full;
  if (leaf.empty() || leaf == L"." || leaf == L"..") {
    full = FullPath(wide);
  } else {
    full = FullPath(cut == std::wstring::npos ? std::wstring(L".") : wide.substr(0, cut + 1));
    if (full.empty() || full.back() != L'\\') full += L'\\';
    full += leaf;
  }
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring ExtendedPath(std::string_view path) {
  std::wstring wide = Widen(path);
  if (wide.size() < ShortPathLimit || wide.starts_with(L"\\\\?\\")) return wide;
  return PrefixedPath(wide);
}

}  // namespace chronoset::win32
