/*
 * Packs the online client's state into view structs and hands them to the drawing functions,
 * choosing the panel by the modal's name. net_view copes with a missing client, but panel
 * dereferences it at once and status does so for a remote session, so it must exist there. Some
 * views point into the client's own data and are used only within the call.
 */
#include "presentation/online_panels.hpp"

#include "online/remote.hpp"

namespace presentation {

NetView OnlinePanels::net_view() const {
  NetView v;
  const online::Client* net = state_.net.get();
  // Without a client the view keeps its default values.
  if (!net) return v;
  v.google = net->google();
  v.alias = net->alias();
  v.signing_in = net->signing_in();
  v.busy = net->busy();
  v.error = net->error();
  v.pending = net->pending();
  v.watching = net->watching();
  v.last_update = net->last_update();
  return v;
}

std::string OnlinePanels::network_message() const {
  return presentation::network_message(kit_.lang, net_view());
}

bool OnlinePanels::panel() {
  const std::string& modal = state_.modal;
  const online::Client& net = *state_.net;
  if (modal == "account") {
    account_panel(kit_, net_view());
  } else if (modal == "online") {
    // A room code in the current data means the player is in a room; without one the lobby is
    // shown.
    const value::Value& current = net.current();
    if (current.get_string("code"))
      room_panel(kit_, RoomView{net_view(), &current});
    else
      online_panel(kit_, LobbyView{net_view(), state_.join_code, state_.room_rules});
  } else if (modal == "leaders") {
    leaders_panel(kit_, LeadersView{net_view(), &net.ranking(), &net.mine(), state_.page});
  } else if (modal == "forfeit") {
    forfeit_panel(kit_, net.pending());
  } else {
    return false;
  }
  return true;
}

void OnlinePanels::status() {
  // A session that is not remote yields null, so local matches draw no status.
  const online::Remote* r = online::as_remote(state_.session.get());
  if (!r) return;
  const online::Client& net = *state_.net;
  const std::string* code = net.current().get_string("code");
  StatusView v{net_view(), code ? std::string_view(*code) : std::string_view(),
               r->deadline - net.now(), state_.shown.phase};
  online_status(kit_, v);
}

}  // namespace presentation
