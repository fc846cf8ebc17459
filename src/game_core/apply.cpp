// Applying an accepted command: the moves, the pile and the burn, jump-in windows, the turn
// passing on, safe seats and the end of the match, with the events that describe each step.
#include <algorithm>

#include "game_core/game.hpp"

namespace game_core {

using rules::rank;

namespace {

void emit(Events& ev, EventType type, int seat, int count = 0) {
  Event e;
  e.type = type;
  e.seat = seat;
  e.count = count;
  ev.push_back(e);
}

// Ends a move by turning the pending play into the next actor. A retained anchor plays again
// unless it has gone safe. Otherwise next_seat moves on: with skip at 2 it runs three times, the
// first two seats get a skip event and the third gets the turn. Pending and window are cleared
// last because they stand only in the interrupt phase.
void advance(MatchState& s, Events& ev) {
  const Pending pending = s.pending.value_or(Pending{});
  s.actor = pending.anchor;
  if (!pending.retain || s.safe.contains(s.actor)) {
    s.actor = next_seat(s, s.actor);
    for (int i = 0; i < pending.skip; ++i) {
      emit(ev, EventType::skip, s.actor);
      s.actor = next_seat(s, s.actor);
    }
  }
  s.phase = Phase::turn;
  s.window.reset();
  s.pending.reset();
}

// The take event is emitted first because its count is the pile size before the cards move. With
// retain false, advance passes the turn on from seat a.
void pickup(MatchState& s, int a, Events& ev) {
  emit(ev, EventType::take, a, static_cast<int>(s.pile.size()));
  CardList& hand = s.players[a].hand;
  for (int c : s.pile) hand.push_back(c);
  s.pile.clear();
  s.limit = 0;
  Pending p;
  p.anchor = a;
  p.retain = false;
  p.skip = 0;
  s.pending = p;
  advance(s, ev);
}

// Pending must be set first for drawn and complete windows, which take their rank from it. A
// complete window needs the cards that bring the run to four, so a run of 2 asks for 2 more.
void open_window(MatchState& s, WindowType kind) {
  s.phase = Phase::interrupt;
  Window w;
  w.id = s.rev;
  w.type = kind;
  w.rank = kind == WindowType::fresh ? 4 : (s.pending ? s.pending->rank : 0);
  w.need = kind == WindowType::complete ? 4 - rules::run(s.pile) : 1;
  s.window = w;
}

template <typename Cards>
void transfer(MatchState& s, int a, const Cards& cards, const CardList& bridge, Zone source,
              int slot, Events& ev) {
  const int r = rank(cards[0]);
  Event play;
  play.type = EventType::play;
  play.seat = a;
  for (int x : cards) play.cards.push_back(x);
  for (int x : bridge) play.cards.push_back(x);
  play.source = source;
  play.slot = slot;
  int count = static_cast<int>(cards.size() + bridge.size());
  int anchor = a;
  // A completed rank keeps the anchor of the pending play, so the turn order goes on from there. A
  // drawn follow-up adds to the earlier count instead: two 8s and a drawn third give 3.
  if (source == Zone::complete && s.pending) anchor = s.pending->anchor;
  if (source == Zone::drawn && s.pending) count += s.pending->count;

  PlayerState& p = s.players[a];
  if (slot >= 0) {
    Slots& zone = source == Zone::up ? p.up : p.down;
    zone[slot] = -1;
  } else {
    for (int x : cards) p.hand.remove(x);
    for (int x : bridge)
      for (auto& u : p.up)
        if (u == x) u = -1;
  }
  ev.push_back(play);

  // Saved because both the legality test and the new limit depend on what the card was laid on.
  const int before = s.limit;
  for (int x : cards) s.pile.push_back(x);
  for (int x : bridge) s.pile.push_back(x);
  s.opening = 0;
  s.window.reset();

  // A turned table card that does not fit goes back with the whole pile.
  if (slot >= 0 && !rules::legal(r, before)) {
    // The card is already on the pile, so it enters the hand with the rest. The events read play,
    // then take, and no refill or window follows.
    pickup(s, a, ev);
    return;
  }

  const bool burn = r == 10 || rules::run(s.pile) == 4;
  s.limit = burn ? 0 : rules::comparison(r, before);
  if (burn) {
    emit(ev, EventType::burn, a, static_cast<int>(s.pile.size()));
    for (int x : s.pile) s.burned.push_back(x);
    s.pile.clear();
  }

  SmallCards drawn;
  if (slot < 0) {
    // Table plays skip the refill. After two cards from a hand of three, one is left and two are
    // drawn, stock permitting.
    while (p.hand.size() < 3 && !s.stock.empty()) {
      int x = s.stock.back();
      s.stock.pop_back();
      p.hand.push_back(x);
      drawn.push_back(x);
    }
    if (!drawn.empty()) emit(ev, EventType::draw, a, static_cast<int>(drawn.size()));
  }

  if (p.hand.empty() && p.up == EMPTY_SLOTS && p.down == EMPTY_SLOTS && !s.safe.contains(a)) {
    s.safe.push_back(a);
    emit(ev, EventType::safe, a);
  }

  const int active = static_cast<int>(s.players.size()) - static_cast<int>(s.safe.size());
  if (active <= 1) {
    // Seat a has just gone safe, so the next seat is the one still holding cards.
    s.loser = next_seat(s, a);
    s.actor = -1;
    s.pending.reset();
    s.phase = Phase::finished;
    emit(ev, EventType::finish, s.loser);
    return;
  }

  // A burn grants another turn, which moves on when the anchor has just run out of cards.
  if (burn && s.safe.contains(anchor)) anchor = next_seat(s, anchor);
  Pending next;
  next.anchor = anchor;
  next.rank = r;
  next.count = count;
  next.drawn = drawn;
  next.retain = burn;
  // One seat is skipped per 8, follow-ups included; four 8s burn and skip nobody.
  next.skip = r == 8 && !burn ? count : 0;
  s.pending = next;

  if (s.rules == Rules::israeli && active > 2) {
    // Drawing the rank just played opens the drawn window ahead of the complete one.
    bool drew_rank = false;
    for (int x : drawn)
      if (rank(x) == r) drew_rank = true;
    open_window(s, burn ? WindowType::fresh : drew_rank ? WindowType::drawn : WindowType::complete);
  } else {
    advance(s, ev);
  }
}

Zone zone_of(WindowType t) {
  switch (t) {
    case WindowType::fresh:
      return Zone::fresh;
    case WindowType::drawn:
      return Zone::drawn;
    default:
      return Zone::complete;
  }
}

// Applies a command that validate has accepted.
void perform(MatchState& s, const Command& c, Events& ev) {
  // The revision rises before the command runs, because open_window uses it as the window id. The
  // key is kept so that a repeat can be refused.
  s.key = c.key;
  s.rev += 1;
  const int a = c.actor;
  switch (c.kind) {
    case Kind::setup: {
      PlayerState& p = s.players[a];
      for (int i = 0; i < 3; ++i) {
        p.up[i] = static_cast<std::int8_t>(c.cards[i]);
        p.hand.remove(c.cards[i]);
      }
      p.locked = true;
      emit(ev, EventType::setup, a);
      bool all = true;
      for (const PlayerState& q : s.players) all = all && q.locked;
      // The last seat to choose starts the match.
      if (all) opener(s);
      break;
    }
    case Kind::take:
      pickup(s, a, ev);
      break;
    case Kind::play:
      transfer(s, a, c.cards, c.extra, Zone::hand, -1, ev);
      break;
    case Kind::up:
    case Kind::down: {
      const PlayerState& p = s.players[a];
      const int card = (c.kind == Kind::up ? p.up : p.down)[c.slot];
      SmallCards one{card};
      transfer(s, a, one, CardList{}, c.kind == Kind::up ? Zone::up : Zone::down, c.slot, ev);
      break;
    }
    case Kind::jump: {
      Window& w = *s.window;
      if (w.type == WindowType::drawn) {
        transfer(s, a, c.cards, CardList{}, Zone::drawn, -1, ev);
      } else {
        // Bids are held until the window expires; a drawn follow-up above takes effect at once.
        w.bids.has[a] = true;
        w.bids.cards[a] = SmallCards(c.cards);
      }
      break;
    }
    case Kind::expire: {
      // A copy, since transfer resets s.window while it works on the winning bid.
      const Window w = *s.window;
      if (w.bids.any()) {
        SeatList bidders;
        for (int seat = 0; seat < 4; ++seat)
          if (w.bids.has[seat]) bidders.push_back(seat);
        const int winner = bidders[pick(s, static_cast<int>(bidders.size()))];
        transfer(s, winner, w.bids.cards[winner], CardList{}, zone_of(w.type), -1, ev);
      } else if (w.type == WindowType::drawn) {
        // A drawn window without a play gives way to a complete one under a new id; a second
        // expiry then passes the turn.
        open_window(s, WindowType::complete);
      } else {
        advance(s, ev);
      }
      break;
    }
    case Kind::none:
      break;
  }
}

}  // namespace

// Works on a copy: a refused command gives back the state as it was, the error and no events.
ApplyResult apply(const MatchState& s, const Command& c) {
  const std::string_view error = validate(s, c);
  ApplyResult r{s, {}, error};
  if (error.empty()) perform(r.state, c, r.events);
  return r;
}

// On refusal neither the state nor the caller's event list is touched, so old events stay in it.
std::string_view apply_in_place(MatchState& s, const Command& c, Events* events) {
  const std::string_view error = validate(s, c);
  if (!error.empty()) return error;
  // Accepted: the caller's list is written directly (validate has already passed).
  Events local;
  Events& out = events ? *events : local;
  out.clear();
  perform(s, c, out);
  return error;
}

}  // namespace game_core
