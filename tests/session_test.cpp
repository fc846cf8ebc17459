/*
 * Drives a session step by step, mostly from prepared positions, and checks how it treats moves,
 * animations, the bots' delay and the clocks of jump-in windows. A typical test puts a MatchState
 * into the store's snapshot, lets the session restore it, then mixes human() with tick(seconds)
 * and compares state, view, events, motion, delay and remaining with exact figures. An animation
 * is counted down first, and a tick that ends it charges nothing to the bot's delay or the
 * window's clock, so the tests split time at that border. A second store opened on the same
 * in-memory files shows what was really written. A fixed date, clock and number source make the
 * results repeatable, except in the closing test of the real source.
 */
#include "game_session/session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "game_core/game.hpp"
#include "game_session/coordinator.hpp"
#include "persistence/files.hpp"
#include "persistence/store.hpp"
#include "session_support.hpp"
#include "timing/timing.hpp"

using game_core::Event;
using game_core::EventType;
using game_core::Phase;
using game_core::WindowType;
using game_core::Zone;
using game_session::Session;
using session_test::card;
using session_test::FixedSource;
using session_test::position;
using session_test::SeatCards;
using session_test::with_window;
using timing::BOT_DELAY_MS;

namespace {

// Fixture with one session on one in-memory store. The members must stay in this order, because
// each initializer uses the one before it and destruction runs backwards, so the session goes
// before its store.
class SessionTest : public ::testing::Test {
 protected:
  // Shared rather than owned by the store, so that saved() can open a second store on the same
  // files while the first is still in use.
  std::shared_ptr<persistence::MemoryFiles> files = std::make_shared<persistence::MemoryFiles>();
  // Tests change store->settings directly, and the session follows those changes without being
  // rebuilt.
  std::unique_ptr<persistence::Store> store = session_test::open_store(files);
  std::unique_ptr<Session> session =
      std::make_unique<Session>(*store, std::make_shared<FixedSource>());

  // The saved match as a fresh store reads it back from the files.
  value::Value saved() { return session_test::open_store(files)->snapshot; }

  // The raw content of the saved match, or an empty string when no such file exists. Comparing it
  // before and after a call shows whether the stored bytes changed, without parsing them.
  std::string match_file() {
    auto it = files->files.find(std::string(session_test::PREFIX) + "match.dat");
    return it == files->files.end() ? std::string() : it->second;
  }

  // Resumes a prepared position as the saved match.
  void resume(const game_core::MatchState& s, std::int64_t remaining) {
    // save() also checks that the position survives a round trip through its stored form, so a
    // badly laid out position fails here and not later in the test.
    session_test::save(*store, s, remaining);
    ASSERT_TRUE(session->restore());
  }

  // Runs the current animation out exactly, without moving any other clock.
  void finish_animation() {
    // Ticking by exactly what is left brings motion to 0 with no remainder, and the result must be
    // false because no move is applied on that tick.
    ASSERT_FALSE(session->tick(session->motion));
    ASSERT_EQ(session->motion, 0.0);
  }
};

// Seat 0 plays a 9 on an 8 and draws one card; nobody else holds a 9, so under "israeli-v1"
// a "complete" window opens that nobody can use.
game_core::MatchState nine_on_eight(std::string_view rules) {
  // The 5 and the 6 in seat 0's hand are below the limit of 8, so they serve as illegal plays. The
  // two aces in stock leave a card to draw after the 9, and the same layout under the classic
  // rules passes the turn straight to seat 1.
  return position(rules,
                  {{{card(9, 0), card(5, 0), card(6, 0)}},
                   {{card(11, 0), card(12, 0), card(13, 0)}},
                   {{card(11, 1), card(12, 1), card(13, 1)}}},
                  {card(8, 0)}, {card(14, 0), card(14, 1)}, 8);
}

// A "fresh" window after seat 1 burned with a 10; seat 0 holds a 4 only if `four`.
game_core::MatchState fresh_window(bool four) {
  // The 5 stands in for the 4, so both variants have hands of three cards and differ only in
  // whether seat 0 can bid. The pile is empty and the limit 0, as after a burn.
  int first = four ? card(4, 0) : card(5, 0);
  return with_window(position(rules::ISRAELI,
                              {{{first, card(9, 0), card(12, 2)}},
                               {{card(11, 0), card(12, 0), card(13, 0)}},
                               {{card(11, 1), card(12, 1), card(13, 1)}}},
                              {}, {card(14, 0), card(14, 1), card(14, 2)}, 0, 1),
                     WindowType::fresh, 1, 4);
}

// A "drawn" window: `anchor` played a 6 and drew another 6, which only it may add.
game_core::MatchState drawn_window(int anchor) {
  // Each seat starts with a jack in first place, which is the card that gets swapped for the
  // anchor below.
  std::vector<SeatCards> seats = {{{card(11, 0), card(9, 0), card(12, 2)}},
                                  {{card(11, 1), card(12, 0), card(13, 0)}},
                                  {{card(11, 2), card(12, 1), card(13, 1)}}};
  // The anchor's jack becomes the drawn 6. It must be in the hand as well as in the window's drawn
  // list, while the 6 of the other suit already lies on the pile.
  seats[static_cast<std::size_t>(anchor)].hand[0] = card(6, 1);
  return with_window(position(rules::ISRAELI, seats, {card(5, 0), card(6, 0)},
                              {card(14, 0), card(14, 1)}, 6, anchor),
                     WindowType::drawn, anchor, 6, 1, {card(6, 1)});
}

// ---- start --------------------------------------------------------------------------------

struct StartCase {
  // The first four fields are the options as requested and may be out of range; the last three are
  // what the dealt match must show.
  int players;
  bool jumps;
  int skill;
  bool extended;
  // Seats really dealt: 9 requested players give 4, and 1 gives 2.
  int seats;
  std::string_view rules;
  // Length of a jump-in window in milliseconds, 3000 with the extended option and 1500 without.
  int ms;
};

// GoogleTest finds this overload by the argument's type and uses it to describe the case in
// failure messages.
void PrintTo(const StartCase& c, std::ostream* os) {
  *os << c.players << " players, jumps " << c.jumps << ", skill " << c.skill;
}

// Adds the parameter to the existing fixture through WithParamInterface, so parameterized tests
// share the same files, store and helpers as the plain ones.
class SessionStart : public SessionTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(SessionStart, DealsLocksTheBotsAndSavesAtOnce) {
  // The parameter is a reference to the case held by GoogleTest, so nothing here needs to copy it.
  const StartCase& c = GetParam();
  session->start(session_test::settings(c.players, c.jumps, c.skill, c.extended));

  const game_core::MatchState& s = session->state;
  ASSERT_EQ(static_cast<int>(s.players.size()), c.seats);
  EXPECT_EQ(game_core::name(s.rules), c.rules);
  EXPECT_EQ(s.ms, c.ms);
  EXPECT_EQ(s.skill, std::clamp(c.skill, 0, 2));
  EXPECT_EQ(s.seed, 7);  // the first random number
  // The id joins the clock, written with six decimals, and the second random number. The source
  // counts up from 7, so the seed takes 7 and the id takes 8; drawing them in the other order
  // would break both checks.
  EXPECT_EQ(s.id.view(), "1767000000.250000-8");
  EXPECT_EQ(s.phase, Phase::setup);
  EXPECT_FALSE(s.players[0].locked);
  for (int seat = 1; seat < c.seats; ++seat) EXPECT_TRUE(s.players[seat].locked) << seat;
  // Each bot's lock counts as one revision, so four seats give revision 3 before the player has
  // done anything.
  EXPECT_EQ(s.rev, c.seats - 1);

  // The bots' locks raised the revision but leave no events of their own, so only the deal is
  // there to be shown.
  ASSERT_EQ(session->events.size(), 1u);
  EXPECT_EQ(session->events[0].type, EventType::deal);
  EXPECT_EQ(session->view, game_core::observe(s, 0));
  EXPECT_EQ(session->remaining, 0.0);
  EXPECT_FALSE(session->paused);

  // Read back through a second store, so this proves that start() wrote the files and did not just
  // fill the snapshot in memory.
  value::Value file = saved();
  ASSERT_NE(file.find("state"), nullptr);
  EXPECT_EQ(*file.find("state"), game_core::to_value(s));
  EXPECT_EQ(file.get_int("remaining"), 0);
}

INSTANTIATE_TEST_SUITE_P(Configs, SessionStart,
                         ::testing::Values(StartCase{2, false, 0, false, 2, rules::CLASSIC, 1500},
                                           StartCase{3, true, 1, true, 3, rules::ISRAELI, 3000},
                                           StartCase{4, true, 2, false, 4, rules::ISRAELI, 1500},
                                           // Out-of-range options are held to what a match allows.
                                           StartCase{9, false, 5, false, 4, rules::CLASSIC, 1500},
                                           StartCase{1, true, -2, false, 2, rules::ISRAELI, 1500}),
                         [](const ::testing::TestParamInfo<StartCase>& info) {
                           const StartCase& c = info.param;
                           // Test names may not contain a minus sign, so a skill of -2 is spelled
                           // "Minus2".
                           std::string skill = c.skill < 0 ? "Minus" + std::to_string(-c.skill)
                                                           : std::to_string(c.skill);
                           // Builds a distinct name for each case; the second one becomes
                           // "Players3JumpsSkill1Extended".
                           return "Players" + std::to_string(c.players) +
                                  (c.jumps ? "Jumps" : "Classic") + "Skill" + skill +
                                  (c.extended ? "Extended" : "");
                         });

// The deal has its own fast length: 0.92 s times the 0.65 used for other events would be 0.598 s,
// not 0.59 s. Reduced motion drops the deal entirely instead of capping it at 0.08 s.
TEST_F(SessionTest, DealAnimationLengthFollowsFastAndReducedMotion) {
  struct Case {
    bool fast, reduced;
    double seconds;
  };
  for (Case c : {Case{false, false, 0.92}, Case{true, false, 0.59}, Case{false, true, 0.0},
                 Case{true, true, 0.0}}) {
    // The settings must be in place before start(), which fixes the length of the deal animation.
    store->settings.fast = c.fast;
    store->settings.reduced = c.reduced;
    Session fresh(*store, std::make_shared<FixedSource>());
    fresh.start(session_test::settings(3, true));
    EXPECT_DOUBLE_EQ(fresh.duration, c.seconds) << c.fast << c.reduced;
    EXPECT_DOUBLE_EQ(fresh.motion, c.seconds);
  }
}

TEST_F(SessionTest, SetupIsRefusedDuringTheDealAndAcceptedAfterIt) {
  session->start(session_test::settings(3, false));
  const game_core::CardList& hand = session->view.players[0].hand;
  // The ids are copied out because hand refers into the live view, which changes with the
  // session's moves.
  std::vector<int> three = {hand[0], hand[1], hand[2]};
  const game_core::MatchState before = session->state;
  const std::string file = match_file();

  EXPECT_FALSE(session->human("setup", three));
  EXPECT_EQ(session->state, before);
  EXPECT_EQ(match_file(), file);
  ASSERT_EQ(session->events.size(), 1u);

  // Half a second is not enough for the deal of 0.92 s, so the setup is still refused. The second
  // half overshoots the end, and motion must stop at exactly 0 rather than go negative.
  ASSERT_FALSE(session->tick(0.5));
  EXPECT_FALSE(session->human("setup", three));
  ASSERT_FALSE(session->tick(0.5));
  ASSERT_EQ(session->motion, 0.0);
  ASSERT_TRUE(session->human("setup", three));
  // The bots were locked at the start, so the player's setup is the last one missing and play
  // begins at once.
  EXPECT_EQ(session->state.phase, Phase::turn);
  ASSERT_EQ(session->events.size(), 1u);
  EXPECT_EQ(session->events[0].type, EventType::setup);
  EXPECT_DOUBLE_EQ(session->duration, 0.18);
  EXPECT_EQ(*saved().find("state"), game_core::to_value(session->state));
}

// ---- refusals -----------------------------------------------------------------------------

TEST_F(SessionTest, HumanIsRefusedWhilePausedAndChangesNothing) {
  resume(nine_on_eight(rules::CLASSIC), 0);
  session->freeze(true);
  const game_core::MatchState before = session->state;
  EXPECT_FALSE(session->human("play", std::vector<int>{card(9, 0)}));
  EXPECT_EQ(session->state, before);
  // Five seconds would be ample for any delay, so an unchanged state shows that a pause stops time
  // and not just input.
  EXPECT_FALSE(session->tick(5.0));
  EXPECT_EQ(session->state, before);
  session->freeze(false);
  // The same move now succeeds, which shows that the pause alone caused the refusal above.
  EXPECT_TRUE(session->human("play", std::vector<int>{card(9, 0)}));
}

TEST_F(SessionTest, EngineRefusalLeavesStateEventsAndFileAlone) {
  resume(nine_on_eight(rules::CLASSIC), 0);
  // Writes the file first, so that the comparison below is against real content and not an absent
  // file.
  session->persist();
  const game_core::MatchState before = session->state;
  const std::string file = match_file();
  // A 5 on an 8, a card seat 0 does not hold, and a take of a card.
  EXPECT_FALSE(session->human("play", std::vector<int>{card(5, 0)}));
  EXPECT_FALSE(session->human("play", std::vector<int>{card(11, 0)}));
  EXPECT_FALSE(session->human("take", std::vector<int>{card(9, 0)}));
  // There is no window open in this position, so there is nothing to pass on.
  EXPECT_FALSE(session->human("pass"));
  EXPECT_EQ(session->state, before);
  EXPECT_TRUE(session->events.empty());
  EXPECT_EQ(session->motion, 0.0);
  EXPECT_EQ(match_file(), file);
}

TEST_F(SessionTest, NumbersThatAreNotCardIdsAreRefusedNotNarrowed) {
  // 302 and -210 would both narrow to 46, a king that seat 0 holds and may play.
  const int king = card(13, 2);
  // The king takes the place of the 9 in the hand. The burned list must be changed to match, or
  // one card would be counted twice and the 9 not at all, and the position would no longer hold
  // each of the 52 cards once.
  game_core::MatchState s = nine_on_eight(rules::CLASSIC);
  s.players[0].hand.set(0, king);
  s.burned.remove(king);
  s.burned.push_back(card(9, 0));
  resume(s, 0);
  EXPECT_FALSE(session->human("play", std::vector<int>{king + 256}));
  EXPECT_FALSE(session->human("play", std::vector<int>{king - 256}));
  EXPECT_EQ(session->state.rev, s.rev);
  // The genuine id is accepted, so the two refusals came from the number and not from the king
  // being unplayable.
  EXPECT_TRUE(session->human("play", std::vector<int>{king}));
}

// Seat 0 plays its last card with nothing in stock or on its table, so it is safe and seat 1 is
// the only one left. One move therefore ends the match with seat 0 in the order and seat 1 last.
TEST_F(SessionTest, FinishedMatchRefusesMovesStopsTheClockAndIsInTheHistory) {
  game_core::MatchState s =
      position(rules::CLASSIC, {{{card(9, 0)}}, {{card(11, 0), card(12, 0)}}}, {card(8, 0)}, {}, 8);
  resume(s, 0);
  ASSERT_TRUE(session->human("play", std::vector<int>{card(9, 0)}));
  ASSERT_EQ(session->state.phase, Phase::finished);
  EXPECT_DOUBLE_EQ(session->duration, 0.23 + 0.22);  // play, safe, finish

  // The animation has to end first; otherwise it would be a second reason to refuse the take, and
  // the finished phase would not be tested.
  finish_animation();
  const game_core::MatchState before = session->state;
  EXPECT_FALSE(session->human("take"));
  EXPECT_FALSE(session->tick(10.0));
  EXPECT_EQ(session->state, before);

  auto reread = session_test::open_store(files);
  ASSERT_EQ(reread->history.size(), 1u);
  const value::Value& entry = reread->history.as_array()[0];
  EXPECT_EQ(*entry.get_string("id"), "fixed-match");
  EXPECT_EQ(entry.get_int("last"), 1);
  EXPECT_EQ(*entry.find("order"), value::ints({0}));
}

// The calls in the middle must be harmless without a match, and the absent file shows that neither
// persist() nor the pause wrote an empty one.
TEST_F(SessionTest, EmptySessionDoesNothing) {
  EXPECT_FALSE(session->has_match());
  EXPECT_FALSE(session->tick(1.0));
  EXPECT_FALSE(session->human("take"));
  session->persist();
  session->set_extended(true);
  session->freeze(true);
  EXPECT_TRUE(match_file().empty());
  EXPECT_FALSE(session->restore());  // nothing saved
}

// ---- animation lengths --------------------------------------------------------------------

Event ev(EventType type, Zone source = Zone::none, int count = 0) {
  // Only type, source and count vary between the cases, so seat, cards and slot get fixed values.
  return Event{.type = type, .seat = 0, .cards = {}, .source = source, .slot = -1, .count = count};
}

// Lengths add up per event. A draw takes 0.16 s for one card and 0.055 s for each further one,
// giving 0.215 s for two and 0.27 s for three. Fast play multiplies the sum by 0.65, so 0.79 s
// becomes 0.5135 s, and reduced motion then limits it to 0.08 s.
TEST_F(SessionTest, AnimationIsTheSumOfItsEventsScaledAndCapped) {
  struct Case {
    std::vector<Event> events;
    bool fast, reduced;
    double seconds;
  };
  // A card played from the face-down row and the take that follows it, 0.79 s together.
  const std::vector<Event> down_take = {ev(EventType::play, Zone::down), ev(EventType::take)};
  const std::vector<Case> cases = {
      {down_take, false, false, 0.79},
      {down_take, true, false, 0.5135},
      {down_take, false, true, 0.08},
      {down_take, true, true, 0.08},
      {{ev(EventType::draw, Zone::none, 3)}, false, false, 0.27},
      {{ev(EventType::draw, Zone::none, 1)}, false, false, 0.16},
      {{ev(EventType::play, Zone::hand), ev(EventType::burn), ev(EventType::draw, Zone::none, 2)},
       false,
       false,
       0.23 + 0.43 + 0.215},
      {{ev(EventType::play, Zone::complete), ev(EventType::safe), ev(EventType::finish)},
       false,
       false,
       0.45},
      {{ev(EventType::setup)}, false, false, 0.18},
      {{ev(EventType::skip), ev(EventType::skip)}, false, false, 0.0},
      {{ev(EventType::skip)}, false, true, 0.0},
      // Reduced motion caps after the fast factor: 0.1495 s becomes 0.08 s.
      {{ev(EventType::play, Zone::up)}, true, true, 0.08},
      {{}, false, false, 0.0},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    store->settings.fast = c.fast;
    store->settings.reduced = c.reduced;
    // Events are put in by hand and animate() is called directly, so combinations can be measured
    // without finding a position that produces them.
    session->events.clear();
    for (const Event& e : c.events) session->events.push_back(e);
    session->animate();
    // Sums of decimal fractions are not exact in a double, hence the tolerance; motion must still
    // equal duration to the bit.
    EXPECT_NEAR(session->duration, c.seconds, 1e-12) << "case " << i;
    EXPECT_EQ(session->motion, session->duration) << "case " << i;
  }
}

// Checks the 0.79 s of the hand-made case above with a real move, so that the events the engine
// reports and the lengths given to them agree.
TEST_F(SessionTest, FailedFaceDownCardAnimatesTurnAndTake) {
  struct Case {
    bool fast, reduced;
    double seconds;
  };
  // Seat 0 turns a 4 from its table onto a 9 and must take the pile.
  const game_core::MatchState s =
      position(rules::CLASSIC,
               {{{}, game_core::EMPTY_SLOTS, {card(4, 0), card(5, 1), card(6, 1)}},
                {{card(11, 0), card(12, 0)}},
                {{card(11, 1), card(12, 1)}}},
               {card(9, 0)}, {}, 9);
  for (Case c : {Case{false, false, 0.79}, Case{true, false, 0.5135}, Case{false, true, 0.08}}) {
    store->settings.fast = c.fast;
    store->settings.reduced = c.reduced;
    // Resuming the same position puts the match back for each setting and clears the animation of
    // the previous round.
    resume(s, 0);
    // The move names table slot 0 and no card. The 4 lying there cannot go on a limit of 9, so a
    // play and a take are reported.
    ASSERT_TRUE(session->human("down", {}, {}, 0));
    ASSERT_EQ(session->events.size(), 2u);
    EXPECT_NEAR(session->duration, c.seconds, 1e-12);
    EXPECT_EQ(session->motion, session->duration);
  }
}

// ---- the bot delay ------------------------------------------------------------------------

TEST_F(SessionTest, BotActsAfterTheAnimationAndThenItsDelay) {
  for (bool fast : {false, true}) {
    store->settings.fast = fast;
    // The delay in milliseconds: 560 normally and 145 with fast play.
    const double wait = fast ? 145.0 : 560.0;
    resume(nine_on_eight(rules::CLASSIC), 0);
    ASSERT_TRUE(session->human("play", std::vector<int>{card(9, 0)}));
    ASSERT_EQ(session->state.actor, 1);
    const std::int64_t rev = session->state.rev;
    EXPECT_EQ(session->delay, wait);

    // A long frame ends the animation but does not count towards the delay.
    ASSERT_GT(session->motion, 0.0);
    // The two extra seconds exceed either delay, so if the rest of a long frame were carried over,
    // the bot would move here.
    EXPECT_FALSE(session->tick(session->motion + 2.0));
    EXPECT_EQ(session->delay, wait);
    // One millisecond short of the delay nothing happens; the next 2 ms cross it, at 561 ms or 146
    // ms in total.
    EXPECT_FALSE(session->tick((wait - 1.0) / 1000.0));
    EXPECT_EQ(session->state.rev, rev);
    EXPECT_TRUE(session->tick(0.002));
    EXPECT_EQ(session->state.rev, rev + 1);
    EXPECT_EQ(session->view, game_core::observe(session->state, 0));
    // The bot's move restarts the delay for whoever acts next.
    EXPECT_EQ(session->delay, wait);
  }
}

// ---- window clocks ------------------------------------------------------------------------

TEST_F(SessionTest, WindowClockRunsOnlyWithoutAnimationOrPause) {
  resume(nine_on_eight(rules::ISRAELI), 0);
  ASSERT_TRUE(session->human("play", std::vector<int>{card(9, 0)}));
  ASSERT_EQ(session->state.phase, Phase::interrupt);
  ASSERT_EQ(session->state.window->type, WindowType::complete);
  EXPECT_EQ(session->remaining, 1500.0);
  EXPECT_NEAR(session->motion, 0.23 + 0.16, 1e-12);  // play, draw of one

  // Takes 0.2 s off the 0.39 s animation and leaves 0.19 s, which the pause below must keep.
  EXPECT_FALSE(session->tick(0.2));
  EXPECT_EQ(session->remaining, 1500.0);
  session->freeze(true);
  // Going into the pause saves the match, and the full 1500 ms is written because the animation
  // has not let the clock start.
  EXPECT_EQ(saved().get_int("remaining"), 1500);
  EXPECT_FALSE(session->tick(3.0));
  EXPECT_EQ(session->remaining, 1500.0);
  EXPECT_NEAR(session->motion, 0.19, 1e-12);
  session->freeze(false);

  EXPECT_FALSE(session->tick(0.5));  // ends the animation only
  EXPECT_EQ(session->remaining, 1500.0);
  // The first tick without an animation, so the whole half second is charged: 1500 - 500 = 1000
  // ms.
  EXPECT_FALSE(session->tick(0.5));
  EXPECT_DOUBLE_EQ(session->remaining, 1000.0);
  const std::int64_t rev = session->state.rev;
  EXPECT_FALSE(session->tick(0.9995));
  EXPECT_EQ(session->state.rev, rev);  // half a millisecond is still the player's

  // Time is up: nobody holds a 9, the window closes and seat 1 is on turn.
  EXPECT_TRUE(session->tick(0.001));
  EXPECT_EQ(session->state.phase, Phase::turn);
  EXPECT_EQ(session->state.actor, 1);
  EXPECT_EQ(session->remaining, 0.0);
  EXPECT_EQ(session->view, game_core::observe(session->state, 0));
}

// A bid must neither restart the window's clock nor settle the window before time is up, at the
// normal speed used here. The remaining 1000 ms are spent as 900 and 100.
TEST_F(SessionTest, PlayersBidKeepsTheClockAndTheDrawComesAtTheEnd) {
  resume(fresh_window(true), 1000);
  const std::int64_t window = session->state.window->id;
  // The view offers seat 0 its single 4 as the card it can bid.
  ASSERT_EQ(session->view.window->cards.size(), 1u);
  ASSERT_TRUE(session->human("jump", std::vector<int>{card(4, 0)}));
  EXPECT_EQ(session->remaining, 1000.0);
  EXPECT_EQ(session->state.window->id, window);
  EXPECT_TRUE(session->view.window->submitted);
  EXPECT_EQ(session->motion, 0.0);  // a bid shows nothing

  EXPECT_FALSE(session->tick(0.9));
  EXPECT_EQ(session->state.window->id, window);
  EXPECT_TRUE(session->tick(0.1));
  // Only seat 0 bid, so it won the draw and its 4 opened the next window on a full clock.
  ASSERT_GE(session->events.size(), 1u);
  EXPECT_EQ(session->events[0].type, EventType::play);
  EXPECT_EQ(session->events[0].seat, 0);
  EXPECT_EQ(session->events[0].source, Zone::fresh);
  ASSERT_TRUE(session->state.window.has_value());
  // A window's id is the revision at which it opened, so a different id means a new window and not
  // the old one with more time.
  EXPECT_NE(session->state.window->id, window);
  EXPECT_EQ(session->remaining, 1500.0);
}

TEST_F(SessionTest, BotsDrawnWindowIsDecidedOnTheFirstFrame) {
  // The clock has its full 1500 ms, which shows that a window only a bot can use does not wait for
  // it.
  resume(drawn_window(1), 1500);
  const std::int64_t rev = session->state.rev;
  EXPECT_TRUE(session->tick(1.0 / 60.0));
  EXPECT_EQ(session->state.rev, rev + 1);
  // The window's id equals the revision of the prepared position, so comparing with rev asks
  // whether that window is gone; -1 stands for no window at all.
  EXPECT_NE(session->state.window ? session->state.window->id : -1, rev);
}

TEST_F(SessionTest, PlayersDrawnWindowExpiresIntoAFullCompleteWindow) {
  resume(drawn_window(0), 1500);
  ASSERT_EQ(session->view.window->type, WindowType::drawn);
  EXPECT_FALSE(session->tick(0.75));
  EXPECT_DOUBLE_EQ(session->remaining, 750.0);
  EXPECT_TRUE(session->tick(0.75));
  ASSERT_EQ(session->state.phase, Phase::interrupt);
  EXPECT_EQ(session->state.window->type, WindowType::complete);
  EXPECT_EQ(session->view.window->type, WindowType::complete);
  EXPECT_EQ(session->remaining, 1500.0);
  // Letting the draw go is a move that shows nothing, so no animation holds up the clock of the
  // new window.
  EXPECT_TRUE(session->events.empty());
}

// ---- fast play: windows nothing can change any more ----------------------------------------

// "fresh" window after seat 1's burn: seat 0 holds a 4 only if `four`, seat 2 only if
// `bot_four`.
game_core::MatchState fresh_window(bool four, bool bot_four) {
  // As in the other overload, but seat 2's jack can also become a 4. Swapping one card for another
  // keeps the hands at three cards, so the cases differ only in who can bid.
  const int first = four ? card(4, 0) : card(5, 0);
  const int bot = bot_four ? card(4, 2) : card(11, 1);
  return with_window(position(rules::ISRAELI,
                              {{{first, card(9, 0), card(12, 2)}},
                               {{card(11, 0), card(12, 0), card(13, 0)}},
                               {{bot, card(12, 1), card(13, 1)}}},
                              {}, {card(14, 0), card(14, 1), card(14, 2)}, 0, 1),
                     WindowType::fresh, 1, 4);
}

struct FastCase {
  const char* what;
  // The whole position is held by value, so each run can begin again from an untouched copy.
  game_core::MatchState start;
  bool player_bids;  // the player bids on the first frame
  bool at_once;      // with fast play the window is settled on the first frame
};

// Prints the short label, which keeps the whole match state out of failure messages.
void PrintTo(const FastCase& c, std::ostream* os) { *os << c.what; }

class FastWindow : public SessionTest, public ::testing::WithParamInterface<FastCase> {
 protected:
  // Frames of 1/60 s until the window first open is settled, with "fast" on or off; the
  // player bids first if the case says so.
  int run(bool fast) {
    // The speed is set before the restore, and the position is saved anew each time, so the fast
    // and the slow run start from the same match and the same 1500 ms.
    store->settings.fast = fast;
    session_test::save(*store, GetParam().start, 1500);
    EXPECT_TRUE(session->restore());
    const std::int64_t window = session->state.window->id;
    if (GetParam().player_bids) {
      // Bids exactly the cards the view offers, so the test does not depend on which window the
      // case has prepared.
      EXPECT_TRUE(session->human("jump", session->view.window->cards.to_vector()));
    }
    int frames = 0;
    // Stops when the phase changes or another window takes this one's place. The limit of 600
    // frames, ten seconds, ends the loop if the window never closes.
    while (session->state.phase == Phase::interrupt && session->state.window->id == window &&
           frames < 600) {
      session->tick(1.0 / 60.0);
      ++frames;
    }
    return frames;
  }
};

TEST_P(FastWindow, SettlesEarlyOnlyWhenThePlayerCanNoLongerBidWithTheSameOutcome) {
  const int slow = run(false);
  // At 60 frames a second 1500 ms are 90 frames; the bound of 89 leaves one frame for rounding.
  EXPECT_GE(slow, 89);  // the whole 1500 ms
  const auto state = game_core::to_value(session->state);
  const auto events = session->events;
  const auto file = saved();

  // A new session keeps events and clocks of the slow run out of the fast one; store and files
  // stay, and run() replaces the saved position.
  session = std::make_unique<Session>(*store, std::make_shared<FixedSource>());
  const int fast = run(true);
  if (GetParam().at_once) {
    EXPECT_EQ(fast, 1);
  } else {
    // While the player can still bid, fast play must not shorten its time by even one frame.
    EXPECT_EQ(fast, slow);
  }
  // Early settling may change when the window closes but not what follows, so state, events and
  // saved match must equal those of the slow run.
  EXPECT_EQ(game_core::to_value(session->state), state);
  EXPECT_EQ(session->events, events);
  EXPECT_EQ(saved(), file);
}

// A bot's possible bid does not hold the window open, and neither does a bid the player has
// already made. Only a choice still open to the player does, which includes adding a card it has
// just drawn.
INSTANTIATE_TEST_SUITE_P(
    Windows, FastWindow,
    ::testing::Values(FastCase{"nobody holds a 4", fresh_window(false, false), false, true},
                      FastCase{"only a bot holds a 4", fresh_window(false, true), false, true},
                      FastCase{"the player has bid", fresh_window(true, true), true, true},
                      FastCase{"the player holds a 4", fresh_window(true, false), false, false},
                      FastCase{"the player may add its draw", drawn_window(0), false, false}));

// ---- set_extended -------------------------------------------------------------------------

TEST_F(SessionTest, SetExtendedRescalesTheOpenWindow) {
  struct Case {
    int ms;
    std::int64_t left;
    bool enable;
    int new_ms;
    double new_left;
  };
  // The time left keeps its share of the window: 750 of 1500 ms becomes 1500 of 3000, and 2400 of
  // 3000 becomes 1200 of 1500. Enabling what is already enabled changes nothing, so repeated calls
  // do not stretch the clock.
  for (Case c : {Case{1500, 750, true, 3000, 1500.0}, Case{3000, 2400, false, 1500, 1200.0},
                 Case{1500, 1500, true, 3000, 3000.0}, Case{3000, 3000, true, 3000, 3000.0}}) {
    // Seat 0 anchors this window and so may not jump: the saved time is kept as it is.
    game_core::MatchState s =
        with_window(nine_on_eight(rules::ISRAELI), WindowType::complete, 0, 9, 3);
    s.ms = c.ms;
    resume(s, c.left);
    // In the first case 750 ms is below the 800 ms minimum that restore() grants a player who may
    // jump, so the value survives only because seat 0 has no bid here.
    ASSERT_EQ(session->remaining, static_cast<double>(c.left));
    session->set_extended(c.enable);
    EXPECT_EQ(session->state.ms, c.new_ms);
    EXPECT_EQ(session->view.ms, c.new_ms);
    EXPECT_DOUBLE_EQ(session->remaining, c.new_left);
    value::Value file = saved();
    EXPECT_EQ(file.find("state")->get_int("ms"), c.new_ms);
    EXPECT_EQ(file.get_int("remaining"), static_cast<std::int64_t>(c.new_left));
  }
}

TEST_F(SessionTest, SetExtendedOutsideAWindowOnlyChangesTheLength) {
  resume(nine_on_eight(rules::ISRAELI), 0);
  session->set_extended(true);
  // With no window open there is no time to rescale, so the clock stays at 0 and the new length
  // first shows in the next window.
  EXPECT_EQ(session->remaining, 0.0);
  EXPECT_EQ(saved().find("state")->get_int("ms"), 3000);
  ASSERT_TRUE(session->human("play", std::vector<int>{card(9, 0)}));
  EXPECT_EQ(session->remaining, 3000.0);
}

// ---- restore and persist ------------------------------------------------------------------

TEST_F(SessionTest, RestoreGivesThePlayerAtLeast800msWhenItMayJump) {
  struct Case {
    bool four;
    std::int64_t saved;
    double restored;
  };
  for (Case c : {Case{true, 200, 800.0}, Case{true, 1200, 1200.0}, Case{false, 200, 200.0},
                 Case{false, 0, 0.0}, Case{true, 0, 800.0}}) {
    resume(fresh_window(c.four), c.saved);
    EXPECT_EQ(session->remaining, c.restored) << c.four << " " << c.saved;
    EXPECT_TRUE(session->events.empty());
    EXPECT_EQ(session->motion, 0.0);
    EXPECT_FALSE(session->paused);
    // The bot's delay is not part of the saved match here; it begins again at its full length.
    EXPECT_EQ(session->delay, 560.0);
    EXPECT_EQ(session->view, game_core::observe(session->state, 0));
  }
  // With nothing left and nothing for the player, the window closes on the first frame.
  resume(fresh_window(false), 0);
  EXPECT_TRUE(session->tick(1.0 / 60.0));
  EXPECT_EQ(session->state.phase, Phase::turn);
  EXPECT_EQ(session->state.actor, 1);  // the burner leads again
}

// Tries an empty snapshot and then a state with nothing but a schema number. Neither may leave a
// half-read match behind, so the session must still behave as empty.
TEST_F(SessionTest, RestoreRefusesWhatIsNotAMatch) {
  store->snapshot = value::Value::map();
  EXPECT_FALSE(session->restore());
  store->snapshot = value::record({{"state", value::record({{"schema", 1}})}, {"remaining", 0}});
  EXPECT_FALSE(session->restore());
  EXPECT_FALSE(session->has_match());
  EXPECT_FALSE(session->tick(1.0));
}

// Whole milliseconds are written, rounded up so that a window with 0.4 ms left is not saved as
// expired. Exact values stay as they are, and a negative clock is written as 0.
TEST_F(SessionTest, PersistRoundsTheWindowTimeUp) {
  resume(fresh_window(false), 1500);
  for (auto [left, written] : std::vector<std::pair<double, std::int64_t>>{
           {0.4, 1}, {0.0, 0}, {1499.01, 1500}, {750.0, 750}, {-3.0, 0}}) {
    session->remaining = left;
    session->persist();
    EXPECT_EQ(store->snapshot.get_int("remaining"), written) << left;
    EXPECT_EQ(saved().get_int("remaining"), written) << left;
  }
}

TEST_F(SessionTest, FreezeSavesOnlyOnTheWayIntoThePause) {
  resume(fresh_window(false), 1500);
  // Uses up 300 of the 1500 ms, so the pause has a value to save that differs from the starting
  // one.
  EXPECT_FALSE(session->tick(0.3));
  session->freeze(true);
  EXPECT_TRUE(session->paused);
  EXPECT_EQ(saved().get_int("remaining"), 1200);
  session->remaining = 5.0;  // not a real clock move; shows whether a second pause saves
  session->freeze(true);
  EXPECT_EQ(saved().get_int("remaining"), 1200);
  session->freeze(false);
  EXPECT_FALSE(session->paused);
  // The clock still holds the 5 set above, so 1200 in the file shows that leaving the pause does
  // not save either.
  EXPECT_EQ(saved().get_int("remaining"), 1200);
}

// ---- Hard bots ----------------------------------------------------------------------------

// A Hard match played by the bots on every seat until seat 1 is on turn with a real choice,
// past revision `after`.
game_core::MatchState hard_bot_to_move(std::int64_t seed, std::int64_t after) {
  // The last argument is the skill, 2 being the hardest. With a fixed seed the position reached is
  // the same on each run.
  game_core::MatchState s = game_core::deal(3, rules::ISRAELI, seed, "hard-match", 2);
  while (s.phase != Phase::finished) {
    // More than two legal moves make sure the bot has something to weigh up. If no such turn
    // comes, the loop ends with whatever position it has reached, so the caller has to check what
    // it gets.
    if (s.phase == Phase::turn && s.actor == 1 && s.rev > after &&
        game_core::legal_moves(game_core::observe(s, 1)).size() > 2)
      break;
    // The flag lets the coordinator choose for seat 0 too, so the match advances without a player.
    auto c = game_session::next_command(s, true);
    // An empty string from apply_in_place means the move was accepted; a refusal ends the loop
    // instead of repeating it forever.
    if (!c || game_core::apply_in_place(s, *c) != "") break;
  }
  return s;
}

TEST_F(SessionTest, HardBotsMoveIsWorkedOutDuringTheDelayAndAppliedWhenItEnds) {
  const game_core::MatchState s = hard_bot_to_move(5, 20);
  ASSERT_EQ(s.actor, 1);
  // Worked out directly from the position, as the reference for the move the session later applies
  // by itself.
  const auto expected = game_session::next_command(s);
  ASSERT_TRUE(expected);
  resume(s, 0);
  // The search starts on the first frame and the move waits for the delay all the same.
  EXPECT_FALSE(session->tick((BOT_DELAY_MS - 1.0) / 1000.0));
  EXPECT_EQ(session->state.rev, s.rev);
  EXPECT_TRUE(session->tick(0.002));
  // Applying the reference move to the untouched copy gives the full expected state, so a
  // different choice or a second move would show up.
  EXPECT_EQ(session->state, game_core::apply(s, *expected).state);
  EXPECT_EQ(session->view, game_core::observe(session->state, 0));
}

TEST_F(SessionTest, HardBotsMoveForAnEarlierPositionIsNotApplied) {
  // The search for one saved match is under way when another is resumed in its place: the
  // move applied is the one for the match now on the table.
  const game_core::MatchState first = hard_bot_to_move(5, 20);
  const game_core::MatchState second = hard_bot_to_move(6, 30);
  // The two positions must differ, or a move left over from the first could not be told from the
  // right one.
  ASSERT_NE(first.rev, second.rev);
  resume(first, 0);
  // One millisecond is enough to start the search and far too little to end the delay, so the
  // first match is left with its move not yet applied.
  EXPECT_FALSE(session->tick(0.001));
  resume(second, 0);
  // Resuming starts the delay afresh, so one tick of its full length is when the second match's
  // bot must move.
  EXPECT_TRUE(session->tick(BOT_DELAY_MS / 1000.0));
  const auto expected = game_session::next_command(second);
  ASSERT_TRUE(expected);
  EXPECT_EQ(session->state, game_core::apply(second, *expected).state);
}

}  // namespace

namespace {

// The real source feeds match ids and seeds: its clock must be Unix seconds, and its numbers
// must vary from draw to draw.
TEST(SystemSeedSource, GivesUnixSecondsAndVaryingNumbers) {
  auto source = game_session::system_seed_source();
  const double now = static_cast<double>(std::time(nullptr));
  // Five seconds allow for a slow machine between the two readings, yet a clock in milliseconds or
  // with another starting point would miss by far.
  EXPECT_NEAR(source->unix_time(), now, 5.0);
  std::set<std::uint32_t> seen;
  for (int i = 0; i < 16; ++i) seen.insert(source->random32());
  // Random numbers may repeat by chance, so at least 9 different values out of 16 are enough; a
  // constant source would give 1.
  EXPECT_GT(seen.size(), 8u);
}

}  // namespace
