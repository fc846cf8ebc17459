// Pixel probes on the GL canvas, rendered off-screen with the software rasteriser.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gl_support.hpp"
#include "platform/app.hpp"

namespace {

using platform::BoxStyle;
using platform::Color;
using platform::hex;

constexpr int W = 240, H = 160;

using gl_support::largest_difference;
using gl_support::Rgb;
using gl_support::rgb;

class GlCanvasTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app = gl_support::hidden_app(); }
  static void TearDownTestSuite() {
    delete app;
    app = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(app, nullptr);
    c = &app->canvas();
    ASSERT_TRUE(c->use_offscreen_target(W, H));
    c->set_view(1, 0, 0);
  }

  // Begins a frame on a flat backdrop of `back`.
  void begin(Color back) {
    c->begin_frame(W, H);
    BoxStyle s;
    s.fill = back;
    c->box({0, 0, W, H}, s);
  }
  void finish() {
    c->end_frame();
    px = c->read_pixels(W, H);
  }
  Rgb at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * W + static_cast<std::size_t>(x)) * 4;
    return {px[i], px[i + 1], px[i + 2]};
  }
  static void expect_near(Rgb got, Rgb want, int tol, const char* where) {
    EXPECT_NEAR(got.r, want.r, tol) << where;
    EXPECT_NEAR(got.g, want.g, tol) << where;
    EXPECT_NEAR(got.b, want.b, tol) << where;
  }
  static int luma(Rgb p) { return (p.r * 2126 + p.g * 7152 + p.b * 722) / 10000; }

  static platform::App* app;
  platform::GlCanvas* c = nullptr;
  std::vector<std::uint8_t> px;
};

platform::App* GlCanvasTest::app = nullptr;

TEST_F(GlCanvasTest, BoxFillAndBorderLandAsTheirSrgbHexValues) {
  begin(hex(0x090d26));
  BoxStyle s;
  s.fill = hex(0xff6753);
  s.radius = 18;
  s.edge = hex(0x56edaf);
  s.border = 6;
  c->box({40, 30, 160, 100}, s);
  finish();
  expect_near(at(120, 80), rgb(hex(0xff6753)), 2, "centre");
  expect_near(at(43, 80), rgb(hex(0x56edaf)), 2, "left border");
  expect_near(at(120, 127), rgb(hex(0x56edaf)), 2, "bottom border");
  expect_near(at(20, 80), rgb(hex(0x090d26)), 2, "outside");
  // The rounded corner leaves the very corner pixel outside the shape.
  expect_near(at(41, 31), rgb(hex(0x090d26)), 2, "cut corner");
}

TEST_F(GlCanvasTest, ShadowFallsBelowTheBoxAndNotAbove) {
  begin(hex(0xfff7e5));
  BoxStyle s;
  s.fill = hex(0x354686);
  s.radius = 10;
  s.shadow_size = 16;
  s.shadow_offset = {0, 8};
  c->box({60, 40, 120, 60}, s);
  finish();
  const int paper = luma(rgb(hex(0xfff7e5)));
  const int below = luma(at(120, 106)), above = luma(at(120, 34));
  EXPECT_LT(below, paper - 25) << "no shadow under the box";
  EXPECT_GT(above, below + 20) << "shadow above as strong as below";
  EXPECT_NEAR(luma(at(120, 5)), paper, 2) << "shadow reaches too far";
  expect_near(at(120, 70), rgb(hex(0x354686)), 2, "fill hidden by its shadow");
}

TEST_F(GlCanvasTest, ImageIsTintedAndKeepsItsAlpha) {
  // A white disc on transparency, like an icon.
  std::vector<std::uint8_t> img(128 * 128 * 4, 0);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const float d = std::hypot(static_cast<float>(x) - 63.5f, static_cast<float>(y) - 63.5f);
      const std::size_t i = (static_cast<std::size_t>(y) * 128 + static_cast<std::size_t>(x)) * 4;
      img[i] = img[i + 1] = img[i + 2] = 255;
      img[i + 3] = d < 50 ? 255 : 0;
    }
  const platform::ImageId id = c->upload_image(128, 128, img);
  ASSERT_NE(id, 0u);
  begin(hex(0x151932));
  c->image(id, {40, 20, 120, 120}, hex(0xffcc42));
  c->image(id, {180, 20, 40, 40}, hex(0x5adeee));   // minified through the mipmaps
  c->image(id + 100, {0, 0, W, H}, hex(0xff0000));  // unknown: nothing
  finish();
  expect_near(at(100, 80), rgb(hex(0xffcc42)), 2, "tinted centre");
  expect_near(at(44, 24), rgb(hex(0x151932)), 2, "transparent corner");
  expect_near(at(200, 40), rgb(hex(0x5adeee)), 3, "small copy");
}

TEST_F(GlCanvasTest, TheSamePictureUploadedAgainSharesItsLayer) {
  // Every screen object uploads the icon set; a run of many must not fill the layer array.
  std::vector<std::uint8_t> a(128 * 128 * 4, 255), b = a;
  b[4 * 500 + 3] = 0;  // one transparent pixel apart
  const platform::ImageId first = c->upload_image(128, 128, a);
  ASSERT_NE(first, 0u);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(c->upload_image(128, 128, a), first);
  const platform::ImageId other = c->upload_image(128, 128, b);
  EXPECT_NE(other, first);
  EXPECT_EQ(c->upload_image(128, 128, b), other);
  begin(platform::BLACK);
  c->image(other, {0, 0, W, H}, platform::WHITE);
  finish();
  expect_near(at(W / 2, H / 2), rgb(platform::WHITE), 2, "the second picture draws");
}

TEST_F(GlCanvasTest, IconLayersKeepTheirPicturesWhenTheArrayGrows) {
  // More icon-sized pictures than the array first holds: it is made anew and refilled.
  std::vector<platform::ImageId> ids;
  for (int i = 0; i < 40; ++i) {
    std::vector<std::uint8_t> img(128 * 128 * 4, 255);
    img[0] = static_cast<std::uint8_t>(i);  // every picture distinct
    for (std::size_t p = 1; p < 128 * 128; ++p) img[p * 4 + 1] = i % 2 ? 255 : 0;
    ids.push_back(c->upload_image(128, 128, img));
    ASSERT_NE(ids.back(), 0u);
  }
  begin(platform::BLACK);
  c->image(ids[0], {10, 10, 60, 60}, platform::WHITE);    // magenta, from before the growth
  c->image(ids[31], {80, 10, 60, 60}, platform::WHITE);   // white
  c->image(ids[39], {150, 10, 60, 60}, platform::WHITE);  // white, after it
  c->image(ids[38], {10, 80, 60, 60}, platform::WHITE);   // magenta
  finish();
  expect_near(at(40, 40), {255, 0, 255}, 2, "first picture");
  expect_near(at(110, 40), {255, 255, 255}, 2, "last picture before the growth");
  expect_near(at(180, 40), {255, 255, 255}, 2, "last picture");
  expect_near(at(40, 110), {255, 0, 255}, 2, "a picture after the growth");
}

TEST_F(GlCanvasTest, APictureOfItsOwnSizeDrawsThroughEveryMipLevel) {
  // Not icon-sized, so it gets a texture of its own; its levels come from the CPU.
  const int side = 300;
  std::vector<std::uint8_t> img(static_cast<std::size_t>(side * side * 4), 255);
  const platform::MipImage ready = platform::make_mips(side, side, img);
  platform::MipImage broken = ready;
  broken.levels.pop_back();
  EXPECT_EQ(c->upload_mipmapped(broken), 0u);
  const platform::ImageId direct = c->upload_image(side, side, img);
  const platform::ImageId prepared = c->upload_mipmapped(ready);
  ASSERT_NE(direct, 0u);
  ASSERT_NE(prepared, 0u);
  begin(platform::BLACK);
  // Drawn at 1/2, 1/8 and 1/60 of its size: a missing level would sample as black.
  c->image(direct, {10, 10, 150, 150}, hex(0x5adeee));
  c->image(prepared, {170, 10, 37, 37}, hex(0xffcc42));
  c->image(prepared, {170, 60, 5, 5}, hex(0xff6b6b));
  finish();
  expect_near(at(85, 85), rgb(hex(0x5adeee)), 2, "half size");
  expect_near(at(188, 28), rgb(hex(0xffcc42)), 2, "an eighth");
  expect_near(at(172, 62), rgb(hex(0xff6b6b)), 3, "a sixtieth");
}

TEST_F(GlCanvasTest, LayersSurviveTheArrayGrowing) {
  // More distinct pictures than the first array holds: the early ones move to the bigger
  // array with their mipmaps, and uploading one again still finds its layer.
  constexpr int N = 70;
  auto colour = [](int i) { return Rgb{(i * 37) % 256, 255 - (i * 11) % 256, (i * 90) % 256}; };
  auto solid = [&](int i) {
    const Rgb k = colour(i);
    std::vector<std::uint8_t> img;
    for (int p = 0; p < 128 * 128; ++p)
      img.insert(img.end(), {static_cast<std::uint8_t>(k.r), static_cast<std::uint8_t>(k.g),
                             static_cast<std::uint8_t>(k.b), 255});
    return img;
  };
  std::vector<platform::ImageId> ids;
  for (int i = 0; i < N; ++i) {
    ids.push_back(c->upload_image(128, 128, solid(i)));
    ASSERT_NE(ids.back(), 0u);
  }
  EXPECT_EQ(c->upload_image(128, 128, solid(0)), ids[0]) << "first picture not found again";
  EXPECT_EQ(c->upload_image(128, 128, solid(N - 1)), ids[N - 1]) << "last picture not found again";
  begin(platform::BLACK);
  for (int i = 0; i < N; ++i)  // 20-unit cells, drawn through the mipmaps
    c->image(ids[static_cast<std::size_t>(i)],
             {static_cast<float>(i % 12) * 20, static_cast<float>(i / 12) * 20, 20, 20},
             platform::WHITE);
  finish();
  for (int i = 0; i < N; ++i)
    expect_near(at((i % 12) * 20 + 10, (i / 12) * 20 + 10), colour(i), 1,
                ("picture " + std::to_string(i)).c_str());
}

TEST_F(GlCanvasTest, AReleasedPictureDrawsNothingAfterItsLastBatch) {
  std::vector<std::uint8_t> img;  // not icon-sized: a texture of its own
  for (int p = 0; p < 64 * 64; ++p) img.insert(img.end(), {0xff, 0xcc, 0x42, 0xff});
  const platform::ImageId id = c->upload_image(64, 64, img);
  ASSERT_NE(id, 0u);
  begin(platform::BLACK);
  c->image(id, {0, 0, W / 2, H}, platform::WHITE);  // batched before the release
  c->release_image(id);
  c->image(id, {W / 2, 0, W / 2, H}, platform::WHITE);
  finish();
  expect_near(at(W / 4, H / 2), rgb(hex(0xffcc42)), 2, "drawn before the release");
  expect_near(at(3 * W / 4, H / 2), {0, 0, 0}, 2, "drawn after the release");
}

TEST_F(GlCanvasTest, OpacityBlendsInSrgbValues) {
  begin(platform::BLACK);
  c->push_opacity(0.5f);
  BoxStyle s;
  s.fill = platform::WHITE;
  c->box({0, 0, W, H}, s);
  c->pop_opacity();
  finish();
  // Blending is done on the stored sRGB values: half white over black is 128, not 188.
  expect_near(at(100, 100), {128, 128, 128}, 2, "half white");
}

TEST_F(GlCanvasTest, PolygonsAndCirclesCoverTheirShapeOnly) {
  begin(platform::BLACK);
  const platform::Point arrow[] = {{20, 20}, {100, 20}, {60, 50}, {100, 80}, {20, 80}};  // concave
  c->polygon(arrow, hex(0x56edaf));
  c->circle({180, 80}, 30, hex(0xc198ff));
  const platform::Point seg[] = {{20, 140}, {220, 140}};
  c->line(seg, 8, hex(0xffcc42));
  finish();
  expect_near(at(40, 50), rgb(hex(0x56edaf)), 2, "polygon body");
  expect_near(at(90, 50), {0, 0, 0}, 2, "polygon notch");
  expect_near(at(180, 80), rgb(hex(0xc198ff)), 2, "circle centre");
  expect_near(at(180 + 22, 80 + 22), {0, 0, 0}, 2, "outside the circle's corner");
  expect_near(at(120, 140), rgb(hex(0xffcc42)), 2, "line");
  expect_near(at(120, 146), {0, 0, 0}, 2, "beside the line");
}

TEST_F(GlCanvasTest, TextInkStaysWithinItsMeasuredWidth) {
  begin(platform::BLACK);
  const std::string s = "Wide 10";
  const float w = c->measure(s, 900, 40);
  c->text(s, 20, 100, 40, platform::WHITE, 900);
  finish();
  int first = W, last = -1;
  for (int x = 0; x < W; ++x)
    for (int y = 40; y < 120; ++y)
      if (luma(at(x, y)) > 60) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
  ASSERT_GE(last, 0) << "no text drawn";
  EXPECT_NEAR(first, 20, 4);
  EXPECT_NEAR(last, 20 + w, 4);
}

TEST_F(GlCanvasTest, TextKeepsItsInkWhileTheGlyphAtlasGrows) {
  const int side = c->glyph_atlas_side();
  ASSERT_LT(side, platform::GlCanvas::GLYPH_ATLAS_MAX);
  auto line = [&] { c->text("Wide 10", 20, 100, 40, platform::WHITE, 900); };
  begin(platform::BLACK);
  line();
  finish();
  const std::vector<std::uint8_t> alone = px;
  // The same line, then big glyphs above the target until the atlas outgrows its side: the
  // line's quads were batched against the old atlas and must still show its glyphs.
  begin(platform::BLACK);
  line();
  for (int size = 60; size <= 400 && c->glyph_atlas_side() == side; size += 7)
    c->text("0123456789", 0, -600, static_cast<float>(size), platform::WHITE, 500);
  finish();
  ASSERT_GT(c->glyph_atlas_side(), side) << "the atlas never grew";
  EXPECT_EQ(px, alone) << "text batched before the growth lost its glyphs";
  // Drawn again from the bigger atlas, where its glyphs sit at new coordinates.
  begin(platform::BLACK);
  line();
  finish();
  EXPECT_EQ(px, alone) << "text drawn from the grown atlas differs";
}

TEST_F(GlCanvasTest, AFullFrameIsOneBatchAfterTheBackground) {
  std::vector<std::uint8_t> img(128 * 128 * 4, 255);
  const platform::ImageId id = c->upload_image(128, 128, img);
  // The second frame: the background is then the copy of its first evaluation.
  for (int frame = 0; frame < 2; ++frame) {
    c->begin_frame(W, H);
    c->background(platform::BLACK);
    BoxStyle s;
    s.shadow_size = 4;
    for (int i = 0; i < 200; ++i) {
      c->box({static_cast<float>(i % 20) * 10, static_cast<float>(i / 20) * 10, 8, 8}, s);
      c->image(id, {0, 0, 8, 8}, platform::WHITE);
      c->text("Play 7", 0, 20, 12, platform::WHITE, 700);
    }
    c->end_frame();
  }
  EXPECT_TRUE(c->background_ready());
  EXPECT_EQ(c->last_draw_calls(), 2);
}

// 600 quads: vertices and records span many upload pieces and more than one record row, so
// a piece or a record landing at the wrong offset shows as a box of the wrong colour.
TEST_F(GlCanvasTest, EveryQuadOfALargeBatchGetsItsOwnRecord) {
  auto colour = [](int i) {
    return Color{static_cast<float>((i * 37) % 256) / 255.0f,
                 static_cast<float>((i * 91) % 256) / 255.0f,
                 static_cast<float>((i / 3) % 256) / 255.0f, 1.0f};
  };
  begin(platform::BLACK);
  for (int i = 0; i < 600; ++i) {
    BoxStyle s;
    s.fill = colour(i);
    c->box({static_cast<float>(i % 30) * 8, static_cast<float>(i / 30) * 8, 8, 8}, s);
  }
  finish();
  EXPECT_EQ(c->last_draw_calls(), 1);
  int wrong = 0;
  for (int i = 0; i < 600; ++i) {
    const Rgb got = at((i % 30) * 8 + 4, (i / 30) * 8 + 4), want = rgb(colour(i));
    if (std::abs(got.r - want.r) > 1 || std::abs(got.g - want.g) > 1 ||
        std::abs(got.b - want.b) > 1)
      ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(GlCanvasTest, BackgroundMoodsLookDistinct) {
  auto mean = [&](Color mood) {
    c->begin_frame(W, H);
    c->background(mood);
    finish();
    double r = 0, g = 0, b = 0;
    for (std::size_t i = 0; i < px.size(); i += 4) {
      r += px[i];
      g += px[i + 1];
      b += px[i + 2];
    }
    const double n = static_cast<double>(px.size() / 4);
    return std::array<double, 3>{r / n, g / n, b / n};
  };
  const auto table = mean(platform::BLACK), home = mean({1, 0, 0, 1}), result = mean({1, 1, 0, 1});
  EXPECT_GT(table[1], table[0] + 10) << "the table is green felt";
  EXPECT_GT(home[0], home[1] + 10) << "home is red";
  EXPECT_GT(result[0] + result[1], 2 * result[2] + 20) << "result is golden";
}

// ---- text runs and cached groups -------------------------------------------------------

// Largest channel difference between two read-backs.
int max_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  int worst = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    worst = std::max(worst, std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])));
  return a.size() == b.size() ? worst : 255;
}

// A small composite: a shadowed box, a bordered box, a disc and a line of text, at (x, y).
void draw_group(platform::Canvas& c, float x, float y, Color fill) {
  BoxStyle plate;
  plate.fill = hex(0x090d26);
  plate.radius = 10;
  plate.shadow_size = 6;
  plate.shadow_offset = {0, 3};
  BoxStyle face;
  face.fill = fill;
  face.radius = 8;
  face.edge = hex(0xfff7e5);
  face.border = 2;
  c.box({x, y, 90, 40}, plate);
  c.box({x + 2, y - 2, 86, 36}, face);
  c.circle({x + 14, y + 16}, 7, hex(0xff6753));
  c.text("Play 7", x + 26, y + 24, 17, hex(0xfff7e5), 900);
}

const platform::Rect GROUP_BOUNDS{-12, -12, 114, 66};

// Draws the group at (x, y) under `t`, through the cache when `cached`; returns the pixels.
std::vector<std::uint8_t> frame_with_group(platform::GlCanvas& c, const platform::Affine& t,
                                           float x, float y, bool cached, std::uint64_t key = 7,
                                           Color fill = hex(0x354686)) {
  c.begin_frame(W, H);
  BoxStyle back;
  back.fill = hex(0x1f5a44);
  c.box({0, 0, W, H}, back);
  c.push_transform(t);
  const platform::Rect b{x + GROUP_BOUNDS.x, y + GROUP_BOUNDS.y, GROUP_BOUNDS.w, GROUP_BOUNDS.h};
  if (!cached || c.begin_cached(key, b)) {
    draw_group(c, x, y, fill);
    if (cached) c.end_cached();
  }
  c.pop_transform();
  c.end_frame();
  return c.read_pixels(W, H);
}

TEST_F(GlCanvasTest, ATextRunFromTheCacheMatchesItsFirstDrawing) {
  // Fractional starts: each glyph snaps to whole pixels, so every start phase must come out
  // as the glyph-by-glyph placement made it; Hebrew checks the right-to-left run.
  const std::string texts[] = {"Take pile 12",
                               "\xD7\x94\xD7\xAA\xD7\x95\xD7\xA8 \xD7\xA9\xD7\x9C\xD7\x9A 3"};
  for (const std::string& s : texts)
    for (float x : {20.0f, 20.3f, 20.5f, 20.77f}) {
      std::vector<std::uint8_t> shots[2];
      for (auto& shot : shots) {
        c->begin_frame(W, H);
        c->background(platform::BLACK);
        c->text(s, x, 60.4f, 23, platform::WHITE, 700);
        c->text(s, x, 120, 11, hex(0xffcc42), 500);
        finish();
        shot = px;
        EXPECT_EQ(c->last_quads(), 2) << "one quad per run";
      }
      EXPECT_LE(max_difference(shots[0], shots[1]), 1) << s << " at " << x;
      EXPECT_GT(*std::max_element(shots[0].begin(), shots[0].end()), 200) << "text was drawn";
    }
}

TEST_F(GlCanvasTest, ACachedGroupMatchesTheGroupDrawnDirectly) {
  // Upright at whole and fractional positions under a fractional view scale, and turned.
  c->set_view(1.37f, 0.25f, 0);
  struct Case {
    const char* what;
    platform::Affine t;
    float x, y;
    int tolerance;  // largest channel difference; < 0: only the mean is checked
  };
  const Case cases[] = {
      {"upright", platform::Affine::identity(), 30, 30, 2},
      {"upright, fractional", platform::Affine::identity(), 30.4f, 50.7f, 2},
      // A turned picture is resampled, and its text was drawn upright (crisper than turned
      // glyphs), so single edge pixels differ; on average it is the same picture.
      {"turned", platform::Affine::translate(80, 55) * platform::Affine::rotate(0.3f), -45, -20,
       -1},
  };
  for (const Case& k : cases) {
    const auto direct = frame_with_group(*c, k.t, k.x, k.y, false);
    frame_with_group(*c, k.t, k.x, k.y, true, 1000 + static_cast<std::uint64_t>(&k - cases));
    const auto made =
        frame_with_group(*c, k.t, k.x, k.y, true, 1000 + static_cast<std::uint64_t>(&k - cases));
    EXPECT_EQ(c->last_group_renders(), 1) << k.what << ": cached on its second sighting";
    const auto hit =
        frame_with_group(*c, k.t, k.x, k.y, true, 1000 + static_cast<std::uint64_t>(&k - cases));
    EXPECT_EQ(c->last_group_renders(), 0) << k.what;
    EXPECT_EQ(c->last_quads(), 2) << k.what << ": the backdrop and one picture";
    EXPECT_EQ(c->last_draw_calls(), 1) << k.what;
    EXPECT_LE(max_difference(made, hit), 0) << k.what << ": the frame that renders it shows it too";
    if (k.tolerance >= 0) {
      EXPECT_LE(max_difference(direct, hit), k.tolerance) << k.what;
    }
    double sum = 0;
    for (std::size_t i = 0; i < direct.size(); ++i) sum += std::abs(direct[i] - hit[i]);
    EXPECT_LT(sum / static_cast<double>(direct.size()), 1.0) << k.what;
  }
  c->set_view(1, 0, 0);
}

TEST_F(GlCanvasTest, ANewKeyOrScaleDrawsFreshContent) {
  const platform::Affine none = platform::Affine::identity();
  for (int i = 0; i < 3; ++i) frame_with_group(*c, none, 40, 40, true, 21, hex(0x354686));
  // Another key: its own look, not the blue picture.
  const auto coral_direct = frame_with_group(*c, none, 40, 40, false, 0, hex(0xff6753));
  std::vector<std::uint8_t> coral;
  for (int i = 0; i < 3; ++i) coral = frame_with_group(*c, none, 40, 40, true, 22, hex(0xff6753));
  EXPECT_EQ(c->last_group_renders(), 0);
  EXPECT_LE(max_difference(coral_direct, coral), 2);
  // Another view scale: the picture is made again at the new size, not stretched.
  c->set_view(1.5f, 0, 0);
  const auto big_direct = frame_with_group(*c, none, 40, 40, false, 0, hex(0x354686));
  const auto first = frame_with_group(*c, none, 40, 40, true, 21, hex(0x354686));
  EXPECT_EQ(c->last_group_renders(), 0) << "a new scale is drawn directly at first";
  const auto again = frame_with_group(*c, none, 40, 40, true, 21, hex(0x354686));
  EXPECT_EQ(c->last_group_renders(), 1);
  EXPECT_LE(max_difference(big_direct, first), 0);
  EXPECT_LE(max_difference(big_direct, again), 2);
  c->set_view(1, 0, 0);
}

TEST_F(GlCanvasTest, AFullPictureAtlasStillDrawsEveryGroup) {
  // 24 groups whose declared bounds fill a quarter of the atlas each: it fills, starts
  // over once a frame, and the groups past that are drawn directly.
  auto frame = [&](bool cached) {
    c->begin_frame(W, H);
    BoxStyle back;
    back.fill = hex(0x1f5a44);
    c->box({0, 0, W, H}, back);
    for (int i = 0; i < 24; ++i) {
      const float x = 4 + static_cast<float>(i % 4) * 58, y = 4 + static_cast<float>(i / 4) * 26;
      const Color fill{static_cast<float>(i) / 24.0f, 0.3f, 1 - static_cast<float>(i) / 24.0f, 1};
      c->push_transform(platform::Affine::translate(x, y));
      if (!cached || c->begin_cached(500 + static_cast<std::uint64_t>(i), {-12, -12, 480, 480})) {
        draw_group(*c, 0, 0, fill);
        if (cached) c->end_cached();
      }
      c->pop_transform();
    }
    c->end_frame();
    return c->read_pixels(W, H);
  };
  const auto direct = frame(false);
  for (int pass = 0; pass < 4; ++pass) {
    const auto got = frame(true);
    EXPECT_LE(max_difference(direct, got), 2) << "pass " << pass;
    EXPECT_LE(c->last_draw_calls(), 4) << "pass " << pass;
  }
  EXPECT_LE(c->cached_pictures(), 4u);
}

TEST_F(GlCanvasTest, ATurnedPictureShowsNothingOfAnOlderPictureAroundIt) {
  // Big white pictures fill the atlas; a small one makes it start over and takes the first
  // cell's place, so the gap around its cell lies on old white texels. Turned, its
  // edges sample that gap: they must show only the black backdrop there.
  auto frame = [&](std::uint64_t key, const platform::Rect& b, Color fill,
                   const platform::Affine& t) {
    begin(platform::BLACK);
    c->push_transform(t);
    if (c->begin_cached(key, b)) {
      BoxStyle s;
      s.fill = fill;
      c->box(b, s);
      c->end_cached();
    }
    c->pop_transform();
    finish();
    return px;
  };
  auto idle = [&] {  // past the pause between two restarts of the atlas
    for (int i = 0; i < 130; ++i) {
      c->begin_frame(W, H);
      c->end_frame();
    }
  };
  // Whatever earlier tests left in the atlas, eight big pictures fill it (starting it over
  // once on the way), so it ends full of big white ones.
  idle();
  for (std::uint64_t key = 9001; key <= 9008; ++key)
    for (int sighting = 0; sighting < 2; ++sighting)
      frame(key, {0, 0, 480, 480}, platform::WHITE, platform::Affine::identity());
  idle();
  const platform::Affine turned = platform::Affine::translate(120, 80) *
                                  platform::Affine::rotate(0.3f) *
                                  platform::Affine::translate(-50, -30);
  const Color blue = hex(0x354686);
  const auto direct = frame(9100, {0, 0, 100, 60}, blue, turned);
  frame(9100, {0, 0, 100, 60}, blue, turned);
  EXPECT_EQ(c->last_group_renders(), 1)
      << "the small picture is cached after the atlas starts over";
  const auto cached = frame(9100, {0, 0, 100, 60}, blue, turned);
  int bright = 0;  // the box's red is 0x35: far more red can only come from old white texels
  for (std::size_t i = 0; i < cached.size(); i += 4) bright += cached[i] > direct[i] + 50;
  EXPECT_EQ(bright, 0);
}

}  // namespace

// ---- still layers and the drifting picture -------------------------------------------------

// What a frame's still layer holds; each case of the tests below changes one of these.
struct LayerScene {
  int w = W, h = H;
  Color mood = platform::BLACK;
  Color fill = hex(0x354686);
  std::string label = "Play";
  float shift = 0;
  float opacity = 1;
  Color tint = platform::WHITE;
  std::uint64_t group = 1;
};

class GlLayerTest : public GlCanvasTest {
 protected:
  void SetUp() override {
    GlCanvasTest::SetUp();
    std::vector<std::uint8_t> img(128 * 128 * 4, 255);
    icon = c->upload_image(128, 128, img);
    c->use_layers(true);
  }
  void TearDown() override { c->use_layers(true); }

  // The layer, then a disc over it at `disc_x`, which is not part of it.
  std::vector<std::uint8_t> draw(const LayerScene& s, float disc_x) {
    EXPECT_TRUE(c->use_offscreen_target(s.w, s.h));
    c->begin_frame(s.w, s.h);
    c->begin_layer();
    c->background(s.mood);
    c->push_transform(platform::Affine::translate(s.shift, 0));
    c->push_opacity(s.opacity);
    BoxStyle b;
    b.fill = s.fill;
    b.radius = 10;
    c->box({20, 20, 120, 60}, b);
    c->text(s.label, 30, 60, 24, platform::WHITE, 700);
    c->image(icon, {150, 20, 40, 40}, s.tint);
    if (c->begin_cached(s.group, {150, 90, 60, 40})) {
      BoxStyle g;
      g.fill = s.group == 1 ? hex(0x56edaf) : hex(0xff6753);
      c->box({150, 90, 60, 40}, g);
      c->end_cached();
    }
    c->pop_opacity();
    c->pop_transform();
    c->end_layer();
    c->circle({disc_x, 130}, 12, hex(0xffcc42));
    c->end_frame();
    return c->read_pixels(s.w, s.h);
  }
  // The same frame with every layer drawn anew.
  std::vector<std::uint8_t> fresh(const LayerScene& s, float disc_x) {
    c->use_layers(false);
    auto out = draw(s, disc_x);
    c->use_layers(true);
    return out;
  }

  platform::ImageId icon = 0;
};

// A change inside the layer must draw it anew; the disc moving over it must not.
TEST_F(GlLayerTest, AStillLayerIsShownAgainOnlyWhileWhatItDrawsStaysTheSame) {
  const LayerScene base;
  struct Case {
    const char* what;
    LayerScene scene;
  };
  std::vector<Case> cases;
  auto with = [&](const char* what, auto change) {
    LayerScene s = base;
    change(s);
    cases.push_back({what, s});
  };
  with("a resize", [](LayerScene& s) { s.w = W + 40; });
  with("another mood", [](LayerScene& s) { s.mood = {1, 0, 0, 1}; });
  with("a hover colour", [](LayerScene& s) { s.fill = hex(0x4a5a96); });
  with("another language", [](LayerScene& s) { s.label = "שחק"; });
  with("a pressed control moved down", [](LayerScene& s) { s.shift = 2; });
  with("a faded view", [](LayerScene& s) { s.opacity = 0.5f; });
  with("an icon's tint", [](LayerScene& s) { s.tint = hex(0xff6753); });
  with("a group's key", [](LayerScene& s) { s.group = 2; });
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Three frames: the first draws its group directly, the second makes its picture.
    for (int i = 0; i < 3; ++i) draw(base, 60);
    const auto moved = draw(base, 90);
    EXPECT_TRUE(c->last_layer_reused());
    EXPECT_LE(largest_difference(moved, fresh(base, 90)), 1);
    const auto changed = draw(k.scene, 90);
    EXPECT_TRUE(c->last_layer_drawn());
    EXPECT_FALSE(c->last_layer_reused());
    EXPECT_LE(largest_difference(changed, fresh(k.scene, 90)), 1);
  }
}

TEST_F(GlLayerTest, ALayerBegunAfterSomethingWasDrawnIsNoLayer) {
  for (int i = 0; i < 2; ++i) {
    c->begin_frame(W, H);
    c->circle({20, 20}, 5, platform::WHITE);
    c->begin_layer();
    c->background(platform::BLACK);
    c->end_layer();
    c->end_frame();
    EXPECT_FALSE(c->last_layer_drawn());
    EXPECT_FALSE(c->last_layer_reused());
  }
}

TEST_F(GlLayerTest, TheBackgroundIsEvaluatedOncePerSizeAndMood) {
  auto frame = [&](int w, Color mood) {
    EXPECT_TRUE(c->use_offscreen_target(w, H));
    c->begin_frame(w, H);
    c->background(mood);
    c->end_frame();
    return c->last_draw_calls();
  };
  frame(W, platform::BLACK);
  EXPECT_EQ(frame(W, platform::BLACK), 1);    // the copy alone
  EXPECT_EQ(frame(W, {1, 0, 0, 1}), 2);       // evaluated, then copied
  EXPECT_EQ(frame(W + 20, {1, 0, 0, 1}), 2);  // a new size
  const auto kept = c->read_pixels(W + 20, H);
  c->use_layers(false);
  frame(W + 20, {1, 0, 0, 1});
  EXPECT_EQ(largest_difference(kept, c->read_pixels(W + 20, H)), 0);
}

// The drifting picture, made at one sub-pixel position, drawn at others against the same
// group drawn directly there.
TEST_F(GlLayerTest, ADriftingPictureStaysCloseToItsDirectDrawingAtEveryPhase) {
  // A soft disc with a hard-edged ring: filtering shows at both.
  std::vector<std::uint8_t> img(128 * 128 * 4, 0);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const float r = std::hypot(static_cast<float>(x) - 63.5f, static_cast<float>(y) - 63.5f);
      const float a = std::clamp(60.0f - r, 0.0f, 1.0f);
      const bool ring = r > 40 && r < 46;
      std::uint8_t* p = &img[(static_cast<std::size_t>(y) * 128 + static_cast<std::size_t>(x)) * 4];
      p[0] = ring ? 255 : 90;
      p[1] = ring ? 204 : 70;
      p[2] = ring ? 66 : 200;
      p[3] = static_cast<std::uint8_t>(a * 255);
    }
  const platform::ImageId logo = c->upload_image(128, 128, img);
  auto frame = [&](float y) {
    c->begin_frame(W, H);
    BoxStyle back;
    back.fill = hex(0x090d26);
    c->box({0, 0, W, H}, back);
    c->push_transform(platform::Affine::translate(60, y));
    if (c->begin_drifting(7, {-50, -50, 100, 108})) {
      c->image(logo, {-50, -42, 100, 100}, hex(0x090d26).alpha(0.7f));
      c->image(logo, {-50, -50, 100, 100}, platform::WHITE);
      c->end_drifting();
    }
    c->pop_transform();
    c->end_frame();
    return c->read_pixels(W, H);
  };
  frame(70);
  EXPECT_EQ(c->last_drifting_renders(), 1);
  for (float y : {70.0f, 70.25f, 70.5f, 70.75f, 73.4f}) {
    SCOPED_TRACE(y);
    const auto drifted = frame(y);
    EXPECT_EQ(c->last_drifting_renders(), 0);
    c->use_layers(false);
    const auto direct = frame(y);
    c->use_layers(true);
    EXPECT_LE(largest_difference(drifted, direct), y == 70.0f ? 1 : 40);
  }
  // Another key is another picture.
  c->begin_frame(W, H);
  if (c->begin_drifting(8, {0, 0, 100, 100})) {
    c->image(logo, {0, 0, 100, 100}, platform::WHITE);
    c->end_drifting();
  }
  c->end_frame();
  EXPECT_EQ(c->last_drifting_renders(), 1);
}
