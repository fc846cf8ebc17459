/*
 * Converts actions to text and back through one table of names, so both directions share the same
 * spelling and the same rule on arguments. Most arguments are written as integers, but toggles use
 * their setting's key and two digit values use words. Parsing is strict: text that doesn't fit its
 * row exactly yields no action.
 */
#include "presentation/kit/action.hpp"

#include <algorithm>
#include <charconv>

namespace presentation {

namespace {

struct Name {
  Act act;
  std::string_view text;
  bool takes_arg;
};

// Act::none has no row, so it turns into empty text and can't be parsed. A new Act needs a row
// here to have a text form; texts must stay unique, because parsing takes the last match while
// writing looks up by act.
constexpr Name NAMES[] = {
    {Act::home, "home", false},
    {Act::quick, "quick", false},
    {Act::start, "start", false},
    {Act::resume, "resume", false},
    {Act::rematch, "rematch", false},
    {Act::tutorial, "tutorial", false},
    {Act::options, "options", false},
    {Act::settings, "settings", false},
    {Act::help, "help", false},
    {Act::stats, "stats", false},
    {Act::pause, "pause", false},
    {Act::restart, "restart", false},
    {Act::leave, "leave", false},
    {Act::cancel, "cancel", false},
    {Act::close, "close", false},
    {Act::accept, "accept", false},
    {Act::card, "card", true},
    {Act::slot, "slot", true},
    {Act::confirm, "confirm", false},
    {Act::suggest, "suggest", false},
    {Act::table, "table", true},
    {Act::scroll, "scroll", true},
    {Act::inspect, "inspect", true},
    {Act::pile, "pile", false},
    {Act::play, "play", false},
    {Act::take, "take", false},
    {Act::language, "language", false},
    {Act::toggle, "toggle", true},
    {Act::players, "players", true},
    {Act::skill, "skill", true},
    {Act::jumps, "jumps", true},
    {Act::hints, "hints", true},
    {Act::tab, "tab", true},
    {Act::lesson, "lesson", true},
    {Act::attempt, "attempt", false},
    {Act::next_lesson, "continue", false},
    {Act::online, "online", false},
    {Act::leaders, "leaders", false},
    {Act::account, "account", false},
    {Act::forfeit, "forfeit", false},
    {Act::digit, "digit", true},
    {Act::google, "google", false},
    {Act::signout, "signout", false},
    {Act::rule, "rule", true},
    {Act::create, "create", false},
    {Act::deal, "deal", false},
    {Act::exitroom, "exitroom", false},
    {Act::resign, "resign", false},
    {Act::reload, "reload", false},
    {Act::page, "page", true},
};

const Name* find(Act act) {
  for (const Name& n : NAMES)
    if (n.act == act) return &n;
  return nullptr;
}

}  // namespace

Action toggle_of(std::string_view key) {
  for (std::size_t i = 0; i < std::size(TOGGLE_KEYS); ++i)
    if (TOGGLE_KEYS[i] == key) return {Act::toggle, static_cast<int>(i)};
  return {};
}

std::string_view toggle_key(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(TOGGLE_KEYS))) return "";
  return TOGGLE_KEYS[index];
}

std::string to_string(Action a) {
  const Name* n = find(a.act);
  if (!n) return "";
  std::string out(n->text);
  if (!n->takes_arg) return out;
  out += '/';
  // An index out of range gives "toggle/" with no key, which parse_action rejects.
  if (a.act == Act::toggle)
    out += toggle_key(a.arg);
  else if (a.act == Act::digit && a.arg == DIGIT_ERASE)
    out += "erase";
  else if (a.act == Act::digit && a.arg == DIGIT_JOIN)
    out += "join";
  else
    out += std::to_string(a.arg);
  return out;
}

std::optional<Action> parse_action(std::string_view text) {
  const std::size_t slash = text.find('/');
  // Without a slash the position is npos, and substr then takes the whole text as the name.
  const std::string_view name = text.substr(0, slash);
  const Name* n = nullptr;
  for (const Name& candidate : NAMES)
    if (candidate.text == name) n = &candidate;
  // The slash must be present exactly when the row takes an argument, so both "card" and "home/1"
  // fail.
  if (!n || n->takes_arg != (slash != std::string_view::npos)) return std::nullopt;
  if (!n->takes_arg) return Action{n->act};
  const std::string_view arg = text.substr(slash + 1);
  if (n->act == Act::toggle) {
    const Action a = toggle_of(arg);
    return a ? std::optional<Action>(a) : std::nullopt;
  }
  // The words are tried before the number, yet "digit/-1" also parses, to the same action as
  // "digit/erase".
  if (n->act == Act::digit && arg == "erase") return Action{Act::digit, DIGIT_ERASE};
  if (n->act == Act::digit && arg == "join") return Action{Act::digit, DIGIT_JOIN};
  int value = 0;
  const auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), value);
  // Requiring the parse to reach the end rejects "12x"; an empty or overflowing number fails
  // through ec. The value's range is not checked, so handlers must do that.
  if (ec != std::errc() || end != arg.data() + arg.size()) return std::nullopt;
  return Action{n->act, value};
}

}  // namespace presentation
