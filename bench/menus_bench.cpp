// menus_bench: what the menus layer costs the main thread.
//   TitleDecode   reading and decoding the 1024 x 1024 title picture (once, on the first
//                 home screen: it delays the first frame by this much)
//   HomePass      one redraw pass of the home screen on the recording canvas (text is shaped
//                 and measured with the real fonts, no pixels are drawn)
//   PanelPass     the same with the How to Play panel open (the most text of any panel)
//   ResultPass    the result screen of a four-seat match with its 61 sparkles
#include <benchmark/benchmark.h>

#include <memory>

#include "game_session/coordinator.hpp"
#include "game_session/seed_source.hpp"
#include "persistence/files.hpp"
#include "platform/recording_canvas.hpp"
#include "platform/text.hpp"
#include "presentation/main.hpp"
#include "presentation/title_image.hpp"

namespace {

struct Screen {
  platform::RecordingCanvas canvas;
  presentation::Main node{&canvas};
  Screen() {
    presentation::Services s;
    s.prefix = "/bench/";
    s.files = std::make_shared<persistence::MemoryFiles>();
    s.seeds = std::make_shared<game_session::FixedSeedSource>(5);
    s.window = [] { return presentation::WindowMetrics{1440, 810, false, {}}; };
    node.start(std::move(s));
  }
  void pass() {
    canvas.clear();
    node.render(1440, 810);
  }
};

void TitleDecode(benchmark::State& state) {
  const std::string path = platform::asset_dir() + "/title.png";
  for (auto _ : state) {
    auto img = platform::load_png(path);
    if (!img) {
      state.SkipWithError("no title picture in the asset folder");
      break;
    }
    benchmark::DoNotOptimize(img->rgba.data());
  }
}
BENCHMARK(TitleDecode)->Unit(benchmark::kMillisecond);

void HomePass(benchmark::State& state) {
  Screen s;
  s.pass();
  for (auto _ : state) {
    s.node.table.time += 1.0 / 30;
    s.pass();
  }
}
BENCHMARK(HomePass)->Unit(benchmark::kMicrosecond);

void PanelPass(benchmark::State& state) {
  Screen s;
  s.node.action({presentation::Act::help});
  s.pass();
  for (auto _ : state) s.pass();
}
BENCHMARK(PanelPass)->Unit(benchmark::kMicrosecond);

void ResultPass(benchmark::State& state) {
  Screen s;
  game_core::MatchState m = game_core::deal(4, "israeli-v1", 3, "bench");
  for (int guard = 0; guard < 3000 && m.phase != game_core::Phase::finished; ++guard) {
    auto c = game_session::next_command(m, true);
    if (!c || !game_core::apply_in_place(m, *c).empty()) break;
  }
  s.node.local_session()->state = m;
  s.node.local_session()->refresh();
  s.node.table.show_view(s.node.session->view);
  s.node.screen = "result";
  s.pass();
  for (auto _ : state) {
    s.node.table.time += 1.0 / 30;
    s.pass();
  }
}
BENCHMARK(ResultPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
