// Canvas: the one drawing surface every screen paints on, in immediate mode.
//
// Units: logical canvas units (the 1440..1930 x 810 board), origin top left, y downward,
// angles in radians, positive = clockwise on screen. Every primitive is given in the
// coordinates of the current transform (push_transform), which sits on top of the view
// transform (logical units -> window pixels) set by set_view when the board is fitted.
//
// Colours are sRGB components 0..1 with straight (non-premultiplied) alpha, blended as
// sRGB values: a hex colour lands in the framebuffer as that hex value.
//
// Implementations: GlCanvas (gl_canvas.hpp) draws pixels; RecordingCanvas
// (recording_canvas.hpp) records each primitive for tests. Both measure text with the same
// shaping engine, so widths agree exactly.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/image.hpp"

namespace platform {

struct Color {
  float r = 0, g = 0, b = 0, a = 1;

  // Same colour with its alpha multiplied by f.
  constexpr Color alpha(float f) const { return {r, g, b, a * f}; }
  constexpr bool operator==(const Color&) const = default;
};

// 0xRRGGBB, opaque.
constexpr Color hex(std::uint32_t rgb, float a = 1.0f) {
  return {static_cast<float>((rgb >> 16) & 0xff) / 255.0f,
          static_cast<float>((rgb >> 8) & 0xff) / 255.0f, static_cast<float>(rgb & 0xff) / 255.0f,
          a};
}

constexpr Color TRANSPARENT{0, 0, 0, 0};
constexpr Color WHITE{1, 1, 1, 1};
constexpr Color BLACK{0, 0, 0, 1};

struct Point {
  float x = 0, y = 0;
  constexpr bool operator==(const Point&) const = default;
};

// Corner form: top-left (x, y), width w, height h.
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  constexpr float cx() const { return x + w / 2; }
  constexpr float cy() const { return y + h / 2; }
  constexpr bool contains(Point p) const {
    return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h;
  }
  constexpr bool operator==(const Rect&) const = default;
};

// 2D affine map: x' = a x + c y + e, y' = b x + d y + f.
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  static constexpr Affine identity() { return {}; }
  static constexpr Affine translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
  static constexpr Affine scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
  // Clockwise on screen for a positive angle (y points down).
  static Affine rotate(float angle) {
    const float cs = std::cos(angle), sn = std::sin(angle);
    return {cs, sn, -sn, cs, 0, 0};
  }

  // (*this * o): apply o first, then *this.
  constexpr Affine operator*(const Affine& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b,     a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.e + c * o.f + e, b * o.e + d * o.f + f};
  }
  constexpr Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  constexpr bool operator==(const Affine&) const = default;
};

// The packed parameters of one rounded box: what a prepared box style is.
// The border lies inside the box's rectangle; the shadow is a Gaussian blur of the box's
// shape, `shadow_size` units wide, moved by `shadow_offset`, drawn beneath the box.
struct BoxStyle {
  Color fill = WHITE;
  float radius = 0;          // corner radius, clamped to half the shorter side
  Color edge = TRANSPARENT;  // border colour
  float border = 0;          // border width
  float shadow_size = 0;     // 0 = no shadow
  Color shadow_color{0.01f, 0.018f, 0.08f, 0.43f};
  Point shadow_offset{0, 0};
  constexpr bool operator==(const BoxStyle&) const = default;
};

// Handle of an uploaded image; 0 is "no image" and draws nothing.
using ImageId = std::uint32_t;

// Vertical metrics of a font at a size, in logical units; both positive.
struct FontMetrics {
  float ascent = 0;   // baseline up to the top of the line
  float descent = 0;  // baseline down to the bottom of the line
};

class Canvas {
 public:
  virtual ~Canvas() = default;

  // --- Frame -------------------------------------------------------------------------
  // Starts a redraw pass of a target of the given size in pixels: resets the transform
  // stack and opacity. Drawing is only valid between begin_frame and end_frame.
  virtual void begin_frame(int pixel_width, int pixel_height) = 0;
  // Submits everything drawn since begin_frame.
  virtual void end_frame() = 0;

  // The view: logical units -> target pixels, a uniform scale and an offset in pixels.
  // Kept across frames; set when the board is fitted to the window.
  virtual void set_view(float scale, float offset_x, float offset_y) = 0;

  // Fills the whole target with the table background, in target pixels (ignores view and
  // transform). `mood` is the background's single colour input.
  virtual void background(Color mood) = 0;

  // --- Transform and opacity ---------------------------------------------------------
  // Pushes `t` composed after the current transform (t applies first). Balanced by
  // pop_transform; an unbalanced pop is ignored.
  virtual void push_transform(const Affine& t) = 0;
  virtual void pop_transform() = 0;
  // Replaces the current transform (under the view) until the next push/pop/set.
  virtual void set_transform(const Affine& t) = 0;
  virtual Affine transform() const = 0;
  // Multiplies the alpha of everything drawn until the matching pop. Nested values multiply.
  virtual void push_opacity(float alpha) = 0;
  virtual void pop_opacity() = 0;

  // --- Shapes ------------------------------------------------------------------------
  // A rounded box with border and drop shadow, filling `r`.
  virtual void box(const Rect& r, const BoxStyle& style) = 0;
  // A filled, anti-aliased disc.
  virtual void circle(Point centre, float radius, Color color) = 0;
  // A filled simple polygon (convex or not, no self-intersection), anti-aliased edges.
  // At most 256 points; fewer than 3 draw nothing.
  virtual void polygon(std::span<const Point> points, Color color) = 0;
  // An anti-aliased polyline of the given width with round ends.
  virtual void line(std::span<const Point> points, float width, Color color) = 0;

  // --- Text --------------------------------------------------------------------------
  // One line of UTF-8 text, shaped (Hebrew right to left, digits and Latin left to right)
  // with its left end at x and its baseline at `baseline`. `weight` is 500, 700 or 900
  // (others snap to the nearest); `size` is the font size in logical units.
  virtual void text(std::string_view utf8, float x, float baseline, float size, Color color,
                    int weight) = 0;
  // Width of the shaped line in logical units (unhinted advances).
  virtual float measure(std::string_view utf8, int weight, float size) = 0;
  virtual FontMetrics metrics(int weight, float size) = 0;

  // --- Images ------------------------------------------------------------------------
  // Uploads an image of straight-alpha RGBA8 pixels, rows top to bottom, with mipmaps.
  // Returns 0 when the size is out of 1..4096 or the data is short.
  virtual ImageId upload_image(int width, int height, std::span<const std::uint8_t> rgba) = 0;
  // The same for a picture whose levels were made ahead (make_mips, on any thread), so the
  // upload only copies them. Returns 0 when the image is not complete().
  virtual ImageId upload_mipmapped(const MipImage& image) = 0;
  // Draws the image into `r`, rotated by `angle` about the rectangle's centre, each pixel
  // multiplied by `tint`. An unknown id draws nothing.
  virtual void image(ImageId id, const Rect& r, Color tint, float angle = 0) = 0;
  // Frees the memory of an image that is no longer needed; its id then draws nothing.
  // 128 x 128 images may be shared by identical uploads and stay.
  virtual void release_image(ImageId) {}

  // --- Cached groups -----------------------------------------------------------------
  // A composite picture drawn many times (a card, a button). `key` names everything that
  // changes its pixels relative to the top-left corner of `local_bounds`, which is given in
  // the current transform's coordinates and must hold everything the group draws (shadows
  // included). True: the caller draws the group's primitives now and then calls
  // end_cached(). False: the canvas has drawn the group from its cache under the current
  // transform and opacity; the caller skips its drawing and does not call end_cached().
  // Groups do not nest: a group begun inside another is drawn as part of the outer one.
  virtual bool begin_cached(std::uint64_t key, const Rect& local_bounds) {
    (void)key;
    (void)local_bounds;
    return true;
  }
  virtual void end_cached() {}

  // --- Still layer -------------------------------------------------------------------
  // The part of a frame that stays the same from one frame to the next (the background and
  // everything that does not move) may be drawn between begin_layer() and end_layer(); what
  // follows end_layer() is drawn over it. A canvas may keep the layer's pixels and show them
  // again while the primitives drawn inside it (with every parameter, transform and opacity;
  // a cached group by its key) are the same as before, so a change to any of them redraws
  // it. Only as the frame's first drawing and once per frame; otherwise the calls do
  // nothing and everything is simply drawn.
  virtual void begin_layer() {}
  virtual void end_layer() {}

  // --- Drifting picture --------------------------------------------------------------
  // A large group that moves by fractions of a pixel from frame to frame and does not change
  // otherwise (the home screen's logo with its shadow). As begin_cached, with the same key
  // and bounds contract, but a canvas may keep its picture at any size and draw it at the
  // exact position, filtered, instead of snapping it to whole pixels. A canvas keeps one such
  // picture; end_drifting() only after a true result.
  virtual bool begin_drifting(std::uint64_t key, const Rect& local_bounds) {
    return begin_cached(key, local_bounds);
  }
  virtual void end_drifting() { end_cached(); }
};

// Mixes one more value into a running 64-bit group key.
constexpr std::uint64_t mix_key(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  h *= 0xff51afd7ed558ccdull;
  return h ^ (h >> 29);
}

// Weight keys snap to one of the three fonts.
constexpr int snap_weight(int weight) { return weight < 600 ? 500 : weight < 800 ? 700 : 900; }

}  // namespace platform
