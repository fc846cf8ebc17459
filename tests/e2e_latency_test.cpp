// Whole online matches over a slow link: every byte between the games and the server is held
// 150 ms (±30 ms) in each direction by a relay on loopback, and the same match on the bare
// loopback beside it. Measures the time from a tap that sends a move to that move showing on
// the other games, and checks that no move is lost or shown twice.
#include <cstdio>
#include <map>

#include "e2e_support.hpp"

namespace e2e {
namespace {

struct Sent {
  std::size_t from;
  std::int64_t rev;  // the view the move was made on
  Clock::time_point at;
  bool answered = false;
  std::string error;
  std::vector<bool> seen;
};

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t i = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

struct LinkCase {
  int delay_ms, jitter_ms;
};

class E2eLatency : public ::testing::TestWithParam<LinkCase> {};

TEST_P(E2eLatency, MovesReachEveryGameOnceOverTheLink) {
  const LinkCase c = GetParam();
  const std::size_t n = 3;
  Lobby lobby({.games = static_cast<int>(n),
               .server_args = {"--window-ms", "3000"},
               .delay_ms = c.delay_ms,
               .jitter_ms = c.jitter_ms});
  // Room and start as a player does, through the panels.
  ASSERT_TRUE(lobby[0].d->tap("online"));
  ASSERT_TRUE(lobby.ready(0));
  ASSERT_TRUE(lobby[0].d->tap("rule/0"));
  ASSERT_TRUE(lobby[0].d->tap("create"));
  ASSERT_TRUE(lobby.until([&] { return !lobby[0].code().empty(); }, 30));
  for (std::size_t i = 1; i < n; ++i) {
    ASSERT_TRUE(lobby[i].d->tap("online"));
    ASSERT_TRUE(lobby.ready(i));
    for (char ch : lobby[0].code()) lobby[i].d->key(std::string(1, ch));
    lobby[i].d->key("enter");
    ASSERT_TRUE(lobby.until([&] { return lobby[i].code() == lobby[0].code(); }, 30));
  }
  ASSERT_TRUE(lobby.until(
      [&] {
        const value::Value* names = lobby[0].d->screen.net->current().find("names");
        return names && names->as_array().size() == n && lobby[0].state().pending.empty();
      },
      30));
  ASSERT_TRUE(lobby[0].d->tap("deal"));
  ASSERT_TRUE(lobby.until(
      [&] {
        for (auto& g : lobby.games)
          if (g.d->screen.screen != "game") return false;
        return true;
      },
      30));

  std::vector<Sent> sent;
  std::vector<Tally> tally(n);
  std::vector<std::int64_t> last_rev(n, -1);
  std::vector<game_core::SeatView> last_view(n);
  std::vector<double> to_others, to_self;
  int backwards = 0, changed_same_rev = 0, doubled = 0, mismatched = 0;
  // Where seat `from` sits in game `to`'s view.
  auto seat_of = [&](std::size_t from, std::size_t to) {
    const auto& names = lobby[to].d->screen.kit.lang.names;
    const std::string alias = lobby[from].net().alias();
    for (std::size_t k = 0; k < names.size(); ++k)
      if (names[k] == alias) return static_cast<int>(k);
    return from == to ? 0 : -1;
  };
  const auto start = Clock::now();
  auto all_done = [&] {
    for (auto& g : lobby.games)
      if (g.d->screen.screen != "result") return false;
    return true;
  };
  while (!all_done() && seconds_since(start) < 600) {
    for (std::size_t i = 0; i < n; ++i) {
      Game& g = lobby[i];
      const bool setup =
          g.d->screen.table.has_view && g.d->screen.table.shown.phase == Phase::setup;
      const std::int64_t rev = g.d->screen.table.shown.rev;
      const bool was = g.state().pending.empty();
      act(g, tally[i]);
      if (!setup && was && !g.state().pending.empty())
        sent.push_back({i, rev, Clock::now(), false, "", std::vector<bool>(n, false)});
    }
    lobby.step();
    const auto now = Clock::now();
    for (std::size_t j = 0; j < n; ++j) {
      auto& s = lobby[j].d->screen;
      if (!s.table.has_view) continue;
      const std::int64_t rev = s.table.shown.rev;
      if (rev < last_rev[j]) ++backwards;
      if (rev == last_rev[j] && !(s.table.shown == last_view[j])) ++changed_same_rev;
      if (rev != last_rev[j]) {
        for (auto& m : sent) {
          if (m.seen[j] || rev <= m.rev) continue;
          m.seen[j] = true;
          const double ms = std::chrono::duration<double, std::milli>(now - m.at).count();
          (m.from == j ? to_self : to_others).push_back(ms);
          // The very next revision carries this move's events: exactly one play of its seat.
          const int seat = seat_of(m.from, j);
          if (rev == m.rev + 1 && seat >= 0) {
            int plays = 0;
            for (const auto& e : s.session->events)
              if (e.seat == seat && e.type == game_core::EventType::play) ++plays;
            if (plays > 1) ++doubled;
          }
          if (seat < 0) ++mismatched;
        }
      }
      last_rev[j] = rev;
      last_view[j] = s.table.shown;
    }
    for (auto& m : sent)
      if (!m.answered && lobby[m.from].state().pending.empty()) {
        m.answered = true;
        m.error = lobby[m.from].state().error;
      }
  }
  ASSERT_TRUE(all_done()) << "the match did not end in 600 s";
  int accepted = 0, refused = 0, unanswered = 0, unseen = 0;
  for (const auto& m : sent) {
    if (!m.answered) ++unanswered;
    if (m.error.empty())
      ++accepted;
    else
      ++refused;
    for (std::size_t j = 0; j < n; ++j) unseen += !m.seen[j];
  }
  const auto final_rev = lobby[0].d->screen.table.shown.rev;
  for (auto& g : lobby.games) {
    EXPECT_EQ(g.d->screen.table.shown.rev, final_rev);
    EXPECT_EQ(g.d->screen.table.shown.phase, Phase::finished);
  }
  EXPECT_GT(accepted, 10);
  EXPECT_EQ(unanswered, 0);
  EXPECT_EQ(unseen, 0);  // every move sent shows on every game, its own included
  EXPECT_EQ(backwards, 0);
  EXPECT_EQ(changed_same_rev, 0);
  EXPECT_EQ(doubled, 0);
  EXPECT_EQ(mismatched, 0);
  std::printf(
      "link %d ms ±%d ms: %zu moves sent (%d accepted, %d refused), tap to the other games "
      "p50 %.0f ms p99 %.0f ms max %.0f ms (%zu samples); to its own table p50 %.0f ms p99 "
      "%.0f ms; lost %d, doubled %d, %.0f s\n",
      c.delay_ms, c.jitter_ms, sent.size(), accepted, refused, percentile(to_others, 0.5),
      percentile(to_others, 0.99), percentile(to_others, 1), to_others.size(),
      percentile(to_self, 0.5), percentile(to_self, 0.99), unseen + unanswered, doubled,
      seconds_since(start));
  RecordProperty("p50_ms", static_cast<int>(percentile(to_others, 0.5)));
  RecordProperty("p99_ms", static_cast<int>(percentile(to_others, 0.99)));
}

auto link_name = [](const auto& info) {
  return "delay" + std::to_string(info.param.delay_ms) + "ms";
};
INSTANTIATE_TEST_SUITE_P(Links, E2eLatency, ::testing::Values(LinkCase{150, 30}), link_name);
// The same match on the bare loopback, for comparison: a few minutes more, so it runs only
// when asked for (--gtest_also_run_disabled_tests).
INSTANTIATE_TEST_SUITE_P(DISABLED_Loopback, E2eLatency, ::testing::Values(LinkCase{0, 0}),
                         link_name);

}  // namespace
}  // namespace e2e
