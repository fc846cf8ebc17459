// The shell's part in online play: the router entries of the online controls, the handling
// of every payload the client announces, and the end of a sign-in.
#include "online/remote.hpp"
#include "presentation/main.hpp"

namespace presentation {

using game_core::Phase;

void Main::route_online(Act act, int index) {
  switch (act) {
    case Act::account:
      net->clear_error();
      open("account");
      break;
    case Act::google:
      net->sign_in(kit.lang.hebrew);
      break;
    case Act::signout:
      net->forget();
      close_modal();
      break;
    case Act::online:
      join_code.clear();
      room_rules = table.prefs().jumps ? "israeli-v1" : "classic-v1";
      open("online");
      net->watch();
      break;
    case Act::rule:
      room_rules = index == 0 ? "israeli-v1" : "classic-v1";
      break;
    case Act::digit:
      if (index == DIGIT_ERASE) {
        if (!join_code.empty()) join_code.pop_back();
      } else if (index == DIGIT_JOIN) {
        if (join_code.size() == 6 && !net->last_update().empty())
          net->send("join", value::record({{"code", value::Value(join_code)}}));
      } else if (index >= 0 && index <= 9 && join_code.size() < 6) {
        join_code += static_cast<char>('0' + index);
      }
      break;
    case Act::create:
      net->send("create", value::record({{"rules", value::Value(room_rules)}}));
      break;
    case Act::deal:
      net->send("start");
      break;
    case Act::exitroom:
      net->send("leave");
      break;
    case Act::forfeit:
      open("forfeit");
      break;
    case Act::resign:
      // Back to the table whether or not the request could go out: the match goes on there.
      net->send("leave");
      close_modal();
      close_modal();
      break;
    case Act::leaders:
    case Act::reload:
      if (screen == "result") to_home();
      if (modal != "leaders") open("leaders");
      page = 0;
      net->leaderboard();
      break;
    case Act::page:
      page = std::max(0, page + index);
      break;
    default:
      break;
  }
}

void Main::online_update(const value::Value& data) {
  if (!started_) return;
  const value::Value* game = data.find("game");
  // A room without its match yet: the online panels read the client's payload themselves.
  if (!game || !game->is_map()) return;
  const std::string* phase = game->get_string("phase");
  const std::string* id = data.get_string("id");
  const value::Value seen = storage->read(persistence::LAST_ONLINE, value::Value(""));
  if (phase && *phase == "finished" && id && seen.is_string() && seen.as_string() == *id) {
    // Shown already: the online panel offers hosting and joining again.
    net->clear_current();
    request();
    return;
  }
  if (!table.remote()) {
    // An online match is entered only from the open online panel.
    if (modal != "online") return;
    auto r = std::make_unique<online::Remote>(*storage);
    r->client = net.get();
    if (!r->apply_view(data)) return;
    // Not close_modal: the client goes on watching.
    clear_ui();
    screen = "game";
    kit.lang.names = r->names;
    if (r->view.phase == Phase::setup) {
      // A match just dealt.
      if (sound) sound->deal(storage->settings);
      r->events.clear();
      r->events.push_back(game_core::Event{.type = game_core::EventType::deal});
      r->duration = table.prefs().reduced ? 0 : timing::ONLINE_DEAL;
      r->motion = r->duration;
    } else {
      // Joining a match under way, after a restart for instance.
      r->motion = 0;
    }
    session = std::move(r);
    table.show_view(session->view);
    if (table.shown.phase != Phase::setup) reveal_playable_cards();
  } else {
    auto& r = static_cast<online::Remote&>(*session);
    game_core::SeatView next;
    game_core::Events ignored;
    std::vector<std::string> names;
    // Only a newer view of the match shown; anything else (another match, a repeat) is
    // dropped.
    if (!id || *id != table.shown.id.str() || !online::read_game(data, &next, &ignored, &names) ||
        next.rev <= table.shown.rev)
      return;
    if (!r.apply_view(data)) return;
    kit.lang.names = r.names;
    if (r.view.phase == Phase::finished) {
      // Every panel closes at once so that the result can follow.
      modal_stack.clear();
      modal.clear();
      r.paused = false;
    }
    if (r.view.phase == Phase::setup)
      table.show_view(r.view);  // another seat has locked its table
    else
      update_game();
  }
  request();
}

void Main::signed_in() {
  if (modal == "account") close_modal();
  play("land");
  request();
}

}  // namespace presentation
