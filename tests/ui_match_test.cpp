// Whole local matches played through pointer input only: taps on drawn controls and swipes,
// from the home screen's quick play to the result screen.
#include <algorithm>

#include "rules/v1.hpp"
#include "ui_driver.hpp"

namespace ui_test {
namespace {

using game_core::Phase;

struct MatchCase {
  int players;
  bool jumps;
  std::uint32_t seed;
  int width = 1440;
};

class UiMatch : public ::testing::TestWithParam<MatchCase> {};

// One decision of the player; false when nothing could be done this frame.
struct Tally {
  int jumps = 0, takes = 0, swipes = 0, taps = 0, table = 0;
};

bool act(UiDriver& d, int& turn_no, Tally& n) {
  auto& s = d.screen;
  const auto& v = s.table.shown;
  const auto& me = v.players[0];
  if (v.phase == Phase::setup) {
    if (me.locked || s.table.motion() > 0) return false;
    // The three highest cards, by a tap on the card and a tap on the slot; the last one
    // is dragged into its slot.
    std::vector<int> hand(me.hand.begin(), me.hand.end());
    std::sort(hand.begin(), hand.end());
    for (int i = 0; i < 3; ++i) {
      const std::string card = "card/" + std::to_string(hand[static_cast<std::size_t>(5 - i)]);
      if (i < 2) {
        EXPECT_TRUE(d.tap(card));
        EXPECT_TRUE(d.tap("slot/" + std::to_string(i)));
      } else {
        auto from = d.spot(card);
        auto to = d.spot("slot/2");
        EXPECT_TRUE(from && to);
        d.drag(card, *to - *from);
      }
    }
    EXPECT_TRUE(d.shows("Confirm   3/3"));
    return d.tap("confirm");
  }
  if (s.table.can_jump()) {
    ++n.jumps;
    return d.tap("play");
  }
  if (!s.table.is_turn()) return false;
  ++turn_no;
  if (!me.hand.empty()) {
    if (s.table.hand_blocked()) {
      EXPECT_TRUE(d.shows("No play • Take the pile"));
      ++n.takes;
      return d.tap("take");
    }
    std::vector<int> hand(me.hand.begin(), me.hand.end());
    std::sort(hand.begin(), hand.end());
    const int pick = lowest_playable(v);
    EXPECT_GE(pick, 0);
    if (!reveal(d, pick)) return false;
    const std::string id = "card/" + std::to_string(pick);
    if (turn_no % 3 == 0) {
      // Thrown: a swipe straight up from the card onto the pile.
      auto from = d.spot(id);
      ++n.swipes;
      return d.drag(id, Vec2{0, 328 - from->y});
    }
    ++n.taps;
    if (!d.tap(id)) return false;
    // Equal ranks go along, as a player would add them.
    for (int c : hand)
      if (c != pick && rules::rank(c) == rules::rank(pick) &&
          d.visible("card/" + std::to_string(c)))
        d.tap("card/" + std::to_string(c));
    return d.tap("play");
  }
  const int place = table_place(v);
  if (place < 0) return false;
  ++n.table;
  if (!d.tap("table/" + std::to_string(place))) return false;
  return d.tap("play");
}

TEST_P(UiMatch, PlaysFromQuickToTheResult) {
  const MatchCase c = GetParam();
  UiDriver d({.seed = c.seed, .width = c.width});
  d.settings().players = c.players;
  d.settings().jumps = c.jumps;
  d.settings().fast = true;
  ASSERT_EQ(d.screen.screen, "home");
  ASSERT_TRUE(d.tap("quick"));
  ASSERT_EQ(d.screen.screen, "game");
  EXPECT_EQ(static_cast<int>(d.screen.table.shown.players.size()), c.players);
  EXPECT_EQ(d.screen.table.shown.rules,
            c.jumps ? game_core::Rules::israeli : game_core::Rules::classic);

  std::int64_t checked_rev = -1;
  int turn_no = 0, moves = 0, frames = 0;
  Tally n;
  while (d.screen.screen == "game" && frames < 200000) {
    if (act(d, turn_no, n)) ++moves;
    d.step(1.0 / 30);
    ++frames;
    if (d.screen.table.has_view && d.screen.table.shown.rev != checked_rev) {
      checked_rev = d.screen.table.shown.rev;
      auto saved = d.saved_view();
      ASSERT_TRUE(saved.has_value());
      ASSERT_EQ(*saved, d.screen.table.shown) << "rev " << checked_rev;
    }
  }
  ASSERT_EQ(d.screen.screen, "result");
  EXPECT_GT(moves, 4);
  // Every way of moving was used: taps, swipes and table cards (hand-empty endings).
  EXPECT_GT(n.taps, 0);
  EXPECT_GT(n.swipes, 0);
  EXPECT_GT(n.table, 0);
  RecordProperty("jumps", n.jumps);
  RecordProperty("takes", n.takes);
  EXPECT_EQ(d.screen.table.shown.phase, Phase::finished);
  EXPECT_GE(d.screen.table.shown.loser, 0);
  // The finished match is in the history.
  persistence::Store reloaded("/data/", d.files);
  EXPECT_EQ(reloaded.history.size(), 1u);
  // Home from the result forgets the saved match.
  ASSERT_TRUE(d.tap("home"));
  EXPECT_EQ(d.screen.screen, "home");
  EXPECT_FALSE(d.visible("resume"));
}

INSTANTIATE_TEST_SUITE_P(Seats, UiMatch,
                         ::testing::Values(MatchCase{2, false, 3}, MatchCase{3, false, 5},
                                           MatchCase{4, false, 8}, MatchCase{2, true, 13},
                                           MatchCase{3, true, 21}, MatchCase{4, true, 34},
                                           MatchCase{3, true, 56, 1930},
                                           MatchCase{4, false, 90, 1930}),
                         [](const auto& info) {
                           return std::to_string(info.param.players) +
                                  (info.param.jumps ? "_israeli_" : "_classic_") +
                                  std::to_string(info.param.width);
                         });

}  // namespace
}  // namespace ui_test
