// The tutorial: nine fixed practice steps, each one decision on a prepared table.
//
// A step's move is checked twice: first against the card the step expects, then by the real
// engine on a practice position built for the step, so the cards that move and the sounds
// that play are the engine's own outcome. Nothing here is saved anywhere.
#pragma once

#include <array>
#include <string_view>

#include "game_core/game.hpp"

namespace game_session {

struct Step {
  game_core::Zone zone;      // hand, up or down: where the three cards lie
  std::array<int, 3> cards;  // card ids by slot 0..2
  game_core::CardList pile;  // bottom to top
  int expected;              // the card that succeeds; -1 = any card
};
// The steps' texts (what to try, the rule the move showed) are localization::LESSONS.

inline constexpr int STEP_COUNT = 9;
extern const std::array<Step, STEP_COUNT> STEPS;

// The practice position of step i (0..8): seat 0 to act on the step's pile, no stock, no
// opening rank, revision 0. An index out of range gives the position of step 0.
game_core::MatchState position_at(int i);

// The engine's result for committing slot j (0..2) of step i; an empty result (no events,
// error "") when slot j does not hold the expected card or i/j are out of range.
game_core::ApplyResult attempt(int i, int j);

// True for the empty result of `attempt` (the card was not the one the step asks for).
inline bool refused_by_step(const game_core::ApplyResult& r) {
  return r.events.empty() && r.error.empty();
}

}  // namespace game_session
