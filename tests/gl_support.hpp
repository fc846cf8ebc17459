// Shared pieces of the off-screen GL tests: one hidden window for a test suite, and colours
// as 0..255 sRGB values for pixel probes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/app.hpp"

namespace gl_support {

struct Rgb {
  int r, g, b;
};

inline Rgb rgb(platform::Color c) {
  return {static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
          static_cast<int>(std::lround(c.b * 255))};
}

// A hidden 64 x 64 window whose canvas draws to off-screen targets; nullptr without GL.
inline platform::App* hidden_app() {
  platform::WindowOptions o;
  o.hidden = true;
  o.width = 64;
  o.height = 64;
  std::string error;
  platform::prepare_process();
  platform::App* app = platform::App::create(o, &error).release();
  if (!app) std::fprintf(stderr, "no GL: %s\n", error.c_str());
  return app;
}

// The largest channel difference between two pictures of the same size; 256 for sizes that
// differ.
inline int largest_difference(const std::vector<std::uint8_t>& a,
                              const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

}  // namespace gl_support
