// Applying commands: plays, draws, burns, skips, jump-in windows, safe seats and the end.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "game_core_support.hpp"

namespace {

using namespace game_core;
using namespace game_core_test;
using value::Value;

// ---- Applying: plays, draws, burns, skips ----------------------------------------------------

TEST(Apply, RefusedCommandReturnsTheInputAndAcceptedLeavesItUntouched) {
  // In this layout seat 1 is to act, so a take by seat 0 is refused for its turn alone.
  const MatchState s = arrange(nines(rules::CLASSIC));
  const MatchState copy = s;
  const ApplyResult refused = apply(s, command(s, 0, Kind::take));
  EXPECT_EQ(refused.error, NOT_YOUR_TURN);
  EXPECT_EQ(refused.state, s);
  EXPECT_TRUE(refused.events.empty());

  // The in-place variant gets an event list that already holds one entry, which shows that a
  // refusal neither clears the list nor adds to it.
  MatchState in_place = s;
  Events events;
  events.push_back(ev(EventType::deal, -1));
  EXPECT_EQ(apply_in_place(in_place, command(s, 0, Kind::take), &events), NOT_YOUR_TURN);
  EXPECT_EQ(in_place, s);
  EXPECT_EQ(events.size(), 1u);

  // The same starting state is used for the accepted command, so the comparison with the copy
  // proves that apply worked on a state of its own.
  const ApplyResult ok = must_apply(s, command(s, 1, Kind::play, CardList{C(9, 0)}));
  EXPECT_EQ(s, copy);
  EXPECT_NE(ok.state, s);
  EXPECT_EQ(ok.state.rev, s.rev + 1);
}

TEST(Apply, ClassicPlayThenDrawAndTheTurnMovesOn) {
  const MatchState s = arrange(nines(rules::CLASSIC));
  // A card's number is (rank - 2) * 4 + suit, so the two 9s are 28 and 29 in the events below.
  const ApplyResult r = must_apply(s, command(s, 1, Kind::play, CardList{C(9, 0), C(9, 1)}));
  EXPECT_EQ(show(r.events),
            R"([{"type":"play","seat":1,"cards":[28,29],"source":"hand","slot":-1},)"
            R"({"type":"draw","seat":1,"count":2}])");
  EXPECT_EQ(r.state.limit, 9);
  EXPECT_EQ(r.state.actor, 2);
  EXPECT_EQ(r.state.phase, Phase::turn);
  // Playing two of three cards leaves the 12, and the two drawn cards are appended behind it, back
  // up to three.
  EXPECT_EQ(r.state.players[1].hand, (CardList{C(12, 0), C(14, 1), C(14, 0)}));
}

TEST(Apply, CompleteWindowBidExpireBurnThenFreshWindow) {
  // The same layout as in the classic test above; under these rules the same play opens a window
  // instead of passing the turn at once.
  const MatchState s = arrange(nines(rules::ISRAELI));
  const ApplyResult played = must_apply(s, command(s, 1, Kind::play, CardList{C(9, 0), C(9, 1)}));
  EXPECT_EQ(played.events.size(), 2u);
  const MatchState& w = played.state;
  ASSERT_EQ(w.phase, Phase::interrupt);
  // A window is named after the revision at which it opened, so a later revision within the same
  // window does not change its id.
  EXPECT_EQ(w.window->id, w.rev);
  EXPECT_EQ(w.window->type, WindowType::complete);
  EXPECT_EQ(w.window->rank, 9);
  // Two 9s were played, so 4 - 2 = 2 are missing, and seat 2 holds exactly those.
  EXPECT_EQ(w.window->need, 2);
  EXPECT_EQ(jump_cards(w, 2), (SmallCards{C(9, 2), C(9, 3)}));
  EXPECT_TRUE(jump_cards(w, 0).empty());
  EXPECT_TRUE(jump_cards(w, 1).empty()) << "the anchor never completes its own play";
  EXPECT_EQ(observe(w, 2).window->cards, (SmallCards{C(9, 2), C(9, 3)}));
  EXPECT_EQ(validate(w, command(w, 2, Kind::jump, CardList{C(9, 2)})), INVALID_SOURCE)
      << "a complete window takes exactly the missing cards";
  EXPECT_EQ(validate(w, command(w, 1, Kind::jump, CardList{C(9, 2)})), INVALID_SOURCE);
  EXPECT_EQ(validate(w, command(w, 0, Kind::jump, CardList{})), INVALID_SOURCE);
  // Expiring belongs to actor -1; a seat that tries it is refused for its turn.
  EXPECT_EQ(validate(w, command(w, 0, Kind::expire)), NOT_YOUR_TURN);

  // A bid raises the revision but reports no event and moves no card. The window stays open under
  // its old id until it expires.
  const ApplyResult bid = must_apply(w, command(w, 2, Kind::jump, CardList{C(9, 2), C(9, 3)}));
  EXPECT_TRUE(bid.events.empty());
  EXPECT_EQ(bid.state.rev, w.rev + 1);
  EXPECT_EQ(bid.state.window->id, w.window->id);
  EXPECT_EQ(bid.state.players[2].hand, w.players[2].hand) << "a bid leaves the cards in hand";
  // The bidder's own view turns to submitted and offers no more cards, while the view of seat 0
  // stays unsubmitted.
  const SeatView bidder = observe(bid.state, 2);
  EXPECT_TRUE(bidder.window->submitted);
  EXPECT_TRUE(bidder.window->cards.empty());
  EXPECT_FALSE(observe(bid.state, 0).window->submitted);
  EXPECT_EQ(validate(bid.state, command(bid.state, 2, Kind::jump, CardList{C(9, 2), C(9, 3)})),
            INVALID_SOURCE)
      << "one bid per seat";

  // Expiry settles the bid: its cards are played, the completed rank burns, and then the seat
  // refills. The burn counts 5, the four 9s and the one card beneath them.
  const ApplyResult done = must_apply(bid.state, command(bid.state, -1, Kind::expire));
  EXPECT_EQ(show(done.events),
            R"([{"type":"play","seat":2,"cards":[30,31],"source":"complete","slot":-1},)"
            R"({"type":"burn","seat":2,"count":5},{"type":"draw","seat":2,"count":2}])");
  const MatchState& f = done.state;
  ASSERT_EQ(f.phase, Phase::interrupt);
  EXPECT_EQ(f.window->type, WindowType::fresh);
  EXPECT_EQ(f.window->rank, 4);
  // Seat 2 completed the set, but the anchor is still seat 1, the seat that made the first play.
  // With retain set, the lead goes to that seat when the window ends.
  EXPECT_EQ(f.pending->anchor, 1);
  EXPECT_TRUE(f.pending->retain);
  EXPECT_TRUE(f.pile.empty());
  EXPECT_EQ(f.limit, 0);
  // The completing seat drew both 4s and may throw them into the fresh window.
  EXPECT_EQ(jump_cards(f, 2), (SmallCards{C(4, 1), C(4, 0)}));

  // The command is built for the current state and then given the old window's id, so its revision
  // is right and the window alone is wrong.
  const Command stale_window = command(w, -1, Kind::expire);
  Command aimed_at_old = command(f, -1, Kind::expire);
  aimed_at_old.window = stale_window.window;
  EXPECT_EQ(validate(f, aimed_at_old), WINDOW_CLOSED);

  // Nobody bid, so the expiry plays nothing and the turn goes to the retained anchor, seat 1.
  const ApplyResult lead = must_apply(f, command(f, -1, Kind::expire));
  EXPECT_TRUE(lead.events.empty());
  EXPECT_EQ(lead.state.phase, Phase::turn);
  EXPECT_EQ(lead.state.actor, 1);
  EXPECT_FALSE(lead.state.window.has_value());
  // This command has both an old revision and a closed window, and the revision is what gets
  // reported. The next one is built on the current revision, so its window comes to light.
  EXPECT_EQ(validate(lead.state, command(f, -1, Kind::expire)), STALE_REVISION);
  Command late = command(lead.state, -1, Kind::expire);
  late.window = f.window->id;
  EXPECT_EQ(validate(lead.state, late), WINDOW_CLOSED);
}

// Seat 0 plays a 6 on a 5 and draws the next 6 from the stock.
MatchState drawn_position() {
  Layout l;
  l.rules = rules::ISRAELI;
  // The other two seats each hold a 6 as well, so their exclusion from the drawn window is not for
  // want of a matching card.
  l.hands = {{C(6, 0), C(12, 0), C(13, 0)}, {C(6, 2), C(11, 0)}, {C(6, 3), C(11, 1)}};
  l.pile = {C(5, 0)};
  // Cards are drawn from the back of the stock: the 6 comes first, and the 14 is left for the
  // refill after a jump.
  l.stock = {C(14, 0), C(6, 1)};
  l.limit = 5;
  return arrange(l);
}

TEST(Apply, DrawnWindowLetsOnlyTheAnchorAddItsDrawnCards) {
  const MatchState s = drawn_position();
  const ApplyResult r = must_apply(s, command(s, 0, Kind::play, CardList{C(6, 0)}));
  const MatchState& w = r.state;
  ASSERT_EQ(w.phase, Phase::interrupt);
  // The play brought in a card of its own rank, and that is settled first; the window for
  // completing the set comes after it.
  EXPECT_EQ(w.window->type, WindowType::drawn);
  EXPECT_EQ(w.pending->drawn, (SmallCards{C(6, 1)}));
  const SeatView anchor = observe(w, 0);
  EXPECT_EQ(anchor.window->type, WindowType::drawn);
  EXPECT_EQ(anchor.window->cards, (SmallCards{C(6, 1)}));
  // To the other seats the same window shows as resolving and without cards, so their view does
  // not tell them what the anchor drew.
  for (int seat : {1, 2}) {
    const SeatView other = observe(w, seat);
    EXPECT_EQ(other.window->type, WindowType::resolving);
    EXPECT_TRUE(other.window->cards.empty());
  }
  EXPECT_EQ(validate(w, command(w, 1, Kind::jump, CardList{C(6, 2)})), INVALID_SOURCE);

  // Unlike a bid in a complete window, the anchor's jump is carried out at once, with no expiry in
  // between. The play now counts 1 + 1 = 2 cards, so the next window needs 4 - 2 = 2.
  const ApplyResult jumped = must_apply(w, command(w, 0, Kind::jump, CardList{C(6, 1)}));
  EXPECT_EQ(show(jumped.events),
            R"([{"type":"play","seat":0,"cards":[17],"source":"drawn","slot":-1},)"
            R"({"type":"draw","seat":0,"count":1}])");
  ASSERT_TRUE(jumped.state.pending.has_value());
  EXPECT_EQ(jumped.state.pending->count, 2);
  EXPECT_EQ(jumped.state.window->type, WindowType::complete);
  EXPECT_EQ(jumped.state.window->need, 2);

  // The other branch from the same state: the anchor lets its drawn card go. The play still counts
  // one card, so the window that follows needs 4 - 1 = 3.
  const ApplyResult expired = must_apply(w, command(w, -1, Kind::expire));
  EXPECT_TRUE(expired.events.empty());
  const MatchState& c = expired.state;
  ASSERT_EQ(c.phase, Phase::interrupt);
  EXPECT_EQ(c.window->type, WindowType::complete);
  EXPECT_EQ(c.window->id, c.rev) << "the new window opens at the new revision";
  EXPECT_EQ(c.window->need, 3);
  EXPECT_EQ(c.pending, w.pending);
  // Each seat holds a single 6, so none can supply three, yet the window is open and takes a
  // second expiry to end.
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
  // From seat 1, two 8s pass over seats 2 and 3, and the turn lands on (1 + 1 + 2) % 4 = 0.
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
  // Among three seats the same count gives (0 + 1 + 2) % 3 = 0. The skips stand at indexes 2 and
  // 3, behind the play and the draw.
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
  // The 10 goes on a limit of 13 although it is lower. The burn counts 3, the two pile cards and
  // the 10 itself, and comes before the refill.
  const ApplyResult r = must_apply(s, command(s, 0, Kind::play, CardList{C(10, 0)}));
  EXPECT_EQ(show(r.events),
            R"([{"type":"play","seat":0,"cards":[32],"source":"hand","slot":-1},)"
            R"({"type":"burn","seat":0,"count":3},{"type":"draw","seat":0,"count":1}])");
  EXPECT_EQ(r.state.limit, 0);
  EXPECT_TRUE(r.state.pile.empty());
  // The pile moves to the burned cards with the 10 on top, so the 10 ends up last.
  EXPECT_EQ(r.state.burned.size(), s.burned.size() + 3);
  EXPECT_EQ(r.state.burned.back(), C(10, 0));
  EXPECT_EQ(r.state.actor, 0);

  Layout fives;
  // A single 5 is enough to burn here because the three others already lie on the pile: 3 + 1 = 4.
  fives.hands = {{C(5, 3), C(9, 0)}, {C(13, 1)}, {C(14, 0)}};
  fives.pile = {C(5, 0), C(5, 1), C(5, 2)};
  fives.limit = 5;
  const MatchState f = arrange(fives);
  const ApplyResult fourth = must_apply(f, command(f, 0, Kind::play, CardList{C(5, 3)}));
  EXPECT_EQ(fourth.events[1], ev(EventType::burn, 0, 4));
  EXPECT_EQ(fourth.state.actor, 0);

  // The counterpart: three 5s on their own stay on the pile, set the limit to 5 and pass the turn
  // like an ordinary play.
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
  // The fourth 8 burns the pile, so its skip is dropped: pending holds skip 0 and retain, and
  // after the expiry the lead is back with seat 0.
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
  // Both rule sets run the same case, because even the one that has windows must open none after a
  // failed card.
  for (std::string_view rule_set : {rules::CLASSIC, rules::ISRAELI}) {
    Layout l;
    l.rules = rule_set;
    l.hands = {{}, {C(13, 1)}, {C(14, 0)}};
    // -1 marks an empty slot. The remaining cards keep their positions, since commands name a slot
    // by its index.
    l.ups = {{C(4, 0), C(12, 0), -1}};
    l.pile = {C(9, 0)};
    l.limit = 9;
    const MatchState s = arrange(l);
    // A 4 does not beat the limit of 9, yet the command is accepted: the card is played, and then
    // the seat takes the pile with that card on it, 2 cards in all.
    const ApplyResult r = must_apply(s, command(s, 0, Kind::up, {}, {}, 0));
    EXPECT_EQ(show(r.events), R"([{"type":"play","seat":0,"cards":[8],"source":"up","slot":0},)"
                              R"({"type":"take","seat":0,"count":2}])");
    // The cards arrive in pile order, so the 9 stands before the 4 that was laid on it.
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
  // A negative limit is a ceiling: -7 bounds the next card from above, where a positive limit
  // bounds it from below.
  l.limit = -7;
  const MatchState s = arrange(l);
  const ApplyResult r = must_apply(s, command(s, 0, Kind::down, {}, {}, 0));
  EXPECT_EQ(r.events.size(), 1u);
  EXPECT_EQ(r.events[0], play_ev(0, SmallCards{C(3, 0)}, Zone::down, 0));
  // An ordinary card would leave its own rank as the limit; the 3 leaves the -7 as it was, so the
  // next seat faces the same ceiling.
  EXPECT_EQ(r.state.limit, -7);
  EXPECT_EQ(r.state.players[0].down, (Slots{-1, static_cast<std::int8_t>(C(9, 0)), -1}));
  EXPECT_EQ(r.state.actor, 1);
}

TEST(Apply, TakingThePileAppendsItBottomFirst) {
  Layout l;
  l.hands = {{C(4, 0)}, {C(13, 1)}, {C(14, 0)}};
  // The first entry is the bottom of the pile. The ranks are out of order at the end, so a hand
  // that was sorted would not match the list expected below.
  l.pile = {C(5, 0), C(6, 0), C(7, 0), C(3, 0), C(2, 0)};
  const MatchState s = arrange(l);
  const ApplyResult r = must_apply(s, command(s, 0, Kind::take));
  EXPECT_EQ(show(r.events), R"([{"type":"take","seat":0,"count":5}])");
  EXPECT_EQ(r.state.players[0].hand,
            (CardList{C(4, 0), C(5, 0), C(6, 0), C(7, 0), C(3, 0), C(2, 0)}));
  EXPECT_TRUE(r.state.pile.empty());
  // An empty pile goes with limit 0, and the turn still moves on: taking the pile costs seat 0 its
  // lead.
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
  // The 9 is the seat's last card, so it becomes safe, but three other seats still hold cards and
  // the window opens as usual.
  const ApplyResult r = must_apply(s, command(s, 0, Kind::down, {}, {}, 0));
  EXPECT_EQ(show(r.events), R"([{"type":"play","seat":0,"cards":[28],"source":"down","slot":0},)"
                            R"({"type":"safe","seat":0}])");
  ASSERT_EQ(r.state.phase, Phase::interrupt);
  EXPECT_EQ(r.state.window->type, WindowType::complete);
  EXPECT_EQ(r.state.pending->anchor, 0);
  // The anchor is safe by now, so its jump is refused for its turn; an anchor still in play is
  // refused for its source instead.
  EXPECT_EQ(validate(r.state, command(r.state, 0, Kind::jump, CardList{C(9, 1)})), NOT_YOUR_TURN);
  EXPECT_EQ(must_apply(r.state, command(r.state, -1, Kind::expire)).state.actor, 1);

  // The same play with seat 3 already safe. Once seat 0 is out, two seats with cards remain, too
  // few for a window.
  Layout fewer = l;
  fewer.hands = {{}, {C(13, 1)}, {C(14, 0)}, {}};
  fewer.downs = {{C(9, 0), -1, -1}, {}, {}, {-1, -1, -1}};
  fewer.downs[1] = {C(11, 0), C(11, 1), C(11, 2)};
  fewer.downs[2] = {C(12, 0), C(12, 2), C(12, 3)};
  // A safe seat may hold no cards at all, which is why seat 3 has an empty hand and three empty
  // slots above.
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
  // A burn would let seat 0 go again, but the 10 was its last card. The lead passes to seat 1,
  // which becomes the anchor with retain set.
  const ApplyResult r = must_apply(s, command(s, 0, Kind::play, CardList{C(10, 0)}));
  EXPECT_EQ(show(r.events), R"([{"type":"play","seat":0,"cards":[32],"source":"hand","slot":-1},)"
                            R"({"type":"burn","seat":0,"count":2},{"type":"safe","seat":0}])");
  ASSERT_EQ(r.state.window->type, WindowType::fresh);
  EXPECT_EQ(r.state.pending->anchor, 1);
  EXPECT_TRUE(r.state.pending->retain);
  // Seat 1 does hold a 4; being the anchor is what shuts it out, while seat 2 may bid its own.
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
  // With two seats, one becoming safe ends the match. The finish event names the seat left with
  // cards, the loser.
  const ApplyResult r = must_apply(s, command(s, 0, Kind::play, CardList{C(9, 0)}));
  EXPECT_EQ(show(r.events), R"([{"type":"play","seat":0,"cards":[28],"source":"hand","slot":-1},)"
                            R"({"type":"safe","seat":0},{"type":"finish","seat":1}])");
  EXPECT_EQ(r.state.phase, Phase::finished);
  EXPECT_EQ(r.state.actor, -1);
  EXPECT_EQ(r.state.loser, 1);
  EXPECT_EQ(r.state.safe, (SeatList{0}));
  EXPECT_EQ(validate(r.state, command(r.state, 1, Kind::take)), GAME_FINISHED);
  // A bare number is no command record at all, so the finished phase is checked before the shape
  // of the command.
  EXPECT_EQ(validate(r.state, Value(7)), GAME_FINISHED);
}

TEST(Apply, TwoSeatsNeverOpenAWindow) {
  Layout l;
  l.n = 2;
  l.rules = rules::ISRAELI;
  l.hands = {{C(9, 0), C(9, 1), C(5, 0)}, {C(13, 1)}};
  // Among three seats a drawn card of the played rank opens a drawn window; here it must pass
  // without one.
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
  // Two of the other seats hold a 4 and seat 2 does not, so the fresh window can get bids from
  // seats 1 and 3.
  l.hands = {{C(10, 0), C(13, 0), C(13, 1)}, {C(4, 0), C(12, 1)}, {C(12, 2)}, {C(4, 1)}};
  l.stock = {C(14, 0)};
  const MatchState s = arrange(l);
  MatchState w = must_apply(s, command(s, 0, Kind::play, CardList{C(10, 0)})).state;
  ASSERT_EQ(w.window->type, WindowType::fresh);
  // Seat 3 bids ahead of seat 1 on purpose: the draw below lists the bidders by seat, so the order
  // of arrival must not matter.
  w = must_apply(w, command(w, 3, Kind::jump, CardList{C(4, 1)})).state;
  w = must_apply(w, command(w, 1, Kind::jump, CardList{C(4, 0)})).state;
  EXPECT_EQ(to_value(*w.window).find("bids")->as_map().size(), 2u);

  // The test repeats the engine's draw on a copy of the generator state. Comparing the advanced
  // copy with the new state afterwards shows that the expiry used up exactly this one draw.
  std::int64_t rng = w.rng;
  const int winner = std::vector<int>{1, 3}[pick(rng, 2)];
  const int other = winner == 1 ? 3 : 1;
  const ApplyResult r = must_apply(w, command(w, -1, Kind::expire));
  EXPECT_EQ(r.events[0], play_ev(winner, w.window->bids.cards[winner], Zone::fresh));
  EXPECT_EQ(r.state.rng, rng);
  // The losing bid costs nothing: its card is still in that seat's hand.
  EXPECT_TRUE(r.state.players[other].hand.contains(w.window->bids.cards[other][0]));
  EXPECT_EQ(r.state.limit, 4);
  ASSERT_EQ(r.state.phase, Phase::interrupt) << "a new window follows the 4s";
  // The winner's 4 counts as a play of its own, so the next window is anchored at the winner and
  // no longer at the seat that burned.
  EXPECT_EQ(r.state.pending->anchor, winner);
}

}  // namespace
