// Every screen and panel, in both languages: each control drawn there is reachable by a tap,
// and a route takes its action. A tap's result is drawn and stepped, so a route that leaves
// the screen in a state it cannot draw fails here too. The online screens run on a client the
// test drives by hand.
#include <algorithm>
#include <functional>
#include <set>

#include "keys_driver.hpp"
#include "online_screen_support.hpp"
#include "results_support.hpp"
#include "ui_driver.hpp"

namespace ui_test {
namespace {

using presentation::Act;
using presentation::Action;

// A local match at the player's first turn, the set-up done with the three highest cards.
void to_table(UiDriver& d) {
  d.screen.action({Act::quick});
  d.settle();
  // The cards are picked from a sorted copy, so the choice stays the same three whatever the
  // actions below do to the shown hand.
  std::vector<int> hand(d.screen.table.shown.players[0].hand.begin(),
                        d.screen.table.shown.players[0].hand.end());
  std::sort(hand.begin(), hand.end());
  for (int i = 0; i < 3; ++i) {
    // Ids sort in rank order, so the copy is read from its end: with six cards, i = 0, 1, 2 takes
    // indexes 5, 4, 3. Each card is chosen first and then put in slot i.
    d.screen.action({Act::card, hand[hand.size() - 1 - static_cast<std::size_t>(i)]});
    d.screen.action({Act::slot, i});
  }
  d.screen.action({Act::confirm});
  // Each step counts as 1/60 of a second and the wait ends after 30 of them, about 1800 steps, so
  // a match that does not come round to the player fails below instead of hanging.
  for (double t = 0; t < 30 && !d.screen.table.is_turn(); t += 1.0 / 60) d.step();
  // A failed ASSERT returns from this function only; the caller goes on, with the failure already
  // recorded.
  ASSERT_TRUE(d.screen.table.is_turn());
}

// A named state of the app and the actions that lead there from a new driver. The name goes into
// the failure trace.
struct Place {
  const char* name;
  std::function<void(UiDriver&)> reach;
};

// Built on the first call and shared by both tests. Each entry starts from the home screen of its
// own driver and repeats its whole path, so entries can be added or moved without touching the
// others.
const std::vector<Place>& places() {
  static const std::vector<Place> all = {
      {"home", [](UiDriver&) {}},
      {"home with a saved match",
       [](UiDriver& d) {
         d.screen.action({Act::quick});
         d.screen.action({Act::home});
       }},
      {"match options", [](UiDriver& d) { d.screen.action({Act::options}); }},
      {"settings", [](UiDriver& d) { d.screen.action({Act::settings}); }},
      {"stats", [](UiDriver& d) { d.screen.action({Act::stats}); }},
      {"how to play", [](UiDriver& d) { d.screen.action({Act::help}); }},
      {"how to play, specials",
       [](UiDriver& d) {
         d.screen.action({Act::help});
         d.screen.action({Act::tab, 1});
       }},
      {"how to play, third tab",
       [](UiDriver& d) {
         d.screen.action({Act::help});
         d.screen.action({Act::tab, 2});
       }},
      {"replace the saved match",
       [](UiDriver& d) {
         d.screen.action({Act::quick});
         d.screen.action({Act::home});
         // This quick differs from the first because a match is already saved when it arrives.
         d.screen.action({Act::quick});
       }},
      {"set-up",
       [](UiDriver& d) {
         d.screen.action({Act::quick});
         d.settle();
       }},
      {"table", to_table},
      {"table, a card chosen",
       [](UiDriver& d) {
         to_table(d);
         // The loop walks the live hand, which the action may change, so it must stop right after
         // the first playable card. If no card is playable, none is chosen.
         for (int c : d.screen.table.shown.players[0].hand)
           if (presentation::playable(d.screen.table.shown, c)) {
             d.screen.action({Act::card, c});
             break;
           }
       }},
      {"pause",
       [](UiDriver& d) {
         to_table(d);
         d.screen.action({Act::pause});
       }},
      {"restart",
       [](UiDriver& d) {
         to_table(d);
         d.screen.action({Act::pause});
         d.screen.action({Act::restart});
       }},
      {"save and exit",
       [](UiDriver& d) {
         to_table(d);
         d.screen.action({Act::pause});
         d.screen.action({Act::leave});
       }},
      {"settings over the match",
       [](UiDriver& d) {
         to_table(d);
         d.screen.action({Act::settings});
       }},
      {"how to play over the match",
       [](UiDriver& d) {
         to_table(d);
         d.screen.action({Act::help});
       }},
      {"an opponent's table",
       [](UiDriver& d) {
         to_table(d);
         d.screen.action({Act::inspect, 1});
       }},
      {"the pile",
       [](UiDriver& d) {
         to_table(d);
         d.screen.action({Act::pile});
       }},
      {"result", [](UiDriver& d) { show_result(d, finished_match(3, false)); }},
      {"result, lost", [](UiDriver& d) { show_result(d, finished_match(3, true)); }},
      {"tutorial", [](UiDriver& d) { d.screen.action({Act::tutorial}); }},
      {"account", [](UiDriver& d) { d.screen.action({Act::account}); }},
      {"account, signing in",
       [](UiDriver& d) {
         d.screen.action({Act::account});
         d.screen.action({Act::google});
       }},
      {"account, Google",
       [](UiDriver& d) {
         // Set before the screen is opened, so that its first drawing already shows this kind of
         // account.
         fake(d).is_google = true;
         d.screen.action({Act::account});
       }},
      {"online, connecting", [](UiDriver& d) { d.screen.action({Act::online}); }},
      {"online, a whole code typed",
       [](UiDriver& d) {
         d.screen.action({Act::online});
         // The fake client answers only when told to, so the first read is completed here before
         // the six digits are typed.
         fake(d).first_read();
         for (int k : {4, 8, 2, 9, 1, 3}) d.screen.action({Act::digit, k});
       }},
      {"room, host",
       [](UiDriver& d) {
         d.screen.action({Act::online});
         // The last argument tells the two room places apart: true for the host's view, false for
         // the guest's.
         fake(d).deliver(room_payload({"Guest 4F2A1", "Ace 1B2C3"}, true));
       }},
      {"room, guest",
       [](UiDriver& d) {
         d.screen.action({Act::online});
         fake(d).deliver(room_payload({"Ace 1B2C3", "Guest 4F2A1", "Guest 0C0C0"}, false));
       }},
      {"leaderboard, empty", [](UiDriver& d) { d.screen.action({Act::leaders}); }},
      {"leaderboard, second page",
       [](UiDriver& d) {
         // Twelve rows, with wins falling from 20 to 9 and the player's own row at index 8. They
         // are in place before the screen opens; page 1 is the second page, as pages count from 0.
         for (int i = 0; i < 12; ++i)
           fake(d).rows.push(value::record({{"name", value::Value("Ace 0000" + std::to_string(i))},
                                            {"won", value::Value(20 - i)},
                                            {"played", value::Value(30)},
                                            {"streak", value::Value(i % 3)},
                                            {"self", value::Value(i == 8)}}));
         d.screen.action({Act::leaders});
         d.screen.action({Act::page, 1});
       }},
      {"online set-up", [](UiDriver& d) { enter_match(d, online_match(3, true)); }},
      {"online table", [](UiDriver& d) { enter_match(d, online_match(3)); }},
      {"online pause",
       [](UiDriver& d) {
         enter_match(d, online_match(3));
         d.screen.action({Act::pause});
       }},
      {"online pause, connection lost",
       [](UiDriver& d) {
         enter_match(d, online_match(3));
         // The error is set after the match is entered, so it is the pause panel that meets it and
         // not the way in.
         fake(d).error_code = "network";
         d.screen.action({Act::pause});
       }},
      {"forfeit",
       [](UiDriver& d) {
         enter_match(d, online_match(3));
         d.screen.action({Act::pause});
         d.screen.action({Act::forfeit});
       }},
      {"online result",
       [](UiDriver& d) {
         enter_match(d, online_match(3));
         auto m = finished_match(3, false);
         // The finished match is built apart from the one on the table. It takes over the shown id
         // and a revision one higher, so that it reads as the next state of the same match.
         m.id = d.screen.table.shown.id;
         m.rev = d.screen.table.shown.rev + 1;
         fake(d).deliver(match_payload(m, fake(d).clock, 0, {}, true, "timeout"));
         d.settle();
         d.step();
         ASSERT_EQ(d.screen.screen, "result");
       }},
      {"tutorial, step done",
       [](UiDriver& d) {
         d.screen.action({Act::tutorial});
         // The right answer is not written here: choices 0, 1 and 2 are tried in turn until the
         // lesson counts as done. The check after the loop catches a lesson that none of them
         // completes.
         for (int j = 0; j < 3 && !d.screen.menus.lesson_done; ++j) {
           d.screen.action({Act::lesson, j});
           d.screen.action({Act::attempt});
         }
         ASSERT_TRUE(d.screen.menus.lesson_done);
       }},
  };
  return all;
}

// A driver at the place, in the language, with its frame drawn.
std::unique_ptr<UiDriver> at(const Place& p, bool hebrew) {
  auto d = online_driver().d;
  // The switch comes before the walk, so every screen on the way is also built and stepped in that
  // language.
  if (hebrew) d->screen.action({Act::language});
  p.reach(*d);
  // Both tests read the list of drawn controls, so the frame has to be drawn after the last action
  // of the walk.
  d->render();
  return d;
}

// The parameter is true for Hebrew and false for English.
class RouteWalk : public ::testing::TestWithParam<bool> {};

// Works in two passes. The first driver only lists the distinct actions drawn at the place; then
// each action gets a new driver of its own, because taking one usually leaves the place and would
// spoil the check of the next.
TEST_P(RouteWalk, EveryDrawnControlIsReachableAndRouted) {
  const bool hebrew = GetParam();
  for (const Place& p : places()) {
    SCOPED_TRACE(p.name);
    std::vector<Action> controls;
    {
      auto d = at(p, hebrew);
      ASSERT_EQ(d->screen.kit.lang.hebrew, hebrew);
      // Several drawn areas may carry the same action; it is kept once, in drawing order.
      for (const auto& h : d->screen.kit.hits)
        if (std::find(controls.begin(), controls.end(), h.action) == controls.end())
          controls.push_back(h.action);
    }
    // Without this, a place that drew no controls would pass with nothing checked.
    ASSERT_FALSE(controls.empty());
    for (const Action& a : controls) {
      const std::string text = presentation::to_string(a);
      SCOPED_TRACE(text);
      auto d = at(p, hebrew);
      EXPECT_TRUE(d->spot(text).has_value()) << "covered by later controls";
      EXPECT_TRUE(d->screen.action(a));
      // Half a second of running lets the state the action led to be stepped and drawn.
      d->run(0.5);
    }
  }
}

// The keyboard reaches what the pointer reaches: at every place, arrows alone bring the focus
// to each drawn control, and Tab goes round all of them.
TEST_P(RouteWalk, EveryDrawnControlIsReachedByArrowsAndByTab) {
  const bool hebrew = GetParam();
  for (const Place& p : places()) {
    SCOPED_TRACE(p.name);
    auto d = at(p, hebrew);
    KeyPlayer k(*d);
    std::set<std::string> controls;
    for (const auto& h : d->screen.kit.hits) controls.insert(presentation::to_string(h.action));
    // Focus is not reset between controls, so each search starts where the last one ended and the
    // set is walked from many starting points.
    for (const std::string& c : controls)
      EXPECT_TRUE(k.focus_to(c)) << c << " from " << k.focused();
    std::set<std::string> tabbed;
    const std::string first = k.focused();
    // The walk ends when focus is back at its start: with A, B, C the third Tab returns to A. The
    // bound, one more than the number of hits, stops a cycle that never comes back to it.
    for (std::size_t i = 0; i <= d->screen.kit.hits.size(); ++i) {
      tabbed.insert(k.focused());
      d->key("tab");
      if (k.focused() == first) break;
    }
    // Equality works both ways: it fails for a control that Tab skips and for a focus that matches
    // no drawn control.
    EXPECT_EQ(tabbed, controls);
  }
}

// The function supplies the suffix of each test name, so a failure says which language it was in.
INSTANTIATE_TEST_SUITE_P(Languages, RouteWalk, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Hebrew" : "English"; });

}  // namespace
}  // namespace ui_test
