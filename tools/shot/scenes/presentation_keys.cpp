// Scenes of keyboard play: the focus ring on a hand card of the table, on a switch of the
// settings panel over it, on the home screen's language button and on the tutorial's Play
// button, in English and Hebrew. The table scenes show a real match brought to the player's
// turn by the bots.
#include <memory>
#include <optional>
#include <string>

#include "game_core/game.hpp"
#include "game_session/coordinator.hpp"
#include "presentation/main.hpp"
#include "rules/v1.hpp"
#include "shot/scenes/screen_scene.hpp"
#include "shot/shot.hpp"

namespace {

using game_core::MatchState;
using game_core::Phase;
using presentation::Act;
using presentation::Main;

// The player's turn with a long hand and some cards that can be played, in a 4-seat match.
std::optional<MatchState> turn_state() {
  for (int seed = 1; seed < 3000; ++seed) {
    MatchState s = game_core::deal(4, "israeli-v1", seed, "keys-" + std::to_string(seed));
    for (int guard = 0; guard < 600 && s.phase != Phase::finished; ++guard) {
      if (s.phase == Phase::turn && s.actor == 0 && s.players[0].hand.size() >= 6 &&
          !s.pile.empty() && s.limit > 4)
        return s;
      auto c = game_session::next_command(s, true);
      if (!c || !game_core::apply_in_place(s, *c).empty()) break;
    }
  }
  return std::nullopt;
}

std::unique_ptr<Main> table(platform::Canvas& c, const shot::Frame& f, bool hebrew) {
  auto s = shot::make_screen(c, f, hebrew, 77);
  s->storage->settings.hints = true;
  auto st = turn_state();
  if (!st) return s;
  s->local_session()->state = *st;
  s->local_session()->refresh();
  s->session->events.clear();
  s->session->motion = 0;
  s->screen = "game";
  s->table.show_view(s->session->view);
  s->key_focus.shown = true;
  return s;
}

// The second playable card of the hand, so the ring stands beside the chosen one.
int focus_card(Main& s) {
  int seen = 0;
  for (const auto& p : s.table.hand_layout().cards)
    if (presentation::playable(s.table.shown, p.id) && seen++ == 1) return p.id;
  return s.table.hand_layout().cards.empty() ? -1 : s.table.hand_layout().cards.back().id;
}

void table_scene(platform::Canvas& c, const shot::Frame& f, bool hebrew) {
  auto s = table(c, f, hebrew);
  if (!s->table.has_view) return;
  for (const auto& p : s->table.hand_layout().cards)
    if (presentation::playable(s->table.shown, p.id)) {
      s->table.chosen = {p.id};
      break;
    }
  s->key_focus.focus_on({{Act::card, focus_card(*s)}, 0}, s->focus_context());
  s->redraw();
}

void panel_scene(platform::Canvas& c, const shot::Frame& f, bool hebrew) {
  auto s = table(c, f, hebrew);
  if (!s->table.has_view) return;
  s->action({Act::settings});
  // The third switch in reading order: the left column in English, the right in Hebrew.
  s->key_focus.focus_on({presentation::toggle_of("haptic"), 0}, s->focus_context());
  s->redraw();
}

void home_scene(platform::Canvas& c, const shot::Frame& f, bool hebrew) {
  auto s = shot::make_screen(c, f, hebrew, 77);
  s->key_focus.shown = true;
  s->key_focus.focus_on({{Act::language}, 0}, s->focus_context());
  s->redraw();
}

void tutorial_scene(platform::Canvas& c, const shot::Frame& f, bool hebrew) {
  auto s = shot::make_screen(c, f, hebrew, 77);
  s->action({Act::tutorial});
  s->action({Act::lesson, 1});
  s->key_focus.shown = true;
  s->key_focus.focus_on({{Act::attempt}, 0}, s->focus_context());
  s->redraw();
}

const bool registered = [] {
  for (bool he : {false, true}) {
    static std::vector<std::unique_ptr<shot::Register>> keep;
    const std::string lang = he ? "-he" : "-en";
    keep.push_back(std::make_unique<shot::Register>(
        ("focus-table" + lang).c_str(),
        [he](platform::Canvas& c, const shot::Frame& f) { table_scene(c, f, he); }));
    keep.push_back(std::make_unique<shot::Register>(
        ("focus-panel" + lang).c_str(),
        [he](platform::Canvas& c, const shot::Frame& f) { panel_scene(c, f, he); }));
    keep.push_back(std::make_unique<shot::Register>(
        ("focus-home" + lang).c_str(),
        [he](platform::Canvas& c, const shot::Frame& f) { home_scene(c, f, he); }));
    keep.push_back(std::make_unique<shot::Register>(
        ("focus-tutorial" + lang).c_str(),
        [he](platform::Canvas& c, const shot::Frame& f) { tutorial_scene(c, f, he); }));
  }
  return true;
}();

}  // namespace
