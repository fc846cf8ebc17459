// The match engine: one plain record per match (MatchState) and free functions over it.
//
// Nothing here keeps state, reads a clock or throws. Randomness comes only from the match's
// own generator (`rng`, MINSTD). A refused command is a value (an error code), never an
// exception, and leaves the state untouched.
//
// Every record below has its fields in the order of its Value form; `to_value` writes them
// with these exact keys and `from_value` reads them back, checking kinds and ranges.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rules/cards.hpp"
#include "rules/v1.hpp"
#include "value/value.hpp"

namespace game_core {

using rules::CardList;
using rules::SeatList;
using rules::SmallCards;

// A string of at most N bytes stored inline (no heap allocation when copied).
template <std::size_t N>
class FixedString {
 public:
  static constexpr std::size_t capacity = N;
  constexpr FixedString() = default;
  // Longer input is cut at N bytes; callers that take outside input check the length first.
  FixedString(std::string_view s) { assign(s); }
  FixedString(const char* s) { assign(std::string_view(s)); }
  void assign(std::string_view s) {
    n_ = 0;
    append(s);
  }
  // Appends as much of s as still fits.
  void append(std::string_view s) {
    for (char ch : s) {
      if (n_ == N) return;
      c_[n_++] = ch;
    }
  }
  std::string_view view() const { return std::string_view(c_, n_); }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  friend bool operator==(const FixedString& a, const FixedString& b) {
    return a.view() == b.view();
  }
  friend bool operator==(const FixedString& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const FixedString& a, const char* b) {
    return a.view() == std::string_view(b);
  }

 private:
  static_assert(N < 256);
  char c_[N] = {};
  std::uint8_t n_ = 0;
};

// Match ids are at most 64 bytes; command keys ("id/rev/actor/kind") at most 128.
using MatchId = FixedString<64>;
using CommandKey = FixedString<128>;

// Three table slots (face-up or face-down): a card id, or -1 for an empty slot; in a seat
// view a hidden face-down card shows as -2.
using Slots = std::array<std::int8_t, 3>;
inline constexpr Slots EMPTY_SLOTS = {-1, -1, -1};

// ---- Enumerations and their names --------------------------------------------------------

enum class Rules : std::uint8_t { classic, israeli };
enum class Phase : std::uint8_t { setup, turn, interrupt, finished };
// "resolving" appears only in a seat view (a "drawn" window seen by a seat that is not the
// anchor).
enum class WindowType : std::uint8_t { fresh, drawn, complete, resolving };
// `none` stands for any kind string that is none of the seven.
enum class Kind : std::uint8_t { setup, take, play, up, down, jump, expire, none };
// The zone of a "play" event. `none` is used for events that have no source.
enum class Zone : std::uint8_t { hand, up, down, drawn, fresh, complete, none };
// `deal` is never made by the engine: the session uses it to animate a new match.
enum class EventType : std::uint8_t { setup, play, burn, draw, take, skip, safe, finish, deal };

std::string_view name(Rules r);       // "classic-v1", "israeli-v1"
std::string_view name(Phase p);       // "setup", "turn", "interrupt", "finished"
std::string_view name(WindowType t);  // "fresh", "drawn", "complete", "resolving"
std::string_view name(Kind k);        // "setup", ... "expire"; "" for none
std::string_view name(Zone z);        // "hand", ... "complete"; "" for none
std::string_view name(EventType t);   // "setup", "play", ... "finish", "deal"
// Parsers; nullopt for an unknown name. parse_kind gives Kind::none for unknown names.
std::optional<Rules> parse_rules(std::string_view s);
std::optional<Phase> parse_phase(std::string_view s);
std::optional<WindowType> parse_window_type(std::string_view s);
Kind parse_kind(std::string_view s);
std::optional<Zone> parse_zone(std::string_view s);
std::optional<EventType> parse_event_type(std::string_view s);

// ---- Validation error codes ("" = accepted) ----------------------------------------------

inline constexpr std::string_view ACCEPTED = "";
inline constexpr std::string_view GAME_FINISHED = "GAME_FINISHED";
inline constexpr std::string_view WRONG_MATCH = "WRONG_MATCH";
inline constexpr std::string_view STALE_REVISION = "STALE_REVISION";
inline constexpr std::string_view DUPLICATE = "DUPLICATE";
inline constexpr std::string_view INVALID_SOURCE = "INVALID_SOURCE";
inline constexpr std::string_view WINDOW_CLOSED = "WINDOW_CLOSED";
inline constexpr std::string_view NOT_YOUR_TURN = "NOT_YOUR_TURN";
inline constexpr std::string_view WRONG_PHASE = "WRONG_PHASE";
inline constexpr std::string_view MIXED_RANK = "MIXED_RANK";
inline constexpr std::string_view ILLEGAL_RANK = "ILLEGAL_RANK";

// The highest revision a match may reach. A real match takes a few hundred commands; the
// bound keeps every counter derived from the revision far from overflow.
inline constexpr std::int64_t MAX_REV = 1'000'000'000;

// ---- The match record --------------------------------------------------------------------

// One seat. `deal` makes {hand [], up [-1,-1,-1], down [], locked false} and then deals
// three face-down cards and six hand cards.
struct PlayerState {
  CardList hand;             // order of receipt; played cards removed where they stand
  Slots up = EMPTY_SLOTS;    // face-up cards by slot; -1 = empty (all -1 until setup)
  Slots down = EMPTY_SLOTS;  // face-down cards by slot; -1 once played
  bool locked = false;       // true once the seat has chosen its face-up cards
  friend bool operator==(const PlayerState&, const PlayerState&) = default;
};

// How the turn continues after a play while a jump-in window is open.
struct Pending {
  int anchor = 0;       // seat from which the turn continues when the window closes
  int rank = 0;         // rank of the cards just played
  int count = 0;        // cards in that play (a "drawn" follow-up adds the earlier count)
  SmallCards drawn;     // cards drawn from the stock right after the play
  bool retain = false;  // the play burned the pile: the anchor keeps the turn
  int skip = 0;         // seats skipped when the turn moves on (count of 8s, unless burned)
  friend bool operator==(const Pending&, const Pending&) = default;
};

// The jump-in offers of one window by seat; a seat has at most one bid. Bidders are always
// listed in ascending seat order.
struct Bids {
  std::array<bool, 4> has = {};     // has[seat]: that seat has bid
  std::array<SmallCards, 4> cards;  // cards[seat]: its bid (meaningful when has[seat])
  bool any() const { return has[0] || has[1] || has[2] || has[3]; }
  friend bool operator==(const Bids&, const Bids&) = default;
};

// The open jump-in window.
struct Window {
  std::int64_t id = 0;                  // the `rev` at which it opened; jump/expire carry it
  WindowType type = WindowType::fresh;  // fresh, drawn or complete (never resolving)
  Bids bids;
  int rank = 0;  // the rank that may be thrown in: 4 for fresh, else the pending rank
  int need = 1;  // complete: cards that finish four of a kind on the pile; else 1
  friend bool operator==(const Window&, const Window&) = default;
};

// The whole match. Invariants (checked by from_value, kept by apply):
//  1. each card 0..51 stands exactly once across stock, pile, burned, hands and slots;
//  2. 2..4 players, skill 0..2, schema 1;
//  3. in "turn", actor is a seat not in safe;
//  4. in "interrupt" pending and window are present, otherwise both are empty;
//  5. an empty pile has limit 0; opening is non-zero only before the first card is played;
//  6. a safe seat holds no cards; loser != -1 exactly when finished, and then actor is -1.
struct MatchState {
  int schema = 1;
  MatchId id;
  std::int64_t rev = 0;   // commands accepted so far
  std::int64_t seed = 0;  // as given to deal
  std::int64_t rng = 1;   // generator state, 1..2147483646
  Rules rules = Rules::classic;
  int skill = 1;  // bots: 0 Easy, 1 Normal, 2 Hard
  int ms = 1500;  // jump-in window length in milliseconds (1500 or 3000)
  Phase phase = Phase::setup;
  rules::InlineListOf<PlayerState, 4> players;
  CardList stock;                  // last element is the top card
  CardList pile;                   // bottom first, top last
  CardList burned;                 // in the order burned
  int limit = 0;                   // 0 any, a rank = that or higher, -7 = 7 or lower
  int opening = 0;                 // opening rank while it stands, else 0
  int actor = -1;                  // seat to act; -1 in setup and once finished
  std::optional<Pending> pending;  // present only in "interrupt"
  std::optional<Window> window;    // present only in "interrupt"
  SeatList safe;                   // seats with no cards left, in the order they got there
  int loser = -1;                  // set when finished
  CommandKey key;                  // key of the last accepted command
  friend bool operator==(const MatchState&, const MatchState&) = default;
};

// ---- Seat views --------------------------------------------------------------------------

struct PlayerView {
  int count = 0;             // cards in that seat's hand
  CardList hand;             // the hand for the viewer's own seat; empty for the others
  Slots up = EMPTY_SLOTS;    // face-up slots (visible to all)
  Slots down = EMPTY_SLOTS;  // -1 empty, -2 present (hidden from everyone)
  bool locked = false;
  friend bool operator==(const PlayerView&, const PlayerView&) = default;
};

struct WindowView {
  std::int64_t id = 0;
  WindowType type = WindowType::fresh;  // "resolving" for non-anchors of a drawn window
  SmallCards cards;                     // jump_cards for this seat
  int need = 1;
  bool submitted = false;  // this seat has bid in this window
  int rank = 0;
  friend bool operator==(const WindowView&, const WindowView&) = default;
};

struct SeatView {
  int seat = 0;
  rules::InlineListOf<PlayerView, 4> players;
  MatchId id;
  std::int64_t rev = 0;
  Rules rules = Rules::classic;
  int skill = 1;
  Phase phase = Phase::setup;
  int stock = 0;  // number of cards in the stock
  CardList pile;
  CardList burned;
  int actor = -1;
  SeatList safe;
  int loser = -1;
  int limit = 0;
  int opening = 0;
  std::optional<WindowView> window;  // present only in "interrupt"
  int ms = 1500;
  friend bool operator==(const SeatView&, const SeatView&) = default;
};

// ---- Commands and results ----------------------------------------------------------------

struct Command {
  MatchId id;
  std::int64_t rev = 0;
  int actor = -1;  // acting seat; -1 for expire
  Kind kind = Kind::none;
  CardList cards;            // played, chosen or thrown in
  CardList extra;            // face-up cards played along with the last hand cards
  int slot = -1;             // table slot 0..2 for "up" and "down"
  std::int64_t window = -1;  // id of the open window when made, -1 when none
  CommandKey key;            // "id/rev/actor/kind"
  friend bool operator==(const Command&, const Command&) = default;
};

// One thing that happened. Fields beyond `type` are meaningful by type:
//   setup {seat}; play {seat, cards, source, slot}; burn {seat, count}; draw {seat, count};
//   take {seat, count}; skip {seat}; safe {seat}; finish {seat = the loser}; deal {}.
struct Event {
  EventType type = EventType::deal;
  int seat = -1;
  SmallCards cards;  // play: hand or jump cards first, then face-up cards played along
  Zone source = Zone::none;
  int slot = -1;  // play: table slot for up/down, else -1
  int count = 0;  // burn, draw, take
  friend bool operator==(const Event&, const Event&) = default;
};

// The events of one command (never more than eight are made).
using Events = rules::InlineListOf<Event, 12>;

struct ApplyResult {
  MatchState state;        // new state; when refused, a copy equal to the input
  Events events;           // in order; empty when refused
  std::string_view error;  // "" when accepted, else the code from validate
};

// ---- Operations --------------------------------------------------------------------------

// MINSTD draw in 0..n-1 (n >= 1) by rejection; advances the state at least once.
int pick(std::int64_t& rng, int n);
int pick(MatchState& s, int n);

// The generator's first state for a seed: (seed mod 2147483646, non-negative) + 1.
std::int64_t seed_state(std::int64_t seed);

// A new match in phase "setup". n: seats 2..4 (other values are held to that range).
// preset: "classic-v1" or "israeli-v1" (any other string is taken as classic).
// id: at most 64 bytes (longer ids are cut). deck: empty for a shuffle, or every card id
// exactly once, dealt from its end without shuffling (a deck that is not a permutation of
// 0..51 is ignored and the stock is shuffled).
MatchState deal(int n, std::string_view preset, std::int64_t seed_value, std::string_view id,
                int skill = 1, bool extended = false, std::span<const int> deck = {});

// The next seat after `anchor` in seat order that is not safe; the anchor itself when it is
// the only one; -1 when every seat is safe.
int next_seat(const MatchState& s, int anchor);
int next_seat(const SeatView& v, int anchor);

// Chooses who leads: the lowest rank of 4 or more in any hand is the opening rank, and the
// generator picks among the seats holding it. Sets opening, actor and phase "turn".
void opener(MatchState& s);

// The match as seat `seat` may see it.
SeatView observe(const MatchState& s, int seat);

// Cards seat `seat` may throw in now; empty when no window is open or the seat may not.
SmallCards jump_cards(const MatchState& s, int seat);

// One move a seat may make, without the match id, revision and key that `command` adds.
// Setup moves carry their three cards, jumps and plays their cards (all of one rank), plays
// of a seat's last hand cards also the face-up cards of that rank played along (`extra`),
// table-card moves their slot.
struct Move {
  Kind kind = Kind::none;
  SmallCards cards;
  SmallCards extra;
  int slot = -1;
  friend bool operator==(const Move&, const Move&) = default;
};
using Moves = rules::InlineListOf<Move, 64>;

// Every move that `validate` accepts from the viewer's seat in the position `v` shows, up to
// the suits: equal ranks are interchangeable, so a play of n cards of a rank names the first
// n of that rank in hand order, and a set-up names one choice per set of three ranks.
// Declining a jump-in is not a command, so it is not listed. Order:
//   setup      the unlocked seat's choices of three hand cards, by hand position
//              (i < j < k), a set of ranks already listed skipped (at most 64);
//   turn       the seat on turn: "take" when hand and pile hold cards; then plays by rank in
//              the order the ranks first occur in the hand, each with 1 up to all its cards,
//              and for a play of the whole hand with the stock empty, 0 up to all the
//              face-up cards of that rank; from the table, "up" for every face-up card in
//              slot order (an illegal one too: the engine picks up the pile with it), then
//              "down" for every face-down slot once the face-up ones are gone;
//   interrupt  the window's jump-ins: its first 1, 2, .. cards, or exactly `need` of them
//              in a "complete" window.
// Empty when the seat has nothing to do, or the match is at MAX_REV. A view taken with `observe`
// gives moves that its state accepts; the list is computed from the view alone.
Moves legal_moves(const SeatView& v);

// A command for the given action, taking id, rev and the window id from a state or a view.
// A kind given by name that is none of the seven becomes Kind::none; its key keeps the name.
Command command(const MatchState& s, int actor, Kind kind, const CardList& cards = {},
                const CardList& extra = {}, int slot = -1);
Command command(const SeatView& v, int actor, Kind kind, const CardList& cards = {},
                const CardList& extra = {}, int slot = -1);
Command command(const MatchState& s, int actor, std::string_view kind, const CardList& cards = {},
                const CardList& extra = {}, int slot = -1);
Command command(const SeatView& v, int actor, std::string_view kind, const CardList& cards = {},
                const CardList& extra = {}, int slot = -1);

// True if `cards` is a non-empty list of distinct entries >= 0, each found in `source`.
template <typename A, typename B>
bool subset(const A& cards, const B& source) {
  if (cards.size() == 0) return false;
  std::size_t i = 0;
  for (int x : cards) {
    if (x < 0) return false;
    bool found = false;
    for (int y : source)
      if (y == x) {
        found = true;
        break;
      }
    if (!found) return false;
    std::size_t j = 0;
    for (int y : cards) {
      if (j++ >= i) break;
      if (y == x) return false;
    }
    ++i;
  }
  return true;
}

// "" when `c` may be applied to `s`, else the first failing error code.
std::string_view validate(const MatchState& s, const Command& c);
// The same for any Value (a command from outside): every field is checked for presence and
// kind before it is read; the codes and their order are those of the typed overload.
std::string_view validate(const MatchState& s, const value::Value& c);

// Validates and applies; never changes `s`. Refused: {s, [], code}.
ApplyResult apply(const MatchState& s, const Command& c);
ApplyResult apply(const MatchState& s, const value::Value& c);
// In place, for loops that own their state: on refusal `s` and `*events` are untouched and
// the code is returned; on success `s` moves on and `*events` (if given) is overwritten.
std::string_view apply_in_place(MatchState& s, const Command& c, Events* events = nullptr);

// ---- Value conversion --------------------------------------------------------------------
// to_value writes the record with its keys in field order (an absent pending, window or
// window view is written as {}; bids as a map keyed by seat). from_value accepts exactly
// that shape, with integers as integers (3.0, true and "3" are not 3); on failure it returns
// false, says why in *why (if given) and leaves *out unspecified.

value::Value to_value(const PlayerState& p);
value::Value to_value(const Pending& p);
value::Value to_value(const Window& w);
value::Value to_value(const MatchState& s);
value::Value to_value(const PlayerView& p);
value::Value to_value(const WindowView& w);
value::Value to_value(const SeatView& v);
value::Value to_value(const Command& c);
value::Value to_value(const Event& e);
value::Value to_value(const Events& e);
value::Value to_value(const ApplyResult& r);

// MatchState: the one check of a match record from outside (a save file, a tool's input).
// Accepts exactly the records the engine makes: every range that apply indexes, rev up to
// MAX_REV, and all six invariants above.
bool from_value(const value::Value& v, MatchState* out, std::string* why = nullptr);
bool from_value(const value::Value& v, PlayerState* out, std::string* why = nullptr);
bool from_value(const value::Value& v, SeatView* out, std::string* why = nullptr);
bool from_value(const value::Value& v, PlayerView* out, std::string* why = nullptr);
bool from_value(const value::Value& v, WindowView* out, std::string* why = nullptr);
// Command: strict (every field present with its kind, cards ids 0..51, key and id within
// their capacities). For commands from outside use the Value overloads of validate/apply.
bool from_value(const value::Value& v, Command* out, std::string* why = nullptr);
bool from_value(const value::Value& v, Event* out, std::string* why = nullptr);
bool from_value(const value::Value& v, ApplyResult* out, std::string* why = nullptr);

}  // namespace game_core
