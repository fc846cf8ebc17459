// What the panels over a match are given from the screen: the pause panel whether the match is
// online and may be left, a confirmation which question it asks, the inspection the view and
// the seat.
#include <string>

#include "presentation/menus.hpp"

namespace presentation {

void Menus::pause_panel() {
  // Leaving an online match without forfeiting is offered once nothing is at stake or the
  // match cannot be reached any more.
  const std::string error = board_.net ? board_.net->error() : "";
  const bool safe = board_.has_view && list_has(board_.shown.safe, 0);
  presentation::pause_panel(kit_, board_.remote(),
                            safe || error == "network" || error == "server" || error == "login");
}

void Menus::confirm_panel() { presentation::confirm_panel(kit_, board_.modal == "leave"); }

void Menus::inspection() {
  presentation::inspection(kit_, board_.has_view ? &board_.shown : nullptr, board_.inspect_seat,
                           board_.target_text());
}

}  // namespace presentation
