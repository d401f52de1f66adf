// What the GUI test and its probe inside the program under test agree on. The probe is a
// hook library: the test hooks the program's thread with it, so it runs inside the program
// and can read what another process cannot (font objects, the system menu).
#pragma once

// Posted to the program's main window; wParam is the test's window for the answer.
inline constexpr wchar_t ProbeMessageName[] = L"ChronosetGuiProbe";
// The answer arrives as WM_COPYDATA with this dwData; the text is UTF-16, one line a fact:
//   window <hwnd> <font height> <font weight> <font face asked for>|<face given>
//   menu <command> <flags> <text>
// The answer to a probe also tells the test that every message posted before it was taken.
inline constexpr unsigned long ProbeAnswer = 0x43485253;
