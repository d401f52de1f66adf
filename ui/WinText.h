// Text at the Windows boundary: UTF-8 inside, UTF-16 for the W functions.
#pragma once

#include <string>
#include <string_view>

#include "engine/win32/WideText.h"
#include "ui/Win32Api.h"

namespace chronoset::ui {

using win32::Narrow;
using win32::Widen;

// A lone carriage return starts a new line in our texts; Win32 controls want CR LF.
std::string WithCrLf(std::string_view text);

std::string ReadText(HWND window);
void WriteText(HWND window, std::string_view text);

}  // namespace chronoset::ui
