// Bot and whole-match speed: one decision on a mid-match view, one coordinator answer,
// complete 4-seat "israeli-v1" matches on one thread (bots on every seat), and the time of
// one Hard decision that searches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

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

// One Hard decision where the search runs (the Hard seat on turn with more than one
// candidate), over the positions of Hard-against-Normal "israeli-v1" matches at 2 or 4 seats:
// each decision timed on its own, reported as median, p99 and the slowest, in milliseconds.
void BM_hard_decision(benchmark::State& st) {
  const int seats = static_cast<int>(st.range(0));
  constexpr std::size_t POSITIONS = 300;
  std::vector<game_core::SeatView> views;
  const int skills[4] = {2, 1, 1, 1};
  for (std::int64_t seed = 1; views.size() < POSITIONS; ++seed) {
    MatchState s = game_core::deal(seats, rules::ISRAELI, seed, "bench", 1);
    while (s.phase != Phase::finished && views.size() < POSITIONS) {
      if (s.phase == Phase::turn && s.actor == 0) {
        game_core::SeatView v = game_core::observe(s, 0);
        v.skill = ai::HARD;
        const ai::TurnCandidates c = ai::turn_candidates(v);
        if (c.plays.size() + (c.take ? 1 : 0) > 1) views.push_back(v);
      }
      auto c = game_session::next_command(s, true, skills);
      if (!c || game_core::apply_in_place(s, *c) != "") break;
    }
  }
  std::vector<double> ms;
  for (auto _ : st) {
    ms.clear();
    for (const game_core::SeatView& v : views) {
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(ai::decide(v, static_cast<std::int64_t>(ms.size())));
      ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
    }
  }
  std::sort(ms.begin(), ms.end());
  auto at = [&ms](double q) {
    return ms[std::min(ms.size() - 1,
                       static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
  };
  st.counters["median_ms"] = at(0.5);
  st.counters["p99_ms"] = at(0.99);
  st.counters["max_ms"] = ms.back();
  st.counters["decisions"] = static_cast<double>(ms.size());
}
BENCHMARK(BM_hard_decision)
    ->Arg(2)
    ->Arg(4)
    ->ArgName("seats")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
