/*
 * Holds the practice steps and turns one into a full match state that the real engine can act on.
 * position_at deals an ordinary match, then overwrites the parts the step needs; attempt compares
 * the chosen slot with the step's expected card before building that position and applying a
 * command to it. No state is kept between calls, so every attempt starts from the same table.
 */
#include "game_session/tutorial.hpp"

#include <algorithm>

namespace game_session {

using game_core::CardList;
using game_core::Zone;

// By the lessons' wording a rank is id / 4 + 2: 16 and 17 are both 6s, 48 is an ace. `expected`
// need not be the only legal card: in the third step the 10 (32) could also go on the 7, yet only
// the 3 (6) is accepted. In the last step all three cards rank below the ace, so any pick shows
// the same rule.
const std::array<Step, STEP_COUNT> STEPS = {{
    {Zone::hand, {8, 17, 12}, {16}, 17},
    {Zone::hand, {0, 20, 14}, {48}, 0},
    {Zone::hand, {32, 21, 6}, {20}, 6},
    {Zone::hand, {24, 20, 12}, {8}, 20},
    {Zone::hand, {25, 28, 22}, {12}, 25},
    {Zone::hand, {19, 44, 33}, {49}, 33},
    {Zone::hand, {15, 26, 43}, {12, 13, 14}, 15},
    {Zone::up, {12, 28, 16}, {24}, 28},
    {Zone::down, {20, 13, 26}, {48}, -1},
}};

game_core::MatchState position_at(int i) {
  if (i < 0 || i >= STEP_COUNT) i = 0;
  const Step& step = STEPS[static_cast<std::size_t>(i)];
  game_core::MatchState s = game_core::deal(3, rules::CLASSIC, 35, "tutorial", 1, false);
  s.phase = game_core::Phase::turn;
  s.actor = 0;
  s.opening = 0;
  s.pile = step.pile;
  s.limit = s.pile.empty() ? 0 : rules::comparison(rules::rank(s.pile.back()), 0);

  auto& me = s.players[0];
  me.hand.clear();
  me.up = game_core::EMPTY_SLOTS;
  // Filler for the hand and face-up steps: no step uses 37 to 39 elsewhere, so no card appears
  // twice. The face-down step overwrites them.
  me.down = {37, 38, 39};
  me.locked = true;
  switch (step.zone) {
    case Zone::hand:
      for (int c : step.cards) me.hand.push_back(c);
      break;
    case Zone::up:
      for (std::size_t k = 0; k < 3; ++k) me.up[k] = static_cast<std::int8_t>(step.cards[k]);
      break;
    default:
      for (std::size_t k = 0; k < 3; ++k) me.down[k] = static_cast<std::int8_t>(step.cards[k]);
      break;
  }

  // Every card not at seat 0 or on the pile is out of play, in ascending order; the two
  // opponents each hold the highest one left.
  std::array<bool, 52> used{};
  for (int c : me.hand) used[static_cast<std::size_t>(c)] = true;
  for (int c : me.up)
    if (c >= 0) used[static_cast<std::size_t>(c)] = true;
  for (int c : me.down)
    if (c >= 0) used[static_cast<std::size_t>(c)] = true;
  for (int c : s.pile) used[static_cast<std::size_t>(c)] = true;
  s.stock.clear();
  s.burned.clear();
  for (int c = 0; c < 52; ++c)
    if (!used[static_cast<std::size_t>(c)]) s.burned.push_back(c);
  for (std::size_t seat = 1; seat <= 2; ++seat) {
    auto& p = s.players[seat];
    p.hand.clear();
    // `burned` is ascending, so back() is the highest card left: seat 1 gets 51 and seat 2 gets
    // 50.
    p.hand.push_back(s.burned.back());
    s.burned.pop_back();
    p.up = game_core::EMPTY_SLOTS;
    p.down = game_core::EMPTY_SLOTS;
    p.locked = true;
  }
  return s;
}

game_core::ApplyResult attempt(int i, int j) {
  game_core::ApplyResult empty{position_at(0), {}, ""};
  if (i < 0 || i >= STEP_COUNT || j < 0 || j > 2) return empty;
  const Step& step = STEPS[static_cast<std::size_t>(i)];
  const int card = step.cards[static_cast<std::size_t>(j)];
  // Tested before the engine is asked, so a legal card that misses the lesson still gives the
  // empty result.
  if (step.expected != -1 && card != step.expected) return empty;
  game_core::MatchState s = position_at(i);
  game_core::Command c;
  switch (step.zone) {
    case Zone::hand:
      c = game_core::command(s, 0, game_core::Kind::play, CardList{card});
      break;
    case Zone::up:
      c = game_core::command(s, 0, game_core::Kind::up, {}, {}, j);
      break;
    default:
      c = game_core::command(s, 0, game_core::Kind::down, {}, {}, j);
      break;
  }
  return game_core::apply(s, c);
}

}  // namespace game_session
