/*
 * Turns the rows of MainLayout into live window handles and checks or operates the program through
 * them. Lookup normally goes by class and exact rectangle; the label checks go by caption instead,
 * because they also run at resolutions where the widths differ from the table. Handles found this
 * way are matched with the probe's report to compare fonts. Checks that use ASSERT return from
 * their own function only, so a caller that must stop wraps them in ASSERT_NO_FATAL_FAILURE.
 */
#include "MainForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace chronoset::gui {

// Gives RECT's right and bottom edges from a size: At(98, 8, 40, 40) is {98, 8, 138, 48}.
RECT At(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

HWND ControlOf(const Program& program, const std::string& name) {
  const auto expected =
      std::find_if(MainLayout.begin(), MainLayout.end(), [&](const ExpectedControl& c) { return name == c.Name; });
  return expected == MainLayout.end() ? nullptr : program.Child(expected->Class, expected->Rect);
}

// Searches in the opposite direction to ControlOf: each row is resolved to its window and compared
// with the handle.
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
    // A missing control is reported with the class and place of every child found, and the loop
    // goes on, so one run shows all misplaced rows.
    if (!control) {
      std::string found;
      for (HWND child : children) found += "\n  " + ClassOf(child) + " " + RectText(RectInParent(child));
      ADD_FAILURE() << "no " << expected.Class << " at " << RectText(expected.Rect) << "; there are:" << found;
      continue;
    }
    // A null caption means the text is not compared; an empty one is compared and requires an
    // empty text.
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

namespace {

struct Extent {
  int Width, Height;
};

// A caption's size as the platform draws it in the font the probe read off the control:
// measured here, in the program's Wine prefix, with a font made from the same request.
Extent CaptionExtent(const std::string& caption, const ProbedWindow& probed) {
  HFONT font = CreateFontW(probed.FontHeight, 0, 0, 0, probed.FontWeight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                           Wide(probed.FontFace).c_str());
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  RECT r{};
  // DT_CALCRECT measures without drawing. The ampersand counts as a prefix, not a character, so
  // "&Wilcard:" is as wide as "Wilcard:".
  DrawTextW(dc, Wide(caption).c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // The font has to leave the device context before it can be deleted.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);
  // A bold face the font mapper makes from a normal one inks one overhang further.
  return {r.right - r.left + metrics.tmOverhang, metrics.tmHeight};
}

HWND LabelWithCaption(const Program& program, const std::string& caption) {
  for (HWND child : program.Children()) {
    if (ClassOf(child) == "TLabel" && TextOf(child) == caption) return child;
  }
  return nullptr;
}

int ScreenDpi() {
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi;
}

}  // namespace

void ExpectLabelsToFitTheirCaptions(const Program& program) {
  const int dpi = ScreenDpi();
  wchar_t asked[8] = L"";
  // Returns 0 when the variable is unset, and then any resolution is accepted.
  if (GetEnvironmentVariableW(L"CHRONOSET_GUI_DPI", asked, 8)) {
    ASSERT_EQ(_wtoi(asked), dpi) << "the prefix does not run at the resolution asked for";
  }
  const auto report = program.Probe();
  ASSERT_TRUE(report);
  for (const ExpectedControl& expected : MainLayout) {
    if (std::string_view(expected.Class) != "TLabel") continue;
    SCOPED_TRACE(expected.Name);
    HWND label = LabelWithCaption(program, expected.Caption);
    ASSERT_NE(nullptr, label);
    const ProbedWindow* probed = report->Find(label);
    ASSERT_NE(nullptr, probed);
    const Extent text = CaptionExtent(expected.Caption, *probed);
    const RECT shown = RectInParent(label);
    // Left and top must equal the table's at every resolution; only the size follows the font.
    EXPECT_EQ(expected.Rect.left, shown.left);
    EXPECT_EQ(expected.Rect.top, shown.top);
    EXPECT_EQ(text.Width, shown.right - shown.left) << "as wide as the caption";
    EXPECT_EQ(text.Height, shown.bottom - shown.top) << "one line high";
    const int tableWidth = expected.Rect.right - expected.Rect.left;
    // At 96 the "New &Date:" label must measure exactly the 51 pixels of its row; elsewhere 51
    // would already be a failure.
    if (dpi == 96) {
      EXPECT_EQ(tableWidth, text.Width);
    } else {
      EXPECT_GT(text.Width, tableWidth) << "at " << dpi << " pixels per inch the caption needs more room";
    }
  }
  // A new caption refits the label, wider and back.
  HWND label = LabelWithCaption(program, "&Wilcard:");
  ASSERT_NE(nullptr, label);
  const RECT before = RectInParent(label);
  const ProbedWindow* probed = report->Find(label);
  ASSERT_NE(nullptr, probed);
  program.SetText(label, "&Wildcard of the names:");
  RECT after = RectInParent(label);
  EXPECT_EQ(before.left, after.left);
  // The font read before the change still serves here, since only the caption was replaced.
  EXPECT_EQ(CaptionExtent("&Wildcard of the names:", *probed).Width, after.right - after.left);
  program.SetText(label, "&Wilcard:");
  after = RectInParent(label);
  EXPECT_EQ(RectText(before), RectText(after));
}

void WriteScreenshotIfAsked(const Program& program) {
  if (ScreenshotPath.empty()) return;
  program.WaitForFocus(ControlOf(program, "EditDate"));
  // Lets the program take the messages already posted before its picture is written.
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

// The click is posted, so the box is waited for; the result is empty if none appears.
std::optional<Box> Change(const Program& program) {
  program.Click(ControlOf(program, "BtnChange"));
  return program.WaitForBox();
}

void ExpectExitToEndTheProgram() {
  Program program;
  ASSERT_TRUE(program.Started());
  program.Click(ControlOf(program, "BtnExit"));
  // Starts at 1 so that an exit code never filled in cannot pass for success.
  DWORD exitCode = 1;
  EXPECT_TRUE(program.WaitForExit(&exitCode));
  EXPECT_EQ(0u, exitCode);
}

}  // namespace chronoset::gui
