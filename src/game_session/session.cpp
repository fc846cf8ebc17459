#include "game_session/session.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <utility>

#include "ai/bot.hpp"
#include "game_session/coordinator.hpp"

namespace game_session {

using game_core::Event;
using game_core::EventType;
using game_core::Kind;
using game_core::Phase;
using game_core::WindowType;

namespace {

// Bids in one window are at most one per seat, so a window is settled within five commands;
// the cap only guards against an engine that keeps offering refused-then-accepted bids.
constexpr int MAX_WINDOW_STEPS = 8;

std::int64_t open_window_id(const game_core::MatchState& s) { return s.window ? s.window->id : -1; }

bool clean(double x) { return std::isfinite(x) && x > 0.0; }

}  // namespace

Session::Session(persistence::Store& store_ref, std::shared_ptr<SeedSource> source)
    : MatchSession(store_ref), source_(std::move(source)) {}

void Session::start(const persistence::Settings& config) {
  if (!source_) source_ = system_seed_source();
  const persistence::Settings options = persistence::held(config);
  const int players = options.players;

  const std::uint32_t seed = source_->random32();
  // Only uniqueness matters; the clock is held to a sane range so the id always fits.
  double now = source_->unix_time();
  if (!std::isfinite(now) || now < 0.0) now = 0.0;
  now = std::min(now, 1e12);
  char id[64];
  std::snprintf(id, sizeof id, "%.6f-%u", now, static_cast<unsigned>(source_->random32()));

  state = game_core::deal(players, options.jumps ? rules::ISRAELI : rules::CLASSIC, seed, id,
                          options.skill, options.extended);
  paused = false;
  remaining = 0.0;
  persist();

  // Lock every bot's table now; seat 0 is left to the player. Each bot has one set-up, so
  // the loop is bounded by the seat count; a refused command ends it rather than spinning.
  for (int i = 0; i < players && state.phase == Phase::setup; ++i) {
    auto c = next_command(state);
    if (!c || !submit(*c, true)) break;
  }

  refresh();
  events.clear();
  events.push_back(Event{.type = EventType::deal});
  duration = timing::deal_seconds(pace());
  motion = duration;
}

bool Session::restore() {
  const value::Value* saved = store.snapshot.find("state");
  if (!saved) return false;
  game_core::MatchState s;
  if (!game_core::from_value(*saved, &s)) return false;
  auto left = store.snapshot.get_int("remaining");

  state = std::move(s);
  // A saved time outside 0..ms cannot come from this session; hold it to the window's length.
  remaining =
      static_cast<double>(std::clamp<std::int64_t>(left ? *left : 0, 0, std::max(0, state.ms)));
  if (state.phase == Phase::interrupt && !game_core::jump_cards(state, 0).empty())
    remaining = std::max(remaining, RESUME_MS);
  events.clear();
  motion = 0.0;
  paused = false;
  refresh();
  schedule();
  return true;
}

void Session::persist() {
  if (!has_match()) return;
  double left = std::isfinite(remaining) ? std::max(0.0, remaining) : 0.0;
  store.save_game(game_core::to_value(state), static_cast<std::int64_t>(std::ceil(left)));
}

void Session::set_extended(bool enabled) {
  if (!has_match()) return;
  const int length = enabled ? EXTENDED_WINDOW_MS : WINDOW_MS;
  if (state.phase == Phase::interrupt && state.ms > 0)
    remaining = std::min<double>(length, remaining * length / state.ms);
  state.ms = length;
  refresh();
  persist();
}

void Session::refresh() { view = game_core::observe(state, 0); }

bool Session::human(std::string_view kind, std::span<const int> cards, std::span<const int> extra,
                    int slot) {
  if (paused || motion > 0.0 || !has_match() || view.phase == Phase::finished) return false;
  // Card lists hold small integers; anything that is not a card id is refused here rather
  // than narrowed into one.
  auto ids = [](std::span<const int> xs) {
    if (xs.size() > game_core::CardList::capacity) return false;
    return std::all_of(xs.begin(), xs.end(), [](int x) { return x >= 0 && x <= 51; });
  };
  if (!ids(cards) || !ids(extra)) return false;
  return submit(game_core::command(view, 0, kind, game_core::CardList(cards),
                                   game_core::CardList(extra), slot));
}

void Session::schedule() { delay = timing::bot_delay_ms(pace()); }

bool Session::submit(const game_core::Command& command, bool internal) {
  if (!has_match()) return false;
  const std::int64_t before = open_window_id(state);
  game_core::Events happened;
  if (!game_core::apply_in_place(state, command, &happened).empty()) return false;
  events = happened;
  // A bid leaves the same window open and does not touch its clock.
  if (open_window_id(state) != before) remaining = state.window ? state.ms : 0.0;
  persist();
  if (internal) return true;
  refresh();
  schedule();
  animate();
  return true;
}

bool Session::nothing_to_wait_for() const {
  // The bots bid only at a window's end and decide from the window alone, and bids move no
  // card, so once the player cannot bid the rest of the window cannot change its outcome.
  // Fast play is the player's own request for speed: end such a window without the wait.
  return store.settings.fast && game_core::jump_cards(state, 0).empty();
}

void Session::think() {
  if (state.skill != ai::HARD || state.phase != Phase::turn || state.actor == 0) return;
  if (thinking_.valid() && thinking_rev_ == state.rev && thinking_id_ == state.id) return;
  thinking_id_ = state.id;
  thinking_rev_ = state.rev;
  try {
    thinking_ =
        std::async(std::launch::async, [position = state] { return next_command(position); });
  } catch (const std::system_error&) {
    // No thread to be had: the move is worked out on the main loop when the delay ends.
    thinking_ = {};
  }
}

std::optional<game_core::Command> Session::bot_move() {
  if (thinking_.valid()) {
    const bool current = thinking_rev_ == state.rev && thinking_id_ == state.id;
    auto c = thinking_.get();
    if (current) return c;
  }
  return next_command(state);
}

bool Session::tick(double delta) {
  if (paused || !has_match()) return false;
  if (!clean(delta)) delta = 0.0;
  think();

  // No other clock runs while a move is being animated.
  if (motion > 0.0) {
    motion = std::max(0.0, motion - delta);
    return false;
  }

  if (state.phase == Phase::interrupt && state.window && state.pending) {
    // A bot's own drawn cards are its private decision: nobody else can act, so no wait.
    const bool private_to_bot =
        state.window->type == WindowType::drawn && state.pending->anchor != 0;
    remaining = std::max(0.0, remaining - 1000.0 * delta);
    if (remaining > 0.0 && !private_to_bot) {
      if (!nothing_to_wait_for()) return false;
      remaining = 0.0;  // settled now, exactly as at the deadline
    }

    // The window is due: the bots bid now, all at its end, then the window closes and the
    // engine draws the winner among every bid, the player's included.
    const std::int64_t window = state.window->id;
    for (int step = 0; step < MAX_WINDOW_STEPS; ++step) {
      if (state.phase != Phase::interrupt || open_window_id(state) != window) break;
      auto c = next_command(state);
      if (!c) return false;
      if (c->kind == Kind::expire || state.window->type == WindowType::drawn) return submit(*c);
      if (!submit(*c, true)) {
        // Bids already taken moved the revision on; keep the player's view in step with it
        // so that a move made from it is not stale.
        if (step > 0) refresh();
        return false;
      }
    }
    return false;
  }

  if (state.phase == Phase::turn && state.actor != 0) {
    delay -= 1000.0 * delta;
    if (delay > 0.0) return false;
    auto c = bot_move();
    return c && submit(*c);
  }
  return false;
}

}  // namespace game_session
