// Bot and whole-match speed: one decision on a mid-match view, one coordinator answer, and
// complete 4-seat "israeli-v1" matches on one thread (bots on every seat).
#include <benchmark/benchmark.h>

#include "ai/bot.hpp"
#include "game_session/coordinator.hpp"

namespace {

using game_core::MatchState;
using game_core::Phase;

// A 4-seat match played by the bots until a bot is on turn past revision `rev`.
MatchState mid_match(int skill, std::int64_t rev) {
  MatchState s = game_core::deal(4, rules::ISRAELI, 2024, "bench", skill);
  while (s.phase != Phase::finished) {
    if (s.rev >= rev && s.phase == Phase::turn &&
        s.players[static_cast<std::size_t>(s.actor)].hand.size() >= 4)
      return s;
    auto c = game_session::next_command(s, true);
    if (!c || game_core::apply_in_place(s, *c) != "") break;
  }
  return s;
}

void BM_decide(benchmark::State& st) {
  const MatchState s = mid_match(static_cast<int>(st.range(0)), 60);
  const game_core::SeatView v = game_core::observe(s, s.actor);
  std::int64_t nonce = 0;
  for (auto _ : st) benchmark::DoNotOptimize(ai::decide(v, ++nonce));
}
BENCHMARK(BM_decide)->Arg(0)->Arg(1)->Arg(2)->ArgName("skill");

void BM_next_command(benchmark::State& st) {
  const MatchState s = mid_match(1, 60);
  for (auto _ : st) benchmark::DoNotOptimize(game_session::next_command(s, true));
}
BENCHMARK(BM_next_command);

void BM_full_match(benchmark::State& st) {
  const int skill = static_cast<int>(st.range(0));
  std::int64_t seed = 1, commands = 0;
  for (auto _ : st) {
    MatchState s = game_core::deal(4, rules::ISRAELI, seed++, "bench", skill);
    while (s.phase != Phase::finished) {
      auto c = game_session::next_command(s, true);
      if (!c || game_core::apply_in_place(s, *c) != "") {
        st.SkipWithError("a bot answer was refused");
        return;
      }
      ++commands;
    }
    benchmark::DoNotOptimize(s.loser);
  }
  st.SetItemsProcessed(st.iterations());
  st.counters["commands/match"] =
      benchmark::Counter(static_cast<double>(commands) / static_cast<double>(st.iterations()));
}
BENCHMARK(BM_full_match)->Arg(1)->Arg(2)->ArgName("skill")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
