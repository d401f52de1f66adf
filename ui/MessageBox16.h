// The message box of the 16-bit platform: the kind's title and icon, the text, and a single
// picture button "&OK".
#pragma once

#include <string_view>

#include "ui/RunWindow.h"
#include "ui/Forms.h"

namespace chronoset::ui {

// Bitmap resource of the OK button's picture.
inline constexpr char OkPicture[] = "OKPICTURE";
inline constexpr wchar_t PictureBoxOkCaption[] = L"&OK";

// Modal over the active window of the program. Should the box not come up, the platform's box
// shows the text instead.
void PictureMessageBox(MessageKind kind, std::string_view text);

// The message box of the edition.
template <class Edition>
void EditionMessageBox(MessageKind kind, std::string_view text) {
  if constexpr (Edition::PictureOkButton) {
    PictureMessageBox(kind, text);
  } else {
    Application::Instance().MessageBox(kind, text);
  }
}

}  // namespace chronoset::ui
