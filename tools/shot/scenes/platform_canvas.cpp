// Scenes of the bare canvas: the three table moods, the primitives and text.
#include <cmath>
#include <string>

#include "platform/canvas.hpp"
#include "shot/shot.hpp"

namespace {

using platform::Affine;
using platform::BoxStyle;
using platform::Canvas;
using platform::Color;
using platform::hex;
using platform::Point;
using platform::Rect;

constexpr Color PAPER = hex(0xfff7e5), INK = hex(0x151932), DARK = hex(0x090d26),
                GOLD = hex(0xffcc42), CORAL = hex(0xff6753), GREEN = hex(0x56edaf),
                AQUA = hex(0x5adeee), BLUE = hex(0x354686), MUTED = hex(0xafc4e5);

// The shadow is shifted down by half its size, so a shadow of 10 sits 5 units lower and one of 0
// stays put.
BoxStyle style(Color fill, float r, Color edge = platform::TRANSPARENT, float border = 0,
               float shadow = 0) {
  BoxStyle s;
  s.fill = fill;
  s.radius = r;
  s.edge = edge;
  s.border = border;
  s.shadow_size = shadow;
  s.shadow_offset = {0, shadow / 2};
  return s;
}

// Left end for a centred line of text.
void centred(Canvas& c, const std::string& s, float x, float y, float size, Color col, int weight) {
  // Measures with the same weight and size as the drawing. The y given to text is the baseline, so
  // half the difference of ascent and descent centres the line on y: with ascent 30 and descent 10
  // the baseline lies 10 below y, and the line spans y - 20 to y + 20.
  const float w = c.measure(s, weight, size);
  const auto m = c.metrics(weight, size);
  c.text(s, std::round(x - w / 2), std::round(y + (m.ascent - m.descent) / 2), size, col, weight);
}

// The label goes to 720, 405, the middle of a 1440 by 810 picture.
void moods(Canvas& c, Color mood, const char* label) {
  c.background(mood);
  centred(c, label, 720, 405, 40, PAPER.alpha(0.8f), 700);
}

VANTREL_SHOT_SCENE("table-game",
                   [](Canvas& c, const shot::Frame&) { moods(c, platform::BLACK, "table"); });
VANTREL_SHOT_SCENE("table-home", [](Canvas& c, const shot::Frame&) {
  moods(c, {1, 0, 0, 1}, "home");
});
VANTREL_SHOT_SCENE("table-result", [](Canvas& c, const shot::Frame&) {
  moods(c, {1, 1, 0, 1}, "result");
});

VANTREL_SHOT_SCENE("canvas-primitives", [](Canvas& c, const shot::Frame&) {
  c.background(platform::BLACK);
  // Boxes: plain, bordered, shadowed, pill, translucent.
  c.box({80, 80, 200, 120}, style(PAPER, 18));
  c.box({320, 80, 200, 120}, style(BLUE, 25, hex(0x8f9dc9), 2));
  c.box({560, 80, 200, 120}, style(INK, 12, GOLD, 2, 10));
  c.box({800, 104, 260, 48}, style(INK, 24, CORAL, 2, 5));
  c.box({1100, 80, 200, 120}, style(platform::WHITE.alpha(0.3f), 18, GREEN, 4, 0));
  // Circles and polygons.
  c.circle({160, 330}, 60, GOLD);
  c.circle({300, 330}, 17, hex(0xff9650));
  const Point rhombus[] = {{420, 330}, {470, 262}, {520, 330}, {470, 398}};
  c.polygon(rhombus, hex(0x5cdbd4));
  // Same centre as the outer rhombus, 470, 330, but 7 units narrower at the sides and 10 shorter
  // at top and bottom, which leaves a rim of the first colour.
  const Point inner[] = {{427, 330}, {470, 272}, {513, 330}, {470, 388}};
  c.polygon(inner, hex(0x18254c));
  Point star[10];
  // Ten corners 36 degrees apart, starting straight up because y grows downwards: corner 0 is at
  // 650, 265. Even corners lie 70 from the centre and odd ones 28, so the outline is concave.
  for (int i = 0; i < 10; ++i) {
    const float a = static_cast<float>(i) * 3.14159265f / 5 - 3.14159265f / 2;
    const float r = i % 2 ? 28.0f : 70.0f;
    star[i] = {650 + r * std::cos(a), 335 + r * std::sin(a)};
  }
  c.polygon(star, GOLD);
  // Lines.
  const Point zig[] = {{780, 280}, {840, 380}, {900, 280}, {960, 380}, {1020, 280}};
  c.line(zig, 6, AQUA);
  const Point thin[] = {{1080, 270}, {1360, 390}};
  c.line(thin, 1.5f, MUTED);
  // A rotated, squeezed card-like stack under a transform, and opacity.
  for (int i = 0; i < 5; ++i) {
    // From i = 0 to 4 the card moves from x 200 to 720, turns from -0.3 to 0.3 radians and narrows
    // from full width to 0.12. The middle card is upright.
    c.push_transform(Affine::translate(200 + 130.0f * static_cast<float>(i), 620) *
                     Affine::rotate(-0.3f + 0.15f * static_cast<float>(i)) *
                     Affine::scale(1.0f - 0.22f * static_cast<float>(i), 1));
    // This box lies 4 units lower than the face drawn over it, so its bottom edge shows as the
    // thickness of the card.
    c.box({-60, -80, 120, 168}, style(hex(0xb8a899), 12, platform::TRANSPARENT, 0, 6));
    c.box({-60, -84, 120, 168}, style(PAPER, 12, hex(0xf7d9b1), 2));
    c.text("K", -52, -50, 38, INK, 900);
    c.pop_transform();
  }
  c.push_opacity(0.5f);
  c.box({900, 520, 200, 200}, style(CORAL, 40, DARK, 6, 14));
  c.pop_opacity();
  // The same box at full opacity, to compare with the half-opaque one on its left.
  c.box({1140, 520, 200, 200}, style(CORAL, 40, DARK, 6, 14));
});

VANTREL_SHOT_SCENE("canvas-text", [](Canvas& c, const shot::Frame&) {
  c.background(platform::BLACK);
  float y = 90;
  for (int weight : {500, 700, 900}) {
    // The English lines fall at y 90, 240 and 390 with the Hebrew 60 below each, so the last ends
    // well above the row of sizes at 610.
    centred(c, "Weight " + std::to_string(weight) + ": Play the pile, 10 burns!", 720, y, 44, PAPER,
            weight);
    centred(c, "משקל " + std::to_string(weight) + ": שחקו את הערימה, 10 שורף!", 720, y + 60, 44,
            GOLD, weight);
    y += 150;
  }
  const float sizes[] = {10, 14, 18, 24, 32};
  float x = 80;
  for (float s : sizes) {
    c.text("Aa 10 שלום", x, 610, s, MUTED, 700);
    // Each sample starts 40 units after the measured end of the one before, so a width measured
    // too small shows as a narrow gap or an overlap.
    x += c.measure("Aa 10 שלום", 700, s) + 40;
  }
  // Measured width drawn as a bar under the text: they must line up.
  const std::string sample = "Measured: Hebrew עברית 123";
  // The string, weight and size must match the text call below, or the bar proves nothing.
  const float w = c.measure(sample, 900, 36);
  c.text(sample, 80, 700, 36, PAPER, 900);
  c.box({80, 712, w, 4}, style(CORAL, 2));
});

}  // namespace
