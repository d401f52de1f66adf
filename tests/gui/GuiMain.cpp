// The start of a GUI test program: the program under test, the probe, and where a screenshot
// goes when one is wanted.
#include <gtest/gtest.h>

#include <cstdio>

#include "GuiDriver.h"

int wmain(int argc, wchar_t** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc < 3) {
    fprintf(stderr, "usage: %ls PROGRAM.EXE GuiProbe.dll [screenshot.bmp]\n", argv[0]);
    return 2;
  }
  chronoset::gui::ProgramPath = argv[1];
  chronoset::gui::ProbePath = argv[2];
  if (argc > 3) chronoset::gui::ScreenshotPath = argv[3];
  return RUN_ALL_TESTS();
}
