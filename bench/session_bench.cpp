// The local session's cost per frame while only a clock runs, and whole local matches
// played through it frame by frame (1/60 s), the player's seat driven by the coordinator and
// every accepted command saved to an in-memory store (serialise, hash, write, rename; no disk).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "game_core/game.hpp"
#include "game_session/coordinator.hpp"
#include "game_session/session.hpp"
#include "persistence/files.hpp"
#include "persistence/store.hpp"

namespace {

constexpr double FRAME = 1.0 / 60.0;

using Counter = game_session::CountingSeedSource;

persistence::Settings options(int players, bool jumps) {
  persistence::Settings s = persistence::DEFAULT;
  s.players = players;
  s.jumps = jumps;
  return s;
}

// One frame as the shell and a player would make it; the number of commands it applied.
std::int64_t frame(game_session::Session& s) {
  const std::int64_t rev = s.state.rev;
  s.tick(FRAME);
  if (s.motion == 0.0 && s.state.phase != game_core::Phase::finished) {
    auto c = game_session::next_command(s.state, true);
    if (c && c->actor == 0)
      s.human(game_core::name(c->kind), c->cards.to_vector(), c->extra.to_vector(), c->slot);
  }
  return s.state.rev - rev;
}

void BM_FrameWhileBotWaits(benchmark::State& st) {
  auto files = std::make_shared<persistence::MemoryFiles>();
  persistence::Store store("/bench/", files);
  game_session::Session s(store, std::make_shared<Counter>(5));
  s.start(options(4, true));
  while (s.state.phase == game_core::Phase::setup) frame(s);
  while (s.state.actor == 0 || s.motion > 0.0) frame(s);
  s.delay = 1e300;  // a bot's delay that never runs out
  for (auto _ : st) benchmark::DoNotOptimize(s.tick(FRAME));
}
BENCHMARK(BM_FrameWhileBotWaits);

void BM_WholeMatch(benchmark::State& st) {
  const int players = static_cast<int>(st.range(0));
  const bool jumps = st.range(1) != 0;
  std::uint32_t seed = 1;
  std::int64_t frames = 0, commands = 0, matches = 0;
  for (auto _ : st) {
    auto files = std::make_shared<persistence::MemoryFiles>();
    persistence::Store store("/bench/", files);
    game_session::Session s(store, std::make_shared<Counter>(seed++));
    s.start(options(players, jumps));
    commands += s.state.rev;
    while (s.state.phase != game_core::Phase::finished || s.motion > 0.0) {
      commands += frame(s);
      ++frames;
    }
    ++matches;
  }
  st.SetItemsProcessed(matches);
  st.counters["frames/match"] = static_cast<double>(frames) / static_cast<double>(matches);
  st.counters["commands/match"] = static_cast<double>(commands) / static_cast<double>(matches);
}
BENCHMARK(BM_WholeMatch)
    ->Args({2, 0})
    ->Args({3, 1})
    ->Args({4, 0})
    ->Args({4, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
