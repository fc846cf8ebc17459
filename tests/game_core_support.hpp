// Shared helpers of the match engine's tests: hand-made positions and event builders.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine_support.hpp"
#include "game_core/game.hpp"
#include "value/json.hpp"

namespace game_core_test {

using namespace game_core;
using engine_support::broken_invariant;

// Card id of rank r (2..14) and suit k (0..3).
inline int C(int r, int k) { return (r - 2) * 4 + k; }

// A hand-made position in phase "turn". Cards not placed anywhere go to `burned`, so the
// record keeps every card exactly once. Seats without `downs` get three spare face-down cards.
struct Layout {
  int n = 3;
  std::string_view rules = rules::CLASSIC;
  std::vector<std::vector<int>> hands;
  std::vector<std::vector<int>> ups;
  std::vector<std::vector<int>> downs;
  std::vector<int> pile, stock, safe;
  int limit = 0, actor = 0, opening = 0;
};

inline MatchState arrange(const Layout& l) {
  MatchState s = deal(l.n, l.rules, 1, "t");
  bool used[52] = {};
  auto use = [&](int c) {
    if (c >= 0) used[c] = true;
  };
  for (const auto& h : l.hands)
    for (int c : h) use(c);
  for (const auto& u : l.ups)
    for (int c : u) use(c);
  for (const auto& d : l.downs)
    for (int c : d) use(c);
  for (int c : l.pile) use(c);
  for (int c : l.stock) use(c);
  int spare = 51;
  auto next_spare = [&] {
    while (used[spare]) --spare;
    used[spare] = true;
    return spare;
  };
  for (int i = 0; i < l.n; ++i) {
    PlayerState& p = s.players[i];
    p = PlayerState{};
    if (i < static_cast<int>(l.hands.size())) p.hand = CardList(l.hands[i]);
    if (i < static_cast<int>(l.ups.size()))
      for (int k = 0; k < 3; ++k) p.up[k] = static_cast<std::int8_t>(l.ups[i][k]);
    if (i < static_cast<int>(l.downs.size()))
      for (int k = 0; k < 3; ++k) p.down[k] = static_cast<std::int8_t>(l.downs[i][k]);
    else
      for (int k = 0; k < 3; ++k) p.down[k] = static_cast<std::int8_t>(next_spare());
    p.locked = true;
  }
  s.stock = CardList(l.stock);
  s.pile = CardList(l.pile);
  s.burned.clear();
  for (int c = 0; c < 52; ++c)
    if (!used[c]) s.burned.push_back(c);
  s.phase = Phase::turn;
  s.actor = l.actor;
  s.limit = l.limit;
  s.opening = l.opening;
  for (int seat : l.safe) s.safe.push_back(seat);
  EXPECT_EQ(broken_invariant(s), "") << "bad test layout";
  return s;
}

// Applies a command that must be accepted and returns the result.
inline ApplyResult must_apply(const MatchState& s, const Command& c) {
  ApplyResult r = apply(s, c);
  EXPECT_EQ(r.error, "") << name(c.kind) << " by " << c.actor;
  EXPECT_EQ(broken_invariant(r.state), "");
  return r;
}

inline Event ev(EventType t, int seat, int count = 0) {
  Event e;
  e.type = t;
  e.seat = seat;
  e.count = count;
  return e;
}

inline Event play_ev(int seat, SmallCards cards, Zone source, int slot = -1) {
  Event e;
  e.type = EventType::play;
  e.seat = seat;
  e.cards = cards;
  e.source = source;
  e.slot = slot;
  return e;
}

inline std::string show(const Events& events) { return value::to_json(to_value(events)); }

// Seat 0 to act on a 6 (limit 6), holding a 5 and two 6s, a 9 face up, stock not empty.
inline MatchState turn_position() {
  Layout l;
  l.hands = {{C(5, 0), C(6, 0), C(6, 1)}, {C(12, 0), C(13, 0)}, {C(14, 0)}};
  l.ups = {{C(9, 0), -1, -1}};
  l.pile = {C(6, 3)};
  l.stock = {C(11, 0), C(11, 1)};
  l.limit = 6;
  return arrange(l);
}

// Seat 1 holds two 9s and a queen; seat 2 the other two 9s; the pile holds an 8.
inline Layout nines(std::string_view rule_set) {
  Layout l;
  l.rules = rule_set;
  l.hands = {
      {C(5, 0), C(6, 0), C(11, 0)}, {C(9, 0), C(9, 1), C(12, 0)}, {C(9, 2), C(9, 3), C(13, 0)}};
  l.pile = {C(8, 0)};
  l.stock = {C(4, 0), C(4, 1), C(14, 0), C(14, 1)};
  l.limit = 8;
  l.actor = 1;
  return l;
}

}  // namespace game_core_test
