// Remote: an online match as the screen runs it. The match server decides every move, so a
// remote match holds no match record, applies nothing, saves nothing and lets no bots act:
// its views come from the server's payloads and the player's moves go out as requests
// through the client. Its window clock counts down to the server's deadline.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game_session/match_session.hpp"
#include "online/client.hpp"
#include "value/value.hpp"

namespace online {

// A payload's match: the seat view, its events and the seat names, with every whole number
// made an integer first (JSON gives floats). False when the payload has no "game" or it is
// not a seat view the engine could have made; the outputs are then unspecified.
bool read_game(const value::Value& payload, game_core::SeatView* view, game_core::Events* events,
               std::vector<std::string>* names);

class Remote : public game_session::MatchSession {
 public:
  using MatchSession::MatchSession;

  // Where moves go and where the server's time comes from; set right after construction.
  Client* client = nullptr;
  // Unix seconds, on the server's clock, at which the current set-up, turn or window runs out.
  double deadline = 0;
  bool ranked = false;
  // How the match ended early: "timeout", another code for a forfeit, "" otherwise.
  std::string reason;
  // The seat names of the view, seat 0 first.
  std::vector<std::string> names;

  bool has_match() const override { return !view.players.empty(); }
  // Nothing is kept on this device and the window length is the server's.
  void persist() override {}
  void set_extended(bool) override {}

  // Takes a payload holding a match as the new view, its events and their animation. False
  // (and nothing changes) when its match cannot be read.
  bool apply_view(const value::Value& data);
  // Sends the move; true when the request went out. Nothing changes here: the new view comes
  // with the server's next payload.
  bool human(std::string_view kind, std::span<const int> cards = {},
             std::span<const int> extra = {}, int slot = -1) override;
  // Runs the animation down and the countdown to the deadline; never reports a new state.
  bool tick(double delta) override;

 private:
  // Milliseconds left until the deadline on the server's clock, never negative.
  double left_ms() const;
};

// The session as the online match it runs; nullptr for a local match or none.
const Remote* as_remote(const game_session::MatchSession* session);

}  // namespace online
