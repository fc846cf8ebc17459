// Shared pieces of the GL benchmarks: one hidden off-screen window per process, and the
// calling thread's CPU time (Mesa's software rasteriser works on other threads).
#pragma once

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/app.hpp"
#include "platform/gl.hpp"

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
          if (std::fgets(name, sizeof name, f) && std::strstr(name, ":gl0"))
            found = std::atol(e->d_name);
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
    platform::prepare_process();
    auto a = platform::App::create(o, &error);
    if (!a) std::fprintf(stderr, "no GL context: %s\n", error.c_str());
    return a;
  }();
  return app.get();
}

// Times redraw passes on `canvas` at the benchmark's target size (its argument pair: width,
// height): the calling thread's CPU time from begin_frame to the return of end_frame, which
// issues the last draw call. No finish or swap inside the timed part; the GPU queue is drained
// between passes, untimed. Three untimed passes first fill the caches (shaping, glyphs, styles,
// cached groups). `build_us` is the part before end_frame hands the batch over.
template <typename Pass>
void timed_passes(benchmark::State& state, platform::GlCanvas& canvas, Pass pass) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  canvas.use_offscreen_target(w, h);
  for (int i = 0; i < 3; ++i) {
    canvas.begin_frame(w, h);
    pass();
    canvas.end_frame();
  }
  platform::gl::Api gl;
  platform::gl::load(gl, [](const char* n) { return SDL_GL_GetProcAddress(n); });
  double build = 0, driver = 0, process = 0;
  int n = 0;
  for (auto _ : state) {
    gl.Finish();
    // The other threads' clocks are read outside the timed part (reading the process's
    // clock walks every thread).
    const double d0 = driver_thread_seconds(), p0 = process_seconds();
    const double t0 = thread_seconds();
    canvas.begin_frame(w, h);
    pass();
    const double t1 = thread_seconds();
    canvas.end_frame();
    state.SetIterationTime(thread_seconds() - t0);
    gl.Finish();  // the driver thread is done with the pass (untimed)
    driver += driver_thread_seconds() - d0;
    process += process_seconds() - p0;
    build += t1 - t0;
    ++n;
  }
  auto per_pass_us = [n](double total) { return n ? total / n * 1e6 : 0.0; };
  state.counters["build_us"] = per_pass_us(build);
  // With a threaded GL dispatch, the driver's share of the pass runs on its own thread; the
  // process's time includes the rasteriser's threads until the pass is on screen.
  state.counters["driver_thread_us"] = per_pass_us(driver);
  state.counters["process_cpu_us"] = per_pass_us(process);
  state.counters["draw_calls"] = canvas.last_draw_calls();
  state.counters["quads"] = canvas.last_quads();
  state.counters["group_renders"] = canvas.last_group_renders();
  state.counters["rss_mb"] = resident_mb();
}

}  // namespace gl_bench
