// Finished matches and the result screen showing one, for the tests of the result screen and
// of the screen flow.
#pragma once

#include <string>

#include "game_core/game.hpp"
#include "game_session/coordinator.hpp"
#include "ui_driver.hpp"

namespace ui_test {

// A whole match played by the coordinator for every seat, seat 0 included, that seat 0 loses
// or not as asked.
inline game_core::MatchState finished_match(int seats, bool seat0_loses) {
  for (int seed = 1; seed < 500; ++seed) {
    game_core::MatchState s =
        game_core::deal(seats, "israeli-v1", seed, "r" + std::to_string(seed));
    for (int guard = 0; guard < 3000 && s.phase != game_core::Phase::finished; ++guard) {
      auto c = game_session::next_command(s, true);
      if (!c || !game_core::apply_in_place(s, *c).empty()) break;
    }
    if (s.phase == game_core::Phase::finished && (s.loser == 0) == seat0_loses) return s;
  }
  ADD_FAILURE() << "no finished match found";
  return {};
}

// The result screen of a finished local match, recorded as the shell records it.
inline void show_result(UiDriver& d, const game_core::MatchState& m, bool record = true) {
  if (record) d.screen.storage->record(m);
  // A remote match's view comes as the server would send it; a local one from its record.
  if (auto* local = d.screen.local_session()) {
    local->state = m;
    local->refresh();
  } else {
    d.screen.session->view = game_core::observe(m, 0);
  }
  d.screen.session->motion = 0;
  d.screen.table.show_view(d.screen.session->view);
  d.screen.screen = "result";
  d.render();
}

}  // namespace ui_test
