// vantrel-shot scenes: named drawings rendered off-screen to PNG files.
//
// Any source file in tools/shot/scenes/ named <library>_<anything>.cpp is compiled into the
// tool when that library is part of the build, and linked with it. A file registers its
// scenes at static-initialisation time:
//
//   VANTREL_SHOT_SCENE("cards", [](platform::Canvas& canvas, const shot::Frame& frame) {
//     canvas.background(platform::BLACK);
//     ...
//   });
//
// A scene draws in logical units on a board of Frame::width x Frame::height units (1440 x
// 810 unless registered with another size); the tool scales it to the output size.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/canvas.hpp"

namespace shot {

struct Frame {
  float width = 1440, height = 810;  // logical board size
  float scale = 1;                   // output pixels per logical unit
};

using DrawFn = std::function<void(platform::Canvas&, const Frame&)>;

struct Scene {
  std::string name;
  float width = 1440, height = 810;
  DrawFn draw;
};

// Every registered scene, in registration order.
std::vector<Scene>& scenes();

struct Register {
  Register(const char* name, DrawFn draw, float width = 1440, float height = 810);
};

}  // namespace shot

#define VANTREL_SHOT_JOIN2(a, b) a##b
#define VANTREL_SHOT_JOIN(a, b) VANTREL_SHOT_JOIN2(a, b)
// VANTREL_SHOT_SCENE(name, draw [, width, height])
#define VANTREL_SHOT_SCENE(...) \
  static const ::shot::Register VANTREL_SHOT_JOIN(vantrel_shot_scene_, __LINE__)(__VA_ARGS__)
