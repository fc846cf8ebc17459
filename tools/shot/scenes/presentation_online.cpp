// Scenes of the online panels and screens, in English and Hebrew: the account, the online
// panel and the room as host and guest, the leaderboard, the forfeit question, an online
// table and set-up with their banners, and the online result. The screen runs on a client
// whose state each scene sets, and enters its match through the same payload handling as a
// real one.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game_core/game.hpp"
#include "game_session/coordinator.hpp"
#include "online/client.hpp"
#include "presentation/main.hpp"
#include "shot/scenes/screen_scene.hpp"
#include "shot/shot.hpp"

namespace {

using game_core::MatchState;
using game_core::Phase;
using presentation::Main;
using value::Value;

// A client that shows what the scene sets and sends nothing.
class SceneClient final : public online::Client {
 public:
  // Scenes write these fields directly and the overrides below hand them back, so a change made
  // after the screen exists shows at the screen's next read.
  bool is_google = false;
  std::string account_alias = "Guest 4F2A1";
  std::string error_code;
  bool is_pending = false, is_busy = false, in_browser = false, is_watching = false;
  std::string stamp;
  Value payload = Value::map();
  Value rows = Value::array();
  Value own = Value::map();
  // The clock stands still. A deadline built as clock + 23.4 therefore stays exactly 23.4 seconds
  // ahead of now(), however many times the screen is drawn.
  double clock = 1'900'000'000.0;

  // configure() and step() are empty, so the fields change only when a scene writes them or
  // through clear_current(), watch() and stop().
  void configure(const std::string&) override {}
  void step(double) override {}
  bool google() const override { return is_google; }
  std::string alias() const override { return account_alias; }
  std::string error() const override { return error_code; }
  bool pending() const override { return is_pending; }
  // current(), ranking() and mine() return references to the members. A scene that assigns a new
  // payload changes what a held reference shows, and the reference lasts only as long as the
  // client.
  const Value& current() const override { return payload; }
  void clear_current() override { payload = Value::map(); }
  void watch() override { is_watching = true; }
  void stop() override { is_watching = false; }
  void cancel_sign_in() override {}
  std::string problem() const override { return ""; }
  bool busy() const override { return is_busy; }
  bool signing_in() const override { return in_browser; }
  bool watching() const override { return is_watching; }
  std::string last_update() const override { return stamp; }
  const Value& ranking() const override { return rows; }
  const Value& mine() const override { return own; }
  double now() const override { return clock; }
};

// `net` is a borrowed pointer to the client whose ownership went to the screen, so it must not be
// used once `screen` is gone.
struct Scene {
  std::unique_ptr<Main> screen;
  SceneClient* net = nullptr;
};

Scene make(platform::Canvas& c, const shot::Frame& f, bool he) {
  auto client = std::make_unique<SceneClient>();
  Scene out;
  // The raw pointer has to be taken before the move below, which leaves `client` null.
  out.net = client.get();
  out.screen = shot::make_screen(c, f, he, 321, std::move(client));
  // make_screen() sets only the kit's language flag, so the stored setting is brought into line
  // with it here.
  out.screen->storage->settings.language = he ? "he" : "en";
  out.screen->table.time = 0.6;
  return out;
}

// Text that does not parse becomes a default Action and raises no error here, so a misspelt name
// has to be caught by looking at the picture.
presentation::Action action(const std::string& text) {
  return presentation::parse_action(text).value_or(presentation::Action{});
}

// The payload of a room with no match in it: there is no "game" entry. payload() starts from this
// record too and adds the match to it.
Value room(const std::vector<std::string>& names, bool host, bool ranked) {
  Value list = Value::array();
  for (const auto& n : names) list.push(Value(n));
  return value::record({{"id", Value("room-1")},
                        {"code", Value("482913")},
                        {"rules", Value("israeli-v1")},
                        {"names", list},
                        {"host", Value(host)},
                        {"ranked", Value(ranked)}});
}

// A four-seat match moved on until seat 0's turn with a few cards on the pile (or still in
// set-up), and its payload as the server writes it.
MatchState match(bool setup) {
  // The seed and the match id are fixed, so each run deals the same cards.
  MatchState s = game_core::deal(4, "israeli-v1", 77, "shot-online");
  if (setup) return s;
  // The wanted moment is tested before each move, so the match stops on it and not one move later.
  // If it does not come within 200 moves, or a command is absent or refused, the state reached so
  // far is returned.
  for (int guard = 0; guard < 200; ++guard) {
    if (s.phase == Phase::turn && s.actor == 0 && s.pile.size() >= 3) break;
    auto c = game_session::next_command(s, true);
    if (!c || !game_core::apply_in_place(s, *c).empty()) break;
  }
  return s;
}

Value payload(const MatchState& m, double deadline, bool ranked, const std::string& reason) {
  // Seat 0 is the viewer in each online match scene, so the game is written as that seat observes
  // it.
  Value game = game_core::to_value(game_core::observe(m, 0));
  game.set("events", Value::array());
  Value names = Value::array();
  for (const char* n : {"Guest 4F2A1", "Ace 1B2C3", "Guest 99A0E", "Ace 7D7D7"}) names.push(n);
  // The same four names go into the game here and into the room record below. Both lists follow
  // the seats, so they must keep the same order and length.
  game.set("names", names);
  Value p = room({"Guest 4F2A1", "Ace 1B2C3", "Guest 99A0E", "Ace 7D7D7"}, true, ranked);
  // Replaces the "room-1" that room() filled in, so that payloads built from one match carry the
  // same id.
  p.set("id", Value(m.id.str()));
  p.set("game", game);
  p.set("deadline", Value(deadline));
  p.set("reason", Value(reason));
  return p;
}

// The online panel open, the first seat read back, and the match's payload taken up.
void enter(Scene& s, const MatchState& m, double left) {
  // The panel is opened first, then the client is given its state, and only then is the payload
  // taken up. `left` is in seconds from the client's clock: 23.4 gives a deadline of
  // 1,900,000,023.4.
  s.screen->action({presentation::Act::online});
  s.net->stamp = "2026-12-30T18:00:00Z";
  s.net->payload = payload(m, s.net->clock + left, false, "");
  // The payload sits on the client for later reads through current() and is also handed over here,
  // because nothing else in this helper makes the screen take it up.
  s.screen->online_update(s.net->payload);
  // Motion counts down to zero, so this ends the running animation and the still shows cards at
  // rest.
  s.screen->session->motion = 0;
}

using Prepare = std::function<void(Scene&)>;

// `before` runs ahead of the opening action, for state the panel should find when it opens.
// `after` runs on the open panel, for actions that need it, such as digits or a page turn.
void panel_scene(platform::Canvas& c, const shot::Frame& f, bool he, const std::string& open,
                 const Prepare& before, const Prepare& after = {}) {
  Scene s = make(c, f, he);
  // Many scenes pass {} here, and calling an empty std::function would throw.
  if (before) before(s);
  s.screen->action(action(open));
  if (after) after(s);
  s.screen->redraw();
}

// Rows fall steadily from the top: row 0 has 48 wins in 61 games, row 9 has 21 in 43. Wins turn
// negative from row 17, so keep n below that. A self_at outside 0 to n - 1 marks no row.
Value ranking(int n, int self_at) {
  Value out = Value::array();
  const char* NAMES[] = {"Ace 1B2C3", "Ace 7D7D7", "Ace 00F1A", "Ace 4F2A1", "Ace 9C0DE",
                         "Ace 31337", "Ace 2B2B2", "Ace 88E01", "Ace 5A5A5", "Ace C0FFE"};
  for (int i = 0; i < n; ++i)
    out.push(value::record({{"name", Value(NAMES[i % 10])},
                            {"won", Value(48 - 3 * i)},
                            {"played", Value(61 - 2 * i)},
                            {"streak", Value((7 * i + 3) % 9)},
                            {"self", Value(i == self_at)}}));
  return out;
}

void table_scene(platform::Canvas& c, const shot::Frame& f, bool he, bool setup, double left,
                 const std::string& error, bool pending) {
  Scene s = make(c, f, he);
  // The error and the pending flag are set after the match has been entered, so entering itself
  // runs on a client with neither.
  enter(s, match(setup), left);
  s.net->error_code = error;
  s.net->is_pending = pending;
  s.screen->redraw();
}

void result_scene(platform::Canvas& c, const shot::Frame& f, bool he, bool ranked,
                  const std::string& reason) {
  Scene s = make(c, f, he);
  MatchState m = match(false);
  enter(s, m, 20);
  // The copy is played to its end while the screen still shows the earlier state. The screen then
  // receives the finished match as an update to one it is already in.
  MatchState end = m;
  for (int guard = 0; guard < 3000 && end.phase != Phase::finished; ++guard) {
    auto cmd = game_session::next_command(end, true);
    if (!cmd || !game_core::apply_in_place(end, *cmd).empty()) break;
  }
  s.screen->online_update(payload(end, 0, ranked, reason));
  s.screen->session->motion = 0;
  s.screen->frame(0.01);  // the shell shows the result once the last move has played out
  // Set after frame(), so that the step cannot move the time away from 2.4.
  s.screen->table.time = 2.4;
  s.screen->redraw();
}

using Fn = std::function<void(platform::Canvas&, const shot::Frame&, bool)>;

// Registers one scene per language: <name>-<en|he>, and on the widest board as well.
void both(const std::string& name, const Fn& fn, bool wide_too = false) {
  // Holds the registrations until the program ends. As plain locals they would be destroyed at the
  // end of each loop pass.
  static std::vector<std::unique_ptr<shot::Register>> keep;
  for (float width : wide_too ? std::vector<float>{1440, 1930} : std::vector<float>{1440})
    for (bool he : {false, true}) {
      // With wide_too, "online-table" gives online-table-en, online-table-he, online-table-1930-en
      // and online-table-1930-he.
      const std::string full = name + (width > 1440 ? "-1930" : "") + (he ? "-he" : "-en");
      keep.push_back(std::make_unique<shot::Register>(
          full.c_str(), [fn, he](platform::Canvas& c, const shot::Frame& f) { fn(c, f, he); },
          width, 810.0f));
    }
}

// Initialising this constant is what registers the scenes. The value itself carries nothing.
const bool registered = [] {
  both("online-account",
       [](auto& c, const auto& f, bool he) { panel_scene(c, f, he, "account", {}); });
  both("online-account-browser", [](auto& c, const auto& f, bool he) {
    panel_scene(c, f, he, "account", {},
                [](Scene& s) { s.net->in_browser = s.net->is_busy = true; });
  });
  both("online-account-google", [](auto& c, const auto& f, bool he) {
    panel_scene(c, f, he, "account", [](Scene& s) {
      s.net->is_google = true;
      s.net->account_alias = "Ace 1B2C3";
    });
  });
  // The stamp stays empty here, while the other lobby and room scenes set it. That is what sets
  // this state apart.
  both("online-lobby-connecting",
       [](auto& c, const auto& f, bool he) { panel_scene(c, f, he, "online", {}); });
  // Four of the six digits of a code, entered one by one on the open panel, together with an error
  // code.
  both("online-lobby-code", [](auto& c, const auto& f, bool he) {
    panel_scene(c, f, he, "online", {}, [](Scene& s) {
      s.net->stamp = "2026-12-30T18:00:00Z";
      s.net->error_code = "missing";
      for (const char* d : {"digit/4", "digit/8", "digit/2", "digit/9"})
        s.screen->action(action(d));
    });
  });
  both("online-lobby-ready", [](auto& c, const auto& f, bool he) {
    panel_scene(
        c, f, he, "online", [](Scene& s) { s.net->is_google = true; },
        [](Scene& s) {
          s.net->stamp = "2026-12-30T18:00:00Z";
          for (int d : {4, 8, 2, 9, 1, 3}) s.screen->action({presentation::Act::digit, d});
        });
  });
  both("online-room-host", [](auto& c, const auto& f, bool he) {
    panel_scene(c, f, he, "online", {}, [](Scene& s) {
      s.net->stamp = "2026-12-30T18:00:00Z";
      s.net->payload = room({"Guest 4F2A1", "Ace 1B2C3"}, true, false);
    });
  });
  // The guest's alias equals the last name in the room, so the player can be found in the list.
  both("online-room-guest", [](auto& c, const auto& f, bool he) {
    panel_scene(c, f, he, "online", {}, [](Scene& s) {
      s.net->stamp = "2026-12-30T18:00:00Z";
      s.net->account_alias = "Ace 7D7D7";
      s.net->payload = room({"Ace 1B2C3", "Guest 99A0E", "Ace 7D7D7"}, false, true);
      s.net->payload.set("ranked", Value(true));
    });
  });
  // `own` is copied from the row marked as self, so the two agree. The index must match the second
  // argument of ranking().
  both("online-leaders", [](auto& c, const auto& f, bool he) {
    panel_scene(c, f, he, "leaders", [](Scene& s) {
      s.net->rows = ranking(10, 3);
      s.net->own = s.net->rows.as_array()[3];
    });
  });
  both("online-leaders-page2", [](auto& c, const auto& f, bool he) {
    panel_scene(
        c, f, he, "leaders", [](Scene& s) { s.net->rows = ranking(10, 8); },
        [](Scene& s) {
          s.net->own = s.net->rows.as_array()[8];
          s.screen->action({presentation::Act::page, 1});
        });
  });
  both("online-leaders-empty",
       [](auto& c, const auto& f, bool he) { panel_scene(c, f, he, "leaders", {}); });
  // The forfeit action follows the pause action, so the question is reached by way of the pause
  // panel.
  both("online-forfeit", [](auto& c, const auto& f, bool he) {
    Scene s = make(c, f, he);
    enter(s, match(false), 40);
    s.screen->action({presentation::Act::pause});
    s.screen->action({presentation::Act::forfeit});
    s.screen->redraw();
  });
  both("online-pause", [](auto& c, const auto& f, bool he) {
    Scene s = make(c, f, he);
    enter(s, match(false), 40);
    s.screen->action({presentation::Act::pause});
    s.screen->redraw();
  });
  both(
      "online-table",
      [](auto& c, const auto& f, bool he) { table_scene(c, f, he, false, 23.4, "", false); }, true);
  both("online-table-late",
       [](auto& c, const auto& f, bool he) { table_scene(c, f, he, false, 7.2, "move", false); });
  both("online-table-sending",
       [](auto& c, const auto& f, bool he) { table_scene(c, f, he, false, 14, "", true); });
  both(
      "online-setup",
      [](auto& c, const auto& f, bool he) { table_scene(c, f, he, true, 28.5, "network", false); },
      true);
  both("online-result",
       [](auto& c, const auto& f, bool he) { result_scene(c, f, he, true, "timeout"); });
  both("online-result-forfeit",
       [](auto& c, const auto& f, bool he) { result_scene(c, f, he, false, "leave"); });
  return true;
}();

}  // namespace
