// The home screen, its panels and the screen flow around a local match, driven through the
// UI driver the way a player taps.
#include "presentation/menus.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "game_session/coordinator.hpp"
#include "rules/v1.hpp"
#include "ui_driver.hpp"

namespace ui_test {
namespace {

using game_core::Phase;

// A start-up on the same "disk" as an earlier driver: what a restart of the program sees.
UiDriver restart(const UiDriver& before) { return UiDriver({.files = before.files}); }

// Starts a match and leaves it through the pause panel, so an unfinished match is saved.
void leave_a_match(UiDriver& d) {
  // Needs the home screen with no unfinished match saved; otherwise Quick Play opens the replace
  // panel and the next check fails. Leaving takes two steps, the pause panel's button and then its
  // confirmation.
  ASSERT_TRUE(d.tap("quick"));
  ASSERT_EQ(d.screen.screen, "game");
  ASSERT_TRUE(d.tap("pause"));
  ASSERT_TRUE(d.tap("leave"));
  ASSERT_EQ(d.screen.modal, "leave");
  ASSERT_TRUE(d.tap("accept"));
  ASSERT_EQ(d.screen.screen, "home");
}

// Declared ahead because the tests that call these two helpers stand before their definitions.
void quick_play_asks_first(UiDriver& d);
void restart_keeps_the_table(UiDriver& d, int players, int skill, int new_players, int new_skill);

// Seat 0 decides as a bot would; the session runs the real bots. Ends on the result screen.
void play_to_the_end(UiDriver& d) {
  // The frame limit turns a match that never ends into a failed check instead of a hang: the loop
  // just stops, so callers must assert the result screen themselves.
  for (int frames = 0; frames < 100000 && d.screen.screen == "game"; ++frames) {
    auto& session = *d.screen.local_session();
    // Moves wait until the animation has run out, so seat 0 acts on a table that has settled.
    if (d.screen.table.motion() <= 0) {
      auto c = game_session::next_command(session.state, true);
      // next_command may name a bot's seat. Those commands are dropped here, because the session
      // plays the bots itself during step; submitting them too would move for them twice. The
      // screen is refreshed only after an accepted command.
      if (c && c->actor == 0 && session.submit(*c)) d.screen.update_game();
    }
    d.step(1.0 / 30);
  }
}

// Gives the vertical centre of a region in the last drawn frame. A missing region records a
// failure and yields 0, but the calling test goes on.
float region_y(const UiDriver& d, std::string_view id) {
  for (const auto& h : d.screen.kit.hits)
    if (presentation::to_string(h.action) == id) return h.rect.cy();
  ADD_FAILURE() << "no region " << id;
  return 0;
}

TEST(MenusFlow, TheTitlePictureIsHeldOnlyWhileTheHomeScreenShowsIt) {
  UiDriver d;
  // Looks at the frame drawn last, so a step is taken after each change of screen before asking
  // again.
  auto title_drawn = [&] {
    for (const auto* p : d.canvas.of_kind(platform::PrimKind::Image))
      if (p->rect.w > 400) return true;  // the logo; icons are far smaller
    return false;
  };
  ASSERT_TRUE(title_drawn()) << "no title picture on the home screen";
  // The count is taken while the title is on show. Entering a match must release exactly one
  // image, so a match that loaded pictures of its own would also upset the later comparison.
  const std::size_t at_home = d.canvas.live_images();
  ASSERT_TRUE(d.tap("quick"));
  d.step();
  ASSERT_EQ(d.screen.screen, "game");
  EXPECT_FALSE(title_drawn());
  EXPECT_EQ(d.canvas.live_images(), at_home - 1) << "the title picture outlives the home screen";
  ASSERT_TRUE(d.tap("pause"));
  ASSERT_TRUE(d.tap("leave"));
  ASSERT_TRUE(d.tap("accept"));
  d.step();
  ASSERT_EQ(d.screen.screen, "home");
  EXPECT_TRUE(title_drawn()) << "the title picture does not come back";
  EXPECT_EQ(d.canvas.live_images(), at_home);
}

TEST(MenusFlow, SettingsTogglesAreSavedAndReadBackAtStartUp) {
  UiDriver d;
  ASSERT_TRUE(d.tap("settings"));
  ASSERT_EQ(d.screen.modal, "settings");
  EXPECT_TRUE(d.shows("Sound effects"));
  // One tap flips each switch from its default: music goes off, while the other three go on.
  for (const char* key : {"music", "fast", "gentle", "extended"})
    ASSERT_TRUE(d.tap(std::string("toggle/") + key));
  ASSERT_TRUE(d.tap("close"));
  ASSERT_TRUE(d.tap("options"));
  // The number after the slash is a position in the row, not the value: players/0 means two seats,
  // and jumps/1 and hints/1 are the second choice, off.
  ASSERT_TRUE(d.tap("players/0"));
  ASSERT_TRUE(d.tap("skill/2"));
  ASSERT_TRUE(d.tap("jumps/1"));
  ASSERT_TRUE(d.tap("hints/1"));
  EXPECT_TRUE(d.shows("You + 1 bots   •   No jump-ins"));

  // The new driver shares nothing with the first but its files, so whatever it reports must have
  // been written when the buttons were tapped.
  UiDriver again = restart(d);
  const auto& s = again.settings();
  EXPECT_EQ(s.music, false);
  EXPECT_EQ(s.fast, true);
  EXPECT_EQ(s.gentle, true);
  EXPECT_EQ(s.extended, true);
  EXPECT_EQ(s.sound, true);  // untouched keys keep their defaults
  EXPECT_EQ(s.players, 2);
  EXPECT_EQ(s.skill, 2);
  EXPECT_EQ(s.jumps, false);
  EXPECT_EQ(s.hints, false);
  // The switches draw the stored state.
  ASSERT_TRUE(again.tap("settings"));
  ASSERT_TRUE(again.tap("toggle/music"));
  // A third start-up reads what the second one wrote, which shows that a loaded setting can be
  // changed and saved again.
  EXPECT_EQ(restart(again).settings().music, true);
}

TEST(MenusFlow, OptionRowsSelectAndSummarise) {
  UiDriver d;
  ASSERT_TRUE(d.tap("options"));
  ASSERT_TRUE(d.tap("players/0"));
  // Two seats still get the jump-in text while the option is on; the summary states the condition
  // and does not drop the phrase.
  EXPECT_TRUE(d.shows("You + 1 bots   •   Jump-ins with 3+ active players"));
  ASSERT_TRUE(d.tap("players/2"));
  EXPECT_EQ(d.settings().players, 4);
  EXPECT_TRUE(d.shows("You + 3 bots   •   Jump-ins with 3+ active players"));
  // An index past the row changes nothing.
  d.screen.action({presentation::Act::players, 7});
  EXPECT_EQ(d.settings().players, 4);
  // Start Game starts a match with the chosen seats.
  ASSERT_TRUE(d.tap("start"));
  EXPECT_EQ(d.screen.screen, "game");
  // Counts seats, not bots, so the four include the player.
  EXPECT_EQ(d.screen.table.shown.players.size(), 4u);
}

TEST(MenusFlow, HebrewChoiceRowsRunRightToLeft) {
  UiDriver d;
  ASSERT_TRUE(d.tap("language"));
  ASSERT_TRUE(d.tap("options"));
  // Reads the regions of the last drawn frame, so the panel that holds the button must be open. An
  // absent region gives -1, left of everything on the screen.
  auto x_of = [&](std::string_view id) {
    for (const auto& h : d.screen.kit.hits)
      if (presentation::to_string(h.action) == id) return h.rect.cx();
    return -1.0f;
  };
  EXPECT_GT(x_of("players/0"), x_of("players/1"));
  EXPECT_GT(x_of("players/1"), x_of("players/2"));
  EXPECT_GT(x_of("jumps/0"), x_of("jumps/1"));
  ASSERT_TRUE(d.tap("close"));
  ASSERT_TRUE(d.tap("settings"));
  // Reading order fills the right column first.
  EXPECT_GT(x_of("toggle/sound"), d.screen.kit.mid);
  EXPECT_LT(x_of("toggle/reduced"), d.screen.kit.mid);
}

// Every text of a screen changes with the language, apart from numbers and names.
TEST(MenusFlow, LanguageSwitchFlipsEveryText) {
  UiDriver d;
  leave_a_match(d);  // so Resume shows as well
  // True for texts without letters, such as counts. The cast is needed because isalpha is
  // undefined for negative values, which the bytes of Hebrew letters can be. In the default C
  // locale those bytes are not letters, so a purely Hebrew text is neutral and is skipped.
  const auto neutral = [](const std::string& s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return !std::isalpha(static_cast<unsigned char>(c)); });
  };
  // The buttons to tap, in order from the home screen, to reach one view. An empty list is the
  // home screen itself.
  struct View {
    std::vector<std::string> open;
  };
  const std::vector<View> views = {{{}},       {{"options"}},       {{"settings"}},     {{"stats"}},
                                   {{"help"}}, {{"help", "tab/1"}}, {{"help", "tab/2"}}};
  // Entry i holds the English texts of views[i], so both loops must walk the views in the same
  // order.
  std::vector<std::set<std::string>> english;
  for (const View& v : views) {
    // Each path starts at the home screen, so the panels are closed again after each view. The
    // loop below stops as soon as none is open, because one more escape on the home screen would
    // quit the program.
    for (const auto& a : v.open) ASSERT_TRUE(d.tap(a)) << a;
    auto texts = d.texts();
    english.emplace_back(texts.begin(), texts.end());
    while (!d.screen.modal.empty()) d.key("escape");
  }
  // The language button names the language it switches to, so the English home screen carries this
  // Hebrew word, and the Hebrew one must show "English".
  EXPECT_TRUE(english[0].count("עברית"));
  // Names that are the same in both languages: the other language's own name, the logo's
  // lettering (drawn as text when the picture file is missing) and card ranks.
  std::set<std::string> same_in_both = {"English", "Brackwit • Vantrel", "VANTREL"};
  for (const auto& r : rules::RANKS) same_in_both.insert(std::string(r));
  ASSERT_TRUE(d.tap("language"));
  {
    // Checks that the language reaches both the saved settings and the text tables of a fresh
    // start, not just the running screen.
    UiDriver again = restart(d);
    EXPECT_EQ(again.settings().language, "he");
    EXPECT_TRUE(again.screen.kit.lang.hebrew);
  }
  for (std::size_t i = 0; i < views.size(); ++i) {
    for (const auto& a : views[i].open) ASSERT_TRUE(d.tap(a)) << a;
    for (const auto& text : d.texts()) {
      // A text may stay the same only if it has no letters or is on the list. Anything else also
      // found in the same view's English set was left untranslated.
      if (neutral(text) || same_in_both.count(text)) continue;
      EXPECT_FALSE(english[i].count(text)) << "view " << i << " still shows \"" << text << "\"";
    }
    if (i == 0) {
      EXPECT_TRUE(d.shows("English"));
    }
    while (!d.screen.modal.empty()) d.key("escape");
  }
}

TEST(MenusFlow, ResumeShowsOnlyForAnUnfinishedMatchAndMovesTheColumnDown) {
  UiDriver d;
  EXPECT_FALSE(d.visible("resume"));
  // Taken while no match is saved, as the baseline for the shift of 50 that the Resume button
  // causes.
  const float quick = region_y(d, "quick"), settings = region_y(d, "settings");
  leave_a_match(d);
  ASSERT_TRUE(d.visible("resume"));
  EXPECT_FLOAT_EQ(region_y(d, "quick"), quick + 50);
  EXPECT_FLOAT_EQ(region_y(d, "settings"), settings + 50);
  EXPECT_LT(region_y(d, "resume"), region_y(d, "quick"));
  // A new start-up offers it too, and resuming brings back the same match.
  UiDriver again = restart(d);
  // Read before Resume is tapped, because the running match may save itself again and move on. The
  // same id and revision then show that the match came back exactly where it stood.
  const auto saved = again.saved_view();
  ASSERT_TRUE(saved.has_value());
  ASSERT_TRUE(again.tap("resume"));
  EXPECT_EQ(again.screen.screen, "game");
  EXPECT_EQ(again.screen.table.shown.id, saved->id);
  EXPECT_EQ(again.screen.table.shown.rev, saved->rev);
}

TEST(MenusFlow, QuickPlayAsksBeforeReplacingAnUnfinishedMatch) {
  // A match left by Save & Exit, and one saved as the window closed mid-match and found at the
  // next start.
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "window closed" : "saved and left");
    // Both ways of leaving a match end in the same file store, which is all that passes from one
    // driver to the next.
    auto files = std::make_shared<persistence::MemoryFiles>();
    if (closed) {
      UiDriver before({.files = files});
      // This driver ends with the block, so the later one can learn of the match from the files
      // alone.
      ASSERT_TRUE(before.tap("quick"));
      before.run(1.5);
      before.screen.close_request();
    }
    UiDriver d({.seed = 9, .files = files});
    if (closed)
      ASSERT_TRUE(d.visible("resume"));
    else
      leave_a_match(d);
    quick_play_asks_first(d);
  }
}

// Expects the home screen and a saved, unfinished match. The question is answered twice: Cancel
// must leave the save as it was, and Accept must deal a new match.
void quick_play_asks_first(UiDriver& d) {
  const auto first = d.saved_view();
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(d.tap("quick"));
  EXPECT_EQ(d.screen.screen, "home");
  EXPECT_EQ(d.screen.modal, "replace");
  EXPECT_TRUE(d.shows("Replace match?"));
  EXPECT_TRUE(d.shows("Your current match will be discarded without a loss."));
  EXPECT_FALSE(d.visible("quick"));  // the panel covers the home screen's controls
  ASSERT_TRUE(d.tap("cancel"));
  EXPECT_EQ(d.screen.modal, "");
  // Compares the save on disk, since closing the panel alone would not show that the old match
  // survived.
  EXPECT_EQ(d.saved_view()->id, first->id);
  ASSERT_TRUE(d.tap("quick"));
  ASSERT_TRUE(d.tap("accept"));
  EXPECT_EQ(d.screen.screen, "game");
  EXPECT_EQ(d.screen.modal, "");
  EXPECT_NE(d.screen.table.shown.id, first->id);
  // A newly built store reads the history from the files, so the check covers what was written and
  // not what the screen holds in memory.
  EXPECT_EQ(persistence::Store("/data/", d.files).history.size(), 0u);  // no loss recorded
}

TEST(MenusFlow, RestartKeepsTheTableOfTheCurrentMatch) {
  struct Table {
    int players, skill;
  };
  // The table played, and the options changed in between, which the restart ignores.
  for (const auto& [table, changed] :
       {std::pair{Table{2, 0}, Table{4, 2}}, std::pair{Table{4, 1}, Table{2, 0}}}) {
    SCOPED_TRACE(table.players);
    UiDriver d;
    // Set before the helper taps Quick Play, because the match takes its table from the settings
    // at that moment. Seats and skill differ between table and changed in both pairs, so a restart
    // that read the options would be caught: 2 seats at skill 0 must not become 4 at skill 2.
    d.settings().players = table.players;
    d.settings().skill = table.skill;
    d.settings().jumps = false;
    restart_keeps_the_table(d, table.players, table.skill, changed.players, changed.skill);
  }
}

// Changes the settings directly while the match is paused, then restarts twice: once cancelled,
// once accepted.
void restart_keeps_the_table(UiDriver& d, int players, int skill, int new_players, int new_skill) {
  ASSERT_TRUE(d.tap("quick"));
  const auto first = d.screen.table.shown.id;
  ASSERT_TRUE(d.tap("pause"));
  // Opening Settings over the pause panel and closing it must lead back to the pause panel, not to
  // the table.
  ASSERT_TRUE(d.tap("settings"));
  ASSERT_TRUE(d.tap("close"));
  EXPECT_EQ(d.screen.modal, "pause");
  d.settings().players = new_players;
  d.settings().skill = new_skill;
  d.settings().jumps = true;
  ASSERT_TRUE(d.tap("restart"));
  EXPECT_TRUE(d.shows("Replace match?"));
  ASSERT_TRUE(d.tap("cancel"));
  EXPECT_EQ(d.screen.modal, "pause");  // back to the panel it came from
  ASSERT_TRUE(d.tap("restart"));
  ASSERT_TRUE(d.tap("accept"));
  EXPECT_EQ(d.screen.screen, "game");
  EXPECT_EQ(d.screen.modal, "");
  EXPECT_NE(d.screen.table.shown.id, first);
  EXPECT_EQ(static_cast<int>(d.screen.table.shown.players.size()), players);
  EXPECT_EQ(d.screen.table.shown.skill, skill);
  // Jump-ins were off for the first deal and are on by the time of the restart, so classic rules
  // can only have come from the match itself.
  EXPECT_EQ(d.screen.table.shown.rules, game_core::Rules::classic);
}

TEST(MenusFlow, LosingFocusDuringAMatchPausesAndSaves) {
  UiDriver d;
  ASSERT_TRUE(d.tap("quick"));
  d.run(1.5);
  // Any earlier save is removed, so a file found below must have been written by the pause.
  d.files->files.erase("/data/match.dat");
  d.screen.focus(false);
  d.render();
  EXPECT_EQ(d.screen.modal, "pause");
  EXPECT_TRUE(d.files->files.count("/data/match.dat")) << "pausing saves the match";
  EXPECT_TRUE(d.shows("Paused"));
  EXPECT_TRUE(d.shows("Your match will be saved on this device."));
  for (const char* id : {"close", "settings", "restart", "leave"}) EXPECT_TRUE(d.visible(id)) << id;
  EXPECT_FALSE(d.visible("forfeit"));
  EXPECT_TRUE(d.screen.session->paused);
  const auto saved = d.saved_view();
  ASSERT_TRUE(saved.has_value());
  // Compares the whole view, so a save that lags even one move behind the table fails.
  EXPECT_EQ(*saved, d.screen.table.shown);
  // Losing focus again with the panel open opens nothing more.
  d.screen.focus(false);
  // A second pause panel would have pushed the first onto the stack, and one Close would then no
  // longer return to the table.
  EXPECT_TRUE(d.screen.modal_stack.empty());
  ASSERT_TRUE(d.tap("close"));
  EXPECT_FALSE(d.screen.session->paused);
}

TEST(MenusFlow, BackRequestOnEachScreen) {
  UiDriver fresh;
  fresh.key("escape");
  EXPECT_TRUE(fresh.quit) << "back on the home screen ends the program";
  // A second driver is needed because the first has already been told to quit.
  UiDriver d;
  ASSERT_TRUE(d.tap("help"));
  d.key("escape");
  EXPECT_EQ(d.screen.modal, "");
  EXPECT_FALSE(d.quit);
  ASSERT_TRUE(d.tap("quick"));
  d.key("escape");
  EXPECT_EQ(d.screen.modal, "pause");
  ASSERT_TRUE(d.tap("settings"));
  EXPECT_EQ(d.screen.modal, "settings");
  d.screen.back_request();  // the platform's back notification, as the escape key
  EXPECT_EQ(d.screen.modal, "pause");
  // Going back one level from Settings uncovers the pause panel, and the match stays paused until
  // that last panel is closed too.
  EXPECT_TRUE(d.screen.session->paused);
  d.key("escape");
  EXPECT_EQ(d.screen.modal, "");
  EXPECT_FALSE(d.screen.session->paused);
  EXPECT_EQ(d.screen.screen, "game");
  ASSERT_TRUE(d.tap("help"));
  EXPECT_TRUE(d.shows("Back to game"));
  // During a match, help offers a way back to the game in place of the tutorial, which would take
  // over the screen.
  EXPECT_FALSE(d.visible("tutorial"));
  d.key("escape");
  play_to_the_end(d);
  ASSERT_EQ(d.screen.screen, "result");
  // The match is over, so back leaves the result screen directly, with no question.
  d.key("escape");
  EXPECT_EQ(d.screen.screen, "home");
  ASSERT_TRUE(d.tap("help"));
  ASSERT_TRUE(d.tap("tutorial"));
  EXPECT_EQ(d.screen.screen, "tutorial");
  d.key("escape");
  EXPECT_EQ(d.screen.screen, "home");
  // The flag is checked before the last escape, so that leaving the tutorial and leaving the
  // program stay two separate steps.
  EXPECT_FALSE(d.quit);
  d.key("escape");
  EXPECT_TRUE(d.quit);
}

TEST(MenusFlow, HowToPlayOpensOnBasicsAndSwitchesTabs) {
  UiDriver d;
  ASSERT_TRUE(d.tap("help"));
  ASSERT_TRUE(d.tap("tab/2"));
  EXPECT_EQ(d.screen.help_tab, 2);
  EXPECT_TRUE(d.shows("After a burn, a 4 thrown in takes the lead."));
  ASSERT_TRUE(d.tap("tab/1"));
  EXPECT_TRUE(d.shows("Burn • The pile is cleared and you play again."));
  ASSERT_TRUE(d.tap("close"));
  ASSERT_TRUE(d.tap("help"));
  // The panel was closed on tab 1, yet opens on tab 0: the choice does not outlive the panel.
  EXPECT_EQ(d.screen.help_tab, 0);
  EXPECT_TRUE(d.shows("Play Tutorial"));
  EXPECT_EQ(d.files->files.count("/data/options.dat"), 0u);  // tabs are not saved
}

TEST(MenusFlow, ResultShowsTheOrderAndStatsThatIncludeTheMatch) {
  // The fixed seed makes the deal repeatable, and the fast setting shortens the run.
  UiDriver d({.seed = 19});
  d.settings().players = 3;
  d.settings().fast = true;
  ASSERT_TRUE(d.tap("quick"));
  play_to_the_end(d);
  ASSERT_EQ(d.screen.screen, "result");
  // A reference, not a copy. It is read again after Home is tapped, so the table has to keep the
  // finished match until then.
  const auto& v = d.screen.table.shown;
  // Built from the same files after the match, so it sees only what has really been saved.
  const persistence::Store store("/data/", d.files);
  ASSERT_EQ(store.history.size(), 1u);
  const auto st = store.stats();
  EXPECT_EQ(st[0], 1);
  // Rebuilds the line letter for letter, spaces included: entry 3 of the statistics is the safe
  // rate and entry 4 the streak. A changed spacing in the screen's text must be changed here as
  // well.
  const std::string note =
      "Safe rate  " + std::to_string(st[3]) + "%    •    Streak  " + std::to_string(st[4]);
  EXPECT_TRUE(d.shows(note)) << note;
  EXPECT_TRUE(d.shows(v.loser == 0 ? "You're the Brackwit!" : "You're safe!"));
  // The names in finishing order: the safe seats as they finished, then the loser.
  std::vector<std::string> expected;
  for (int s : v.safe) expected.push_back(d.screen.kit.lang.player(s));
  expected.push_back(d.screen.kit.lang.player(v.loser));
  std::vector<std::string> names;
  // Keeps the drawn order and drops other texts. The comparison then demands that each name
  // appears exactly once and in finishing order.
  for (const auto& t : d.texts())
    if (std::find(expected.begin(), expected.end(), t) != expected.end()) names.push_back(t);
  EXPECT_EQ(names, expected);
  ASSERT_TRUE(d.tap("home"));
  EXPECT_FALSE(d.visible("resume"));
  ASSERT_TRUE(d.tap("stats"));
  EXPECT_TRUE(d.shows(v.loser == 0 ? "Last" : "Safe"));
  EXPECT_FALSE(d.shows("Finish a match to see your history"));
}

TEST(MenusFlow, ThreeSecondJumpInsRescaleAnOpenWindow) {
  UiDriver d({.seed = 31});
  d.settings().players = 4;
  d.settings().jumps = true;
  ASSERT_TRUE(d.tap("quick"));
  for (int frames = 0; frames < 60000 && d.screen.screen == "game"; ++frames) {
    auto& session = *d.screen.local_session();
    // Stops inside an open jump-in window with the table at rest. Requiring more than 300 left
    // avoids picking a window that is about to close.
    if (session.state.phase == Phase::interrupt && session.remaining > 300 &&
        d.screen.table.motion() <= 0)
      break;
    if (d.screen.table.motion() <= 0) {
      auto c = game_session::next_command(session.state, true);
      if (c && c->actor == 0 && session.submit(*c)) d.screen.update_game();
    }
    d.step(1.0 / 60);
  }
  // The loop also ends at its frame limit or when the match is over, so the phase is checked again
  // here.
  ASSERT_EQ(d.screen.local_session()->state.phase, Phase::interrupt);
  const double before = d.screen.session->remaining;
  ASSERT_TRUE(d.tap("settings"));
  ASSERT_TRUE(d.tap("toggle/extended"));
  // Doubling the window keeps the share already used: 1200 left becomes 2400. The tight tolerance
  // also allows no time to run off between the two readings.
  EXPECT_NEAR(d.screen.session->remaining, before * 2, 1e-6);
  EXPECT_EQ(d.screen.table.shown.ms, 3000);
  ASSERT_TRUE(d.saved_view().has_value());
  // The new length must be in the save as well, or a resumed match would fall back to the old one.
  EXPECT_EQ(d.saved_view()->ms, 3000);
}

TEST(MenusFlow, RematchRepeatsTheTable) {
  UiDriver d({.seed = 23});
  d.settings().players = 2;
  d.settings().fast = true;
  ASSERT_TRUE(d.tap("quick"));
  play_to_the_end(d);
  ASSERT_EQ(d.screen.screen, "result");
  const auto id = d.screen.table.shown.id;
  // Changed after the match, so a rematch that read the options would seat four. The finished
  // match is not asked about, hence no confirmation here.
  d.settings().players = 4;
  ASSERT_TRUE(d.tap("rematch"));
  EXPECT_EQ(d.screen.screen, "game");
  EXPECT_NE(d.screen.table.shown.id, id);
  EXPECT_EQ(d.screen.table.shown.players.size(), 2u);
}

TEST(MenusHome, DamagedSaveBannerWinsOverOtherDamage) {
  auto files = std::make_shared<persistence::MemoryFiles>();
  files->files["/data/match.dat"] = "not a save file at all, but long enough to be read";
  // Both files are unreadable here. The message about the match takes precedence, and the second
  // driver below shows that the history message does appear when it is the only trouble.
  files->files["/data/history.dat"] = std::string(40, 'x');
  UiDriver d({.files = files});
  EXPECT_TRUE(d.shows("Save damaged • Quick Play starts a new game"));
  EXPECT_FALSE(d.shows("Local data could not be read"));
  EXPECT_FALSE(d.visible("resume"));

  auto only_history = std::make_shared<persistence::MemoryFiles>();
  only_history->files["/data/history.dat"] = std::string(40, 'x');
  UiDriver e({.files = only_history});
  EXPECT_TRUE(e.shows("Local data could not be read"));
  EXPECT_FALSE(e.shows("Save damaged • Quick Play starts a new game"));
}

TEST(MenusHome, PanelsSwallowPressesMeantForTheScreenBeneath) {
  UiDriver d;
  // The position is noted while the button is uncovered. Under a panel its region is gone, so tap
  // could not find it, and the raw press below is the way to hit the same place.
  const auto quick = d.spot("quick");
  ASSERT_TRUE(quick.has_value());
  ASSERT_TRUE(d.tap("stats"));
  EXPECT_TRUE(d.shows("Finish a match to see your history"));
  d.press(*quick);
  d.release(*quick);
  EXPECT_EQ(d.screen.screen, "home");
  EXPECT_EQ(d.screen.modal, "stats");
  // The same over a match: the table's buttons beneath the pause panel stay dead.
  d.key("escape");
  ASSERT_TRUE(d.tap("quick"));
  const auto help = d.spot("help");
  ASSERT_TRUE(help.has_value());
  d.screen.action({presentation::Act::pause});
  d.render();
  d.press(*help);
  d.release(*help);
  EXPECT_EQ(d.screen.modal, "pause");
  // Had the press reached the Help button, help would now lie over the pause panel, with that
  // panel on the stack.
  EXPECT_TRUE(d.screen.modal_stack.empty());
}

TEST(MenusHome, StatsListTheNewestFourGames) {
  auto files = std::make_shared<persistence::MemoryFiles>();
  {
    // The history is written by a store that ends with this block, so the driver has to load it
    // from the files.
    persistence::Store store("/data/", files);
    for (int i = 0; i < 6; ++i) {
      game_core::MatchState m =
          game_core::deal(2, i % 2 ? "israeli-v1" : "classic-v1", 40 + i, "h" + std::to_string(i));
      // Plays all seats with the bots' choices. apply_in_place returns an empty text on success,
      // so a refused command ends the loop, as does the limit of 3000, and the check below then
      // fails.
      for (int guard = 0; guard < 3000 && m.phase != Phase::finished; ++guard) {
        auto c = game_session::next_command(m, true);
        if (!c || !game_core::apply_in_place(m, *c).empty()) break;
      }
      ASSERT_EQ(m.phase, Phase::finished);
      int n = i;
      // Replaces the store's date, so game 0 is dated 2026-01-01 and game 5 2026-01-06. The number
      // is captured by value, as the function outlives this pass of the loop.
      store.today = [n] { return "2026-01-0" + std::to_string(n + 1); };
      store.record(m);
    }
  }
  UiDriver d({.files = files});
  ASSERT_TRUE(d.tap("stats"));
  std::vector<std::string> dates;
  // Searching backwards from position 0 can match only at the start, so this picks the texts that
  // begin with the year.
  for (const auto& t : d.texts())
    if (t.rfind("2026-", 0) == 0) dates.push_back(t);
  // Newest first: of the six games, the two oldest are left out.
  EXPECT_EQ(dates,
            (std::vector<std::string>{"2026-01-06", "2026-01-05", "2026-01-04", "2026-01-03"}));
  // The total still counts all six games, not just the four listed.
  EXPECT_TRUE(d.shows("6"));  // rounds
}

}  // namespace
}  // namespace ui_test

namespace ui_test {
namespace {

TEST(MenusText, LongLinesSplitAtASentenceEndElseWhereTheyBalance) {
  platform::RecordingCanvas canvas;
  // Widths are measured below, so without fonts the comparisons would mean nothing.
  ASSERT_TRUE(canvas.has_fonts());
  const std::string fits = "Short line.";
  // npos means that the text fits and needs no second line.
  EXPECT_EQ(presentation::wrap_point(canvas, fits, 500, 24, 900), std::string_view::npos);
  const std::string two = "The first sentence is here. And then a second one follows it";
  const float whole = canvas.measure(two, 500, 24);
  // The limit is four fifths of the full width, so a split is needed. The result is the index of
  // the space after the full stop, here 27, not of the next word.
  EXPECT_EQ(presentation::wrap_point(canvas, two, 500, 24, whole * 0.8), two.find(". ") + 1);
  const std::string plain = "one two three four five six seven eight nine ten eleven twelve";
  const std::size_t at =
      presentation::wrap_point(canvas, plain, 500, 24, canvas.measure(plain, 500, 24) * 0.7);
  ASSERT_NE(at, std::string_view::npos);
  // The split falls on a space that belongs to neither line, so the second part starts one further
  // on.
  const float a = canvas.measure(plain.substr(0, at), 500, 24);
  const float b = canvas.measure(plain.substr(at + 1), 500, 24);
  // Moving one word across the split changes the difference by about twice its width, so at the
  // best split the two lines differ by no more than about one word.
  EXPECT_LT(std::abs(a - b), canvas.measure("twelve", 500, 24));
}

}  // namespace
}  // namespace ui_test
