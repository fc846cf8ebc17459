// Whole online matches from the home screen to the result screen: a real vantrel-server on
// loopback and two to four games in this process, each a whole screen driven by taps and
// keys with the real online client.
#include <map>
#include <set>

#include "e2e_support.hpp"

namespace e2e {
namespace {

// Opens the online panel from the home screen and waits for the first seat read.
void open_online(Lobby& lobby, std::size_t i) {
  Game& g = lobby[i];
  ASSERT_EQ(g.d->screen.screen, "home");
  ASSERT_TRUE(g.d->tap("online"));
  ASSERT_EQ(g.d->screen.modal, "online");
  ASSERT_TRUE(lobby.ready(i)) << "no seat read on game " << i;
}

enum class Entry { keypad, keys };

// Game 0 opens a room with the rules, the others join by code in turn through the keypad
// and the keyboard; every game's room panel then lists every member. Gives the code.
std::string gather(Lobby& lobby, bool israeli) {
  open_online(lobby, 0);
  Game& host = lobby[0];
  EXPECT_TRUE(host.d->tap(israeli ? "rule/0" : "rule/1"));
  EXPECT_TRUE(host.d->tap("create"));
  EXPECT_TRUE(lobby.until([&] { return !host.code().empty(); }));
  const std::string code = host.code();
  EXPECT_TRUE(host.d->shows(code));
  EXPECT_TRUE(host.d->shows(israeli ? "Israeli" : "Classic") ||
              host.shows_part(israeli ? "Israeli" : "Classic"));
  for (std::size_t i = 1; i < lobby.games.size(); ++i) {
    open_online(lobby, i);
    Game& g = lobby[i];
    const Entry how = i % 2 == 1 ? Entry::keypad : Entry::keys;
    // A wrong digit first, taken back, so that erasing is part of every entry.
    if (how == Entry::keypad) {
      EXPECT_TRUE(g.d->tap("digit/9"));
      EXPECT_TRUE(g.d->tap("digit/erase"));
      for (char c : code) EXPECT_TRUE(g.d->tap(std::string("digit/") + c));
      EXPECT_TRUE(g.d->tap("digit/join"));
    } else {
      g.d->key("9");
      g.d->key("backspace");
      for (char c : code) g.d->key(std::string(1, c));
      g.d->key("enter");
    }
    EXPECT_TRUE(lobby.until([&] { return g.code() == code; })) << "game " << i << " not in";
  }
  const std::size_t n = lobby.games.size();
  EXPECT_TRUE(lobby.until([&] {
    for (auto& g : lobby.games) {
      const value::Value* names = g.d->screen.net->current().find("names");
      if (!names || names->as_array().size() != n) return false;
    }
    return true;
  }));
  // Each room panel shows every member's alias.
  for (auto& g : lobby.games)
    for (auto& other : lobby.games)
      EXPECT_TRUE(g.d->shows(other.net().alias())) << other.net().alias();
  return code;
}

// The host starts; every game leaves the panel for the table of one match.
void deal(Lobby& lobby) {
  ASSERT_TRUE(lobby.ready(0));
  ASSERT_TRUE(lobby[0].d->tap("deal"));
  ASSERT_TRUE(lobby.until([&] {
    for (auto& g : lobby.games)
      if (g.d->screen.screen != "game" || !g.remote()) return false;
    return true;
  })) << "the match did not reach every game";
  for (auto& g : lobby.games) {
    EXPECT_TRUE(g.d->screen.modal.empty());
    EXPECT_EQ(g.d->screen.table.shown.id, lobby[0].d->screen.table.shown.id);
    EXPECT_EQ(static_cast<std::size_t>(g.d->screen.table.shown.players.size()), lobby.games.size());
  }
}

struct Played {
  std::vector<Tally> tally;
  bool windows = false;  // a jump-in window was shown somewhere
  int frames = 0;
};

// Every game plays until `stop` holds (by default: all show the result) or `limit` seconds
// have passed. `acts(i)` false keeps game i from acting; `each` runs after every frame.
struct PlayOptions {
  double limit = 400;
  std::function<bool(std::size_t)> acts;
  std::function<void()> each;
  std::function<bool()> stop;
};

Played play_out(Lobby& lobby, PlayOptions o = {}) {
  Played p;
  p.tally.resize(lobby.games.size());
  const auto start = Clock::now();
  auto all_done = [&] {
    for (auto& g : lobby.games)
      if (g.d->screen.screen != "result") return false;
    return true;
  };
  while (seconds_since(start) < o.limit && !(o.stop ? o.stop() : all_done())) {
    for (std::size_t i = 0; i < lobby.games.size(); ++i) {
      Game& g = lobby[i];
      if (g.d->screen.table.has_view && g.d->screen.table.shown.phase == Phase::interrupt)
        p.windows = true;
      if (!o.acts || o.acts(i)) act(g, p.tally[i]);
    }
    lobby.step();
    if (o.each) o.each();
    ++p.frames;
  }
  return p;
}

// Plays until every game's match is past the set-up and `moves` more revisions have gone.
void play_some(Lobby& lobby, int moves) {
  std::int64_t from = -1;
  play_out(lobby,
           {.limit = 120, .stop = [&] {
              for (auto& g : lobby.games)
                if (!g.d->screen.table.has_view || g.d->screen.table.shown.phase == Phase::setup)
                  return false;
              if (from < 0) from = lobby[0].d->screen.table.shown.rev;
              return lobby[0].d->screen.table.shown.rev >= from + moves;
            }});
  ASSERT_GE(from, 0) << "the set-up did not end";
  for (auto& g : lobby.games) ASSERT_EQ(g.d->screen.screen, "game");
}

// Every game shows the same finished match, the loser named alike everywhere.
void same_result(Lobby& lobby) {
  std::set<std::string> losers;
  for (auto& g : lobby.games) {
    auto& s = g.d->screen;
    ASSERT_EQ(s.screen, "result");
    ASSERT_EQ(s.table.shown.phase, Phase::finished);
    ASSERT_GE(s.table.shown.loser, 0);
    EXPECT_EQ(s.table.shown.id, lobby[0].d->screen.table.shown.id);
    losers.insert(s.table.shown.loser == 0
                      ? g.net().alias()
                      : s.kit.lang.names.at(static_cast<std::size_t>(s.table.shown.loser)));
    // Shown once: the finished match is recorded and the client has stopped reading.
    EXPECT_FALSE(g.state().watching);
  }
  EXPECT_EQ(losers.size(), 1u);
}

struct WholeCase {
  int games;
  bool israeli;
};

class E2eWhole : public ::testing::TestWithParam<WholeCase> {};

TEST_P(E2eWhole, RoomByCodeThenAMatchToTheResultOnEveryGame) {
  const WholeCase c = GetParam();
  Lobby lobby({.games = c.games});
  gather(lobby, c.israeli);
  deal(lobby);
  for (auto& g : lobby.games)
    EXPECT_EQ(g.d->screen.table.shown.rules,
              c.israeli ? game_core::Rules::israeli : game_core::Rules::classic);
  const Played p = play_out(lobby);
  same_result(lobby);
  int moves = 0, jumps = 0;
  for (const auto& t : p.tally) {
    moves += t.moves + t.table;
    jumps += t.jumps;
  }
  EXPECT_GT(moves, 10);
  // Jump-in windows open under the Israeli rules only, and only with three or more players.
  EXPECT_EQ(p.windows, c.israeli && c.games > 2);
  if (!c.israeli) {
    EXPECT_EQ(jumps, 0);
  }
  for (auto& g : lobby.games) EXPECT_TRUE(g.shows_part("Unranked match"));
  std::printf("%d moves, %d jump-ins tapped\n", moves, jumps);
  RecordProperty("jumps", jumps);
  RecordProperty("moves", moves);
}

INSTANTIATE_TEST_SUITE_P(Rules, E2eWhole,
                         ::testing::Values(WholeCase{3, false}, WholeCase{4, true}),
                         [](const auto& info) {
                           return std::to_string(info.param.games) +
                                  (info.param.israeli ? "_israeli" : "_classic");
                         });

// The seat that stops playing: its first missed turn is played by the server's bot, the
// second ends the match with every result screen saying time ran out.
TEST(E2eMatch, IdleSeatGetsABotMoveThenForfeitsOnTime) {
  Lobby lobby({.games = 2, .server_args = {"--turn-seconds", "2", "--setup-seconds", "20"}});
  gather(lobby, false);
  deal(lobby);
  // Both lock their table cards; from then on game 1 does nothing.
  Game& quiet = lobby[1];
  bool idle = false;
  std::int64_t bot_rev = -1, seen_rev = -1;
  int last_actor = -1;
  std::string trace;  // revision:actor as game 0 saw them
  play_out(lobby, {.limit = 120,
                   .acts =
                       [&](std::size_t i) {
                         if (i == 0) return true;
                         if (quiet.d->screen.table.shown.phase != Phase::setup) idle = true;
                         return !idle;
                       },
                   .each =
                       [&] {
                         // Classic rules open no windows, so while the quiet seat (seat 1 as
                         // game 0 sees it) is on turn, only its own move makes a revision
                         // that is not the end: the bot's, since it makes none.
                         const auto& v = lobby[0].d->screen.table.shown;
                         if (!lobby[0].d->screen.table.has_view || v.rev == seen_rev) return;
                         if (idle && bot_rev < 0 && last_actor == 1 && v.phase == Phase::turn)
                           bot_rev = v.rev;
                         trace += " " + std::to_string(v.rev) + ":" + std::to_string(v.actor);
                         seen_rev = v.rev;
                         last_actor = v.actor;
                       }});
  same_result(lobby);
  EXPECT_GE(bot_rev, 0) << "no bot move for the idle seat; seen" << trace;
  EXPECT_EQ(quiet.d->screen.table.shown.loser, 0);
  EXPECT_EQ(quiet.remote()->reason, "timeout");
  for (auto& g : lobby.games) EXPECT_TRUE(g.shows_part("Time expired"));
}

TEST(E2eMatch, ForfeitFromThePausePanelEndsTheMatchForAll) {
  Lobby lobby({.games = 3});
  gather(lobby, true);
  deal(lobby);
  play_some(lobby, 2);
  Game& leaving = lobby[2];
  // The pause panel of an online match keeps the match running; Forfeit asks first.
  ASSERT_TRUE(lobby.until([&] { return leaving.d->visible("pause"); }));
  ASSERT_TRUE(leaving.d->tap("pause"));
  ASSERT_EQ(leaving.d->screen.modal, "pause");
  ASSERT_TRUE(leaving.d->tap("forfeit"));
  ASSERT_EQ(leaving.d->screen.modal, "forfeit");
  EXPECT_TRUE(leaving.d->shows("Leaving now counts as a loss."));
  ASSERT_TRUE(leaving.d->tap("resign"));
  EXPECT_TRUE(leaving.d->screen.modal.empty());
  play_out(lobby, {.limit = 60});
  same_result(lobby);
  EXPECT_EQ(leaving.d->screen.table.shown.loser, 0);
  for (auto& g : lobby.games) {
    EXPECT_TRUE(g.shows_part("Player forfeited"));
    EXPECT_NE(g.remote()->reason, "timeout");
  }
}

// Two Google test accounts sign in from the account panel, play a ranked match, and the
// leaderboard opened from the result screen lists both with the player's own row.
TEST(E2eMatch, RankedMatchBetweenGoogleAccountsFillsTheLeaderboard) {
  Lobby lobby({.games = 2});
  for (std::size_t i = 0; i < 2; ++i) {
    Game& g = lobby[i];
    g.google = "e2e-google-" + std::to_string(i);
    ASSERT_TRUE(g.d->tap("account"));
    ASSERT_EQ(g.d->screen.modal, "account");
    ASSERT_TRUE(g.d->tap("google"));
    ASSERT_TRUE(lobby.until([&] { return g.net().google() && !g.net().busy(); }))
        << g.net().error();
    EXPECT_TRUE(g.d->screen.modal.empty());  // the panel closes once signed in
    EXPECT_EQ(g.net().alias().substr(0, 4), "Ace ");
  }
  gather(lobby, false);
  for (auto& g : lobby.games) EXPECT_TRUE(g.shows_part("Ranked"));
  deal(lobby);
  play_out(lobby);
  same_result(lobby);
  for (auto& g : lobby.games) {
    EXPECT_TRUE(g.remote()->ranked);
    EXPECT_TRUE(g.shows_part("Ranked • Score saved"));
  }
  for (std::size_t i = 0; i < 2; ++i) {
    Game& g = lobby[i];
    const bool won = g.d->screen.table.shown.loser != 0;
    ASSERT_TRUE(g.d->tap("leaders"));
    EXPECT_EQ(g.d->screen.screen, "home");
    ASSERT_EQ(g.d->screen.modal, "leaders");
    ASSERT_TRUE(lobby.until([&] { return !g.net().busy() && g.net().ranking().size() == 2; }));
    lobby.step();
    for (auto& other : lobby.games) EXPECT_TRUE(g.d->shows(other.net().alias()));
    EXPECT_TRUE(g.shows_part(won ? "Your wins  1 / 1" : "Your wins  0 / 1"));
    EXPECT_EQ(*g.net().mine().get_string("name"), g.net().alias());
  }
}

// A game started again mid-match (a new screen object on the same files) comes back into
// the running match from the online panel and plays it out.
TEST(E2eMatch, RestartedGameComesBackIntoTheRunningMatch) {
  Lobby lobby({.games = 2});
  gather(lobby, false);
  deal(lobby);
  play_some(lobby, 3);
  const auto id = lobby[0].d->screen.table.shown.id;
  const std::string alias = lobby[1].net().alias();
  lobby.boot(1);
  Game& back = lobby[1];
  EXPECT_EQ(back.d->screen.screen, "home");
  EXPECT_EQ(back.net().alias(), alias);  // the same account, from its file
  ASSERT_TRUE(back.d->tap("online"));
  ASSERT_TRUE(lobby.until([&] { return back.d->screen.screen == "game"; }));
  EXPECT_EQ(back.d->screen.table.shown.id, id);
  EXPECT_GT(back.d->screen.table.shown.rev, 3);
  EXPECT_DOUBLE_EQ(back.d->screen.table.motion(), 0);  // no deal animation for a match under way
  play_out(lobby);
  same_result(lobby);
}

// The server stops mid-match and starts again on the same data folder; play goes on.
TEST(E2eMatch, ServerRestartedMidMatchPlayGoesOn) {
  Lobby lobby({.games = 2});
  gather(lobby, true);
  deal(lobby);
  play_some(lobby, 3);
  const std::int64_t rev = lobby[0].d->screen.table.shown.rev;
  lobby.server.stop();
  // While it is away the games notice and keep their tables.
  lobby.until([&] { return lobby[0].net().error() == "network"; }, 10);
  EXPECT_EQ(lobby[0].d->screen.screen, "game");
  ASSERT_TRUE(lobby.server.restart());
  play_out(lobby);
  same_result(lobby);
  EXPECT_GT(lobby[0].d->screen.table.shown.rev, rev + 2);
}

}  // namespace
}  // namespace e2e
