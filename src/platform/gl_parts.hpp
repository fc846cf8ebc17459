// Pieces shared by the GL canvas's source files: the quad record layout's constants, the
// primitive modes the fragment shader tells apart, and the programs' sources.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/canvas.hpp"
#include "platform/gl.hpp"
#include "platform/gl_canvas.hpp"

namespace platform::gl_parts {

static_assert(sizeof(GlCanvas::Vertex) == 20, "the vertex layout is read by the vertex shader");
static_assert(sizeof(GlCanvas::QuadData) == 48, "a quad's record is three RGBA32UI texels");
// Quad records per row of the data texture.
constexpr int DATA_ROW = 512;

// Primitive modes, matched by the fragment shader.
constexpr float MODE_BOX = 0, MODE_GLYPH = 1, MODE_LAYER = 2, MODE_SINGLE = 3, MODE_TRIANGLE = 4,
                MODE_PICTURE = 5;
// Four vertices per quad with 16-bit indices.
constexpr std::size_t MAX_BATCH = 1 << 11;
// Mesa's threaded dispatch copies an upload into its queue only up to about 8 KB; a larger
// one makes this thread wait for the queue and run what is left of it itself.
constexpr std::size_t QUEUED_UPLOAD = 4096;
constexpr GLenum TEXTURE_BUFFER = 0x8C2A;
constexpr std::size_t MAX_POINTS = 256;

// The programs' sources (gl_programs.cpp): the quad program's vertex and fragment shaders,
// the vertex shader of the full-window background and the drifting picture's program.
extern const char* const VERTEX;
extern const char* const FRAGMENT;
extern const char* const TABLE_VERTEX;
extern const char* const SPRITE_VERTEX;
extern const char* const SPRITE_FRAGMENT;

// Compiles and links a program; 0 with *error set when either stage or the link fails.
unsigned link(const gl::Api& gl, const std::string& vs, const std::string& fs, std::string* error);

// The pixels a shape spanning x0..x1 by y0..y1 may touch: its bounds rounded outward and a
// pixel wider, for filtering and rounding.
inline GlCanvas::PixelRect touched_pixels(float x0, float y0, float x1, float y1) {
  return {static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(y0)) - 1,
          static_cast<int>(std::ceil(x1)) + 1, static_cast<int>(std::ceil(y1)) + 1};
}

// Appends the quad that shows the texels `t` of a rendered w by h picture (stored bottom row
// first) with the picture's top left corner at (dx, dy).
inline void picture_quad(std::vector<GlCanvas::Vertex>& out, const GlCanvas::PixelRect& t, float dx,
                         float dy, float w, float h) {
  const float x0 = dx + static_cast<float>(t.x0), x1 = dx + static_cast<float>(t.x1);
  const float y0 = dy + static_cast<float>(t.y0), y1 = dy + static_cast<float>(t.y1);
  const float u0 = static_cast<float>(t.x0) / w, u1 = static_cast<float>(t.x1) / w;
  const float v0 = 1 - static_cast<float>(t.y0) / h, v1 = 1 - static_cast<float>(t.y1) / h;
  out.insert(
      out.end(),
      {{x0, y0, {u0, v0, 0}}, {x1, y0, {u1, v0, 0}}, {x0, y1, {u0, v1, 0}}, {x1, y1, {u1, v1, 0}}});
}

inline std::uint32_t pack(Color c, float opacity) {
  auto ch = [](float v) {
    return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
  };
  return ch(c.r) | (ch(c.g) << 8) | (ch(c.b) << 16) | (ch(c.a * opacity) << 24);
}

}  // namespace platform::gl_parts
