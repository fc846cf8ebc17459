// What the player may do right now, read from the shown seat-0 view. Every part of the table
// (hand marks, buttons, taps, drags) asks these same tests, so they can never disagree.
//
// motion: seconds of move animation still to run; pending: an online request is in flight.
#pragma once

#include <string>
#include <vector>

#include "game_core/game.hpp"
#include "localization/copy.hpp"

namespace presentation {

// An ordinary turn of seat 0 with nothing moving and nothing in flight.
bool is_turn(const game_core::SeatView& v, double motion, bool pending);
// A jump-in window that offers seat 0 at least one card, with nothing moving or in flight.
bool can_jump(const game_core::SeatView& v, double motion, bool pending);
// Face-up cards may join the selection: the whole hand is chosen and the stock is empty.
bool can_bridge(const game_core::SeatView& v, double motion, bool pending,
                const std::vector<int>& chosen);
// Seat 0's turn with a non-empty hand of which no card may be played.
bool hand_blocked(const game_core::SeatView& v, double motion, bool pending);

// Whether a card may be played on the view's limit and opening.
bool playable(const game_core::SeatView& v, int card);

// The requirement for the next play ("Q or higher", "Open with 4", ...).
std::string target_text(const game_core::SeatView& v, const localization::Copy& lang);

// Seat 0's zone: "hand", "up", "down" or "safe"; "safe" without players.
std::string_view own_source(const game_core::SeatView& v);

}  // namespace presentation
