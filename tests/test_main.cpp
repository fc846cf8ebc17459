// The main of every test executable: a headless environment before any test runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <unistd.h>

namespace {
// Mesa unloads its drivers when the last GL context goes, before LeakSanitizer reports at
// exit; their leaks would then show as "<unknown module>" and no suppression could name
// them. Keeping the drivers resident lets tests/lsan.supp match them by library name.
void keep(const char* lib) {
  if (!dlopen(lib, RTLD_LAZY | RTLD_NODELETE)) dlerror();  // clear the error state it leaves
}
void keep_gl_drivers_loaded() {
  for (const char* lib : {"libEGL_mesa.so.0", "libGLX_mesa.so.0"}) keep(lib);
  const char* dirs[] = {"/usr/lib/x86_64-linux-gnu/dri", "/usr/lib/aarch64-linux-gnu/dri",
                        "/usr/lib64/dri", "/usr/lib/dri"};
  for (const char* dir : dirs) {
    for (const char* name : {"swrast_dri.so", "kms_swrast_dri.so"}) {
      const std::string path = std::string(dir) + "/" + name;
      if (access(path.c_str(), R_OK) == 0) keep(path.c_str());
    }
  }
}
}  // namespace

// LeakSanitizer can crash walking the dynamic TLS blocks of the GL driver's threads at exit
// (it depends on memory layout), so TLS is not scanned. Objects that glibc, GLib, the dynamic
// loader and the driver keep only in TLS then read as leaks; tests/lsan.supp names them.
extern "C" const char* __lsan_default_options() {
  return "use_tls=0:suppressions=" VANTREL_TEST_SOURCE_DIR "/tests/lsan.supp";
}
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
