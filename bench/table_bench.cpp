// table_bench: one redraw pass of a busy 4-seat table with a move in flight, on the GL canvas,
// beside a frame of the home screen with its drifting decorations and a bare pass that only
// clears the frame, all measured the same way.
//
// Time is the main thread's CPU time (CLOCK_THREAD_CPUTIME_ID) from begin_frame to the return
// of end_frame, which issues the last draw call; no glFinish or swap inside the timed part
// (Mesa's software GL rasterises on its own threads). The GPU queue is drained between
// passes, untimed.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "game_core/game.hpp"
#include "game_session/coordinator.hpp"
#include "game_session/seed_source.hpp"
#include "gl_bench.hpp"
#include "persistence/files.hpp"
#include "platform/app.hpp"
#include "platform/gl.hpp"
#include "platform/recording_canvas.hpp"
#include "presentation/main.hpp"

namespace {

using gl_bench::the_app;
using gl_bench::thread_seconds;

// A bot-played 4-seat match at seat 0's turn with a long hand and a playable card.
game_core::MatchState busy_state() {
  for (int seed = 1; seed < 5000; ++seed) {
    auto s = game_core::deal(4, "israeli-v1", seed, "bench-" + std::to_string(seed));
    for (int guard = 0; guard < 600 && s.phase != game_core::Phase::finished; ++guard) {
      if (s.phase == game_core::Phase::turn && s.actor == 0 && s.players[0].hand.size() >= 12 &&
          s.pile.size() >= 3) {
        for (int c : s.players[0].hand)
          if (rules::legal(rules::rank(c), s.limit, s.opening)) return s;
      }
      auto c = game_session::next_command(s, true);
      if (!c || !game_core::apply_in_place(s, *c).empty()) break;
    }
  }
  return {};
}

// A canvas that measures text like the real ones but draws nothing: the screen's own share of
// a pass, without the GL canvas's batching.
class MeasureOnly : public platform::RecordingCanvas {
 public:
  void box(const platform::Rect&, const platform::BoxStyle&) override {}
  void circle(platform::Point, float, platform::Color) override {}
  void polygon(std::span<const platform::Point>, platform::Color) override {}
  void line(std::span<const platform::Point>, float, platform::Color) override {}
  void text(std::string_view, float, float, float, platform::Color, int) override {}
  void image(platform::ImageId, const platform::Rect&, platform::Color, float) override {}
  void push_transform(const platform::Affine&) override {}
  void pop_transform() override {}
};

void start_screen(presentation::Main& screen, const benchmark::State& state);
// Sets up the busy table with a move in flight on `canvas`; false when none was found.
bool busy_table(presentation::Main& screen, benchmark::State& state);

void BM_TableInFlight(benchmark::State& state) {
  platform::App* app = the_app();
  if (!app) {
    state.SkipWithError("no GL context");
    return;
  }
  presentation::Main screen(&app->canvas());
  if (!busy_table(screen, state)) return;
  gl_bench::timed_passes(state, app->canvas(), [&] { screen.redraw(); });
}
BENCHMARK(BM_TableInFlight)
    ->Args({1920, 1080})
    ->Args({1280, 720})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);

void BM_TableInFlightScreenOnly(benchmark::State& state) {
  MeasureOnly canvas;
  presentation::Main screen(&canvas);
  if (!busy_table(screen, state)) return;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    canvas.begin_frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    screen.redraw();
    canvas.end_frame();
    state.SetIterationTime(thread_seconds() - t0);
  }
}
BENCHMARK(BM_TableInFlightScreenOnly)
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Starts the screen on memory files, fitted to the benchmark's target size.
void start_screen(presentation::Main& screen, const benchmark::State& state) {
  presentation::Services sv;
  sv.prefix = "/bench/";
  sv.files = std::make_shared<persistence::MemoryFiles>();
  sv.seeds = std::make_shared<game_session::FixedSeedSource>(5);
  const int px_w = static_cast<int>(state.range(0)), px_h = static_cast<int>(state.range(1));
  sv.window = [px_w, px_h] { return presentation::WindowMetrics{px_w, px_h, false, {}}; };
  screen.start(std::move(sv));
}

bool busy_table(presentation::Main& screen, benchmark::State& state) {
  start_screen(screen, state);
  screen.storage->settings.hints = true;
  const auto state0 = busy_state();
  if (state0.players.empty()) {
    state.SkipWithError("no busy table found");
    return false;
  }
  screen.local_session()->state = state0;
  screen.local_session()->refresh();
  screen.screen = "game";
  screen.table.show_view(screen.session->view);
  int pick = -1;
  for (int c : screen.table.shown.players[0].hand)
    if (presentation::playable(screen.table.shown, c)) pick = c;
  screen.action({presentation::Act::card, pick});
  screen.action({presentation::Act::play});
  // Mid-flight: the cards are in the air and the piles still show the previous view.
  screen.session->motion = screen.session->duration - 0.12;
  state.counters["hand"] = static_cast<double>(state0.players[0].hand.size());
  return true;
}

// Frames of the home screen, its decorations a thirtieth of a second further on each time
// (the rate the home screen is drawn at), the title picture included; `partial` off copies the
// whole still layer each frame instead of putting back only where the logo and the sparkles
// were and are (as before partial frames).
void home_frames(benchmark::State& state, bool partial) {
  platform::App* app = the_app();
  if (!app) {
    state.SkipWithError("no GL context");
    return;
  }
  presentation::Main screen(&app->canvas());
  start_screen(screen, state);
  app->canvas().use_partial(partial);
  gl_bench::timed_passes(state, app->canvas(), [&] {
    screen.frame(1.0 / 30);
    screen.redraw();
  });
  app->canvas().use_partial(true);
}

void BM_HomeFrame(benchmark::State& state) { home_frames(state, true); }
BENCHMARK(BM_HomeFrame)
    ->Args({1920, 1080})
    ->Args({1280, 720})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);

void BM_HomeFrameWholeCopy(benchmark::State& state) { home_frames(state, false); }
BENCHMARK(BM_HomeFrameWholeCopy)
    ->Args({1920, 1080})
    ->Args({1280, 720})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);

// The bare program's pass: one cleared frame (a frame with nothing drawn is cleared).
void BM_BareClear(benchmark::State& state) {
  platform::App* app = the_app();
  if (!app) {
    state.SkipWithError("no GL context");
    return;
  }
  gl_bench::timed_passes(state, app->canvas(), [] {});
}
BENCHMARK(BM_BareClear)
    ->Args({1920, 1080})
    ->Args({1280, 720})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);

// The table's background alone: one full-window draw of the felt.
void BM_BackgroundOnly(benchmark::State& state) {
  platform::App* app = the_app();
  if (!app) {
    state.SkipWithError("no GL context");
    return;
  }
  gl_bench::timed_passes(state, app->canvas(), [&] { app->canvas().background(platform::BLACK); });
}
BENCHMARK(BM_BackgroundOnly)
    ->Args({1920, 1080})
    ->Args({1280, 720})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
