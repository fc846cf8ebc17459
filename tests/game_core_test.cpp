#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine_support.hpp"
#include "game_core/game.hpp"
#include "value/json.hpp"

namespace {

using namespace game_core;
using engine_support::broken_invariant;
using value::Value;

// Card id of rank r (2..14) and suit k (0..3).
int C(int r, int k) { return (r - 2) * 4 + k; }

// A hand-made position in phase "turn". Cards not placed anywhere go to `burned`, so the
// record keeps every card exactly once. Seats without `downs` get three spare face-down cards.
struct Layout {
  int n = 3;
  std::string_view rules = rules::CLASSIC;
  std::vector<std::vector<int>> hands;
  std::vector<std::vector<int>> ups;
  std::vector<std::vector<int>> downs;
  std::vector<int> pile, stock, safe;
  int limit = 0, actor = 0, opening = 0;
};

MatchState arrange(const Layout& l) {
  MatchState s = deal(l.n, l.rules, 1, "t");
  bool used[52] = {};
  auto use = [&](int c) {
    if (c >= 0) used[c] = true;
  };
  for (const auto& h : l.hands)
    for (int c : h) use(c);
  for (const auto& u : l.ups)
    for (int c : u) use(c);
  for (const auto& d : l.downs)
    for (int c : d) use(c);
  for (int c : l.pile) use(c);
  for (int c : l.stock) use(c);
  int spare = 51;
  auto next_spare = [&] {
    while (used[spare]) --spare;
    used[spare] = true;
    return spare;
  };
  for (int i = 0; i < l.n; ++i) {
    PlayerState& p = s.players[i];
    p = PlayerState{};
    if (i < static_cast<int>(l.hands.size())) p.hand = CardList(l.hands[i]);
    if (i < static_cast<int>(l.ups.size()))
      for (int k = 0; k < 3; ++k) p.up[k] = static_cast<std::int8_t>(l.ups[i][k]);
    if (i < static_cast<int>(l.downs.size()))
      for (int k = 0; k < 3; ++k) p.down[k] = static_cast<std::int8_t>(l.downs[i][k]);
    else
      for (int k = 0; k < 3; ++k) p.down[k] = static_cast<std::int8_t>(next_spare());
    p.locked = true;
  }
  s.stock = CardList(l.stock);
  s.pile = CardList(l.pile);
  s.burned.clear();
  for (int c = 0; c < 52; ++c)
    if (!used[c]) s.burned.push_back(c);
  s.phase = Phase::turn;
  s.actor = l.actor;
  s.limit = l.limit;
  s.opening = l.opening;
  for (int seat : l.safe) s.safe.push_back(seat);
  EXPECT_EQ(broken_invariant(s), "") << "bad test layout";
  return s;
}

// Applies a command that must be accepted and returns the result.
ApplyResult must_apply(const MatchState& s, const Command& c) {
  ApplyResult r = apply(s, c);
  EXPECT_EQ(r.error, "") << name(c.kind) << " by " << c.actor;
  EXPECT_EQ(broken_invariant(r.state), "");
  return r;
}

Event ev(EventType t, int seat, int count = 0) {
  Event e;
  e.type = t;
  e.seat = seat;
  e.count = count;
  return e;
}

Event play_ev(int seat, SmallCards cards, Zone source, int slot = -1) {
  Event e;
  e.type = EventType::play;
  e.seat = seat;
  e.cards = cards;
  e.source = source;
  e.slot = slot;
  return e;
}

std::string show(const Events& events) { return value::to_json(to_value(events)); }

// ---- Generator and deal --------------------------------------------------------------------

TEST(Deal, GoldenSeed35TwoSeats) {
  std::int64_t rng = seed_state(35);
  std::vector<int> picks;
  for (int i = 51; i >= 46; --i) picks.push_back(pick(rng, i + 1));
  EXPECT_EQ(picks, (std::vector<int>{19, 2, 8, 6, 37, 15}));

  const MatchState s = deal(2, rules::CLASSIC, 35, "m1");
  EXPECT_EQ(s.players[0].down, (Slots{19, 8, 37}));
  EXPECT_EQ(s.players[0].hand, (CardList{35, 28, 26, 31, 49, 22}));
  EXPECT_EQ(s.players[1].down, (Slots{2, 6, 15}));
  EXPECT_EQ(s.players[1].hand, (CardList{21, 13, 0, 9, 43, 36}));
  EXPECT_EQ(s.stock.size(), 34u);
  EXPECT_EQ(s.stock.back(), 44);
  EXPECT_EQ(value::to_json(to_value(s)),
            R"({"schema":1,"id":"m1","rev":0,"seed":35,"rng":49004871,"rules":"classic-v1",)"
            R"("skill":1,"ms":1500,"phase":"setup","players":[{"hand":[35,28,26,31,49,22],)"
            R"("up":[-1,-1,-1],"down":[19,8,37],"locked":false},{"hand":[21,13,0,9,43,36],)"
            R"("up":[-1,-1,-1],"down":[2,6,15],"locked":false}],"stock":[33,38,1,11,45,12,)"
            R"(34,42,10,32,5,47,17,40,27,16,7,18,20,14,23,39,30,3,41,50,51,29,24,46,48,25,4,)"
            R"(44],"pile":[],"burned":[],"limit":0,"opening":0,"actor":-1,"pending":{},)"
            R"("window":{},"safe":[],"loser":-1,"key":""})");
}

TEST(Deal, SeedStartsTheGeneratorAsANonNegativeRemainderPlusOne) {
  struct Case {
    std::int64_t seed, state;
  };
  for (Case c : {Case{0, 1}, Case{2147483646, 1}, Case{-1, 2147483646}, Case{35, 36},
                 Case{std::numeric_limits<std::int64_t>::min(), 2147483639},
                 Case{std::numeric_limits<std::int64_t>::max(), 8}}) {
    EXPECT_EQ(seed_state(c.seed), c.state) << c.seed;
    const MatchState s = deal(2, rules::CLASSIC, c.seed, "x", 1, false,
                              std::vector<int>(52, 0));  // not a deck: shuffled anyway
    EXPECT_EQ(s.seed, c.seed);
  }
}

TEST(Deal, SameArgumentsGiveTheSameMatchAndOtherSeedsDiffer) {
  const MatchState a = deal(4, rules::ISRAELI, 99, "same", 2, true);
  EXPECT_EQ(a, deal(4, rules::ISRAELI, 99, "same", 2, true));
  EXPECT_NE(a, deal(4, rules::ISRAELI, 100, "same", 2, true));
  EXPECT_EQ(a.ms, 3000);
  EXPECT_EQ(a.skill, 2);
  EXPECT_EQ(a.rules, Rules::israeli);
}

TEST(Deal, PresetDeckIsDealtFromItsEndWithoutAShuffle) {
  std::vector<int> deck;
  for (int c = 51; c >= 0; --c) deck.push_back(c);  // last element, card 0, is dealt first
  const MatchState s = deal(2, rules::CLASSIC, 7, "p", 1, false, deck);
  EXPECT_EQ(s.rng, seed_state(7));
  EXPECT_EQ(s.players[0].down, (Slots{0, 2, 4}));
  EXPECT_EQ(s.players[1].down, (Slots{1, 3, 5}));
  EXPECT_EQ(s.players[0].hand, (CardList{6, 8, 10, 12, 14, 16}));
  EXPECT_EQ(s.stock.back(), 18);
  // A list that is not a whole deck is not trusted: the stock is shuffled as usual.
  deck[0] = deck[1];
  EXPECT_EQ(deal(2, rules::CLASSIC, 7, "p", 1, false, deck), deal(2, rules::CLASSIC, 7, "p"));
}

TEST(Deal, EverySeatGetsThreeDownSixInHandAndTheStockKeepsTheRest) {
  for (int n : {2, 3, 4}) {
    const MatchState s = deal(n, rules::CLASSIC, n * 11, "n");
    EXPECT_EQ(static_cast<int>(s.stock.size()), 52 - 9 * n);
    ASSERT_EQ(static_cast<int>(s.players.size()), n);
    for (const PlayerState& p : s.players) {
      EXPECT_EQ(p.hand.size(), 6u);
      EXPECT_EQ(p.up, EMPTY_SLOTS);
      EXPECT_FALSE(p.locked);
      for (int c : p.down) EXPECT_GE(c, 0);
    }
    EXPECT_EQ(broken_invariant(s), "");
    EXPECT_EQ(s.phase, Phase::setup);
    EXPECT_EQ(s.actor, -1);
  }
}

TEST(Pick, AdvancesAtLeastOnceAndRejectsDrawsAboveTheLastWholeMultiple) {
  constexpr std::int64_t M = 2147483647;
  std::int64_t rng = 5;
  EXPECT_EQ(pick(rng, 1), 0);
  EXPECT_EQ(rng, 5 * 48271 % M);

  // For n = 2^30 the accepted draws are 1..2^30: find a state whose next draw is above
  // that, so the generator must step twice.
  const int n = 1 << 30;
  auto step = [](std::int64_t x) { return x * 48271 % M; };
  std::int64_t start = 1;
  while (step(start) <= n || step(step(start)) > n) ++start;
  const std::int64_t second = step(step(start));
  rng = start;
  EXPECT_EQ(pick(rng, n), static_cast<int>((second - 1) % n));
  EXPECT_EQ(rng, second);

  for (int i = 0; i < 1000; ++i) {
    const int x = pick(rng, 7);
    ASSERT_GE(x, 0);
    ASSERT_LT(x, 7);
  }
}

TEST(NextSeat, SkipsSafeSeatsAndWraps) {
  MatchState s = deal(4, rules::CLASSIC, 1, "s");
  EXPECT_EQ(next_seat(s, 3), 0);
  EXPECT_EQ(next_seat(s, 1), 2);
  s.safe = SeatList{0, 1};
  EXPECT_EQ(next_seat(s, 3), 2);
  s.safe = SeatList{0, 1, 2, 3};
  EXPECT_EQ(next_seat(s, 2), -1);

  MatchState three = deal(3, rules::CLASSIC, 1, "s");
  three.safe = SeatList{1, 2};
  EXPECT_EQ(next_seat(three, 0), 0);
  EXPECT_EQ(next_seat(observe(three, 0), 0), 0);
}

// Hands for the opener: only 2s and 3s besides the given cards.
MatchState setup_with_hands(const std::vector<std::vector<int>>& hands) {
  Layout l;
  l.n = static_cast<int>(hands.size());
  l.hands = hands;
  MatchState s = arrange(l);
  s.phase = Phase::setup;
  s.actor = -1;
  return s;
}

TEST(Opener, LowestRankFromFourUpOpensAndTheGeneratorChoosesAmongHolders) {
  {
    MatchState s = setup_with_hands({{C(5, 0), C(2, 0)}, {C(9, 0), C(3, 0)}, {C(4, 0), C(14, 0)}});
    std::int64_t expect_rng = s.rng;
    pick(expect_rng, 1);
    opener(s);
    EXPECT_EQ(s.opening, 4);
    EXPECT_EQ(s.actor, 2);
    EXPECT_EQ(s.phase, Phase::turn);
    EXPECT_EQ(s.rng, expect_rng) << "one draw, even for a single holder";
  }
  {
    MatchState s = setup_with_hands({{C(4, 0)}, {C(5, 1)}, {C(4, 2), C(2, 1)}});
    std::int64_t rng = s.rng;
    const int expected = std::vector<int>{0, 2}[pick(rng, 2)];
    opener(s);
    EXPECT_EQ(s.opening, 4);
    EXPECT_EQ(s.actor, expected);
  }
  {
    MatchState s = setup_with_hands({{C(2, 0), C(3, 0)}, {C(3, 1)}, {C(2, 2)}});
    std::int64_t rng = s.rng;
    const int expected = pick(rng, 3);
    opener(s);
    EXPECT_EQ(s.opening, 0);
    EXPECT_EQ(s.actor, expected);
  }
  {
    // 10 opens when nothing from 4 to 9 is held.
    MatchState s = setup_with_hands({{C(10, 0), C(12, 0)}, {C(11, 1)}, {C(2, 2)}});
    opener(s);
    EXPECT_EQ(s.opening, 10);
    EXPECT_EQ(s.actor, 0);
  }
}

TEST(Setup, LastSeatToLockRunsTheOpener) {
  MatchState s = deal(2, rules::CLASSIC, 35, "m1");
  ApplyResult a = must_apply(s, command(s, 0, Kind::setup, CardList{35, 28, 26}));
  EXPECT_EQ(show(a.events), R"([{"type":"setup","seat":0}])");
  EXPECT_EQ(a.state.phase, Phase::setup);
  EXPECT_EQ(a.state.players[0].up, (Slots{35, 28, 26}));
  EXPECT_EQ(a.state.players[0].hand, (CardList{31, 49, 22}));
  EXPECT_TRUE(a.state.players[0].locked);
  EXPECT_EQ(a.state.key, "m1/0/0/setup");

  ApplyResult b = must_apply(a.state, command(a.state, 1, Kind::setup, CardList{21, 13, 0}));
  EXPECT_EQ(show(b.events), R"([{"type":"setup","seat":1}])");
  // Seat 1 keeps 9, 43, 36: the only rank 4 left in any hand.
  EXPECT_EQ(b.state.phase, Phase::turn);
  EXPECT_EQ(b.state.opening, 4);
  EXPECT_EQ(b.state.actor, 1);
  EXPECT_EQ(b.state.rev, 2);
}

// ---- Views ---------------------------------------------------------------------------------

TEST(Observe, ShowsOnlyTheViewersHandAndHidesEveryFaceDownCard) {
  const MatchState s = deal(3, rules::ISRAELI, 35, "m1");
  const SeatView v = observe(s, 1);
  EXPECT_EQ(v.seat, 1);
  EXPECT_EQ(v.players[0].count, 6);
  EXPECT_TRUE(v.players[0].hand.empty());
  EXPECT_EQ(v.players[1].hand, s.players[1].hand);
  for (const PlayerView& p : v.players) EXPECT_EQ(p.down, (Slots{-2, -2, -2}));
  EXPECT_EQ(v.stock, 25);
  EXPECT_FALSE(v.window.has_value());
  EXPECT_EQ(command(v, 1, Kind::setup).window, -1);
  EXPECT_EQ(value::to_json(to_value(v).as_map()[15].second), "{}");

  Layout l;
  l.hands = {{}, {C(5, 0)}, {C(6, 0)}};
  l.downs = {{-1, C(9, 0), C(9, 1)}};
  l.pile = {C(4, 0)};
  l.limit = 4;
  const MatchState t = arrange(l);
  for (int seat = 0; seat < 3; ++seat)
    EXPECT_EQ(observe(t, seat).players[0].down, (Slots{-1, -2, -2}));
}

TEST(Command, KeyJoinsIdRevActorAndKind) {
  MatchState s = deal(3, rules::CLASSIC, 35, "tutorial");
  EXPECT_EQ(command(s, 0, Kind::play).key, "tutorial/0/0/play");
  s.rev = 12;
  const Command c = command(s, -1, "expire");
  EXPECT_EQ(c.key, "tutorial/12/-1/expire");
  EXPECT_EQ(c.kind, Kind::expire);
  EXPECT_EQ(value::to_json(to_value(c)),
            R"({"id":"tutorial","rev":12,"actor":-1,"kind":"expire","cards":[],"extra":[],)"
            R"("slot":-1,"window":-1,"key":"tutorial/12/-1/expire"})");

  // Ids keep at most 64 bytes and keys 128: a longer joined key keeps its first 128 bytes.
  const std::string id(70, 'i'), kind(60, 'k');
  const MatchState big = deal(3, rules::CLASSIC, 35, id);
  EXPECT_EQ(big.id, id.substr(0, 64));
  EXPECT_EQ(command(big, 2, kind).key, (id.substr(0, 64) + "/0/2/" + kind).substr(0, 128));
}

// ---- Validation ----------------------------------------------------------------------------

// Seat 0 to act on a 6 (limit 6), holding a 5 and two 6s, a 9 face up, stock not empty.
MatchState turn_position() {
  Layout l;
  l.hands = {{C(5, 0), C(6, 0), C(6, 1)}, {C(12, 0), C(13, 0)}, {C(14, 0)}};
  l.ups = {{C(9, 0), -1, -1}};
  l.pile = {C(6, 3)};
  l.stock = {C(11, 0), C(11, 1)};
  l.limit = 6;
  return arrange(l);
}

struct CommandCase {
  const char* what;
  int actor;
  std::string_view kind;
  CardList cards, extra;
  int slot;
  std::string_view expected;
};

TEST(Validate, TurnCommandsInOrderOfTheChecks) {
  const MatchState s = turn_position();
  const CommandCase cases[] = {
      {"a legal 6", 0, "play", {C(6, 0)}, {}, -1, ""},
      {"both 6s", 0, "play", {C(6, 0), C(6, 1)}, {}, -1, ""},
      {"a 5 on limit 6", 0, "play", {C(5, 0)}, {}, -1, ILLEGAL_RANK},
      {"a 5 and a 6", 0, "play", {C(5, 0), C(6, 0)}, {}, -1, MIXED_RANK},
      {"out of turn", 1, "play", {C(12, 0)}, {}, -1, NOT_YOUR_TURN},
      {"no seat", 7, "play", {C(6, 0)}, {}, -1, NOT_YOUR_TURN},
      {"take with cards, not my turn", 1, "take", {C(12, 0)}, {}, -1, INVALID_SOURCE},
      {"take", 0, "take", {}, {}, -1, ""},
      {"face-up along while the stock has cards",
       0,
       "play",
       {C(6, 0)},
       {C(9, 0)},
       -1,
       INVALID_SOURCE},
      {"extra on a take", 0, "take", {}, {C(9, 0)}, -1, INVALID_SOURCE},
      {"up while holding cards", 0, "up", {}, {}, 0, INVALID_SOURCE},
      {"setup in turn, not the actor",
       1,
       "setup",
       {C(12, 0), C(13, 0), C(14, 0)},
       {},
       -1,
       WRONG_PHASE},
      {"unknown kind", 0, "dance", {}, {}, -1, INVALID_SOURCE},
      {"card not in hand", 0, "play", {C(6, 2)}, {}, -1, INVALID_SOURCE},
      {"repeated card", 0, "play", {C(6, 0), C(6, 0)}, {}, -1, INVALID_SOURCE},
      {"empty play", 0, "play", {}, {}, -1, INVALID_SOURCE},
      {"expire without a window", -1, "expire", {}, {}, -1, WINDOW_CLOSED},
      {"jump without a window", 1, "jump", {C(12, 0)}, {}, -1, WINDOW_CLOSED},
  };
  for (const CommandCase& c : cases)
    EXPECT_EQ(validate(s, command(s, c.actor, c.kind, c.cards, c.extra, c.slot)), c.expected)
        << c.what;
}

TEST(Validate, EarlyChecksComeFirst) {
  const MatchState s = turn_position();
  Command c = command(s, 0, Kind::play, CardList{C(6, 0)});

  MatchState finished = s;
  finished.phase = Phase::finished;
  Command junk = c;
  junk.id = MatchId("nope");
  junk.kind = Kind::none;
  EXPECT_EQ(validate(finished, junk), GAME_FINISHED);

  Command other = c;
  other.id = MatchId("nope");
  EXPECT_EQ(validate(s, other), WRONG_MATCH);

  Command stale = c;
  stale.rev = s.rev - 1;
  stale.cards = CardList{-1, 60};
  EXPECT_EQ(validate(s, stale), STALE_REVISION);

  const ApplyResult r = must_apply(s, c);
  EXPECT_EQ(validate(r.state, c), STALE_REVISION) << "a replay is one revision behind";
  Command same_key = command(r.state, 1, Kind::take);
  same_key.key = r.state.key;
  EXPECT_EQ(validate(r.state, same_key), DUPLICATE);
  same_key.key = CommandKey("");
  EXPECT_EQ(validate(r.state, same_key), DUPLICATE);
}

TEST(Validate, OpeningRankAndEmptyZones) {
  Layout l;
  l.hands = {{C(2, 0), C(5, 0), C(9, 0)}, {}, {C(14, 0)}};
  l.opening = 5;
  MatchState s = arrange(l);
  EXPECT_EQ(validate(s, command(s, 0, Kind::play, CardList{C(2, 0)})), ILLEGAL_RANK);
  EXPECT_EQ(validate(s, command(s, 0, Kind::play, CardList{C(5, 0)})), "");
  EXPECT_EQ(validate(s, command(s, 0, Kind::take)), INVALID_SOURCE) << "empty pile";
  s.pile = CardList{s.burned.back()};
  s.burned.pop_back();
  s.limit = 0;
  s.opening = 0;
  s.actor = 1;
  EXPECT_EQ(validate(s, command(s, 1, Kind::take)), INVALID_SOURCE) << "empty hand";
}

TEST(Validate, TableCards) {
  Layout l;
  l.hands = {{}, {C(12, 0)}, {C(14, 0)}};
  l.ups = {{C(4, 0), -1, C(9, 1)}};
  l.downs = {{C(13, 0), C(13, 1), -1}};
  l.pile = {C(9, 0)};
  l.limit = 9;
  const MatchState s = arrange(l);
  const CommandCase cases[] = {
      {"an illegal face-up card is still accepted", 0, "up", {}, {}, 0, ""},
      {"empty face-up slot", 0, "up", {}, {}, 1, INVALID_SOURCE},
      {"slot 3", 0, "up", {}, {}, 3, INVALID_SOURCE},
      {"slot -1", 0, "up", {}, {}, -1, INVALID_SOURCE},
      {"down while a face-up card remains", 0, "down", {}, {}, 0, INVALID_SOURCE},
      {"up with cards", 0, "up", {C(4, 0)}, {}, 0, INVALID_SOURCE},
  };
  for (const CommandCase& c : cases)
    EXPECT_EQ(validate(s, command(s, c.actor, c.kind, c.cards, c.extra, c.slot)), c.expected)
        << c.what;

  MatchState no_ups = s;
  no_ups.players[0].up = EMPTY_SLOTS;
  no_ups.burned.push_back(C(4, 0));
  no_ups.burned.push_back(C(9, 1));
  EXPECT_EQ(validate(no_ups, command(no_ups, 0, Kind::down, {}, {}, 1)), "");
  EXPECT_EQ(validate(no_ups, command(no_ups, 0, Kind::down, {}, {}, 2)), INVALID_SOURCE);

  MatchState stocked = s;
  stocked.stock.push_back(stocked.burned.back());
  stocked.burned.pop_back();
  EXPECT_EQ(validate(stocked, command(stocked, 0, Kind::up, {}, {}, 0)), INVALID_SOURCE);
}

TEST(Validate, FaceUpCardsAlongWithTheLastHandCards) {
  Layout l;
  l.hands = {{C(9, 0)}, {C(12, 0)}, {C(14, 0)}};
  l.ups = {{C(9, 1), C(4, 0), -1}};
  const MatchState s = arrange(l);
  EXPECT_EQ(validate(s, command(s, 0, Kind::play, CardList{C(9, 0)}, CardList{C(9, 1)})), "");
  EXPECT_EQ(validate(s, command(s, 0, Kind::play, CardList{C(9, 0)}, CardList{C(4, 0)})),
            MIXED_RANK);
  EXPECT_EQ(validate(s, command(s, 0, Kind::play, CardList{C(9, 0)}, CardList{C(9, 2)})),
            INVALID_SOURCE)
      << "not one of its face-up cards";

  Layout two = l;
  two.hands = {{C(9, 0), C(5, 0)}, {C(12, 0)}, {C(14, 0)}};
  const MatchState t = arrange(two);
  EXPECT_EQ(validate(t, command(t, 0, Kind::play, CardList{C(9, 0)}, CardList{C(9, 1)})),
            INVALID_SOURCE)
      << "keeps a hand card back";
}

TEST(Validate, SetupCommands) {
  const MatchState s = deal(3, rules::CLASSIC, 35, "m1");
  const CardList hand = s.players[0].hand;
  EXPECT_EQ(validate(s, command(s, 0, Kind::setup, CardList{hand[0], hand[1]})), INVALID_SOURCE);
  EXPECT_EQ(validate(s, command(s, 0, Kind::setup, CardList{hand[0], hand[0], hand[1]})),
            INVALID_SOURCE);
  EXPECT_EQ(
      validate(s, command(s, 0, Kind::setup, CardList{hand[0], hand[1], s.players[1].hand[0]})),
      INVALID_SOURCE);
  EXPECT_EQ(validate(s, command(s, 0, Kind::play, CardList{hand[0]})), NOT_YOUR_TURN);
  const Command ok = command(s, 0, Kind::setup, CardList{hand[0], hand[1], hand[2]});
  ASSERT_EQ(validate(s, ok), "");
  const MatchState t = must_apply(s, ok).state;
  EXPECT_EQ(validate(t, command(t, 0, Kind::setup, CardList{hand[3], hand[4], hand[5]})),
            WRONG_PHASE);
}

// ---- Applying: plays, draws, burns, skips ----------------------------------------------------

// Seat 1 holds two 9s and a queen; seat 2 the other two 9s; the pile holds an 8.
Layout nines(std::string_view rule_set) {
  Layout l;
  l.rules = rule_set;
  l.hands = {
      {C(5, 0), C(6, 0), C(11, 0)}, {C(9, 0), C(9, 1), C(12, 0)}, {C(9, 2), C(9, 3), C(13, 0)}};
  l.pile = {C(8, 0)};
  l.stock = {C(4, 0), C(4, 1), C(14, 0), C(14, 1)};
  l.limit = 8;
  l.actor = 1;
  return l;
}

TEST(Apply, RefusedCommandReturnsTheInputAndAcceptedLeavesItUntouched) {
  const MatchState s = arrange(nines(rules::CLASSIC));
  const MatchState copy = s;
  const ApplyResult refused = apply(s, command(s, 0, Kind::take));
  EXPECT_EQ(refused.error, NOT_YOUR_TURN);
  EXPECT_EQ(refused.state, s);
  EXPECT_TRUE(refused.events.empty());

  MatchState in_place = s;
  Events events;
  events.push_back(ev(EventType::deal, -1));
  EXPECT_EQ(apply_in_place(in_place, command(s, 0, Kind::take), &events), NOT_YOUR_TURN);
  EXPECT_EQ(in_place, s);
  EXPECT_EQ(events.size(), 1u);

  const ApplyResult ok = must_apply(s, command(s, 1, Kind::play, CardList{C(9, 0)}));
  EXPECT_EQ(s, copy);
  EXPECT_NE(ok.state, s);
  EXPECT_EQ(ok.state.rev, s.rev + 1);
}

TEST(Apply, ClassicPlayThenDrawAndTheTurnMovesOn) {
  const MatchState s = arrange(nines(rules::CLASSIC));
  const ApplyResult r = must_apply(s, command(s, 1, Kind::play, CardList{C(9, 0), C(9, 1)}));
  EXPECT_EQ(show(r.events),
            R"([{"type":"play","seat":1,"cards":[28,29],"source":"hand","slot":-1},)"
            R"({"type":"draw","seat":1,"count":2}])");
  EXPECT_EQ(r.state.limit, 9);
  EXPECT_EQ(r.state.actor, 2);
  EXPECT_EQ(r.state.phase, Phase::turn);
  EXPECT_EQ(r.state.players[1].hand, (CardList{C(12, 0), C(14, 1), C(14, 0)}));
}

TEST(Apply, CompleteWindowBidExpireBurnThenFreshWindow) {
  const MatchState s = arrange(nines(rules::ISRAELI));
  const ApplyResult played = must_apply(s, command(s, 1, Kind::play, CardList{C(9, 0), C(9, 1)}));
  EXPECT_EQ(played.events.size(), 2u);
  const MatchState& w = played.state;
  ASSERT_EQ(w.phase, Phase::interrupt);
  EXPECT_EQ(w.window->id, w.rev);
  EXPECT_EQ(w.window->type, WindowType::complete);
  EXPECT_EQ(w.window->rank, 9);
  EXPECT_EQ(w.window->need, 2);
  EXPECT_EQ(jump_cards(w, 2), (SmallCards{C(9, 2), C(9, 3)}));
  EXPECT_TRUE(jump_cards(w, 0).empty());
  EXPECT_TRUE(jump_cards(w, 1).empty()) << "the anchor never completes its own play";
  EXPECT_EQ(observe(w, 2).window->cards, (SmallCards{C(9, 2), C(9, 3)}));
  EXPECT_EQ(validate(w, command(w, 2, Kind::jump, CardList{C(9, 2)})), INVALID_SOURCE)
      << "a complete window takes exactly the missing cards";
  EXPECT_EQ(validate(w, command(w, 1, Kind::jump, CardList{C(9, 2)})), INVALID_SOURCE);
  EXPECT_EQ(validate(w, command(w, 0, Kind::jump, CardList{})), INVALID_SOURCE);
  EXPECT_EQ(validate(w, command(w, 0, Kind::expire)), NOT_YOUR_TURN);

  const ApplyResult bid = must_apply(w, command(w, 2, Kind::jump, CardList{C(9, 2), C(9, 3)}));
  EXPECT_TRUE(bid.events.empty());
  EXPECT_EQ(bid.state.rev, w.rev + 1);
  EXPECT_EQ(bid.state.window->id, w.window->id);
  EXPECT_EQ(bid.state.players[2].hand, w.players[2].hand) << "a bid leaves the cards in hand";
  const SeatView bidder = observe(bid.state, 2);
  EXPECT_TRUE(bidder.window->submitted);
  EXPECT_TRUE(bidder.window->cards.empty());
  EXPECT_FALSE(observe(bid.state, 0).window->submitted);
  EXPECT_EQ(validate(bid.state, command(bid.state, 2, Kind::jump, CardList{C(9, 2), C(9, 3)})),
            INVALID_SOURCE)
      << "one bid per seat";

  const ApplyResult done = must_apply(bid.state, command(bid.state, -1, Kind::expire));
  EXPECT_EQ(show(done.events),
            R"([{"type":"play","seat":2,"cards":[30,31],"source":"complete","slot":-1},)"
            R"({"type":"burn","seat":2,"count":5},{"type":"draw","seat":2,"count":2}])");
  const MatchState& f = done.state;
  ASSERT_EQ(f.phase, Phase::interrupt);
  EXPECT_EQ(f.window->type, WindowType::fresh);
  EXPECT_EQ(f.window->rank, 4);
  EXPECT_EQ(f.pending->anchor, 1);
  EXPECT_TRUE(f.pending->retain);
  EXPECT_TRUE(f.pile.empty());
  EXPECT_EQ(f.limit, 0);
  // The completing seat drew both 4s and may throw them into the fresh window.
  EXPECT_EQ(jump_cards(f, 2), (SmallCards{C(4, 1), C(4, 0)}));

  const Command stale_window = command(w, -1, Kind::expire);
  Command aimed_at_old = command(f, -1, Kind::expire);
  aimed_at_old.window = stale_window.window;
  EXPECT_EQ(validate(f, aimed_at_old), WINDOW_CLOSED);

  const ApplyResult lead = must_apply(f, command(f, -1, Kind::expire));
  EXPECT_TRUE(lead.events.empty());
  EXPECT_EQ(lead.state.phase, Phase::turn);
  EXPECT_EQ(lead.state.actor, 1);
  EXPECT_FALSE(lead.state.window.has_value());
  EXPECT_EQ(validate(lead.state, command(f, -1, Kind::expire)), STALE_REVISION);
  Command late = command(lead.state, -1, Kind::expire);
  late.window = f.window->id;
  EXPECT_EQ(validate(lead.state, late), WINDOW_CLOSED);
}

// Seat 0 plays a 6 on a 5 and draws the next 6 from the stock.
MatchState drawn_position() {
  Layout l;
  l.rules = rules::ISRAELI;
  l.hands = {{C(6, 0), C(12, 0), C(13, 0)}, {C(6, 2), C(11, 0)}, {C(6, 3), C(11, 1)}};
  l.pile = {C(5, 0)};
  l.stock = {C(14, 0), C(6, 1)};
  l.limit = 5;
  return arrange(l);
}

TEST(Apply, DrawnWindowLetsOnlyTheAnchorAddItsDrawnCards) {
  const MatchState s = drawn_position();
  const ApplyResult r = must_apply(s, command(s, 0, Kind::play, CardList{C(6, 0)}));
  const MatchState& w = r.state;
  ASSERT_EQ(w.phase, Phase::interrupt);
  EXPECT_EQ(w.window->type, WindowType::drawn);
  EXPECT_EQ(w.pending->drawn, (SmallCards{C(6, 1)}));
  const SeatView anchor = observe(w, 0);
  EXPECT_EQ(anchor.window->type, WindowType::drawn);
  EXPECT_EQ(anchor.window->cards, (SmallCards{C(6, 1)}));
  for (int seat : {1, 2}) {
    const SeatView other = observe(w, seat);
    EXPECT_EQ(other.window->type, WindowType::resolving);
    EXPECT_TRUE(other.window->cards.empty());
  }
  EXPECT_EQ(validate(w, command(w, 1, Kind::jump, CardList{C(6, 2)})), INVALID_SOURCE);

  const ApplyResult jumped = must_apply(w, command(w, 0, Kind::jump, CardList{C(6, 1)}));
  EXPECT_EQ(show(jumped.events),
            R"([{"type":"play","seat":0,"cards":[17],"source":"drawn","slot":-1},)"
            R"({"type":"draw","seat":0,"count":1}])");
  ASSERT_TRUE(jumped.state.pending.has_value());
  EXPECT_EQ(jumped.state.pending->count, 2);
  EXPECT_EQ(jumped.state.window->type, WindowType::complete);
  EXPECT_EQ(jumped.state.window->need, 2);

  const ApplyResult expired = must_apply(w, command(w, -1, Kind::expire));
  EXPECT_TRUE(expired.events.empty());
  const MatchState& c = expired.state;
  ASSERT_EQ(c.phase, Phase::interrupt);
  EXPECT_EQ(c.window->type, WindowType::complete);
  EXPECT_EQ(c.window->id, c.rev) << "the new window opens at the new revision";
  EXPECT_EQ(c.window->need, 3);
  EXPECT_EQ(c.pending, w.pending);
  for (int seat = 0; seat < 3; ++seat) EXPECT_TRUE(jump_cards(c, seat).empty()) << seat;
  const ApplyResult moved = must_apply(c, command(c, -1, Kind::expire));
  EXPECT_EQ(moved.state.actor, 1);
  EXPECT_EQ(moved.state.limit, 6);
}

TEST(Apply, EightsSkipOneSeatEach) {
  Layout l;
  l.n = 4;
  l.hands = {{C(5, 0)}, {C(8, 0), C(8, 1), C(12, 0)}, {C(13, 0)}, {C(14, 0)}};
  l.stock = {C(4, 0), C(4, 1), C(4, 2)};
  l.actor = 1;
  const MatchState s = arrange(l);
  const ApplyResult r = must_apply(s, command(s, 1, Kind::play, CardList{C(8, 0), C(8, 1)}));
  EXPECT_EQ(show(r.events),
            R"([{"type":"play","seat":1,"cards":[24,25],"source":"hand","slot":-1},)"
            R"({"type":"draw","seat":1,"count":2},{"type":"skip","seat":2},)"
            R"({"type":"skip","seat":3}])");
  EXPECT_EQ(r.state.actor, 0);

  Layout three = l;
  three.n = 3;
  three.hands = {{C(8, 0), C(8, 1), C(12, 0)}, {C(13, 0)}, {C(14, 0)}};
  three.actor = 0;
  const MatchState t = arrange(three);
  const ApplyResult back = must_apply(t, command(t, 0, Kind::play, CardList{C(8, 0), C(8, 1)}));
  EXPECT_EQ(back.events[2], ev(EventType::skip, 1));
  EXPECT_EQ(back.events[3], ev(EventType::skip, 2));
  EXPECT_EQ(back.state.actor, 0) << "two 8s among three seats come back to the player";
}

TEST(Apply, TensAndFourOfAKindBurnAndTheSeatGoesAgain) {
  Layout l;
  l.hands = {{C(10, 0), C(5, 3), C(6, 0)}, {C(13, 1)}, {C(14, 0)}};
  l.pile = {C(12, 0), C(13, 0)};
  l.stock = {C(4, 0), C(4, 1)};
  l.limit = 13;
  const MatchState s = arrange(l);
  const ApplyResult r = must_apply(s, command(s, 0, Kind::play, CardList{C(10, 0)}));
  EXPECT_EQ(show(r.events),
            R"([{"type":"play","seat":0,"cards":[32],"source":"hand","slot":-1},)"
            R"({"type":"burn","seat":0,"count":3},{"type":"draw","seat":0,"count":1}])");
  EXPECT_EQ(r.state.limit, 0);
  EXPECT_TRUE(r.state.pile.empty());
  EXPECT_EQ(r.state.burned.size(), s.burned.size() + 3);
  EXPECT_EQ(r.state.burned.back(), C(10, 0));
  EXPECT_EQ(r.state.actor, 0);

  Layout fives;
  fives.hands = {{C(5, 3), C(9, 0)}, {C(13, 1)}, {C(14, 0)}};
  fives.pile = {C(5, 0), C(5, 1), C(5, 2)};
  fives.limit = 5;
  const MatchState f = arrange(fives);
  const ApplyResult fourth = must_apply(f, command(f, 0, Kind::play, CardList{C(5, 3)}));
  EXPECT_EQ(fourth.events[1], ev(EventType::burn, 0, 4));
  EXPECT_EQ(fourth.state.actor, 0);

  Layout three;
  three.hands = {{C(5, 0), C(5, 1), C(5, 2)}, {C(13, 1)}, {C(14, 0)}};
  const MatchState t = arrange(three);
  const ApplyResult no_burn =
      must_apply(t, command(t, 0, Kind::play, CardList{C(5, 0), C(5, 1), C(5, 2)}));
  EXPECT_EQ(no_burn.events.size(), 1u);
  EXPECT_EQ(no_burn.state.limit, 5);
  EXPECT_EQ(no_burn.state.actor, 1);
}

TEST(Apply, EightsThatBurnSkipNobody) {
  Layout l;
  l.rules = rules::ISRAELI;
  l.hands = {{C(8, 3), C(9, 0)}, {C(13, 1)}, {C(14, 0)}};
  l.pile = {C(8, 0), C(8, 1), C(8, 2)};
  l.limit = 8;
  const MatchState s = arrange(l);
  const ApplyResult r = must_apply(s, command(s, 0, Kind::play, CardList{C(8, 3)}));
  ASSERT_EQ(r.state.phase, Phase::interrupt);
  EXPECT_EQ(r.state.window->type, WindowType::fresh);
  EXPECT_EQ(r.state.pending->skip, 0);
  EXPECT_TRUE(r.state.pending->retain);
  const ApplyResult lead = must_apply(r.state, command(r.state, -1, Kind::expire));
  EXPECT_TRUE(lead.events.empty());
  EXPECT_EQ(lead.state.actor, 0);
}

TEST(Apply, FailedTableCardTakesThePileWithoutAWindow) {
  for (std::string_view rule_set : {rules::CLASSIC, rules::ISRAELI}) {
    Layout l;
    l.rules = rule_set;
    l.hands = {{}, {C(13, 1)}, {C(14, 0)}};
    l.ups = {{C(4, 0), C(12, 0), -1}};
    l.pile = {C(9, 0)};
    l.limit = 9;
    const MatchState s = arrange(l);
    const ApplyResult r = must_apply(s, command(s, 0, Kind::up, {}, {}, 0));
    EXPECT_EQ(show(r.events), R"([{"type":"play","seat":0,"cards":[8],"source":"up","slot":0},)"
                              R"({"type":"take","seat":0,"count":2}])");
    EXPECT_EQ(r.state.players[0].hand, (CardList{C(9, 0), C(4, 0)}));
    EXPECT_EQ(r.state.players[0].up, (Slots{-1, static_cast<std::int8_t>(C(12, 0)), -1}));
    EXPECT_EQ(r.state.phase, Phase::turn);
    EXPECT_EQ(r.state.actor, 1);
    EXPECT_EQ(r.state.limit, 0);
  }
}

TEST(Apply, TransparentThreeFromTheFaceDownCardsKeepsTheCeiling) {
  Layout l;
  l.hands = {{}, {C(13, 1)}, {C(14, 0)}};
  l.downs = {{C(3, 0), C(9, 0), -1}};
  l.pile = {C(7, 0)};
  l.limit = -7;
  const MatchState s = arrange(l);
  const ApplyResult r = must_apply(s, command(s, 0, Kind::down, {}, {}, 0));
  EXPECT_EQ(r.events.size(), 1u);
  EXPECT_EQ(r.events[0], play_ev(0, SmallCards{C(3, 0)}, Zone::down, 0));
  EXPECT_EQ(r.state.limit, -7);
  EXPECT_EQ(r.state.players[0].down, (Slots{-1, static_cast<std::int8_t>(C(9, 0)), -1}));
  EXPECT_EQ(r.state.actor, 1);
}

TEST(Apply, TakingThePileAppendsItBottomFirst) {
  Layout l;
  l.hands = {{C(4, 0)}, {C(13, 1)}, {C(14, 0)}};
  l.pile = {C(5, 0), C(6, 0), C(7, 0), C(3, 0), C(2, 0)};
  const MatchState s = arrange(l);
  const ApplyResult r = must_apply(s, command(s, 0, Kind::take));
  EXPECT_EQ(show(r.events), R"([{"type":"take","seat":0,"count":5}])");
  EXPECT_EQ(r.state.players[0].hand,
            (CardList{C(4, 0), C(5, 0), C(6, 0), C(7, 0), C(3, 0), C(2, 0)}));
  EXPECT_TRUE(r.state.pile.empty());
  EXPECT_EQ(r.state.limit, 0);
  EXPECT_EQ(r.state.actor, 1);
}

// ---- Safe seats and the end ------------------------------------------------------------------

TEST(Apply, LastFaceDownCardMakesTheSeatSafeAndOpensACompleteWindow) {
  Layout l;
  l.n = 4;
  l.rules = rules::ISRAELI;
  l.hands = {{}, {C(13, 1)}, {C(14, 0)}, {C(12, 1)}};
  l.downs = {{C(9, 0), -1, -1}};
  l.pile = {C(5, 0)};
  l.limit = 5;
  const MatchState s = arrange(l);
  const ApplyResult r = must_apply(s, command(s, 0, Kind::down, {}, {}, 0));
  EXPECT_EQ(show(r.events), R"([{"type":"play","seat":0,"cards":[28],"source":"down","slot":0},)"
                            R"({"type":"safe","seat":0}])");
  ASSERT_EQ(r.state.phase, Phase::interrupt);
  EXPECT_EQ(r.state.window->type, WindowType::complete);
  EXPECT_EQ(r.state.pending->anchor, 0);
  EXPECT_EQ(validate(r.state, command(r.state, 0, Kind::jump, CardList{C(9, 1)})), NOT_YOUR_TURN);
  EXPECT_EQ(must_apply(r.state, command(r.state, -1, Kind::expire)).state.actor, 1);

  Layout fewer = l;
  fewer.hands = {{}, {C(13, 1)}, {C(14, 0)}, {}};
  fewer.downs = {{C(9, 0), -1, -1}, {}, {}, {-1, -1, -1}};
  fewer.downs[1] = {C(11, 0), C(11, 1), C(11, 2)};
  fewer.downs[2] = {C(12, 0), C(12, 2), C(12, 3)};
  fewer.safe = {3};
  const MatchState t = arrange(fewer);
  const ApplyResult two_left = must_apply(t, command(t, 0, Kind::down, {}, {}, 0));
  EXPECT_EQ(two_left.state.phase, Phase::turn) << "two seats with cards: no window";
  EXPECT_EQ(two_left.state.actor, 1);
}

TEST(Apply, BurningWithTheLastCardHandsTheLeadOn) {
  Layout l;
  l.n = 4;
  l.rules = rules::ISRAELI;
  l.hands = {{C(10, 0)}, {C(4, 0), C(13, 1)}, {C(4, 1)}, {C(12, 1)}};
  l.downs = {{-1, -1, -1}};
  l.pile = {C(9, 0)};
  l.limit = 9;
  const MatchState s = arrange(l);
  const ApplyResult r = must_apply(s, command(s, 0, Kind::play, CardList{C(10, 0)}));
  EXPECT_EQ(show(r.events), R"([{"type":"play","seat":0,"cards":[32],"source":"hand","slot":-1},)"
                            R"({"type":"burn","seat":0,"count":2},{"type":"safe","seat":0}])");
  ASSERT_EQ(r.state.window->type, WindowType::fresh);
  EXPECT_EQ(r.state.pending->anchor, 1);
  EXPECT_TRUE(r.state.pending->retain);
  EXPECT_TRUE(jump_cards(r.state, 1).empty()) << "the new anchor may not bid";
  EXPECT_EQ(jump_cards(r.state, 2), (SmallCards{C(4, 1)}));
  const ApplyResult lead = must_apply(r.state, command(r.state, -1, Kind::expire));
  EXPECT_EQ(lead.state.actor, 1);
  EXPECT_TRUE(lead.state.pile.empty());
}

TEST(Apply, FinishingPlayEndsTheMatch) {
  Layout l;
  l.n = 2;
  l.rules = rules::ISRAELI;
  l.hands = {{C(9, 0)}, {C(13, 1)}};
  l.downs = {{-1, -1, -1}};
  l.pile = {C(5, 0)};
  l.limit = 5;
  const MatchState s = arrange(l);
  const ApplyResult r = must_apply(s, command(s, 0, Kind::play, CardList{C(9, 0)}));
  EXPECT_EQ(show(r.events), R"([{"type":"play","seat":0,"cards":[28],"source":"hand","slot":-1},)"
                            R"({"type":"safe","seat":0},{"type":"finish","seat":1}])");
  EXPECT_EQ(r.state.phase, Phase::finished);
  EXPECT_EQ(r.state.actor, -1);
  EXPECT_EQ(r.state.loser, 1);
  EXPECT_EQ(r.state.safe, (SeatList{0}));
  EXPECT_EQ(validate(r.state, command(r.state, 1, Kind::take)), GAME_FINISHED);
  EXPECT_EQ(validate(r.state, Value(7)), GAME_FINISHED);
}

TEST(Apply, TwoSeatsNeverOpenAWindow) {
  Layout l;
  l.n = 2;
  l.rules = rules::ISRAELI;
  l.hands = {{C(9, 0), C(9, 1), C(5, 0)}, {C(13, 1)}};
  l.stock = {C(4, 0), C(9, 2)};  // the 9 is drawn
  l.pile = {C(6, 0)};
  l.limit = 6;
  const MatchState s = arrange(l);
  const ApplyResult r = must_apply(s, command(s, 0, Kind::play, CardList{C(9, 0)}));
  EXPECT_EQ(r.state.phase, Phase::turn);
  EXPECT_EQ(r.state.actor, 1);
}

TEST(Apply, ExpireDrawsTheWinnerAmongBiddersInSeatOrder) {
  Layout l;
  l.n = 4;
  l.rules = rules::ISRAELI;
  l.hands = {{C(10, 0), C(13, 0), C(13, 1)}, {C(4, 0), C(12, 1)}, {C(12, 2)}, {C(4, 1)}};
  l.stock = {C(14, 0)};
  const MatchState s = arrange(l);
  MatchState w = must_apply(s, command(s, 0, Kind::play, CardList{C(10, 0)})).state;
  ASSERT_EQ(w.window->type, WindowType::fresh);
  w = must_apply(w, command(w, 3, Kind::jump, CardList{C(4, 1)})).state;
  w = must_apply(w, command(w, 1, Kind::jump, CardList{C(4, 0)})).state;
  EXPECT_EQ(to_value(*w.window).find("bids")->as_map().size(), 2u);

  std::int64_t rng = w.rng;
  const int winner = std::vector<int>{1, 3}[pick(rng, 2)];
  const int other = winner == 1 ? 3 : 1;
  const ApplyResult r = must_apply(w, command(w, -1, Kind::expire));
  EXPECT_EQ(r.events[0], play_ev(winner, w.window->bids.cards[winner], Zone::fresh));
  EXPECT_EQ(r.state.rng, rng);
  EXPECT_TRUE(r.state.players[other].hand.contains(w.window->bids.cards[other][0]));
  EXPECT_EQ(r.state.limit, 4);
  ASSERT_EQ(r.state.phase, Phase::interrupt) << "a new window follows the 4s";
  EXPECT_EQ(r.state.pending->anchor, winner);
}

// ---- Commands as Values from outside ---------------------------------------------------------

TEST(ValueCommands, MalformedFieldsGetTheCodeOfTheCheckThatReadsThem) {
  const MatchState s = turn_position();
  const Value good = to_value(command(s, 0, Kind::play, CardList{C(6, 0)}));
  ASSERT_EQ(validate(s, good), "");
  auto with = [&](std::string_view key, Value v) {
    Value c = good;
    c.set(key, std::move(v));
    return c;
  };
  auto without = [&](std::string_view key) {
    Value c = Value::map();
    for (const auto& [k, v] : good.as_map())
      if (std::get<std::string>(k) != key) c.set(std::get<std::string>(k), v);
    return c;
  };
  struct Case {
    const char* what;
    Value command;
    std::string_view expected;
  };
  const Case cases[] = {
      {"an array", Value(value::Array{good}), WRONG_MATCH},
      {"a number", Value(3), WRONG_MATCH},
      {"null", Value(), WRONG_MATCH},
      {"id not a string", with("id", 5), WRONG_MATCH},
      {"id missing", without("id"), WRONG_MATCH},
      {"rev as a float", with("rev", 0.0), STALE_REVISION},
      {"rev as a bool", with("rev", false), STALE_REVISION},
      {"rev as a string", with("rev", "0"), STALE_REVISION},
      {"key missing", without("key"), DUPLICATE},
      {"key not a string", with("key", 1), DUPLICATE},
      {"key empty", with("key", ""), DUPLICATE},
      {"key too long to record", with("key", std::string(200, 'k')), DUPLICATE},
      {"cards not a list", with("cards", "17"), INVALID_SOURCE},
      {"extra missing", without("extra"), INVALID_SOURCE},
      {"actor a string", with("actor", "0"), INVALID_SOURCE},
      {"actor a float", with("actor", 0.0), INVALID_SOURCE},
      {"slot missing", without("slot"), INVALID_SOURCE},
      {"kind missing", without("kind"), INVALID_SOURCE},
      {"kind a number", with("kind", 2), INVALID_SOURCE},
      {"cards hold a string", with("cards", value::Array{Value("17")}), INVALID_SOURCE},
      {"cards hold a non-card", with("cards", value::Array{Value(100)}), INVALID_SOURCE},
      {"cards hold a float", with("cards", value::Array{Value(17.0)}), INVALID_SOURCE},
      {"a huge actor", with("actor", std::numeric_limits<std::int64_t>::max()), NOT_YOUR_TURN},
      {"window ignored outside jump and expire", with("window", "x"), ""},
      {"unknown fields ignored", with("colour", "red"), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validate(s, c.command), c.expected) << c.what;
    const ApplyResult r = apply(s, c.command);
    EXPECT_EQ(r.error, c.expected) << c.what;
    if (!c.expected.empty()) {
      EXPECT_EQ(r.state, s) << c.what;
    }
  }
  EXPECT_EQ(apply(s, good).state, apply(s, command(s, 0, Kind::play, CardList{C(6, 0)})).state);

  // A list of non-cards still counts as cards carried: a take with it is refused for that,
  // before the turn is looked at.
  Value take = to_value(command(s, 1, Kind::take));
  ASSERT_EQ(validate(s, take), NOT_YOUR_TURN);
  take.set("cards", value::Array{Value("x")});
  EXPECT_EQ(validate(s, take), INVALID_SOURCE);
  Value bad_extra = good;
  bad_extra.set("extra", value::Array{Value(-5)});
  EXPECT_EQ(validate(s, bad_extra), INVALID_SOURCE);
}

TEST(ValueCommands, WindowFieldMustBeTheOpenWindowsInteger) {
  const MatchState s = arrange(nines(rules::ISRAELI));
  const MatchState w = must_apply(s, command(s, 1, Kind::play, CardList{C(9, 0), C(9, 1)})).state;
  Value expire = to_value(command(w, -1, Kind::expire));
  ASSERT_EQ(validate(w, expire), "");
  for (Value bad : {Value(static_cast<double>(w.window->id)), Value(std::to_string(w.window->id)),
                    Value(), Value(w.window->id + 1)}) {
    expire.set("window", bad);
    EXPECT_EQ(validate(w, expire), WINDOW_CLOSED) << value::to_json(bad);
  }
  Value jump = to_value(command(w, 2, Kind::jump, CardList{C(9, 2), C(9, 3)}));
  ASSERT_EQ(validate(w, jump), "");
  jump.set("window", true);
  EXPECT_EQ(validate(w, jump), WINDOW_CLOSED);
}

// ---- Value forms of the records --------------------------------------------------------------

TEST(Records, MatchStateRoundTripsThroughJson) {
  const MatchState s = arrange(nines(rules::ISRAELI));
  MatchState w = must_apply(s, command(s, 1, Kind::play, CardList{C(9, 0), C(9, 1)})).state;
  w = must_apply(w, command(w, 2, Kind::jump, CardList{C(9, 2), C(9, 3)})).state;
  const std::string json = value::to_json(to_value(w));
  EXPECT_NE(json.find(R"("bids":{"2":[30,31]})"), std::string::npos) << json;
  Value parsed;
  ASSERT_TRUE(value::from_json(json, &parsed));
  MatchState back;
  std::string why;
  ASSERT_TRUE(from_value(parsed, &back, &why)) << why;
  EXPECT_EQ(back, w);

  SeatView view;
  ASSERT_TRUE(from_value(to_value(observe(w, 2)), &view, &why)) << why;
  EXPECT_EQ(view, observe(w, 2));
  Command c;
  ASSERT_TRUE(from_value(to_value(command(w, -1, Kind::expire)), &c, &why)) << why;
  EXPECT_EQ(c, command(w, -1, Kind::expire));
  ApplyResult r = apply(w, c);
  ApplyResult r_back;
  ASSERT_TRUE(from_value(to_value(r), &r_back, &why)) << why;
  EXPECT_EQ(r_back.state, r.state);
  EXPECT_EQ(r_back.events, r.events);
  EXPECT_EQ(r_back.error, r.error);
}

TEST(Records, MatchStateFromOutsideIsRangeChecked) {
  const MatchState s = arrange(nines(rules::ISRAELI));
  const MatchState w = must_apply(s, command(s, 1, Kind::play, CardList{C(9, 0), C(9, 1)})).state;
  const Value good = to_value(w);
  auto changed = [&](auto edit) {
    Value v = good;
    edit(v);
    return v;
  };
  struct Case {
    const char* what;
    Value state;
  };
  const Case cases[] = {
      {"schema 2", changed([](Value& v) { v.set("schema", 2); })},
      {"rev as a float", changed([](Value& v) { v.set("rev", 3.0); })},
      {"rng 0", changed([](Value& v) { v.set("rng", 0); })},
      {"unknown rules", changed([](Value& v) { v.set("rules", "house-v1"); })},
      {"skill 3", changed([](Value& v) { v.set("skill", 3); })},
      {"one seat", changed([](Value& v) { v.find("players")->as_array().resize(1); })},
      {"a card twice", changed([](Value& v) { v.find("pile")->push(Value(C(9, 0))); })},
      {"a card missing", changed([](Value& v) { v.find("burned")->as_array().pop_back(); })},
      {"card 52", changed([](Value& v) { v.find("stock")->push(Value(52)); })},
      {"four slots",
       changed([](Value& v) { v.find("players")->as_array()[0].find("up")->push(Value(-1)); })},
      {"limit 7", changed([](Value& v) { v.set("limit", 7); })},
      {"actor 5", changed([](Value& v) { v.set("actor", 5); })},
      {"no window while interrupted", changed([](Value& v) { v.set("window", Value::map()); })},
      {"window outside interrupt", changed([](Value& v) { v.set("phase", "turn"); })},
      {"bid from seat 3 of 3", changed([](Value& v) {
         v.find("window")->find("bids")->set("3", value::Array{Value(30)});
       })},
      {"a bid of cards the bidder lacks", changed([](Value& v) {
         v.find("window")->find("bids")->set("0", value::Array{Value(30)});
       })},
      {"skip 9", changed([](Value& v) { v.find("pending")->set("skip", 9); })},
      // One play holds at most the four cards of its rank, drawn follow-ups included.
      {"count 5", changed([](Value& v) { v.find("pending")->set("count", 5); })},
      {"need 0", changed([](Value& v) { v.find("window")->set("need", 0); })},
      {"id too long", changed([](Value& v) { v.set("id", std::string(100, 'x')); })},
      {"not a record", Value(value::Array{})},
  };
  MatchState out;
  std::string why;
  ASSERT_TRUE(from_value(good, &out, &why)) << why;
  for (const Case& c : cases) {
    why.clear();
    EXPECT_FALSE(from_value(c.state, &out, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }

  MatchState turn = arrange(nines(rules::CLASSIC));
  for (int c : turn.players[1].hand) turn.burned.push_back(c);
  for (int c : turn.players[1].down) turn.burned.push_back(c);
  turn.players[1] = PlayerState{{}, EMPTY_SLOTS, EMPTY_SLOTS, true};
  turn.safe = SeatList{1};
  ASSERT_EQ(broken_invariant(turn), "[3] actor 1 may not act; ");
  EXPECT_FALSE(from_value(to_value(turn), &out, &why)) << "the actor is safe";
}

}  // namespace

// ---- Legal moves ---------------------------------------------------------------------------

namespace {
namespace moves {

// Seat 0's view of a two-seat match: its hand, face-up and face-down slots; seat 1 holds
// three hand cards and a full table.
SeatView view(Phase phase, std::vector<int> hand, std::vector<int> up = {-1, -1, -1},
              std::vector<int> down = {-2, -2, -2}) {
  SeatView v;
  v.seat = 0;
  v.id = "m";
  v.phase = phase;
  v.actor = phase == Phase::turn ? 0 : -1;
  v.stock = 10;
  PlayerView me;
  me.hand = CardList(hand);
  me.count = static_cast<int>(hand.size());
  for (int k = 0; k < 3; ++k) {
    me.up[k] = static_cast<std::int8_t>(up[k]);
    me.down[k] = static_cast<std::int8_t>(down[k]);
  }
  me.locked = phase != Phase::setup;
  PlayerView other;
  other.count = 3;
  other.up = {static_cast<std::int8_t>(C(14, 3)), static_cast<std::int8_t>(C(13, 3)),
              static_cast<std::int8_t>(C(12, 3))};
  other.down = {-2, -2, -2};
  other.locked = true;
  v.players.push_back(me);
  v.players.push_back(other);
  return v;
}

// "take", "play 5 5 +5" (cards, then the face-up cards along), "up 2", "jump 4", "setup ..":
// ranks only, as the list is up to the suits.
std::vector<std::string> listed(const SeatView& v) {
  std::vector<std::string> out;
  for (const Move& m : legal_moves(v)) {
    std::string s(name(m.kind));
    for (int c : m.cards) s += " " + std::string(rules::RANKS[rules::rank(c)]);
    for (int c : m.extra) s += " +" + std::string(rules::RANKS[rules::rank(c)]);
    if (m.slot >= 0) s += " " + std::to_string(m.slot);
    out.push_back(s);
  }
  return out;
}

using Strings = std::vector<std::string>;

TEST(LegalMoves, TurnFromTheHand) {
  SeatView v = view(Phase::turn, {C(5, 0), C(9, 0), C(5, 1)});
  v.pile = CardList{C(4, 0)};
  v.limit = 4;
  EXPECT_EQ(listed(v), (Strings{"take", "play 5", "play 5 5", "play 9"}));
  // Nothing legal but the take; with an opening rank only that rank, and no take of an
  // empty pile.
  v.limit = 12;
  EXPECT_EQ(listed(v), (Strings{"take"}));
  SeatView open = view(Phase::turn, {C(3, 0), C(5, 0), C(10, 0)});
  open.opening = 5;
  EXPECT_EQ(listed(open), (Strings{"play 5"}));
  // 2, 3 and 10 go on anything; 7 or lower under a 7.
  SeatView low = view(Phase::turn, {C(8, 0), C(7, 0), C(2, 0), C(10, 0), C(3, 0)});
  low.pile = CardList{C(7, 1)};
  low.limit = -7;
  EXPECT_EQ(listed(low), (Strings{"take", "play 7", "play 2", "play 10", "play 3"}));
}

TEST(LegalMoves, LastHandCardsTakeMatchingFaceUpCardsAlongOnceTheStockIsGone) {
  SeatView v = view(Phase::turn, {C(9, 0), C(9, 1)}, {C(9, 2), C(4, 0), C(9, 3)});
  v.stock = 0;
  EXPECT_EQ(listed(v), (Strings{"play 9", "play 9 9", "play 9 9 +9", "play 9 9 +9 +9"}));
  v.stock = 1;
  EXPECT_EQ(listed(v), (Strings{"play 9", "play 9 9"}));
}

TEST(LegalMoves, TableCardsOnceHandAndStockAreGone) {
  // Every face-up card, the one that does not fit too; face-down cards only after them.
  SeatView up = view(Phase::turn, {}, {C(9, 0), -1, C(4, 0)});
  up.stock = 0;
  up.pile = CardList{C(11, 0)};
  up.limit = 11;
  EXPECT_EQ(listed(up), (Strings{"up 0", "up 2"}));
  SeatView down = view(Phase::turn, {}, {-1, -1, -1}, {-1, -2, -2});
  down.stock = 0;
  EXPECT_EQ(listed(down), (Strings{"down 1", "down 2"}));
}

TEST(LegalMoves, NothingForASeatThatHasNothingToDo) {
  SeatView other_turn = view(Phase::turn, {C(5, 0)});
  other_turn.actor = 1;
  SeatView safe = view(Phase::turn, {});
  safe.safe = SeatList{0};
  SeatView locked = view(Phase::setup, {C(5, 0), C(6, 0), C(7, 0)});
  locked.players[0].locked = true;
  SeatView finished = view(Phase::finished, {C(5, 0)});
  SeatView no_window = view(Phase::interrupt, {C(4, 0)});
  for (const SeatView& v : {other_turn, safe, locked, finished, no_window})
    EXPECT_EQ(listed(v), Strings{}) << name(v.phase);
}

TEST(LegalMoves, JumpInsOfEachWindow) {
  SeatView v = view(Phase::interrupt, {C(4, 0), C(4, 1), C(8, 0)});
  WindowView w;
  w.type = WindowType::fresh;
  w.rank = 4;
  w.cards = SmallCards{C(4, 0), C(4, 1)};
  v.window = w;
  EXPECT_EQ(listed(v), (Strings{"jump 4", "jump 4 4"}));
  w.type = WindowType::complete;
  w.need = 2;
  v.window = w;
  EXPECT_EQ(listed(v), (Strings{"jump 4 4"}));
  w.type = WindowType::resolving;
  w.cards = {};
  v.window = w;
  EXPECT_EQ(listed(v), Strings{});
}

TEST(LegalMoves, SetupListsEachSetOfThreeRanksOnce) {
  // 10, 2, 3, 8, 5, 5: ten sets of three different ranks and four with both 5s.
  const SeatView v = view(Phase::setup, {C(10, 0), C(2, 0), C(3, 0), C(8, 0), C(5, 0), C(5, 1)});
  const Strings got = listed(v);
  EXPECT_EQ(got.size(), 14u);
  EXPECT_EQ(got.front(), "setup 10 2 3");
  EXPECT_EQ(std::count(got.begin(), got.end(), "setup 10 5 5"), 1);
  EXPECT_EQ(std::count(got.begin(), got.end(), "setup 10 2 5"), 1);
}

TEST(LegalMoves, EveryListedMoveOfARealPositionIsAccepted) {
  // Seats in setup, on turn, in a window: the views of real matches give moves their states
  // accept (the random-match test covers many more positions).
  MatchState s = deal(3, rules::ISRAELI, 12, "lm");
  int checked = 0;
  for (int step = 0; step < 400 && s.phase != Phase::finished; ++step) {
    const std::vector<Command> all = engine_support::legal_commands(s);
    ASSERT_FALSE(all.empty());
    for (const Command& c : all) ASSERT_EQ(validate(s, c), "") << name(c.kind) << " at " << step;
    checked += static_cast<int>(all.size());
    apply_in_place(s, all[static_cast<std::size_t>(step) % all.size()]);
  }
  EXPECT_GT(checked, 400);
}

}  // namespace moves
}  // namespace
