// OnlinePanels: the unit of the screen for online play. It hands the online units
// (online_screens.hpp) what they show: the account, the online panel or the room, the
// leaderboard, the forfeit question and the status banners over an online match. It draws
// through the kit it is given and only reads the part of the shell's state named in
// OnlineState; the router entries and the handling of new payloads live in the shell
// (main_online.cpp), since they change screens and sessions.
#pragma once

#include <memory>
#include <string>

#include "game_core/game.hpp"
#include "game_session/match_session.hpp"
#include "online/client.hpp"
#include "presentation/kit/paint.hpp"
#include "presentation/online_screens.hpp"

namespace presentation {

// What the online panels read of the shell's state.
struct OnlineState {
  const std::unique_ptr<online::Client>& net;
  const std::unique_ptr<game_session::MatchSession>& session;
  const std::string& modal;       // the open panel
  const std::string& join_code;   // the room code typed so far
  const std::string& room_rules;  // the rules a new room is opened with
  const int& page;                // the leaderboard's page
  const game_core::SeatView& shown;
};

class OnlinePanels {
 public:
  OnlinePanels(Paint& kit, OnlineState state) : kit_(kit), state_(state) {}

  // What the panels read of the client now; a default view without a client.
  NetView net_view() const;
  // The one text that explains the client's state; "" while nothing needs saying.
  std::string network_message() const;
  // Draws the open modal when it is one of these panels; false otherwise.
  bool panel();
  // Status banners over an online match.
  void status();

 private:
  Paint& kit_;
  OnlineState state_;
};

}  // namespace presentation
