#include "persistence/settings.hpp"

#include <algorithm>

namespace persistence {

namespace {

int hold(int v, SettingRange r) { return std::clamp(v, r.lo, r.hi); }

}  // namespace

Settings held(Settings s) {
  s.players = hold(s.players, PLAYERS_RANGE);
  s.skill = hold(s.skill, SKILL_RANGE);
  return s;
}

value::Value to_value(const Settings& s) {
  value::Value out = value::Value::map();
  for (const SettingField& f : SETTING_FIELDS) {
    std::visit([&](auto member) { out.set(f.key, s.*member); }, f.member);
  }
  return out;
}

Settings settings_from_value(const value::Value& stored) {
  Settings s;
  if (!stored.is_map()) return s;
  for (const SettingField& f : SETTING_FIELDS) {
    const value::Value* v = stored.find(f.key);
    if (v == nullptr) continue;
    if (auto m = std::get_if<std::string Settings::*>(&f.member); m && v->is_string()) {
      s.*(*m) = v->as_string();
    } else if (auto b = std::get_if<bool Settings::*>(&f.member); b && v->is_bool()) {
      s.*(*b) = v->as_bool();
    } else if (auto n = std::get_if<int Settings::*>(&f.member); n && v->is_int()) {
      // Held before narrowing: a stored number far outside the range still lands on its end.
      s.*(*n) = static_cast<int>(std::clamp<std::int64_t>(v->as_int(), f.range.lo, f.range.hi));
    }
  }
  return held(s);
}

}  // namespace persistence
