/*
 * Converts the settings record to and from its stored map by walking SETTING_FIELDS, so a setting
 * added to that table needs no change here.
 */
#include "persistence/settings.hpp"

#include <algorithm>

namespace persistence {

namespace {

int hold(int v, SettingRange r) { return std::clamp(v, r.lo, r.hi); }

}  // namespace

Settings held(Settings s) {
  for (const SettingField& f : SETTING_FIELDS)
    if (f.number != nullptr) s.*f.number = hold(s.*f.number, f.range);
  return s;
}

value::Value to_value(const Settings& s) {
  value::Value out = value::Value::map();
  for (const SettingField& f : SETTING_FIELDS) {
    if (f.text != nullptr) out.set(f.key, s.*f.text);
    if (f.flag != nullptr) out.set(f.key, s.*f.flag);
    // Written unclamped: players = 9 is stored as 9 and comes back as 4.
    if (f.number != nullptr) out.set(f.key, s.*f.number);
  }
  return out;
}

Settings settings_from_value(const value::Value& stored) {
  Settings s;
  if (!stored.is_map()) return s;
  for (const SettingField& f : SETTING_FIELDS) {
    const value::Value* v = stored.find(f.key);
    // An absent key keeps its default, so a map stored before the key existed still loads.
    if (v == nullptr) continue;
    if (f.text != nullptr && v->is_string()) {
      s.*f.text = v->as_string();
    } else if (f.flag != nullptr && v->is_bool()) {
      s.*f.flag = v->as_bool();
    } else if (f.number != nullptr && v->is_int()) {
      // Held before narrowing: a stored number far outside the range still lands on its end.
      s.*f.number = static_cast<int>(std::clamp<std::int64_t>(v->as_int(), f.range.lo, f.range.hi));
    }
  }
  // Stored numbers are already in range here; this pass also covers defaults kept for absent or
  // mistyped keys.
  return held(s);
}

}  // namespace persistence
