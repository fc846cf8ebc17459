/*
 * Checks the card rules as plain functions on small tables of inputs and expected results, with no
 * match being played. Cards are integer ids; rank and suit are derived from the id, and the other
 * rules work on ranks or on lists of ids. A limit is one signed number, and the value that
 * comparison leaves after a card is the kind of limit that legal takes for the next one. Lists run
 * from bottom to top, and negative entries stand for slots without a known card.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game_core/game.hpp"
#include "rules/v1.hpp"

namespace {

using rules::CardList;

// The cases fit rank = id / 4 + 2 and suit = id % 4: id 17 gives 4 + 2 = 6 and suit 1. RANKS is
// indexed by the rank itself, so index 1 is an empty filler.
TEST(Rank, IdsMapToRanksAceHigh) {
  struct Case {
    int card, rank;
  };
  for (Case c : {Case{0, 2}, Case{3, 2}, Case{4, 3}, Case{17, 6}, Case{51, 14}, Case{35, 10}})
    EXPECT_EQ(rules::rank(c.card), c.rank) << c.card;
  EXPECT_EQ(rules::suit(17), 1);
  EXPECT_EQ(rules::suit(51), 3);
  EXPECT_EQ(rules::RANKS[10], "10");
  EXPECT_EQ(rules::RANKS[14], "A");
  EXPECT_EQ(rules::RANKS[1], "");
}

// A positive limit is the lowest rank allowed, -7 means seven or lower, and 0 means no limit. An
// opening of 0 means that no opening rank is set.
struct LegalCase {
  int rank, limit, opening;
  bool legal;
};

class Legal : public testing::TestWithParam<LegalCase> {};

TEST_P(Legal, Decides) {
  const LegalCase c = GetParam();
  EXPECT_EQ(rules::legal(c.rank, c.limit, c.opening), c.legal)
      << "rank " << c.rank << " limit " << c.limit << " opening " << c.opening;
}

// Ranks 2, 3 and 10 pass a limit of 14 that stops a 13, but an opening rank of 5 stops them too.
INSTANTIATE_TEST_SUITE_P(Table, Legal,
                         testing::Values(LegalCase{6, 6, 0, true}, LegalCase{5, 6, 0, false},
                                         LegalCase{2, 14, 0, true}, LegalCase{3, 14, 0, true},
                                         LegalCase{10, 14, 0, true}, LegalCase{13, 14, 0, false},
                                         LegalCase{9, -7, 0, false}, LegalCase{8, -7, 0, false},
                                         LegalCase{7, -7, 0, true}, LegalCase{4, -7, 0, true},
                                         LegalCase{3, -7, 0, true}, LegalCase{10, -7, 0, true},
                                         // The opening rank admits itself only, whatever the limit.
                                         LegalCase{5, 0, 5, true}, LegalCase{5, 14, 5, true},
                                         LegalCase{2, 0, 5, false}, LegalCase{3, 0, 5, false},
                                         LegalCase{10, 0, 5, false}, LegalCase{6, 0, 5, false}));

TEST(Legal, LimitZeroAdmitsEveryRank) {
  for (int r = 2; r <= 14; ++r) EXPECT_TRUE(rules::legal(r, 0)) << r;
}

TEST(Comparison, LimitLeftByEachRank) {
  struct Case {
    int rank, previous, left;
  };
  // A 3 leaves the previous limit as it was, 2 and 10 clear it to 0, 7 leaves -7, and the other
  // ranks here leave themselves.
  for (Case c : {Case{3, -7, -7}, Case{3, 0, 0}, Case{3, 12, 12}, Case{2, 14, 0}, Case{8, 5, 8},
                 Case{7, 12, -7}, Case{10, 9, 0}, Case{14, 0, 14}, Case{4, -7, 4}})
    EXPECT_EQ(rules::comparison(c.rank, c.previous), c.left)
        << "rank " << c.rank << " on " << c.previous;
}

TEST(Run, CountsTopCardsOfTheTopRank) {
  EXPECT_EQ(rules::run(CardList{}), 0);
  // 9 below three 5s (ids 12..15 are the 5s, 28 is a 9).
  EXPECT_EQ(rules::run(CardList{28, 12, 13, 14}), 3);
  // The top is the end of the list: the 9 lies on two 5s here, so the run is 1.
  EXPECT_EQ(rules::run(CardList{12, 13, 28}), 1);
  EXPECT_EQ(rules::run(CardList{28, 12, 15}), 2);
  EXPECT_EQ(rules::run(std::vector<int>{12, 13, 14, 15}), 4);
}

struct SourceCase {
  int count;
  game_core::Slots up, down;
  std::string_view zone;
};

// The hand comes first, then the face-up slots, then the face-down ones. In the slots -1 is empty
// and -2 is a card that is there but hidden, so a single -2 is enough for "down".
TEST(Source, ZoneFromAViewedPlayer) {
  for (const SourceCase& c : {SourceCase{0, {-1, 30, -1}, {-2, -2, -2}, "up"},
                              SourceCase{0, {-1, -1, -1}, {-1, -2, -1}, "down"},
                              SourceCase{0, {-1, -1, -1}, {-1, -1, -1}, "safe"},
                              SourceCase{2, {-1, -1, -1}, {-1, -1, -1}, "hand"},
                              SourceCase{1, {5, 6, 7}, {-2, -2, -2}, "hand"}}) {
    game_core::PlayerView p;
    p.count = c.count;
    p.up = c.up;
    p.down = c.down;
    EXPECT_EQ(rules::source(p), c.zone);
  }
}

// Ids 17 and 16 are both sixes and stay in list order, not id order; 20 is a seven. The input list
// is left unchanged.
TEST(Matching, KeepsCardsOfTheRankInOrderAndSkipsMarkers) {
  const CardList in{-1, 17, 16, -2, 20};
  EXPECT_EQ(rules::matching(in, 6), (CardList{17, 16}));
  EXPECT_EQ(in, (CardList{-1, 17, 16, -2, 20}));
  EXPECT_TRUE(rules::matching(in, 9).empty());
}

TEST(CardListType, EditsKeepOrderAndRespectCapacity) {
  CardList a{5, 9, 7};
  EXPECT_TRUE(a.remove(9));
  EXPECT_FALSE(a.remove(9));
  EXPECT_EQ(a, (CardList{5, 7}));
  rules::SmallCards small{1, 2, 3, 4};
  // A full list refuses the fifth card and reports it by the return value, keeping its size.
  EXPECT_FALSE(small.push_back(5));
  EXPECT_EQ(small.size(), 4u);
}

}  // namespace
