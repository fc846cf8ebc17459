/*
 * Checks the match engine against fixed positions and known answers, from the generator and the
 * deal through the opening, the seat views and the command checks to the list of legal moves.
 * States come from a seeded deal or from a hand-made layout; commands built from them go through
 * validation alone or are applied, and the resulting code, events or state is compared. A command
 * carries the revision of the state it was built from, so after each accepted one the next must be
 * built from the returned state. The legal move tests mostly fill in a seat's view by hand, and
 * the last one walks a dealt match to tie that list back to validation.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "game_core_support.hpp"

namespace {

using namespace game_core;
using namespace game_core_test;
using value::Value;

// ---- Generator and deal --------------------------------------------------------------------

TEST(Deal, GoldenSeed35TwoSeats) {
  std::int64_t rng = seed_state(35);
  std::vector<int> picks;
  // Repeats the first six draws of the shuffle, with bounds 52 down to 47. From seed 35 the state
  // is 36, the first draw is 36 * 48271 = 1737756, and (1737756 - 1) % 52 = 19.
  for (int i = 51; i >= 46; --i) picks.push_back(pick(rng, i + 1));
  EXPECT_EQ(picks, (std::vector<int>{19, 2, 8, 6, 37, 15}));

  const MatchState s = deal(2, rules::CLASSIC, 35, "m1");
  // The six picks come back as the face-down cards, dealt in turn to the two seats: 19, 8, 37 to
  // seat 0 and 2, 6, 15 to seat 1.
  EXPECT_EQ(s.players[0].down, (Slots{19, 8, 37}));
  EXPECT_EQ(s.players[0].hand, (CardList{35, 28, 26, 31, 49, 22}));
  EXPECT_EQ(s.players[1].down, (Slots{2, 6, 15}));
  EXPECT_EQ(s.players[1].hand, (CardList{21, 13, 0, 9, 43, 36}));
  // Two seats take nine cards each, so 52 - 18 = 34 remain.
  EXPECT_EQ(s.stock.size(), 34u);
  EXPECT_EQ(s.stock.back(), 44);
  // Pins the whole text, field order included. An absent window or pending play is written as an
  // empty map, not as null or a missing field.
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
  // The remainder is taken modulo 2147483646, so the state lies in 1..2147483646 and is never 0,
  // from which a multiplying generator could not move. For -1 the remainder is 2147483645 and the
  // state 2147483646. The two extreme seeds leave 2147483638 and 7, which covers negative and very
  // large input.
  for (Case c : {Case{0, 1}, Case{2147483646, 1}, Case{-1, 2147483646}, Case{35, 36},
                 Case{std::numeric_limits<std::int64_t>::min(), 2147483639},
                 Case{std::numeric_limits<std::int64_t>::max(), 8}}) {
    EXPECT_EQ(seed_state(c.seed), c.state) << c.seed;
    const MatchState s = deal(2, rules::CLASSIC, c.seed, "x", 1, false,
                              std::vector<int>(52, 0));  // not a deck: shuffled anyway
    // The record keeps the seed as it was given, not its reduced form, so the same deal can be
    // asked for again.
    EXPECT_EQ(s.seed, c.seed);
  }
}

TEST(Deal, SameArgumentsGiveTheSameMatchAndOtherSeedsDiffer) {
  const MatchState a = deal(4, rules::ISRAELI, 99, "same", 2, true);
  EXPECT_EQ(a, deal(4, rules::ISRAELI, 99, "same", 2, true));
  EXPECT_NE(a, deal(4, rules::ISRAELI, 100, "same", 2, true));
  // These arguments give 3000, where the deal with default arguments above writes 1500.
  EXPECT_EQ(a.ms, 3000);
  EXPECT_EQ(a.skill, 2);
  EXPECT_EQ(a.rules, Rules::israeli);
}

TEST(Deal, PresetDeckIsDealtFromItsEndWithoutAShuffle) {
  std::vector<int> deck;
  for (int c = 51; c >= 0; --c) deck.push_back(c);  // last element, card 0, is dealt first
  const MatchState s = deal(2, rules::CLASSIC, 7, "p", 1, false, deck);
  // No shuffle means no draws, so the generator still stands at its starting state.
  EXPECT_EQ(s.rng, seed_state(7));
  // Cards leave the end of the deck one seat at a time: 0 to 5 go face down, 6 to 17 into the
  // hands, and 18 is left at the back of the stock.
  EXPECT_EQ(s.players[0].down, (Slots{0, 2, 4}));
  EXPECT_EQ(s.players[1].down, (Slots{1, 3, 5}));
  EXPECT_EQ(s.players[0].hand, (CardList{6, 8, 10, 12, 14, 16}));
  EXPECT_EQ(s.stock.back(), 18);
  // A list that is not a whole deck is not trusted: the stock is shuffled as usual.
  deck[0] = deck[1];
  // The list still has 52 entries, but card 50 is in it twice and 51 is gone. The result must
  // equal a deal that was given no deck at all, generator state included.
  EXPECT_EQ(deal(2, rules::CLASSIC, 7, "p", 1, false, deck), deal(2, rules::CLASSIC, 7, "p"));
}

TEST(Deal, EverySeatGetsThreeDownSixInHandAndTheStockKeepsTheRest) {
  for (int n : {2, 3, 4}) {
    const MatchState s = deal(n, rules::CLASSIC, n * 11, "n");
    // Nine cards a seat leave 34, 25 or 16 in the stock for two, three or four seats.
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
  // With n = 1 the answer can only be 0, yet the state still moves on by one step. Skipping that
  // step would shift every later draw of the match.
  EXPECT_EQ(rng, 5 * 48271 % M);

  // For n = 2^30 the accepted draws are 1..2^30: find a state whose next draw is above
  // that, so the generator must step twice.
  const int n = 1 << 30;
  // The product stays below 2^47, so it cannot overflow 64 bits.
  auto step = [](std::int64_t x) { return x * 48271 % M; };
  std::int64_t start = 1;
  while (step(start) <= n || step(step(start)) > n) ++start;
  // The search stops where the first draw is above n and the second is not, so exactly one draw is
  // rejected and the state must end on the second.
  const std::int64_t second = step(step(start));
  rng = start;
  // Draws start at 1, so one is subtracted before the remainder: an accepted draw of 1..n maps to
  // 0..n - 1.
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
  // From seat 3 the search wraps to 0, passes the safe seats 0 and 1 and stops at 2.
  EXPECT_EQ(next_seat(s, 3), 2);
  s.safe = SeatList{0, 1, 2, 3};
  // With every seat safe there is nobody left to name, and -1 says so.
  EXPECT_EQ(next_seat(s, 2), -1);

  MatchState three = deal(3, rules::CLASSIC, 1, "s");
  three.safe = SeatList{1, 2};
  // The starting seat is tried last, so a lone remaining player follows itself. The view of the
  // same match must agree.
  EXPECT_EQ(next_seat(three, 0), 0);
  EXPECT_EQ(next_seat(observe(three, 0), 0), 0);
}

// Hands for the opener: only 2s and 3s besides the given cards.
MatchState setup_with_hands(const std::vector<std::vector<int>>& hands) {
  Layout l;
  l.n = static_cast<int>(hands.size());
  l.hands = hands;
  MatchState s = arrange(l);
  // The layout is built and checked as a turn with seat 0 as actor. Both are put back to the setup
  // values afterwards, so that the opener has to choose the phase and the actor itself.
  s.phase = Phase::setup;
  s.actor = -1;
  return s;
}

TEST(Opener, LowestRankFromFourUpOpensAndTheGeneratorChoosesAmongHolders) {
  {
    // Seat 2's 4 beats the 5 and the 9. The 2 and the 3 are lower but do not count for the
    // opening.
    MatchState s = setup_with_hands({{C(5, 0), C(2, 0)}, {C(9, 0), C(3, 0)}, {C(4, 0), C(14, 0)}});
    std::int64_t expect_rng = s.rng;
    // Drawing on a copy of the state predicts where the opener should leave the generator.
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
    // Seats 0 and 2 both hold a 4. The draw is an index into the holders in seat order, so 0 means
    // seat 0 and 1 means seat 2.
    const int expected = std::vector<int>{0, 2}[pick(rng, 2)];
    opener(s);
    EXPECT_EQ(s.opening, 4);
    EXPECT_EQ(s.actor, expected);
  }
  {
    MatchState s = setup_with_hands({{C(2, 0), C(3, 0)}, {C(3, 1)}, {C(2, 2)}});
    std::int64_t rng = s.rng;
    // Nobody holds a 4 or higher, so the draw is made over all three seats, and opening 0 stands
    // for no required rank.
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
  // Seed 35 deals the hands pinned in the first test, so the card ids can be written out. The
  // three named cards go face up in the order given and the rest keep their order in the hand.
  ApplyResult a = must_apply(s, command(s, 0, Kind::setup, CardList{35, 28, 26}));
  // The event names the seat but not the cards it laid out.
  EXPECT_EQ(show(a.events), R"([{"type":"setup","seat":0}])");
  EXPECT_EQ(a.state.phase, Phase::setup);
  EXPECT_EQ(a.state.players[0].up, (Slots{35, 28, 26}));
  EXPECT_EQ(a.state.players[0].hand, (CardList{31, 49, 22}));
  EXPECT_TRUE(a.state.players[0].locked);
  // The state remembers the key of the last accepted command, which is what the duplicate check
  // compares against.
  EXPECT_EQ(a.state.key, "m1/0/0/setup");

  // Built from the returned state, because the first setup raised the revision to 1 and a command
  // made from the old state would be stale.
  ApplyResult b = must_apply(a.state, command(a.state, 1, Kind::setup, CardList{21, 13, 0}));
  EXPECT_EQ(show(b.events), R"([{"type":"setup","seat":1}])");
  // Seat 1 keeps 9, 43, 36: the only rank 4 left in any hand.
  EXPECT_EQ(b.state.phase, Phase::turn);
  // Card 9 has rank 9 / 4 + 2 = 4. The other cards left in the two hands have ranks 12, 11, 9, 14
  // and 7, so seat 1 is the only holder and opens.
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
  // In a view -2 stands for a face-down card that is there but hidden, and -1 for an empty slot.
  for (const PlayerView& p : v.players) EXPECT_EQ(p.down, (Slots{-2, -2, -2}));
  // The view gives only the size of the stock: 52 - 27 = 25.
  EXPECT_EQ(v.stock, 25);
  EXPECT_FALSE(v.window.has_value());
  EXPECT_EQ(command(v, 1, Kind::setup).window, -1);
  // The field is reached by its position, so a field added before it in the view's Value form
  // would make this line read another one.
  EXPECT_EQ(value::to_json(to_value(v).as_map()[15].second), "{}");

  Layout l;
  l.hands = {{}, {C(5, 0)}, {C(6, 0)}};
  l.downs = {{-1, C(9, 0), C(9, 1)}};
  l.pile = {C(4, 0)};
  l.limit = 4;
  const MatchState t = arrange(l);
  // Seat 0 is included as a viewer: even the owner sees only which of its face-down slots are
  // filled.
  for (int seat = 0; seat < 3; ++seat)
    EXPECT_EQ(observe(t, seat).players[0].down, (Slots{-1, -2, -2}));
}

TEST(Command, KeyJoinsIdRevActorAndKind) {
  MatchState s = deal(3, rules::CLASSIC, 35, "tutorial");
  EXPECT_EQ(command(s, 0, Kind::play).key, "tutorial/0/0/play");
  s.rev = 12;
  // The kind can also be given as text, and a known name ends up as the matching enum value.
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
  // The joined text is 64 + 5 + 60 = 129 bytes, one too many, so just the final k is cut off.
  EXPECT_EQ(command(big, 2, kind).key, (id.substr(0, 64) + "/0/2/" + kind).substr(0, 128));
}

// ---- Validation ----------------------------------------------------------------------------

struct CommandCase {
  const char* what;
  int actor;
  std::string_view kind;
  CardList cards, extra;
  int slot;
  // Empty when the command should be accepted.
  std::string_view expected;
};

TEST(Validate, TurnCommandsInOrderOfTheChecks) {
  const MatchState s = turn_position();
  // Several rows break two rules at once, and the expected code shows which check runs first. A 5
  // with a 6 on limit 6 is reported as mixed before the 5 is found too low, and a take that
  // carries cards is refused for them before the turn is considered.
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
  // The command also has a wrong id and no kind, so the finished match is reported ahead of both.
  EXPECT_EQ(validate(finished, junk), GAME_FINISHED);

  Command other = c;
  other.id = MatchId("nope");
  EXPECT_EQ(validate(s, other), WRONG_MATCH);

  Command stale = c;
  stale.rev = s.rev - 1;
  // Neither -1 nor 60 is a card id, which shows that the revision is compared before the cards are
  // looked at.
  stale.cards = CardList{-1, 60};
  EXPECT_EQ(validate(s, stale), STALE_REVISION);

  const ApplyResult r = must_apply(s, c);
  EXPECT_EQ(validate(r.state, c), STALE_REVISION) << "a replay is one revision behind";
  Command same_key = command(r.state, 1, Kind::take);
  // The command is otherwise fresh and has the current revision, so only the reused key can be the
  // cause. An empty key gets the same code although it matches nothing recorded.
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
  // A 2 normally goes on anything, but an opening rank of 5 shuts it out.
  EXPECT_EQ(validate(s, command(s, 0, Kind::play, CardList{C(2, 0)})), ILLEGAL_RANK);
  EXPECT_EQ(validate(s, command(s, 0, Kind::play, CardList{C(5, 0)})), "");
  EXPECT_EQ(validate(s, command(s, 0, Kind::take)), INVALID_SOURCE) << "empty pile";
  // One burned card becomes the pile, so each card still exists once. With the pile filled, the
  // empty hand of seat 1 is the only thing left to stop the take.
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
  // Seat 0 has no hand and the stock is empty, the two conditions for playing from the table.
  // Limit 9 makes its 4 illegal by rank, yet validation still accepts turning to that slot.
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
  // The two face-up cards move to the burned pile, since clearing the slots alone would make them
  // vanish from the match.
  no_ups.burned.push_back(C(4, 0));
  no_ups.burned.push_back(C(9, 1));
  EXPECT_EQ(validate(no_ups, command(no_ups, 0, Kind::down, {}, {}, 1)), "");
  // Slot 2 was laid out empty, so having no face-up cards left is not enough: the chosen slot must
  // hold a card.
  EXPECT_EQ(validate(no_ups, command(no_ups, 0, Kind::down, {}, {}, 2)), INVALID_SOURCE);

  MatchState stocked = s;
  // A single card in the stock is enough to close the table again.
  stocked.stock.push_back(stocked.burned.back());
  stocked.burned.pop_back();
  EXPECT_EQ(validate(stocked, command(stocked, 0, Kind::up, {}, {}, 0)), INVALID_SOURCE);
}

TEST(Validate, FaceUpCardsAlongWithTheLastHandCards) {
  Layout l;
  l.hands = {{C(9, 0)}, {C(12, 0)}, {C(14, 0)}};
  l.ups = {{C(9, 1), C(4, 0), -1}};
  const MatchState s = arrange(l);
  // The only hand card is played, so the matching face-up 9 may go along with it.
  EXPECT_EQ(validate(s, command(s, 0, Kind::play, CardList{C(9, 0)}, CardList{C(9, 1)})), "");
  EXPECT_EQ(validate(s, command(s, 0, Kind::play, CardList{C(9, 0)}, CardList{C(4, 0)})),
            MIXED_RANK);
  EXPECT_EQ(validate(s, command(s, 0, Kind::play, CardList{C(9, 0)}, CardList{C(9, 2)})),
            INVALID_SOURCE)
      << "not one of its face-up cards";

  Layout two = l;
  // With a 5 added, playing the 9 no longer empties the hand, and the same face-up card is
  // refused.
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
  // During setup the actor is -1, so a play from any seat fails on the turn and not on the phase.
  EXPECT_EQ(validate(s, command(s, 0, Kind::play, CardList{hand[0]})), NOT_YOUR_TURN);
  const Command ok = command(s, 0, Kind::setup, CardList{hand[0], hand[1], hand[2]});
  ASSERT_EQ(validate(s, ok), "");
  const MatchState t = must_apply(s, ok).state;
  // The match as a whole is still in setup, but seat 0 has already locked. Its other three cards
  // are really in its hand, so only the lock can refuse them.
  EXPECT_EQ(validate(t, command(t, 0, Kind::setup, CardList{hand[3], hand[4], hand[5]})),
            WRONG_PHASE);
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
  // Only a turn has an actor; the other phases get -1, and a test that needs another seat on turn
  // changes it afterwards.
  v.actor = phase == Phase::turn ? 0 : -1;
  // Ten cards keep face-up cards out of play by default, so tests of table cards must set the
  // stock to 0 themselves.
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
  // The order of the list is kept, so the comparisons below pin the order of the moves as well as
  // their content.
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
  // Ranks follow their first place in the hand, and each is listed with one card, then two. The
  // second 5 therefore shows up right after the first one and before the 9.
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
  // A negative limit turns the comparison round: -7 asks for 7 or lower, so the 8 is missing from
  // the list.
  low.limit = -7;
  EXPECT_EQ(listed(low), (Strings{"take", "play 7", "play 2", "play 10", "play 3"}));
}

TEST(LegalMoves, LastHandCardsTakeMatchingFaceUpCardsAlongOnceTheStockIsGone) {
  SeatView v = view(Phase::turn, {C(9, 0), C(9, 1)}, {C(9, 2), C(4, 0), C(9, 3)});
  v.stock = 0;
  // One 9 alone brings no face-up cards, because the other would stay in the hand. Only the pair,
  // which empties it, may add one or both of the face-up 9s.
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
  // The pile is not empty, but no take is listed, as a seat without hand cards may not take.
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
  // Each view lacks one thing: the turn, a place among the active seats, an open setup, a running
  // match or a window. An empty list is the right answer, not an error.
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
  // A fresh window takes any number of matching cards, so one 4 and both 4s are listed and the 8
  // is not.
  EXPECT_EQ(listed(v), (Strings{"jump 4", "jump 4 4"}));
  w.type = WindowType::complete;
  w.need = 2;
  // The view holds its own copy of the window, so each change to w has to be assigned again before
  // listing.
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
  // Six cards give 20 choices of three. Twelve of them use exactly one of the two 5s and pair up
  // into 6 by rank, leaving 4 + 6 + 4 = 14.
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
    // Also protects the remainder below, which would divide by zero on an empty list.
    ASSERT_FALSE(all.empty());
    for (const Command& c : all) ASSERT_EQ(validate(s, c), "") << name(c.kind) << " at " << step;
    checked += static_cast<int>(all.size());
    // Choosing by the step number varies the moves while the walk stays the same on every run.
    apply_in_place(s, all[static_cast<std::size_t>(step) % all.size()]);
  }
  // Guards against a walk that ends early or finds few moves and so passes without testing much.
  EXPECT_GT(checked, 400);
}

}  // namespace moves
}  // namespace
