// OnlinePanels: the layer of the screen object for online play: its panels, the status
// banners over an online match and typing a room code. Online play is not wired in yet, so
// this layer only explains the client's state.
#pragma once

#include <string>

#include "presentation/menus.hpp"

namespace presentation {

class OnlinePanels : public Menus {
 public:
  using Menus::Menus;

  // The one text that explains the client's state; "" while nothing needs saying.
  std::string network_message() const;
  // Status banners over an online match.
  void online_status();
};

}  // namespace presentation
