// The match simulator's engine: plays bot-against-bot matches on worker threads and
// gathers what a bot designer (who loses, by seat and by skill) and a capacity planner
// (matches per second, commands per match) want to know.
//
// Match i (0-based) is dealt from seed first_seed + i, so a run is fully determined by its
// options. The signature folds a hash of every event of every match in match order, so it
// is the same for the same options whatever the number of threads.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "ai/bot.hpp"
#include "game_core/game.hpp"

namespace sim {

struct Options {
  std::int64_t matches = 1000;
  int seats = 4;
  game_core::Rules rules = game_core::Rules::israeli;
  // Skill of each seat (0 Easy, 1 Normal, 2 Hard). With `rotate`, match i moves the
  // assignment i seats on, so the seat of skills[0] goes round the table.
  std::array<int, 4> skills = {1, 1, 1, 1};
  bool rotate = false;
  std::int64_t first_seed = 1;
  int threads = 1;
  // A match that needs more commands than this is reported as a fault: it would not end.
  int cap = 5000;
  // How far Hard seats look ahead (the game's own setting unless changed).
  ai::Search search = ai::HARD_SEARCH;
};

// A match the bots or the engine got wrong: a refused bot answer, no answer, or no end.
struct Fault {
  std::int64_t seed = 0;
  std::int64_t rev = 0;
  std::string what;
};

struct ThreadStats {
  std::int64_t matches = 0;
  double seconds = 0;  // time the thread spent playing
};

struct Report {
  std::int64_t matches = 0;
  double seconds = 0;  // wall time of the whole run
  std::vector<ThreadStats> threads;
  std::int64_t commands = 0;  // over all matches
  std::int64_t max_commands = 0;
  std::int64_t max_seed = 0;  // the first match with max_commands
  std::array<std::int64_t, 4> lost_by_seat{};
  std::array<std::int64_t, 3> lost_by_skill{};
  std::array<std::int64_t, 3> seats_by_skill{};  // seat-matches played at each skill
  std::uint64_t signature = 0;
  std::vector<Fault> faults;  // by seed
};

// Progress counter that run() advances as matches finish (may be read from another thread).
struct Progress {
  std::atomic<std::int64_t> done{0};
};

// The skill of `seat` in match `index`.
int seat_skill(const Options& o, std::int64_t index, int seat);

// Plays one match; returns its event hash and fills the outcome.
struct MatchOutcome {
  std::uint64_t hash = 0;
  int commands = 0;
  int loser = -1;
  bool fault = false;
  Fault detail;
};
MatchOutcome play_match(const Options& o, std::int64_t index);

// Plays every match of the run on o.threads threads.
Report run(const Options& o, Progress* progress = nullptr);

// Wilson score interval (95 %) of k successes out of n, as fractions.
std::array<double, 2> wilson(std::int64_t k, std::int64_t n);

}  // namespace sim
