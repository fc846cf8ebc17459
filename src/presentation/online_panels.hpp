// OnlinePanels: the unit of the screen for online play. It hands the online units
// (online_screens.hpp) what they show: the account, the online panel or the room, the
// leaderboard, the forfeit question and the status banners over an online match. It draws
// through the kit it is given and only reads the board's state (client, open panel, typed
// room code, session); the router entries and the handling of new payloads live in the
// shell (main_online.cpp), since they change screens and sessions.
#pragma once

#include <string>

#include "presentation/board.hpp"
#include "presentation/online_screens.hpp"

namespace presentation {

class OnlinePanels {
 public:
  OnlinePanels(Paint& kit, const Board& board) : kit_(kit), board_(board) {}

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
  const Board& board_;
};

}  // namespace presentation
