// Save and load of a mid-match record through the real file system: serialise, hash,
// write, fsync, rename, fsync of the directory; and the read of that file at start-up.
// Besides the mean, each benchmark reports the median and the 99th percentile per call.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "game_core/game.hpp"
#include "persistence/store.hpp"
#include "value/msgpack.hpp"

namespace {

// Four seats of "israeli-v1" after the set-up and a few dozen moves (lowest legal single
// card, else take).
game_core::MatchState mid_match() {
  using game_core::Kind;
  game_core::MatchState s = game_core::deal(4, "israeli-v1", 2026, "bench-match-0123456789");
  for (int seat = 0; seat < 4; ++seat) {
    const auto& hand = s.players[static_cast<std::size_t>(seat)].hand;
    game_core::apply_in_place(
        s,
        game_core::command(s, seat, Kind::setup, game_core::CardList{hand[0], hand[1], hand[2]}));
  }
  for (int step = 0; step < 40 && s.phase != game_core::Phase::finished; ++step) {
    if (s.phase == game_core::Phase::interrupt) {
      game_core::apply_in_place(s, game_core::command(s, -1, Kind::expire));
      continue;
    }
    bool played = false;
    for (int card : s.players[static_cast<std::size_t>(s.actor)].hand) {
      if (game_core::apply_in_place(
              s, game_core::command(s, s.actor, Kind::play, game_core::CardList{card})) == "") {
        played = true;
        break;
      }
    }
    if (!played) game_core::apply_in_place(s, game_core::command(s, s.actor, Kind::take));
  }
  return s;
}

struct Dir {
  std::string path;
  Dir() {
    std::string templ = (std::filesystem::temp_directory_path() / "vantrel-bench-XXXXXX").string();
    path = mkdtemp(templ.data()) ? templ + "/" : std::string("./");
  }
  ~Dir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

void report_percentiles(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  auto at = [&](double q) {
    return us[std::min(us.size() - 1,
                       static_cast<std::size_t>(q * static_cast<double>(us.size())))];
  };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = us.back();
}

void BM_SaveGame(benchmark::State& state) {
  Dir dir;
  persistence::Store store(dir.path);
  game_core::MatchState s = mid_match();
  std::vector<double> us;
  std::int64_t remaining = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    store.save_game(s, ++remaining % 1500);
    auto t1 = std::chrono::steady_clock::now();
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  if (store.write_error) state.SkipWithError("a write failed");
  state.counters["file_bytes"] =
      static_cast<double>(std::filesystem::file_size(dir.path + "match.dat"));
  report_percentiles(state, us);
}
BENCHMARK(BM_SaveGame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// The part of a save that is CPU only: record to Value, MessagePack, SHA-256.
void BM_SaveGameWithoutDisk(benchmark::State& state) {
  auto files = std::make_shared<persistence::MemoryFiles>();
  persistence::Store store("/m/", files);
  game_core::MatchState s = mid_match();
  std::vector<double> us;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    store.save_game(s, 800);
    auto t1 = std::chrono::steady_clock::now();
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  report_percentiles(state, us);
}
BENCHMARK(BM_SaveGameWithoutDisk)->Unit(benchmark::kMicrosecond)->Iterations(20000);

void BM_ReadMatch(benchmark::State& state) {
  Dir dir;
  persistence::Store store(dir.path);
  store.save_game(mid_match(), 800);
  std::vector<double> us;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    value::Value v = store.read("match", value::Value::map());
    bool ok = store.valid(v);
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ok);
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    if (!ok) state.SkipWithError("the saved match did not load");
  }
  report_percentiles(state, us);
}
BENCHMARK(BM_ReadMatch)->Unit(benchmark::kMicrosecond)->Iterations(5000);

}  // namespace

BENCHMARK_MAIN();
