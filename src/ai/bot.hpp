// Bots: what a computer-controlled seat does, decided from that seat's view alone.
//
// `decide` is a pure function of (view, nonce): it keeps no state, and every random draw
// comes from an `ai::Random` seeded with the nonce (see random.hpp), drawn in a fixed order:
//   setup      Easy only: one real in [-9, 9) per hand card, in hand order;
//   interrupt  Easy only: one real in [0, 1), only when the seat has cards to throw in;
//   turn/down  one integer, the position among the present face-down slots;
//   turn/hand or turn/up  one real per scored candidate, in enumeration order
//              (Easy: [-8, 8), Normal and Hard: [0, B)); skipped hand groups draw nothing.
// So the same view and nonce always give the same command, and a command returned for a
// view passes `validate` against the state the view was taken from.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "game_core/game.hpp"

namespace ai {

using game_core::Command;
using game_core::SeatView;

inline constexpr int EASY = 0;
inline constexpr int NORMAL = 1;
inline constexpr int HARD = 2;

// How much the Hard bot looks ahead on its turn. It weighs each candidate move by playing
// it out in deals of the cards it cannot see, sampled to fit its view, with Normal bots on
// every seat, and picks the candidate that finished last least often. The budget is counted
// in play-outs, never in time, so a decision is the same on every machine.
struct Search {
  int rollouts = 400;  // play-outs for one decision, over all candidates
  int width = 6;       // candidates searched, best literal Hard scores first (and "take")
  int cap = 600;       // commands in one play-out before it is scored by cards left
  // From this revision on (five times a long match) Hard plays by its scores and their
  // noise: two searching seats that each see no better move can otherwise keep an endgame
  // going round for ever, and the noise breaks such a loop as it does for Normal.
  std::int64_t until = 1000;
};
inline constexpr Search HARD_SEARCH{};

// The command the bot at `v.seat` chooses at skill `v.skill` (0 Easy, 1 Normal, 2 Hard;
// anything else plays as Normal), or nullopt when it does nothing: a declined jump-in, a
// seat that is locked, not on turn, safe, or a finished match. Hard's turns search with
// `search`.
std::optional<Command> decide(const SeatView& v, std::int64_t nonce);
std::optional<Command> decide(const SeatView& v, std::int64_t nonce, const Search& search);

// ---- The scores behind the choices (also what the tests check) ---------------------------

// Set-up scores of the hand's cards, in hand order, before any noise: 28 for a 10, 23 for
// a 2, 19 for a 3, 13 for an 8, else the rank; +1.5 when the rank occurs twice or more.
rules::InlineListOf<double, 52> setup_scores(const game_core::CardList& hand);

// The upper end B of the Normal/Hard noise at revision `rev`: 0.32 * (rev - 105) held
// between 2 and 50.
double noise_bound(std::int64_t rev);

// One candidate move of a turn from the hand or the face-up cards.
struct Candidate {
  game_core::Kind kind = game_core::Kind::play;  // take, play or up
  int rank = 0;                                  // rank of the cards played (0 for take)
  bool legal = true;                             // only face-up candidates can be illegal
  int slot = -1;                                 // face-up slot for "up"
  game_core::SmallCards cards;                   // the first n cards of the rank group
  game_core::SmallCards extra;                   // face-up cards of the same rank played along
  // Score before the random part: for Easy the deterministic part -0.6 r + 2 count, for
  // Normal and Hard the whole formula; -200 - r for an illegal face-up card, and the take
  // option's fixed score for "take".
  double score = 0;
};

struct TurnCandidates {
  std::optional<Candidate> take;  // present when the zone is the hand and the pile is not empty
  rules::InlineListOf<Candidate, 64> plays;  // in scoring (and drawing) order
};

// The command that plays candidate `c` for the seat of view `v`.
Command command_of(const SeatView& v, const Candidate& c);

// Every candidate the bot on turn weighs, in order, with its score before noise. Empty when
// the seat is not on turn or plays from its face-down cards.
TurnCandidates turn_candidates(const SeatView& v);

}  // namespace ai
