// Remote: an online match as the screen runs it. The match server decides every move, so a
// remote match holds no match record, applies nothing, saves nothing and lets no bots act:
// its views come from the server and the player's moves go out as requests. Online play is
// not wired in yet: until the client sends requests, a move is refused like any move that
// cannot be made.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "game_session/match_session.hpp"
#include "online/client.hpp"

namespace online {

class Remote : public game_session::MatchSession {
 public:
  using MatchSession::MatchSession;

  // Where moves go; set by the screen right after construction.
  Client* client = nullptr;
  // Unix seconds, on the server's clock, at which the current turn or window runs out.
  double deadline = 0;
  bool ranked = false;
  std::string reason;

  bool has_match() const override { return !view.players.empty(); }
  // Nothing is kept on this device and the window length is the server's.
  void persist() override {}
  void set_extended(bool) override {}
  bool human(std::string_view, std::span<const int> = {}, std::span<const int> = {},
             int = -1) override {
    return false;
  }
  // The server's clock runs the match; here only the animation of the last move runs down.
  bool tick(double delta) override {
    if (paused || !(delta > 0)) return false;
    if (motion > 0) motion = motion > delta ? motion - delta : 0;
    return false;
  }
};

}  // namespace online
