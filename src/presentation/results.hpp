// The finishing order shown on the result screen.
#pragma once

#include <vector>

#include "game_core/game.hpp"

namespace presentation {

// The seats of a finished view in finishing order: the seats of `safe` in the order they
// became safe, then the loser. A view from outside that names a seat twice, names one out of
// range or leaves one out still gives every seat exactly once: repeats and strangers are
// dropped, and seats named nowhere follow the loser in seat order.
std::vector<int> finishing_order(const game_core::SeatView& view);

}  // namespace presentation
