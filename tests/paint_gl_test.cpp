// The drawing kit on the GL canvas, rendered off-screen: real icon images, a card and a
// button land where and in the colours the kit means.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gl_support.hpp"
#include "platform/app.hpp"
#include "presentation/kit/icons.hpp"
#include "presentation/kit/paint.hpp"

namespace {

using namespace presentation;

constexpr int W = 1440, H = 810;  // one board unit per pixel

using gl_support::Rgb;
using gl_support::rgb;

// One app and one kit serve the whole suite, while the pixel buffer belongs to a single test. The
// kit draws on the app's canvas, so the app has to exist first and outlive it. A test draws
// through frame, which fills px, and then probes px with at; calling at before frame would index
// an empty buffer.
class PaintGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app = gl_support::hidden_app(); }
  // The kit was built on the app's canvas, so it goes first. Deleting null is harmless, which
  // covers a SetUp that stopped before creating the kit.
  static void TearDownTestSuite() {
    delete kit;
    kit = nullptr;
    delete app;
    app = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(app, nullptr);
    platform::GlCanvas& c = app->canvas();
    ASSERT_TRUE(c.use_offscreen_target(W, H));
    // The first test to get here builds the kit, and later tests reuse its icon images. Hover and
    // pressed outlive a test for the same reason, hence the reset below.
    if (!kit) {
      kit = new Paint(&c);
      kit->init_assets();
    }
    kit->window = [] { return WindowMetrics{W, H}; };
    kit->resize_board();
    kit->hover = {};
    kit->pressed = {};
    ASSERT_EQ(kit->icons.size(), 29u);
  }

  // Draws on a flat backdrop, then reads the pixels back.
  template <typename Draw>
  void frame(Color back, Draw draw) {
    platform::GlCanvas& c = app->canvas();
    c.begin_frame(W, H);
    // Boxes are placed by their centre: 720, 405 with a size of 1440 by 810 runs from the corner
    // 0, 0 across the whole board.
    kit->box(720, 405, 1440, 810, back, 0);
    draw(*kit);
    c.end_frame();
    px = c.read_pixels(W, H);
  }
  // The pixel under a board point.
  Rgb at(double x, double y) const {
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    // Four bytes per pixel, rows from the top. The point 300, 414 gives (414 * 1440 + 300) * 4 =
    // 2385840. The point must lie on the board.
    const std::size_t i = (static_cast<std::size_t>(iy) * W + static_cast<std::size_t>(ix)) * 4;
    return {px[i], px[i + 1], px[i + 2]};
  }
  static void expect_near(Rgb got, Color want, const char* where, int tol = 2) {
    const Rgb w = rgb(want);
    EXPECT_NEAR(got.r, w.r, tol) << where;
    EXPECT_NEAR(got.g, w.g, tol) << where;
    EXPECT_NEAR(got.b, w.b, tol) << where;
  }

  static platform::App* app;
  static Paint* kit;
  std::vector<std::uint8_t> px;
};

platform::App* PaintGl::app = nullptr;
Paint* PaintGl::kit = nullptr;

TEST_F(PaintGl, IconsAreTintedUprightAndKeepTheirHoles) {
  // Icons at 192 units = 64 pixels: one grid unit is 6 board units.
  frame(INK, [](Paint& p) {
    p.icon("home", 200, 200, 192, GOLD);
    p.icon("gear", 500, 200, 192, AQUA);
    p.icon("play", 800, 200, 192, CORAL);
  });
  // An icon 192 wide starts 96 left of its centre, so grid(500, 16, 8) is 500 - 96 + 96 = 500
  // across and 104 + 48 = 152 down.
  auto grid = [](double cx, double gx, double gy) {
    return std::pair{cx - 96 + gx * 6, 200 - 96 + gy * 6};
  };
  auto [rx, ry] = grid(200, 16, 6);
  expect_near(at(rx, ry), GOLD, "the roof, near its top");
  auto [dx, dy] = grid(200, 16, 26);
  expect_near(at(dx, dy), INK, "the door opens at the bottom");
  auto [hx, hy] = grid(500, 16, 16);
  expect_near(at(hx, hy), INK, "the gear's hole");
  auto [gx, gy] = grid(500, 16, 8);
  expect_near(at(gx, gy), AQUA, "the gear's ring");
  auto [px1, py1] = grid(800, 11, 16);
  expect_near(at(px1, py1), CORAL, "the triangle's base is on the left");
  auto [px2, py2] = grid(800, 24, 8);
  expect_near(at(px2, py2), INK, "its point is on the right");
}

TEST_F(PaintGl, CardFaceAndBackShowTheirColours) {
  frame(DARK, [](Paint& p) {
    p.card(17, 300, 405, 360);  // a six of hearts, 3 units per card unit
    p.back_card(900, 405, 360);
  });
  // Probes are offsets from the card's centre in card units times 3: this one is 210, 525.
  expect_near(at(300 - 3 * 30, 405 + 3 * 40), PAPER, "face paper");
  expect_near(at(300, 405 + 3 * 3), platform::hex(0xce2948), "a red heart in the middle");
  expect_near(at(300 - 3 * 59, 405), platform::hex(0xf7d9b1), "the plain edge", 3);
  expect_near(at(900 - 3 * 53, 405), platform::hex(0x192952), "the back's body", 3);
  // 900 - 172.5 is 727.5, which at truncates to pixel column 727.
  expect_near(at(900 - 3 * 57.5, 405), platform::hex(0xbad4e7), "the back's frame", 3);
  expect_near(at(900, 405), PAPER, "the back's centre spade");
}

TEST_F(PaintGl, ButtonFaceSitsOnItsPlateAndSinksWhenPressed) {
  frame(DARK, [](Paint& p) {
    p.button({Act::card, 1}, "", 300, 300, 300, 120, {.color = GREEN});
    // Set between the two calls, so the first button is drawn unpressed and the second pressed.
    p.pressed = {Act::card, 2};
    p.button({Act::card, 2}, "", 900, 300, 300, 120, {.color = GOLD});
  });
  // Below the gloss band, the face shows its own colour.
  expect_near(at(300, 300 + 30), GREEN, "plain face");
  // The face is 120 high around 300 and ends at 360, so 364 is on the side below it.
  expect_near(at(300, 300 + 60 + 4), darken(GREEN, 0.43f), "the side under the face", 3);
  expect_near(at(900, 306 + 30), GOLD, "pressed face");
  // Pressing moves the face down by 6, to 246 through 366. That leaves little of the side visible
  // at 367, and uncovers the plate at 244, probed next.
  expect_near(at(900, 306 + 60 + 1), darken(GOLD, 0.43f), "a pressed button's thin side", 8);
  expect_near(at(900, 300 - 60 + 4), DARK, "the plate shows above a pressed face", 6);
}

}  // namespace
