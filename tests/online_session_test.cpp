// The remote session and the shell's handling of payloads: which payloads open a match, which
// later ones are taken, the deal, the countdown, sending moves, and the end of a match.
#include <functional>

#include "online/remote.hpp"
#include "online_screen_support.hpp"
#include "results_support.hpp"

namespace ui_test {
namespace {

using game_core::Phase;
using presentation::Act;

// A remote session on its own store and a hand-driven client watching its seat.
struct Bench {
  // The order of these members matters: store is built on files and r on store, and members are
  // initialised in the order they are declared.
  std::shared_ptr<persistence::MemoryFiles> files = std::make_shared<persistence::MemoryFiles>();
  persistence::Store store{"/data/", files};
  FakeClient net;
  online::Remote r{store};
  // FakeClient refuses to send unless it is watching, so without watch() here no move could go out
  // in the tests below.
  Bench() {
    r.client = &net;
    net.watch();
  }
};

TEST(RemoteSession, ItsClockCountsDownToTheServersDeadlineAndStopsAtZero) {
  struct Case {
    // The deadline is left seconds after the client's clock. With 0.75 s left, 0.5 s later 0.25 s
    // remain, which is 250 ms; 2 s later, or with a deadline 3 s in the past, the result is held
    // at 0. Fractions such as 0.75 are exact in binary, so adding them to a clock near 1.9e9 loses
    // nothing and the tolerance of 1e-6 ms can hold.
    double left, after, remaining_ms;
  } cases[] = {{0.75, 0, 750}, {0.75, 0.5, 250}, {0.75, 2, 0}, {-3, 0, 0}, {30, 10, 20000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left);
    Bench b;
    ASSERT_TRUE(b.r.apply_view(match_payload(online_match(3), b.net.clock, c.left)));
    // No frame runs here, so the test moves the server's clock itself and gives tick the same
    // step.
    b.net.clock += c.after;
    // tick answers false in every case, also when the time has run out.
    EXPECT_FALSE(b.r.tick(c.after));
    EXPECT_NEAR(b.r.remaining, c.remaining_ms, 1e-6);
  }
}

TEST(RemoteSession, TakesThePayloadsViewNamesAndOutcome) {
  Bench b;
  game_core::MatchState m = finished_match(3, false);
  // For a finished match match_payload writes a deadline of 0, whatever is passed as the time
  // left.
  ASSERT_TRUE(b.r.apply_view(match_payload(m, b.net.clock, 0, {}, true, "timeout")));
  EXPECT_EQ(b.r.view, game_core::observe(m, 0));  // every number an integer again
  EXPECT_TRUE(b.r.ranked);
  EXPECT_EQ(b.r.reason, "timeout");
  // The room part of the payload lists two names and the game part three, so this also shows that
  // the names come from the game.
  EXPECT_EQ(b.r.names, (std::vector<std::string>{"Guest 4F2A1", "Ace 1B2C3", "Guest 99A0E"}));
  // A payload whose match cannot be read changes nothing.
  value::Value broken = match_payload(online_match(3), b.net.clock);
  broken.find("game")->set("phase", value::Value("dancing"));
  EXPECT_FALSE(b.r.apply_view(broken));
  // A room that has not started has no "game" entry and is refused as well.
  EXPECT_FALSE(b.r.apply_view(room_payload({"Guest 4F2A1"}, true)));
  // Both refused payloads held something other than this finished match, so the phase shows that
  // the first view is still in place.
  EXPECT_EQ(b.r.view.phase, Phase::finished);
}

TEST(RemoteSession, AMoveGoesOutOnlyWhenItCanBeSent) {
  // Each case starts from a session that could send and then changes one thing, so the refusal can
  // only come from that change.
  struct Case {
    const char* name;
    std::function<void(Bench&)> spoil;
  } cases[] = {
      {"a request pending", [](Bench& b) { b.net.ticket = "t0"; }},
      {"a panel open", [](Bench& b) { b.r.freeze(true); }},
      {"an animation running", [](Bench& b) { b.r.motion = 0.3; }},
      {"the client not watching", [](Bench& b) { b.net.is_watching = false; }},
      {"the match finished", [](Bench& b) { b.r.view.phase = Phase::finished; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    ASSERT_TRUE(b.r.apply_view(match_payload(online_match(3), b.net.clock)));
    // Taking a view may start an animation, which would block the move by itself; it is ended by
    // hand so that the case's own condition is what counts.
    b.r.motion = 0;
    c.spoil(b);
    EXPECT_FALSE(b.r.human("take"));
    EXPECT_TRUE(b.net.sent.empty());
  }
  Bench b;
  ASSERT_TRUE(b.r.apply_view(match_payload(online_match(3), b.net.clock)));
  b.r.motion = 0;
  const game_core::SeatView before = b.r.view;
  const int cards[] = {12, 13};
  const int extra[] = {40};
  ASSERT_TRUE(b.r.human("play", cards, extra, 2));
  ASSERT_EQ(b.net.sent.size(), 1u);
  EXPECT_EQ(b.net.sent[0].first, "play");
  // The request is compared as text, so the order of the keys counts too. It carries the rev of
  // the view the player moved on, read before the call.
  EXPECT_EQ(value::to_json(b.net.sent[0].second),
            R"({"rev":)" + std::to_string(before.rev) +
                R"(,"window":-1,"cards":[12,13],"extra":[40],"slot":2})");
  // Nothing changes until the server answers, and a second move waits for that answer.
  EXPECT_EQ(b.r.view, before);
  EXPECT_FALSE(b.r.human("take"));
  // online_match deals from a fixed seed, so this is the same match again; raising rev by one
  // makes it the view that follows.
  game_core::MatchState next = online_match(3);
  next.rev = before.rev + 1;
  // deliver clears the request in flight, which frees the client for the next move. This session
  // has no screen to pass the payload on, so the test calls apply_view itself.
  b.net.deliver(match_payload(next, b.net.clock));
  ASSERT_TRUE(b.r.apply_view(b.net.payload));
  b.r.motion = 0;
  EXPECT_TRUE(b.r.human("take"));
}

TEST(RemoteSession, KeepsNothingOnTheDevice) {
  Bench b;
  ASSERT_TRUE(b.r.apply_view(match_payload(online_match(3), b.net.clock)));
  // Freezing, thawing and changing the extended setting must leave the time in the view alone, and
  // persist must not write to the store.
  const std::int64_t ms = b.r.view.ms;
  b.r.persist();
  b.r.set_extended(true);
  b.r.freeze(true);
  b.r.freeze(false);
  EXPECT_EQ(b.r.view.ms, ms);
  EXPECT_TRUE(b.files->files.empty());
  EXPECT_FALSE(b.store.write_error);
}

// ---- The shell's handling of payloads ---------------------------------------------------

TEST(OnlineUpdate, AMatchIsEnteredOnlyFromTheOpenOnlinePanel) {
  struct Case {
    const char* name;
    std::function<void(UiDriver&)> before;
    bool enters;
  } cases[] = {
      {"home", [](UiDriver&) {}, false},
      {"home, settings open", [](UiDriver& d) { d.screen.action({Act::settings}); }, false},
      {"a local match",
       [](UiDriver& d) {
         d.screen.action({Act::quick});
         d.settle();
       },
       false},
      {"the leaderboard open", [](UiDriver& d) { d.screen.action({Act::leaders}); }, false},
      {"the online panel open",
       [](UiDriver& d) {
         d.screen.action({Act::online});
         fake(d).first_read();
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto o = online_driver();
    UiDriver& d = *o.d;
    c.before(d);
    // The state is copied after the case's own steps and before the payload arrives, so a refused
    // match is compared with exactly what the player had open.
    const std::string screen = d.screen.screen, modal = d.screen.modal;
    const auto shown = d.screen.table.shown;
    // deliver runs the client's callbacks before it returns, so the shell has already dealt with
    // the payload when render is called.
    o.net->deliver(match_payload(online_match(3), o.net->clock));
    d.render();
    EXPECT_EQ(d.screen.table.remote(), c.enters);
    if (c.enters) {
      EXPECT_EQ(d.screen.screen, "game");
      EXPECT_EQ(d.screen.modal, "");
      EXPECT_TRUE(o.net->watching());  // the panel went without stopping the watch
      // The payload names seat 0 "Guest 4F2A1", but the player's own seat is shown as "You"; the
      // other seats keep their names from the payload.
      EXPECT_EQ(d.screen.kit.lang.player(0), "You");
      EXPECT_EQ(d.screen.kit.lang.player(1), "Ace 1B2C3");
      EXPECT_TRUE(d.shows("Ace 1B2C3"));
    } else {
      EXPECT_EQ(d.screen.screen, screen);
      EXPECT_EQ(d.screen.modal, modal);
      EXPECT_EQ(d.screen.table.shown, shown);
    }
  }
}

TEST(OnlineUpdate, AMatchThatCannotBeReadChangesNothing) {
  // Views from outside: a seat out of range, a phase the engine does not know, a card that
  // does not exist.
  const std::function<void(value::Value&)> spoil[] = {
      [](value::Value& g) { g.set("actor", value::Value(7)); },
      [](value::Value& g) { g.set("phase", value::Value("dancing")); },
      [](value::Value& g) { g.set("pile", value::Value(value::Array{value::Value(52)})); },
  };
  for (const auto& f : spoil) {
    auto o = online_driver();
    UiDriver& d = *o.d;
    game_core::MatchState m = online_match(3);
    d.screen.action({Act::online});
    o.net->first_read();
    value::Value p = match_payload(m, o.net->clock);
    // The payload is spoiled after it has been built from a valid match, so one entry is wrong and
    // the rest would be accepted.
    f(*p.find("game"));
    o.net->deliver(p);
    EXPECT_FALSE(d.screen.table.remote());
    EXPECT_EQ(d.screen.modal, "online");
    // Inside a match the same payload leaves the table as it was.
    o.net->deliver(match_payload(m, o.net->clock));
    ASSERT_TRUE(d.screen.table.remote());
    // The higher rev makes the payload newer than the view shown. Without it the payload could be
    // refused as old and the spoiled entry would prove nothing.
    m.rev += 1;
    p = match_payload(m, o.net->clock);
    f(*p.find("game"));
    o.net->deliver(p);
    EXPECT_EQ(d.screen.table.shown.rev, m.rev - 1);
    d.render();
  }
}

TEST(OnlineUpdate, AFreshDealAnimatesAtOnePaceAndAMatchUnderWayShowsAtOnce) {
  struct Case {
    bool setup, fast, reduced;
    // A fresh deal takes 0.8 s with or without the fast setting and no time with reduced motion; a
    // match past its set-up does not animate at all.
    double motion;
  } cases[] = {{true, false, false, 0.8},
               {true, true, false, 0.8},
               {true, false, true, 0},
               {false, false, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.setup << c.fast << c.reduced);
    auto o = online_driver();
    UiDriver& d = *o.d;
    // The settings must be in place before enter_match, because the animation is chosen when the
    // first payload of the match arrives.
    d.settings().fast = c.fast;
    d.settings().reduced = c.reduced;
    d.sounds.clear();
    enter_match(d, online_match(3, c.setup));
    EXPECT_NEAR(d.screen.session->motion, c.motion, 1e-9);
    EXPECT_NEAR(d.screen.session->duration, c.motion, 1e-9);
    EXPECT_EQ(d.screen.table.shown.phase, c.setup ? Phase::setup : Phase::turn);
    d.step();
    // The shuffle is heard for a fresh deal even when reduced motion leaves out the animation.
    EXPECT_EQ(d.played("shuffle"), c.setup ? 1 : 0);
  }
}

TEST(OnlineUpdate, OnlyANewerViewOfTheMatchShownIsTaken) {
  struct Case {
    const char* name;
    std::string id;
    int rev_step;
    bool taken;
  } cases[] = {{"the same view again", "m-online", 0, false},
               {"an older view", "m-online", -1, false},
               {"another match", "m-other", 1, false},
               {"the next view", "m-online", 1, true},
               {"a later view", "m-online", 5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto o = online_driver();
    UiDriver& d = *o.d;
    game_core::MatchState m = online_match(3);
    enter_match(d, m);
    const std::int64_t rev = d.screen.table.shown.rev;
    const double deadline = static_cast<online::Remote&>(*d.screen.session).deadline;
    game_core::MatchState next = m;
    next.id = game_core::MatchId(c.id);
    next.rev = rev + c.rev_step;
    o.net->deliver(match_payload(next, o.net->clock, 12));
    EXPECT_EQ(d.screen.table.shown.rev, c.taken ? next.rev : rev);
    // The match was entered with 30 s left and this payload gives 12, so the deadline changes only
    // if the payload was taken; a refused one must not touch the countdown.
    EXPECT_EQ(static_cast<online::Remote&>(*d.screen.session).deadline != deadline, c.taken);
    EXPECT_EQ(d.screen.table.shown.id.str(), "m-online");
  }
}

TEST(OnlineUpdate, AFinishedMatchAlreadyShownIsNotShownAgain) {
  auto o = online_driver();
  UiDriver& d = *o.d;
  game_core::MatchState m = finished_match(3, false);
  // This is the entry the shell writes when it shows a result, so the match counts as already seen
  // before its payload arrives.
  d.screen.storage->write(persistence::LAST_ONLINE, value::Value(m.id.str()));
  d.screen.action({Act::online});
  o.net->first_read();
  o.net->deliver(match_payload(m, o.net->clock, 0));
  d.render();
  EXPECT_FALSE(d.screen.table.remote());
  EXPECT_EQ(d.screen.screen, "home");
  EXPECT_EQ(d.screen.modal, "online");
  // The finished match is also cleared from the client, leaving an empty map as when there is no
  // room.
  EXPECT_EQ(o.net->current().size(), 0u);
  // The panel offers hosting and joining again.
  EXPECT_TRUE(d.visible("create"));
}

TEST(OnlineUpdate, AFinishedViewClosesThePanelsAndTheResultFollowsItsAnimation) {
  auto o = online_driver();
  UiDriver& d = *o.d;
  enter_match(d, online_match(3));
  d.screen.action({Act::pause});
  // Settings opens on top of pause, so the finished view has to close the panel in front and empty
  // the stack behind it.
  d.screen.action({Act::settings});
  game_core::MatchState end = finished_match(3, true);
  // The final view needs the id of the match shown and a higher rev, or it would be refused like a
  // stale one.
  end.id = d.screen.table.shown.id;
  end.rev = d.screen.table.shown.rev + 3;
  game_core::Event last{
      .type = game_core::EventType::play, .seat = 1, .source = game_core::Zone::hand};
  // The event plays the last card of the final pile, so the animation agrees with the table it
  // ends on; 8 stands in when the pile is empty.
  last.cards.push_back(end.pile.empty() ? 8 : end.pile.back());
  game_core::Events events;
  events.push_back(last);
  o.net->deliver(match_payload(end, o.net->clock, 0, events, false, ""));
  EXPECT_EQ(d.screen.modal, "");
  EXPECT_TRUE(d.screen.modal_stack.empty());
  EXPECT_FALSE(d.screen.session->paused);
  ASSERT_GT(d.screen.session->motion, 0);
  d.step();
  EXPECT_EQ(d.screen.screen, "game");  // the last move plays out first
  d.settle();
  // The result screen comes with a frame after the animation has ended, hence one more step after
  // settle.
  d.step();
  EXPECT_EQ(d.screen.screen, "result");
  EXPECT_EQ(d.screen.storage->read(persistence::LAST_ONLINE, value::Value("")),
            value::Value(end.id.str()));
  // Showing the result ends the watch, while its id is kept in storage so that the same match does
  // not open again.
  EXPECT_FALSE(o.net->watching());
  EXPECT_TRUE(d.shows("Unranked match"));
  // Going home puts an empty local match in place and forgets the room's names.
  d.screen.action({Act::home});
  EXPECT_FALSE(d.screen.table.remote());
  EXPECT_TRUE(d.screen.kit.lang.names.empty());
}

TEST(OnlineUpdate, AnotherSeatLockingItsTableKeepsTheSetUpWithoutAnimation) {
  auto o = online_driver();
  UiDriver& d = *o.d;
  game_core::MatchState m = online_match(3, true);
  enter_match(d, m);
  // The deal's animation has to end first, so that the next payload meets a table at rest.
  d.settle();
  auto c = game_session::next_command(m);  // a bot seat's set-up
  ASSERT_TRUE(c);
  ASSERT_TRUE(game_core::apply_in_place(m, *c).empty());
  // One seat has locked its table and others have not, so the match must still be in set-up for
  // this case to mean anything.
  ASSERT_EQ(m.phase, Phase::setup);
  game_core::Events events;
  events.push_back(game_core::Event{.type = game_core::EventType::setup, .seat = c->actor});
  o.net->deliver(match_payload(m, o.net->clock, 20, events));
  EXPECT_EQ(d.screen.table.shown.rev, m.rev);
  EXPECT_EQ(d.screen.table.shown.phase, Phase::setup);
}

// ---- The shell's frame on an online table ---------------------------------------------

TEST(OnlineFrames, AnIdleOnlineTableRedrawsFiveTimesASecondAndNoMore) {
  auto o = online_driver();
  UiDriver& d = *o.d;
  d.settings().music = false;  // a fading loop keeps frames coming of its own
  enter_match(d, online_match(3));
  d.settle();
  // The extra half second lets whatever still moves after the deal come to rest before redraws are
  // counted.
  d.run(0.5);
  EXPECT_FALSE(d.screen.live());
  EXPECT_LE(d.screen.wake_in(), 0.2);
  const int before = d.redraws;
  d.run(2.0);
  // Five redraws a second for 2 seconds make 10; one more or less is allowed for where the first
  // and last fall.
  EXPECT_GE(d.redraws - before, 9);
  EXPECT_LE(d.redraws - before, 11);
  // A panel over the table stops the timed redraw; the client's own timing remains.
  d.screen.action({Act::pause});
  EXPECT_EQ(d.screen.wake_in(), presentation::Main::NOTHING_DUE);
}

}  // namespace
}  // namespace ui_test
