/*
 * Checks how the board is fitted to a window, how box styles are cached, how a point finds its
 * button, and what text, icons and buttons draw. Drawing goes to a canvas that records primitives
 * instead of pixels, so positions, sizes, weights and colours are compared as numbers. The fixture
 * tests get a fresh canvas and Paint each, draw through paint, then look primitives up by kind in
 * the order they were drawn. Primitives and hit regions pile up within a test, so a test that
 * draws the same thing again clears them first.
 */
#include "presentation/kit/paint.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "paint_support.hpp"

namespace {

using namespace presentation;
using paint_support::PaintFixture;
using paint_support::same_color;
using platform::Prim;
using platform::PrimKind;

// Actions for the buttons drawn here; which ones does not matter.
constexpr Action GO{Act::start}, A{Act::card, 1}, B{Act::card, 2}, X{Act::take};

// ---- fitting ------------------------------------------------------------------------------

struct FitCase {
  const char* name;
  // Width and height in pixels, then whether the device is mobile, then its safe area as left,
  // top, width and height.
  WindowMetrics window;
  // Expected board width in board units, pixels per board unit, and the pixel position of the
  // board's top left corner.
  double w, scale, offset_x, offset_y;
};

class FitBoard : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitBoard, WidthScaleAndCentring) {
  const FitCase& c = GetParam();
  BoardFit fit = fit_board(c.window);
  EXPECT_NEAR(fit.w, c.w, 1e-6);
  EXPECT_NEAR(fit.mid, c.w / 2, 1e-6);
  EXPECT_NEAR(fit.scale, c.scale, 1e-9);
  EXPECT_NEAR(fit.offset_x, c.offset_x, 1e-6);
  EXPECT_NEAR(fit.offset_y, c.offset_y, 1e-6);
  // The board's centre lands on the centre of the safe area.
  EXPECT_NEAR(fit.offset_x + fit.mid * fit.scale, fit.safe.cx(), 1e-4);
  // The board is 810 high, so 405 is its middle. For the 4:3 window that is 135 + 405 * 1 = 540,
  // half of 1080. With the notch the horizontal check gives 120 + 810 * 4/3 = 1200, the middle of
  // a safe area that starts at 120 and is 2160 wide.
  EXPECT_NEAR(fit.offset_y + 405 * fit.scale, fit.safe.cy(), 1e-4);
}

// The expected values follow one rule: the scale is the smaller of width / 1440 and height / 810,
// and the board then widens to fill the window, up to 1930. At 2160 by 1080 the scale is 4/3 and
// the width 2160 / (4/3) = 1620. At 2592 the width would be 1944, so it stops at 1930 and about
// 9.3 pixels remain on each side.
INSTANTIATE_TEST_SUITE_P(
    Windows, FitBoard,
    ::testing::Values(
        // 16:9 fills the window exactly at the narrowest board.
        FitCase{"wide16x9", {1920, 1080}, 1440, 1920.0 / 1440, 0, 0},
        // 4:3: bands of (1080 - 810) / 2 above and below.
        FitCase{"classic4x3", {1440, 1080}, 1440, 1, 0, 135},
        // 2:1 widens the board to fill the window.
        FitCase{"double", {2160, 1080}, 1620, 1080.0 / 810, 0, 0},
        // 2.4:1 is past the widest board: bands left and right.
        FitCase{"cinema", {2592, 1080}, 1930, 1080.0 / 810, (2592 - 1930 * 1080.0 / 810) / 2, 0},
        // A phone's safe area too small to play in is ignored.
        FitCase{"tinySafeArea", {2400, 1080, true, {100, 0, 399, 1080}}, 1800, 1080.0 / 810, 0, 0},
        FitCase{"flatSafeArea", {2400, 1080, true, {0, 500, 2400, 199}}, 1800, 1080.0 / 810, 0, 0},
        // A usable safe area (a notch of 120 px on the left) centres the board in it.
        FitCase{"notch", {2280, 1080, true, {120, 0, 2160, 1080}}, 1620, 1080.0 / 810, 120, 0},
        // Desktop windows ignore any safe area.
        FitCase{"desktopIgnoresSafeArea",
                {1920, 1080, false, {120, 0, 1000, 1080}},
                1440,
                1920.0 / 1440,
                0,
                0}),
    [](const auto& info) { return std::string(info.param.name); });

// A window of no size gives no ratio to work with. The fit must still be usable, with the
// narrowest width and scale 1 rather than a scale of zero.
TEST(FitBoardEdges, EmptyWindowKeepsDefaultBoard) {
  BoardFit fit = fit_board({0, 0});
  EXPECT_EQ(fit.w, 1440);
  EXPECT_EQ(fit.scale, 1);
}

TEST(ResizeBoard, SetsViewBackgroundAndRequestsRedraw) {
  platform::RecordingCanvas canvas;
  Paint paint(&canvas);
  int redraws = 0;
  paint.window = [] { return WindowMetrics{1440, 1080}; };
  paint.request_redraw = [&] { ++redraws; };
  paint.resize_board();
  EXPECT_EQ(redraws, 1);
  EXPECT_FLOAT_EQ(canvas.view_scale(), 1);
  // An 810 high board at scale 1 in a 1080 high window leaves 270, half of it above.
  EXPECT_FLOAT_EQ(canvas.view_offset().y, 135);
  EXPECT_EQ(paint.background.pixels, (Rect{0, 0, 1440, 1080})) << "background covers the bands";
  paint.window = [] { return WindowMetrics{2160, 1080}; };
  // The window function is asked again on every resize, so swapping it is enough to change the
  // fit. Each call requests one redraw, which makes two by the end.
  paint.resize_board();
  EXPECT_EQ(paint.w, 1620);
  EXPECT_EQ(paint.mid, 810);
  EXPECT_EQ(redraws, 2);
}

// ---- style cache and hit regions ----------------------------------------------------------

TEST(StyleCache, ReusesStylesAndEmptiesPastItsBound) {
  StyleCache cache;
  // Radii 0 to 400 make 401 different styles, the most the cache holds at once. The bound is
  // tested when a further new style arrives, not when the 401st is stored.
  for (int i = 0; i < 401; ++i) cache.get(PAPER, i, INK, 2, 0);
  EXPECT_EQ(cache.size(), 401u);
  platform::BoxStyle again = cache.get(PAPER, 7, INK, 2, 0);
  EXPECT_EQ(cache.size(), 401u) << "a known style is not stored twice";
  EXPECT_EQ(again.radius, 7);
  platform::BoxStyle fresh = cache.get(GOLD, 3, INK, 1, 10);
  EXPECT_EQ(cache.size(), 1u) << "the 402nd style empties the cache, then is stored";
  EXPECT_TRUE(same_color(fresh.fill, GOLD));
  EXPECT_EQ(fresh.shadow_size, 10);
  // The shadow's drop is half its size: 10 gives 5.
  EXPECT_EQ(fresh.shadow_offset, (platform::Point{0, 5})) << "shadow falls straight down";
}

// The first call is the base and each of the other five changes one parameter, the last one merely
// the fill's alpha. A cache key that left a parameter out would merge two of them and the count
// would fall below six.
TEST(StyleCache, DistinguishesEveryParameter) {
  StyleCache cache;
  cache.get(PAPER, 4, INK, 2, 6);
  cache.get(PAPER, 4, INK, 2, 7);
  cache.get(PAPER, 4, INK, 3, 6);
  cache.get(PAPER, 4, DARK, 2, 6);
  cache.get(PAPER, 5, INK, 2, 6);
  cache.get(PAPER.alpha(0.5f), 4, INK, 2, 6);
  EXPECT_EQ(cache.size(), 6u);
}

TEST(HitRegions, LaterRegionWinsWhereTheyOverlap) {
  const Action under{Act::card, 1}, over{Act::card, 2};
  // Regions stand in drawing order, so the last match is the one on top. The first covers 0 to 100
  // and the second 50 to 150, so 60, 60 lies in both and 10, 10 in the first alone. A point
  // outside both yields an empty Action.
  std::vector<HitRegion> hits = {{under, {0, 0, 100, 100}}, {over, {50, 50, 100, 100}}};
  EXPECT_EQ(region_at(hits, {60, 60}), over);
  EXPECT_EQ(region_at(hits, {10, 10}), under);
  EXPECT_EQ(region_at(hits, {300, 300}), Action{});
}

TEST(Rect, CentreFormToCornerForm) {
  // 100 - 40 / 2 = 80 and 50 - 20 / 2 = 40; the size is unchanged.
  EXPECT_EQ(Paint::rect(100, 50, 40, 20), (Rect{80, 40, 40, 20}));
}

// ---- text ---------------------------------------------------------------------------------

using PaintText = PaintFixture;

TEST_F(PaintText, AnchorsByAlignmentAndCentresVertically) {
  const float width = canvas.measure("Anchor", 700, 30);
  // Guards the anchor checks: with a width near zero, left, right and centre alignment would all
  // land on the same x.
  ASSERT_GT(width, 40);
  paint.txt("Anchor", 500, 300, 30, GOLD, 700, 900, 1);
  paint.txt("Anchor", 500, 400, 30, GOLD, 700, 900, -1);
  paint.txt("Anchor", 500, 500, 30, GOLD, 700, 900, 0);
  auto texts = canvas.of_kind(PrimKind::Text);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0]->rect.x, 500) << "align 1 starts at x";
  EXPECT_NEAR(texts[1]->rect.x + texts[1]->rect.w, 500, 0.5) << "align -1 ends at x";
  EXPECT_NEAR(texts[2]->rect.cx(), 500, 0.5) << "align 0 centres on x";
  platform::FontMetrics m = canvas.metrics(700, 30);
  // The span from ascent to descent is centred on y, not the baseline itself. An ascent of 28 and
  // a descent of 8 would put the baseline 10 below y.
  EXPECT_NEAR(texts[0]->baseline, 300 + (m.ascent - m.descent) / 2, 0.5);
  EXPECT_TRUE(same_color(texts[0]->color, GOLD));
  EXPECT_EQ(texts[0]->size, 30);
}

TEST_F(PaintText, ShrinksToItsLimitButNotBelowTen) {
  const std::string s = "A fairly long sentence for a narrow place";
  const float full = canvas.measure(s, 900, 40);
  // The first limit can be met at roughly half the size. The limit of 20 in the next call cannot
  // be met even at size 10, so that text stays too wide rather than becoming unreadable.
  paint.txt(s, 700, 300, 40, PAPER, 900, full / 2);
  paint.txt(s, 700, 400, 40, PAPER, 900, 20);
  auto texts = canvas.of_kind(PrimKind::Text);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_LT(texts[0]->size, 40);
  EXPECT_GT(texts[0]->size, 10);
  EXPECT_LE(texts[0]->rect.w, full / 2 + 0.01) << "shrunk text fits its limit";
  EXPECT_EQ(texts[1]->size, 10) << "stops at 10";
  EXPECT_GT(texts[1]->rect.w, 20) << "and then overflows its limit";
  EXPECT_EQ(texts[0]->weight, 900);
}

TEST_F(PaintText, TextWithinLimitKeepsItsSize) {
  paint.txt("Short", 700, 300, 27.9, PAPER, 500, 900);
  auto texts = canvas.of_kind(PrimKind::Text);
  ASSERT_EQ(texts.size(), 1u);
  // Cut off, not rounded: 27.9 becomes 27, not 28.
  EXPECT_EQ(texts[0]->size, 27) << "the size is taken as a whole number";
  EXPECT_EQ(texts[0]->weight, 500);
}

TEST_F(PaintText, ThreeFontsWithTheHeaviestCappedAndOthersFallingBack) {
  // The keys are the weights callers name and the values are what stands behind them, so 900 is
  // backed by 815. A weight that is no key, such as 600 below, is drawn with 700.
  EXPECT_EQ(paint.fonts, (std::map<int, int>{{500, 500}, {700, 700}, {900, 815}}));
  paint.txt("odd weight", 100, 100, 20, PAPER, 600);
  ASSERT_EQ(canvas.of_kind(PrimKind::Text).size(), 1u);
  EXPECT_EQ(canvas.of_kind(PrimKind::Text)[0]->weight, 700) << "the default weight";
}

TEST_F(PaintText, BrokenSizesDrawNothingOrFallBackToZero) {
  const double nan = std::nan("");
  paint.txt("lost", 100, 100, nan);
  // 1e300 fits no integer type, and C++ leaves such a conversion undefined, so the size has to be
  // checked before it is made whole. Text without a usable size is dropped, while a box is still
  // drawn with each broken measure taken as 0.
  paint.txt("lost", 100, 100, 1e300);
  EXPECT_TRUE(canvas.of_kind(PrimKind::Text).empty());
  paint.box(100, 100, 50, 50, GOLD, nan, INK, 1e300, -nan);
  auto boxes = canvas.of_kind(PrimKind::Box);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->style.radius, 0);
  EXPECT_EQ(boxes[0]->style.border, 0);
  EXPECT_EQ(boxes[0]->style.shadow_size, 0);
}

TEST_F(PaintText, NumbersDrawTheirDecimalForm) {
  paint.txt(42, 100, 100, 20);
  paint.txt(-7, 100, 100, 20);
  // Larger than 32 bits can hold, so narrowing to int on the way would print other digits.
  paint.txt(std::int64_t{1234567890123}, 100, 100, 20);
  paint.txt(2.5, 100, 100, 20);
  EXPECT_EQ(canvas.texts(), (std::vector<std::string>{"42", "-7", "1234567890123", "2.5"}));
}

TEST_F(PaintText, HebrewEndsAtTheAnchorOfAMirroredLayout) {
  paint.lang.hebrew = true;
  const std::string he = "שלום 12";
  // Align -1 pins the right end of the text at x, and must keep doing so with the Hebrew flag set.
  paint.txt(he, 1300, 200, 30, PAPER, 700, 900, -1);
  const Prim* p = text(he);
  ASSERT_NE(p, nullptr);
  EXPECT_GT(p->rect.w, 40) << "Hebrew letters are measured, not dropped";
  EXPECT_NEAR(p->rect.x + p->rect.w, 1300, 0.5);
}

// ---- icons ---------------------------------------------------------------------------------

using PaintIcon = PaintFixture;

TEST_F(PaintIcon, DrawsTintedSquareAndIgnoresUnknownIds) {
  ASSERT_EQ(paint.icons.size(), 29u);
  // An unknown id draws nothing at all, not even a placeholder.
  paint.icon("nonsense", 100, 100, 40, GOLD);
  EXPECT_TRUE(canvas.prims().empty());
  paint.icon("gear", 100, 100, 40, GOLD, 0.5);
  auto images = canvas.of_kind(PrimKind::Image);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(icon_name(*images[0]), "gear");
  // The position is the icon's centre: 100 - 40 / 2 = 80 on both axes.
  EXPECT_EQ(images[0]->rect, (Rect{80, 80, 40, 40}));
  EXPECT_TRUE(same_color(images[0]->color, GOLD));
  // The rotation travels on the primitive itself, so nothing drawn afterwards is turned by it.
  EXPECT_FLOAT_EQ(images[0]->angle, 0.5f);
  EXPECT_EQ(canvas.transform(), platform::Affine::identity()) << "rotation leaves no transform";
}

// ---- buttons -------------------------------------------------------------------------------

using PaintButton = PaintFixture;

// A button's drawn width and height, and the size its hit region should have.
struct HitSize {
  double b, h;
  float hit_w, hit_h;
};

TEST_F(PaintButton, HitRegionSizes) {
  // The region is 9 higher than the button but at least 88, so 86 gives 95 and 40 gives 88. The
  // width is raised to 88 from 70 upwards: 70 becomes 88 and 300 stays, while 60 is left as it is.
  const HitSize cases[] = {
      {76, 69, 88, 88},  // the small icon button
      {60, 86, 60, 95},  // narrower than 70 keeps its width
      {70, 40, 88, 88},  // 70 is wide enough to be widened
      {300, 100, 300, 109},
  };
  for (const HitSize& c : cases) {
    // Every enabled button appends a region, so without this the first entry would still be the
    // previous case's.
    paint.hits.clear();
    paint.button(GO, "Go", 400, 300, c.b, c.h);
    ASSERT_EQ(paint.hits.size(), 1u);
    EXPECT_EQ(paint.hits[0].action, GO);
    EXPECT_EQ(paint.hits[0].rect, Paint::rect(400, 300, c.hit_w, c.hit_h)) << c.b << "x" << c.h;
  }
  paint.hits.clear();
  paint.small_button({Act::pause}, "pause", 50, 50);
  ASSERT_EQ(paint.hits.size(), 1u);
  EXPECT_EQ(paint.hits[0].rect, Paint::rect(50, 50, 88, 88));
}

// The button's face box: the third box drawn (after base plate and side).
const Prim* face_of(const platform::RecordingCanvas& c) {
  auto boxes = c.of_kind(PrimKind::Box);
  // Depends on the drawing order inside button: a box added before the face would shift the index.
  // Null means too few boxes were drawn. The result points into the recording, so fetch it again
  // after each clear.
  return boxes.size() >= 3 ? boxes[2] : nullptr;
}

TEST_F(PaintButton, DisabledRecordsNoRegionAndNoLook) {
  // Hover and press are both aimed at this very button, so the disabled look has to win over them.
  paint.hover = GO;
  paint.pressed = GO;
  paint.button(GO, "Go", 400, 300, 200, 80, {.color = GREEN, .symbol = "play", .enabled = false});
  EXPECT_TRUE(paint.hits.empty());
  const Prim* face = face_of(canvas);
  ASSERT_NE(face, nullptr);
  EXPECT_TRUE(same_color(face->color, DISABLED_FACE)) << "neither hover nor the colour";
  EXPECT_EQ(face->rect.cy(), 300) << "not pushed down";
  const Prim* label = text("Go");
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(same_color(label->color, DISABLED_INK));
  ASSERT_EQ(icons_named("play").size(), 1u);
  EXPECT_TRUE(same_color(icons_named("play")[0]->color, DISABLED_INK));
}

TEST_F(PaintButton, PressedSinksAndHoverLightens) {
  paint.pressed = A;
  paint.button(A, "A", 400, 300, 200, 80);
  const Prim* face = face_of(canvas);
  ASSERT_NE(face, nullptr);
  // A pressed face moves down by 6, from 300 to 306, and keeps its colour.
  EXPECT_EQ(face->rect.cy(), 306);
  EXPECT_TRUE(same_color(face->color, BLUE));
  EXPECT_NEAR(text("A")->rect.cy(), 306, 1) << "the label sinks with the face";

  canvas.clear();
  // The pressed action stays set until changed; left in place, the button would still be drawn
  // sunk.
  paint.pressed = {};
  paint.hover = A;
  paint.button(A, "A", 400, 300, 200, 80);
  EXPECT_TRUE(same_color(face_of(canvas)->color, lighten(BLUE, 0.1f)));
  EXPECT_EQ(face_of(canvas)->rect.cy(), 300);

  canvas.clear();
  // Hover still names this button, so the plain colour comes from the mobile flag alone.
  paint.mobile = true;  // no hover on touch screens
  paint.button(A, "A", 400, 300, 200, 80);
  EXPECT_TRUE(same_color(face_of(canvas)->color, BLUE));

  canvas.clear();
  paint.mobile = false;
  paint.button(B, "B", 400, 300, 200, 80);  // hover belongs to another button
  EXPECT_TRUE(same_color(face_of(canvas)->color, BLUE));
}

TEST_F(PaintButton, InkContrastsWithTheFace) {
  struct InkCase {
    Color face;
    Color ink;
  };
  // The dark faces BLUE, INK and DARK take PAPER as ink; the other six take DARK.
  const InkCase cases[] = {{BLUE, PAPER},  {GREEN, DARK}, {GOLD, DARK}, {AQUA, DARK}, {CORAL, DARK},
                           {PURPLE, DARK}, {PAPER, DARK}, {INK, PAPER}, {DARK, PAPER}};
  for (const InkCase& c : cases) {
    // The text lookup returns the first match, so a label left from the previous face would be
    // compared instead of the new one.
    canvas.clear();
    paint.button(X, "Label", 400, 300, 240, 80, {.color = c.face});
    const Prim* label = text("Label");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(same_color(label->color, c.ink)) << "face " << c.face.r << "," << c.face.g;
    EXPECT_EQ(label->weight, 900);
  }
}

TEST_F(PaintButton, IconSideFollowsLanguage) {
  paint.button({Act::play}, "Play", 700, 400, 300, 90, {.color = GREEN, .symbol = "play"});
  // The at call throws when no icon was drawn, so the test fails instead of reading past the end.
  const float en_icon = icons_named("play").at(0)->rect.cx();
  EXPECT_LT(en_icon, text("Play")->rect.x) << "English: icon left of the label";

  canvas.clear();
  paint.lang.hebrew = true;
  paint.button({Act::play}, "שחק", 700, 400, 300, 90, {.color = GREEN, .symbol = "play"});
  const Prim* he_icon = icons_named("play").at(0);
  const Prim* he_label = text("שחק");
  ASSERT_NE(he_label, nullptr);
  EXPECT_GT(he_icon->rect.cx(), he_label->rect.x + he_label->rect.w)
      << "Hebrew: icon right of the label";
  // The icon's distance from the button's centre is the same in both languages with the sign
  // turned: 600 in one would mean 800 in the other. It has to hold although the two labels are
  // different words.
  EXPECT_NEAR(he_icon->rect.cx() - 700, 700 - en_icon, 1e-3) << "mirror images";
}

TEST_F(PaintButton, LabelShrinksToTheButton) {
  paint.button(X, "A label far too long for this", 400, 300, 160, 70, {.size = 32});
  const Prim* label = canvas.of_kind(PrimKind::Text).at(0);
  EXPECT_LT(label->size, 32);
  // The label leaves 22 units of the width free, so it must fit in 160 - 22 = 138.
  EXPECT_LE(label->rect.w, 160 - 22 + 0.01);
}

}  // namespace
