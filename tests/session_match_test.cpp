// Whole local matches played through the session alone, frame by frame, with the player's
// seat driven by the coordinator's own choice entered through human().
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "game_core/game.hpp"
#include "game_session/coordinator.hpp"
#include "game_session/session.hpp"
#include "persistence/files.hpp"
#include "persistence/store.hpp"
#include "session_support.hpp"

using game_core::Phase;
using game_core::WindowType;
using game_session::Session;
using session_test::FixedSource;

namespace {

constexpr double FRAME = 1.0 / 60.0;
// No state may stand still longer than this (an animation, a bot delay and a long window
// together take well under 6 s).
constexpr int MAX_IDLE_FRAMES = 60 * 10;
constexpr int MAX_FRAMES = 60 * 60 * 30;

// One player's table: its files, store and session.
struct Table {
  std::shared_ptr<persistence::MemoryFiles> files = std::make_shared<persistence::MemoryFiles>();
  std::unique_ptr<persistence::Store> store = session_test::open_store(files);
  std::unique_ptr<Session> session;
  explicit Table(std::uint32_t seed)
      : session(std::make_unique<Session>(*store, std::make_shared<FixedSource>(seed))) {}

  // Stops the program as the window's close request does, and starts it again on the same
  // files.
  void restart() {
    session->persist();
    session.reset();
    store = session_test::open_store(files);
    session = std::make_unique<Session>(*store, std::make_shared<FixedSource>(0));
    ASSERT_TRUE(session->restore());
  }
};

// One frame: time passes, then the player acts if it may and wants to. Checks the contracts
// that must hold on every frame. Returns false when the match no longer moves.
void frame(Session& s, int& idle) {
  const std::int64_t rev = s.state.rev;
  const bool window_open = s.state.phase == Phase::interrupt;
  const bool private_window =
      window_open && s.state.window->type == WindowType::drawn && s.state.pending->anchor != 0;
  const double left = s.remaining;
  const bool animating = s.motion > 0.0;

  const bool shown = s.tick(FRAME);
  if (!shown) {
    ASSERT_EQ(s.state.rev, rev) << "a move was applied without being shown";
  } else {
    ASSERT_FALSE(animating) << "a bot acted during an animation";
    ASSERT_GT(s.state.rev, rev);
    ASSERT_EQ(s.view, game_core::observe(s.state, 0));
    // Bots bid and windows close only once the player's time is up.
    if (window_open && !private_window) {
      ASSERT_LE(left, 1000.0 * FRAME + 1e-9);
    }
  }

  if (s.motion == 0.0 && s.state.phase != Phase::finished) {
    std::optional<game_core::Command> c = game_session::next_command(s.state, true);
    if (c && c->actor == 0) {
      ASSERT_TRUE(
          s.human(game_core::name(c->kind), c->cards.to_vector(), c->extra.to_vector(), c->slot))
          << "the session refused the player's move " << game_core::name(c->kind) << " at rev "
          << s.state.rev;
    }
  }
  idle = s.state.rev == rev ? idle + 1 : 0;
  ASSERT_LT(idle, MAX_IDLE_FRAMES) << "the match stalled at rev " << s.state.rev;
}

// Plays frames until the match is finished or `stop` says so.
template <typename Stop>
void play(Session& s, Stop stop) {
  int idle = 0;
  for (int n = 0; n < MAX_FRAMES; ++n) {
    if (s.state.phase == Phase::finished && s.motion == 0.0) return;
    if (stop(s)) return;
    frame(s, idle);
    if (::testing::Test::HasFatalFailure()) return;
  }
  FAIL() << "the match did not finish";
}

void play(Session& s) {
  play(s, [](const Session&) { return false; });
}

struct MatchCase {
  int players;
  bool jumps;
  std::uint32_t seed;
};

void PrintTo(const MatchCase& c, std::ostream* os) {
  *os << c.players << " seats, " << (c.jumps ? "jumps" : "classic") << ", seed " << c.seed;
}

class SessionMatch : public ::testing::TestWithParam<MatchCase> {
 protected:
  void start(Table& t) {
    const MatchCase& c = GetParam();
    t.session->start(session_test::settings(c.players, c.jumps, 1, c.seed % 2 == 0));
  }
};

TEST_P(SessionMatch, PlaysToTheEndAndTheSavedFilesAgree) {
  Table t(GetParam().seed);
  start(t);
  ASSERT_NO_FATAL_FAILURE(play(*t.session));
  const game_core::MatchState& end = t.session->state;
  ASSERT_EQ(end.phase, Phase::finished);
  EXPECT_EQ(t.session->view.phase, Phase::finished);
  EXPECT_FALSE(t.session->human("take"));

  auto reread = session_test::open_store(t.files);
  ASSERT_NE(reread->snapshot.find("state"), nullptr);
  EXPECT_EQ(*reread->snapshot.find("state"), game_core::to_value(end));
  EXPECT_EQ(reread->snapshot.get_int("remaining"), 0);
  ASSERT_EQ(reread->history.size(), 1u);
  const value::Value& entry = reread->history.as_array()[0];
  EXPECT_EQ(*entry.get_string("id"), end.id.view());
  EXPECT_EQ(entry.get_int("last"), end.loser);
  EXPECT_EQ(*entry.find("order"), value::ints(end.safe.to_vector()));
  EXPECT_EQ(*entry.get_string("rules"), game_core::name(end.rules));
  EXPECT_EQ(entry.get_int("skill"), end.skill);
  EXPECT_EQ(*entry.get_string("date"), "2026-12-30");
  EXPECT_EQ(end.safe.size() + 1, end.players.size());
}

TEST_P(SessionMatch, StoppedHalfwayAndReloadedFinishesTheSameWay) {
  Table whole(GetParam().seed);
  start(whole);
  // The revisions at which a jump-in window stood open.
  std::vector<std::int64_t> windows;
  ASSERT_NO_FATAL_FAILURE(play(*whole.session, [&](const Session& s) {
    if (s.state.phase == Phase::interrupt && (windows.empty() || windows.back() != s.state.rev))
      windows.push_back(s.state.rev);
    return false;
  }));
  const std::int64_t half = whole.session->state.rev / 2;
  const value::Value expected = game_core::to_value(whole.session->state);

  // Stopped at the middle revision, and in the window nearest after it (or the last one
  // before it), so that a resumed window clock is covered too.
  std::vector<std::pair<std::int64_t, bool>> stops = {{half, false}};
  if (!windows.empty()) {
    auto after = std::lower_bound(windows.begin(), windows.end(), half);
    stops.emplace_back(after != windows.end() ? *after : windows.back(), true);
  }
  for (auto [at, in_window] : stops) {
    SCOPED_TRACE("stopped at rev " + std::to_string(at) + (in_window ? " in a window" : ""));
    Table t(GetParam().seed);
    start(t);
    ASSERT_NO_FATAL_FAILURE(play(*t.session, [&](const Session& s) {
      return s.state.rev >= at && (!in_window || s.state.phase == Phase::interrupt);
    }));
    ASSERT_NE(t.session->state.phase, Phase::finished);
    if (in_window) {
      ASSERT_EQ(t.session->state.phase, Phase::interrupt);
    }
    ASSERT_NO_FATAL_FAILURE(t.restart());
    EXPECT_TRUE(t.session->events.empty());
    ASSERT_NO_FATAL_FAILURE(play(*t.session));
    EXPECT_EQ(game_core::to_value(t.session->state), expected);

    auto reread = session_test::open_store(t.files);
    ASSERT_EQ(reread->history.size(), 1u);
    EXPECT_EQ(reread->history, whole.store->history);
  }
  if (GetParam().jumps && GetParam().players > 2) {
    EXPECT_EQ(stops.size(), 2u);
  }
}

// Every move of a whole match as shown, the player answering at once through human(), and
// how many windows were settled with time still on their clock.
struct Record {
  std::vector<game_core::Events> moves;
  value::Value end;
  int early = 0;
  int frames = 0;
};

Record record(std::uint32_t seed, int players, bool fast) {
  Table t(seed);
  t.store->settings.fast = fast;
  t.session->start(session_test::settings(players, true));
  Session& s = *t.session;
  Record r;
  while (r.frames < MAX_FRAMES && !(s.state.phase == Phase::finished && s.motion == 0.0)) {
    const bool open = s.state.phase == Phase::interrupt;
    const std::int64_t window = open ? s.state.window->id : -1;
    const double left = s.remaining;
    if (s.tick(FRAME)) {
      r.moves.push_back(s.events);
      if (open && left > 1000.0 * FRAME && (!s.state.window || s.state.window->id != window))
        ++r.early;
    }
    ++r.frames;
    if (s.motion == 0.0 && s.state.phase != Phase::finished) {
      auto c = game_session::next_command(s.state, true);
      if (c && c->actor == 0 &&
          s.human(game_core::name(c->kind), c->cards.to_vector(), c->extra.to_vector(), c->slot))
        r.moves.push_back(s.events);
    }
  }
  EXPECT_EQ(s.state.phase, Phase::finished);
  r.end = game_core::to_value(s.state);
  return r;
}

class FastMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(FastMatch, SettlingWindowsEarlyPlaysTheSameMatch) {
  const MatchCase& c = GetParam();
  const Record slow = record(c.seed, c.players, false);
  const Record fast = record(c.seed, c.players, true);
  EXPECT_EQ(fast.moves, slow.moves);
  EXPECT_EQ(fast.end, slow.end);
  EXPECT_GT(fast.early, 0);
  EXPECT_LT(fast.frames, slow.frames);
}

INSTANTIATE_TEST_SUITE_P(Tables, FastMatch,
                         ::testing::Values(MatchCase{3, true, 14}, MatchCase{4, true, 16},
                                           MatchCase{4, true, 4000000001u}),
                         [](const ::testing::TestParamInfo<MatchCase>& info) {
                           return std::to_string(info.param.players) + "SeatsSeed" +
                                  std::to_string(info.param.seed);
                         });

INSTANTIATE_TEST_SUITE_P(Tables, SessionMatch,
                         ::testing::Values(MatchCase{2, false, 11}, MatchCase{2, true, 12},
                                           MatchCase{3, false, 13}, MatchCase{3, true, 14},
                                           MatchCase{4, false, 15}, MatchCase{4, true, 16},
                                           MatchCase{4, true, 4000000001u},
                                           MatchCase{3, true, 2026}),
                         [](const ::testing::TestParamInfo<MatchCase>& info) {
                           return std::to_string(info.param.players) +
                                  (info.param.jumps ? "SeatsJumps" : "SeatsClassic") + "Seed" +
                                  std::to_string(info.param.seed);
                         });

}  // namespace
