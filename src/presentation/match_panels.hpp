// The panels over the home screen and over a match, one unit each: every panel is drawn with
// the kit from the data it shows and nothing else, and records the actions of its controls.
#pragma once

#include <string_view>

#include "game_core/game.hpp"
#include "persistence/store.hpp"
#include "presentation/kit/paint.hpp"

namespace presentation {

// Match Options: seats, bot level, rules and hints, and the start button.
void options_panel(Paint& kit, const persistence::Settings& settings);
// Settings: the switches of TOGGLE_KEYS, the language and done.
void settings_panel(Paint& kit, const persistence::Settings& settings);
// The setting that the switch `toggle/index` turns; nullptr for an index out of range.
bool persistence::Settings::*switch_setting(int index);
// Your Stats: the five figures and the newest four finished matches.
void stats_panel(Paint& kit, const persistence::Store& store);
// Pause: the local form, or the online one, which offers Home instead of Forfeit when
// `may_leave` (nothing at stake, or the match cannot be reached).
void pause_panel(Paint& kit, bool online, bool may_leave);
// The confirmation of leaving (`leave`) or of replacing the match.
void confirm_panel(Paint& kit, bool leave);
// How to Play at tab 0 (basics), 1 (specials) or 2 (jump-ins); opened from the home screen it
// offers the tutorial, over a match the way back to it.
void help_panel(Paint& kit, int tab, bool from_home);
// A seat's table cards (inspect_seat >= 0) or the top of the pile with the requirement
// `target`; `view` is the shown view, nullptr when none.
void inspection(Paint& kit, const game_core::SeatView* view, int inspect_seat,
                std::string_view target);

// What the home screen shows.
struct HomeView {
  platform::ImageId title = 0;  // the uploaded title picture; 0 draws a plate instead
  double drift = 0;             // the logo's and the sparkles' breathing, in units
  bool google = false;          // signed in with a Google account, named `alias`
  std::string_view alias;
  bool resume = false;         // a saved match that is not finished: Resume shows
  bool damaged_match = false;  // the saved match could not be read
  bool damaged_data = false;   // some local data could not be read
};

// The home screen: decorations, the logo, the sign-in button, the button column and the
// banner about damaged data.
void home_screen(Paint& kit, const HomeView& h);

// The tutorial's step as its screen shows it.
struct TutorialView {
  int lesson = 0;          // the step, 0..8
  int pick = -1;           // the picked slot 0..2, -1 = none
  bool done = false;       // the step's move succeeded
  std::string_view toast;  // the refusal shown over the cards, "" for none
};

// The tutorial screen: the step's count and instruction, its pile and three cards, and the
// button that tries the pick or goes on.
void tutorial_screen(Paint& kit, const TutorialView& tv);

}  // namespace presentation
