// UTF-8 inside, UTF-16 at the Win32 boundary.
#pragma once

#include <string>
#include <string_view>

namespace chronoset::win32 {

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

// The form of `path` that the W file functions take beyond MAX_PATH: the full path with the
// \\?\ (or \\?\UNC\) prefix when the path is long, else the path as it stands. The last
// component is kept as given, so a search pattern such as "*." keeps its meaning.
std::wstring ExtendedPath(std::string_view path);
// The full path with the prefix whatever its length: no component is read as a device name
// ("nul.txt", "con"), and none is trimmed or resolved except in the directory part.
std::wstring PrefixedPath(std::string_view path);
std::wstring PrefixedPath(const std::wstring& path);

}  // namespace chronoset::win32
