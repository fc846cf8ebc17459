// Helpers shared by the engine's tests and benchmarks: the match-record invariants and a
// random player that picks among the commands the engine accepts.
#pragma once

#include <algorithm>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "game_core/game.hpp"

namespace engine_support {

using namespace game_core;

// Empty string when every invariant of the match record holds, else what broke.
inline std::string broken_invariant(const MatchState& s) {
  std::ostringstream out;
  const int n = static_cast<int>(s.players.size());
  int seen[52] = {};
  bool bad_id = false;
  auto count = [&](int c) {
    if (c == -1) return;
    if (c < 0 || c > 51) {
      bad_id = true;
      return;
    }
    ++seen[c];
  };
  for (int c : s.stock) count(c);
  for (int c : s.pile) count(c);
  for (int c : s.burned) count(c);
  for (const PlayerState& p : s.players) {
    for (int c : p.hand) {
      if (c == -1) bad_id = true;
      count(c);
    }
    for (int c : p.up) count(c);
    for (int c : p.down) count(c);
  }
  for (int c : s.stock) bad_id = bad_id || c < 0;
  for (int c : s.pile) bad_id = bad_id || c < 0;
  for (int c : s.burned) bad_id = bad_id || c < 0;
  if (bad_id) out << "[1] a list holds a non-card; ";
  for (int c = 0; c < 52; ++c)
    if (seen[c] != 1) out << "[1] card " << c << " stands " << seen[c] << " times; ";
  if (n < 2 || n > 4) out << "[2] " << n << " players; ";
  if (s.skill < 0 || s.skill > 2) out << "[2] skill " << s.skill << "; ";
  if (s.schema != 1) out << "[2] schema " << s.schema << "; ";
  if (s.phase == Phase::turn && (s.actor < 0 || s.actor >= n || s.safe.contains(s.actor)))
    out << "[3] actor " << s.actor << " may not act; ";
  if (s.phase == Phase::interrupt) {
    if (!s.window || !s.pending) out << "[4] interrupt without window or pending; ";
    if (s.window && s.window->type == WindowType::resolving) out << "[4] resolving window; ";
  } else if (s.window || s.pending) {
    out << "[4] window or pending outside interrupt; ";
  }
  if (s.pile.empty() && s.limit != 0) out << "[5] empty pile with limit " << s.limit << "; ";
  if (s.opening != 0 && !s.pile.empty()) out << "[5] opening with cards on the pile; ";
  for (int seat : s.safe) {
    const PlayerState& p = s.players[seat];
    if (!p.hand.empty() || p.up != EMPTY_SLOTS || p.down != EMPTY_SLOTS)
      out << "[6] safe seat " << seat << " holds cards; ";
  }
  if ((s.loser != -1) != (s.phase == Phase::finished)) out << "[6] loser vs phase; ";
  if (s.phase == Phase::finished && s.actor != -1) out << "[6] actor in finished match; ";
  return out.str();
}

// Every command the engine accepts in `s` that a player might reasonably send (all plays of
// one card or of every card of a rank, takes, table cards, setups, jumps, expires).
inline std::vector<Command> legal_commands(const MatchState& s, std::mt19937& rng) {
  std::vector<Command> out;
  auto add = [&](const Command& c) {
    if (validate(s, c).empty()) out.push_back(c);
  };
  const int n = static_cast<int>(s.players.size());
  switch (s.phase) {
    case Phase::setup:
      for (int seat = 0; seat < n; ++seat) {
        const PlayerState& p = s.players[seat];
        if (p.locked) continue;
        std::vector<int> hand = p.hand.to_vector();
        std::shuffle(hand.begin(), hand.end(), rng);
        add(command(s, seat, Kind::setup, CardList{hand[0], hand[1], hand[2]}));
      }
      break;
    case Phase::turn: {
      const int a = s.actor;
      const PlayerState& p = s.players[a];
      add(command(s, a, Kind::take));
      for (int slot = 0; slot < 3; ++slot) {
        add(command(s, a, Kind::up, {}, {}, slot));
        add(command(s, a, Kind::down, {}, {}, slot));
      }
      for (int r = 2; r <= 14; ++r) {
        CardList same = rules::matching(p.hand, r);
        if (same.empty()) continue;
        add(command(s, a, Kind::play, CardList{same[0]}));
        if (same.size() > 1) add(command(s, a, Kind::play, same));
        CardList ups = rules::matching(p.up, r);
        if (!ups.empty()) add(command(s, a, Kind::play, same, ups));
      }
      break;
    }
    case Phase::interrupt:
      for (int seat = 0; seat < n; ++seat) {
        SmallCards cards = jump_cards(s, seat);
        if (cards.empty()) continue;
        add(command(s, seat, Kind::jump, CardList(cards)));
        add(command(s, seat, Kind::jump, CardList{cards[0]}));
      }
      add(command(s, -1, Kind::expire));
      break;
    case Phase::finished:
      break;
  }
  return out;
}

// One random accepted command, preferring plays so that matches end: a take is chosen only
// when nothing else is possible or now and then.
inline std::optional<Command> random_command(const MatchState& s, std::mt19937& rng) {
  std::vector<Command> all = legal_commands(s, rng);
  if (all.empty()) return std::nullopt;
  std::vector<Command> moves;
  for (const Command& c : all)
    if (c.kind != Kind::take) moves.push_back(c);
  if (moves.empty() || rng() % 16 == 0) return all[rng() % all.size()];
  return moves[rng() % moves.size()];
}

}  // namespace engine_support
