// Menus: the unit of the screen that hands the home screen, the panels opened from it and
// over a match (Match Options, Settings, Your Stats, How to Play, pause, confirmations,
// inspection) and the tutorial screen what each shows; those are units of their own
// (home_screen, match_panels, tutorial_screen) that see only the kit and that data. It owns
// the tutorial's progress and the title picture, draws through the kit it is handed, and
// handles the router entries which change settings, the help tab and the tutorial's step in
// the part of the shell's state it is given (MenusState).
//
// Everything is drawn anew in every redraw pass from the current state, in the current
// language.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/sound.hpp"
#include "game_core/game.hpp"
#include "game_session/match_session.hpp"
#include "online/client.hpp"
#include "persistence/store.hpp"
#include "presentation/kit/panel_frame.hpp"
#include "presentation/match_panels.hpp"

namespace presentation {

// What the menus read and change of the shell's state.
struct MenusState {
  // Changed by the tutorial's and the help panel's router entries.
  std::string& screen;
  int& lesson;  // the tutorial's step
  int& help_tab;
  std::string& toast;
  double& toast_time;
  // Read only.
  const std::string& modal;  // the open panel
  const double& time;        // the screen's clock, seconds
  const int& inspect_seat;
  const game_core::SeatView& shown;
  const bool& has_view;
  // The store, whose settings the menus change and save; the client; the match's session.
  const std::unique_ptr<persistence::Store>& storage;
  const std::unique_ptr<online::Client>& net;
  const std::unique_ptr<game_session::MatchSession>& session;

  // The player's settings (the defaults before the store exists).
  const persistence::Settings& prefs() const {
    return storage ? storage->settings : persistence::DEFAULT;
  }
};

class Menus {
 public:
  Menus(Paint& kit, MenusState state) : kit_(kit), state_(state) {}

  // --- Tutorial state (the step itself is MenusState::lesson) ---------------------------
  int lesson_pick = -1;      // picked slot 0..2, -1 = none
  bool lesson_done = false;  // the step's move succeeded

  // The uploaded title picture, 0 until loaded (or when it could not be loaded).
  platform::ImageId title_image = 0;
  // Uploads a title picture made ready ahead (prepare_title, at start-up on another thread),
  // or with nullptr records that it could not be loaded; the home screen then reads nothing.
  void use_title(const platform::MipImage* picture);
  // Frees the title picture: only the home screen shows it, and loads it again when drawn.
  void release_title();

  // Whether the store holds a saved match that is not finished.
  bool has_saved_match() const;

  // --- Screens --------------------------------------------------------------------------
  void home();
  void tutorial_screen();

  // --- Panels ---------------------------------------------------------------------------
  // The panel frame of panel_frame.hpp, on this screen.
  void panel(std::string_view title, double width = 977, double height = 704, bool close = true);
  // The panels of match_panels.hpp, each given what it shows.
  void options_panel();
  void settings_panel();
  void stats_panel();
  void rules_panel();
  void pause_panel();
  void confirm_panel();
  void inspection();
  // Draws the open modal when it is one of these panels; false otherwise.
  bool menu_panel();
  // A bare frame with the modal's title, for panels drawn by no unit.
  void modal_panel();

  // --- Router entries -------------------------------------------------------------------
  // The choices of Match Options (saved at once) and the help panel's tab. False for other
  // actions.
  bool menu_action(Act act, int index);
  // "tutorial", after the shell has cleared the table's interface state.
  void begin_tutorial();
  // "lesson": picks slot j while the step is open.
  void pick_lesson(int j);
  // "attempt": checks the picked card; plays the deny sound or the move's sounds.
  void attempt_lesson(audio::Sound* sound);
  // "continue": the next step; false after the last one (the shell then goes home).
  bool next_lesson();

 private:
  void ensure_title();
  // One or two lines of text (panel_frame.hpp's para), on this screen.
  void para(std::string_view text, double x, double y, double size, Color color, int weight,
            double limit, double align);
  Paint& kit_;
  MenusState state_;
  bool title_tried_ = false;
};

}  // namespace presentation
