// Remote: an online match as the screen runs it. The match server decides every move, so a
// remote match keeps the local session's fields and clocks but holds no match record,
// applies nothing, saves nothing and lets no bots act: its views come from the server and
// the player's moves go out as requests. Online play is not wired in yet; the screen tells a
// remote match from a local one by this class.
#pragma once

#include <string>

#include "game_session/session.hpp"
#include "online/client.hpp"

namespace online {

class Remote : public game_session::Session {
 public:
  using Session::Session;

  // Where moves go; set by the screen right after construction.
  Client* client = nullptr;
  // Unix seconds, on the server's clock, at which the current turn or window runs out.
  double deadline = 0;
  bool ranked = false;
  std::string reason;

  // Nothing is kept on this device and the window length is the server's.
  void persist() override {}
  void set_extended(bool) override {}
};

}  // namespace online
