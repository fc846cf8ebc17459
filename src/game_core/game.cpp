// The match engine: its generator, the deal and the opener, seat views, commands and their
// validation, and the legal moves of a seat. Applying lives in apply.cpp, names in names.cpp.
#include "game_core/game.hpp"

#include <algorithm>
#include <charconv>

namespace game_core {

using rules::rank;

// ---- Generator -----------------------------------------------------------------------------

namespace {
// The modulus is the prime 2^31 - 1. A state times the multiplier stays below 2^47, so the product
// fits in 64 bits before it is reduced.
constexpr std::int64_t MODULUS = 2147483647;
constexpr std::int64_t MULTIPLIER = 48271;
constexpr std::int64_t TOP = MODULUS - 1;  // 2147483646, the largest state
}  // namespace

// `%` keeps the sign of the dividend, so a negative seed is lifted by TOP first: seed -1 gives -1,
// then 2147483645, then state 2147483646. Seed 0 gives state 1. The result is never 0, the state
// from which multiplying could not move on.
std::int64_t seed_state(std::int64_t seed) {
  std::int64_t r = seed % TOP;
  if (r < 0) r += TOP;
  return r + 1;
}

int pick(std::int64_t& rng, int n) {
  // Keeps the remainder below from dividing by zero; with n = 1 the answer is 0, but the state
  // still advances.
  if (n < 1) n = 1;
  // A state outside 1..TOP would stick at 0 or overflow; reseed it the way deal does.
  if (rng < 1 || rng > TOP) rng = seed_state(rng);
  // The largest multiple of n within TOP. States 1..bound fall evenly on the n results, and the
  // few above are drawn again. For n = 52 the bound is 2147483624, so 22 states are rejected;
  // without this the low results would come up slightly more often.
  const std::int64_t bound = TOP - TOP % n;
  for (;;) {
    rng = rng * MULTIPLIER % MODULUS;
    if (rng <= bound) return static_cast<int>((rng - 1) % n);
  }
}

int pick(MatchState& s, int n) { return pick(s.rng, n); }

// ---- Deal, seats, opener -------------------------------------------------------------------

namespace {

// 52 entries, all in range and none repeated, must be the full deck. The range test has to come
// before `seen[c]` is read.
bool is_permutation_of_deck(std::span<const int> deck) {
  if (deck.size() != 52) return false;
  bool seen[52] = {};
  for (int c : deck) {
    if (c < 0 || c > 51 || seen[c]) return false;
    seen[c] = true;
  }
  return true;
}

template <typename S>
int next_seat_of(const S& s, int anchor) {
  const int n = static_cast<int>(s.players.size());
  if (n == 0) return -1;
  for (int d = 1; d <= n; ++d) {
    // The second `+ n) % n` turns a negative remainder into a valid seat. With four seats, anchor
    // 3 and d = 1 give seat 0. Since d runs up to n, the anchor is tried last, after all the
    // others.
    int seat = ((anchor + d) % n + n) % n;
    if (!s.safe.contains(seat)) return seat;
  }
  return -1;
}

}  // namespace

MatchState deal(int n, std::string_view preset, std::int64_t seed_value, std::string_view id,
                int skill, bool extended, std::span<const int> deck) {
  // Out-of-range seat counts would overflow the player list; keep to what a table can seat.
  if (n < 2) n = 2;
  if (n > 4) n = 4;
  MatchState s;
  s.schema = 1;
  s.id = MatchId(id);
  s.rev = 0;
  s.seed = seed_value;
  s.rng = seed_state(seed_value);
  s.rules = parse_rules(preset).value_or(Rules::classic);
  s.skill = skill;
  s.ms = extended ? 3000 : 1500;
  s.phase = Phase::setup;
  // A given deck uses no random draws, so the generator still stands at its seed state when
  // `opener` picks.
  if (!deck.empty() && is_permutation_of_deck(deck)) {
    for (int c : deck) s.stock.push_back(c);
  } else {
    // A Fisher-Yates shuffle from an ordered deck, so the seed alone fixes the result. j may equal
    // i, which leaves the card in place; excluding that case would make some orders impossible.
    for (int c = 0; c < 52; ++c) s.stock.push_back(c);
    for (int i = 51; i >= 1; --i) {
      int j = pick(s, i + 1);
      int a = s.stock[i];
      s.stock.set(i, s.stock[j]);
      s.stock.set(j, a);
    }
  }
  for (int i = 0; i < n; ++i) s.players.push_back(PlayerState{});
  // Nine cards for at most four seats take 36 of the 52, so the stock cannot run out here. The
  // first three rounds double as the face-down slot index.
  for (int round = 0; round < 9; ++round) {
    for (int seat = 0; seat < n; ++seat) {
      int card = s.stock.back();
      s.stock.pop_back();
      PlayerState& p = s.players[seat];
      if (round < 3)
        p.down[round] = static_cast<std::int8_t>(card);
      else
        p.hand.push_back(card);
    }
  }
  return s;
}

int next_seat(const MatchState& s, int anchor) { return next_seat_of(s, anchor); }
int next_seat(const SeatView& v, int anchor) { return next_seat_of(v, anchor); }

void opener(MatchState& s) {
  // Starts above the ranks in play, so the first card of rank 4 or more replaces it.
  int best = 15;
  SeatList tied;
  const int n = static_cast<int>(s.players.size());
  for (int seat = 0; seat < n; ++seat) {
    for (int card : s.players[seat].hand) {
      int r = rank(card);
      if (r < 4 || r > best) continue;
      // A lower rank makes the seats gathered so far irrelevant. If seat 0 holds a 5 and seats 1
      // and 2 a 4 as their lowest, the list goes from [0] to [1] to [1, 2].
      if (r < best) {
        tied.clear();
        best = r;
      }
      // A seat with two cards of the rank is listed once; a second entry would double its chance
      // of leading.
      if (!tied.contains(seat)) tied.push_back(seat);
    }
  }
  // Without a card of rank 4 or more in any hand, all seats enter the draw and no opening rank is
  // set.
  if (tied.empty()) {
    for (int seat = 0; seat < n; ++seat) tied.push_back(seat);
    s.opening = 0;
  } else {
    s.opening = best;
  }
  // The draw is made even for a single candidate, so the generator advances here in every case.
  // Skipping it would change the later draws of a match with the same seed.
  s.actor = tied[pick(s, static_cast<int>(tied.size()))];
  s.phase = Phase::turn;
}

// ---- Views ---------------------------------------------------------------------------------

SmallCards jump_cards(const MatchState& s, int seat) {
  // Both `observe` and `validate` use this list, so the cards a seat is offered are the ones
  // accepted from it. An empty list means the seat may not bid.
  SmallCards out;
  if (s.phase != Phase::interrupt || !s.window || !s.pending) return out;
  if (seat < 0 || seat >= static_cast<int>(s.players.size())) return out;
  const Window& w = *s.window;
  if (s.safe.contains(seat) || w.bids.has[seat]) return out;
  const bool anchor = seat == s.pending->anchor;
  if (w.type == WindowType::drawn) {
    // In a drawn window only the anchor may add cards, and only those it has just drawn; cards of
    // that rank already in its hand do not count.
    if (!anchor) return out;
    for (int c : s.pending->drawn)
      if (c >= 0 && rank(c) == w.rank) out.push_back(c);
    return out;
  }
  if (anchor) return out;
  for (int c : s.players[seat].hand)
    if (rank(c) == w.rank) out.push_back(c);
  // A complete window needs enough cards to finish the four: with `need` 2, a seat holding one
  // matching card is offered nothing.
  if (static_cast<int>(out.size()) < w.need) out.clear();
  return out;
}

SeatView observe(const MatchState& s, int seat) {
  SeatView v;
  v.seat = seat;
  const int n = static_cast<int>(s.players.size());
  for (int i = 0; i < n; ++i) {
    const PlayerState& p = s.players[i];
    // Filled where it stands: a local record copied in afterwards costs more than the rest
    // of the view (its byte-wise stores are read back as wide words).
    v.players.push_back(PlayerView{});
    PlayerView& pv = v.players.back();
    pv.count = static_cast<int>(p.hand.size());
    // The other seats show only their card count; their `hand` stays empty.
    if (i == seat) pv.hand = p.hand;
    pv.up = p.up;
    // Face-down cards are masked for their owner as well, so no view tells which card lies in a
    // slot.
    for (int k = 0; k < 3; ++k) pv.down[k] = p.down[k] == -1 ? -1 : -2;
    pv.locked = p.locked;
  }
  // The seed and the generator state are left out of the view on purpose of secrecy: either could
  // be used to work out hidden cards or coming draws.
  v.id = s.id;
  v.rev = s.rev;
  v.rules = s.rules;
  v.skill = s.skill;
  v.phase = s.phase;
  v.stock = static_cast<int>(s.stock.size());
  v.pile = s.pile;
  v.burned = s.burned;
  v.actor = s.actor;
  v.safe = s.safe;
  v.loser = s.loser;
  v.limit = s.limit;
  v.opening = s.opening;
  if (s.phase == Phase::interrupt && s.window && s.pending) {
    const Window& w = *s.window;
    WindowView wv;
    wv.id = w.id;
    wv.type =
        w.type == WindowType::drawn && seat != s.pending->anchor ? WindowType::resolving : w.type;
    // This is empty both for a seat that has already bid and for one without a matching card;
    // `submitted` tells the two apart.
    wv.cards = jump_cards(s, seat);
    wv.need = w.need;
    // `seat` is not checked on entry, so the range test must come before the index into the four
    // bids.
    wv.submitted = seat >= 0 && seat < 4 && w.bids.has[seat];
    wv.rank = w.rank;
    v.window = wv;
  }
  v.ms = s.ms;
  return v;
}

// ---- Commands ------------------------------------------------------------------------------

namespace {

// "id/rev/actor/kind" without the cost of printf, written straight into the (empty) key.
void make_key(std::string_view id, std::int64_t rev, int actor, std::string_view kind,
              CommandKey* key) {
  // 24 characters hold any 64-bit integer with its sign (at most 20), so the conversion cannot run
  // out of room.
  auto put_int = [key](std::int64_t x) {
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, x);
    key->append(std::string_view(digits, static_cast<std::size_t>(r.ptr - digits)));
  };
  key->append(id);
  key->append("/");
  put_int(rev);
  key->append("/");
  put_int(actor);
  key->append("/");
  key->append(kind);
}

Command build(std::string_view id, std::int64_t rev, std::int64_t window, int actor, Kind kind,
              std::string_view kind_name, const CardList& cards, const CardList& extra, int slot) {
  Command c;
  c.id = MatchId(id);
  c.rev = rev;
  c.actor = actor;
  c.kind = kind;
  c.cards = cards;
  c.extra = extra;
  c.slot = slot;
  c.window = window;
  // The key leaves out cards and slot: two different plays by one seat at the same revision share
  // a key such as "m1/7/2/play".
  make_key(id, rev, actor, kind_name, &c.key);
  return c;
}

}  // namespace

Command command(const MatchState& s, int actor, Kind kind, const CardList& cards,
                const CardList& extra, int slot) {
  return build(s.id, s.rev, s.window ? s.window->id : -1, actor, kind, name(kind), cards, extra,
               slot);
}

Command command(const SeatView& v, int actor, Kind kind, const CardList& cards,
                const CardList& extra, int slot) {
  return build(v.id, v.rev, v.window ? v.window->id : -1, actor, kind, name(kind), cards, extra,
               slot);
}

Command command(const MatchState& s, int actor, std::string_view kind, const CardList& cards,
                const CardList& extra, int slot) {
  // An unknown name becomes Kind::none, which no branch of `validate` accepts.
  return build(s.id, s.rev, s.window ? s.window->id : -1, actor, parse_kind(kind), kind, cards,
               extra, slot);
}

Command command(const SeatView& v, int actor, std::string_view kind, const CardList& cards,
                const CardList& extra, int slot) {
  return build(v.id, v.rev, v.window ? v.window->id : -1, actor, parse_kind(kind), kind, cards,
               extra, slot);
}

// ---- Validation ----------------------------------------------------------------------------

std::string_view validate(const MatchState& s, const Command& c) {
  // The first failing test decides the code, so reordering these tests changes what callers see.
  if (s.phase == Phase::finished) return GAME_FINISHED;
  if (!(c.id == s.id)) return WRONG_MATCH;
  if (c.rev != s.rev) return STALE_REVISION;
  // The revision cannot move past its bound, so a match that reached it takes no command.
  if (s.rev >= MAX_REV) return STALE_REVISION;
  // A resent command normally carries an old revision and stops above; this catches the last
  // accepted key used again with the current revision.
  if (c.key.empty() || c.key == s.key) return DUPLICATE;
  const Kind k = c.kind;
  const int a = c.actor;
  if (k != Kind::play && !c.extra.empty()) return INVALID_SOURCE;
  if (k != Kind::setup && k != Kind::play && k != Kind::jump && !c.cards.empty())
    return INVALID_SOURCE;
  // The window id must match as well, so a bid or expiry made for one window cannot act on a later
  // one.
  if (k == Kind::expire || k == Kind::jump) {
    if (s.phase != Phase::interrupt || !s.window || c.window != s.window->id) return WINDOW_CLOSED;
    // Expiry belongs to no seat and must carry actor -1. It has to return here, because the seat
    // check below refuses -1.
    if (k == Kind::expire) return a == -1 ? ACCEPTED : NOT_YOUR_TURN;
  }
  if (a < 0 || a >= static_cast<int>(s.players.size()) || s.safe.contains(a)) return NOT_YOUR_TURN;
  const PlayerState& p = s.players[a];
  if (k == Kind::setup) {
    // The actor is not consulted in setup: seats may choose in any order, and `locked` stops a
    // second choice.
    if (s.phase != Phase::setup || p.locked) return WRONG_PHASE;
    return c.cards.size() == 3 && subset(c.cards, p.hand) ? ACCEPTED : INVALID_SOURCE;
  }
  if (k == Kind::jump) {
    // `jump_cards` returns nothing for a safe seat, a second bid or the wrong side of the anchor,
    // and `subset` then fails, so those cases need no tests of their own.
    if (!subset(c.cards, jump_cards(s, a))) return INVALID_SOURCE;
    if (s.window->type == WindowType::complete &&
        static_cast<int>(c.cards.size()) != s.window->need)
      return INVALID_SOURCE;
    return ACCEPTED;
  }
  if (s.phase != Phase::turn || a != s.actor) return NOT_YOUR_TURN;
  if (k == Kind::take) return !p.hand.empty() && !s.pile.empty() ? ACCEPTED : INVALID_SOURCE;
  if (k == Kind::up || k == Kind::down) {
    if (!s.stock.empty() || !p.hand.empty()) return INVALID_SOURCE;
    // Face-down cards stay closed until all three face-up slots are empty.
    if (k == Kind::down)
      for (int x : p.up)
        if (x != -1) return INVALID_SOURCE;
    if (c.slot < 0 || c.slot > 2) return INVALID_SOURCE;
    const Slots& zone = k == Kind::up ? p.up : p.down;
    // Unlike a hand play, a table card is accepted whatever its rank; only an empty slot is
    // refused.
    return zone[c.slot] != -1 ? ACCEPTED : INVALID_SOURCE;
  }
  // `subset` also refuses an empty list, which is what makes reading `c.cards[0]` next valid.
  if (k != Kind::play || !subset(c.cards, p.hand)) return INVALID_SOURCE;
  const int r = rank(c.cards[0]);
  // The cards are already known to be distinct and from the hand, so equal sizes mean the whole
  // hand is being played.
  if (!c.extra.empty() &&
      (!s.stock.empty() || c.cards.size() != p.hand.size() || !subset(c.extra, p.up)))
    return INVALID_SOURCE;
  for (int x : c.cards)
    if (rank(x) != r) return MIXED_RANK;
  for (int x : c.extra)
    if (rank(x) != r) return MIXED_RANK;
  return rules::legal(r, s.limit, s.opening) ? ACCEPTED : ILLEGAL_RANK;
}

// ---- Legal moves ----------------------------------------------------------------------------

namespace {

void setup_moves(const PlayerView& me, Moves& out) {
  const auto& hand = me.hand;
  const std::size_t n = hand.size();
  // A set of three ranks as one number, to skip choices that differ in suits only.
  std::array<int, Moves::capacity> listed{};
  std::size_t count = 0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      for (std::size_t k = j + 1; k < n; ++k) {
        // Negative entries are not card ids and have no rank to compare.
        if (hand[i] < 0 || hand[j] < 0 || hand[k] < 0) continue;
        std::array<int, 3> r = {rank(hand[i]), rank(hand[j]), rank(hand[k])};
        std::sort(r.begin(), r.end());
        // Sorting first makes the key independent of hand order, and each rank fits in four bits.
        // Ranks 3, 10, 3 sort to 3, 3, 10 and give (3 * 16 + 3) * 16 + 10 = 826.
        const int key = (r[0] * 16 + r[1]) * 16 + r[2];
        if (std::find(listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(count), key) !=
            listed.begin() + static_cast<std::ptrdiff_t>(count))
          continue;
        // Guards both `listed` and the move list. The six cards dealt to a hand give only 20
        // triples, well under the limit.
        if (count == Moves::capacity) return;
        listed[count++] = key;
        Move m;
        m.kind = Kind::setup;
        m.cards = SmallCards{hand[i], hand[j], hand[k]};
        out.push_back(m);
      }
}

void hand_moves(const SeatView& v, const PlayerView& me, Moves& out) {
  const auto& hand = me.hand;
  if (!v.pile.empty()) out.push_back(Move{Kind::take, {}, {}, -1});
  std::array<bool, 15> done{};
  for (std::size_t i = 0; i < hand.size(); ++i) {
    if (hand[i] < 0) continue;
    const int r = rank(hand[i]);
    // Each rank is handled once, at its first card, so the scan for the group can start at i
    // without missing any.
    if (done[static_cast<std::size_t>(r)]) continue;
    done[static_cast<std::size_t>(r)] = true;
    if (!rules::legal(r, v.limit, v.opening)) continue;
    SmallCards group;
    for (std::size_t k = i; k < hand.size(); ++k)
      if (hand[k] >= 0 && rank(hand[k]) == r) group.push_back(hand[k]);
    SmallCards bridges;
    for (int x : me.up)
      if (x >= 0 && rank(x) == r) bridges.push_back(x);
    // With two 6s as the whole hand, one face-up 6, an empty stock and 6 legal, this lists one 6,
    // both 6s, then both 6s with the face-up one.
    for (std::size_t n = 1; n <= group.size(); ++n) {
      Move m;
      m.kind = Kind::play;
      for (std::size_t k = 0; k < n; ++k) m.cards.push_back(group[k]);
      // Face-up cards go along only with the whole hand, once the stock is gone.
      const std::size_t most = n == hand.size() && v.stock == 0 ? bridges.size() : 0;
      for (std::size_t extra = 0; extra <= most; ++extra) {
        m.extra.clear();
        for (std::size_t k = 0; k < extra; ++k) m.extra.push_back(bridges[k]);
        out.push_back(m);
      }
    }
  }
}

}  // namespace

Moves legal_moves(const SeatView& v) {
  Moves out;
  if (v.seat < 0 || static_cast<std::size_t>(v.seat) >= v.players.size()) return out;
  // A match at the revision bound takes no more commands.
  if (v.safe.contains(v.seat) || v.rev >= MAX_REV) return out;
  // Taken only after the seat has been checked against the player list.
  const PlayerView& me = v.players[static_cast<std::size_t>(v.seat)];
  switch (v.phase) {
    case Phase::setup:
      if (!me.locked) setup_moves(me, out);
      break;
    case Phase::interrupt: {
      if (!v.window) break;
      const WindowView& w = *v.window;
      if (w.type == WindowType::complete) {
        if (w.need < 1 || static_cast<int>(w.cards.size()) < w.need) break;
        Move m{Kind::jump, {}, {}, -1};
        for (int k = 0; k < w.need; ++k) m.cards.push_back(w.cards[static_cast<std::size_t>(k)]);
        out.push_back(m);
        break;
      }
      // The same move grows by one card per step and a copy is listed each time: cards a, b give
      // [a], then [a, b]. A seat that may not bid has no cards here and gets no move.
      Move m{Kind::jump, {}, {}, -1};
      for (int x : w.cards) {
        m.cards.push_back(x);
        out.push_back(m);
      }
      break;
    }
    case Phase::turn: {
      if (v.actor != v.seat) break;
      if (!me.hand.empty()) {
        hand_moves(v, me, out);
        break;
      }
      // The table cards come into play once hand and stock are both gone.
      if (me.count != 0 || v.stock != 0) break;
      bool up_left = false;
      for (int slot = 0; slot < 3; ++slot)
        if (me.up[static_cast<std::size_t>(slot)] >= 0) {
          up_left = true;
          out.push_back(Move{Kind::up, {}, {}, slot});
        }
      // One face-up card left is enough to hold back the face-down ones, as in `validate`.
      if (!up_left)
        for (int slot = 0; slot < 3; ++slot)
          if (me.down[static_cast<std::size_t>(slot)] != -1)
            out.push_back(Move{Kind::down, {}, {}, slot});
      break;
    }
    case Phase::finished:
      break;
  }
  return out;
}

}  // namespace game_core
