/*
 * Answers questions about seat 0 from a view it never changes. The ordinary-turn test is the base:
 * the bridge and blocked-hand tests call it first, so motion or a pending request turns them down
 * too.
 */
#include "presentation/board_turn.hpp"

#include "rules/v1.hpp"

namespace presentation {

using game_core::Phase;
using game_core::SeatView;

bool is_turn(const SeatView& v, double motion, bool pending) {
  return v.phase == Phase::turn && v.actor == 0 && motion <= 0 && !pending;
}

bool can_jump(const SeatView& v, double motion, bool pending) {
  return v.phase == Phase::interrupt && v.window && !v.window->cards.empty() && motion <= 0 &&
         !pending;
}

bool can_bridge(const SeatView& v, double motion, bool pending, const std::vector<int>& chosen) {
  if (!is_turn(v, motion, pending) || chosen.empty() || v.stock != 0 || v.players.empty())
    return false;
  // Only the number of chosen cards is compared, not their ids, so the caller must pass distinct
  // cards from the hand.
  return static_cast<int>(chosen.size()) == v.players[0].count;
}

bool playable(const SeatView& v, int card) {
  return card >= 0 && rules::legal(rules::rank(card), v.limit, v.opening);
}

bool hand_blocked(const SeatView& v, double motion, bool pending) {
  if (!is_turn(v, motion, pending) || v.players.empty()) return false;
  // Without this an empty hand, having no play to find, could count as blocked.
  if (v.players[0].hand.empty()) return false;
  for (const game_core::Move& m : game_core::legal_moves(v))
    if (m.kind == game_core::Kind::play) return false;
  return true;
}

std::string target_text(const SeatView& v, const localization::Copy& lang) {
  auto label = [](int r) {
    return std::string(r >= 0 && r < 15 ? rules::RANKS[static_cast<std::size_t>(r)] : "");
  };
  // A non-zero opening hides the limit, so it must be tested first.
  if (v.opening != 0) return lang.t("Open with ", "פותחים עם ") + label(v.opening);
  if (v.limit == -7) return lang.t("7 or lower", "7 ומטה");
  if (v.limit == 0) return lang.t("Any card", "כל קלף");
  return label(v.limit) + lang.t(" or higher", " ומעלה");
}

std::string_view own_source(const SeatView& v) {
  if (v.players.empty()) return "safe";
  return rules::source(v.players[0]);
}

}  // namespace presentation
