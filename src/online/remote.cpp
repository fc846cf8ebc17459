/*
 * Turns server payloads into the state the screen shows and the player's moves into requests.
 * apply_view() reads a payload through read_game() and replaces the view, events, names and
 * deadline together; human() sends a move stamped with that view's revision and leaves the view
 * alone. tick() only runs the clocks between payloads.
 */
#include "online/remote.hpp"

#include <algorithm>
#include <cmath>

#include "online/wire.hpp"

namespace online {

using value::Value;

const Remote* as_remote(const game_session::MatchSession* session) {
  return dynamic_cast<const Remote*>(session);
}

bool read_game(const Value& payload, game_core::SeatView* view, game_core::Events* events,
               std::vector<std::string>* names) {
  const Value* game = payload.find("game");
  if (!game || !game->is_map()) return false;
  // Whole floats must become integers before the engine's from_value sees them.
  const Value g = integers(*game);
  // The view proper, without the two keys the server adds beside it.
  Value bare = Value::map();
  for (const auto& [key, v] : g.as_map()) {
    if (const auto* k = std::get_if<std::string>(&key); k && (*k == "events" || *k == "names"))
      continue;
    bare.as_map().emplace_back(key, v);
  }
  if (!game_core::from_value(bare, view)) return false;
  events->clear();
  if (const Value* list = g.find("events"); list && list->is_array()) {
    // Checked before the loop so that push_back never exceeds the fixed capacity.
    if (list->as_array().size() > game_core::Events::capacity) return false;
    for (const Value& e : list->as_array()) {
      game_core::Event ev;
      if (!game_core::from_value(e, &ev)) return false;
      events->push_back(ev);
    }
  }
  names->clear();
  // A name that is not a string becomes "" instead of being skipped, so later names keep their
  // seat index.
  if (const Value* list = g.find("names"); list && list->is_array())
    for (const Value& n : list->as_array()) names->push_back(n.is_string() ? n.as_string() : "");
  return true;
}

namespace {

// A missing, non-numeric or non-finite value reads as 0.
double number(const Value& data, std::string_view key) {
  const Value* v = data.find(key);
  if (!v) return 0;
  if (v->is_float()) return std::isfinite(v->as_float()) ? v->as_float() : 0;
  if (v->is_int()) return static_cast<double>(v->as_int());
  return 0;
}

}  // namespace

// With deadline 1000.5 and now 998.0 this gives 2500; a passed deadline gives 0.
double Remote::left_ms() const {
  const double now = client ? client->now() : 0;
  return std::max(0.0, deadline - now) * 1000;
}

bool Remote::apply_view(const Value& data) {
  // Everything is read into locals first, so a bad payload leaves the current match intact.
  game_core::SeatView v;
  game_core::Events ev;
  std::vector<std::string> seat_names;
  if (!read_game(data, &v, &ev, &seat_names)) return false;
  view = std::move(v);
  events = ev;
  names = std::move(seat_names);
  deadline = number(data, "deadline");
  ranked = data.get_bool("ranked").value_or(false);
  const std::string* why = data.get_string("reason");
  reason = why ? *why : "";
  // Needs the new deadline, so it follows that assignment.
  remaining = left_ms();
  animate();
  return true;
}

bool Remote::human(std::string_view kind, std::span<const int> cards, std::span<const int> extra,
                   int slot) {
  // A move is refused during a pause, a running animation or while the client is pending.
  if (paused || motion > 0 || !client || client->pending()) return false;
  if (!has_match() || view.phase == game_core::Phase::finished) return false;
  auto list = [](std::span<const int> xs) {
    value::Array a;
    for (int x : xs) a.emplace_back(x);
    return Value(std::move(a));
  };
  const Value args =
      value::record({{"rev", Value(view.rev)},
                     {"window", Value(view.window ? view.window->id : std::int64_t{-1})},
                     {"cards", list(cards)},
                     {"extra", list(extra)},
                     {"slot", Value(slot)}});
  return client->send(std::string(kind), args);
}

bool Remote::tick(double delta) {
  if (delta > 0) motion = std::max(0.0, motion - delta);
  remaining = left_ms();
  return false;
}

}  // namespace online
