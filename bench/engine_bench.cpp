// The engine's hot path: apply (copy + validate + apply), observe and validate on a
// mid-match position of a four-seat match.
#include <benchmark/benchmark.h>

#include <random>

#include "engine_support.hpp"
#include "game_core/game.hpp"

namespace {

using namespace game_core;

struct Position {
  MatchState state;
  Command play;
};

// A four-seat position some way into a match where the actor has a legal play.
Position mid_match(std::string_view rule_set) {
  for (std::uint32_t seed = 1;; ++seed) {
    MatchState s = deal(4, rule_set, seed, "bench-match-000001");
    std::mt19937 rng(seed);
    while (s.phase != Phase::finished && s.rev < 60) {
      auto c = engine_support::random_command(s, rng);
      if (!c) break;
      apply_in_place(s, *c);
    }
    if (s.phase != Phase::turn) continue;
    for (const Command& c : engine_support::legal_commands(s))
      if (c.kind == Kind::play) return {s, c};
  }
}

void BM_ApplyPlay(benchmark::State& st, std::string_view rule_set) {
  const Position p = mid_match(rule_set);
  for (auto _ : st) {
    ApplyResult r = apply(p.state, p.play);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK_CAPTURE(BM_ApplyPlay, classic, rules::CLASSIC);
BENCHMARK_CAPTURE(BM_ApplyPlay, israeli, rules::ISRAELI);

void BM_Observe(benchmark::State& st) {
  const Position p = mid_match(rules::ISRAELI);
  int seat = 0;
  for (auto _ : st) {
    SeatView v = observe(p.state, seat);
    benchmark::DoNotOptimize(v);
    seat = (seat + 1) & 3;
  }
}
BENCHMARK(BM_Observe);

void BM_Validate(benchmark::State& st) {
  const Position p = mid_match(rules::ISRAELI);
  for (auto _ : st) {
    std::string_view e = validate(p.state, p.play);
    benchmark::DoNotOptimize(e);
  }
}
BENCHMARK(BM_Validate);

// The same command arriving as a Value (the network and tool path).
void BM_ValidateValue(benchmark::State& st) {
  const Position p = mid_match(rules::ISRAELI);
  const value::Value c = to_value(p.play);
  for (auto _ : st) {
    std::string_view e = validate(p.state, c);
    benchmark::DoNotOptimize(e);
  }
}
BENCHMARK(BM_ValidateValue);

void BM_Command(benchmark::State& st) {
  const Position p = mid_match(rules::ISRAELI);
  for (auto _ : st) {
    Command c = command(p.state, p.play.actor, Kind::play, p.play.cards);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_Command);

}  // namespace

BENCHMARK_MAIN();
