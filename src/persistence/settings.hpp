// Settings: the player's settings as one typed record. Every key, default and range lives
// here; the string keys are used only where the record meets its file ("options", a map of
// the keys below, in this order) and where a switch is named in text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "value/value.hpp"

namespace persistence {

struct Settings {
  std::string language = "en";  // "he" means Hebrew, any other string English
  bool sound = true;            // sound effects
  bool music = true;            // the music loops
  bool haptic = true;           // vibration pulses on phones
  bool hints = true;            // playable cards marked, the swipe hint, the hand scrolled
  bool reduced = false;         // reduced motion: animations shortened, decorations still
  bool extended = false;        // 3000 ms jump-in windows instead of 1500 ms
  bool fast = false;            // fast play: shorter bot delays and animations
  bool gentle = false;          // the milder loser title on the result screen
  int players = 3;              // seats in a new local match
  int skill = 1;                // bot skill of a new local match: 0 Easy, 1 Normal, 2 Hard
  bool jumps = true;            // a new local match plays "israeli-v1", else "classic-v1"
  // The desktop window as the last run left it, in screen units; a width of 0: none kept.
  bool fullscreen = false;
  int window_x = 0, window_y = 0, window_w = 0, window_h = 0;

  bool hebrew() const { return language == "he"; }
  bool operator==(const Settings&) const = default;
};

struct SettingRange {
  int lo;
  int hi;
};
inline constexpr SettingRange PLAYERS_RANGE{2, 4};
inline constexpr SettingRange SKILL_RANGE{0, 2};
inline constexpr SettingRange WINDOW_AT_RANGE{-100000, 100000};
inline constexpr SettingRange WINDOW_SIZE_RANGE{0, 100000};

// One entry of the file form: its key and the field it fills (exactly one of the three is
// set), and for a number its range.
struct SettingField {
  std::string_view key;
  std::string Settings::*text = nullptr;
  bool Settings::*flag = nullptr;
  int Settings::*number = nullptr;
  SettingRange range{0, 0};
};

// The file form's keys in the order they are written.
inline constexpr SettingField SETTING_FIELDS[] = {
    {.key = "language", .text = &Settings::language},
    {.key = "sound", .flag = &Settings::sound},
    {.key = "music", .flag = &Settings::music},
    {.key = "haptic", .flag = &Settings::haptic},
    {.key = "hints", .flag = &Settings::hints},
    {.key = "reduced", .flag = &Settings::reduced},
    {.key = "extended", .flag = &Settings::extended},
    {.key = "fast", .flag = &Settings::fast},
    {.key = "gentle", .flag = &Settings::gentle},
    {.key = "players", .number = &Settings::players, .range = PLAYERS_RANGE},
    {.key = "skill", .number = &Settings::skill, .range = SKILL_RANGE},
    {.key = "jumps", .flag = &Settings::jumps},
    // Added later: earlier builds ignore these keys, as the record ignores keys it does not
    // know.
    {.key = "fullscreen", .flag = &Settings::fullscreen},
    {.key = "window_x", .number = &Settings::window_x, .range = WINDOW_AT_RANGE},
    {.key = "window_y", .number = &Settings::window_y, .range = WINDOW_AT_RANGE},
    {.key = "window_w", .number = &Settings::window_w, .range = WINDOW_SIZE_RANGE},
    {.key = "window_h", .number = &Settings::window_h, .range = WINDOW_SIZE_RANGE},
};

// The key of a switch ("" for a field that is not in the table).
constexpr std::string_view key_of(bool Settings::*member) {
  for (const SettingField& f : SETTING_FIELDS)
    if (f.flag != nullptr && f.flag == member) return f.key;
  return {};
}

// The numbers held to their ranges.
Settings held(Settings settings);

// The file form: a map of every key in SETTING_FIELDS order.
value::Value to_value(const Settings& settings);

// The record read back from a stored map: a key is taken only when its value has exactly the
// kind of the default (an integer where a float is stored, or a boolean where an integer is,
// keeps the default), numbers are held to their ranges, keys the record does not know are
// ignored. Anything that is not a map gives the defaults.
Settings settings_from_value(const value::Value& stored);

}  // namespace persistence
