// Shared pieces of the GL benchmarks: one hidden off-screen window per process, and the
// calling thread's CPU time (Mesa's software rasteriser works on other threads).
#pragma once

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/app.hpp"

namespace gl_bench {

inline double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Resident memory of the process in MB (after a benchmark: atlases and driver storage included).
inline double resident_mb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

inline platform::App* the_app() {
  static std::unique_ptr<platform::App> app = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    platform::WindowOptions o;
    o.hidden = true;
    o.width = 64;
    o.height = 64;
    std::string error;
    auto a = platform::App::create(o, &error);
    if (!a) std::fprintf(stderr, "no GL context: %s\n", error.c_str());
    return a;
  }();
  return app.get();
}

}  // namespace gl_bench
