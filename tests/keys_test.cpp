// Keyboard play: whole matches, the set-up and the tutorial played with keys only; the focus
// ring that only the keyboard shows; the focus's order in both languages and its memory.
#include <SDL.h>

#include <algorithm>
#include <set>

#include "game_session/tutorial.hpp"
#include "keys_driver.hpp"
#include "presentation/main_loop.hpp"
#include "rules/v1.hpp"

namespace ui_test {
namespace {

using game_core::Phase;

TEST(KeyNames, FromKeycodesAndShift) {
  struct Case {
    SDL_Keycode key;
    bool shift;
    const char* name;
  };
  const Case cases[] = {
      {SDLK_LEFT, false, "left"},
      {SDLK_RIGHT, false, "right"},
      {SDLK_UP, false, "up"},
      {SDLK_DOWN, false, "down"},
      {SDLK_TAB, false, "tab"},
      {SDLK_TAB, true, "shift+tab"},
      {SDLK_SPACE, false, "space"},
      {SDLK_RETURN, false, "enter"},
      {SDLK_KP_ENTER, true, "enter"},
      {SDLK_ESCAPE, false, "escape"},
      {SDLK_AC_BACK, false, "escape"},
      {SDLK_BACKSPACE, false, "backspace"},
      {SDLK_7, false, "7"},
      {SDLK_t, false, "t"},
      {SDLK_j, true, "j"},
      {SDLK_F1, false, ""},
      {SDLK_LSHIFT, true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(presentation::key_name(c.key, c.shift), c.name) << c.name;
  // Held down, only moving keys repeat: a held Enter plays once.
  for (const char* k : {"left", "up", "tab", "shift+tab", "backspace"})
    EXPECT_TRUE(presentation::repeats(k)) << k;
  for (const char* k : {"enter", "space", "t", "j", "escape", "4"})
    EXPECT_FALSE(presentation::repeats(k)) << k;
}

// ---- Whole matches --------------------------------------------------------------------

struct Tally {
  int jumps = 0, takes = 0, enters = 0, spaces = 0, table = 0, setups = 0;
};

// One decision of the player, by keys; false when nothing could be done this frame.
bool act(UiDriver& d, KeyPlayer& k, int& turn_no, Tally& n) {
  auto& s = d.screen;
  const auto& v = s.table.shown;
  const auto& me = v.players[0];
  if (v.phase == Phase::setup) {
    if (me.locked || s.table.motion() > 0) return false;
    // The three highest cards: Enter on a card puts it into the first empty slot.
    std::vector<int> hand(me.hand.begin(), me.hand.end());
    std::sort(hand.begin(), hand.end());
    for (int i = 0; i < 3; ++i)
      EXPECT_TRUE(k.press_on("card/" + std::to_string(hand[static_cast<std::size_t>(5 - i)])));
    EXPECT_EQ(s.table.placed, (std::array<int, 3>{hand[5], hand[4], hand[3]}));
    EXPECT_TRUE(d.shows(s.kit.t("Confirm", "אישור") + "   3/3"));
    ++n.setups;
    return k.press_on("confirm");
  }
  if (s.table.can_jump()) {
    ++n.jumps;
    d.key("j");
    return true;
  }
  if (!s.table.is_turn()) return false;
  ++turn_no;
  if (!me.hand.empty()) {
    if (s.table.hand_blocked()) {
      ++n.takes;
      d.key("t");
      return true;
    }
    std::vector<int> hand(me.hand.begin(), me.hand.end());
    std::sort(hand.begin(), hand.end());
    const int pick = lowest_playable(v);
    EXPECT_GE(pick, 0);
    const std::string id = "card/" + std::to_string(pick);
    // Equal ranks are added with Space, as a player would gather them.
    for (int c : hand) {
      if (c != pick && rules::rank(c) == rules::rank(pick)) {
        EXPECT_TRUE(k.press_on("card/" + std::to_string(c), "space"));
      }
    }
    if (turn_no % 2 == 0) {
      // Enter on the card chooses it and plays everything chosen.
      ++n.enters;
      return k.press_on(id);
    }
    // Space chooses, and Space on the Play button plays.
    ++n.spaces;
    if (!k.press_on(id, "space")) return false;
    return k.press_on("play", "space");
  }
  const int place = table_place(v);
  if (place < 0) return false;
  ++n.table;
  return k.press_on("table/" + std::to_string(place));
}

struct MatchCase {
  int players;
  bool jumps;
  std::uint32_t seed;
  bool hebrew = false;
  int width = 1440;
};

class KeysMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(KeysMatch, PlaysFromQuickToTheResultWithKeysOnly) {
  const MatchCase c = GetParam();
  UiDriver d({.seed = c.seed, .width = c.width});
  KeyPlayer k(d);
  d.settings().players = c.players;
  d.settings().jumps = c.jumps;
  d.settings().fast = true;
  d.settings().language = c.hebrew ? "he" : "en";
  d.screen.kit.lang.hebrew = c.hebrew;
  d.render();
  ASSERT_TRUE(k.press_on("quick"));
  ASSERT_EQ(d.screen.screen, "game");

  std::int64_t checked_rev = -1;
  int turn_no = 0, moves = 0, frames = 0;
  Tally n;
  while (d.screen.screen == "game" && frames < 200000) {
    if (act(d, k, turn_no, n)) ++moves;
    d.step(1.0 / 30);
    ++frames;
    if (d.screen.table.has_view && d.screen.table.shown.rev != checked_rev) {
      checked_rev = d.screen.table.shown.rev;
      auto saved = d.saved_view();
      ASSERT_TRUE(saved.has_value());
      ASSERT_EQ(*saved, d.screen.table.shown) << "rev " << checked_rev;
    }
  }
  ASSERT_EQ(d.screen.screen, "result");
  EXPECT_EQ(n.setups, 1);
  EXPECT_GT(moves, 4);
  EXPECT_GT(n.enters, 0);
  EXPECT_GT(n.spaces, 0);
  EXPECT_GT(n.table, 0);
  RecordProperty("jumps", n.jumps);
  RecordProperty("takes", n.takes);
  RecordProperty("keys", k.keys);
  persistence::Store reloaded("/data/", d.files);
  EXPECT_EQ(reloaded.history.size(), 1u);
  // The result screen starts on Rematch; Enter there deals the next match.
  EXPECT_EQ(k.focused(), "rematch");
  d.key("enter");
  EXPECT_EQ(d.screen.screen, "game");
}

INSTANTIATE_TEST_SUITE_P(Seats, KeysMatch,
                         ::testing::Values(MatchCase{2, false, 3}, MatchCase{4, true, 35},
                                           MatchCase{3, true, 22, true},
                                           MatchCase{4, false, 90, false, 1930}),
                         [](const auto& info) {
                           return std::to_string(info.param.players) +
                                  (info.param.jumps ? "_israeli_" : "_classic_") +
                                  (info.param.hebrew ? "he_" : "en_") +
                                  std::to_string(info.param.width);
                         });

// ---- Take and jump keys ------------------------------------------------------------------

TEST(Keys, TakeAndJumpOnlyWhereTheirButtonsAnswer) {
  UiDriver d({.seed = 5});
  KeyPlayer k(d);
  d.settings().fast = true;
  ASSERT_TRUE(k.press_on("quick"));
  // Before the table is set, neither key does anything.
  const auto rev = d.screen.table.shown.rev;
  d.key("t");
  d.key("j");
  EXPECT_EQ(d.screen.table.shown.rev, rev);
  // Through the set-up to the player's first turn with a pile.
  Tally n;
  int turn_no = 0;
  for (int i = 0; i < 20000 && !(d.screen.table.is_turn() && !d.screen.table.shown.pile.empty());
       ++i) {
    if (d.screen.table.shown.phase == Phase::setup || d.screen.table.can_jump() ||
        d.screen.table.is_turn())
      act(d, k, turn_no, n);
    d.step(1.0 / 30);
  }
  ASSERT_TRUE(d.screen.table.is_turn());
  // J outside a window does nothing; under a panel T does nothing.
  d.key("j");
  EXPECT_TRUE(d.screen.table.is_turn());
  d.key("escape");
  ASSERT_EQ(d.screen.modal, "pause");
  const auto before = d.screen.table.shown.rev;
  d.key("t");
  EXPECT_EQ(d.screen.table.shown.rev, before);
  d.key("escape");
  // T takes the pile into the hand.
  const auto hand = d.screen.table.shown.players[0].hand.size();
  const auto pile = d.screen.table.shown.pile.size();
  d.key("t");
  EXPECT_EQ(d.screen.table.shown.players[0].hand.size(), hand + pile);
  EXPECT_TRUE(d.screen.table.shown.pile.empty());
}

// ---- The set-up ----------------------------------------------------------------------------

TEST(Keys, SetUpSwapsAndEmptiesSlotsWithSpace) {
  UiDriver d({.seed = 9});
  KeyPlayer k(d);
  ASSERT_TRUE(k.press_on("quick"));
  d.settle();
  ASSERT_EQ(d.screen.table.shown.phase, Phase::setup);
  std::vector<int> hand(d.screen.table.shown.players[0].hand.begin(),
                        d.screen.table.shown.players[0].hand.end());
  std::sort(hand.begin(), hand.end());
  // Space chooses a card, Space on a slot puts it there.
  ASSERT_TRUE(k.press_on("card/" + std::to_string(hand[0]), "space"));
  EXPECT_EQ(d.screen.table.chosen, std::vector<int>{hand[0]});
  ASSERT_TRUE(k.press_on("slot/1", "space"));
  EXPECT_EQ(d.screen.table.placed, (std::array<int, 3>{-1, hand[0], -1}));
  // Enter fills the first empty slot; a chosen card put on a filled slot takes its place.
  ASSERT_TRUE(k.press_on("card/" + std::to_string(hand[1])));
  EXPECT_EQ(d.screen.table.placed, (std::array<int, 3>{hand[1], hand[0], -1}));
  ASSERT_TRUE(k.press_on("card/" + std::to_string(hand[2]), "space"));
  ASSERT_TRUE(k.press_on("slot/0", "space"));
  EXPECT_EQ(d.screen.table.placed, (std::array<int, 3>{hand[2], hand[0], -1}));
  // The Confirm button takes no key until three cards lie.
  EXPECT_FALSE(k.focus_to("confirm"));
  ASSERT_TRUE(k.press_on("card/" + std::to_string(hand[5])));
  ASSERT_TRUE(k.press_on("confirm"));
  EXPECT_NE(d.screen.table.shown.phase, Phase::setup);
}

// ---- The tutorial --------------------------------------------------------------------------

TEST(Keys, PlaysTheTutorialFromHowToPlay) {
  UiDriver d;
  KeyPlayer k(d);
  ASSERT_TRUE(k.press_on("help"));
  ASSERT_EQ(d.screen.modal, "help");
  ASSERT_TRUE(k.press_on("tutorial"));
  ASSERT_EQ(d.screen.screen, "tutorial");
  int refused = 0;
  for (int lesson = 0; lesson < game_session::STEP_COUNT; ++lesson) {
    ASSERT_EQ(d.screen.lesson, lesson);
    // Enter on a card picks and tries it; a refused card leaves the step open for the next.
    for (int j = 0; j < 3 && !d.screen.menus.lesson_done; ++j) {
      ASSERT_TRUE(k.press_on("lesson/" + std::to_string(j)));
      if (!d.screen.menus.lesson_done) {
        ++refused;
        EXPECT_TRUE(d.shows("Try a different card"));
      }
    }
    ASSERT_TRUE(d.screen.menus.lesson_done) << "lesson " << lesson;
    ASSERT_TRUE(k.press_on("continue"));
  }
  EXPECT_GT(refused, 0);
  EXPECT_EQ(d.screen.screen, "home");
}

// ---- The ring ------------------------------------------------------------------------------

TEST(Keys, RingShowsOnlyWhileTheKeyboardIsUsed) {
  UiDriver d;
  KeyPlayer k(d);
  // Pointer play never shows it.
  ASSERT_TRUE(d.tap("options"));
  ASSERT_TRUE(d.tap("players/0"));
  EXPECT_FALSE(k.ring());
  EXPECT_EQ(k.focused(), "");
  // The first navigation key shows it where it stands, without moving it: the panel's
  // largest control.
  d.key("tab");
  ASSERT_TRUE(k.ring());
  EXPECT_EQ(k.focused(), "start");
  const auto r = d.screen.focused()->rect;
  EXPECT_LT(k.ring()->x, r.x);
  EXPECT_GT(k.ring()->x + k.ring()->w, r.x + r.w);
  // A motion event that does not move the pointer keeps it; a real move hides it.
  d.move(d.screen.pointer);
  EXPECT_TRUE(k.ring());
  d.move(d.screen.pointer + Vec2{30, 0});
  EXPECT_FALSE(k.ring());
  // Enter while it is hidden only shows it again, on the same control.
  d.key("enter");
  EXPECT_EQ(d.screen.modal, "options");
  EXPECT_EQ(k.focused(), "start");
  EXPECT_TRUE(k.ring());
}

// ---- Order and memory ------------------------------------------------------------------------

struct PanelCase {
  const char* panel;  // the home screen's button that opens it
  bool hebrew;
};

class PanelTab : public ::testing::TestWithParam<PanelCase> {};

TEST_P(PanelTab, TabCyclesThePanelsControlsInReadingOrder) {
  const PanelCase c = GetParam();
  UiDriver d;
  KeyPlayer k(d);
  d.screen.kit.lang.hebrew = c.hebrew;
  d.render();
  ASSERT_TRUE(k.press_on(c.panel));
  ASSERT_FALSE(d.screen.modal.empty());
  // Tab visits every control of the panel once, and nothing beneath it, then comes round.
  std::vector<std::string> seen;
  std::vector<platform::Rect> at;
  const std::string first = k.focused();
  for (int i = 0; i < 40; ++i) {
    seen.push_back(k.focused());
    at.push_back(d.screen.focused()->rect);
    d.key("tab");
    if (k.focused() == first) break;
  }
  ASSERT_EQ(k.focused(), first);
  std::set<std::string> controls;
  for (const auto& h : d.screen.kit.hits) controls.insert(presentation::to_string(h.action));
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), controls);
  // Reading order: rows from the top, each from its reading start; once round the ring the
  // focus climbs back to the top exactly once.
  int climbs = 0;
  for (std::size_t i = 0; i < at.size(); ++i) {
    const auto &a = at[i], &b = at[(i + 1) % at.size()];
    const std::string step = seen[i] + " -> " + seen[(i + 1) % at.size()];
    const bool same_row =
        std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y) > 0.5 * std::min(a.h, b.h);
    if (same_row)
      EXPECT_TRUE(c.hebrew ? b.cx() <= a.cx() : b.cx() >= a.cx()) << step;
    else
      climbs += b.cy() < a.cy();
  }
  EXPECT_EQ(climbs, 1);
  // Shift+Tab walks the same ring backwards.
  for (std::size_t i = seen.size(); i-- > 0;) {
    d.key("shift+tab");
    EXPECT_EQ(k.focused(), seen[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Panels, PanelTab,
                         ::testing::Values(PanelCase{"settings", false},
                                           PanelCase{"settings", true}, PanelCase{"options", false},
                                           PanelCase{"options", true}, PanelCase{"help", true}),
                         [](const auto& info) {
                           return std::string(info.param.panel) +
                                  (info.param.hebrew ? "_he" : "_en");
                         });

TEST(Keys, ArrowsMoveOnScreenInBothLanguages) {
  for (const bool hebrew : {false, true}) {
    SCOPED_TRACE(hebrew ? "Hebrew" : "English");
    UiDriver d;
    KeyPlayer k(d);
    d.screen.kit.lang.hebrew = hebrew;
    d.render();
    ASSERT_TRUE(k.press_on("options"));
    // Among the row of choices, Right goes to the button to the right on screen, whichever
    // value it holds: in Hebrew the values run from the right.
    ASSERT_TRUE(k.focus_to("players/1"));
    d.key("right");
    EXPECT_EQ(k.focused(), hebrew ? "players/0" : "players/2");
    d.key("left");
    d.key("left");
    EXPECT_EQ(k.focused(), hebrew ? "players/2" : "players/0");
    // Down keeps to the column: the next row's button beneath.
    d.key("down");
    EXPECT_EQ(k.focused(), hebrew ? "skill/2" : "skill/0");
    // Along a row the focus keeps to it, though buttons of the rows above and below lie
    // nearer on a slant.
    d.key("right");
    EXPECT_EQ(k.focused(), "skill/1");
    // Enter presses the choice.
    d.key("enter");
    EXPECT_EQ(d.settings().skill, 1);
  }
}

TEST(Keys, FocusKeepsItsControlAcrossPanelsAndMoves) {
  UiDriver d({.seed = 4});
  KeyPlayer k(d);
  d.settings().fast = true;
  ASSERT_TRUE(k.press_on("quick"));
  Tally n;
  int turn_no = 0;
  for (int i = 0;
       i < 20000 && !(d.screen.table.is_turn() && d.screen.table.shown.players[0].hand.size() >= 3);
       ++i) {
    if (d.screen.table.shown.phase == Phase::setup || d.screen.table.can_jump())
      act(d, k, turn_no, n);
    d.step(1.0 / 30);
  }
  ASSERT_TRUE(d.screen.table.is_turn());
  // The table starts on a card that can be played now.
  // The ring, shown since the set-up, stands on a card.
  const std::string start = k.focused();
  ASSERT_EQ(start.substr(0, 5), "card/");
  // Escape opens the pause panel on its own controls; closing it comes back to the card.
  d.key("escape");
  ASSERT_EQ(d.screen.modal, "pause");
  EXPECT_EQ(k.focused().substr(0, 5), "close");
  ASSERT_TRUE(k.press_on("settings"));
  ASSERT_EQ(d.screen.modal, "settings");
  d.key("escape");
  EXPECT_EQ(k.focused(), "settings");  // back in the pause panel, on the button that left it
  d.key("escape");
  ASSERT_TRUE(d.screen.modal.empty());
  EXPECT_EQ(k.focused(), start);
  // A played card hands the focus to a card beside it, not back to the first control.
  std::vector<int> hand(d.screen.table.shown.players[0].hand.begin(),
                        d.screen.table.shown.players[0].hand.end());
  int pick = -1;
  for (int c : hand)
    if (presentation::playable(d.screen.table.shown, c)) pick = c;
  ASSERT_GE(pick, 0);
  const std::string id = "card/" + std::to_string(pick);
  ASSERT_TRUE(k.focus_to(id));
  const auto place = d.screen.focused()->rect;
  d.key("enter");
  ASSERT_FALSE(presentation::list_has(d.screen.table.shown.players[0].hand, pick));
  d.settle();
  const auto now = d.screen.focused();
  ASSERT_TRUE(now);
  EXPECT_EQ(now->action.act, presentation::Act::card);
  EXPECT_LT(std::abs(now->rect.cx() - place.cx()), 170);
}

TEST(Keys, ArrowsPageALongHandToItsEnds) {
  UiDriver d({.seed = 12});
  KeyPlayer k(d);
  d.settings().fast = true;
  ASSERT_TRUE(k.press_on("quick"));
  Tally n;
  int turn_no = 0;
  // Take the pile until the hand is paged.
  for (int i = 0; i < 60000 && !d.screen.table.hand_layout().paged; ++i) {
    const auto& v = d.screen.table.shown;
    if (v.phase == Phase::setup || d.screen.table.can_jump())
      act(d, k, turn_no, n);
    else if (d.screen.table.is_turn() && !v.pile.empty())
      d.key("t");
    else if (d.screen.table.is_turn())
      act(d, k, turn_no, n);
    d.step(1.0 / 30);
    if (d.screen.screen != "game") GTEST_SKIP() << "the match ended before the hand grew";
  }
  ASSERT_TRUE(d.screen.table.hand_layout().paged);
  std::vector<int> hand(d.screen.table.shown.players[0].hand.begin(),
                        d.screen.table.shown.players[0].hand.end());
  std::sort(hand.begin(), hand.end());
  const std::string last = "card/" + std::to_string(hand.back());
  const std::string first = "card/" + std::to_string(hand.front());
  ASSERT_FALSE(d.visible(last));
  ASSERT_TRUE(k.focus_to(first));
  // Right walks the hand card by card, paging it, to its last card.
  std::vector<std::string> walked{first};
  while (k.focused() != last && walked.size() < hand.size() + 2) {
    d.key("right");
    walked.push_back(k.focused());
  }
  ASSERT_EQ(k.focused(), last);
  EXPECT_EQ(walked.size(), hand.size());
  EXPECT_GT(d.screen.table.scroll, 0);
  EXPECT_TRUE(d.visible(last));
  // And Left back to the first.
  for (std::size_t i = 1; i < hand.size(); ++i) d.key("left");
  EXPECT_EQ(k.focused(), first);
  EXPECT_EQ(d.screen.table.scroll, 0);
}

}  // namespace
}  // namespace ui_test
