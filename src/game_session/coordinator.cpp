/*
 * Chooses one command from the current phase: next_command finds the seat to ask, bot_command
 * gives that seat its own observed view, and ai::decide picks with a nonce from bot_nonce. In an
 * interrupt, seats are asked in ascending order until one bids. The caller applies the result and
 * asks again.
 */
#include "game_session/coordinator.hpp"

#include "ai/bot.hpp"

namespace game_session {

using game_core::Kind;
using game_core::Phase;

std::int64_t bot_nonce(std::int64_t seed, std::int64_t step, int seat) {
  const std::int64_t parts[4] = {seed, step, seat, 731};
  std::uint64_t h = 0x243F6A8885A308D3ULL;
  for (std::int64_t x : parts)
    h = mix64(h ^ (static_cast<std::uint64_t>(x) + 0x9E3779B97F4A7C15ULL));
  return static_cast<std::int64_t>(h);
}

std::optional<Command> bot_command(const MatchState& s, int seat, std::span<const int> skills,
                                   const ai::Search& search) {
  if (seat < 0 || static_cast<std::size_t>(seat) >= s.players.size()) return std::nullopt;
  // An accepted bid raises rev but leaves the window open, so keying on the window's id keeps a
  // bot's nonce the same however many bids came before.
  const std::int64_t step = (s.phase == Phase::interrupt && s.window) ? s.window->id : s.rev;
  game_core::SeatView v = game_core::observe(s, seat);
  if (static_cast<std::size_t>(seat) < skills.size())
    v.skill = skills[static_cast<std::size_t>(seat)];
  return ai::decide(v, bot_nonce(s.seed, step, seat), search);
}

std::optional<Command> bot_command(const MatchState& s, int seat) {
  return bot_command(s, seat, {});
}

std::optional<Command> next_command(const MatchState& s, bool include_human,
                                    std::span<const int> skills, const ai::Search& search) {
  const int first = include_human ? 0 : 1;
  const int seats = static_cast<int>(s.players.size());
  switch (s.phase) {
    case Phase::finished:
      return std::nullopt;
    case Phase::interrupt:
      for (int seat = first; seat < seats; ++seat) {
        if (game_core::jump_cards(s, seat).empty()) continue;
        if (auto c = bot_command(s, seat, skills, search)) return c;
      }
      // Reached when no asked seat bids; -1 is no player's index.
      return game_core::command(s, -1, Kind::expire);
    case Phase::setup:
      for (int seat = first; seat < seats; ++seat)
        if (!s.players[static_cast<std::size_t>(seat)].locked)
          return bot_command(s, seat, skills, search);
      return std::nullopt;
    case Phase::turn:
      // Without include_human, first is 1, so actor 0 gets nullopt; a negative actor does in
      // either mode.
      if (s.actor < first) return std::nullopt;
      return bot_command(s, s.actor, skills, search);
  }
  return std::nullopt;
}

std::optional<Command> next_command(const MatchState& s, bool include_human) {
  return next_command(s, include_human, {});
}

}  // namespace game_session
