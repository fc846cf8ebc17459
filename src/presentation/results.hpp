// The result screen, a unit drawn from the kit and what it shows, and the finishing order.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "game_core/game.hpp"
#include "persistence/store.hpp"
#include "presentation/kit/paint.hpp"

namespace presentation {

// The seats of a finished view in finishing order: the seats of `safe` in the order they
// became safe, then the loser. A view from outside that names a seat twice, names one out of
// range or leaves one out still gives every seat exactly once: repeats and strangers are
// dropped, and seats named nowhere follow the loser in seat order.
std::vector<int> finishing_order(const game_core::SeatView& view);

// How an online match ended, for its note line.
struct OnlineOutcome {
  bool ranked = false;
  std::string_view reason;  // "timeout", a forfeit's reason, or "" when it was played out
};

struct ResultView {
  const game_core::SeatView* view = nullptr;  // the finished match; nullptr when none
  double time = 0;                            // seconds of the screen's clock: the drift
  bool reduced = false;                       // reduced motion: the sparkles stand still
  bool gentle = false;                        // gentle results: a kinder title for the loser
  persistence::Stats stats{};                 // the local statistics, for a local match
  std::optional<OnlineOutcome> online;        // set for an online match
};

// The result screen: sparkles, title, finishing order, note line and the way on.
void results_screen(Paint& kit, const ResultView& r);

}  // namespace presentation
