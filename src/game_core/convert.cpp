// Value forms of the engine's records, and the checked entry points for commands that
// arrive from outside as Values.
#include <limits>

#include "game_core/game.hpp"

namespace game_core {

using value::Value;

namespace {

// Works for card lists, seat lists and slots alike, as it needs just size() and iteration over
// numbers.
template <typename List>
Value list_value(const List& xs) {
  value::Array a;
  a.reserve(xs.size());
  for (int x : xs) a.emplace_back(x);
  return Value(std::move(a));
}

// Empty slots stay in the list as -1, so the result keeps its three entries, which read_slots
// insists on.
Value slots_value(const Slots& s) { return list_value(s); }

}  // namespace

// ---- to_value ------------------------------------------------------------------------------

Value to_value(const PlayerState& p) {
  // The field names here and in the records below are the ones from_value looks up, so a renamed
  // field has to change on both sides.
  return value::record({{"hand", list_value(p.hand)},
                        {"up", slots_value(p.up)},
                        {"down", slots_value(p.down)},
                        {"locked", p.locked}});
}

Value to_value(const Pending& p) {
  return value::record({{"anchor", p.anchor},
                        {"rank", p.rank},
                        {"count", p.count},
                        {"drawn", list_value(p.drawn)},
                        {"retain", p.retain},
                        {"skip", p.skip}});
}

Value to_value(const Window& w) {
  Value bids = Value::map();
  // A seat without a bid gets no key at all, which keeps it apart from a seat with an empty list.
  // Keys are written as integers; the reader also takes them as one-digit strings.
  for (int seat = 0; seat < 4; ++seat)
    if (w.bids.has[seat]) bids.set(std::int64_t{seat}, list_value(w.bids.cards[seat]));
  return value::record({{"id", w.id},
                        {"type", name(w.type)},
                        {"bids", std::move(bids)},
                        {"rank", w.rank},
                        {"need", w.need}});
}

// The full record of a match, with the hands and the order of the stock. An absent pending or
// window is written as an empty record rather than left out, because from_value requires both
// fields and tells an open window by the phase.
Value to_value(const MatchState& s) {
  value::Array players;
  for (const PlayerState& p : s.players) players.push_back(to_value(p));
  return value::record({{"schema", s.schema},
                        {"id", s.id.view()},
                        {"rev", s.rev},
                        {"seed", s.seed},
                        {"rng", s.rng},
                        {"rules", name(s.rules)},
                        {"skill", s.skill},
                        {"ms", s.ms},
                        {"phase", name(s.phase)},
                        {"players", Value(std::move(players))},
                        {"stock", list_value(s.stock)},
                        {"pile", list_value(s.pile)},
                        {"burned", list_value(s.burned)},
                        {"limit", s.limit},
                        {"opening", s.opening},
                        {"actor", s.actor},
                        {"pending", s.pending ? to_value(*s.pending) : Value::map()},
                        {"window", s.window ? to_value(*s.window) : Value::map()},
                        {"safe", list_value(s.safe)},
                        {"loser", s.loser},
                        {"key", s.key.view()}});
}

Value to_value(const PlayerView& p) {
  return value::record({{"count", p.count},
                        {"hand", list_value(p.hand)},
                        {"up", slots_value(p.up)},
                        {"down", slots_value(p.down)},
                        {"locked", p.locked}});
}

// Carries a submitted flag where the match's own window lists the bids, so a view does not reveal
// who bid what.
Value to_value(const WindowView& w) {
  return value::record({{"id", w.id},
                        {"type", name(w.type)},
                        {"cards", list_value(w.cards)},
                        {"need", w.need},
                        {"submitted", w.submitted},
                        {"rank", w.rank}});
}

// Unlike the match record, stock is a number of cards here and not a list, and seed, rng, pending
// and key are left out.
Value to_value(const SeatView& v) {
  value::Array players;
  for (const PlayerView& p : v.players) players.push_back(to_value(p));
  return value::record({{"seat", v.seat},
                        {"players", Value(std::move(players))},
                        {"id", v.id.view()},
                        {"rev", v.rev},
                        {"rules", name(v.rules)},
                        {"skill", v.skill},
                        {"phase", name(v.phase)},
                        {"stock", v.stock},
                        {"pile", list_value(v.pile)},
                        {"burned", list_value(v.burned)},
                        {"actor", v.actor},
                        {"safe", list_value(v.safe)},
                        {"loser", v.loser},
                        {"limit", v.limit},
                        {"opening", v.opening},
                        {"window", v.window ? to_value(*v.window) : Value::map()},
                        {"ms", v.ms}});
}

Value to_value(const Command& c) {
  return value::record({{"id", c.id.view()},
                        {"rev", c.rev},
                        {"actor", c.actor},
                        {"kind", name(c.kind)},
                        {"cards", list_value(c.cards)},
                        {"extra", list_value(c.extra)},
                        {"slot", c.slot},
                        {"window", c.window},
                        {"key", c.key.view()}});
}

// Writes just the fields that mean something for the type: a deal has no seat, a play has cards,
// source and slot, and a burn, draw or take has a count. The Event reader branches the same way,
// so a new type with extra fields needs a case in both.
Value to_value(const Event& e) {
  Value v = value::record({{"type", name(e.type)}});
  switch (e.type) {
    case EventType::deal:
      break;
    case EventType::play:
      v.set("seat", e.seat);
      v.set("cards", list_value(e.cards));
      v.set("source", name(e.source));
      v.set("slot", e.slot);
      break;
    case EventType::burn:
    case EventType::draw:
    case EventType::take:
      v.set("seat", e.seat);
      v.set("count", e.count);
      break;
    default:
      v.set("seat", e.seat);
      break;
  }
  return v;
}

Value to_value(const Events& events) {
  value::Array a;
  for (const Event& e : events) a.push_back(to_value(e));
  return Value(std::move(a));
}

// The error is written as its text; reading it back goes through error_code, which accepts known
// codes only.
Value to_value(const ApplyResult& r) {
  return value::record(
      {{"state", to_value(r.state)}, {"events", to_value(r.events)}, {"error", r.error}});
}

// ---- Commands from outside -----------------------------------------------------------------

namespace {

// Actors and slots are only ever compared with -1..3, so any larger magnitude can be held
// at +-1000 without changing a single check.
int clamp_small(std::int64_t x) {
  // The clamp has to come before the cast: 4294967296 would otherwise wrap to 0 and pass for a
  // real seat or slot, while here it becomes 1000.
  if (x < -1000) return -1000;
  if (x > 1000) return 1000;
  return static_cast<int>(x);
}

// Card lists from outside: a list that is not all card ids cannot be a subset of any zone,
// so it becomes [-1], which keeps it non-empty and fails every subset test like the original.
CardList outside_cards(const value::Array& a) {
  CardList out;
  // Checked before the loop because the list has a fixed capacity.
  if (a.size() > CardList::capacity) return CardList{-1};
  for (const Value& x : a) {
    // The range is tested on the 64-bit number, so a huge value cannot wrap into a card id.
    if (!x.is_int() || x.as_int() < 0 || x.as_int() > 51) return CardList{-1};
    out.push_back(static_cast<int>(x.as_int()));
  }
  return out;
}

// Runs the checks that read field kinds, then hands a typed command to the typed checks,
// which give the same answer for every remaining step.
std::string_view typed_command(const MatchState& s, const Value& v, Command* out) {
  // The order of these checks decides which error a caller sees when several things are wrong: a
  // finished match comes first, then the match id, the revision, the key and last the field kinds.
  if (s.phase == Phase::finished) return GAME_FINISHED;
  const std::string* id = v.get_string("id");
  if (!id || !(s.id == *id)) return WRONG_MATCH;
  const auto rev = v.get_int("rev");
  // A command must be built on the current revision; with the state at 12, one made for 11 is
  // stale.
  if (!rev || *rev != s.rev) return STALE_REVISION;
  const std::string* key = v.get_string("key");
  // A key too long to be recorded could never be refused as a replay, so it is refused here.
  if (!key || key->empty() || s.key == *key || key->size() > CommandKey::capacity) return DUPLICATE;
  const value::Array* cards = v.get_array("cards");
  const value::Array* extra = v.get_array("extra");
  const auto actor = v.get_int("actor");
  const auto slot = v.get_int("slot");
  // One error covers all four fields, whether missing or of the wrong kind.
  if (!cards || !extra || !actor || !slot) return INVALID_SOURCE;
  Command c;
  c.id = s.id;
  c.rev = *rev;
  c.actor = clamp_small(*actor);
  const std::string* kind = v.get_string("kind");
  // A missing kind is no error yet; it becomes none and is left to the typed checks.
  c.kind = kind ? parse_kind(*kind) : Kind::none;
  c.cards = outside_cards(*cards);
  c.extra = outside_cards(*extra);
  c.slot = clamp_small(*slot);
  // Open windows have ids >= 0, so a missing or ill-typed window matches none of them.
  const auto window = v.get_int("window");
  c.window = window ? *window : std::numeric_limits<std::int64_t>::min();
  c.key = CommandKey(*key);
  *out = c;
  // Means only that the fields could be converted. Turn, phase and rank are still to be judged by
  // the typed validate.
  return ACCEPTED;
}

}  // namespace

// An early error is final; an empty one sends the converted command on to the typed validate.
std::string_view validate(const MatchState& s, const Value& v) {
  Command c;
  const std::string_view early = typed_command(s, v, &c);
  if (!early.empty()) return early;
  return validate(s, c);
}

// The typed apply runs validate itself, so the rules are still checked on this path. An early
// error returns a copy of the state with no events.
ApplyResult apply(const MatchState& s, const Value& v) {
  Command c;
  const std::string_view early = typed_command(s, v, &c);
  if (!early.empty()) return ApplyResult{s, {}, early};
  return apply(s, c);
}

}  // namespace game_core
