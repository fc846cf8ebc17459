// The table through the screen object: taps and drags, what the piles and buttons show, the
// feedback texts, and the shell's screen flow. Every test acts through pointer input or the
// router, and reads what was drawn.
#include <algorithm>

#include "rules/v1.hpp"
#include "table_support.hpp"
#include "timing/timing.hpp"
#include "ui_driver.hpp"

namespace ui_test {
namespace {

TEST(TablePointer, FourteenUnitsIsATapFifteenIsADrag) {
  UiDriver d;
  show(d, craft({.hand = {FIVE_S, NINE_S, KING_S}, .pile = {SIX_S}, .limit = 6}));
  auto p = *d.spot(card(NINE_S));
  d.press(p);
  d.move(p + Vec2{14, 0});
  d.release(p + Vec2{14, 0});
  EXPECT_EQ(d.screen.table.chosen, std::vector<int>{NINE_S});
  d.render();
  p = *d.spot(card(KING_S));
  d.press(p);
  d.move(p + Vec2{15, 0});
  d.release(p + Vec2{15, 0});
  EXPECT_EQ(d.screen.table.chosen, std::vector<int>{NINE_S}) << "a drag runs no tap";
  EXPECT_GT(d.screen.table.swipe.settling, 0) << "the dragged card glides back";
}

TEST(TablePointer, ControlsRunOnlyWhenReleasedWhereTheyWerePressed) {
  UiDriver d;
  show(d, craft({.hand = {FIVE_S, NINE_S}, .pile = {SIX_S}, .limit = 6}));
  auto pause = *d.spot("pause");
  d.press(pause);
  d.move(pause + Vec2{300, 300});
  d.move(pause);
  d.release(pause);
  EXPECT_EQ(d.screen.modal, "pause");
  d.key("escape");
  EXPECT_EQ(d.screen.modal, "");
  d.render();
  d.press(pause);
  d.release(pause + Vec2{300, 300});
  EXPECT_EQ(d.screen.modal, "");
}

TEST(TablePointer, ThrowNeedsAHundredAndFiveUnitsUp) {
  UiDriver d;
  show(d, craft({.hand = {FIVE_S, NINE_S, KING_S}, .pile = {SIX_S}, .limit = 6}));
  const auto rev = d.screen.table.shown.rev;
  ASSERT_TRUE(d.drag(card(NINE_S), {0, -100}));
  EXPECT_EQ(d.screen.table.shown.rev, rev);
  EXPECT_GT(d.screen.table.swipe.settling, 0);
  d.run(0.3);
  d.sounds.clear();
  ASSERT_TRUE(d.drag(card(NINE_S), {0, -110}));
  EXPECT_EQ(d.screen.table.shown.rev, rev + 1);
  EXPECT_EQ(d.screen.table.shown.pile.back(), NINE_S);
  EXPECT_FALSE(d.screen.table.swipe.active()) << "a throw skips the glide back";
  EXPECT_EQ(d.played("swish"), 1);
  // The thrown card starts its flight where it was let go, not from the hand.
  ASSERT_TRUE(d.screen.table.release_positions.count(NINE_S));
  EXPECT_LT(d.screen.table.release_positions[NINE_S].y, 600);
}

TEST(TablePointer, IllegalCardNeverTargetsThePileAndExplainsWhy) {
  UiDriver d;
  show(d, craft({.hand = {FIVE_S, KING_S}, .pile = {QUEEN_S}, .limit = 12}));
  const auto rev = d.screen.table.shown.rev;
  auto p = *d.spot(card(FIVE_S));
  d.press(p);
  for (int i = 1; i <= 6; ++i) d.move(p + Vec2{0, -50.0 * i});
  EXPECT_EQ(d.screen.table.swipe.target, -1);
  EXPECT_FALSE(d.shows("Swipe up")) << "no drop zone for cards that may not be played";
  d.sounds.clear();
  d.release(p + Vec2{0, -300});
  EXPECT_EQ(d.screen.table.shown.rev, rev);
  EXPECT_EQ(d.played("deny"), 1);
  d.render();
  // The toast says more than the banner under the pile, as a tap on the card does.
  EXPECT_TRUE(d.shows("Q or higher • 2, 3 and 10 always work"));
  EXPECT_GT(d.screen.toast_time, 0);
}

TEST(TablePointer, SidewaysDragScrollsAPagedHandTwoCardsPerHundredTwenty) {
  UiDriver d;
  std::vector<int> hand = {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40};  // 11 cards: paged
  show(d, craft({.hand = hand, .pile = {17}, .limit = 6}));
  EXPECT_TRUE(d.shows("1 – 8   /   11"));
  d.drag(card(24), {-120, 0}, 12);
  EXPECT_EQ(d.screen.table.scroll, 2);
  d.render();
  d.drag(card(36), {120, 0}, 12);
  EXPECT_EQ(d.screen.table.scroll, 0);
  d.render();
  d.drag(card(24), {-50, 0}, 5);
  EXPECT_EQ(d.screen.table.scroll, 0);
  // The scroll buttons move three cards, and the layout pulls a step past the end back.
  ASSERT_TRUE(d.tap("scroll/1"));
  EXPECT_EQ(d.screen.table.scroll, 3);
  EXPECT_FALSE(d.visible("scroll/1")) << "disabled on the last page";
  d.screen.action({presentation::Act::scroll, 1});
  d.render();
  EXPECT_EQ(d.screen.table.scroll, 3);
  EXPECT_TRUE(d.shows("4 – 11   /   11"));
  // The wheel moves one card per notch.
  d.send(Input::Type::wheel, {720, 600}, 1);
  d.render();
  EXPECT_EQ(d.screen.table.scroll, 2);
}

TEST(TablePointer, RightHandCardWinsWhereCardsOverlap) {
  UiDriver d;
  show(d, craft({.hand = {FIVE_S, NINE_S, KING_S, 1, 2, 3, 5, 6}, .pile = {SIX_S}, .limit = 6}));
  auto layout = d.screen.table.hand_layout();
  ASSERT_GE(layout.cards.size(), 2u);
  const auto& a = layout.cards[0];
  const auto& b = layout.cards[1];
  ASSERT_LT(b.x - a.x, 148) << "neighbouring cards overlap";
  const Vec2 between{(a.x + b.x) / 2 + 5, 700};
  EXPECT_EQ(presentation::to_string(d.screen.locate(between)), card(b.id));
}

TEST(TablePointer, PressIsDroppedWhenTheMatchMovesOn) {
  UiDriver d;
  show(d, craft({.hand = {FIVE_S, NINE_S}, .pile = {SIX_S}, .limit = 6, .actor = 1}));
  const auto rev = d.screen.table.shown.rev;
  auto pile = *d.spot("pile");
  d.press(pile);
  for (int i = 0; i < 200 && d.screen.table.shown.rev == rev; ++i) d.step();
  ASSERT_NE(d.screen.table.shown.rev, rev) << "the bot moved";
  d.release(pile);
  EXPECT_EQ(d.screen.modal, "");
  EXPECT_FALSE(d.screen.kit.pressed);
}

TEST(TablePointer, CardPressDuringAnAnimationIsIgnored) {
  UiDriver d;
  show(d, craft({.hand = {FIVE_S, NINE_S, KING_S}, .pile = {SIX_S}, .limit = 6}));
  ASSERT_TRUE(d.tap(card(NINE_S)));
  ASSERT_TRUE(d.tap("play"));
  ASSERT_GT(d.screen.table.motion(), 0);
  d.sounds.clear();
  auto p = *d.spot(card(KING_S));
  d.press(p);
  EXPECT_FALSE(d.screen.kit.pressed);
  EXPECT_EQ(d.played("tick"), 0) << "no tap sound";
  d.release(p);
  EXPECT_TRUE(d.screen.table.chosen.empty());
}

TEST(TablePiles, ShowThePreviousPileUntilTheCardsLand) {
  UiDriver d;
  show(d, craft({.hand = {FIVE_S, NINE_S, KING_S}, .pile = {SIX_S}, .limit = 6}));
  EXPECT_TRUE(d.shows("PILE  1"));
  ASSERT_TRUE(d.tap(card(NINE_S)));
  ASSERT_TRUE(d.tap("play"));
  d.render();
  EXPECT_TRUE(d.shows("PILE  1"));
  d.step(0.2);  // the flight lasts 0.23 s
  EXPECT_TRUE(d.shows("PILE  1"));
  d.step(0.05);
  EXPECT_TRUE(d.shows("PILE  2"));
}

// The session's animation clock, the table's flight and the sound's landing all come from the
// one timing source: the pile changes when the played card lands, and the landing is heard
// just before, at normal speed and with fast play.
TEST(TablePiles, ThePileChangesAsTheLandingIsHeard) {
  constexpr double STEP = 1.0 / 240;
  constexpr double LEAD = 0.035;  // the landing is heard this much before the impact, at any pace
  for (const bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast play" : "normal speed");
    UiDriver d;
    d.settings().fast = fast;
    show(d, craft({.hand = {FIVE_S, NINE_S, KING_S}, .pile = {SIX_S}, .limit = 6}));
    ASSERT_TRUE(d.tap(card(NINE_S)));
    ASSERT_TRUE(d.tap("play"));
    const timing::Pace pace{fast, false};
    EXPECT_DOUBLE_EQ(d.screen.table.duration(),
                     timing::move_seconds(d.screen.session->events, pace));
    const double impact = timing::PLAY * (fast ? timing::FAST : 1.0);
    d.sounds.clear();
    double landed = -1, heard = -1;
    for (double t = STEP; t < 1 && landed < 0; t += STEP) {
      d.step(STEP);
      if (heard < 0 && std::any_of(d.sounds.begin(), d.sounds.end(),
                                   [](const std::string& c) { return c.rfind("land", 0) == 0; }))
        heard = t;
      if (d.shows("PILE  2")) landed = t;
    }
    EXPECT_NEAR(landed, impact, 1.5 * STEP);
    EXPECT_NEAR(heard, impact - LEAD, 1.5 * STEP);
  }
}

TEST(TablePiles, ReducedMotionShowsTheNewPileAtOnce) {
  UiDriver d;
  d.settings().reduced = true;
  show(d, craft({.hand = {FIVE_S, NINE_S, KING_S}, .pile = {SIX_S}, .limit = 6}));
  ASSERT_TRUE(d.tap(card(NINE_S)));
  ASSERT_TRUE(d.tap("play"));
  d.render();
  EXPECT_TRUE(d.shows("PILE  2"));
}

struct FeedbackCase {
  const char* name;
  Deal deal;
  std::vector<std::string> taps;
  bool hebrew;
  std::string text;
};

TEST(TableFeedback, EventsOfAMoveSetTheBanner) {
  const FeedbackCase cases[] = {
      // With a jump-in window open the turn waits, so the eights' own text stays.
      {"two eights",
       {.hand = {EIGHT_S, EIGHT_H, KING_S}, .pile = {SIX_S}, .limit = 6, .israeli = true},
       {card(EIGHT_S), card(EIGHT_H), "play"},
       false,
       "Skip ×2"},
      {"two eights he",
       {.hand = {EIGHT_S, EIGHT_H, KING_S}, .pile = {SIX_S}, .limit = 6, .israeli = true},
       {card(EIGHT_S), card(EIGHT_H), "play"},
       true,
       "דילוג ×2"},
      // Without one the skips follow in the same move, and the last text wins.
      {"two eights classic",
       {.hand = {EIGHT_S, EIGHT_H, KING_S}, .pile = {SIX_S}, .limit = 6},
       {card(EIGHT_S), card(EIGHT_H), "play"},
       false,
       "Skipped • Leo"},
      {"burn",
       {.hand = {TEN_S, KING_S}, .pile = {SIX_S}, .limit = 6},
       {card(TEN_S), "play"},
       false,
       "Pile burned!"},
      {"take",
       {.hand = {FIVE_S}, .pile = {SIX_S, QUEEN_S}, .limit = 12},
       {"take"},
       false,
       "You took 2"},
      {"reset",
       {.hand = {0, KING_S}, .pile = {SIX_S}, .limit = 6},
       {card(0), "play"},
       false,
       "Reset"},
  };
  for (const auto& c : cases) {
    UiDriver d;
    d.settings().language = c.hebrew ? "he" : "en";
    d.screen.kit.lang.hebrew = c.hebrew;
    show(d, craft(c.deal));
    for (const auto& id : c.taps) ASSERT_TRUE(d.tap(id)) << c.name << " " << id;
    EXPECT_EQ(d.screen.table.feedback, c.text) << c.name;
    EXPECT_DOUBLE_EQ(d.screen.table.feedback_time, 1.55) << c.name;
    d.render();
    EXPECT_TRUE(d.shows(c.text)) << c.name;
  }
}

TEST(TableFeedback, APlayWithoutTextRemovesTheLastBanner) {
  UiDriver d;
  show(d, craft({.hand = {EIGHT_S, NINE_S, KING_S}, .pile = {SIX_S}, .limit = 6}));
  d.screen.table.feedback = "Pile burned!";
  d.screen.table.feedback_time = 1;
  ASSERT_TRUE(d.tap(card(NINE_S)));
  ASSERT_TRUE(d.tap("play"));
  EXPECT_LE(d.screen.table.feedback_time, 0);
}

TEST(TableControls, PlayLabelCountsBridgedFaceUpCards) {
  UiDriver d;
  show(d, craft({.hand = {FIVE_S, FIVE_H}, .up = {KING_S, FIVE_D, -1}, .pile = {}, .stock = 0}));
  ASSERT_TRUE(d.tap(card(FIVE_S)));
  ASSERT_TRUE(d.tap(card(FIVE_H)));
  EXPECT_TRUE(d.shows("Play 2"));
  EXPECT_TRUE(d.shows("Add matching table cards"));
  EXPECT_TRUE(d.shows("+"));
  ASSERT_TRUE(d.tap("table/1"));
  EXPECT_EQ(d.screen.table.bridge, std::vector<int>{FIVE_D});
  EXPECT_TRUE(d.shows("Play 3"));
  ASSERT_TRUE(d.tap("play"));
  const auto& pile = d.screen.table.shown.pile;
  EXPECT_EQ(pile.size(), 3u);
  EXPECT_EQ(d.screen.table.shown.players[0].up[1], -1);
  // Tapping a place of another rank opens the player's own table instead.
}

TEST(TableControls, BlockedHandTurnsTakeGoldAndSaysSo) {
  UiDriver d;
  show(d, craft({.hand = {FIVE_S, SIX_S}, .pile = {QUEEN_S}, .limit = 12}));
  EXPECT_TRUE(d.shows("No play • Take the pile"));
  bool gold_take = false;
  for (const auto* p : d.canvas.of_kind(platform::PrimKind::Box))
    if (p->color == presentation::GOLD && std::abs(p->rect.cx() - (d.screen.kit.w - 190)) < 1 &&
        std::abs(p->rect.cy() - 604) < 1)
      gold_take = true;
  EXPECT_TRUE(gold_take);
}

TEST(TableControls, UnplayableTapShowsTheRequirementAndKeepsTheSelection) {
  UiDriver d;
  show(d, craft({.hand = {FIVE_S, KING_S}, .pile = {QUEEN_S}, .limit = 12}));
  ASSERT_TRUE(d.tap(card(KING_S)));
  ASSERT_TRUE(d.tap(card(FIVE_S)));
  EXPECT_EQ(d.screen.table.chosen, std::vector<int>{KING_S});
  EXPECT_EQ(d.screen.toast, "Q or higher • 2, 3 and 10 always work");
  EXPECT_EQ(d.played("deny"), 1);
  // Any later action clears the toast.
  ASSERT_TRUE(d.tap("pause"));
  EXPECT_LE(d.screen.toast_time, 0);
}

TEST(TableControls, TableCardsPlayOneAtATimeOnceTheHandIsEmpty) {
  UiDriver d;
  show(d, craft({.hand = {}, .up = {KING_S, -1, NINE_S}, .pile = {SIX_S}, .limit = 6, .stock = 0}));
  EXPECT_TRUE(d.shows("Table cards"));
  EXPECT_FALSE(d.visible("table/1")) << "an empty place records no region";
  ASSERT_TRUE(d.tap("table/2"));
  EXPECT_EQ(d.screen.table.slot, 2);
  ASSERT_TRUE(d.tap("table/2"));
  EXPECT_EQ(d.screen.table.slot, -1) << "a second tap unchooses";
  ASSERT_TRUE(d.tap("table/0"));
  ASSERT_TRUE(d.tap("play"));
  EXPECT_EQ(d.screen.table.shown.pile.back(), KING_S);
}

// ---- Screen flow -------------------------------------------------------------------------

// ---- Hebrew lines --------------------------------------------------------------------------

// The recorded text primitive with exactly this text; null when it was not drawn.
const platform::Prim* drawn(const UiDriver& d, std::string_view text) {
  for (const auto* p : d.canvas.of_kind(platform::PrimKind::Text))
    if (p->text == text) return p;
  return nullptr;
}

struct LineCase {
  bool hebrew;
  int limit;
  std::string banner;  // the requirement under the pile
  bool tap_locked;     // also tap a card that may not be played, for the toast
};

TEST(TableLines, TheRankOfARequirementIsReadFirstInEitherLanguage) {
  const LineCase cases[] = {
      {true, 12, "Q ומעלה", true},  // opens with a Latin rank: still from the right
      {true, -7, "7 ומטה", false},  // opens with a digit
      {true, 0, "כל קלף", false},   // Hebrew only
      {false, 12, "Q or higher", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.banner);
    UiDriver d;
    if (c.hebrew) {
      ASSERT_TRUE(d.tap("language"));
    }
    show(d, craft({.hand = {FIVE_S, KING_S}, .pile = {QUEEN_S}, .limit = c.limit}));
    std::vector<std::string> lines = {c.banner};
    if (c.tap_locked) {
      ASSERT_TRUE(d.tap(card(FIVE_S)));
      lines.push_back(d.screen.toast);
      EXPECT_EQ(d.screen.toast.rfind(c.banner, 0), 0u) << d.screen.toast;
    }
    for (const auto& line : lines) {
      const platform::Prim* p = drawn(d, line);
      ASSERT_NE(p, nullptr) << line;
      const auto order = d.canvas.glyph_order(*p);
      ASSERT_FALSE(order.empty());
      // The first character of the line stands at the end the language is read from.
      EXPECT_EQ(c.hebrew ? order.back() : order.front(), 0u) << line;
    }
  }
}

// ---- jump-in windows with fast play -------------------------------------------------------

// A three-seat "israeli-v1" table on which the player plays a 9 on an 8. Nobody else can
// hold three 9s, so the "complete" window that opens can take no bid from anyone.
MatchState nine_on_eight() {
  return craft({.hand = {NINE_S, FIVE_S, SIX_S}, .pile = {EIGHT_S}, .limit = 8, .israeli = true});
}

// Plays the 9 and runs its animation out; the frames from then until the window closed.
int frames_until_closed(UiDriver& d) {
  EXPECT_TRUE(d.tap(card(NINE_S)));
  EXPECT_TRUE(d.tap("play"));
  EXPECT_EQ(d.screen.table.shown.phase, Phase::interrupt);
  d.settle();
  int frames = 0;
  while (d.screen.table.shown.phase == Phase::interrupt && frames < 600) {
    d.step();
    ++frames;
  }
  return frames;
}

TEST(TableJumpIn, FastPlayEndsAWindowThePlayerCannotAnswerAtOnceWithTheSameOutcome) {
  UiDriver slow;
  show(slow, nine_on_eight());
  const int slow_frames = frames_until_closed(slow);
  EXPECT_GE(slow_frames, 89);  // the whole 1500 ms at 60 frames a second

  UiDriver fast;
  fast.settings().fast = true;
  show(fast, nine_on_eight());
  EXPECT_EQ(frames_until_closed(fast), 1);
  // Closed just as at the deadline: the same view, events and saved match.
  EXPECT_EQ(fast.screen.table.shown, slow.screen.table.shown);
  EXPECT_EQ(fast.screen.session->events, slow.screen.session->events);
  EXPECT_EQ(fast.saved_view(), slow.saved_view());
  EXPECT_EQ(fast.screen.table.shown.actor, 1);
  EXPECT_TRUE(fast.shows("Maya's turn"));
}

// Seat 1 played three 9s; the player holds the fourth and may complete four of a kind.
MatchState fourth_nine_for_the_player() {
  MatchState s = craft({.hand = {NINE_S, FIVE_S, SIX_S},
                        .pile = {EIGHT_S, 29, 30, 31},
                        .limit = 9,
                        .actor = 1,
                        .israeli = true});
  s.phase = Phase::interrupt;
  s.pending = game_core::Pending{.anchor = 1, .rank = 9, .count = 3};
  s.window = game_core::Window{.id = s.rev, .type = game_core::WindowType::complete, .rank = 9};
  return s;
}

TEST(TableJumpIn, FastPlayKeepsAWindowOpenWhileThePlayerCanStillJumpIn) {
  UiDriver d;
  d.settings().fast = true;
  show(d, fourth_nine_for_the_player());
  ASSERT_TRUE(d.screen.table.can_jump());
  const double left = d.screen.session->remaining;
  EXPECT_GT(left, 0);
  d.run(left / 1000 - 0.1);
  EXPECT_EQ(d.screen.table.shown.phase, Phase::interrupt);
  EXPECT_TRUE(d.shows("Jump in!"));
  // Once the player has jumped in nothing can change any more: the next frame closes it.
  ASSERT_TRUE(d.tap("play"));
  EXPECT_TRUE(d.screen.table.shown.window->submitted);
  d.step();
  EXPECT_NE(d.screen.table.shown.phase == Phase::interrupt ? d.screen.table.shown.window->id : -1,
            fourth_nine_for_the_player().window->id);
  const auto& events = d.screen.session->events;
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].type, game_core::EventType::play);
  EXPECT_EQ(events[0].seat, 0);
  EXPECT_EQ(events[0].source, game_core::Zone::complete);
}

TEST(ScreenFlow, SaveFailureBannerStaysOverPanels) {
  UiDriver d;
  d.screen.storage->write_error = true;
  d.screen.action({presentation::Act::settings});
  d.render();
  EXPECT_TRUE(d.shows("Save failed • Check device storage"));
}

TEST(ScreenFlow, StillTableRequestsNoRedraw) {
  UiDriver d;
  show(d, craft({.hand = {FIVE_S, NINE_S}, .pile = {SIX_S}, .limit = 6}));
  d.run(0.5);  // let any banner or music fade settle
  const int before = d.redraws;
  d.run(2);
  EXPECT_EQ(d.redraws, before);
  EXPECT_FALSE(d.screen.live());
}

TEST(Router, ActionsAndTheirTextFormRoundTrip) {
  using presentation::Act;
  using presentation::Action;
  struct {
    const char* text;
    Action action;
  } cases[] = {{"card/12", {Act::card, 12}},        {"scroll/-1", {Act::scroll, -1}},
               {"scroll/1", {Act::scroll, 1}},      {"toggle/sound", {Act::toggle, 0}},
               {"toggle/gentle", {Act::toggle, 7}}, {"digit/erase", {Act::digit, -1}},
               {"digit/7", {Act::digit, 7}},        {"play", {Act::play}},
               {"continue", {Act::next_lesson}},    {"digit/join", {Act::digit, -2}},
               {"page/-1", {Act::page, -1}},        {"rule/1", {Act::rule, 1}}};
  for (const auto& c : cases) {
    EXPECT_EQ(presentation::to_string(c.action), c.text);
    EXPECT_EQ(presentation::parse_action(c.text), c.action) << c.text;
  }
  // Texts that name no action: an unknown name, a missing or surplus argument, a setting that
  // is no switch, trailing junk.
  for (const char* bad : {"nosuch/-1", "card", "play/3", "toggle/language", "card/1x", ""})
    EXPECT_FALSE(presentation::parse_action(bad).has_value()) << bad;
}

}  // namespace
}  // namespace ui_test
