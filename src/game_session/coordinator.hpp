// Turn coordinator: which command to apply next on behalf of the bots of a local match.
//
// Pure functions of the match record: nothing is applied and nothing is remembered. A bot's
// decision depends only on the match seed, the step (the open window's id, else the
// revision) and the seat, so asking twice gives the same answer and a replayed match gets
// the same bot moves.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "ai/bot.hpp"
#include "game_core/game.hpp"

namespace game_session {

using game_core::Command;
using game_core::MatchState;

// Deterministic hash of the integers [seed, step, seat, 731], in this order: the nonce that
// seeds a bot's generator. Each integer passes through a 64-bit finaliser chained with the
// previous result, so neighbouring steps or seats give unrelated nonces.
std::int64_t bot_nonce(std::int64_t seed, std::int64_t step, int seat);

// The 64-bit finaliser bot_nonce chains (Murmur3's): a bijection with full avalanche, also
// used by tools that hash match records.
inline std::uint64_t mix64(std::uint64_t z) {
  z ^= z >> 33;
  z *= 0xFF51AFD7ED558CCDULL;
  z ^= z >> 33;
  z *= 0xC4CEB9FE1A85EC53ULL;
  return z ^ (z >> 33);
}

// The command the bot at `seat` chooses now (from its own seat view), or nullopt when it
// does nothing.
std::optional<Command> bot_command(const MatchState& s, int seat);

// The next command to apply on behalf of the bots: a setup, a bid, the "expire" that closes
// a window nobody else wants, or the bot actor's turn. nullopt when the match is finished or
// the move belongs to seat 0 (unless `include_human`, which lets a bot drive seat 0 too).
std::optional<Command> next_command(const MatchState& s, bool include_human = false);

// The same, with the bot at seat i playing at skill skills[i] instead of the match's skill
// (seats beyond the span keep the match's skill). For pitting levels against each other.
// `search` sets how far Hard bots look ahead (the game's own setting by default).
std::optional<Command> next_command(const MatchState& s, bool include_human,
                                    std::span<const int> skills,
                                    const ai::Search& search = ai::HARD_SEARCH);
std::optional<Command> bot_command(const MatchState& s, int seat, std::span<const int> skills,
                                   const ai::Search& search = ai::HARD_SEARCH);

}  // namespace game_session
