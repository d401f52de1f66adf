// ToxButton: an owner-painted push button with a caption and up to three pictures, each
// placed by an offset from the button's edges.
#pragma once

#include "ui/Win32Api.h"

namespace chronoset::ui {

enum class ButtonStyle { Win31, Win95 };

struct ButtonLook {
  ButtonStyle Style = ButtonStyle::Win95;
  bool FocusDefault = false;  // fsDefault: the button that Enter presses wears a black frame
  bool FocusOutline = false;  // fsOutline: the focused button shows a dotted rectangle
  // 0 centres along the axis; a positive value is the distance from the left or top edge,
  // a negative one the distance of the far side from the right or bottom edge.
  int TextX = 0, TextY = 0, PictureX = 0, PictureY = 0;
  // Bitmap resource names; the up picture stands in for a missing one.
  const char* PictureUp = nullptr;
  const char* PictureDown = nullptr;
  const char* PictureDisabled = nullptr;
  COLORREF TransparentColor = RGB(255, 0, 255);  // clFuchsia
};

inline constexpr wchar_t ToxButtonClass[] = L"ToxButton";

// Handed to CreateWindowEx as its last argument.
struct ToxButtonCreate {
  ButtonLook Look;
  bool Default = false;  // Enter in a control that is not a button presses it
};

void RegisterToxButton(HINSTANCE instance);

// The start of a thing `size` long on an axis `extent` long, by the offset rule above.
constexpr int PlaceAlong(int offset, int size, int extent) {
  if (offset == 0) return (extent - size) / 2;
  return offset > 0 ? offset : extent + offset - size;
}

bool IsToxButton(HWND window);

}  // namespace chronoset::ui
