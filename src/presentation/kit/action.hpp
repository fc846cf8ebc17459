// Action: what a control does when it is tapped, recorded with its hit region while drawing
// and handled by the shell's router. Typed, with one integer argument where the control needs
// one (a card id, a slot, a choice's index, a switch's setting); its text form ("card/12",
// "toggle/sound", "page/-1") is for tests and tools only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace presentation {

enum class Act : std::uint8_t {
  none,
  // Screens and matches.
  home,
  quick,
  start,
  resume,
  rematch,
  tutorial,
  // Panels and their answers.
  options,
  settings,
  help,
  stats,
  pause,
  restart,
  leave,
  cancel,
  close,
  accept,
  // The table (arguments: a card id, a set-up slot, a table place, pages, a seat).
  card,
  slot,
  confirm,
  suggest,
  table,
  scroll,
  inspect,
  pile,
  play,
  take,
  // Settings and choices (arguments: the choice's index, or a switch's setting).
  language,
  toggle,
  players,
  skill,
  jumps,
  hints,
  tab,
  // The tutorial (argument of `lesson`: the offered card).
  lesson,
  attempt,
  next_lesson,
  // Online play.
  online,
  leaders,
  account,
  forfeit,
  digit,  // argument: the digit, DIGIT_ERASE or DIGIT_JOIN
  google,
  signout,
  rule,  // argument: 0 for a room with jump-ins, 1 for one without
  create,
  deal,
  exitroom,
  resign,
  reload,
  page,  // argument: -1 or +1
};

inline constexpr int DIGIT_ERASE = -1;
inline constexpr int DIGIT_JOIN = -2;

struct Action {
  Act act = Act::none;
  int arg = 0;

  constexpr bool operator==(const Action&) const = default;
  constexpr explicit operator bool() const { return act != Act::none; }
};

// The settings that the settings panel's switches turn on and off; `toggle`'s argument is
// the index of the key here.
inline constexpr std::string_view TOGGLE_KEYS[] = {"sound",   "music", "haptic",   "hints",
                                                   "reduced", "fast",  "extended", "gentle"};
// The toggle of a setting; a key that is not a switch gives no action.
Action toggle_of(std::string_view key);
// The setting a toggle turns; "" for an index out of range.
std::string_view toggle_key(int index);

// The text form: the name, and "/" and the argument for the kinds that take one.
std::string to_string(Action a);
// Its inverse; nullopt for a text that names no action.
std::optional<Action> parse_action(std::string_view text);

}  // namespace presentation
