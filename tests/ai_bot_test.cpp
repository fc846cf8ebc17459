// The bots' choices: set-up scores, turn scores before noise, table cards, jump-ins and the
// noise bound, on seat views built by hand so every number can be worked out on paper.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "ai/bot.hpp"

namespace {

using game_core::CardList;
using game_core::Command;
using game_core::Kind;
using game_core::Phase;
using game_core::PlayerView;
using game_core::SeatView;
using game_core::SmallCards;
using game_core::WindowType;
using game_core::WindowView;

// A card of rank r (2..14) and suit 0..3.
int card(int r, int suit = 0) { return (r - 2) * 4 + suit; }

CardList cards_of(std::initializer_list<int> ranks) {
  CardList out;
  int suit[15] = {};
  for (int r : ranks) out.push_back(card(r, suit[r]++));
  return out;
}

std::vector<int> ranks_of(const CardList& cs) {
  std::vector<int> out;
  for (int c : cs) out.push_back(rules::rank(c));
  return out;
}

// Seat 0's view of a two-seat match in phase "turn" with seat 0 to act. The opponent holds
// six hand cards and all its table cards, so it has 12 cards left.
SeatView turn_view(const CardList& hand, int skill = ai::NORMAL) {
  SeatView v;
  v.seat = 0;
  v.id = "m";
  v.rev = 20;
  v.skill = skill;
  v.phase = Phase::turn;
  v.actor = 0;
  v.stock = 10;
  PlayerView me;
  me.hand = hand;
  me.count = static_cast<int>(hand.size());
  me.up = {-1, -1, -1};
  me.down = {-2, -2, -2};
  me.locked = true;
  PlayerView other;
  other.count = 6;
  other.up = {static_cast<std::int8_t>(card(14, 1)), static_cast<std::int8_t>(card(13, 1)),
              static_cast<std::int8_t>(card(12, 1))};
  other.down = {-2, -2, -2};
  other.locked = true;
  v.players.push_back(me);
  v.players.push_back(other);
  return v;
}

void set_pile(SeatView& v, const CardList& pile, int limit) {
  v.pile = pile;
  v.limit = limit;
}

PlayerView& me(SeatView& v) { return v.players[0]; }

// ---- Set-up --------------------------------------------------------------------------------

struct SetupCase {
  std::vector<int> hand;
  std::vector<double> scores;
  std::vector<int> face_up;  // ranks, slot 0 first
};

class SetupChoice : public ::testing::TestWithParam<SetupCase> {};

TEST_P(SetupChoice, ScoresAndFaceUpCards) {
  const SetupCase& k = GetParam();
  CardList hand;
  int suit[15] = {};
  for (int r : k.hand) hand.push_back(card(r, suit[r]++));
  auto scores = ai::setup_scores(hand);
  ASSERT_EQ(scores.size(), k.scores.size());
  for (std::size_t i = 0; i < k.scores.size(); ++i) EXPECT_DOUBLE_EQ(scores[i], k.scores[i]) << i;

  for (int skill : {ai::NORMAL, ai::HARD}) {
    SeatView v = turn_view(hand, skill);
    v.phase = Phase::setup;
    v.actor = -1;
    me(v).locked = false;
    for (std::int64_t nonce : {0, 1, 99}) {
      auto c = ai::decide(v, nonce);
      ASSERT_TRUE(c);
      EXPECT_EQ(c->kind, Kind::setup);
      EXPECT_EQ(c->actor, 0);
      EXPECT_EQ(ranks_of(c->cards), k.face_up);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hands, SetupChoice,
    ::testing::Values(SetupCase{{10, 2, 3, 8, 5, 5}, {28, 23, 19, 13, 6.5, 6.5}, {10, 2, 3}},
                      SetupCase{{13, 14, 9, 4, 6, 7}, {13, 14, 9, 4, 6, 7}, {14, 13, 9}},
                      SetupCase{{8, 8, 3, 5, 6, 6}, {14.5, 14.5, 19, 5, 7.5, 7.5}, {3, 8, 8}}));

TEST(SetupChoice, EasyNoiseStaysWithinNineEitherWay) {
  // The 10 scores 28 and no other card more than 9, so a noise of at most 9 either way can
  // never push the 10 out of the top three, yet the rest of the choice varies.
  SeatView v = turn_view(cards_of({10, 4, 5, 6, 7, 9}), ai::EASY);
  v.phase = Phase::setup;
  v.actor = -1;
  me(v).locked = false;
  std::set<std::vector<int>> seen;
  for (std::int64_t nonce = 0; nonce < 300; ++nonce) {
    auto c = ai::decide(v, nonce);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->cards.size(), 3u);
    EXPECT_EQ(rules::rank(c->cards[0]), 10) << nonce;  // 19 at worst beats 18 at best
    EXPECT_EQ(ai::decide(v, nonce), c);
    seen.insert(ranks_of(c->cards));
  }
  EXPECT_GT(seen.size(), 5u);
}

TEST(SetupChoice, LockedSeatDoesNothing) {
  SeatView v = turn_view(cards_of({10, 4, 5}), ai::NORMAL);
  v.phase = Phase::setup;
  v.actor = -1;
  EXPECT_FALSE(ai::decide(v, 1));
}

// ---- Turn from the hand ----------------------------------------------------------------------

TEST(TurnScores, PairOfFivesBeatsSingleFiveAndNine) {
  SeatView v = turn_view(cards_of({5, 5, 9}));
  set_pile(v, {card(4, 1), card(4, 2)}, 4);
  auto t = ai::turn_candidates(v);
  ASSERT_TRUE(t.take);
  EXPECT_DOUBLE_EQ(t.take->score, -110 - 7 * 2);
  ASSERT_EQ(t.plays.size(), 3u);
  EXPECT_EQ(t.plays[0].cards.size(), 1u);
  EXPECT_DOUBLE_EQ(t.plays[0].score, 1);
  EXPECT_EQ(t.plays[1].cards.size(), 2u);
  EXPECT_DOUBLE_EQ(t.plays[1].score, 7);
  EXPECT_EQ(t.plays[2].rank, 9);
  EXPECT_DOUBLE_EQ(t.plays[2].score, -3);

  // B is 2 here (revision 20), less than the 6 points between the pair and anything else.
  for (std::int64_t nonce = 0; nonce < 200; ++nonce) {
    auto c = ai::decide(v, nonce);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->kind, Kind::play);
    EXPECT_EQ(ranks_of(c->cards), (std::vector<int>{5, 5}));
    EXPECT_TRUE(c->extra.empty());
  }
}

TEST(TurnScores, LateInTheMatchTheNoiseCanOverturnThePair) {
  SeatView v = turn_view(cards_of({5, 5, 9}));
  set_pile(v, {card(4, 1)}, 4);
  v.rev = 200;  // B = 30.4
  std::set<std::vector<int>> seen;
  for (std::int64_t nonce = 0; nonce < 200; ++nonce)
    seen.insert(ranks_of(ai::decide(v, nonce)->cards));
  EXPECT_EQ(seen.size(), 3u);
}

TEST(TurnScores, TwoAndTenAloneLegal) {
  // On a 9 only the 2 and the 10 are legal; the 4 and the 5 are skipped without a score.
  SeatView v = turn_view(cards_of({4, 2, 5, 10}));
  set_pile(v, {card(9, 1)}, 9);
  auto t = ai::turn_candidates(v);
  ASSERT_EQ(t.plays.size(), 2u);
  EXPECT_EQ(t.plays[0].rank, 2);
  EXPECT_DOUBLE_EQ(t.plays[0].score, -18);
  EXPECT_EQ(t.plays[1].rank, 10);
  EXPECT_DOUBLE_EQ(t.plays[1].score, -17);  // its burn keeps the turn: +6

  v.stock = 0;
  t = ai::turn_candidates(v);
  ASSERT_EQ(t.plays.size(), 2u);
  EXPECT_DOUBLE_EQ(t.plays[1].score, -9);  // +14 with an empty stock
}

TEST(TurnScores, NoLegalHandPlayTakesThePile) {
  SeatView v = turn_view(cards_of({4, 5, 6}));
  set_pile(v, {card(9, 1), card(12, 2)}, 12);
  auto t = ai::turn_candidates(v);
  EXPECT_TRUE(t.plays.empty());
  auto c = ai::decide(v, 7);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->kind, Kind::take);
  EXPECT_TRUE(c->cards.empty());
}

TEST(TurnScores, LastCardsCarryMatchingFaceUpCards) {
  // Stock empty, one 6 in hand, two 6s face up: the 6 alone, with one and with both.
  SeatView v = turn_view(cards_of({6}));
  v.stock = 0;
  me(v).up = {static_cast<std::int8_t>(card(6, 1)), static_cast<std::int8_t>(card(9)),
              static_cast<std::int8_t>(card(6, 2))};
  set_pile(v, {card(5, 1)}, 5);
  auto t = ai::turn_candidates(v);
  ASSERT_EQ(t.plays.size(), 3u);
  EXPECT_DOUBLE_EQ(t.plays[0].score, 0);
  EXPECT_DOUBLE_EQ(t.plays[1].score, 6);
  EXPECT_DOUBLE_EQ(t.plays[2].score, 12);
  auto c = ai::decide(v, 3);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->kind, Kind::play);
  EXPECT_EQ(c->cards.size(), 1u);
  EXPECT_EQ(c->extra, (CardList{card(6, 1), card(6, 2)}));  // slot order

  // With a card in the stock the face-up 6s stay where they are.
  v.stock = 1;
  EXPECT_EQ(ai::turn_candidates(v).plays.size(), 1u);
}

TEST(TurnScores, EightsThatComeBackRoundAndShortOpponents) {
  // Two seats: one 8 skips the other seat and returns the turn ((1 + 1) % 2 == 0), so it
  // retains; an opponent with 3 cards left adds 9 to a 7, 8, Q, K or A.
  SeatView v = turn_view(cards_of({8, 8, 7}));
  auto t = ai::turn_candidates(v);
  ASSERT_EQ(t.plays.size(), 3u);
  EXPECT_DOUBLE_EQ(t.plays[0].score, 6 - 8 + 6);  // one 8: retains
  EXPECT_DOUBLE_EQ(t.plays[1].score, 12 - 8);     // two 8s: (2 + 1) % 2 != 0
  EXPECT_DOUBLE_EQ(t.plays[2].score, 6 - 7);

  v.players[1].count = 0;
  v.players[1].up = {static_cast<std::int8_t>(card(14, 1)), -1, -1};
  v.players[1].down = {-2, -2, -1};  // 0 + 6 - 2 - 1 = 3 cards left
  t = ai::turn_candidates(v);
  EXPECT_DOUBLE_EQ(t.plays[0].score, 6 - 8 + 6 + 9);
  EXPECT_DOUBLE_EQ(t.plays[2].score, 6 - 7 + 9);
}

TEST(TurnScores, EasyReplacesTheFormula) {
  SeatView v = turn_view(cards_of({5, 5, 9}), ai::EASY);
  set_pile(v, {card(4, 1)}, 4);
  auto t = ai::turn_candidates(v);
  ASSERT_EQ(t.plays.size(), 3u);
  EXPECT_DOUBLE_EQ(t.plays[0].score, -0.6 * 5 + 2);
  EXPECT_DOUBLE_EQ(t.plays[1].score, -0.6 * 5 + 4);
  EXPECT_DOUBLE_EQ(t.plays[2].score, -0.6 * 9 + 2);
  // The pile is never taken while a play is legal: -110 - 7 is far below any Easy score.
  for (std::int64_t nonce = 0; nonce < 100; ++nonce)
    EXPECT_EQ(ai::decide(v, nonce)->kind, Kind::play);
}

// ---- Hard's extras -----------------------------------------------------------------------

// Seat 0 of two, Hard, holding 7, K, 3 on a single 5, its own face-up cards A, A, 9 and the
// opponent's table empty but for its face-down cards. Seen: 1 + 3 + 3 = 7 cards, 45 unseen.
SeatView hard_view() {
  SeatView v = turn_view(cards_of({7, 13, 3}), ai::HARD);
  me(v).up = {static_cast<std::int8_t>(card(14, 2)), static_cast<std::int8_t>(card(14, 3)),
              static_cast<std::int8_t>(card(9, 1))};
  v.players[1].count = 5;
  v.players[1].up = {-1, -1, -1};  // 5 + 6 - 3 = 8 cards left
  set_pile(v, {card(5, 1)}, 5);
  return v;
}

TEST(HardScores, BlockingEstimate) {
  SeatView v = hard_view();
  auto t = ai::turn_candidates(v);
  ASSERT_EQ(t.plays.size(), 3u);
  // The 7 leaves -7: 8, 9, J, Q, K, A cannot answer; unseen of them 4+3+4+4+3+2 = 20.
  EXPECT_NEAR(t.plays[0].score, (6 - 7) + 6.0 * 20 / 45 + 3, 1e-12);
  // The K leaves 13: 4 to 9, J and Q cannot answer: 4+3+4+3+4+3+4+4 = 29.
  EXPECT_NEAR(t.plays[1].score, (6 - 13) + 6.0 * 29 / 45 + 3, 1e-12);
  // The 3 is transparent and leaves 5: only the 4s cannot answer.
  EXPECT_NEAR(t.plays[2].score, (6 - 22) + 6.0 * 4 / 45 + 3, 1e-12);

  // Fewer than four cards left next door: the blocking weighs 28.
  v.players[1].count = 0;
  v.players[1].down = {-2, -1, -1};  // 1 card left
  t = ai::turn_candidates(v);
  EXPECT_NEAR(t.plays[0].score, (6 - 7) + 9 + 28.0 * 20 / 45 + 3, 1e-12);
}

TEST(HardScores, FourOfAKindKeepsTheLimitOfItsRank) {
  // A fourth 9 on three 9s burns, yet the estimate takes the limit a 9 leaves (9), not 0.
  SeatView v = hard_view();
  me(v).hand = cards_of({9});
  me(v).hand.set(0, card(9, 3));
  me(v).count = 1;
  me(v).up = {-1, -1, -1};
  set_pile(v, {card(9, 0), card(9, 1), card(9, 2)}, 9);
  auto t = ai::turn_candidates(v);
  ASSERT_EQ(t.plays.size(), 1u);
  // Seen: 3 + 1 = 4 cards, all 9s; unseen 48. Not answering a 9: 4 to 8 (5 ranks x 4).
  const double blocked = 20.0 / 48;
  const double expected = (6 - 9) + 6 /*retain, stock*/ + blocked * 6 + 3 + 0.85 * 3;
  EXPECT_NEAR(t.plays[0].score, expected, 1e-12);
}

TEST(HardScores, EmptyStockBonusCountsHandCardsOnly) {
  // One 10 in hand and a 10 face up, stock empty: the 10 alone and the 10 with its face-up
  // partner both have n = 1 = the hand count, so both earn the +20.
  SeatView v = hard_view();
  v.stock = 0;
  me(v).hand = CardList{card(10, 0)};
  me(v).count = 1;
  me(v).up = {static_cast<std::int8_t>(card(10, 1)), -1, -1};
  auto t = ai::turn_candidates(v);
  ASSERT_EQ(t.plays.size(), 2u);
  // Seen: pile 1, hand 1, face-up 1 = 3; unseen 49; a 10 leaves 0, which everything answers.
  const double pile_bonus = 0.85 * 1;
  EXPECT_NEAR(t.plays[0].score, (6 - 29) + 14 + 3 + pile_bonus + 20, 1e-12);
  EXPECT_NEAR(t.plays[1].score, (12 - 29) + 14 + 6 + pile_bonus + 20, 1e-12);
}

TEST(HardScores, TakesALoneTwoRatherThanSpendCards) {
  SeatView v = hard_view();
  set_pile(v, {card(2, 1)}, 0);
  auto t = ai::turn_candidates(v);
  ASSERT_TRUE(t.take);
  EXPECT_DOUBLE_EQ(t.take->score, -8);

  // Not with a short opponent, a third card on the pile, a hand of two, or at Normal.
  SeatView short_next = v;
  short_next.players[1].count = 0;
  short_next.players[1].down = {-2, -2, -2};  // 3 left
  SeatView big_pile = v;
  set_pile(big_pile, {card(6), card(6, 1), card(2, 1)}, 0);
  SeatView two_cards = v;
  me(two_cards).hand = cards_of({7, 13});
  me(two_cards).count = 2;
  SeatView normal = v;
  normal.skill = ai::NORMAL;
  for (const SeatView* w : {&short_next, &big_pile, &two_cards, &normal}) {
    auto tw = ai::turn_candidates(*w);
    ASSERT_TRUE(tw.take);
    EXPECT_DOUBLE_EQ(tw.take->score, -110.0 - 7.0 * static_cast<double>(w->pile.size()));
  }
}

// ---- Table cards -----------------------------------------------------------------------------

TEST(TableCards, FaceUpCardsAreAllScored) {
  SeatView v = turn_view({});
  me(v).count = 0;
  v.stock = 0;
  me(v).up = {static_cast<std::int8_t>(card(9)), static_cast<std::int8_t>(card(4)),
              static_cast<std::int8_t>(card(12))};
  set_pile(v, {card(11, 1)}, 11);
  auto t = ai::turn_candidates(v);
  EXPECT_FALSE(t.take);  // no take from the face-up zone
  ASSERT_EQ(t.plays.size(), 3u);
  EXPECT_DOUBLE_EQ(t.plays[0].score, -209);
  EXPECT_DOUBLE_EQ(t.plays[1].score, -204);
  EXPECT_TRUE(t.plays[2].legal);
  for (std::int64_t nonce = 0; nonce < 50; ++nonce) {
    auto c = ai::decide(v, nonce);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->kind, Kind::up);
    EXPECT_EQ(c->slot, 2);
  }
  // Without the Q the lowest illegal card is turned (and will be picked up with the pile).
  me(v).up[2] = -1;
  auto c = ai::decide(v, 1);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->kind, Kind::up);
  EXPECT_EQ(c->slot, 1);
}

TEST(TableCards, FaceDownSlotIsDrawnAmongThePresent) {
  SeatView v = turn_view({});
  me(v).count = 0;
  v.stock = 0;
  me(v).down = {-1, -2, -2};
  std::set<int> slots;
  for (std::int64_t nonce = 0; nonce < 100; ++nonce) {
    auto c = ai::decide(v, nonce);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->kind, Kind::down);
    EXPECT_TRUE(c->cards.empty());
    slots.insert(c->slot);
  }
  EXPECT_EQ(slots, (std::set<int>{1, 2}));
}

TEST(TableCards, NotOnTurnOrSafeDoesNothing) {
  SeatView v = turn_view(cards_of({5}));
  v.actor = 1;
  EXPECT_FALSE(ai::decide(v, 1));
  v.phase = Phase::finished;
  v.actor = -1;
  EXPECT_FALSE(ai::decide(v, 1));
}

// ---- Jump-ins --------------------------------------------------------------------------------

SeatView window_view(WindowType type, int rank, int skill, int pile_size) {
  SeatView v = turn_view(cards_of({rank, rank, 13, 14}), skill);
  v.phase = Phase::interrupt;
  v.actor = -1;
  v.rev = 31;
  // A queen under up to two cards of the window's rank.
  CardList pile;
  if (pile_size > 2) pile.push_back(card(12, 2));
  for (int i = 0; i < pile_size && i < 2; ++i) pile.push_back(card(rank, 2 + i));
  v.pile = pile;
  WindowView w;
  w.id = 30;
  w.type = type;
  w.rank = rank;
  w.need = 4 - rules::run(pile);
  w.cards = SmallCards{card(rank, 0), card(rank, 1)};
  v.window = w;
  return v;
}

struct JumpCase {
  int skill;
  WindowType type;
  int rank;
  int pile_size;
  bool bids;
};

class Jump : public ::testing::TestWithParam<JumpCase> {};

TEST_P(Jump, HardKeepsTwosAndThreesOffASmallPile) {
  const JumpCase& k = GetParam();
  SeatView v = window_view(k.type, k.rank, k.skill, k.pile_size);
  auto c = ai::decide(v, 5);
  ASSERT_EQ(c.has_value(), k.bids);
  if (c) {
    EXPECT_EQ(c->kind, Kind::jump);
    EXPECT_EQ(c->window, 30);
    EXPECT_EQ(c->rev, 31);
    EXPECT_EQ(c->cards, CardList(v.window->cards));
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, Jump,
                         ::testing::Values(JumpCase{ai::HARD, WindowType::complete, 3, 2, false},
                                           JumpCase{ai::HARD, WindowType::complete, 2, 2, false},
                                           JumpCase{ai::HARD, WindowType::complete, 9, 2, true},
                                           JumpCase{ai::HARD, WindowType::complete, 3, 3, true},
                                           JumpCase{ai::HARD, WindowType::drawn, 3, 2, true},
                                           JumpCase{ai::NORMAL, WindowType::complete, 3, 2, true}));

TEST(Jump, HardBidsWhenTheBidIsItsWholeHand) {
  SeatView v = window_view(WindowType::complete, 3, ai::HARD, 2);
  me(v).hand = CardList{card(3, 0), card(3, 1)};
  me(v).count = 2;
  EXPECT_TRUE(ai::decide(v, 5));
}

TEST(Jump, NothingToThrowInMeansNoBid) {
  for (int skill : {ai::EASY, ai::NORMAL, ai::HARD}) {
    SeatView v = window_view(WindowType::complete, 9, skill, 2);
    v.window->cards.clear();
    EXPECT_FALSE(ai::decide(v, 5));
  }
}

TEST(Jump, EasyLetsAboutTwentyEightPercentPass) {
  SeatView v = window_view(WindowType::complete, 9, ai::EASY, 2);
  SeatView n = window_view(WindowType::complete, 9, ai::NORMAL, 2);
  int declined = 0;
  const int tries = 4000;
  for (std::int64_t nonce = 0; nonce < tries; ++nonce) {
    auto c = ai::decide(v, nonce);
    if (!c) ++declined;
    EXPECT_EQ(ai::decide(v, nonce).has_value(), c.has_value());
    EXPECT_TRUE(ai::decide(n, nonce));
  }
  // 28 % of 4000 is 1120 with a standard deviation of about 28.
  EXPECT_NEAR(declined, 1120, 120);
}

// ---- Noise -----------------------------------------------------------------------------------

TEST(Noise, BoundByRevision) {
  const std::pair<std::int64_t, double> cases[] = {{0, 2},      {111, 2},  {112, 2.24},
                                                   {150, 14.4}, {262, 50}, {5000, 50}};
  for (auto [rev, b] : cases) EXPECT_NEAR(ai::noise_bound(rev), b, 1e-9) << rev;
}

TEST(Determinism, SameViewAndNonceSameCommand) {
  for (int skill : {ai::EASY, ai::NORMAL, ai::HARD}) {
    SeatView v = turn_view(cards_of({4, 6, 6, 9, 11, 14}), skill);
    set_pile(v, {card(4, 1)}, 4);
    v.rev = 180;
    std::set<int> first_ranks;
    for (std::int64_t nonce = -50; nonce < 50; ++nonce) {
      auto a = ai::decide(v, nonce);
      auto b = ai::decide(v, nonce);
      ASSERT_TRUE(a);
      EXPECT_EQ(a, b);
      first_ranks.insert(rules::rank(a->cards[0]));
    }
    EXPECT_GT(first_ranks.size(), 1u) << skill;  // the nonce does matter
  }
}

}  // namespace
