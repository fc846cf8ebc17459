#include "presentation/online_panels.hpp"

#include "online/remote.hpp"

namespace presentation {

NetView OnlinePanels::net_view() const {
  NetView v;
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
  return presentation::network_message(kit.lang, net_view());
}

bool OnlinePanels::online_panel() {
  if (modal == "account") {
    account_panel(kit, net_view());
  } else if (modal == "online") {
    const value::Value& current = net->current();
    if (current.get_string("code"))
      room_panel(kit, RoomView{net_view(), &current});
    else
      presentation::online_panel(kit, LobbyView{net_view(), join_code, room_rules});
  } else if (modal == "leaders") {
    leaders_panel(kit, LeadersView{net_view(), &net->ranking(), &net->mine(), page});
  } else if (modal == "forfeit") {
    forfeit_panel(kit, net->pending());
  } else {
    return false;
  }
  return true;
}

void OnlinePanels::online_status() {
  if (!remote()) return;
  // The session of an online match is always the Remote the shell made.
  const auto& r = static_cast<const online::Remote&>(*session);
  const std::string* code = net->current().get_string("code");
  StatusView v{net_view(), code ? std::string_view(*code) : std::string_view(),
               r.deadline - net->now(), shown.phase};
  presentation::online_status(kit, v);
}

}  // namespace presentation
