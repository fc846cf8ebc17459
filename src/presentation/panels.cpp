// What the panels over a match are given from the screen: the pause panel whether the match is
// online and may be left, a confirmation which question it asks, the inspection the view and
// the seat.
#include <string>

#include "online/remote.hpp"
#include "presentation/board_turn.hpp"
#include "presentation/kit/board_layout.hpp"
#include "presentation/menus.hpp"

namespace presentation {

void Menus::pause_panel() {
  // Leaving an online match without forfeiting is offered once nothing is at stake or the
  // match cannot be reached any more.
  const std::string error = state_.net ? state_.net->error() : "";
  const bool safe = state_.has_view && list_has(state_.shown.safe, 0);
  presentation::pause_panel(kit_, online::as_remote(state_.session.get()) != nullptr,
                            safe || error == "network" || error == "server" || error == "login");
}

void Menus::confirm_panel() { presentation::confirm_panel(kit_, state_.modal == "leave"); }

void Menus::inspection() {
  presentation::inspection(kit_, state_.has_view ? &state_.shown : nullptr, state_.inspect_seat,
                           target_text(state_.shown, kit_.lang));
}

}  // namespace presentation
