// The main of every test executable: a headless environment before any test runs.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  // Off-screen GL and a silent audio device, unless the caller chose others.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // Where the build tree (generated assets) and the sources live.
  setenv("VANTREL_BUILD_DIR", VANTREL_TEST_BUILD_DIR, 0);
  setenv("VANTREL_SOURCE_DIR", VANTREL_TEST_SOURCE_DIR, 0);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
