// Helpers shared by the engine's tests and benchmarks: the match-record invariants and a
// random player that picks among the engine's own list of legal moves.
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

// The command of one listed move of `seat`.
inline Command command_of(const MatchState& s, int seat, const Move& m) {
  return command(s, seat, m.kind, CardList(m.cards), CardList(m.extra), m.slot);
}

// Every command the engine lists as legal in `s`, seat by seat from each seat's own view,
// and the "expire" of an open window.
inline std::vector<Command> legal_commands(const MatchState& s) {
  std::vector<Command> out;
  const int n = static_cast<int>(s.players.size());
  for (int seat = 0; seat < n; ++seat)
    for (const Move& m : legal_moves(observe(s, seat))) out.push_back(command_of(s, seat, m));
  if (s.phase == Phase::interrupt) out.push_back(command(s, -1, Kind::expire));
  return out;
}

// Whether `c` is one of `moves` up to the suits: the same kind and slot, as many cards of
// the same rank, and as many face-up cards played along.
inline bool covers(const Moves& moves, const Command& c) {
  auto ranks = [](const auto& cards) {
    std::vector<int> r;
    for (int x : cards) r.push_back(x < 0 ? x : rules::rank(x));
    std::sort(r.begin(), r.end());
    return r;
  };
  for (const Move& m : moves)
    if (m.kind == c.kind && m.slot == (c.kind == Kind::up || c.kind == Kind::down ? c.slot : -1) &&
        ranks(m.cards) == ranks(c.cards) && ranks(m.extra) == ranks(c.extra))
      return true;
  return false;
}

// One random accepted command, preferring plays so that matches end: a take is chosen only
// when nothing else is possible or now and then.
inline std::optional<Command> random_command(const MatchState& s, std::mt19937& rng) {
  std::vector<Command> all = legal_commands(s);
  if (all.empty()) return std::nullopt;
  std::vector<Command> moves;
  for (const Command& c : all)
    if (c.kind != Kind::take) moves.push_back(c);
  if (moves.empty() || rng() % 16 == 0) return all[rng() % all.size()];
  Command pick = moves[rng() % moves.size()];
  // Half the plays shed every card of their rank (the last listed play of that rank), or
  // random matches drift into long runs of takes.
  if (pick.kind == Kind::play && rng() % 2 == 0)
    for (const Command& c : moves)
      if (c.kind == Kind::play && c.actor == pick.actor &&
          rules::rank(c.cards[0]) == rules::rank(pick.cards[0]))
        pick = c;
  return pick;
}

}  // namespace engine_support
