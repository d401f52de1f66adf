// The character sets of the 16-bit platform: the program's UTF-8, the ANSI set of its texts and
// the OEM set of DOS names, converted the way the 16-bit program saw them.
#pragma once

#include <optional>
#include <string>

namespace chronoset::dos {

std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);

// nullopt when the ANSI set cannot spell the text: no such name reaches a 16-bit program.
std::optional<std::string> Utf8ToAnsi(const std::string& text);
// As Windows hands a wide text to a 16-bit program: unspellable characters get the best fit.
std::string WideToAnsi(const std::wstring& text);
std::string WideToAnsiUtf8(const std::wstring& text);
std::string AnsiToUtf8(const std::string& ansi);

std::string AnsiToOem(const std::string& ansi);
std::string OemToAnsi(const std::string& oem);

// What DOS hands to the file system, and what comes back from it.
std::wstring OemToWide(const std::string& oem);
std::string WideToOem(const std::wstring& text);

// A name or path in the OEM set as the program reads it: OEM -> ANSI -> UTF-8.
inline std::string OemToUtf8(const std::string& oem) { return AnsiToUtf8(OemToAnsi(oem)); }
// A path of the program as DOS receives it: UTF-8 -> ANSI -> OEM.
std::optional<std::string> Utf8ToOem(const std::string& text);

}  // namespace chronoset::dos
