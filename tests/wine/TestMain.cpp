#include <gtest/gtest.h>

#include "TestFiles.h"

int main(int argc, char** argv) {
  // A file system's refusal must come back as a code, not as a dialog that waits for a click.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
