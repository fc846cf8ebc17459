// The text names of the engine's enumerations, as records and tools spell them, and back.
#include "game_core/game.hpp"

namespace game_core {

// There is no empty fallback here: a value other than israeli is spelled as classic.
std::string_view name(Rules r) { return r == Rules::israeli ? rules::ISRAELI : rules::CLASSIC; }

// The literals have static storage, so a returned view stays valid for the whole run; the same
// holds for the switches below.
std::string_view name(Phase p) {
  switch (p) {
    case Phase::setup:
      return "setup";
    case Phase::turn:
      return "turn";
    case Phase::interrupt:
      return "interrupt";
    case Phase::finished:
      return "finished";
  }
  // Reached only by a value outside the enumerators. With no default label, compilers can warn
  // when a new phase lacks a case.
  return "";
}

std::string_view name(WindowType t) {
  switch (t) {
    case WindowType::fresh:
      return "fresh";
    case WindowType::drawn:
      return "drawn";
    case WindowType::complete:
      return "complete";
    case WindowType::resolving:
      return "resolving";
  }
  return "";
}

std::string_view name(Kind k) {
  switch (k) {
    case Kind::setup:
      return "setup";
    case Kind::take:
      return "take";
    case Kind::play:
      return "play";
    case Kind::up:
      return "up";
    case Kind::down:
      return "down";
    case Kind::jump:
      return "jump";
    case Kind::expire:
      return "expire";
    case Kind::none:
      return "";
  }
  return "";
}

std::string_view name(Zone z) {
  switch (z) {
    case Zone::hand:
      return "hand";
    case Zone::up:
      return "up";
    case Zone::down:
      return "down";
    case Zone::drawn:
      return "drawn";
    case Zone::fresh:
      return "fresh";
    case Zone::complete:
      return "complete";
    case Zone::none:
      return "";
  }
  return "";
}

std::string_view name(EventType t) {
  switch (t) {
    case EventType::setup:
      return "setup";
    case EventType::play:
      return "play";
    case EventType::burn:
      return "burn";
    case EventType::draw:
      return "draw";
    case EventType::take:
      return "take";
    case EventType::skip:
      return "skip";
    case EventType::safe:
      return "safe";
    case EventType::finish:
      return "finish";
    case EventType::deal:
      return "deal";
  }
  return "";
}

// Exact, case-sensitive match; unknown text gives nullopt instead of falling back to classic.
std::optional<Rules> parse_rules(std::string_view s) {
  if (s == rules::CLASSIC) return Rules::classic;
  if (s == rules::ISRAELI) return Rules::israeli;
  return std::nullopt;
}

std::optional<Phase> parse_phase(std::string_view s) {
  // Searches by calling name, so each spelling lives in one place: "turn" misses setup, then
  // matches on the second pass. A phase absent from this list could be written but not read back.
  for (Phase p : {Phase::setup, Phase::turn, Phase::interrupt, Phase::finished})
    if (name(p) == s) return p;
  return std::nullopt;
}

std::optional<WindowType> parse_window_type(std::string_view s) {
  for (WindowType t :
       {WindowType::fresh, WindowType::drawn, WindowType::complete, WindowType::resolving})
    if (name(t) == s) return t;
  return std::nullopt;
}

// Has no separate failure result: unknown and empty text both come back as none, so a caller
// cannot tell a misspelt kind from a missing one.
Kind parse_kind(std::string_view s) {
  for (Kind k :
       {Kind::setup, Kind::take, Kind::play, Kind::up, Kind::down, Kind::jump, Kind::expire})
    if (name(k) == s) return k;
  return Kind::none;
}

std::optional<Zone> parse_zone(std::string_view s) {
  // Listing none here would make empty text parse as a zone; without it, "" gives nullopt.
  for (Zone z : {Zone::hand, Zone::up, Zone::down, Zone::drawn, Zone::fresh, Zone::complete})
    if (name(z) == s) return z;
  return std::nullopt;
}

std::optional<EventType> parse_event_type(std::string_view s) {
  // A new event type has to be added here as well as in name; the compiler does not check this
  // list.
  for (EventType t :
       {EventType::setup, EventType::play, EventType::burn, EventType::draw, EventType::take,
        EventType::skip, EventType::safe, EventType::finish, EventType::deal})
    if (name(t) == s) return t;
  return std::nullopt;
}

}  // namespace game_core
