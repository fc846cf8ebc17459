// Shared pieces of the GL benchmarks: one hidden off-screen window per process, and the
// calling thread's CPU time (Mesa's software rasteriser works on other threads).
#pragma once

#include <dirent.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// CPU time of Mesa's threaded-dispatch thread (named "...:gl0"), where the driver's share of
// the draw calls runs when that dispatch is on; 0 when there is no such thread.
inline double driver_thread_seconds() {
  static long tid = [] {
    long found = 0;
    if (DIR* d = opendir("/proc/self/task")) {
      while (dirent* e = readdir(d)) {
        const std::string comm_path = std::string("/proc/self/task/") + e->d_name + "/comm";
        if (FILE* f = std::fopen(comm_path.c_str(), "r")) {
          char name[64] = {};
          if (std::fgets(name, sizeof name, f) && std::strstr(name, ":gl0")) found = std::atol(e->d_name);
          std::fclose(f);
        }
      }
      closedir(d);
    }
    return found;
  }();
  if (tid == 0) return 0;
  // The kernel's per-thread CPU clock of another thread of this process.
  const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned long>(tid) << 3) | 6);
  timespec ts{};
  if (clock_gettime(clock, &ts) != 0) return 0;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// CPU time of the whole process: this thread, the driver's and the rasteriser's.
inline double process_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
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
