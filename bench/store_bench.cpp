// Save and load of a mid-match record through the real file system: serialise, hash,
// write, fsync, rename, fsync of the directory; and the read of that file at start-up.
// Besides the mean, each benchmark reports the median and the 99th percentile per call.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// Baseline for the disk: the same number of bytes written durably with bare system calls
// (open, write, fsync, close, rename, fsync of the directory), nothing serialised or hashed.
bool bare_durable_write(const std::string& dir, const std::string& bytes) {
  const std::string tmp = dir + "bare.tmp", target = dir + "bare.dat";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(tmp.c_str(), target.c_str()) == 0;
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return false;
  ok = ::fsync(dfd) == 0 && ok;
  return ::close(dfd) == 0 && ok;
}

double micros_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

void report_percentiles(benchmark::State& state, std::vector<double>& us,
                        const std::string& prefix = "") {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  auto at = [&](double q) {
    return us[std::min(us.size() - 1,
                       static_cast<std::size_t>(q * static_cast<double>(us.size())))];
  };
  state.counters[prefix + "p50_us"] = at(0.50);
  state.counters[prefix + "p99_us"] = at(0.99);
}

// Each iteration is one save_game (timed) followed by one bare durable write of as many
// bytes (untimed, reported as bare_p50/bare_p99), so both see the same disk load.
void BM_SaveGame(benchmark::State& state) {
  Dir dir;
  persistence::Store store(dir.path);
  game_core::MatchState s = mid_match();
  store.save_game(s, 0);
  const std::string same_size(std::filesystem::file_size(dir.path + "match.dat"), 'x');
  std::vector<double> us, bare;
  std::int64_t remaining = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    store.save_game(s, ++remaining % 1500);
    us.push_back(micros_since(t0));
    state.PauseTiming();
    auto t1 = std::chrono::steady_clock::now();
    if (!bare_durable_write(dir.path, same_size)) state.SkipWithError("bare write failed");
    bare.push_back(micros_since(t1));
    state.ResumeTiming();
  }
  if (store.write_error) state.SkipWithError("a write failed");
  state.counters["file_bytes"] = static_cast<double>(same_size.size());
  report_percentiles(state, us);
  report_percentiles(state, bare, "bare_");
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
    us.push_back(micros_since(t0));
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
    us.push_back(micros_since(t0));
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("the saved match did not load");
  }
  report_percentiles(state, us);
}
BENCHMARK(BM_ReadMatch)->Unit(benchmark::kMicrosecond)->Iterations(5000);

}  // namespace

BENCHMARK_MAIN();
