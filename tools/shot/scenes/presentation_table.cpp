// Scenes of the game screen: the set-up screen and the table in each phase, in English and
// Hebrew, on the narrowest and the widest board. Each scene builds a real screen object and a
// real match, brought to the wanted moment by the bots playing every seat.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game_core/game.hpp"
#include "game_session/coordinator.hpp"
#include "persistence/files.hpp"
#include "presentation/main.hpp"
#include "rules/v1.hpp"
#include "shot/scenes/screen_scene.hpp"
#include "shot/shot.hpp"

namespace {

using game_core::MatchState;
using game_core::Phase;
using game_core::WindowType;
using presentation::Main;
using presentation::Vec2;

// A screen object on the tool's canvas, fitted so that its board is the scene's board.
std::unique_ptr<Main> make_screen(platform::Canvas& canvas, const shot::Frame& f, bool hebrew) {
  // The qualified name reaches the shared helper. This wrapper fixes the seed at 99 and turns the
  // hints setting on.
  auto s = shot::make_screen(canvas, f, hebrew, 99);
  s->storage->settings.hints = true;
  return s;
}

// The first moment of a bot-played match (seed 1, 2, ...) at which `want` holds.
std::optional<MatchState> find_state(int seats, bool israeli,
                                     const std::function<bool(const MatchState&)>& want) {
  // Seeds are tried in order, so the same moment is found on each run until the rules or the bots
  // change. Such a change can move a scene to a different match.
  for (int seed = 1; seed < 3000; ++seed) {
    MatchState s = game_core::deal(seats, israeli ? "israeli-v1" : "classic-v1", seed,
                                   "shot-" + std::to_string(seed));
    for (int guard = 0; guard < 600 && s.phase != Phase::finished; ++guard) {
      // Tested before each command, so a freshly dealt match can already qualify.
      if (want(s)) return s;
      auto c = game_session::next_command(s, true);
      // A match that cannot go on is given up, and the search continues with the next seed.
      if (!c) break;
      if (!game_core::apply_in_place(s, *c).empty()) break;
    }
  }
  return std::nullopt;
}

// Shows a match state on the game screen, as if it had just been resumed.
void show(Main& s, const MatchState& state) {
  // refresh() must follow the new state and come before show_view(), which reads the session's
  // view. Events and motion are cleared in between, so nothing from the screen's earlier match
  // plays over the new one.
  s.local_session()->state = state;
  s.local_session()->refresh();
  s.session->events.clear();
  s.session->motion = 0;
  // An open window is shown with 62% of its time left: 4000 ms would give 2480. In other phases
  // there is no countdown.
  s.session->remaining = state.phase == Phase::interrupt ? state.ms * 0.62 : 0;
  s.screen = "game";
  s.table.show_view(s.session->view);
  s.reveal_playable_cards();
}

// The cast keeps the comparison with min_hand between signed numbers. The pile must hold a card,
// so the scene shows something to play on.
bool seat0_turn(const MatchState& s, int min_hand) {
  return s.phase == Phase::turn && s.actor == 0 &&
         static_cast<int>(s.players[0].hand.size()) >= min_hand && !s.pile.empty();
}

// Needed by scenes that go on to play or drag a card, since a turn alone does not promise a legal
// one.
bool has_playable(const MatchState& s) {
  for (int c : s.players[0].hand)
    if (rules::legal(rules::rank(c), s.limit, s.opening)) return true;
  return false;
}

void draw(Main& s) { s.redraw(); }

void setup_scene(platform::Canvas& c, const shot::Frame& f, bool hebrew) {
  auto s = make_screen(c, f, hebrew);
  s->storage->settings.players = 4;
  s->new_game();
  s->session->motion = 0;
  // A reference into the shown view, read at indices 1 and 4, so the hand must hold at least five
  // cards. One card is placed in the first slot and another is only chosen, so both marks are
  // visible.
  const auto& hand = s->table.shown.players[0].hand;
  s->table.placed[0] = hand[1];
  s->table.chosen = {hand[4]};
  draw(*s);
}

void dealing_scene(platform::Canvas& c, const shot::Frame& f, bool hebrew) {
  auto s = make_screen(c, f, hebrew);
  s->storage->settings.players = 3;
  s->new_game();
  // Motion counts down from the full duration, so 35% left means the deal is 65% done.
  s->session->motion = s->session->duration * 0.35;
  draw(*s);
}

void turn_scene(platform::Canvas& c, const shot::Frame& f, bool hebrew, bool long_hand) {
  auto s = make_screen(c, f, hebrew);
  auto st = find_state(4, true, [&](const MatchState& m) {
    return seat0_turn(m, long_hand ? 12 : 5) && m.limit > 5;
  });
  // When no seed gives the moment, the scene returns before drawing. The scenes below do the same.
  if (!st) return;
  show(*s, *st);
  // One legal card chosen, so the pair and locked marks show beside it.
  for (int card : s->table.shown.players[0].hand)
    if (presentation::playable(s->table.shown, card)) {
      // The first playable card in hand order is enough.
      s->table.chosen = {card};
      break;
    }
  draw(*s);
}

void other_turn_scene(platform::Canvas& c, const shot::Frame& f, bool hebrew) {
  auto s = make_screen(c, f, hebrew);
  auto st = find_state(3, false, [](const MatchState& m) {
    return m.phase == Phase::turn && m.actor == 2 && m.pile.size() >= 3 && !m.burned.empty();
  });
  if (!st) return;
  show(*s, *st);
  // show() has cleared the events, so the message that a burn would bring is set by hand.
  s->table.feedback = s->kit.t("Pile burned!", "הערימה נשרפה!");
  s->table.feedback_time = 1;
  draw(*s);
}

void window_scene(platform::Canvas& c, const shot::Frame& f, bool hebrew, WindowType type) {
  auto s = make_screen(c, f, hebrew);
  auto st = find_state(4, true, [type](const MatchState& m) {
    return m.phase == Phase::interrupt && m.window && m.window->type == type &&
           !game_core::jump_cards(m, 0).empty();
  });
  if (!st) return;
  show(*s, *st);
  draw(*s);
}

void flight_scene(platform::Canvas& c, const shot::Frame& f, bool hebrew, double at) {
  auto s = make_screen(c, f, hebrew);
  auto st = find_state(4, false, [](const MatchState& m) {
    return seat0_turn(m, 4) && has_playable(m) && m.pile.size() > 2;
  });
  if (!st) return;
  show(*s, *st);
  std::vector<int> hand(s->table.shown.players[0].hand.begin(),
                        s->table.shown.players[0].hand.end());
  // The loop has no break, so the last playable card of the hand is taken. -1 means that none was
  // found.
  int pick = -1;
  for (int card : hand)
    if (presentation::playable(s->table.shown, card)) pick = card;
  if (pick < 0) return;
  // The card is chosen and then played through the screen's own actions, so the flight starts the
  // way it does in a game.
  s->action({presentation::Act::card, pick});
  s->action({presentation::Act::play});
  // This has to follow the play action, which starts the motion. With `at` = 0.22, 78% of the
  // duration is left.
  s->session->motion = s->session->duration * (1 - at);
  draw(*s);
}

void drag_scene(platform::Canvas& c, const shot::Frame& f, bool hebrew) {
  auto s = make_screen(c, f, hebrew);
  auto st = find_state(3, true, [](const MatchState& m) {
    return seat0_turn(m, 4) && has_playable(m) && !m.stock.empty();
  });
  if (!st) return;
  show(*s, *st);
  draw(*s);  // records the hand's regions
  for (int card : s->table.shown.players[0].hand) {
    if (!presentation::playable(s->table.shown, card)) continue;
    const auto layout = s->table.hand_layout();
    for (const auto& p : layout.cards) {
      // Layout entries carry their card's id, so the position is looked up by id and not by index
      // in the hand.
      if (p.id != card) continue;
      s->table.swipe.begin({card}, {p.x, p.y}, false, true);
      // Sixty to the left and 190 up, as y grows downwards. track() gets both the offset and the
      // point reached: a card at (700, 700) is dragged to (640, 510).
      const Vec2 d{-60, -190};
      s->table.swipe.track(d, Vec2{p.x, p.y} + d, s->kit.mid, false);
      draw(*s);
      // Leaves both loops, so exactly one card is dragged.
      return;
    }
  }
}

// The table after the opponents' moves, each noted under its plate: the player's turn comes
// after every other seat has moved.
void notes_scene(platform::Canvas& c, const shot::Frame& f, bool hebrew, int seats) {
  auto s = make_screen(c, f, hebrew);
  // The search stops with seat 1 to move, and the remaining moves are then played on the screen
  // itself, which is how the notes come about.
  auto st = find_state(seats, false, [](const MatchState& m) {
    return m.phase == Phase::turn && m.actor == 1 && m.rev > 14 && m.pile.size() >= 2 &&
           m.players[0].hand.size() >= 3;
  });
  if (!st) return;
  show(*s, *st);
  // Steps of 1/60 second until the player's turn. The cap of 6000 steps is 100 seconds of game
  // time and keeps a match that never reaches that turn from hanging the tool.
  for (int i = 0; i < 6000 && !s->table.is_turn(); ++i) s->frame(1.0 / 60);
  draw(*s);
}

struct Width {
  const char* tag;
  float w;
};
constexpr Width WIDTHS[] = {{"1440", 1440}, {"1930", 1930}};

// Registers one scene per width and language: <name>-<width>-<en|he>.
void both(const std::string& name,
          const std::function<void(platform::Canvas&, const shot::Frame&, bool)>& fn) {
  for (const Width& wd : WIDTHS)
    for (bool he : {false, true}) {
      const std::string full = name + "-" + wd.tag + (he ? "-he" : "-en");
      // One static vector serves all calls and keeps each registration alive after its loop pass
      // ends.
      static std::vector<std::unique_ptr<shot::Register>> keep;
      keep.push_back(std::make_unique<shot::Register>(
          full.c_str(), [fn, he](platform::Canvas& c, const shot::Frame& f) { fn(c, f, he); }, wd.w,
          810.0f));
    }
}

// The lambda runs when this constant is initialised and fills the scene list. Each name here
// yields four scenes: two widths in two languages.
const bool registered = [] {
  both("table-setup", setup_scene);
  both("table-dealing", dealing_scene);
  both("table-turn", [](auto& c, const auto& f, bool he) { turn_scene(c, f, he, false); });
  both("table-turn-long-hand", [](auto& c, const auto& f, bool he) { turn_scene(c, f, he, true); });
  both("table-other-turn", other_turn_scene);
  both("table-jump-fresh",
       [](auto& c, const auto& f, bool he) { window_scene(c, f, he, WindowType::fresh); });
  both("table-jump-drawn",
       [](auto& c, const auto& f, bool he) { window_scene(c, f, he, WindowType::drawn); });
  both("table-jump-complete",
       [](auto& c, const auto& f, bool he) { window_scene(c, f, he, WindowType::complete); });
  both("table-flight", [](auto& c, const auto& f, bool he) { flight_scene(c, f, he, 0.22); });
  both("table-drag", drag_scene);
  for (int seats = 2; seats <= 4; ++seats)
    both("table-notes-" + std::to_string(seats),
         [seats](auto& c, const auto& f, bool he) { notes_scene(c, f, he, seats); });
  return true;
}();

}  // namespace
