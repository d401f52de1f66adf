// The window classes of the form layer's controls.
#pragma once

#include "ui/Forms.h"

namespace chronoset::ui {

// Registers the classes once: the platform's edit, static and button controls under the
// names of the components they stand for, the bevel and the button.
void RegisterControlClasses(HINSTANCE instance);
const wchar_t* WindowClassOf(ControlClass controlClass);
// Window styles and extended styles that a control of the class starts with.
DWORD StyleOf(const ControlDesc& desc);
DWORD ExStyleOf(const ControlDesc& desc);

}  // namespace chronoset::ui
