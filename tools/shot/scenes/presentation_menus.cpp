// Scenes of the home screen, every panel, the result screen and the tutorial, in English and
// Hebrew. Each scene builds a real screen object on in-memory files and brings it to the
// wanted moment through its own router, the way a player's taps would.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game_core/game.hpp"
#include "game_session/coordinator.hpp"
#include "game_session/tutorial.hpp"
#include "online/remote.hpp"
#include "persistence/files.hpp"
#include "presentation/main.hpp"
#include "shot/scenes/screen_scene.hpp"
#include "shot/shot.hpp"

namespace {

using game_core::MatchState;
using game_core::Phase;
using presentation::Main;

// Adds this file's fixed values to the shared screen builder. Scenes that need other settings
// change them on the returned screen before they act on it.
std::unique_ptr<Main> make_screen(platform::Canvas& canvas, const shot::Frame& f, bool hebrew) {
  auto s = shot::make_screen(canvas, f, hebrew, 321);
  s->storage->settings.language = hebrew ? "he" : "en";
  // A fixed day keeps the picture from depending on when the tool is run.
  s->storage->today = [] { return std::string("2026-12-30"); };
  s->table.time = 0.6;
  return s;
}

// A whole match played by the coordinator for every seat, seat 0 included.
std::optional<MatchState> finished_match(int seats, bool israeli, bool seat0_loses) {
  // Tries seeds in order and returns the first match that ends with the wanted outcome for seat 0.
  // A match that gets no command, has one refused or is still unfinished after 2000 commands is
  // dropped for the next seed. With no fit among the 399 seeds the result is empty, which callers
  // must check.
  for (int seed = 1; seed < 400; ++seed) {
    MatchState s = game_core::deal(seats, israeli ? "israeli-v1" : "classic-v1", seed,
                                   "shot-end-" + std::to_string(seed));
    for (int guard = 0; guard < 2000 && s.phase != Phase::finished; ++guard) {
      auto c = game_session::next_command(s, true);
      if (!c || !game_core::apply_in_place(s, *c).empty()) break;
    }
    // Compares two truths: with seat0_loses false, a match lost by another seat is accepted.
    if (s.phase == Phase::finished && (s.loser == 0) == seat0_loses) return s;
  }
  return std::nullopt;
}

// Some finished matches in the history, so the stats panel has rows to show.
void fill_history(Main& s, int count) {
  for (int i = 0; i < count; ++i) {
    // Varies seats, rules and outcome with i: 0 gives two seats under israeli-v1 with seat 0 not
    // losing, 1 gives three seats under classic-v1 with seat 0 losing, 2 gives four seats under
    // israeli-v1.
    auto m = finished_match(2 + i % 3, i % 2 == 0, i % 3 == 1);
    if (!m) continue;
    // The id from finished_match depends on the seed alone, so matches with different seats or
    // rules could share one. The index tells them apart.
    m->id = game_core::MatchId("hist-" + std::to_string(i));
    s.storage->record(*m);
  }
}

void show_match(Main& s, const MatchState& state) {
  // A remote match's view comes as the server would send it; a local one from its record.
  if (auto* local = s.local_session()) {
    local->state = state;
    local->refresh();
  } else {
    // Seat 0 is the player's own seat, so the view is taken from there.
    s.session->view = game_core::observe(state, 0);
  }
  s.session->events.clear();
  s.session->motion = 0;
  // Comes last because it reads the session's view, which the branches above have just set.
  s.table.show_view(s.session->view);
}

// Starting a match and going back home leaves one to resume. The damaged case sets only the
// storage flag, with no broken file behind it.
void home_scene(platform::Canvas& c, const shot::Frame& f, bool he, bool resume, bool damaged) {
  auto s = make_screen(c, f, he);
  if (resume) {
    s->new_game();
    s->to_home();
  }
  if (damaged) s->storage->invalid.set("match", true);
  s->redraw();
}

// The game screen with a match a few moves in, for the panels opened over it.
std::unique_ptr<Main> in_match(platform::Canvas& c, const shot::Frame& f, bool he) {
  auto s = make_screen(c, f, he);
  // The number of players must be set before new_game deals.
  s->storage->settings.players = 4;
  s->new_game();
  // Plays for all seats until it is seat 0's turn with three or more cards on the pile. After 60
  // commands, or when one is missing or refused, it stops where it is, so that moment is aimed at
  // but not guaranteed.
  for (int guard = 0; guard < 60; ++guard) {
    const auto& st = s->local_session()->state;
    if (st.phase == Phase::turn && st.actor == 0 && st.pile.size() >= 3) break;
    auto cmd = game_session::next_command(st, true);
    if (!cmd || !s->local_session()->submit(*cmd, true)) break;
    s->local_session()->refresh();
  }
  s->session->motion = 0;
  s->table.show_view(s->session->view);
  return s;
}

// A control's action from its text form, as the scene tables name them.
presentation::Action action(const std::string& text) {
  // Text that does not parse becomes a default action and does not stop the scene, so check the
  // spelling of names in the tables below.
  return presentation::parse_action(text).value_or(presentation::Action{});
}

void panel_scene(platform::Canvas& c, const shot::Frame& f, bool he, const std::string& open,
                 const std::function<void(Main&)>& prepare = {},
                 const std::vector<std::string>& then = {}) {
  auto s = make_screen(c, f, he);
  // Runs before the panel is opened, so that the panel finds the settings, history or match put
  // there. The actions in then follow once it is open, in their order.
  if (prepare) prepare(*s);
  s->action(action(open));
  for (const auto& a : then) s->action(action(a));
  s->redraw();
}

void over_match_scene(platform::Canvas& c, const shot::Frame& f, bool he,
                      const std::vector<std::string>& actions) {
  auto s = in_match(c, f, he);
  for (const auto& a : actions) s->action(action(a));
  s->redraw();
}

void online_pause_scene(platform::Canvas& c, const shot::Frame& f, bool he, bool safe) {
  auto s = in_match(c, f, he);
  auto remote = std::make_unique<online::Remote>(*s->storage);
  // The view must be copied before the next line, since replacing the session destroys the local
  // one that holds it.
  remote->view = s->session->view;
  s->session = std::move(remote);
  s->table.show_view(s->session->view);
  // Changes only the table's shown view, after show_view has filled it; the session's view stays
  // as it was.
  if (safe) s->table.shown.safe.push_back(0);
  s->open("pause");
  s->redraw();
}

void inspect_scene(platform::Canvas& c, const shot::Frame& f, bool he, bool pile) {
  auto s = in_match(c, f, he);
  if (pile) {
    s->action({presentation::Act::pile});
  } else {
    // A seat with a played-out slot and a mix of face-up and hidden cards.
    s->table.shown.players[1].up = {-1, 27, -1};
    // Read with the line above by slot: the first has only a hidden card, the second has card 27
    // face up over a hidden one, and the third is played out.
    s->table.shown.players[1].down = {-2, -2, -1};
    s->action({presentation::Act::inspect, 1});
  }
  s->redraw();
}

void result_scene(platform::Canvas& c, const shot::Frame& f, bool he, bool last, bool gentle,
                  int seats, bool online_match) {
  auto s = make_screen(c, f, he);
  s->storage->settings.gentle = gentle;
  fill_history(*s, 3);
  // With last true, seat 0 is the loser. If no match fits, the scene returns without drawing.
  auto m = finished_match(seats, true, last);
  if (!m) return;
  if (online_match) {
    auto remote = std::make_unique<online::Remote>(*s->storage);
    remote->ranked = true;
    remote->reason = "timeout";
    // Has to happen before show_match, which picks its way of making the view by whether the
    // session is local. The online match is not put in the history.
    s->session = std::move(remote);
  } else {
    s->storage->record(*m);
  }
  show_match(*s, *m);
  s->screen = "result";
  s->table.time = 2.4;
  s->redraw();
}

void tutorial_scene(platform::Canvas& c, const shot::Frame& f, bool he, int step, bool done,
                    bool refused) {
  auto s = make_screen(c, f, he);
  s->action({presentation::Act::tutorial});
  // Steps count from 0 here, while the scene names count from 1.
  s->lesson = step;
  const auto& st = game_session::STEPS[static_cast<std::size_t>(step)];
  int right = 0;
  // Finds the position of the expected card among the three. A negative expected value accepts the
  // first position.
  for (int j = 0; j < 3; ++j)
    if (st.expected < 0 || st.cards[static_cast<std::size_t>(j)] == st.expected) {
      right = j;
      break;
    }
  if (refused) {
    // Picks the position after the right one, wrapping from 2 to 0, and tries it. The pick is then
    // repeated so that the card is selected again after the attempt. This case wins when done is
    // set too.
    s->action({presentation::Act::lesson, (right + 1) % 3});
    s->action({presentation::Act::attempt});
    s->action({presentation::Act::lesson, (right + 1) % 3});
    s->toast_time = 1.7;  // the router's tap clears it; a screenshot wants it kept
  } else if (done) {
    s->action({presentation::Act::lesson, right});
    s->action({presentation::Act::attempt});
  }
  s->redraw();
}

using Fn = std::function<void(platform::Canvas&, const shot::Frame&, bool)>;

// Registers one scene per language: <name>-<en|he>, and the home screens at 1930 as well.
void both(const std::string& name, const Fn& fn, bool wide_too = false) {
  // Shared by all calls and kept until the program ends, so the Register objects outlive this
  // function.
  static std::vector<std::unique_ptr<shot::Register>> keep;
  for (float width : wide_too ? std::vector<float>{1440, 1930} : std::vector<float>{1440})
    for (bool he : {false, true}) {
      // For example, menus-home gives menus-home-en, menus-home-he, menus-home-1930-en and
      // menus-home-1930-he.
      const std::string full = name + (width > 1440 ? "-1930" : "") + (he ? "-he" : "-en");
      keep.push_back(std::make_unique<shot::Register>(
          full.c_str(), [fn, he](platform::Canvas& c, const shot::Frame& f) { fn(c, f, he); },
          width, 810.0f));
    }
}

// Initialising this constant runs the registrations before main reads the scene list. The list is
// created on first use, so the order in which the scene files are initialised does not matter.
const bool registered = [] {
  both(
      "menus-home", [](auto& c, const auto& f, bool he) { home_scene(c, f, he, false, false); },
      true);
  both(
      "menus-home-resume",
      [](auto& c, const auto& f, bool he) { home_scene(c, f, he, true, false); }, true);
  both("menus-home-damaged",
       [](auto& c, const auto& f, bool he) { home_scene(c, f, he, false, true); });
  both("menus-options", [](auto& c, const auto& f, bool he) { panel_scene(c, f, he, "options"); });
  both("menus-settings", [](auto& c, const auto& f, bool he) {
    panel_scene(c, f, he, "settings", [](Main& s) { s.storage->settings.reduced = true; });
  });
  both("menus-stats-empty",
       [](auto& c, const auto& f, bool he) { panel_scene(c, f, he, "stats"); });
  both("menus-stats", [](auto& c, const auto& f, bool he) {
    panel_scene(c, f, he, "stats", [](Main& s) { fill_history(s, 6); });
  });
  for (int tab = 0; tab < 3; ++tab)
    both("menus-help-tab" + std::to_string(tab), [tab](auto& c, const auto& f, bool he) {
      panel_scene(c, f, he, "help", {}, {"tab/" + std::to_string(tab)});
    });
  both("menus-help-in-match",
       [](auto& c, const auto& f, bool he) { over_match_scene(c, f, he, {"help"}); });
  both("panels-pause",
       [](auto& c, const auto& f, bool he) { over_match_scene(c, f, he, {"pause"}); });
  both("panels-pause-online",
       [](auto& c, const auto& f, bool he) { online_pause_scene(c, f, he, false); });
  both("panels-pause-online-safe",
       [](auto& c, const auto& f, bool he) { online_pause_scene(c, f, he, true); });
  both("panels-confirm-leave", [](auto& c, const auto& f, bool he) {
    over_match_scene(c, f, he, {"pause", "leave"});
  });
  both("panels-confirm-restart", [](auto& c, const auto& f, bool he) {
    over_match_scene(c, f, he, {"pause", "restart"});
  });
  // The match started in prepare is still there when quick asks for another one, which is what
  // calls for the confirmation.
  both("panels-confirm-replace", [](auto& c, const auto& f, bool he) {
    panel_scene(c, f, he, "quick", [](Main& s) {
      s.new_game();
      s.to_home();
    });
  });
  both("panels-inspect-seat",
       [](auto& c, const auto& f, bool he) { inspect_scene(c, f, he, false); });
  both("panels-inspect-pile",
       [](auto& c, const auto& f, bool he) { inspect_scene(c, f, he, true); });
  both("results-safe",
       [](auto& c, const auto& f, bool he) { result_scene(c, f, he, false, false, 4, false); });
  both("results-last",
       [](auto& c, const auto& f, bool he) { result_scene(c, f, he, true, false, 3, false); });
  both("results-last-gentle",
       [](auto& c, const auto& f, bool he) { result_scene(c, f, he, true, true, 2, false); });
  both("results-online",
       [](auto& c, const auto& f, bool he) { result_scene(c, f, he, false, false, 3, true); });
  // The nine steps use indexes 0 to 8 of STEPS, so this bound must not exceed its length.
  for (int step = 0; step < 9; ++step) {
    both("tutorial-step" + std::to_string(step + 1),
         [step](auto& c, const auto& f, bool he) { tutorial_scene(c, f, he, step, false, false); });
    both("tutorial-step" + std::to_string(step + 1) + "-done",
         [step](auto& c, const auto& f, bool he) { tutorial_scene(c, f, he, step, true, false); });
  }
  // Index 2 is the third step of the tutorial.
  both("tutorial-refused",
       [](auto& c, const auto& f, bool he) { tutorial_scene(c, f, he, 2, false, true); });
  return true;
}();

}  // namespace
