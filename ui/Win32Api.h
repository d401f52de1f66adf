// <windows.h> for the windows of the program, with the macros that clash with our names
// taken away: the engine's seams have members called MessageBox and GetDriveType.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef MessageBox
#undef GetDriveType
#undef SetWindowText
#undef GetWindowText
