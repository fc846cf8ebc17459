// MatchSession: what the screen runs a match through, a local Session or an online Remote.
// Both hand the screen the seat-0 view, the events of the last shown move, the window clock
// and the animation clock, pause while a panel is open and take the player's moves; only how
// a move is decided and kept differs, in the virtual operations.
//
// Units: `remaining` in milliseconds, `motion`, `duration` and tick's delta in seconds.
// Single-threaded: every call comes from the main loop, between frames.
#pragma once

#include <span>
#include <string_view>

#include "game_core/game.hpp"
#include "persistence/store.hpp"
#include "timing/timing.hpp"

namespace game_session {

class Session;

class MatchSession {
 public:
  explicit MatchSession(persistence::Store& store_ref) : store(store_ref) {}
  virtual ~MatchSession() = default;
  MatchSession(const MatchSession&) = delete;
  MatchSession& operator=(const MatchSession&) = delete;

  // Shared with the shell; every save goes to it, and its fast-play and reduced-motion
  // settings are read when an animation starts.
  persistence::Store& store;
  // The match as seat 0 sees it.
  game_core::SeatView view;
  // What the last shown move did.
  game_core::Events events;
  // Milliseconds left in the open jump-in window; 0 when no window is open.
  double remaining = 0.0;
  // Seconds of animation still to run for `events`, and the whole animation's length. The
  // screen draws progress as 1 - motion / duration.
  double motion = 0.0;
  double duration = 0.0;
  // True while a panel is open over the match: no local clock runs and moves are refused.
  bool paused = false;

  // The local session, or nullptr for an online match: the screen starts, restores and
  // sets up local matches through it.
  virtual Session* local() { return nullptr; }
  // Whether a match is being shown.
  virtual bool has_match() const = 0;
  // Keeps the match on this device (a local match); nothing for an online one.
  virtual void persist() = 0;
  // Pauses (true) or resumes (false); the first pause keeps the match first.
  void freeze(bool value);
  // Switches between 1500 ms and 3000 ms jump-in windows (a local match only).
  virtual void set_extended(bool enabled) = 0;
  // The player's command of that kind ("setup", "play", "up", "down", "take", "jump"); false
  // when it is refused or cannot be sent.
  virtual bool human(std::string_view kind, std::span<const int> cards = {},
                     std::span<const int> extra = {}, int slot = -1) = 0;
  // `duration` = the animation length of `events` at the current pace; `motion` = `duration`.
  void animate();
  // Advances time by `delta` seconds. True when a move was just applied and shown: `view`
  // and `events` are new.
  virtual bool tick(double delta) = 0;

 protected:
  // The fast-play and reduced-motion settings as they are now.
  timing::Pace pace() const;
};

}  // namespace game_session
