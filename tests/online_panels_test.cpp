// The online panels through taps and keys: the account, the code keypad and the keyboard,
// the room, the leaderboard's pages and own row, the status banners, forfeiting, and the
// online result.
#include <functional>

#include "keys_driver.hpp"
#include "online/remote.hpp"
#include "online_screen_support.hpp"
#include "presentation/online_screens.hpp"
#include "results_support.hpp"

namespace ui_test {
namespace {

using presentation::Act;
using presentation::AQUA;
using presentation::CORAL;
using presentation::GOLD;
using presentation::GREEN;
using presentation::PAPER;

// The colour of the first drawn text that reads exactly `text`; nullopt when none.
std::optional<platform::Color> ink(const UiDriver& d, std::string_view text) {
  // The scan follows drawing order and compares whole strings, so a line that has changed, such as
  // a countdown one second further on, yields nullopt. Comparing that with a colour then fails the
  // test, which lets ink check the wording and the colour at once.
  for (const auto& p : d.canvas.prims())
    if (p.kind == platform::PrimKind::Text && p.text == text) return p.color;
  return std::nullopt;
}

// The code field as drawn: its six places, read left to right.
std::string code_field(const UiDriver& d) {
  // The digits are told from other text only by being gold and of size 44. They are joined in
  // drawing order and not sorted by position, so a change of the field's size, colour or drawing
  // order breaks this helper.
  std::string out;
  for (const auto& p : d.canvas.prims())
    if (p.kind == platform::PrimKind::Text && p.color == GOLD && p.size == 44) out += p.text;
  return out;
}

TEST(NetworkMessage, EveryStateHasItsTextAndErrorsTurnTheLinesCoral) {
  // The flag read says whether a first seat read has come in. The rows fix the precedence: an
  // error with a text of its own wins, then a pending request, then connecting, which is either a
  // busy client or a watch without a read.
  struct Case {
    std::string error;
    bool pending, busy, watching, read;
    const char *en, *he;
  } cases[] = {
      {"network", false, false, true, true, "Check your internet connection",
       "בדקו את החיבור לאינטרנט"},
      {"storage", false, false, false, false, "Session could not be saved",
       "לא ניתן לשמור את החיבור"},
      {"login", false, false, false, false, "Sign-in failed. Try again.", "הכניסה נכשלה. נסו שוב."},
      {"browser", true, false, false, false, "Sign-in failed. Try again.",
       "הכניסה נכשלה. נסו שוב."},
      {"missing", false, false, true, true, "Room not found. Check the code.",
       "החדר לא נמצא. בדקו את הקוד."},
      {"full", false, false, true, true, "This room is full or playing",
       "החדר מלא או שכבר התחיל משחק"},
      {"server", false, false, true, true, "Server unavailable. Try again.",
       "השרת לא זמין. נסו שוב."},
      {"move", false, false, true, true, "Move not accepted. Try again.",
       "הפעולה לא התקבלה. נסו שוב."},
      {"late", false, false, true, true, "Move not accepted. Try again.",
       "הפעולה לא התקבלה. נסו שוב."},
      {"retry", false, false, true, true, "Move not accepted. Try again.",
       "הפעולה לא התקבלה. נסו שוב."},
      {"safe", false, false, true, true, "Already safe", "כבר ניצלתם"},
      {"active", false, false, true, true, "You already have a room", "כבר יש לכם חדר"},
      // A code without a text of its own falls through to the client's state.
      {"bogus", true, false, true, true, "Sending…", "שולח…"},
      {"bogus", false, false, true, true, "", ""},
      {"", true, true, true, true, "Sending…", "שולח…"},
      {"", false, true, false, false, "Connecting…", "מתחבר…"},
      {"", false, false, true, false, "Connecting…", "מתחבר…"},
      {"", false, false, true, true, "", ""},
      {"", false, false, false, false, "", ""},
  };
  localization::Copy lang;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error + "/" + c.en);
    presentation::NetView v;
    v.error = c.error;
    v.pending = c.pending;
    v.busy = c.busy;
    v.watching = c.watching;
    // The cases differ only in whether this time is empty. An empty one while watching gives
    // "Connecting…", and a filled one gives no message.
    v.last_update = c.read ? "2026-12-30T18:00:00Z" : "";
    lang.hebrew = false;
    EXPECT_EQ(presentation::network_message(lang, v), c.en);
    lang.hebrew = true;
    EXPECT_EQ(presentation::network_message(lang, v), c.he);
    // The colour depends on the error code alone, not on the text. The bogus error with a pending
    // request therefore expects "Sending…" in coral, while the same words without an error are
    // aqua.
    EXPECT_EQ(presentation::message_color(v), c.error.empty() ? AQUA : CORAL);
  }
}

// ---- Account ------------------------------------------------------------------------------

TEST(AccountPanel, ABrowserSignInCanBeCancelledAndItsEndClosesThePanel) {
  auto o = online_driver();
  UiDriver& d = *o.d;
  // A stale error is planted before the panel opens, so the check after the tap can see it being
  // cleared.
  o.net->error_code = "login";
  ASSERT_TRUE(d.tap("account"));
  EXPECT_EQ(o.net->error_code, "");  // opening clears the last error
  EXPECT_TRUE(d.shows("Guest"));
  EXPECT_TRUE(d.shows("Sign in to play ranked games with friends."));
  ASSERT_TRUE(d.tap("google"));
  EXPECT_EQ(o.net->sign_ins, 1);
  EXPECT_TRUE(d.shows("Finish in your browser and return here."));
  EXPECT_FALSE(d.shows("Continue as guest"));
  ASSERT_TRUE(d.tap("close"));  // "Cancel"
  EXPECT_EQ(o.net->cancels, 1);
  EXPECT_EQ(d.screen.modal, "");

  // The second round goes through the same steps after a cancel, which shows that a cancelled
  // sign-in does not block the next one.
  ASSERT_TRUE(d.tap("account"));
  ASSERT_TRUE(d.tap("google"));
  // The fake client does not finish a sign-in by itself. Its flags are set to the finished state
  // first, because the callback below makes the screen act on them.
  o.net->in_browser = o.net->is_busy = false;
  o.net->is_google = true;
  d.sounds.clear();
  o.net->on_signed_in();
  d.step();
  EXPECT_EQ(d.screen.modal, "");
  // Any one of the three landing sounds may be picked, so the test adds their counts and expects
  // one in all. The sounds were cleared just before the callback, so earlier taps do not count.
  EXPECT_EQ(d.played("land1") + d.played("land2") + d.played("land3"), 1);
  EXPECT_TRUE(d.shows("Guest 4F2A1"));  // the home screen's account button names the alias
}

TEST(AccountPanel, SigningOutClosesThePanelAndTheHomeScreenOffersSignInAgain) {
  auto o = online_driver();
  UiDriver& d = *o.d;
  o.net->is_google = true;
  o.net->account_alias = "Ace 1B2C3";
  // The account was changed directly in the fake, without a tap, so the screen has to be drawn
  // again before its texts are checked.
  d.render();
  EXPECT_FALSE(d.shows("Sign in with Google"));
  ASSERT_TRUE(d.tap("account"));
  EXPECT_TRUE(d.shows("Only your alias appears in public rankings."));
  EXPECT_FALSE(d.visible("google"));
  ASSERT_TRUE(d.tap("signout"));
  EXPECT_EQ(o.net->forgets, 1);
  EXPECT_EQ(d.screen.modal, "");
  EXPECT_TRUE(d.shows("Sign in with Google"));
  // While busy the Google button is drawn but cannot be pressed.
  o.net->is_busy = true;
  ASSERT_TRUE(d.tap("account"));
  EXPECT_TRUE(d.shows("Sign in with Google"));
  // The two checks differ on purpose: shows looks for drawn text, while visible asks whether the
  // control can be pressed.
  EXPECT_FALSE(d.visible("google"));
}

// ---- The online panel --------------------------------------------------------------------

TEST(OnlinePanel, TheCodeIsTypedOnTheKeypadOrTheKeyboardAndJoinWaitsForAWholeCode) {
  auto o = online_driver();
  UiDriver& d = *o.d;
  ASSERT_TRUE(d.tap("online"));
  EXPECT_EQ(o.net->watches, 1);
  EXPECT_TRUE(d.shows("Connecting…"));
  EXPECT_EQ(code_field(d), "––––––");
  // Digits are accepted while the client is still connecting. Only sending has to wait for the
  // first read.
  for (const char* k : {"digit/4", "digit/8", "digit/2", "digit/9", "digit/1", "digit/3"})
    ASSERT_TRUE(d.tap(k)) << k;
  EXPECT_EQ(d.screen.join_code, "482913");
  ASSERT_TRUE(d.tap("digit/7"));  // a seventh digit is ignored
  EXPECT_EQ(d.screen.join_code, "482913");
  // Before the first seat read nothing can be sent, by tap or by key.
  EXPECT_FALSE(d.visible("digit/join"));
  EXPECT_FALSE(d.visible("create"));
  d.key("enter");
  // The action is handed straight to the screen, past the disabled key. This proves that the
  // handler itself holds the request back, and not just the drawing.
  d.screen.action({Act::digit, presentation::DIGIT_JOIN});
  EXPECT_TRUE(o.net->sent.empty());

  // From here the client has its first seat read, so from now on the code's length alone decides
  // whether a join goes out.
  o.net->first_read();
  d.render();
  EXPECT_FALSE(d.shows("Connecting…"));
  d.key("backspace");
  d.key("backspace");
  EXPECT_EQ(code_field(d), "4829––");
  EXPECT_FALSE(d.visible("digit/join"));
  d.key("enter");  // four digits: nothing goes out
  EXPECT_TRUE(o.net->sent.empty());
  d.key("x");  // not a digit: nothing
  // The keyboard and the keypad fill the same code: 4829 becomes 48290 by the key and 482900 by
  // the tap.
  d.key("0");
  ASSERT_TRUE(d.tap("digit/0"));
  EXPECT_EQ(d.screen.join_code, "482900");
  d.key("enter");
  ASSERT_EQ(o.net->sent.size(), 1u);
  EXPECT_EQ(o.net->sent[0].first, "join");
  EXPECT_EQ(value::to_json(o.net->sent[0].second), R"({"code":"482900"})");
  EXPECT_TRUE(d.shows("Sending…"));
  EXPECT_EQ(ink(d, "Sending…"), AQUA);
  // The server's refusal shows in the panel's bottom line.
  o.net->deliver(value::Value::map(), "missing");
  d.render();
  EXPECT_EQ(ink(d, "Room not found. Check the code."), CORAL);
  // The cancel key closes the panel and ends the watch.
  d.key("escape");
  EXPECT_EQ(d.screen.modal, "");
  EXPECT_FALSE(o.net->watching());
}

TEST(OnlinePanel, EnterJoinsWhileTypingAndActsOnTheFocusedControlWhileTheRingShows) {
  auto o = online_driver();
  UiDriver& d = *o.d;
  ASSERT_TRUE(d.tap("online"));
  o.net->first_read();
  for (const char* k : {"4", "8", "2", "9", "1", "3"}) d.key(k);
  KeyPlayer keys(d);
  // A whole code is already typed, so Enter could mean joining or pressing the focused button.
  // With the ring on "create", the button has to win.
  ASSERT_TRUE(keys.focus_to("create"));
  d.key("enter");
  ASSERT_EQ(o.net->sent.size(), 1u);
  EXPECT_EQ(o.net->sent[0].first, "create");
  // The empty answer ends the pending request. Without it the join further down would still be
  // waiting behind this one.
  o.net->deliver(value::Value::map());  // answered, with no room after all
  d.render();
  d.key("backspace");  // typing again puts the ring away
  d.key("7");
  d.key("enter");
  // Backspace turns 482913 into 48291 and the 7 makes it 482917. Enter now joins although "create"
  // was focused last, because typing took the ring away.
  ASSERT_EQ(o.net->sent.size(), 2u);
  EXPECT_EQ(value::to_json(o.net->sent[1].second), R"({"code":"482917"})");
}

TEST(OnlinePanel, TheRulesOfANewRoomStartFromTheMatchOptions) {
  for (bool jumps : {true, false}) {
    SCOPED_TRACE(jumps);
    auto o = online_driver();
    UiDriver& d = *o.d;
    // The option has to be set before the panel opens, since the panel takes its starting choice
    // from it.
    d.settings().jumps = jumps;
    ASSERT_TRUE(d.tap("online"));
    o.net->first_read();
    d.render();
    EXPECT_EQ(ink(d, "Israeli"), jumps ? presentation::DARK : PAPER);  // ink on a GOLD face
    // Each round picks the rule that was not preselected. With jumps on, Israeli is lit and rule/1
    // sends classic-v1; with jumps off, rule/0 sends israeli-v1. The payload therefore proves that
    // the tap counted and not just the default.
    ASSERT_TRUE(d.tap(jumps ? "rule/1" : "rule/0"));
    ASSERT_TRUE(d.tap("create"));
    ASSERT_EQ(o.net->sent.size(), 1u);
    EXPECT_EQ(value::to_json(o.net->sent[0].second),
              jumps ? R"({"rules":"classic-v1"})" : R"({"rules":"israeli-v1"})");
  }
}

TEST(RoomPanel, OnlyTheHostStartsAndOnlyWithASecondPlayer) {
  // start_drawn and start_enabled are separate because a host who is alone sees "Start Game" but
  // cannot press it, while a guest does not see it at all.
  struct Case {
    std::vector<std::string> names;
    bool host, start_drawn, start_enabled;
    const char* status;
  } cases[] = {
      {{"Guest 4F2A1"}, true, true, false, "Start with 2–4 players"},
      {{"Guest 4F2A1", "Ace 1B2C3"}, true, true, true, "Start with 2–4 players"},
      {{"Ace 1B2C3", "Guest 4F2A1"}, false, false, false, "Waiting for the host"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names.size());
    auto o = online_driver();
    UiDriver& d = *o.d;
    ASSERT_TRUE(d.tap("online"));
    o.net->deliver(room_payload(c.names, c.host, "classic-v1", false));
    d.render();
    EXPECT_TRUE(d.shows("482913"));
    EXPECT_TRUE(d.shows("Classic   •   Casual   •   " + std::to_string(c.names.size()) + " / 4"));
    EXPECT_EQ(d.shows("Start Game"), c.start_drawn);
    EXPECT_EQ(d.visible("deal"), c.start_enabled);
    EXPECT_TRUE(d.visible("exitroom"));
    EXPECT_EQ(ink(d, c.status), AQUA);
    // No case fills more than two of the four seats, so an open one has to be drawn in each.
    EXPECT_TRUE(d.shows("Open seat"));
    // Keys typed in the room are no code.
    d.key("5");
    EXPECT_EQ(d.screen.join_code, "");
    // The player's own seat has the green edge, the others a blue one.
    int green = 0;
    // The width of 424 picks out the seat rows, so a green edge on a box of another size is not
    // counted.
    for (const auto& p : d.canvas.prims())
      if (p.kind == platform::PrimKind::Box && p.style.edge == GREEN && p.rect.w == 424) ++green;
    EXPECT_EQ(green, 1);
    if (c.start_enabled) {
      ASSERT_TRUE(d.tap("deal"));
      EXPECT_EQ(o.net->sent.back().first, "start");
    } else {
      ASSERT_TRUE(d.tap("exitroom"));
      EXPECT_EQ(o.net->sent.back().first, "leave");
    }
    // A payload without a code turns the panel back into hosting and joining.
    o.net->deliver(value::Value::map());
    d.render();
    EXPECT_TRUE(d.visible("create"));
  }
}

// ---- Leaderboard -------------------------------------------------------------------------

value::Value rows(int n, int self_at) {
  // Builds n leaderboard rows in falling order of wins; a self_at of -1 marks no row as the
  // player's own. Row 2, for example, is "Ace 10002" with 98 wins of 120 and a streak of 2.
  value::Value out = value::Value::array();
  for (int i = 0; i < n; ++i)
    out.push(value::record({{"name", value::Value("Ace " + std::to_string(10000 + i))},
                            {"won", value::Value(100 - i)},
                            {"played", value::Value(120)},
                            {"streak", value::Value(i % 4)},
                            {"self", value::Value(i == self_at)}}));
  return out;
}

TEST(Leaderboard, FiftyRowsMakeEightPagesTheLastWithOneRow) {
  auto o = online_driver();
  UiDriver& d = *o.d;
  o.net->rows = rows(50, -1);
  ASSERT_TRUE(d.tap("leaders"));
  EXPECT_EQ(o.net->loads, 1);
  EXPECT_FALSE(d.visible("page/-1"));
  EXPECT_TRUE(d.shows("Top 50 by wins • Only ranked matches count"));
  // The pages hold seven rows each and are numbered from 0. Seven steps forward pass 49 rows and
  // reach page 7, where only row 49, "Ace 10049", is left.
  for (int page = 1; page <= 7; ++page) ASSERT_TRUE(d.tap("page/1")) << page;
  EXPECT_EQ(d.screen.page, 7);
  EXPECT_FALSE(d.visible("page/1"));
  EXPECT_TRUE(d.shows("Ace 10049"));
  EXPECT_FALSE(d.shows("Ace 10048"));
  // Refresh loads again from the first page.
  ASSERT_TRUE(d.tap("reload"));
  EXPECT_EQ(o.net->loads, 2);
  // The reload is pressed on the last page, so a page number that was kept would show here as 7.
  EXPECT_EQ(d.screen.page, 0);
  EXPECT_TRUE(d.shows("Ace 10000"));
  EXPECT_FALSE(d.visible("page/-1"));
}

TEST(Leaderboard, TheOwnRowIsGreenAndTheTopThreeNumbersGold) {
  // The two cases lie on either side of the top-three border. Row 2 is third, so its number stays
  // gold although the row is the player's own; row 3 is fourth, so its number takes the green of
  // the own row.
  struct Case {
    int self_at;
    platform::Color number;
  } cases[] = {{2, GOLD}, {3, GREEN}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.self_at);
    auto o = online_driver();
    UiDriver& d = *o.d;
    o.net->rows = rows(10, c.self_at);
    // The player's own standing reaches the client apart from the rows. Copying the marked row
    // keeps the summary line and the list in agreement.
    o.net->own = o.net->rows.as_array()[static_cast<std::size_t>(c.self_at)];
    ASSERT_TRUE(d.tap("leaders"));
    const std::string pos = std::to_string(c.self_at + 1);
    EXPECT_EQ(ink(d, pos), c.number);
    EXPECT_EQ(ink(d, "Ace " + std::to_string(10000 + c.self_at)), GREEN);
    EXPECT_EQ(ink(d, "Ace " + std::to_string(10000 + c.self_at + 1)), PAPER);
    // Only the fifth place can read "5" here, since the streaks stop at 3 and the wins do not fall
    // below 91.
    EXPECT_EQ(ink(d, "5"), PAPER);  // another seat's number outside the top three
    // For row 2 this reads 98 wins of 120 and a streak of 2, for row 3 it reads 97 and 3.
    EXPECT_TRUE(d.shows("Your wins  " + std::to_string(100 - c.self_at) + " / 120   •   Streak  " +
                        std::to_string(c.self_at % 4)));
  }
}

TEST(Leaderboard, WithNoRowsTheMessageTakesTheirPlace) {
  auto o = online_driver();
  UiDriver& d = *o.d;
  ASSERT_TRUE(d.tap("leaders"));
  EXPECT_TRUE(d.shows("Finish a ranked match to claim the first spot!"));
  o.net->is_busy = true;
  d.render();
  // In place of the rows the message is drawn in the plain text colour, not in the aqua of the
  // status lines.
  EXPECT_EQ(ink(d, "Connecting…"), PAPER);
  EXPECT_FALSE(d.visible("reload"));
  EXPECT_FALSE(d.visible("page/1"));
}

// ---- Over an online match ------------------------------------------------------------------

TEST(OnlineStatus, TheCountdownTurnsCoralAtTenSecondsAndStopsAtZero) {
  auto o = online_driver();
  UiDriver& d = *o.d;
  enter_match(d, online_match(3), 11);
  d.settle();
  d.step();
  EXPECT_EQ(ink(d, "482913   •   11s"), AQUA);
  // Seconds are rounded up, so 9.7 s left still reads 10s, and the label is coral from that number
  // on.
  d.run(1.3);  // the table redraws every 0.2 s
  EXPECT_EQ(ink(d, "482913   •   10s"), CORAL);
  // This runs well past the deadline, so the label has to stay at 0s and not go negative.
  d.run(12.0);
  EXPECT_EQ(ink(d, "482913   •   0s"), CORAL);
  // A problem of the client shows over the table too.
  o.net->error_code = "network";
  d.run(0.3);
  EXPECT_EQ(ink(d, "Check your internet connection"), CORAL);
  // Rounding up keeps a second on show until the time is really gone, and a deadline already past
  // counts as 0.
  EXPECT_EQ(presentation::countdown_seconds(0.01), 1);
  EXPECT_EQ(presentation::countdown_seconds(-4), 0);
}

TEST(OnlinePause, ForfeitAsksFirstAndReturnsToTheTable) {
  auto o = online_driver();
  UiDriver& d = *o.d;
  enter_match(d, online_match(3));
  d.settle();
  ASSERT_TRUE(d.tap("pause"));
  EXPECT_TRUE(d.shows("The match clock keeps running."));
  EXPECT_FALSE(d.visible("home"));
  ASSERT_TRUE(d.tap("forfeit"));
  EXPECT_TRUE(d.shows("Leaving now counts as a loss."));
  ASSERT_TRUE(d.tap("cancel"));
  // Cancel goes back one step, to the pause panel, and nothing has been sent yet.
  EXPECT_EQ(d.screen.modal, "pause");
  ASSERT_TRUE(d.tap("forfeit"));
  ASSERT_TRUE(d.tap("resign"));
  ASSERT_EQ(o.net->sent.size(), 1u);
  EXPECT_EQ(o.net->sent[0].first, "leave");
  EXPECT_EQ(d.screen.modal, "");
  // The table stays up after the request: the result screen waits for the server's final state,
  // which this test does not deliver.
  EXPECT_EQ(d.screen.screen, "game");
  // While that request waits, Forfeit cannot be pressed again.
  ASSERT_TRUE(d.tap("pause"));
  ASSERT_TRUE(d.tap("forfeit"));
  EXPECT_FALSE(d.visible("resign"));
}

TEST(OnlinePause, HomeTakesThePlaceOfForfeitWhenNothingIsAtStake) {
  // Home is offered when the connection or the sign-in has failed, or when the player is already
  // safe. A refused move is no such case, so Forfeit stays.
  struct Case {
    std::string error;
    bool safe, home;
  } cases[] = {{"", false, false},     {"network", false, true}, {"server", false, true},
               {"login", false, true}, {"move", false, false},   {"", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error + (c.safe ? " safe" : ""));
    auto o = online_driver();
    UiDriver& d = *o.d;
    enter_match(d, online_match(3));
    // Seat 0 is the player's own seat on the shown table.
    if (c.safe) d.screen.table.shown.safe.push_back(0);
    o.net->error_code = c.error;
    d.screen.action({Act::pause});
    d.render();
    EXPECT_EQ(d.visible("home"), c.home);
    // Exactly one of the two buttons is there, so the player always has one way out and not both.
    EXPECT_EQ(d.visible("forfeit"), !c.home);
    if (c.home) {
      ASSERT_TRUE(d.tap("home"));
      EXPECT_EQ(d.screen.screen, "home");
      // Going home also detaches the table from the online match and ends the watch.
      EXPECT_FALSE(d.screen.table.remote());
      EXPECT_FALSE(o.net->watching());
    }
  }
}

TEST(OnlineResult, RankedAndReasonAreShownAndTheLeaderboardOpensAtHome) {
  for (const char* way : {"leaders", "reload"}) {
    SCOPED_TRACE(way);
    auto o = online_driver();
    UiDriver& d = *o.d;
    enter_match(d, online_match(3));
    game_core::MatchState end = finished_match(3, false);
    // The final state takes the id of the match on the table and the next revision, so it reads as
    // the continuation of that match and not as another one or an old state.
    end.id = d.screen.table.shown.id;
    end.rev = d.screen.table.shown.rev + 1;
    o.net->deliver(match_payload(end, o.net->clock, 0, {}, true, "timeout"));
    d.settle();
    d.step();
    ASSERT_EQ(d.screen.screen, "result");
    EXPECT_EQ(ink(d, "Ranked • Score saved   •   Time expired"), AQUA);
    // The client may have been stopped before this point, so the test compares with the count
    // taken here and not with a fixed number.
    const int stops = o.net->stops;
    d.screen.action(*presentation::parse_action(way));
    EXPECT_EQ(d.screen.screen, "home");
    EXPECT_EQ(d.screen.modal, "leaders");
    EXPECT_FALSE(d.screen.table.remote());
    EXPECT_GT(o.net->stops, stops);  // going home stopped the client
    // Both ways load the rankings once, so reload from the result screen does not fetch them a
    // second time after opening the panel.
    EXPECT_EQ(o.net->loads, 1);
  }
}

}  // namespace
}  // namespace ui_test
