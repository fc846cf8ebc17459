// OnlinePanels: the layer of the screen object for online play. It hands the online units
// (online_screens.hpp) what they show: the account, the online panel or the room, the
// leaderboard, the forfeit question and the status banners over an online match. The router
// entries and the handling of new payloads live in the shell (main_online.cpp), since they
// change screens and sessions.
#pragma once

#include <string>

#include "presentation/menus.hpp"
#include "presentation/online_screens.hpp"

namespace presentation {

class OnlinePanels : public Menus {
 public:
  using Menus::Menus;

  // What the panels read of the client now; a default view without a client.
  NetView net_view() const;
  // The one text that explains the client's state; "" while nothing needs saying.
  std::string network_message() const;
  // Draws the open modal when it is one of this layer's panels; false otherwise.
  bool online_panel();
  // Status banners over an online match.
  void online_status();
};

}  // namespace presentation
