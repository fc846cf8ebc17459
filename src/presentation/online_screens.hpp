// The online panels and the status banners over an online match, one unit each: every unit
// is drawn with the kit from the narrow view it is given (what it reads of the client, the
// room, the leaderboard) and records the actions of its controls.
#pragma once

#include <string>
#include <string_view>

#include "game_core/game.hpp"
#include "presentation/kit/paint.hpp"
#include "value/value.hpp"

namespace presentation {

// What the panels read of the online client.
struct NetView {
  bool google = false;      // signed in with a Google account
  std::string alias;        // the account's display alias
  bool signing_in = false;  // a browser sign-in runs
  bool busy = false;        // a sign-in or a leaderboard load is under way
  std::string error;        // the client's error code, "" for none
  bool pending = false;     // a request waits for its answer
  bool watching = false;    // the seat document is being read
  std::string last_update;  // "" until a seat read has come back since the watch began

  // Requests may be issued: nothing pending, not busy, and the seat has been read once.
  bool ready() const { return !pending && !busy && !last_update.empty(); }
};

// The one text that explains the client's state; "" when there is nothing to say.
std::string network_message(const localization::Copy& lang, const NetView& net);
// The colour of the lines that carry that text: CORAL while there is an error, else AQUA.
Color message_color(const NetView& net);

// The account panel: the name, one line about the account and the way on.
void account_panel(Paint& kit, const NetView& net);

// The online panel outside a room: the rules and Create Room, the code field and its keypad.
struct LobbyView {
  NetView net;
  std::string_view join_code;   // 0 to 6 digits
  std::string_view room_rules;  // "israeli-v1" or "classic-v1"
};
void online_panel(Paint& kit, const LobbyView& v);

// The same panel while in a room: the code, the rules, the seats and the host's start.
struct RoomView {
  NetView net;
  const value::Value* room = nullptr;  // the payload with its "code"
};
void room_panel(Paint& kit, const RoomView& v);

// The leaderboard: seven rows a page, the player's own row marked, and the page buttons.
struct LeadersView {
  NetView net;
  const value::Value* ranking = nullptr;  // rows best first: name, won, played, streak, self
  const value::Value* mine = nullptr;     // the player's own row, an empty map when none
  int page = 0;
};
inline constexpr int LEADERS_PER_PAGE = 7;
void leaders_panel(Paint& kit, const LeadersView& v);

// The question before forfeiting a running match.
void forfeit_panel(Paint& kit, bool pending);

// The banners over an online table: the client's state and the countdown to the deadline.
struct StatusView {
  NetView net;
  std::string_view code;  // the room's code, "" when the payload has none
  double seconds_left = 0;
  game_core::Phase phase = game_core::Phase::turn;
};
// The countdown's whole seconds: the deadline's distance rounded up, never below 0.
int countdown_seconds(double seconds_left);
void online_status(Paint& kit, const StatusView& v);

}  // namespace presentation
