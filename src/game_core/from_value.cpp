// Reading the engine's records back from their Value forms: every field checked for its kind
// and range, and a match record for every invariant the engine keeps.
#include <limits>

#include "game_core/game.hpp"

namespace game_core {

using value::Value;

namespace {

// ---- Reading helpers: each sets *why on failure -------------------------------------------

bool fail(std::string* why, std::string_view field, std::string_view what) {
  // The result is false in every case, so a reader can return this call directly. The text reads
  // like "actor: out of range"; a caller that does not want it passes null.
  if (why) {
    *why = std::string(field);
    *why += ": ";
    *why += what;
  }
  return false;
}

// Both bounds are inclusive, and the output is written only after the last check, so a failure
// leaves it as it was.
bool read_int(const Value& m, std::string_view key, std::int64_t lo, std::int64_t hi,
              std::int64_t* out, std::string* why) {
  const Value* v = m.find(key);
  if (!v) return fail(why, key, "missing");
  if (!v->is_int()) return fail(why, key, "not an integer");
  if (v->as_int() < lo || v->as_int() > hi) return fail(why, key, "out of range");
  *out = v->as_int();
  return true;
}

// The type of the output pointer picks between the two overloads. The range is checked in 64 bits
// first, so the cast below cannot lose anything.
bool read_int(const Value& m, std::string_view key, int lo, int hi, int* out, std::string* why) {
  std::int64_t x = 0;
  if (!read_int(m, key, std::int64_t{lo}, std::int64_t{hi}, &x, why)) return false;
  *out = static_cast<int>(x);
  return true;
}

bool read_bool(const Value& m, std::string_view key, bool* out, std::string* why) {
  const Value* v = m.find(key);
  if (!v) return fail(why, key, "missing");
  if (!v->is_bool()) return fail(why, key, "not a boolean");
  *out = v->as_bool();
  return true;
}

// The pointer leads into m and is good only while m lives and is unchanged. The length limit lets
// callers copy the text into fixed-capacity ids and keys.
const std::string* read_string(const Value& m, std::string_view key, std::size_t max,
                               std::string* why) {
  const Value* v = m.find(key);
  // The comma runs fail for its message and then yields nullptr, as its false is no pointer.
  if (!v) return fail(why, key, "missing"), nullptr;
  if (!v->is_string()) return fail(why, key, "not a string"), nullptr;
  if (v->as_string().size() > max) return fail(why, key, "too long"), nullptr;
  return &v->as_string();
}

// A list of integers lo..hi with at most the list's capacity entries.
template <typename List>
bool read_list(const Value& m, std::string_view key, int lo, int hi, List* out, std::string* why) {
  const Value* v = m.find(key);
  if (!v) return fail(why, key, "missing");
  if (!v->is_array()) return fail(why, key, "not a list");
  const auto& a = v->as_array();
  // The target has a fixed capacity, so the size is refused before anything is pushed.
  if (a.size() > List::capacity) return fail(why, key, "too many entries");
  // From here on a failure can leave the list partly filled; callers must not use it after false.
  out->clear();
  for (const Value& x : a) {
    if (!x.is_int()) return fail(why, key, "entry not an integer");
    if (x.as_int() < lo || x.as_int() > hi) return fail(why, key, "entry out of range");
    out->push_back(static_cast<int>(x.as_int()));
  }
  return true;
}

// The lower bound sets which markers are allowed beside cards: -1 for an empty slot, and -2 as
// well for the face-down cards of a view. A list of any other length than 3 is refused.
bool read_slots(const Value& m, std::string_view key, int lo, Slots* out, std::string* why) {
  const Value* v = m.find(key);
  if (!v) return fail(why, key, "missing");
  if (!v->is_array() || v->as_array().size() != 3) return fail(why, key, "not 3 slots");
  for (int i = 0; i < 3; ++i) {
    const Value& x = v->as_array()[i];
    if (!x.is_int() || x.as_int() < lo || x.as_int() > 51)
      return fail(why, key, "slot not a card or marker");
    (*out)[i] = static_cast<std::int8_t>(x.as_int());
  }
  return true;
}

// The parser has to return something that tests false for an unknown name, as the optional-like
// result is checked before it is unpacked.
template <typename E, typename Parse>
bool read_enum(const Value& m, std::string_view key, Parse parse, E* out, std::string* why) {
  const std::string* s = read_string(m, key, 32, why);
  if (!s) return false;
  auto e = parse(*s);
  if (!e) return fail(why, key, "unknown value");
  *out = *e;
  return true;
}

// Like read_string, this returns a pointer into m, or nullptr with the reason set.
const Value* read_map(const Value& m, std::string_view key, std::string* why) {
  const Value* v = m.find(key);
  if (!v) return fail(why, key, "missing"), nullptr;
  if (!v->is_map()) return fail(why, key, "not a record"), nullptr;
  return v;
}

// The values a limit can take. 0 means no limit, as after a burn or a pickup. 10 is missing
// because a 10 burns the pile and so leaves 0, and 7 is accepted only in its negative form.
bool is_limit(int x) {
  switch (x) {
    case 0:
    case -7:
    case 4:
    case 5:
    case 6:
    case 8:
    case 9:
    case 11:
    case 12:
    case 13:
    case 14:
      return true;
    default:
      return false;
  }
}

bool read_limit(const Value& m, int* out, std::string* why) {
  // The range alone would let through values such as 10 or -3, so the list of limits is checked
  // after it.
  if (!read_int(m, "limit", -7, 14, out, why)) return false;
  if (!is_limit(*out)) return fail(why, "limit", "not a limit");
  return true;
}

bool read_opening(const Value& m, int* out, std::string* why) {
  if (!read_int(m, "opening", 0, 14, out, why)) return false;
  // 0 says that no opening rank stands, which is what the first play leaves behind. 1 to 3 lie
  // inside the range but are refused.
  if (*out != 0 && *out < 4) return fail(why, "opening", "not an opening rank");
  return true;
}

bool read_seats(const Value& m, std::string_view key, int n, SeatList* out, std::string* why) {
  if (!read_list(m, key, 0, n - 1, out, why)) return false;
  // A repeat must be refused because the number of active seats is computed from the length of the
  // safe list: with four players, [1, 1] would count as two seats out instead of one.
  for (std::size_t i = 0; i < out->size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if ((*out)[i] == (*out)[j]) return fail(why, key, "repeated seat");
  return true;
}

// The checks run left to right and stop at the first failure, so the reason names the first bad
// field. n is the number of players, which bounds the anchor.
bool read_pending(const Value& v, int n, Pending* out, std::string* why) {
  return read_int(v, "anchor", 0, n - 1, &out->anchor, why) &&
         read_int(v, "rank", 2, 14, &out->rank, why) &&
         // A play (with its drawn follow-ups) holds at most the four cards of one rank; a
         // larger count would skip more seats than 8s exist and overflow the event list.
         read_int(v, "count", 1, 4, &out->count, why) &&
         read_list(v, "drawn", 0, 51, &out->drawn, why) &&
         read_bool(v, "retain", &out->retain, why) && read_int(v, "skip", 0, 4, &out->skip, why);
}

// Seat keys may be integers or decimal strings (JSON object keys).
std::optional<int> seat_key(const value::Key& k, int n) {
  std::int64_t seat = -1;
  if (const auto* i = std::get_if<std::int64_t>(&k)) {
    seat = *i;
  } else {
    const std::string& s = std::get<std::string>(k);
    // Just one digit is taken, so "2" is seat 2 while "02" and "10" are refused.
    if (s.empty() || s.size() > 1 || s[0] < '0' || s[0] > '9') return std::nullopt;
    seat = s[0] - '0';
  }
  // Applies to both key forms: in a match of three, seat 3 is refused either way.
  if (seat < 0 || seat >= n) return std::nullopt;
  return static_cast<int>(seat);
}

bool read_window(const Value& v, int n, std::int64_t rev, Window* out, std::string* why) {
  // A window takes its id from the revision at which it opened, so an id above the current
  // revision cannot be genuine.
  if (!read_int(v, "id", std::int64_t{0}, rev, &out->id, why)) return false;
  if (!read_enum(v, "type", parse_window_type, &out->type, why)) return false;
  // The parser knows this type, but open_window is not called with it, so a match record may not
  // hold it. The WindowView reader does accept it.
  if (out->type == WindowType::resolving) return fail(why, "type", "not a match window");
  const Value* bids = read_map(v, "bids", why);
  if (!bids) return false;
  out->bids = Bids{};
  for (const auto& [k, cards] : bids->as_map()) {
    auto seat = seat_key(k, n);
    if (!seat) return fail(why, "bids", "key not a seat");
    // The map can hold both the integer 1 and the string "1" as separate keys, and both mean seat
    // 1. Without this check the later bid would replace the earlier one.
    if (out->bids.has[*seat]) return fail(why, "bids", "repeated seat");
    if (!cards.is_array() || cards.as_array().size() > SmallCards::capacity)
      return fail(why, "bids", "bid not a short list");
    SmallCards bid;
    for (const Value& x : cards.as_array()) {
      if (!x.is_int() || x.as_int() < 0 || x.as_int() > 51)
        return fail(why, "bids", "bid entry not a card");
      bid.push_back(static_cast<int>(x.as_int()));
    }
    out->bids.has[*seat] = true;
    out->bids.cards[*seat] = bid;
  }
  // After a play that did not burn, the run on the pile is 1 to 3 long, so 4 minus the run gives a
  // need of 3 to 1.
  return read_int(v, "rank", 2, 14, &out->rank, why) && read_int(v, "need", 1, 3, &out->need, why);
}

// Hands back the matching constant rather than the text it was given. The result keeps a view of
// the code, which would dangle once the parsed record is gone; the constants outlive it.
bool error_code(std::string_view s, std::string_view* out) {
  for (std::string_view code :
       {ACCEPTED, GAME_FINISHED, WRONG_MATCH, STALE_REVISION, DUPLICATE, INVALID_SOURCE,
        WINDOW_CLOSED, NOT_YOUR_TURN, WRONG_PHASE, MIXED_RANK, ILLEGAL_RANK}) {
    if (code == s) {
      *out = code;
      return true;
    }
  }
  return false;
}

// Bounds that admit the whole type, for fields where the reader checks the kind and leaves the
// meaning to others.
constexpr int INT_LO = std::numeric_limits<int>::min();
constexpr int INT_HI = std::numeric_limits<int>::max();
constexpr std::int64_t I64_LO = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t I64_HI = std::numeric_limits<std::int64_t>::max();

}  // namespace

// ---- from_value ----------------------------------------------------------------------------

namespace {

// The seat list of a match or a view: 2 to 4 records, each read by its own from_value.
template <typename Player>
bool read_players(const Value& v, rules::InlineListOf<Player, 4>* out, std::string* why) {
  const Value* players = v.find("players");
  if (!players || !players->is_array()) return fail(why, "players", "not a list");
  const auto& pa = players->as_array();
  // Tested before the loop, since the list has room for four seats.
  if (pa.size() < 2 || pa.size() > 4) return fail(why, "players", "not 2 to 4 seats");
  for (const Value& pv : pa) {
    // A fresh record per seat, so nothing carries over from the seat before.
    Player p;
    if (!from_value(pv, &p, why)) return false;
    out->push_back(p);
  }
  return true;
}

// The invariants that tie fields together, beyond the ranges and the cards read above: what
// a damaged or crafted record could otherwise slip past the engine, which never makes it.
bool consistent(const MatchState& s, std::string* why) {
  const int n = static_cast<int>(s.players.size());
  const int active = n - static_cast<int>(s.safe.size());
  // A limit comes from the card on top, and both a burn and a pickup set it to 0 as they clear the
  // pile.
  if (s.pile.empty() && s.limit != 0) return fail(why, "limit", "set on an empty pile");
  // transfer clears the opening rank with the first play, so it can stand only while nothing lies
  // on the pile or among the burned cards.
  if (s.opening != 0 && (s.phase != Phase::turn || !s.pile.empty() || !s.burned.empty()))
    return fail(why, "opening", "stands after the first card was played");
  // A forfeit ends a match with the seats ahead of the forfeiting one still holding their
  // cards, so only a match under way needs its safe seats empty.
  for (int seat : s.safe) {
    const PlayerState& p = s.players[seat];
    if (s.phase != Phase::finished &&
        (!p.hand.empty() || p.up != EMPTY_SLOTS || p.down != EMPTY_SLOTS))
      return fail(why, "safe", "a safe seat holds cards");
  }
  bool all_locked = true;
  for (const PlayerState& p : s.players) {
    all_locked = all_locked && p.locked;
    // The setup command fills the face-up slots and locks the seat in one step, so one without the
    // other cannot come from play.
    if (!p.locked && p.up != EMPTY_SLOTS) return fail(why, "up", "filled before the seat chose");
  }
  if (s.phase == Phase::setup) {
    // perform starts the match as soon as the last seat locks, so setup with every seat locked is
    // a state no command leaves behind.
    if (all_locked) return fail(why, "phase", "every seat chose but the match did not start");
    if (s.actor != -1 || !s.safe.empty()) return fail(why, "actor", "set during setup");
  } else if (!all_locked) {
    return fail(why, "locked", "a seat never chose its face-up cards");
  }
  // The finish sets the actor to -1 and names as loser the one seat that is not safe. With four
  // players that means three safe seats and a loser outside that list.
  if (s.phase == Phase::finished) {
    if (s.actor != -1) return fail(why, "actor", "set in a finished match");
    if (active != 1 || s.loser < 0 || s.safe.contains(s.loser))
      return fail(why, "loser", "not the one seat left with cards");
  } else {
    if (s.loser != -1) return fail(why, "loser", "set before the match finished");
    // A match with one active seat would already have been finished by transfer.
    if (active < 2) return fail(why, "safe", "fewer than two seats still play");
  }
  return true;
}

}  // namespace

// Fills the output field by field, so it may be half written when this returns false. Whether a
// card turns up twice is not looked at here; the match reader counts the cards over all seats and
// piles.
bool from_value(const Value& v, PlayerState* out, std::string* why) {
  if (!v.is_map()) return fail(why, "player", "not a record");
  return read_list(v, "hand", 0, 51, &out->hand, why) && read_slots(v, "up", -1, &out->up, why) &&
         read_slots(v, "down", -1, &out->down, why) && read_bool(v, "locked", &out->locked, why);
}

// Reads into a local state and copies it out at the very end, so a refused record leaves the
// output untouched. The order matters: the players come before the actor, safe seats and loser,
// whose ranges depend on the number of seats, and the revision comes before the window, whose id
// it bounds.
bool from_value(const Value& v, MatchState* out, std::string* why) {
  if (!v.is_map()) return fail(why, "state", "not a record");
  MatchState s;
  // The range 1 to 1 accepts a single schema, so a record of another one stops here before the
  // rest is read.
  if (!read_int(v, "schema", 1, 1, &s.schema, why)) return false;
  const std::string* id = read_string(v, "id", MatchId::capacity, why);
  if (!id) return false;
  s.id = MatchId(*id);
  if (!read_int(v, "rev", std::int64_t{0}, MAX_REV, &s.rev, why) ||
      !read_int(v, "seed", I64_LO, I64_HI, &s.seed, why) ||
      !read_int(v, "rng", std::int64_t{1}, std::int64_t{2147483646}, &s.rng, why))
    return false;
  if (!read_enum(v, "rules", parse_rules, &s.rules, why)) return false;
  if (!read_int(v, "skill", 0, 2, &s.skill, why)) return false;
  if (!read_int(v, "ms", 0, 600000, &s.ms, why)) return false;
  if (!read_enum(v, "phase", parse_phase, &s.phase, why)) return false;

  if (!read_players(v, &s.players, why)) return false;
  const int n = static_cast<int>(s.players.size());

  // An actor of -1 passes at this point because setup and finished matches have none; the phase
  // checks further down decide whether it may stand.
  if (!read_list(v, "stock", 0, 51, &s.stock, why) || !read_list(v, "pile", 0, 51, &s.pile, why) ||
      !read_list(v, "burned", 0, 51, &s.burned, why) || !read_limit(v, &s.limit, why) ||
      !read_opening(v, &s.opening, why) || !read_int(v, "actor", -1, n - 1, &s.actor, why))
    return false;

  // Both records are required even when nothing is pending, since to_value writes them empty in
  // that case.
  const Value* pending = read_map(v, "pending", why);
  if (!pending) return false;
  const Value* window = read_map(v, "window", why);
  if (!window) return false;
  // Pending and window exist exactly in the interrupt phase: open_window enters it with both set,
  // and advance and the finish clear them. Either one appearing in another phase is therefore
  // refused.
  const bool open = s.phase == Phase::interrupt;
  if (open) {
    Pending p;
    if (!read_pending(*pending, n, &p, why)) return false;
    s.pending = p;
    Window w;
    if (!read_window(*window, n, s.rev, &w, why)) return false;
    s.window = w;
  } else if (pending->size() != 0 || window->size() != 0) {
    return fail(why, "window", "present outside a jump-in window");
  }

  if (!read_seats(v, "safe", n, &s.safe, why)) return false;
  if (!read_int(v, "loser", -1, n - 1, &s.loser, why)) return false;
  const std::string* key = read_string(v, "key", CommandKey::capacity, why);
  if (!key) return false;
  s.key = CommandKey(*key);

  // Every card exactly once.
  int seen[52] = {};
  // Skips the -1 of empty slots. The other values were read as 0 to 51, so they are valid indexes
  // into seen.
  auto count = [&](int c) {
    if (c >= 0) ++seen[c];
  };
  for (int c : s.stock) count(c);
  for (int c : s.pile) count(c);
  for (int c : s.burned) count(c);
  for (const PlayerState& p : s.players) {
    for (int c : p.hand) count(c);
    for (int c : p.up) count(c);
    for (int c : p.down) count(c);
  }
  // Catches both errors at once: a lost card has a count of 0, and one that lies in two places has
  // 2.
  for (int c = 0; c < 52; ++c)
    if (seen[c] != 1) return fail(why, "cards", "a card is missing or repeated");

  // Cards that a window would move must stand where apply takes them from: a bid in the
  // bidder's hand, and the drawn cards of a "drawn" window in the anchor's hand.
  if (s.window) {
    for (int seat = 0; seat < n; ++seat) {
      if (!s.window->bids.has[seat]) continue;
      // When the window expires, transfer puts the winning bid on the pile and removes those cards
      // from the hand. A bid from outside the hand would put a second copy of a card into play. A
      // safe seat has nothing left to bid.
      if (s.safe.contains(seat) || !subset(s.window->bids.cards[seat], s.players[seat].hand))
        return fail(why, "bids", "a bid is not in the bidder's hand");
    }
    if (s.window->type == WindowType::drawn) {
      // Pending can be read without a test here, as it was set together with the window above.
      for (int c : s.pending->drawn)
        if (!s.players[s.pending->anchor].hand.contains(c))
          return fail(why, "drawn", "a drawn card is not in the anchor's hand");
    }
  }
  // Play waits for this seat, so it must be a real one that still takes turns. The actor of an
  // open window is not tested here, because advance sets it anew from the anchor.
  if (s.phase == Phase::turn && (s.actor < 0 || s.safe.contains(s.actor)))
    return fail(why, "actor", "not a seat that may act");
  // Comes last because it relies on fields already in range, such as using the safe seats as
  // indexes into players.
  if (!consistent(s, why)) return false;
  *out = s;
  return true;
}

// Takes -2 among the face-down slots, a marker that the match record refuses. count is a field of
// its own and is not compared with the length of the hand.
bool from_value(const Value& v, PlayerView* out, std::string* why) {
  if (!v.is_map()) return fail(why, "player", "not a record");
  if (!read_int(v, "count", 0, 52, &out->count, why) ||
      !read_list(v, "hand", 0, 51, &out->hand, why) || !read_slots(v, "up", -1, &out->up, why) ||
      !read_slots(v, "down", -2, &out->down, why) || !read_bool(v, "locked", &out->locked, why))
    return false;
  return true;
}

// Wider than the reader for a match's own window: the id may be any number, the resolving type is
// allowed and need goes up to 4.
bool from_value(const Value& v, WindowView* out, std::string* why) {
  if (!v.is_map()) return fail(why, "window", "not a record");
  return read_int(v, "id", I64_LO, I64_HI, &out->id, why) &&
         read_enum(v, "type", parse_window_type, &out->type, why) &&
         read_list(v, "cards", 0, 51, &out->cards, why) &&
         read_int(v, "need", 1, 4, &out->need, why) &&
         read_bool(v, "submitted", &out->submitted, why) &&
         read_int(v, "rank", 2, 14, &out->rank, why);
}

// Checks kinds and ranges but not the deck: stock is just a number in a view, so the cards cannot
// be counted one by one. Like the match reader, it reads the players first for the seat bounds and
// copies to the output last.
bool from_value(const Value& v, SeatView* out, std::string* why) {
  if (!v.is_map()) return fail(why, "view", "not a record");
  SeatView s;
  if (!read_players(v, &s.players, why)) return false;
  const int n = static_cast<int>(s.players.size());
  if (!read_int(v, "seat", 0, n - 1, &s.seat, why)) return false;
  const std::string* id = read_string(v, "id", MatchId::capacity, why);
  if (!id) return false;
  s.id = MatchId(*id);
  if (!read_int(v, "rev", std::int64_t{0}, MAX_REV, &s.rev, why) ||
      !read_enum(v, "rules", parse_rules, &s.rules, why) ||
      !read_int(v, "skill", 0, 2, &s.skill, why) ||
      !read_enum(v, "phase", parse_phase, &s.phase, why) ||
      !read_int(v, "stock", 0, 52, &s.stock, why) || !read_list(v, "pile", 0, 51, &s.pile, why) ||
      !read_list(v, "burned", 0, 51, &s.burned, why) ||
      !read_int(v, "actor", -1, n - 1, &s.actor, why) || !read_seats(v, "safe", n, &s.safe, why) ||
      !read_int(v, "loser", -1, n - 1, &s.loser, why) || !read_limit(v, &s.limit, why) ||
      !read_opening(v, &s.opening, why))
    return false;
  const Value* window = read_map(v, "window", why);
  if (!window) return false;
  // An empty record means no window is open; the field itself must still be there.
  if (window->size() != 0) {
    WindowView w;
    if (!from_value(*window, &w, why)) return false;
    s.window = w;
  }
  if (!read_int(v, "ms", 0, 600000, &s.ms, why)) return false;
  *out = s;
  return true;
}

// Checks the form of a command, not whether it may be played. Actor, slot, revision and window
// take any number that fits the type, and validate judges them against a match.
bool from_value(const Value& v, Command* out, std::string* why) {
  if (!v.is_map()) return fail(why, "command", "not a record");
  Command c;
  const std::string* id = read_string(v, "id", MatchId::capacity, why);
  if (!id) return false;
  c.id = MatchId(*id);
  if (!read_int(v, "rev", I64_LO, I64_HI, &c.rev, why) ||
      !read_int(v, "actor", INT_LO, INT_HI, &c.actor, why))
    return false;
  const std::string* kind = read_string(v, "kind", 32, why);
  if (!kind) return false;
  // Unlike the fields read with read_enum, an unknown name is not an error here; whatever
  // parse_kind makes of it goes into the command.
  c.kind = parse_kind(*kind);
  // Stricter than the path for commands from outside, which turns a bad card list into [-1]; here
  // such a list fails the read.
  if (!read_list(v, "cards", 0, 51, &c.cards, why) ||
      !read_list(v, "extra", 0, 51, &c.extra, why) ||
      !read_int(v, "slot", INT_LO, INT_HI, &c.slot, why) ||
      !read_int(v, "window", I64_LO, I64_HI, &c.window, why))
    return false;
  const std::string* key = read_string(v, "key", CommandKey::capacity, why);
  if (!key) return false;
  c.key = CommandKey(*key);
  *out = c;
  return true;
}

bool from_value(const Value& v, Event* out, std::string* why) {
  if (!v.is_map()) return fail(why, "event", "not a record");
  Event e;
  if (!read_enum(v, "type", parse_event_type, &e.type, why)) return false;
  // A deal belongs to no seat and is written without one, so asking for it would refuse a valid
  // event.
  if (e.type != EventType::deal && !read_int(v, "seat", -1, 3, &e.seat, why)) return false;
  switch (e.type) {
    case EventType::play:
      if (!read_list(v, "cards", 0, 51, &e.cards, why) ||
          !read_enum(v, "source", parse_zone, &e.source, why) ||
          !read_int(v, "slot", -1, 2, &e.slot, why))
        return false;
      break;
    case EventType::burn:
    case EventType::draw:
    case EventType::take:
      if (!read_int(v, "count", 0, 52, &e.count, why)) return false;
      break;
    // The remaining types carry nothing beyond what has been read, and their other fields keep the
    // defaults.
    default:
      break;
  }
  *out = e;
  return true;
}

bool from_value(const Value& v, ApplyResult* out, std::string* why) {
  if (!v.is_map()) return fail(why, "result", "not a record");
  ApplyResult r;
  const Value* state = v.find("state");
  if (!state) return fail(why, "state", "missing");
  // The state goes through the full match check, so a result with a damaged state is refused
  // whole.
  if (!from_value(*state, &r.state, why)) return false;
  const Value* events = v.find("events");
  if (!events || !events->is_array()) return fail(why, "events", "not a list");
  // Tested before the loop because the event list has a fixed capacity.
  if (events->as_array().size() > Events::capacity) return fail(why, "events", "too many");
  for (const Value& ev : events->as_array()) {
    Event e;
    if (!from_value(ev, &e, why)) return false;
    r.events.push_back(e);
  }
  const std::string* error = read_string(v, "error", 32, why);
  if (!error) return false;
  // Stores the constant and not the text in v, so the result can outlive the record it was read
  // from.
  if (!error_code(*error, &r.error)) return fail(why, "error", "unknown code");
  *out = r;
  return true;
}

}  // namespace game_core
