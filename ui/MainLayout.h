// The main window's description; each edition has its own table, chosen when building.
#pragma once

#include "ui/Forms.h"

namespace chronoset::ui {

template <class Edition>
const FormDesc& MainLayout();

// Resource names shared by the program's resource script and the layouts.
inline constexpr wchar_t MainIconName[] = L"MAINICON";
inline constexpr char NowUpPicture[] = "NOWUP";
inline constexpr char NowDownPicture[] = "NOWDOWN";
inline constexpr char NowDisabledPicture[] = "NOWDISABLED";

}  // namespace chronoset::ui
