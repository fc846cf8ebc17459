// Random matches: every accepted command keeps the match record's invariants, a refused one
// changes nothing, replaying the accepted commands rebuilds the same match, and the list of
// legal moves holds exactly what the engine accepts.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine_support.hpp"
#include "game_core/game.hpp"

#ifndef RANDOM_MATCHES
#define RANDOM_MATCHES 500
#endif

namespace {

using namespace game_core;
using engine_support::broken_invariant;

// A command the engine should refuse most of the time: a legal one with one field spoiled,
// or a random one.
Command spoil(const MatchState& s, Command c, std::mt19937& rng) {
  switch (rng() % 8) {
    case 0:
      c.rev += 1 + static_cast<int>(rng() % 3);
      break;
    case 1:
      c.id = MatchId("other");
      break;
    case 2:
      c.key = s.key;
      break;
    case 3:
      c.actor = static_cast<int>(rng() % 6) - 1;
      break;
    case 4:
      c.kind = static_cast<Kind>(rng() % 8);
      break;
    case 5:
      c.cards.push_back(static_cast<int>(rng() % 52));
      break;
    case 6:
      c.slot = static_cast<int>(rng() % 5) - 1;
      break;
    default: {
      CardList cards;
      for (int i = 0, k = static_cast<int>(rng() % 4); i < k; ++i)
        cards.push_back(static_cast<int>(rng() % 52));
      c = command(s, static_cast<int>(rng() % 5) - 1, static_cast<Kind>(rng() % 8), cards, {},
                  static_cast<int>(rng() % 4));
    }
  }
  return c;
}

struct Played {
  MatchState start;
  std::vector<Command> accepted;
  MatchState end;
};

Played play_one(std::uint32_t seed, std::mt19937& rng) {
  const int n = 2 + static_cast<int>(seed % 3);
  const bool israeli = (seed / 3) % 2 == 1;
  Played out;
  out.start =
      deal(n, israeli ? rules::ISRAELI : rules::CLASSIC,
           static_cast<std::int64_t>(seed) * 7919 - 5000, "property-match-" + std::to_string(seed));
  MatchState s = out.start;
  for (int step = 0; step < 3000 && s.phase != Phase::finished; ++step) {
    auto legal = engine_support::random_command(s, rng);
    if (!legal) {
      ADD_FAILURE() << "no accepted command in phase " << name(s.phase) << " seed " << seed;
      break;
    }
    if (rng() % 4 == 0) {
      const Command bad = spoil(s, *legal, rng);
      ApplyResult r = apply(s, bad);
      if (!r.error.empty()) {
        EXPECT_EQ(r.state, s);
        EXPECT_TRUE(r.events.empty());
        // The checked Value form of the same command gives the same code.
        EXPECT_EQ(validate(s, to_value(bad)), r.error) << "seed " << seed;
      } else {
        // Whatever the engine accepts, its list of legal moves names (up to the suits).
        if (bad.kind != Kind::expire) {
          EXPECT_TRUE(engine_support::covers(legal_moves(observe(s, bad.actor)), bad))
              << "seed " << seed << " step " << step << ": " << name(bad.kind) << " accepted "
              << "but not listed";
        }
        legal = bad;
      }
    }
    // And everything it lists, it accepts.
    for (const Command& c : engine_support::legal_commands(s))
      EXPECT_EQ(validate(s, c), "") << "seed " << seed << " step " << step << " " << name(c.kind);
    const MatchState before = s;
    ApplyResult r = apply(s, *legal);
    EXPECT_EQ(s, before) << "apply changed its input";
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.state.rev, s.rev + 1);
    const std::string broken = broken_invariant(r.state);
    EXPECT_EQ(broken, "") << "seed " << seed << " step " << step << " after " << name(legal->kind);
    if (!broken.empty()) break;
    {
      // Every record the engine makes is one it accepts as input, and reads back as itself.
      MatchState back;
      std::string why;
      EXPECT_TRUE(from_value(to_value(r.state), &back, &why)) << why << " seed " << seed;
      EXPECT_EQ(back, r.state);
    }
    out.accepted.push_back(*legal);
    s = r.state;
  }
  EXPECT_EQ(s.phase, Phase::finished) << "seed " << seed << " did not finish";
  out.end = s;
  return out;
}

TEST(RandomMatches, KeepInvariantsRefuseCleanlyAndReplay) {
  std::mt19937 rng(20261230);
  for (std::uint32_t seed = 0; seed < RANDOM_MATCHES; ++seed) {
    Played p = play_one(seed, rng);
    // Replaying the same commands from a fresh deal gives the same match.
    MatchState s = deal(static_cast<int>(p.start.players.size()), name(p.start.rules), p.start.seed,
                        p.start.id);
    ASSERT_EQ(s, p.start);
    for (const Command& c : p.accepted) {
      std::string_view error = apply_in_place(s, c);
      ASSERT_EQ(error, "") << "seed " << seed;
    }
    ASSERT_EQ(s, p.end) << "seed " << seed;
    if (HasFailure()) return;
  }
}

// At the revision bound the engine refuses instead of counting past it, so its output there
// is still an input it accepts.
TEST(RandomMatches, TheRevisionStopsAtItsBoundInsteadOfOverflowing) {
  std::mt19937 rng(7);
  MatchState s = deal(3, rules::CLASSIC, 11, "bound");
  s.rev = MAX_REV - 1;
  auto c = engine_support::random_command(s, rng);
  ASSERT_TRUE(c);
  ApplyResult r = apply(s, *c);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.state.rev, MAX_REV);
  MatchState back;
  std::string why;
  EXPECT_TRUE(from_value(to_value(r.state), &back, &why)) << why;
  auto next = engine_support::random_command(r.state, rng);
  EXPECT_FALSE(next) << "a command was accepted at the bound";
  const CardList& hand = r.state.players[0].hand;
  const Command stale = command(r.state, 0, Kind::setup, CardList{hand[0], hand[1], hand[2]});
  EXPECT_EQ(apply(r.state, stale).error, STALE_REVISION);
  EXPECT_EQ(apply_in_place(r.state, stale), STALE_REVISION);
  EXPECT_EQ(r.state.rev, MAX_REV);
}

}  // namespace
