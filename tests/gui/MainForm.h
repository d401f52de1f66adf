// The main window's controls as both editions' GUI tests find them: by class and place, from
// the table of the edition under test, which each test program defines as MainLayout.
#pragma once

#include <windows.h>

#include <optional>
#include <span>
#include <string>

#include "GuiDriver.h"

namespace chronoset::gui {

struct ExpectedControl {
  const char* Name;
  const char* Class;
  RECT Rect;  // left, top, right, bottom
  const char* Caption;
  int FontHeight;  // 0: a control that draws no text
  int FontWeight = 400;
};

extern const std::span<const ExpectedControl> MainLayout;

RECT At(int left, int top, int width, int height);

// The control of the table's row `name`, or null.
HWND ControlOf(const Program& program, const std::string& name);
// The row's name of `window`, or what the window is.
std::string NameOf(const Program& program, HWND window);

// Every control of the table is there with its caption and font; the font face given by the
// font mapper too where `realisedFaceToo`.
void ExpectControlsOfTable(const Program& program, const ProbeReport& report, bool realisedFaceToo);
// Every label of the table stands at its place, as wide as its caption in the font it shows
// and one line high, after a change of its caption too. At 96 pixels per inch that is the
// table's width; at any other resolution that the run names in CHRONOSET_GUI_DPI, more.
void ExpectLabelsToFitTheirCaptions(const Program& program);
// With a screenshot asked for: written once the window shows with the focus on the date.
void WriteScreenshotIfAsked(const Program& program);

// The fields of a run, and a run started with the Change button.
struct RunInput {
  std::string Date, Time, Path, Wildcard;
};
void TypeRun(const Program& program, const RunInput& input);
// Changes with the button and takes the box that ends the run.
std::optional<Box> Change(const Program& program);

void ExpectExitToEndTheProgram();

}  // namespace chronoset::gui
