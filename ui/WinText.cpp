/*
 * Reads and writes window text as UTF-8 and completes lone carriage returns for Win32 controls.
 */
#include "ui/WinText.h"

namespace chronoset::ui {

std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // An existing CR LF stays as it is; a CR ending the text gains its LF too.
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) out += '\n';
  }
  return out;
}

std::string ReadText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // One extra place for the terminating null.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return Narrow(text);
}

void WriteText(HWND window, std::string_view text) { SetWindowTextW(window, Widen(text).c_str()); }

}  // namespace chronoset::ui
