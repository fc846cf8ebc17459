/*
 * Calls persist on the change into pause, and sets both animation clocks from the current events
 * and settings.
 */
#include "game_session/match_session.hpp"

namespace game_session {

void MatchSession::freeze(bool value) {
  if (value && !paused) persist();
  paused = value;
}

void MatchSession::animate() {
  duration = timing::move_seconds(events, pace());
  motion = duration;
}

timing::Pace MatchSession::pace() const { return {store.settings.fast, store.settings.reduced}; }

}  // namespace game_session
