#include "MainForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace chronoset::gui {

RECT At(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

HWND ControlOf(const Program& program, const std::string& name) {
  const auto expected =
      std::find_if(MainLayout.begin(), MainLayout.end(), [&](const ExpectedControl& c) { return name == c.Name; });
  return expected == MainLayout.end() ? nullptr : program.Child(expected->Class, expected->Rect);
}

std::string NameOf(const Program& program, HWND window) {
  for (const ExpectedControl& expected : MainLayout) {
    if (program.Child(expected.Class, expected.Rect) == window) return expected.Name;
  }
  return window ? "a window of class " + ClassOf(window) : "no window";
}

void ExpectControlsOfTable(const Program& program, const ProbeReport& report, bool realisedFaceToo) {
  const std::vector<HWND> children = program.Children();
  for (const ExpectedControl& expected : MainLayout) {
    SCOPED_TRACE(expected.Name);
    HWND control = program.Child(expected.Class, expected.Rect);
    if (!control) {
      std::string found;
      for (HWND child : children) found += "\n  " + ClassOf(child) + " " + RectText(RectInParent(child));
      ADD_FAILURE() << "no " << expected.Class << " at " << RectText(expected.Rect) << "; there are:" << found;
      continue;
    }
    if (expected.Caption) {
      EXPECT_EQ(expected.Caption, TextOf(control));
    }
    if (expected.FontHeight == 0) continue;
    const ProbedWindow* probed = report.Find(control);
    ASSERT_NE(nullptr, probed);
    EXPECT_EQ(expected.FontHeight, probed->FontHeight);
    EXPECT_EQ(expected.FontWeight, probed->FontWeight);
    EXPECT_EQ("MS Sans Serif", probed->FontFace);
    if (realisedFaceToo) {
      EXPECT_EQ("MS Sans Serif", probed->RealisedFontFace);
    }
  }
}

void WriteScreenshotIfAsked(const Program& program) {
  if (ScreenshotPath.empty()) return;
  program.WaitForFocus(ControlOf(program, "EditDate"));
  program.Sync();
  Sleep(300);  // lets the window finish painting; nothing is asserted on it
  EXPECT_TRUE(program.WriteScreenshot(ScreenshotPath)) << Utf8(ScreenshotPath);
}

void TypeRun(const Program& program, const RunInput& input) {
  program.SetText(ControlOf(program, "EditDate"), input.Date);
  program.SetText(ControlOf(program, "EditTime"), input.Time);
  program.SetText(ControlOf(program, "EditPath"), input.Path);
  program.SetText(ControlOf(program, "EditWildcard"), input.Wildcard);
}

std::optional<Box> Change(const Program& program) {
  program.Click(ControlOf(program, "BtnChange"));
  return program.WaitForBox();
}

void ExpectExitToEndTheProgram() {
  Program program;
  ASSERT_TRUE(program.Started());
  program.Click(ControlOf(program, "BtnExit"));
  DWORD exitCode = 1;
  EXPECT_TRUE(program.WaitForExit(&exitCode));
  EXPECT_EQ(0u, exitCode);
}

}  // namespace chronoset::gui
