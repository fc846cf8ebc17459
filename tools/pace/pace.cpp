// vantrel-pace: how long a player waits between turns in local matches, in game time.
//
//   vantrel-pace [--matches N] [--seats 2..4] [--rules classic-v1|israeli-v1] [--seed S]
//
// Plays N matches (seeds S, S+1, ...) through the local session at fixed frames of 1/60 s,
// once with each pace setting (default, "fast", "extended", "fast" + "extended") and each of
// two players at seat 0: one that answers at once with the coordinator's own choice, jump-ins
// included, and one that does the same but never jumps in. Moves go through human(), so
// every second counted is the table's: animations, bot delays and jump-in windows. A gap
// runs from the frame on which the player moves in its turn to the next frame on which it
// may move in its turn; gaps after the player is safe are not counted. Prints the median,
// mean, 90th percentile and maximum gap in seconds, and the share of the waiting during
// which a window stood open (the animation of the move that opened it included).
// Exit status 0, or 2 for bad arguments; a match that does not finish within an hour of
// game time ends the run with 1.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game_core/game.hpp"
#include "game_session/coordinator.hpp"
#include "game_session/session.hpp"
#include "persistence/files.hpp"
#include "persistence/store.hpp"

namespace {

constexpr double FRAME = 1.0 / 60.0;
constexpr int MAX_FRAMES = 60 * 60 * 60;

using Counter = game_session::CountingSeedSource;

struct Options {
  int matches = 40;
  int seats = 4;
  bool jumps = true;
  std::uint32_t seed = 1;
};

struct Pace {
  std::string_view name;
  bool fast, extended, jumps;  // jumps: the player jumps in when its choice says so
};

struct Tally {
  std::vector<double> gaps;  // seconds
  double waiting = 0, in_windows = 0;
  bool stalled = false;
};

bool players_turn(const game_session::Session& s) {
  return s.state.phase == game_core::Phase::turn && s.state.actor == 0 && s.motion == 0.0;
}

void play(const Options& o, const Pace& pace, std::uint32_t seed, Tally& t) {
  auto files = std::make_shared<persistence::MemoryFiles>();
  persistence::Store store("/pace/", files);
  store.settings.fast = pace.fast;
  game_session::Session s(store, std::make_shared<Counter>(seed));
  persistence::Settings config = persistence::DEFAULT;
  config.players = o.seats;
  config.jumps = o.jumps;
  config.extended = pace.extended;
  s.start(config);

  std::optional<int> since;  // the frame on which the player last moved in its turn
  for (int n = 0; n < MAX_FRAMES; ++n) {
    if (s.state.phase == game_core::Phase::finished) return;
    const auto& safe = s.state.safe;
    if (std::find(safe.begin(), safe.end(), 0) != safe.end()) return;
    s.tick(FRAME);
    if (since) {
      t.waiting += FRAME;
      if (s.state.phase == game_core::Phase::interrupt) t.in_windows += FRAME;
    }
    if (since && players_turn(s)) {
      t.gaps.push_back((n - *since) * FRAME);
      since.reset();
    }
    if (s.motion == 0.0 && s.state.phase != game_core::Phase::finished) {
      const bool turn = players_turn(s);
      auto c = game_session::next_command(s.state, true);
      if (c && c->actor == 0 && (pace.jumps || c->kind != game_core::Kind::jump) &&
          s.human(game_core::name(c->kind), c->cards.to_vector(), c->extra.to_vector(), c->slot) &&
          turn)
        since = n;
    }
  }
  t.stalled = true;
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

template <typename T>
std::optional<T> parse(std::string_view s, T lo, T hi) {
  T v{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

int usage(const char* why) {
  std::fprintf(stderr,
               "vantrel-pace: %s\n"
               "usage: vantrel-pace [--matches N] [--seats 2..4] "
               "[--rules classic-v1|israeli-v1] [--seed S]\n",
               why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::printf(
          "usage: vantrel-pace [--matches N] [--seats 2..4] [--rules classic-v1|israeli-v1] "
          "[--seed S]\n"
          "Plays scripted local matches and reports the game time between the player's turns.\n");
      return 0;
    }
    if (i + 1 >= argc) return usage("an option lacks its value");
    const std::string_view v = argv[++i];
    if (a == "--matches") {
      auto n = parse<int>(v, 1, 100000);
      if (!n) return usage("--matches takes 1..100000");
      o.matches = *n;
    } else if (a == "--seats") {
      auto n = parse<int>(v, 2, 4);
      if (!n) return usage("--seats takes 2..4");
      o.seats = *n;
    } else if (a == "--rules") {
      if (v != "classic-v1" && v != "israeli-v1") return usage("unknown rule set");
      o.jumps = v == "israeli-v1";
    } else if (a == "--seed") {
      auto n = parse<std::uint32_t>(v, 0, 0xffffffffu);
      if (!n) return usage("--seed takes an unsigned 32-bit number");
      o.seed = *n;
    } else {
      return usage("unknown option");
    }
  }

  static constexpr Pace PACES[] = {{"default", false, false, true},
                                   {"fast", true, false, true},
                                   {"extended", false, true, true},
                                   {"fast+extended", true, true, true},
                                   {"default, no jumps", false, false, false},
                                   {"fast, no jumps", true, false, false},
                                   {"extended, no jumps", false, true, false},
                                   {"fast+ext., no jumps", true, true, false}};
  std::printf("%d matches, %d seats, %s, seeds %u.., frames of 1/60 s\n", o.matches, o.seats,
              o.jumps ? "israeli-v1" : "classic-v1", static_cast<unsigned>(o.seed));
  std::printf("%-20s %6s %8s %8s %8s %8s %10s\n", "pace", "gaps", "median", "mean", "p90", "max",
              "in windows");
  for (const Pace& pace : PACES) {
    Tally t;
    for (int m = 0; m < o.matches; ++m) {
      play(o, pace, o.seed + static_cast<std::uint32_t>(m), t);
      if (t.stalled) {
        std::fprintf(stderr, "vantrel-pace: match with seed %u did not finish\n",
                     static_cast<unsigned>(o.seed + static_cast<std::uint32_t>(m)));
        return 1;
      }
    }
    double sum = 0;
    for (double g : t.gaps) sum += g;
    const double mean = t.gaps.empty() ? 0 : sum / static_cast<double>(t.gaps.size());
    std::printf("%-20.*s %6zu %7.2fs %7.2fs %7.2fs %7.2fs %9.0f%%\n",
                static_cast<int>(pace.name.size()), pace.name.data(), t.gaps.size(),
                quantile(t.gaps, 0.5), mean, quantile(t.gaps, 0.9),
                t.gaps.empty() ? 0 : *std::max_element(t.gaps.begin(), t.gaps.end()),
                t.waiting > 0 ? 100 * t.in_windows / t.waiting : 0);
  }
  return 0;
}
