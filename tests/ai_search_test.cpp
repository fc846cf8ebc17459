// Hard's search: sampled deals agree with the view and nothing else, the decision depends on
// the view and the nonce alone (not on hidden cards, not on threads), and the play-outs find
// what the fixed scores miss.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include "ai/bot.hpp"
#include "ai/search.hpp"
#include "engine_support.hpp"
#include "game_session/coordinator.hpp"

namespace {

using game_core::CardList;
using game_core::Command;
using game_core::Kind;
using game_core::MatchState;
using game_core::Phase;
using game_core::SeatView;

int card(int r, int suit = 0) { return (r - 2) * 4 + suit; }

constexpr ai::Search QUICK{.rollouts = 60, .width = 6, .cap = 600};

// Positions of a 3-seat "israeli-v1" Hard match where a Hard seat is on turn with more than
// one thing it could do, from a few seeds.
std::vector<MatchState> hard_turns(int wanted) {
  std::vector<MatchState> out;
  const int skills[3] = {2, 1, 1};
  for (std::int64_t seed = 1; static_cast<int>(out.size()) < wanted && seed < 50; ++seed) {
    MatchState s = game_core::deal(3, rules::ISRAELI, seed, "hs", ai::HARD);
    while (s.phase != Phase::finished && static_cast<int>(out.size()) < wanted) {
      if (s.phase == Phase::turn && s.actor == 0 && s.rev > 10 &&
          game_core::legal_moves(game_core::observe(s, 0)).size() > 2) {
        out.push_back(s);
        break;  // one position per match, so they differ
      }
      auto c = game_session::next_command(s, true, skills, QUICK);
      if (!c || game_core::apply_in_place(s, *c) != "") break;
    }
  }
  return out;
}

// The same match with every card seat `seat` cannot see dealt again: the other hands, every
// face-down slot and the stock, each keeping its size.
MatchState reshuffle_hidden(const MatchState& s, int seat, std::uint32_t seed) {
  MatchState t = s;
  std::vector<int> hidden;
  for (std::size_t i = 0; i < t.players.size(); ++i) {
    if (static_cast<int>(i) != seat)
      for (int c : t.players[i].hand) hidden.push_back(c);
    for (int c : t.players[i].down)
      if (c != -1) hidden.push_back(c);
  }
  for (int c : t.stock) hidden.push_back(c);
  std::mt19937 rng(seed);
  std::shuffle(hidden.begin(), hidden.end(), rng);
  std::size_t next = 0;
  for (std::size_t i = 0; i < t.players.size(); ++i) {
    game_core::PlayerState& p = t.players[i];
    if (static_cast<int>(i) != seat) {
      const std::size_t n = p.hand.size();
      p.hand.clear();
      for (std::size_t k = 0; k < n; ++k) p.hand.push_back(hidden[next++]);
    }
    for (auto& d : p.down)
      if (d != -1) d = static_cast<std::int8_t>(hidden[next++]);
  }
  const std::size_t n = t.stock.size();
  t.stock.clear();
  for (std::size_t k = 0; k < n; ++k) t.stock.push_back(hidden[next++]);
  return t;
}

TEST(HardSearch, HiddenCardsDoNotChangeTheDecision) {
  const std::vector<MatchState> positions = hard_turns(4);
  ASSERT_EQ(positions.size(), 4u);
  const int skills[3] = {2, 1, 1};
  for (const MatchState& s : positions) {
    const MatchState other = reshuffle_hidden(s, 0, static_cast<std::uint32_t>(s.seed));
    ASSERT_NE(other, s);
    ASSERT_EQ(engine_support::broken_invariant(other), "");
    ASSERT_EQ(game_core::observe(other, 0), game_core::observe(s, 0));
    // Through the coordinator, which holds the whole match: the bot still sees its view only.
    EXPECT_EQ(game_session::bot_command(other, 0, skills, QUICK),
              game_session::bot_command(s, 0, skills, QUICK))
        << "seed " << s.seed;
  }
}

TEST(HardSearch, SameViewAndNonceGiveTheSameCommandOnAnyThread) {
  const std::vector<MatchState> positions = hard_turns(4);
  std::vector<SeatView> views;
  std::vector<std::optional<Command>> alone;
  for (const MatchState& s : positions) {
    SeatView v = game_core::observe(s, 0);
    views.push_back(v);
    alone.push_back(ai::decide(v, 1234, QUICK));
    ASSERT_TRUE(alone.back());
    EXPECT_EQ(game_core::validate(s, *alone.back()), "");
  }
  // Several threads deciding the same views at once, each in its own order.
  std::vector<std::vector<std::optional<Command>>> got(4);
  std::vector<std::thread> pool;
  for (std::size_t t = 0; t < got.size(); ++t)
    pool.emplace_back([&, t] {
      got[t].resize(views.size());
      for (std::size_t k = 0; k < views.size(); ++k) {
        const std::size_t i = (k + t) % views.size();
        got[t][i] = ai::decide(views[i], 1234, QUICK);
      }
    });
  for (std::thread& t : pool) t.join();
  for (const auto& g : got) EXPECT_EQ(g, alone);
}

TEST(HardSearch, SampledDealsFitTheViewAndOnlyTheView) {
  for (const MatchState& s : hard_turns(3)) {
    const SeatView v = game_core::observe(s, 0);
    ai::Random a(7), b(7);
    const auto one = ai::sample_state(v, a);
    const auto again = ai::sample_state(v, b);
    ASSERT_TRUE(one && again);
    EXPECT_EQ(*one, *again);
    EXPECT_EQ(engine_support::broken_invariant(*one), "");
    SeatView seen = game_core::observe(*one, 0);
    seen.skill = v.skill;  // the sampled match is played out by Normal bots
    EXPECT_EQ(seen, v);
    // Another draw deals the hidden cards differently.
    EXPECT_NE(ai::sample_state(v, a)->players, one->players);
  }
}

TEST(HardSearch, ViewsThatDoNotAddUpToOneDeckAreNotSampled) {
  const SeatView v = game_core::observe(hard_turns(1).at(0), 0);
  ASSERT_TRUE(ai::unseen_cards(v));
  struct Case {
    const char* what;
    SeatView view;
  };
  std::vector<Case> odd;
  SeatView twice = v;
  twice.burned.push_back(v.players[0].hand[0]);
  odd.push_back({"a card shown twice", twice});
  SeatView more = v;
  more.players[1].count += 1;
  odd.push_back({"a hand card too many", more});
  SeatView stock = v;
  stock.stock -= 1;
  odd.push_back({"a stock card too few", stock});
  SeatView count = v;
  count.players[0].count += 1;
  odd.push_back({"own count off its hand", count});
  for (const Case& c : odd) {
    EXPECT_FALSE(ai::unseen_cards(c.view)) << c.what;
    ai::Random rng(1);
    EXPECT_FALSE(ai::sample_state(c.view, rng)) << c.what;
    // The bot still answers, by its scores.
    SeatView hard = c.view;
    hard.skill = ai::HARD;
    EXPECT_TRUE(ai::decide(hard, 5, QUICK)) << c.what;
  }
}

TEST(HardSearch, FindsTheWinThatTheScoresMiss) {
  // Two seats, nothing hidden. Seat 0 holds 9, 7, 7 and nothing else; seat 1 only a face-up
  // 5. The scores like the pair of 7s (two cards, and a ceiling few ranks answer), but the
  // 5 answers it and seat 1 is out. On the 9 the 5 fails, seat 1 takes, and seat 0 goes out
  // with its 7s.
  SeatView v;
  v.seat = 0;
  v.id = "w";
  v.rev = 40;
  v.skill = ai::HARD;
  v.phase = Phase::turn;
  v.actor = 0;
  v.stock = 0;
  game_core::PlayerView me;
  me.hand = CardList{card(9), card(7), card(7, 1)};
  me.count = 3;
  me.down = {-1, -1, -1};
  me.locked = true;
  game_core::PlayerView other;
  other.up = {static_cast<std::int8_t>(card(5)), -1, -1};
  other.down = {-1, -1, -1};
  other.locked = true;
  v.players.push_back(me);
  v.players.push_back(other);
  for (int c = 0; c < 52; ++c)
    if (!me.hand.contains(c) && c != card(5)) v.burned.push_back(c);

  const ai::TurnCandidates literal = ai::turn_candidates(v);
  const auto best = std::max_element(
      literal.plays.begin(), literal.plays.end(),
      [](const ai::Candidate& a, const ai::Candidate& b) { return a.score < b.score; });
  ASSERT_EQ(best->cards.size(), 2u);  // the pair of 7s
  const auto c = ai::decide(v, 99, QUICK);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->kind, Kind::play);
  EXPECT_EQ(c->cards, CardList{card(9)});
}

TEST(HardSearch, AnEndgameTwoSearchingSeatsWouldKeepGoingRoundStillEnds) {
  // Seats 0 and 3 are out; seat 2 (Q 7 7 7) leads against seat 1 (Q 7 3 3). Searching, each
  // sees no better move than the one it made last time round, and the six moves repeat
  // (7 7 7, 3 3, take, 7, 3 3, take, ...). Past `until` the scores and their noise end it.
  MatchState s = game_core::deal(4, rules::ISRAELI, 904, "loop", ai::HARD);
  const std::vector<std::vector<int>> hands = {{},
                                               {card(12), card(7, 2), card(3, 3), card(3, 1)},
                                               {card(12, 1), card(7), card(7, 1), card(7, 3)},
                                               {}};
  s.burned.clear();
  s.stock.clear();
  for (std::size_t i = 0; i < 4; ++i) {
    s.players[i].hand = CardList(hands[i]);
    s.players[i].up = game_core::EMPTY_SLOTS;
    s.players[i].down = game_core::EMPTY_SLOTS;
    s.players[i].locked = true;
  }
  for (int c = 0; c < 52; ++c)
    if (!s.players[1].hand.contains(c) && !s.players[2].hand.contains(c)) s.burned.push_back(c);
  s.safe = game_core::SeatList{3, 0};
  s.phase = Phase::turn;
  s.actor = 2;
  s.rev = 200;
  ASSERT_EQ(engine_support::broken_invariant(s), "");
  for (int i = 0; i < 2000 && s.phase != Phase::finished; ++i) {
    auto c = game_session::next_command(s, true);
    ASSERT_TRUE(c);
    ASSERT_EQ(game_core::apply_in_place(s, *c), "");
  }
  EXPECT_EQ(s.phase, Phase::finished) << "still going at rev " << s.rev;
}

}  // namespace
