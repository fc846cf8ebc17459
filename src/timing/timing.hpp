// The one source of the game's move and animation times. The local session sets each move's
// animation length from it, the table draws its flights in its time base, and the sound module
// lands its cues on the same impacts, so the three can never drift apart.
//
// Units: seconds, except the bot delays in milliseconds.
#pragma once

#include <span>

#include "game_core/game.hpp"

namespace timing {

// Seconds of each event's animation; a move's animation is the sum over its events.
inline constexpr double PLAY_DOWN = 0.48;  // a face-down card turned over and played
inline constexpr double PLAY = 0.23;       // a play from anywhere else
inline constexpr double BURN = 0.43;
inline constexpr double TAKE = 0.31;
inline constexpr double DRAW_FIRST = 0.16;  // a draw of one card ...
inline constexpr double DRAW_EACH = 0.055;  // ... and each further card
inline constexpr double SAFE = 0.22;
inline constexpr double SETUP = 0.18;

// Fast play runs every animation and every cue delay at this share of its time.
inline constexpr double FAST = 0.65;
// Reduced motion draws no animation: a move still holds the table for at most this long (so
// input and the bots wait for it as for any move) ...
inline constexpr double REDUCED_MOVE = 0.08;
// ... and the sounds of a move come closer together, at this share of their normal delays,
// instead of being cut at that length, so that they stay in their order.
inline constexpr double REDUCED_CUES = 0.12;

// The deal animation after a local start. Reduced motion shows no deal at all, whatever the
// fast-play setting.
inline constexpr double DEAL = 0.92;
inline constexpr double FAST_DEAL = 0.59;
// The deal of an online match runs at one pace, since every seat sees it at once; reduced
// motion shows none.
inline constexpr double ONLINE_DEAL = 0.8;

// A bot acts this long after the last move's animation has ended.
inline constexpr double BOT_DELAY_MS = 560.0;
inline constexpr double FAST_BOT_DELAY_MS = 145.0;

// The two settings that change the pace of a match.
struct Pace {
  bool fast = false;
  bool reduced = false;
};

// Animation seconds of one event (0 for "skip", "finish" and "deal").
double event_seconds(const game_core::Event& e);
// When the cards of a move's first event reach the pile, in unscaled seconds: the flight of
// its play, 0 when the move does not start with a play.
double impact_seconds(std::span<const game_core::Event> events);
// The animation length of a move: the events' sum, scaled for fast play, then cut for
// reduced motion.
double move_seconds(std::span<const game_core::Event> events, Pace pace);
double deal_seconds(Pace pace);
double bot_delay_ms(Pace pace);
// The share of its normal delay at which a sound cue of a move plays.
double cue_scale(Pace pace);
// Elapsed animation time turned back into the unscaled base the event times are given in.
double unscaled(double elapsed, Pace pace);

}  // namespace timing
