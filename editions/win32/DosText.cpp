/*
 * Converts text between UTF-8, UTF-16, the ANSI set and the OEM set. Conversions by code page pass
 * through UTF-16 and share two helpers, which measure the result first and then fill a string of
 * that size. ANSI and OEM bytes are exchanged directly, without the wide step.
 */
#include "DosText.h"

#include <windows.h>

namespace chronoset::dos {

namespace {

std::wstring ToWide(UINT codePage, const std::string& text) {
  // The platform call fails on a length of zero, so empty text is answered here.
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// usedDefault must be null for CP_UTF8, or the platform call fails; only the second call reports
// through it.
std::string FromWide(UINT codePage, DWORD flags, const std::wstring& text, BOOL* usedDefault) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                      usedDefault);
  return bytes;
}

}  // namespace

std::wstring Utf8ToWide(const std::string& text) { return ToWide(CP_UTF8, text); }
std::string WideToUtf8(const std::wstring& text) { return FromWide(CP_UTF8, 0, text, nullptr); }

std::optional<std::string> Utf8ToAnsi(const std::string& text) {
  // Stays FALSE for empty text, which FromWide returns before any call, so empty text is spelled,
  // not refused.
  BOOL usedDefault = FALSE;
  // Without WC_NO_BEST_FIT_CHARS a lookalike could stand in for a character unnoticed, and the
  // path would name another file.
  std::string ansi = FromWide(CP_ACP, WC_NO_BEST_FIT_CHARS, Utf8ToWide(text), &usedDefault);
  if (usedDefault) return std::nullopt;
  return ansi;
}

std::string WideToAnsi(const std::wstring& text) { return FromWide(CP_ACP, 0, text, nullptr); }
std::string WideToAnsiUtf8(const std::wstring& text) { return AnsiToUtf8(WideToAnsi(text)); }

std::string AnsiToUtf8(const std::string& ansi) { return WideToUtf8(ToWide(CP_ACP, ansi)); }

std::string AnsiToOem(const std::string& ansi) {
  std::string oem(ansi.size(), '\0');
  // One byte gives one byte, so the sizes match; the counted form needs no terminator.
  if (!ansi.empty()) CharToOemBuffA(ansi.data(), oem.data(), static_cast<DWORD>(ansi.size()));
  return oem;
}

std::string OemToAnsi(const std::string& oem) {
  std::string ansi(oem.size(), '\0');
  if (!oem.empty()) OemToCharBuffA(oem.data(), ansi.data(), static_cast<DWORD>(oem.size()));
  return ansi;
}

std::wstring OemToWide(const std::string& oem) { return ToWide(CP_OEMCP, oem); }
std::string WideToOem(const std::wstring& text) { return FromWide(CP_OEMCP, 0, text, nullptr); }

std::optional<std::string> Utf8ToOem(const std::string& text) {
  const auto ansi = Utf8ToAnsi(text);
  if (!ansi) return std::nullopt;
  return AnsiToOem(*ansi);
}

}  // namespace chronoset::dos
