/*
 * Feeds the shell's state to the free drawing functions and writes the player's option choices
 * back into the store. menu_panel picks a member by the modal's name, and home gathers a HomeView
 * anew for each draw. The title picture is loaded on the first home draw that has a canvas;
 * title_tried_ then prevents another attempt until release_title clears it. The options, settings
 * and stats members dereference the store, so it must exist before their modals are opened.
 */
#include "presentation/menus.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "platform/text.hpp"
#include "presentation/title_image.hpp"

namespace presentation {

// Every missing step on the way (no store, no state map, no phase) means there is nothing to
// resume; any phase other than "finished" counts as resumable.
bool Menus::has_saved_match() const {
  if (!state_.storage) return false;
  const value::Value* state = state_.storage->snapshot.find("state");
  if (!state || !state->is_map()) return false;
  const std::string* phase = state->get_string("phase");
  return phase && *phase != "finished";
}

// ---- Frame, rows and text -----------------------------------------------------------------

void Menus::panel(std::string_view title, double width, double height, bool close) {
  // The qualification is needed because the member's own name hides the namespace function. The
  // same goes for the other forwarding members.
  presentation::panel(kit_, title, width, height, close);
}

void Menus::para(std::string_view text, double x, double y, double size, Color color, int weight,
                 double limit, double align) {
  presentation::para(kit_, text, x, y, size,
                     {.color = color, .weight = weight, .limit = limit, .align = align});
}

// ---- Dispatch of the open panel ---------------------------------------------------------------

bool Menus::menu_panel() {
  if (state_.modal == "options")
    options_panel();
  else if (state_.modal == "settings")
    settings_panel();
  else if (state_.modal == "stats")
    stats_panel();
  else if (state_.modal == "help")
    rules_panel();
  else if (state_.modal == "pause")
    pause_panel();
  else if (state_.modal == "replace" || state_.modal == "restart" || state_.modal == "leave")
    confirm_panel();
  else if (state_.modal == "inspect")
    inspection();
  else
    return false;
  return true;
}

void Menus::modal_panel() { panel(state_.modal); }

// ---- Router entries ------------------------------------------------------------------------

bool Menus::menu_action(Act act, int index) {
  // Handled before the store check because the help tab lives in the shell's state and works
  // without a store. An index out of range is consumed without changing the tab.
  if (act == Act::tab) {
    if (index >= 0 && index <= 2) state_.help_tab = index;
    return true;
  }
  if (!state_.storage) return false;
  auto& s = state_.storage->settings;
  if (act == Act::players) {
    // Refused indexes return here, before anything is assigned or saved.
    if (index < 0 || index > 2) return true;  // only 2, 3 or 4 seats exist
    s.players = index + 2;
  } else if (act == Act::skill) {
    if (index < 0 || index > 2) return true;
    s.skill = index;
  } else if (act == Act::jumps) {
    s.jumps = index == 0;
  } else if (act == Act::hints) {
    s.hints = index == 0;
  } else {
    return false;
  }
  // Reached only after one of the fields above was assigned, so unrelated actions never cause a
  // save.
  state_.storage->save_settings();
  return true;
}

// ---- Home screen -----------------------------------------------------------------------------

void Menus::ensure_title() {
  // Without a canvas this returns before the attempt is recorded, so a later draw can still load
  // the picture.
  if (title_tried_ || !kit_.canvas) return;
  const auto picture = prepare_title();
  use_title(picture ? &*picture : nullptr);
}

void Menus::use_title(const platform::MipImage* picture) {
  // Set even when picture is nullptr; otherwise a failed load would be repeated on every redraw.
  title_tried_ = true;
  if (picture && kit_.canvas) title_image = kit_.canvas->upload_mipmapped(*picture);
}

void Menus::release_title() {
  // The image has to be released before its id is zeroed. Clearing title_tried_ as well lets the
  // next home draw load it again.
  if (kit_.canvas && title_image) kit_.canvas->release_image(title_image);
  title_image = 0;
  title_tried_ = false;
}

void Menus::home() {
  ensure_title();
  HomeView h;
  h.title = title_image;
  // Swings between -6 and 6 units about every 3.5 seconds (2π / 1.8), and stays at 0 with reduced
  // motion.
  h.drift = state_.prefs().reduced ? 0 : 6 * std::sin(1.8 * state_.time);
  h.google = state_.net && state_.net->google();
  // HomeView holds only a string_view of the name, so this local string must live until
  // home_screen returns.
  const std::string alias = h.google ? state_.net->alias() : "";
  h.alias = alias;
  h.resume = has_saved_match();
  // Set only for a match the store reports as invalid but not as unreadable; damaged_data goes by
  // whether the invalid list has any entry.
  h.damaged_match = state_.storage && state_.storage->is_invalid("match") &&
                    !state_.storage->is_unreadable("match");
  h.damaged_data = state_.storage && state_.storage->invalid.size() > 0;
  home_screen(kit_, h);
}

// ---- Match Options ---------------------------------------------------------------------------

void Menus::options_panel() { presentation::options_panel(kit_, state_.storage->settings); }

// ---- Settings --------------------------------------------------------------------------------

void Menus::settings_panel() { presentation::settings_panel(kit_, state_.storage->settings); }

// ---- Your Stats ------------------------------------------------------------------------------

void Menus::stats_panel() { presentation::stats_panel(kit_, *state_.storage); }

}  // namespace presentation
