/*
 * Checks the practice steps directly against the rules engine's results, with no screen involved.
 * The tests first examine the state position_at gives for a step, then pass a step and a slot to
 * attempt and read the error, events and state it returns. Steps and slots count from zero in the
 * calls, while the failure messages print steps from one.
 */
#include "game_session/tutorial.hpp"

#include <gtest/gtest.h>

using game_core::EventType;
using game_core::Zone;
using game_session::attempt;
using game_session::position_at;
using game_session::refused_by_step;
using game_session::STEPS;

namespace {
// Matches the type anywhere in the list, so it proves neither order nor count; checks that depend
// on order index the events directly.
bool has_event(const game_core::ApplyResult& r, EventType t) {
  for (const auto& e : r.events)
    if (e.type == t) return true;
  return false;
}
}  // namespace

TEST(Tutorial, EveryPositionIsAWholeDeckOnSeatZerosTurn) {
  for (int i = 0; i < game_session::STEP_COUNT; ++i) {
    auto s = position_at(i);
    // The position must survive the engine's own strict check of a match record.
    game_core::MatchState back;
    std::string why;
    ASSERT_TRUE(game_core::from_value(game_core::to_value(s), &back, &why)) << i << ": " << why;
    EXPECT_EQ(s.phase, game_core::Phase::turn);
    EXPECT_EQ(s.actor, 0);
    EXPECT_EQ(s.rev, 0);
    EXPECT_EQ(s.opening, 0);
    EXPECT_TRUE(s.stock.empty());
    // Seats 1 and 2 hold the same single card in every step, so a step's own cards must leave 50
    // and 51 free.
    EXPECT_EQ(s.players[1].hand, (game_core::CardList{51}));
    EXPECT_EQ(s.players[2].hand, (game_core::CardList{50}));
  }
  EXPECT_EQ(position_at(0).limit, 6);
  EXPECT_EQ(position_at(1).limit, 14);  // an ace on top
  EXPECT_EQ(position_at(2).limit, -7);  // a 7 on top
  EXPECT_EQ(position_at(8).players[0].down, (game_core::Slots{20, 13, 26}));
  EXPECT_EQ(position_at(7).players[0].up, (game_core::Slots{12, 28, 16}));
  EXPECT_EQ(position_at(0).players[0].down, (game_core::Slots{37, 38, 39}));
}

TEST(Tutorial, ExpectedCardSucceedsAndOthersAreRefusedByTheStep) {
  for (int i = 0; i < game_session::STEP_COUNT; ++i) {
    const auto& step = STEPS[static_cast<std::size_t>(i)];
    for (int j = 0; j < 3; ++j) {
      auto r = attempt(i, j);
      // An expected card of -1 means that any of the three slots answers the step.
      bool expected =
          step.expected == -1 || step.cards[static_cast<std::size_t>(j)] == step.expected;
      if (expected) {
        EXPECT_EQ(r.error, "") << "step " << i + 1 << " slot " << j;
        EXPECT_FALSE(r.events.empty()) << "step " << i + 1 << " slot " << j;
      } else {
        EXPECT_TRUE(refused_by_step(r)) << "step " << i + 1 << " slot " << j;
      }
    }
  }
  // Step 3: the 10 and the 7 would be legal in a match, yet only the 3 answers the step.
  EXPECT_TRUE(refused_by_step(attempt(2, 0)));
  EXPECT_TRUE(refused_by_step(attempt(2, 1)));
  // A step below the first and a slot past the last (valid slots are 0 to 2) come back as ordinary
  // refusals.
  EXPECT_TRUE(refused_by_step(attempt(-1, 0)));
  EXPECT_TRUE(refused_by_step(attempt(0, 3)));
}

TEST(Tutorial, OutcomesAreTheEnginesOwn) {
  EXPECT_TRUE(has_event(attempt(4, 0), EventType::skip));  // the 8 skips seat 1
  EXPECT_TRUE(has_event(attempt(5, 2), EventType::burn));  // the 10 burns
  EXPECT_TRUE(has_event(attempt(6, 0), EventType::burn));  // the fourth 5 burns
  EXPECT_EQ(attempt(5, 2).state.actor, 0);                 // and seat 0 plays again
  for (int j = 0; j < 3; ++j) {
    auto r = attempt(8, j);
    // Stops here on a shorter list, since the first event is indexed next.
    ASSERT_GE(r.events.size(), 2u);
    EXPECT_EQ(r.events[0].type, EventType::play);
    EXPECT_EQ(r.events[0].source, Zone::down);
    EXPECT_EQ(r.events[0].cards[0], STEPS[8].cards[static_cast<std::size_t>(j)]);
    EXPECT_TRUE(has_event(r, EventType::take));
    // The turned card does not stay on the pile: the take brings it into seat 0's hand.
    EXPECT_TRUE(r.state.players[0].hand.contains(STEPS[8].cards[static_cast<std::size_t>(j)]));
  }
  auto up = attempt(7, 1);
  ASSERT_FALSE(up.events.empty());
  EXPECT_EQ(up.events[0].source, Zone::up);
}
