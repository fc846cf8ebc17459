// keys_bench: what keyboard play costs the main thread, on a busy table (four seats, the
// player on turn with a long, paged hand) drawn on the recording canvas.
//   MoveKey/0       one arrow key: the focus moves over the last pass's regions (up and down
//                   in turn, between the hand and what lies above it)
//   MoveKey/1       one Tab key (Tab and Shift+Tab in turn): the regions in reading order
//   TablePass/0     one redraw pass of the table, the ring hidden
//   TablePass/1     the same with the ring shown: the focus is found again and drawn
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

#include "game_session/coordinator.hpp"
#include "game_session/seed_source.hpp"
#include "persistence/files.hpp"
#include "platform/recording_canvas.hpp"
#include "presentation/main.hpp"

namespace {

using game_core::MatchState;
using game_core::Phase;

std::optional<MatchState> busy_turn() {
  for (int seed = 1; seed < 3000; ++seed) {
    MatchState s = game_core::deal(4, "israeli-v1", seed, "keys-bench");
    for (int guard = 0; guard < 800 && s.phase != Phase::finished; ++guard) {
      if (s.phase == Phase::turn && s.actor == 0 && s.players[0].hand.size() >= 12) return s;
      auto c = game_session::next_command(s, true);
      if (!c || !game_core::apply_in_place(s, *c).empty()) break;
    }
  }
  return std::nullopt;
}

struct Table {
  platform::RecordingCanvas canvas;
  presentation::Main node{&canvas};
  bool ok = false;
  Table() {
    presentation::Services s;
    s.prefix = "/bench/";
    s.files = std::make_shared<persistence::MemoryFiles>();
    s.seeds = std::make_shared<game_session::FixedSeedSource>(5);
    s.window = [] { return presentation::WindowMetrics{1440, 810, false, {}}; };
    node.start(std::move(s));
    auto st = busy_turn();
    if (!st) return;
    node.local_session()->state = *st;
    node.local_session()->refresh();
    node.session->events.clear();
    node.session->motion = 0;
    node.screen = "game";
    node.table.show_view(node.session->view);
    ok = true;
    pass();
  }
  void pass() {
    canvas.clear();
    node.render(1440, 810);
  }
  void key(const char* k) {
    presentation::Input e;
    e.type = presentation::Input::Type::key;
    e.key = k;
    node.input(e);
  }
};

void MoveKey(benchmark::State& state) {
  Table t;
  if (!t.ok) {
    state.SkipWithError("no busy table found");
    return;
  }
  t.key("tab");  // shows the ring
  t.pass();
  const bool tab = state.range(0) != 0;
  bool forth = true;
  for (auto _ : state) {
    t.key(tab ? (forth ? "tab" : "shift+tab") : (forth ? "up" : "down"));
    forth = !forth;
  }
  if (!t.node.focused()) state.SkipWithError("the focus was lost");
}
BENCHMARK(MoveKey)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void TablePass(benchmark::State& state) {
  Table t;
  if (!t.ok) {
    state.SkipWithError("no busy table found");
    return;
  }
  if (state.range(0)) {
    t.key("right");
    t.pass();
  }
  for (auto _ : state) t.pass();
}
BENCHMARK(TablePass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
