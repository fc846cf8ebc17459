// Settings: the player's settings as one typed record. Every key, default and range lives
// here; the string keys are used only where the record meets its file ("options", a map of
// the twelve keys below, in this order) and where a switch is named in text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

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

  bool hebrew() const { return language == "he"; }
  bool operator==(const Settings&) const = default;
};

struct SettingRange {
  int lo;
  int hi;
};
inline constexpr SettingRange PLAYERS_RANGE{2, 4};
inline constexpr SettingRange SKILL_RANGE{0, 2};

// One entry of the file form: its key, the field it fills and, for a number, its range.
struct SettingField {
  std::string_view key;
  std::variant<std::string Settings::*, bool Settings::*, int Settings::*> member;
  SettingRange range{0, 0};
};

// The file form's keys in the order they are written.
inline constexpr SettingField SETTING_FIELDS[] = {
    {"language", &Settings::language},
    {"sound", &Settings::sound},
    {"music", &Settings::music},
    {"haptic", &Settings::haptic},
    {"hints", &Settings::hints},
    {"reduced", &Settings::reduced},
    {"extended", &Settings::extended},
    {"fast", &Settings::fast},
    {"gentle", &Settings::gentle},
    {"players", &Settings::players, PLAYERS_RANGE},
    {"skill", &Settings::skill, SKILL_RANGE},
    {"jumps", &Settings::jumps},
};

// The key of a switch ("" for a field that is not in the table).
constexpr std::string_view key_of(bool Settings::*member) {
  for (const SettingField& f : SETTING_FIELDS) {
    const auto* m = std::get_if<bool Settings::*>(&f.member);
    if (m != nullptr && *m == member) return f.key;
  }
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
