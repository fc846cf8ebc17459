// The set-up screen, a unit drawn from the kit and what it shows: the deal, the three slots
// the player fills from the hand, and the waiting table once the player's table is locked.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "game_core/game.hpp"
#include "presentation/kit/paint.hpp"

namespace presentation {

struct SetupView {
  const game_core::SeatView& view;   // the shown view, in its set-up phase
  const std::array<int, 3>& placed;  // the card in each slot, -1 for an empty one
  const std::vector<int>& chosen;    // the hand cards picked up
  const std::vector<int>& dragged;   // the cards under the finger: the drag draws those
  int drop_slot = -1;                // the slot a drag now over it would fill, -1 for none
  std::optional<double> deal;        // the deal's progress 0..1 while it is shown
  std::function<double(int)> rise;   // how far a hand card stands out of the row, in units
};

// The pause, help and settings buttons over the set-up and the table.
void top_buttons(Paint& kit);

void setup_screen(Paint& kit, const SetupView& s);

}  // namespace presentation
