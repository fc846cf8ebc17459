// The Hard bot's look-ahead on its turn: deals of the cards it cannot see, sampled to fit its
// seat view, in which each candidate move is played out to the end by Normal bots.
//
// Everything here reads only the seat view: the sampled deals are made from what the view
// shows (counts, face-up cards, pile, burned cards) and fresh random cards, never from the
// match the view was taken from. Every draw comes from generators seeded by the nonce, and
// the work is counted in play-outs, so the same view and nonce give the same move anywhere.
#pragma once

#include <cstdint>
#include <optional>

#include "ai/bot.hpp"
#include "ai/random.hpp"
#include "game_core/game.hpp"

namespace ai {

// The cards view `v` cannot see: every card id that is not in the pile, the burned cards,
// the viewer's hand or a face-up slot, in ascending order. nullopt when the view does not
// add up to one deck: a card shown twice or out of range, or more or fewer unseen cards than
// the other hands, the face-down slots and the stock hold.
std::optional<game_core::CardList> unseen_cards(const SeatView& v);

// A match record in phase "turn" that agrees with everything `v` shows, the unseen cards
// (from unseen_cards) shuffled with `rng` and dealt to the other seats' hands, every
// face-down slot and the stock. Its bots play Normal. nullopt unless `v` is the view of the
// seat on turn and adds up to one deck.
std::optional<game_core::MatchState> sample_state(const SeatView& v, Random& rng);

// Plays `s` out with Normal bots on every seat, their nonces drawn from `seed`: 1 when
// `seat` is left last, else 0. After `cap` commands (or a refused one, which a real position
// never gives) the seat holding the most cards counts as last.
int play_out(game_core::MatchState s, int seat, std::uint64_t seed, int cap);

// Hard's turn: the literal Hard candidates (best scores first, at most `search.width` plays,
// and the take) each played out in the same sampled deals with the same nonces, so that they
// differ only by the move; a candidate clearly worse than the best so far stops early. The
// one left last least often wins, the better literal score on a tie. nullopt when there is
// nothing to search: not on turn, playing face-down cards, or a view that does not add up.
std::optional<Command> search_turn(const SeatView& v, std::int64_t nonce, const Search& search);

}  // namespace ai
