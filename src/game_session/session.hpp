// Session: one local match of the player at seat 0 against bots, in real time.
//
// The session owns the only live MatchState. It hands the screen the seat-0 view, turns the
// player's choices into commands, lets each bot act after a short delay, runs the clock of
// every jump-in window, says how long the animation of the last move lasts, and saves the
// match through the store after every accepted command. It never draws and never plays
// sound; it never reads a clock either: time enters only through tick(delta).
//
// Units: `remaining` and `delay` in milliseconds, `motion`, `duration` and tick's delta in
// seconds.
//
// The fields and operations the screen uses for any match are those of MatchSession, which the
// remote session of online play shares.
//
// Every call comes from the main loop, between frames. The one exception is a Hard bot's
// turn: its search takes longer than a frame, so it runs on a thread of its own from the
// first frame of the turn (animation included) and its move is applied when the bot delay
// ends, as any bot's. The thread works on its own copy of the match and hands back only the
// command, which is the coordinator's answer for that position, as if asked on the main
// loop. No operation throws; a refused move is a false result that leaves everything as it
// was.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "game_core/game.hpp"
#include "game_session/match_session.hpp"
#include "game_session/seed_source.hpp"
#include "persistence/store.hpp"
#include "timing/timing.hpp"

namespace game_session {

// ---- Timing ------------------------------------------------------------------------------

// The move and animation times (bot delays, deal and move animations) are those of
// timing/timing.hpp, shared with the table and the sound cues.
// Jump-in window lengths (the match's `ms`).
inline constexpr int WINDOW_MS = 1500;
inline constexpr int EXTENDED_WINDOW_MS = 3000;
// Least time left for the player after resuming inside a window where seat 0 may jump in.
inline constexpr double RESUME_MS = 800.0;

class Session : public MatchSession {
 public:
  // An empty session: no match until start or restore; tick does nothing. `source` gives
  // the seed and id of a new match (the system's random device and clock when null).
  explicit Session(persistence::Store& store, std::shared_ptr<SeedSource> source = nullptr);

  // ---- Fields (read by the screen) -------------------------------------------------------

  // The authoritative match. No players (has_match() false) until start or restore. `view`
  // is renewed from it by refresh; `events` is the single {"type": "deal"} after start and
  // empty after restore.
  game_core::MatchState state;
  // Milliseconds left before the bot whose turn it is acts.
  double delay = 0.0;

  // ---- Operations ------------------------------------------------------------------------

  // Whether a match is loaded (start or restore has succeeded).
  bool has_match() const override { return !state.players.empty(); }
  Session* local() override { return this; }

  // Deals a new match from the match options of `config`: `players` seats and bot `skill`
  // (both held to their ranges), "israeli-v1" when `jumps` is on else "classic-v1", and
  // `extended` windows. Saves it, locks every bot's table, and starts the deal animation.
  void start(const persistence::Settings& config);

  // Resumes the store's saved match. A window where seat 0 may jump in gets at least
  // RESUME_MS. False, and the session stays empty, when there is no saved match or it does
  // not read back as a match record.
  bool restore();

  // Saves `state` and `remaining` (rounded up to whole milliseconds) through the store's
  // save_game. Does nothing without a match.
  void persist() override;

  // Switches the match between 1500 ms and 3000 ms windows. An open window keeps its share
  // of time left. Saves. Does nothing without a match.
  void set_extended(bool enabled) override;

  // `view` becomes the seat-0 view of `state`.
  void refresh();

  // Submits the player's command of that kind ("setup", "play", "up", "down", "take",
  // "jump") built from the seat-0 view. Refused (false, nothing changes) while paused, while
  // an animation runs, once the match is finished, without a match, when a card is not a
  // card id (0..51), and when the engine refuses the command.
  bool human(std::string_view kind, std::span<const int> cards = {},
             std::span<const int> extra = {}, int slot = -1) override;

  // `delay` becomes the bot delay (FAST_BOT_DELAY_MS with "fast", else BOT_DELAY_MS).
  void schedule();

  // Applies a command. False, and nothing changes, when the engine refuses it. Otherwise the
  // new state and its events are taken, the window clock restarts if a window opened, closed
  // or was replaced, and the match is saved; unless `internal`, the view is refreshed, the
  // bot delay restarts and the animation starts.
  bool submit(const game_core::Command& command, bool internal = false);

  // Advances time by `delta` seconds (negative or non-finite counts as 0). While an
  // animation runs only the animation clock moves; then the window clock or the bot delay.
  // A window runs to its end, unless "fast" is on and the player cannot bid in it.
  // True when a move was just applied and shown: `view` and `events` are new.
  bool tick(double delta) override;

 private:
  // With "fast", an open window that the player can no longer answer (it holds no card the
  // window accepts, or has bid already) is settled at once: the bots' bids and the closing
  // command are applied as at the deadline, with the same outcome and events.
  bool nothing_to_wait_for() const;
  // Starts the search of a Hard bot whose turn it is, unless it already runs for this
  // position.
  void think();
  // The command of the bot on turn: the one worked out by think() for this position (waiting
  // for it if need be), else the coordinator's answer, asked now.
  std::optional<game_core::Command> bot_move();

  std::shared_ptr<SeedSource> source_;
  // The search under way and the position (match id and revision) it is for.
  std::future<std::optional<game_core::Command>> thinking_;
  game_core::MatchId thinking_id_;
  std::int64_t thinking_rev_ = -1;
};

}  // namespace game_session
