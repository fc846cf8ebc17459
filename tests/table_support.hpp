// Crafted tables for the screen-object tests: a three-seat match in phase "turn" with the
// cards a test names, put on the game screen as a resumed match would be.
#pragma once

#include <string>
#include <vector>

#include "ui_driver.hpp"

namespace ui_test {

using game_core::MatchState;
using game_core::Phase;

// A three-seat classic match in phase "turn", seat 0 to act, with the given cards. Every card
// not named goes to the burned pile, except `stock` cards kept in the stock.
struct Deal {
  std::vector<int> hand, up = {-1, -1, -1}, pile;
  int limit = 0;
  int stock = 5;
  int actor = 0;
  bool israeli = false;
};

inline MatchState craft(const Deal& d) {
  MatchState s = game_core::deal(3, "classic-v1", 1, "crafted");
  std::vector<bool> used(52, false);
  auto take = [&](int c) { used[static_cast<std::size_t>(c)] = true; };
  for (auto& p : s.players) {
    p.hand.clear();
    p.up = {-1, -1, -1};
    p.down = {-1, -1, -1};
    p.locked = true;
  }
  for (int c : d.hand) {
    s.players[0].hand.push_back(c);
    take(c);
  }
  for (int i = 0; i < 3; ++i) {
    s.players[0].up[static_cast<std::size_t>(i)] =
        static_cast<std::int8_t>(d.up[static_cast<std::size_t>(i)]);
    if (d.up[static_cast<std::size_t>(i)] >= 0) take(d.up[static_cast<std::size_t>(i)]);
  }
  s.pile.clear();
  for (int c : d.pile) {
    s.pile.push_back(c);
    take(c);
  }
  // Bots get two hand cards each and a face-down card, from the highest unused ids.
  int next = 51;
  auto fresh = [&] {
    while (used[static_cast<std::size_t>(next)]) --next;
    take(next);
    return next;
  };
  for (int seat = 1; seat < 3; ++seat) {
    s.players[static_cast<std::size_t>(seat)].hand.push_back(fresh());
    s.players[static_cast<std::size_t>(seat)].hand.push_back(fresh());
    s.players[static_cast<std::size_t>(seat)].down[0] = static_cast<std::int8_t>(fresh());
  }
  s.stock.clear();
  s.burned.clear();
  for (int c = 0; c < 52; ++c) {
    if (used[static_cast<std::size_t>(c)]) continue;
    if (static_cast<int>(s.stock.size()) < d.stock)
      s.stock.push_back(c);
    else
      s.burned.push_back(c);
  }
  s.phase = Phase::turn;
  s.actor = d.actor;
  s.limit = d.limit;
  s.opening = 0;
  if (d.israeli) s.rules = game_core::Rules::israeli;
  return s;
}

// Puts a crafted match on the game screen, as a resumed match would be.
inline void show(UiDriver& d, const MatchState& s) {
  d.screen.storage->save_game(game_core::to_value(s), 0);
  d.screen.storage->snapshot = d.screen.storage->read("match", value::Value::map());
  d.screen.new_game(true);
  ASSERT_TRUE(d.screen.table.has_view);
  ASSERT_EQ(d.screen.table.shown.rev, s.rev);
  d.render();
}

inline std::string card(int id) { return "card/" + std::to_string(id); }

// Ranks: id / 4 + 2. A few named ids.
inline constexpr int FIVE_S = 12, FIVE_H = 13, FIVE_D = 14, SIX_S = 16, EIGHT_S = 24, EIGHT_H = 25,
                     NINE_S = 28, TEN_S = 32, QUEEN_S = 40, KING_S = 44;

}  // namespace ui_test
