// A hand-driven online client for the tests of the online screens, and payloads as the match
// server writes them (through JSON, so numbers arrive as floats like on the wire).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "game_core/game.hpp"
#include "game_session/coordinator.hpp"
#include "online/client.hpp"
#include "ui_driver.hpp"
#include "value/json.hpp"

namespace ui_test {

// The client state the panels read, set by the test; what the screen asks is recorded.
class FakeClient final : public online::Client {
 public:
  bool is_google = false;
  std::string account_alias = "Guest 4F2A1";
  std::string error_code;
  std::string ticket;  // the request in flight, "" for none
  bool is_busy = false;
  bool in_browser = false;
  bool is_watching = false;
  std::string stamp;  // the last seat read, "" since watch
  value::Value payload = value::Value::map();
  value::Value rows = value::Value::array();
  value::Value own = value::Value::map();
  double clock = 1'900'000'000.0;  // the server's time; runs with the frames

  std::vector<std::pair<std::string, value::Value>> sent;
  int sign_ins = 0, cancels = 0, forgets = 0, stops = 0, watches = 0, loads = 0;

  void configure(const std::string&) override {}
  void step(double dt) override { clock += dt; }
  bool google() const override { return is_google; }
  std::string alias() const override { return account_alias; }
  std::string error() const override { return error_code; }
  void clear_error() override { error_code.clear(); }
  bool pending() const override { return !ticket.empty(); }
  const value::Value& current() const override { return payload; }
  void clear_current() override { payload = value::Value::map(); }
  void watch() override {
    ++watches;
    is_watching = true;
    stamp.clear();
    payload = value::Value::map();
    error_code.clear();
  }
  void stop() override {
    ++stops;
    is_watching = false;
    ticket.clear();
    stamp.clear();
    payload = value::Value::map();
    error_code.clear();
  }
  void cancel_sign_in() override {
    if (in_browser) ++cancels;
    in_browser = false;
    is_busy = false;
  }
  std::string problem() const override { return ""; }
  bool busy() const override { return is_busy; }
  bool signing_in() const override { return in_browser; }
  bool watching() const override { return is_watching; }
  std::string last_update() const override { return stamp; }
  const value::Value& ranking() const override { return rows; }
  const value::Value& mine() const override { return own; }
  double now() const override { return clock; }
  bool send(const std::string& kind, const value::Value& args) override {
    if (!ticket.empty() || is_busy || !is_watching) return false;
    sent.emplace_back(kind, args);
    ticket = "t" + std::to_string(sent.size());
    return true;
  }
  void sign_in(bool) override {
    ++sign_ins;
    in_browser = is_busy = true;
  }
  void forget() override {
    ++forgets;
    is_google = false;
    stop();
  }
  void leaderboard() override { ++loads; }

  // A seat read with this payload: it answers the request in flight with `error`.
  void deliver(value::Value p, std::string error = "") {
    stamp = "2026-12-30T18:00:" + std::to_string(++reads_) + "Z";
    if (!ticket.empty()) {
      ticket.clear();
      error_code = std::move(error);
    }
    payload = std::move(p);
    if (on_received) on_received(payload);
    if (on_changed) on_changed();
  }
  // The first seat read after watch, with no room.
  void first_read() { deliver(value::Value::map()); }

 private:
  int reads_ = 0;
};

// A driver whose screen runs on a FakeClient, and that client.
struct OnlineDriver {
  FakeClient* net = nullptr;
  std::unique_ptr<UiDriver> d;
};
inline OnlineDriver online_driver(DriverOptions o = {}) {
  OnlineDriver out;
  FakeClient** slot = &out.net;
  o.net = [slot] {
    auto c = std::make_unique<FakeClient>();
    *slot = c.get();
    return c;
  };
  out.d = std::make_unique<UiDriver>(std::move(o));
  return out;
}

inline value::Value through_json(const value::Value& v) {
  value::Value out;
  EXPECT_TRUE(value::from_json(value::to_json(v), &out));
  return out;
}

// A room as its member sees it: the host first.
inline value::Value room_payload(std::vector<std::string> names, bool host,
                                 std::string rules = "israeli-v1", bool ranked = false) {
  value::Array list;
  for (auto& n : names) list.emplace_back(n);
  return through_json(value::record({{"id", value::Value("room-1")},
                                     {"code", value::Value("482913")},
                                     {"rules", value::Value(rules)},
                                     {"names", value::Value(std::move(list))},
                                     {"host", value::Value(host)},
                                     {"ranked", value::Value(ranked)}}));
}

// A match as seat 0 of `m` sees it, with the events of the last change and the seat names,
// in the room of room_payload; the deadline `left` seconds after `now`.
inline value::Value match_payload(const game_core::MatchState& m, double now, double left = 30,
                                  const game_core::Events& events = {}, bool ranked = false,
                                  std::string reason = "") {
  value::Value game = game_core::to_value(game_core::observe(m, 0));
  game.set("events", game_core::to_value(events));
  value::Array names;
  const char* NAMES[4] = {"Guest 4F2A1", "Ace 1B2C3", "Guest 99A0E", "Ace 7D7D7"};
  for (std::size_t i = 0; i < m.players.size(); ++i) names.emplace_back(NAMES[i]);
  game.set("names", value::Value(std::move(names)));
  value::Value p = room_payload({"Guest 4F2A1", "Ace 1B2C3"}, true);
  p.set("id", value::Value(m.id.str()));
  p.set("ranked", value::Value(ranked));
  p.set("game", std::move(game));
  p.set("deadline", value::Value(m.phase == game_core::Phase::finished ? 0.0 : now + left));
  p.set("reason", value::Value(reason));
  return through_json(p);
}

// The screen's client, which online_driver made a FakeClient.
inline FakeClient& fake(UiDriver& d) { return static_cast<FakeClient&>(*d.screen.net); }

// A dealt match moved on by the coordinator, every seat's tables locked, until it is seat
// 0's turn (or, with `setup`, still in set-up).
inline game_core::MatchState online_match(int seats, bool setup = false,
                                          std::string_view rules = "israeli-v1") {
  game_core::MatchState s = game_core::deal(seats, rules, 41, "m-online");
  if (setup) return s;
  for (int guard = 0; guard < 400; ++guard) {
    if (s.phase == game_core::Phase::turn && s.actor == 0) break;
    auto c = game_session::next_command(s, true);
    if (!c || !game_core::apply_in_place(s, *c).empty()) break;
  }
  EXPECT_EQ(s.phase, game_core::Phase::turn);
  return s;
}

// The online panel open, the first seat read back, and the match's first payload.
inline void enter_match(UiDriver& d, const game_core::MatchState& m, double left = 30) {
  d.screen.action({presentation::Act::online});
  fake(d).first_read();
  fake(d).deliver(match_payload(m, fake(d).clock, left));
  d.render();
}

}  // namespace ui_test
