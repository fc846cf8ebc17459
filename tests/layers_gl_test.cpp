// Still layers on real screens: whatever a hover, a press, a language switch, a resize or a
// new view changes shows at once, exactly as a frame drawn without any kept layer shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game_core/game.hpp"
#include "game_session/coordinator.hpp"
#include "game_session/seed_source.hpp"
#include "gl_support.hpp"
#include "persistence/files.hpp"
#include "platform/app.hpp"
#include "platform/recording_canvas.hpp"
#include "presentation/main.hpp"

namespace {

using namespace presentation;
using gl_support::largest_difference;

class LayersGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app = gl_support::hidden_app(); }
  static void TearDownTestSuite() {
    delete app;
    app = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(app, nullptr);
    canvas().use_layers(true);
    screen = std::make_unique<Main>(&canvas());
    Services sv;
    sv.prefix = "/layers/";
    sv.files = std::make_shared<persistence::MemoryFiles>();
    sv.seeds = std::make_shared<game_session::FixedSeedSource>(5);
    sv.window = [this] { return WindowMetrics{w, h, false, {}}; };
    screen->start(std::move(sv));
  }
  void TearDown() override {
    canvas().use_layers(true);
    canvas().use_partial(true);
  }

  platform::GlCanvas& canvas() { return app->canvas(); }
  std::vector<std::uint8_t> render() {
    EXPECT_TRUE(canvas().use_offscreen_target(w, h));
    screen->render(w, h);
    return canvas().read_pixels(w, h);
  }
  // The current state drawn with no layer kept.
  std::vector<std::uint8_t> fresh() {
    canvas().use_layers(false);
    auto out = render();
    canvas().use_layers(true);
    return out;
  }
  // Renders until the layer is kept (pictures of new cards and buttons are made over the
  // first few frames, each time drawing the layer again).
  void settle() {
    render();
    for (int i = 0; i < 8 && !canvas().last_layer_reused(); ++i) render();
    ASSERT_TRUE(canvas().last_layer_reused());
  }
  // Applies `change`, then undoes and applies it again once every picture of both looks is
  // made: each time the next frame must draw the layer anew and look as a frame without
  // layers does. The drifting logo's picture, made anew after a language switch or resize,
  // may differ by its own rounding.
  template <typename Change, typename Undo>
  void expect_redrawn(const char* what, Change change, Undo undo) {
    SCOPED_TRACE(what);
    settle();
    change();
    settle();
    EXPECT_LE(largest_difference(render(), fresh()), 2);
    undo();
    settle();
    change();
    const auto shown = render();
    EXPECT_TRUE(canvas().last_layer_drawn());
    EXPECT_LE(largest_difference(shown, fresh()), 2);
  }
  // A change of the window to width x height.
  auto resize_to(int width, int height) {
    return [this, width, height] {
      w = width;
      h = height;
      screen->kit.resize_board();
    };
  }
  // A 4-seat match at the player's turn, the bots having played in between.
  void to_table() {
    auto s = game_core::deal(4, "israeli-v1", 11, "layers-11");
    for (int guard = 0; guard < 200 && s.phase != game_core::Phase::finished; ++guard) {
      if (s.phase == game_core::Phase::turn && s.actor == 0 && guard > 8) break;
      auto c = game_session::next_command(s, true);
      if (!c || !game_core::apply_in_place(s, *c).empty()) break;
    }
    ASSERT_EQ(s.phase, game_core::Phase::turn);
    screen->session->local()->state = s;
    screen->session->local()->refresh();
    screen->screen = "game";
    screen->table.show_view(screen->session->view);
  }

  static platform::App* app;
  std::unique_ptr<Main> screen;
  int w = 1280, h = 720;
};

platform::App* LayersGl::app = nullptr;

TEST_F(LayersGl, HomeShowsHoverPressLanguageAndSizeAtOnce) {
  expect_redrawn(
      "hover", [&] { screen->kit.hover = {Act::quick}; }, [&] { screen->kit.hover = {}; });
  expect_redrawn(
      "press", [&] { screen->kit.pressed = {Act::options}; }, [&] { screen->kit.pressed = {}; });
  expect_redrawn(
      "language", [&] { screen->action({Act::language}); },
      [&] { screen->action({Act::language}); });
  expect_redrawn("resize", resize_to(1500, 700), resize_to(1280, 720));
}

TEST_F(LayersGl, TheTableShowsANewViewAHoverAndALanguageAtOnce) {
  to_table();
  const auto before = screen->session->local()->state;
  auto after = before;
  auto c = game_session::next_command(after, true);
  ASSERT_TRUE(c && game_core::apply_in_place(after, *c).empty());
  auto show = [this](const game_core::MatchState& s) {
    return [this, s] {
      screen->session->local()->state = s;
      screen->session->local()->refresh();
      screen->table.show_view(screen->session->view);
    };
  };
  expect_redrawn("new view", show(after), show(before));
  expect_redrawn(
      "hover", [&] { screen->kit.hover = {Act::settings}; }, [&] { screen->kit.hover = {}; });
  expect_redrawn(
      "press", [&] { screen->kit.pressed = {Act::pause}; }, [&] { screen->kit.pressed = {}; });
  expect_redrawn(
      "language", [&] { screen->action({Act::language}); },
      [&] { screen->action({Act::language}); });
}

TEST_F(LayersGl, TheResultScreenShowsALanguageSwitchAndAResizeAtOnce) {
  to_table();
  screen->screen = "result";
  expect_redrawn(
      "language", [&] { screen->action({Act::language}); },
      [&] { screen->action({Act::language}); });
  expect_redrawn("resize", resize_to(1024, 768), resize_to(1280, 720));
}

// Partial frames: while the home screen drifts or the result screen's sparkles fall, a frame
// puts back and draws only around what moves (of the logo's picture only what is not
// transparent), and shows exactly what a frame that copies its whole still layer and draws the
// whole picture shows: nothing a moving part drew the frame before is left behind.
TEST_F(LayersGl, MovingFramesDrawOnlyWhatMovesAndLeaveNothingBehind) {
  for (const char* where : {"home", "result"}) {
    SCOPED_TRACE(where);
    if (std::string(where) == "result") {
      to_table();
      screen->screen = "result";
    }
    settle();
    std::vector<double> times;
    std::vector<std::vector<std::uint8_t>> shown;
    for (int i = 0; i < 8; ++i) {
      screen->table.time += 0.21;  // several pixels of drift and fall between two frames
      shown.push_back(render());
      times.push_back(screen->table.time);
      EXPECT_TRUE(canvas().last_frame_partial()) << "frame " << i;
      const auto& damage = canvas().last_damage();
      long long changed = 0;
      for (const auto& r : damage) changed += static_cast<long long>(r.x1 - r.x0) * (r.y1 - r.y0);
      EXPECT_LT(changed, static_cast<long long>(w) * h / 2) << "frame " << i;
      // A window shown by copying gets only these rectangles: every pixel that differs from
      // the frame before must lie inside one.
      if (i == 0) continue;
      int outside = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const std::size_t k = (static_cast<std::size_t>(y) * w + x) * 4;
          if (std::equal(&shown[i][k], &shown[i][k] + 4, &shown[i - 1][k])) continue;
          const bool inside = std::any_of(damage.begin(), damage.end(), [&](const auto& r) {
            return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
          });
          outside += inside ? 0 : 1;
        }
      EXPECT_EQ(outside, 0) << "frame " << i;
    }
    canvas().use_partial(false);
    for (std::size_t i = 0; i < times.size(); ++i) {
      screen->table.time = times[i];
      EXPECT_EQ(largest_difference(shown[i], render()), 0) << "frame " << i;
      EXPECT_FALSE(canvas().last_frame_partial());
    }
    canvas().use_partial(true);
  }
}

// Partial frames rely on the target still showing the last frame: a panel opening and closing
// over the drifting home screen, a frame drawn without kept layers and one left unfinished
// must each leave the next frames showing what frames that copy their whole layer show.
TEST_F(LayersGl, PartialFramesFollowPanelsAndFramesDrawnOtherwise) {
  struct Step {
    const char* what;
    std::function<void()> before;  // after the clock moved on, before the frame
    // Whether the frame puts back only what moved; unset where a picture made for the first
    // time may send the layer to be drawn anew.
    std::optional<bool> partial;
  };
  auto drift = [] {};
  const std::vector<Step> steps = {
      {"drift", drift, true},
      {"a panel opens", [&] { screen->action({Act::settings}); }, std::nullopt},
      {"drift beneath the panel", drift, true},
      {"the panel closes", [&] { screen->action({Act::close}); }, std::nullopt},
      {"drift", drift, std::nullopt},
      // Drawn at an earlier moment than the frame after it, so what moved shows if left behind.
      {"after a frame without kept layers",
       [&] {
         fresh();
         screen->table.time += 0.21;
       },
       false},
      {"drift", drift, true},
      {"after an unfinished frame",
       [&] {
         ASSERT_TRUE(canvas().use_offscreen_target(w, h));
         canvas().begin_frame(w, h);
         screen->redraw();
         screen->table.time += 0.21;
       },
       false},
      {"drift", drift, true},
  };
  const double start = screen->table.time;
  struct Run {
    std::vector<std::vector<std::uint8_t>> shown;
    std::vector<bool> partial;
  };
  auto run = [&](bool partial) {
    canvas().use_partial(partial);
    screen->table.time = start;
    settle();
    Run out;
    for (const Step& s : steps) {
      screen->table.time += 0.21;
      s.before();
      out.shown.push_back(render());
      out.partial.push_back(canvas().last_frame_partial());
    }
    return out;
  };
  // Pictures first drawn at a size (the panel's, the sparkles' as they breathe) and drawn from
  // the atlas later are a rounding apart: a first pass makes them. A moving part left behind
  // differs by far more.
  run(true);
  const Run partial = run(true);
  const Run whole = run(false);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i].what);
    if (steps[i].partial) {
      EXPECT_EQ(partial.partial[i], *steps[i].partial) << i;
    }
    EXPECT_FALSE(whole.partial[i]) << i;
    EXPECT_LE(largest_difference(partial.shown[i], whole.shown[i]), 2) << i;
  }
}

// The kept layer copied into the window itself (not an off-screen target): once the layer
// is kept, the window shows what a frame drawn without it shows.
TEST_F(LayersGl, TheWindowShowsTheKeptTableAsDrawn) {
  to_table();
  w = 64;  // the hidden window's size
  h = 64;
  screen->kit.resize_board();
  auto shown = [this](bool layers) {
    canvas().use_layers(layers);
    canvas().use_default_target();
    screen->render(w, h);
    auto px = canvas().read_pixels(w, h);
    canvas().use_layers(true);
    return px;
  };
  shown(true);
  for (int i = 0; i < 8 && !canvas().last_layer_reused(); ++i) shown(true);
  const auto kept = shown(true);
  ASSERT_TRUE(canvas().last_layer_reused());
  EXPECT_LE(largest_difference(kept, shown(false)), 2);
}

// The seam itself: while the home screen drifts, everything inside its still layer is drawn
// the same way frame after frame, and what moves lies after it, in both languages.
TEST(HomeLayer, OnlyWhatLiesAfterTheLayerMovesWhileTheHomeScreenDrifts) {
  for (const bool hebrew : {false, true}) {
    SCOPED_TRACE(hebrew ? "he" : "en");
    platform::RecordingCanvas canvas;
    Main screen(&canvas);
    Services sv;
    sv.prefix = "/layers/";
    sv.files = std::make_shared<persistence::MemoryFiles>();
    sv.seeds = std::make_shared<game_session::FixedSeedSource>(5);
    sv.window = [] { return WindowMetrics{1280, 720, false, {}}; };
    screen.start(std::move(sv));
    if (hebrew) screen.action({Act::language});
    auto frame = [&] {
      screen.frame(0.1);
      screen.render(1280, 720);
      return canvas.prims();
    };
    const auto a = frame();
    const std::size_t end = canvas.layer_end();
    const auto b = frame();
    ASSERT_GT(end, 0u);
    ASSERT_EQ(canvas.layer_end(), end);
    ASSERT_EQ(a.size(), b.size());
    bool moved = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const bool same = a[i].rect == b[i].rect && a[i].transform == b[i].transform &&
                        a[i].size == b[i].size && a[i].color == b[i].color;
      if (i < end)
        EXPECT_TRUE(same) << "primitive " << i << " of the layer moved";
      else
        moved = moved || !same;
    }
    EXPECT_TRUE(moved);
    // Every control is inside the layer: none is drawn after it.
    std::size_t texts_after = 0;
    for (std::size_t i = end; i < a.size(); ++i)
      if (a[i].kind == platform::PrimKind::Text) ++texts_after;
    EXPECT_EQ(texts_after, hebrew ? 1u : 0u);  // the Hebrew subtitle drifts with the logo
  }
}

}  // namespace
