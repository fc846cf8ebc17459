// A Paint layer drawing into a recording canvas, with helpers to find what it drew.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/recording_canvas.hpp"
#include "presentation/kit/paint.hpp"

namespace paint_support {

using platform::Prim;
using platform::PrimKind;

class PaintFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(canvas.has_fonts()) << "the Rubik font files are missing from the build tree";
    paint.window = [this] { return metrics; };
    paint.init_paint();
    canvas.begin_frame(1440, 810);
  }

  // The icon id an image primitive shows, "" when it is not an icon.
  std::string icon_name(const Prim& p) const {
    for (const auto& [id, image] : paint.icons)
      if (image == p.image) return id;
    return "";
  }
  std::vector<const Prim*> icons_named(const std::string& id) const {
    std::vector<const Prim*> out;
    for (const Prim* p : canvas.of_kind(PrimKind::Image))
      if (icon_name(*p) == id) out.push_back(p);
    return out;
  }
  const Prim* text(const std::string& s) const {
    for (const Prim* p : canvas.of_kind(PrimKind::Text))
      if (p->text == s) return p;
    return nullptr;
  }

  presentation::WindowMetrics metrics{1440, 810, false, {}};
  platform::RecordingCanvas canvas;
  presentation::Paint paint{&canvas};
};

inline bool same_color(platform::Color a, platform::Color b, float eps = 1e-4f) {
  return std::abs(a.r - b.r) < eps && std::abs(a.g - b.g) < eps && std::abs(a.b - b.b) < eps &&
         std::abs(a.a - b.a) < eps;
}

}  // namespace paint_support
