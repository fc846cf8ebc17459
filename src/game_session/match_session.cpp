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

bool MatchSession::setting(std::string_view key) const {
  auto v = store.settings.get_bool(key);
  return v && *v;
}

timing::Pace MatchSession::pace() const { return {setting("fast"), setting("reduced")}; }

}  // namespace game_session
