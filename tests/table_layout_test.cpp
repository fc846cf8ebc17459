/*
 * Checks the pure functions that place cards and seats and those that decide what the player may
 * do, with no screen or input involved. The layout tests pass card ids, a width and a scroll
 * offset to hand_layout, which may change that offset, and compare the returned positions. The
 * seat tests do the same with seat_x. The turn and text tests build a small SeatView with
 * turn_view, alter one field at a time and ask again, so a changed answer points at that field.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "presentation/board_turn.hpp"
#include "presentation/kit/board_layout.hpp"

namespace presentation {
namespace {

using game_core::Phase;
using game_core::SeatView;

// Gives distinct odd ids from 51 down: cards(3) is 51, 49, 47. n may be at most 26, because a 27th
// id would be -1.
std::vector<int> cards(int n) {
  std::vector<int> out(static_cast<std::size_t>(n));
  // Ids given in reverse so the layout's own sorting is exercised.
  for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = 51 - 2 * i;
  return out;
}

struct PagingCase {
  double w;
  int n;
  bool paged;
  int shown;
};

// Each width is tried at the largest hand that fits and at one card more. At 1440 the eleventh
// card turns paging on and the visible count falls from 10 to 8.
TEST(HandLayout, PagesOnlyWhenTheHandDoesNotFit) {
  const PagingCase cases[] = {
      {1440, 10, false, 10},
      {1440, 11, true, 8},
      {1930, 18, false, 18},
      {1930, 19, true, 16},
  };
  for (const auto& c : cases) {
    int scroll = 0;
    HandLayout l = hand_layout(cards(c.n), c.w, scroll, nullptr);
    EXPECT_EQ(l.paged, c.paged) << c.w << " " << c.n;
    EXPECT_EQ(static_cast<int>(l.cards.size()), c.shown) << c.w << " " << c.n;
    EXPECT_EQ(l.capacity, c.shown) << c.w << " " << c.n;
    // Sorted left to right by id, symmetric about the centre.
    for (std::size_t i = 1; i < l.cards.size(); ++i) {
      EXPECT_LT(l.cards[i - 1].id, l.cards[i].id);
      EXPECT_LT(l.cards[i - 1].x, l.cards[i].x);
    }
    // The outer two x values sum to the width only when the row is centred: each lies equally far
    // from w / 2.
    EXPECT_NEAR(l.cards.front().x + l.cards.back().x, c.w, 1e-9);
    EXPECT_NEAR(l.cards.front().angle, -l.cards.back().angle, 1e-12);
  }
}

TEST(HandLayout, StepsShrinkToFitTheArea) {
  int scroll = 0;
  auto three = hand_layout(cards(3), 1440, scroll, nullptr);
  EXPECT_NEAR(three.cards[1].x - three.cards[0].x, 158, 1e-9);
  auto ten = hand_layout(cards(10), 1440, scroll, nullptr);
  // Nine gaps of 55 span 495 units.
  EXPECT_NEAR(ten.cards[1].x - ten.cards[0].x, 55, 1e-9);
  auto paged = hand_layout(cards(11), 1440, scroll, nullptr);
  // Only 8 of the 11 cards are laid out, so 7 gaps share 391 units, 104 fewer than the unpaged ten
  // cards span.
  EXPECT_NEAR(paged.cards[1].x - paged.cards[0].x, 391.0 / 7, 1e-9);
}

TEST(HandLayout, ClampsScrollAndStoresTheClamp) {
  int scroll = 99;
  auto l = hand_layout(cards(11), 1440, scroll, nullptr);
  // The last valid offset is hand size minus capacity, 11 - 8 = 3. It is written back through the
  // argument, so the caller's scroll cannot stay out of range.
  EXPECT_EQ(scroll, 3);
  std::vector<int> sorted = cards(11);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(l.cards.front().id, sorted[3]);
  EXPECT_EQ(l.cards.back().id, sorted[10]);
  scroll = -4;
  hand_layout(cards(11), 1440, scroll, nullptr);
  EXPECT_EQ(scroll, 0);
  scroll = 5;
  hand_layout(cards(10), 1440, scroll, nullptr);
  // A hand that fits has nothing to scroll, so an offset left from a longer hand returns to 0.
  EXPECT_EQ(scroll, 0);
}

TEST(HandLayout, SingleCardSitsAtTheCentreMinusItsLift) {
  int scroll = 0;
  auto l = hand_layout({12}, 1440, scroll, [](int id) { return id == 12 ? 20.0 : 0.0; });
  ASSERT_EQ(l.cards.size(), 1u);
  EXPECT_EQ(l.cards[0].x, 720);
  // The lift is subtracted because y grows downwards: 670 - 20 = 650.
  EXPECT_EQ(l.cards[0].y, 650);
  EXPECT_EQ(l.cards[0].angle, 0);
}

TEST(SeatX, SpacingDependsOnOpponentCountAndWidth) {
  EXPECT_EQ(seat_x(1, 2, 1440), 720);
  // The offset is 0.21 of the width, 0.21 * 1440 = 302.4. At 1930 that would be 405.3, and the
  // expected value is held at 330.
  EXPECT_NEAR(seat_x(1, 3, 1440), 720 - 302.4, 1e-9);
  EXPECT_NEAR(seat_x(2, 3, 1440), 720 + 302.4, 1e-9);
  EXPECT_NEAR(seat_x(1, 3, 1930), 965 - 330, 1e-9);
  // 346 is the most the right-hand plate allows: 720 - 136 (half a plate) - 24 (gap) - 44 (half
  // the button) - 170. At 1600 the same sum gives 426, so the usual 408 fits.
  EXPECT_NEAR(seat_x(1, 4, 1440), 720 - 346, 1e-9);  // held clear of the help button
  EXPECT_NEAR(seat_x(1, 4, 1600), 800 - 408, 1e-9);
  EXPECT_EQ(seat_x(2, 4, 1440), 720);
  EXPECT_NEAR(seat_x(3, 4, 1930), 965 + 408, 1e-9);
}

TEST(SeatX, OuterPlatesStayClearOfTheTopButtonsAtEveryWidth) {
  // A plate is 272 wide; the help button (88 wide) stands at w - 170, the pause button at 78.
  for (double w = 1440; w <= 1930; w += 10) {
    // Seat 0 is the player, so opponents run from 1 to seats - 1. With two seats, both bounds test
    // the same plate.
    for (int seats = 2; seats <= 4; ++seats) {
      const double right = seat_x(seats - 1, seats, w) + 136;
      const double left = seat_x(1, seats, w) - 136;
      EXPECT_GE(w - 170 - 44 - right, 24) << w << " " << seats;
      EXPECT_GE(left - (78 + 44), 24) << w << " " << seats;
    }
  }
}

// A seat-0 view of a three-seat match in phase "turn" with seat 0 to act.
SeatView turn_view(std::vector<int> hand, int limit = 0, int opening = 0, int stock = 10) {
  SeatView v;
  v.phase = Phase::turn;
  v.actor = 0;
  v.limit = limit;
  v.opening = opening;
  v.stock = stock;
  game_core::PlayerView me;
  for (int c : hand) me.hand.push_back(c);
  me.count = static_cast<int>(hand.size());
  v.players.push_back(me);
  v.players.push_back({});
  v.players.push_back({});
  return v;
}

TEST(TurnTests, TurnNeedsPhaseActorStillnessAndNothingPending) {
  SeatView v = turn_view({20});
  EXPECT_TRUE(is_turn(v, 0, false));
  EXPECT_FALSE(is_turn(v, 0.1, false));
  EXPECT_FALSE(is_turn(v, 0, true));
  v.actor = 1;
  EXPECT_FALSE(is_turn(v, 0, false));
  v.actor = 0;
  v.phase = Phase::interrupt;
  EXPECT_FALSE(is_turn(v, 0, false));
}

TEST(TurnTests, JumpNeedsOfferedCards) {
  SeatView v = turn_view({20, 21});
  v.phase = Phase::interrupt;
  v.actor = 1;
  game_core::WindowView win;
  v.window = win;
  EXPECT_FALSE(can_jump(v, 0, false));
  // The window was copied into the view, so the card must be added through v.window; a change to
  // win would not reach it.
  v.window->cards.push_back(21);
  EXPECT_TRUE(can_jump(v, 0, false));
  EXPECT_FALSE(can_jump(v, 0.2, false));
  EXPECT_FALSE(can_jump(v, 0, true));
}

TEST(TurnTests, BridgeOnlyWhenTheWholeHandIsChosenWithAnEmptyStock) {
  SeatView v = turn_view({20, 21}, 0, 0, 0);
  // Ids 20 and 21 are the whole hand; leaving one out, choosing none or having one card in stock
  // each refuses the bridge.
  EXPECT_TRUE(can_bridge(v, 0, false, {20, 21}));
  EXPECT_FALSE(can_bridge(v, 0, false, {20}));
  EXPECT_FALSE(can_bridge(v, 0, false, {}));
  v.stock = 1;
  EXPECT_FALSE(can_bridge(v, 0, false, {20, 21}));
}

TEST(TurnTests, BlockedWhenNoHandCardIsLegal) {
  // Limit Q (12): a 4 (id 8) and a 9 (id 28) cannot be played, a 2 (id 0) always can.
  EXPECT_TRUE(hand_blocked(turn_view({8, 28}, 12), 0, false));
  EXPECT_FALSE(hand_blocked(turn_view({8, 28, 0}, 12), 0, false));
  // During an opening even a 2 is refused.
  EXPECT_TRUE(hand_blocked(turn_view({0, 8}, 0, 5), 0, false));
  // An empty hand has no legal card either, yet it does not count as blocked.
  EXPECT_FALSE(hand_blocked(turn_view({}, 12), 0, false));
  SeatView other = turn_view({8}, 12);
  // This hand has no legal card at limit 12, so only the change of actor makes the answer false.
  other.actor = 1;
  EXPECT_FALSE(hand_blocked(other, 0, false));
}

// A positive limit is a minimum rank, a negative one a maximum and 0 no limit. An opening rank
// comes before the limit: {9, 4} asks for the 4, not for 9 or higher.
TEST(TargetText, FirstMatchingRequirementInBothLanguages) {
  localization::Copy en, he;
  he.hebrew = true;
  struct {
    int limit, opening;
    const char* en;
    const char* he;
  } cases[] = {
      {12, 0, "Q or higher", "Q ומעלה"}, {-7, 0, "7 or lower", "7 ומטה"},
      {0, 0, "Any card", "כל קלף"},      {9, 4, "Open with 4", "פותחים עם 4"},
      {14, 0, "A or higher", "A ומעלה"},
  };
  for (const auto& c : cases) {
    SeatView v = turn_view({}, c.limit, c.opening);
    EXPECT_EQ(target_text(v, en), c.en);
    EXPECT_EQ(target_text(v, he), c.he);
  }
}

}  // namespace
}  // namespace presentation
