// The main of every test executable: a headless environment before any test runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>

namespace {
// Mesa unloads its drivers when the last GL context goes, before LeakSanitizer reports at
// exit; their leaks would then show as "<unknown module>" and no suppression could name
// them. Keeping the drivers resident lets tests/lsan.supp match them by library name.
void keep_gl_drivers_loaded() {
  const char* libs[] = {"libEGL_mesa.so.0", "libGLX_mesa.so.0", "libgallium_dri.so"};
  for (const char* lib : libs) dlopen(lib, RTLD_LAZY | RTLD_NODELETE);
  const char* dirs[] = {"/usr/lib/x86_64-linux-gnu/dri", "/usr/lib/aarch64-linux-gnu/dri",
                        "/usr/lib64/dri", "/usr/lib/dri"};
  for (const char* dir : dirs) {
    for (const char* name : {"swrast_dri.so", "kms_swrast_dri.so"}) {
      dlopen((std::string(dir) + "/" + name).c_str(), RTLD_LAZY | RTLD_NODELETE);
    }
  }
}
}  // namespace
#endif

int main(int argc, char** argv) {
#if defined(__SANITIZE_ADDRESS__)
  keep_gl_drivers_loaded();
#endif
  // Off-screen GL and a silent audio device, unless the caller chose others.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // Where the build tree (generated assets) and the sources live.
  setenv("VANTREL_BUILD_DIR", VANTREL_TEST_BUILD_DIR, 0);
  setenv("VANTREL_SOURCE_DIR", VANTREL_TEST_SOURCE_DIR, 0);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
