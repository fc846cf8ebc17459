// The turn coordinator on real matches: who is asked, windows that always close, declines
// that stay declines, and bot matches that always end with every answer accepted.
#include "game_session/coordinator.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "ai/bot.hpp"

namespace {

using game_core::Command;
using game_core::Kind;
using game_core::MatchState;
using game_core::Phase;
using game_core::WindowType;
constexpr int CAP = 2000;  // far above any real match; a match this long does not end

// Hard bots search with a small budget here (few candidates, short play-outs scored by the
// cards left): these tests are about who is asked and what is accepted, and the search takes
// the same paths with less work.
constexpr ai::Search QUICK{.rollouts = 6, .width = 2, .cap = 16};

std::optional<Command> next_command(const MatchState& s, bool include_human = false,
                                    std::span<const int> skills = {}) {
  return game_session::next_command(s, include_human, skills, QUICK);
}

std::optional<Command> bot_command(const MatchState& s, int seat) {
  return game_session::bot_command(s, seat, {}, QUICK);
}

// Plays a match with bots on every seat, calling visit(state) before each command. Stops
// early when visit returns false. Fails the test on a refused command or a stuck match.
void play(MatchState s, const std::function<bool(const MatchState&)>& visit) {
  for (int i = 0; i < CAP && s.phase != Phase::finished; ++i) {
    if (!visit(s)) return;
    auto c = next_command(s, true);
    ASSERT_TRUE(c) << "no command at rev " << s.rev << " seed " << s.seed;
    ASSERT_EQ(game_core::apply_in_place(s, *c), "")
        << "refused " << game_core::name(c->kind) << " at rev " << s.rev << " seed " << s.seed;
  }
  ASSERT_EQ(s.phase, Phase::finished) << "seed " << s.seed << " did not end";
}

MatchState lock_seats(MatchState s, std::initializer_list<int> seats) {
  for (int seat : seats) {
    auto c = bot_command(s, seat);
    EXPECT_TRUE(c);
    EXPECT_EQ(game_core::apply_in_place(s, *c), "");
  }
  return s;
}

TEST(Setup, LowestUnlockedBotSeatFirst) {
  MatchState s = game_core::deal(4, rules::CLASSIC, 11, "c1");
  s = lock_seats(s, {0, 2});
  auto c = next_command(s);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->kind, Kind::setup);
  EXPECT_EQ(c->actor, 1);
  EXPECT_EQ(next_command(s), c);  // asking again changes nothing

  MatchState only_human = lock_seats(game_core::deal(4, rules::CLASSIC, 11, "c1"), {1, 2, 3});
  EXPECT_EQ(only_human.phase, Phase::setup);
  EXPECT_FALSE(next_command(only_human));
  auto mine = next_command(only_human, true);
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->actor, 0);
}

TEST(Turn, HumanTurnIsLeftToThePlayer) {
  int human_turns = 0, bot_turns = 0;
  for (std::int64_t seed = 1; seed <= 20; ++seed) {
    play(game_core::deal(3, rules::CLASSIC, seed, "t"), [&](const MatchState& s) {
      if (s.phase != Phase::turn) return true;
      auto c = next_command(s);
      if (s.actor == 0) {
        EXPECT_FALSE(c);
        ++human_turns;
      } else {
        EXPECT_TRUE(c);  // a bot always has a play, a take or a table card
        if (c) {
          EXPECT_EQ(c->actor, s.actor);
          const std::int64_t nonce = game_session::bot_nonce(s.seed, s.rev, s.actor);
          EXPECT_EQ(c, ai::decide(game_core::observe(s, s.actor), nonce, QUICK));
        }
        ++bot_turns;
      }
      return true;
    });
  }
  EXPECT_GT(human_turns, 0);
  EXPECT_GT(bot_turns, 0);
}

// Runs one window to its end through next_command(s, false), as the session does when the
// window's time is up. Checks that each bot bids at most once, the loop ends with the
// expire of this very window, and every answer is accepted.
void close_window(MatchState s) {
  const std::int64_t id = s.window->id;
  std::set<int> bidders;
  for (int step = 0;; ++step) {
    ASSERT_LE(step, 4) << "window " << id << " of seed " << s.seed << " does not close";
    auto c = next_command(s);
    ASSERT_TRUE(c);
    EXPECT_EQ(next_command(s), c);
    if (c->kind == Kind::expire) {
      EXPECT_EQ(c->actor, -1);
      EXPECT_EQ(c->window, id);
      EXPECT_EQ(c->rev, s.rev);
      ASSERT_EQ(game_core::apply_in_place(s, *c), "");
      return;
    }
    ASSERT_EQ(c->kind, Kind::jump);
    EXPECT_NE(c->actor, 0);
    EXPECT_TRUE(bidders.insert(c->actor).second) << "seat " << c->actor << " asked twice";
    ASSERT_EQ(game_core::apply_in_place(s, *c), "");
    if (s.phase != Phase::interrupt || s.window->id != id) return;  // a drawn add-on plays at once
  }
}

TEST(Interrupt, EveryWindowEndsWithItsExpire) {
  int windows = 0;
  for (int seats : {3, 4}) {
    for (int skill : {ai::EASY, ai::NORMAL, ai::HARD}) {
      for (std::int64_t seed = 1; seed <= 15; ++seed) {
        play(game_core::deal(seats, rules::ISRAELI, seed, "w", skill), [&](const MatchState& s) {
          if (s.phase == Phase::interrupt) {
            ++windows;
            close_window(s);
          }
          return true;
        });
      }
    }
  }
  EXPECT_GT(windows, 500);
}

TEST(Interrupt, DeclinesArePassedOverAndStayDeclines) {
  // Easy bots let some chances pass. Where one does, the coordinator must move on to the
  // next seat, and the same bot must decline again when asked after another seat has bid
  // (the revision rose, the window did not change).
  int declines = 0, asked_after_a_bid = 0;
  for (std::int64_t seed = 1; seed <= 200 && asked_after_a_bid < 5; ++seed) {
    play(game_core::deal(4, rules::ISRAELI, seed, "d", ai::EASY), [&](const MatchState& s) {
      if (s.phase != Phase::interrupt) return true;
      for (int seat = 1; seat < 4; ++seat) {
        if (game_core::jump_cards(s, seat).empty() || bot_command(s, seat)) continue;
        ++declines;
        auto c = next_command(s);
        EXPECT_TRUE(c);
        if (!c) return false;
        EXPECT_NE(c->actor, seat);
        if (c->kind == Kind::jump && s.window->type != WindowType::drawn) {
          MatchState after = s;
          EXPECT_EQ(game_core::apply_in_place(after, *c), "");
          EXPECT_EQ(after.window->id, s.window->id);
          EXPECT_GT(after.rev, s.rev);
          EXPECT_FALSE(bot_command(after, seat));
          // The nonce follows the window, not the revision.
          const std::int64_t nonce = game_session::bot_nonce(after.seed, after.window->id, seat);
          EXPECT_EQ(bot_command(after, seat),
                    ai::decide(game_core::observe(after, seat), nonce, QUICK));
          auto next = next_command(after);
          EXPECT_TRUE(next);
          if (next) {
            EXPECT_NE(next->actor, seat);
          }
          ++asked_after_a_bid;
        }
      }
      return true;
    });
  }
  EXPECT_GT(declines, 0);
  EXPECT_GT(asked_after_a_bid, 0);
}

TEST(Interrupt, DrawnWindowOfThePlayerExpiresAtOnce) {
  int found = 0;
  for (std::int64_t seed = 1; seed <= 400 && found < 3; ++seed) {
    play(game_core::deal(3, rules::ISRAELI, seed, "dr"), [&](const MatchState& s) {
      if (s.phase != Phase::interrupt || s.window->type != WindowType::drawn ||
          s.pending->anchor != 0)
        return true;
      ++found;
      auto c = next_command(s);
      EXPECT_TRUE(c);
      if (!c) return false;
      EXPECT_EQ(c->kind, Kind::expire);
      MatchState after = s;
      EXPECT_EQ(game_core::apply_in_place(after, *c), "");
      EXPECT_EQ(after.phase, Phase::interrupt);
      EXPECT_EQ(after.window->type, WindowType::complete);
      EXPECT_EQ(after.window->id, s.rev + 1);
      return false;
    });
  }
  EXPECT_GT(found, 0);
}

TEST(Nonce, SpreadOverEveryArgument) {
  std::set<std::int64_t> seen;
  int total = 0;
  for (std::int64_t seed : {0LL, 1LL, -1LL, 35LL, 4294967295LL})
    for (std::int64_t step = 0; step < 300; ++step)
      for (int seat = 0; seat < 4; ++seat) {
        seen.insert(game_session::bot_nonce(seed, step, seat));
        ++total;
      }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(total));
  // Order matters: swapping the seed and the step gives another nonce.
  EXPECT_NE(game_session::bot_nonce(3, 7, 1), game_session::bot_nonce(7, 3, 1));
  // Neighbouring steps differ in about half their bits.
  int bits = 0;
  for (std::int64_t step = 0; step < 1000; ++step)
    bits += __builtin_popcountll(static_cast<std::uint64_t>(
        game_session::bot_nonce(9, step, 2) ^ game_session::bot_nonce(9, step + 1, 2)));
  EXPECT_NEAR(bits / 1000.0, 32.0, 1.0);
}

// Every rule set, seat count and skill, and mixed skills: all answers accepted, every match
// ends, and a match replayed from its seed is the same match.
TEST(BotMatches, AlwaysAcceptedAlwaysEndReplayTheSame) {
  int matches = 0;
  for (std::string_view preset : {rules::CLASSIC, rules::ISRAELI})
    for (int seats = 2; seats <= 4; ++seats)
      for (int skill = 0; skill <= 2; ++skill)
        for (std::int64_t seed = 100; seed < 250; ++seed) {
          MatchState s = game_core::deal(seats, preset, seed * 7919, "p", skill);
          MatchState first;
          play(s, [&](const MatchState& x) {
            first = x;
            return true;
          });
          MatchState again;
          play(s, [&](const MatchState& x) {
            again = x;
            return true;
          });
          EXPECT_EQ(first, again);
          ++matches;
        }
  const int mixed[][4] = {{0, 1, 2, 1}, {2, 0, 0, 0}, {1, 2, 2, 2}};
  for (const auto& skills : mixed)
    for (std::int64_t seed = 1; seed <= 100; ++seed) {
      MatchState s = game_core::deal(4, rules::ISRAELI, seed, "mx");
      int i = 0;
      for (; i < CAP && s.phase != Phase::finished; ++i) {
        auto c = next_command(s, true, skills);
        ASSERT_TRUE(c);
        ASSERT_EQ(game_core::apply_in_place(s, *c), "") << "seed " << seed;
      }
      EXPECT_EQ(s.phase, Phase::finished);
    }
  EXPECT_EQ(matches, 2 * 3 * 3 * 150);
}

// Whatever seat is asked, in whatever phase, a bot either does nothing or names a command
// that the match accepts as it stands.
TEST(BotMatches, AnySeatsAnswerValidates) {
  int answers = 0;
  for (std::string_view preset : {rules::CLASSIC, rules::ISRAELI})
    for (int skill = 0; skill <= 2; ++skill)
      for (std::int64_t seed = 1; seed <= 12; ++seed)
        play(game_core::deal(4, preset, seed, "any", skill), [&](const MatchState& s) {
          for (int seat = 0; seat < 4; ++seat) {
            auto c = ai::decide(game_core::observe(s, seat), 1000 + seat, QUICK);
            if (!c) continue;
            ++answers;
            EXPECT_EQ(game_core::validate(s, *c), "")
                << game_core::name(c->kind) << " by seat " << seat << " at rev " << s.rev;
          }
          return true;
        });
  EXPECT_GT(answers, 1000);
}

MatchState play_out(MatchState s, std::span<const int> skills) {
  for (int i = 0; i < CAP && s.phase != Phase::finished; ++i) {
    auto c = next_command(s, true, skills);
    EXPECT_TRUE(c);
    if (!c || game_core::apply_in_place(s, *c) != "") break;
  }
  return s;
}

TEST(BotMatches, SkillOverrideChangesTheBotsOnly) {
  // Overriding every seat with the match's own skill is the plain match; overriding with
  // another skill plays another match from the same deal.
  const MatchState dealt = game_core::deal(4, rules::ISRAELI, 77, "o", ai::HARD);
  const int same[4] = {2, 2, 2, 2};
  const int easy[4] = {0, 0, 0, 0};
  const MatchState plain = play_out(dealt, {});
  EXPECT_EQ(plain.phase, Phase::finished);
  EXPECT_EQ(play_out(dealt, same), plain);
  EXPECT_NE(play_out(dealt, easy), plain);
}

}  // namespace
