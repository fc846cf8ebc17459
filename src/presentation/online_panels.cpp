#include "presentation/online_panels.hpp"

#include "online/remote.hpp"

namespace presentation {

NetView OnlinePanels::net_view() const {
  NetView v;
  const online::Client* net = board_.net.get();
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
  const std::string& modal = board_.modal;
  const online::Client& net = *board_.net;
  if (modal == "account") {
    account_panel(kit_, net_view());
  } else if (modal == "online") {
    const value::Value& current = net.current();
    if (current.get_string("code"))
      room_panel(kit_, RoomView{net_view(), &current});
    else
      online_panel(kit_, LobbyView{net_view(), board_.join_code, board_.room_rules});
  } else if (modal == "leaders") {
    leaders_panel(kit_, LeadersView{net_view(), &net.ranking(), &net.mine(), board_.page});
  } else if (modal == "forfeit") {
    forfeit_panel(kit_, net.pending());
  } else {
    return false;
  }
  return true;
}

void OnlinePanels::status() {
  if (!board_.remote()) return;
  // The session of an online match is always the Remote the shell made.
  const auto& r = static_cast<const online::Remote&>(*board_.session);
  const online::Client& net = *board_.net;
  const std::string* code = net.current().get_string("code");
  StatusView v{net_view(), code ? std::string_view(*code) : std::string_view(),
               r.deadline - net.now(), board_.shown.phase};
  online_status(kit_, v);
}

}  // namespace presentation
