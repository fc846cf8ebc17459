// The result screen: finishing order, row placement, titles, note lines for local and online
// matches, and the drifting sparkles.
#include "presentation/results.hpp"

#include <algorithm>
#include <cmath>

#include "game_session/coordinator.hpp"
#include "online/remote.hpp"
#include "results_support.hpp"
#include "ui_driver.hpp"

namespace ui_test {
namespace {

using game_core::MatchState;
using game_core::Phase;
using platform::PrimKind;

// Puts an online session in place of the driver's own. Call it before show_result, which looks at
// the kind of session to decide how the match reaches the screen.
void make_remote(UiDriver& d, bool ranked, std::string reason) {
  auto remote = std::make_unique<online::Remote>(*d.screen.storage);
  remote->ranked = ranked;
  remote->reason = std::move(reason);
  d.screen.session = std::move(remote);
}

// Returns the vertical centre of the first text that matches exactly, with transforms applied. If
// there is none it records a failure and returns 0, so the test goes on and its other checks still
// run.
float text_y(const UiDriver& d, std::string_view text) {
  for (const auto* p : d.canvas.of_kind(PrimKind::Text))
    if (p->text == text) return p->world_rect().cy();
  ADD_FAILURE() << "no text " << text;
  return 0;
}

// Safe seats come first in the order given, then the loser, then the seats that neither names, in
// seat order. With safe seats 1, 1, 9, -1 and loser 0 of three, that is 1, then 0, then 2.
TEST(FinishingOrder, SafeSeatsThenTheLoserEachOnce) {
  struct Case {
    int seats;
    std::vector<int> safe;
    int loser;
    std::vector<int> order;
  };
  const Case cases[] = {
      {4, {2, 0, 3}, 1, {2, 0, 3, 1}},  {2, {1}, 0, {1, 0}},
      {3, {1, 1, 9, -1}, 0, {1, 0, 2}},  // repeats and strangers dropped, the rest follows
      {3, {}, -1, {0, 1, 2}},            // nothing known: seat order
      {3, {2}, 2, {2, 0, 1}},            // the loser named as safe too: listed once
  };
  for (const Case& c : cases) {
    game_core::SeatView v;
    for (int i = 0; i < c.seats; ++i) v.players.push_back({});
    for (int s : c.safe) v.safe.push_back(s);
    v.loser = c.loser;
    EXPECT_EQ(presentation::finishing_order(v), c.order);
  }
}

TEST(ResultScreen, RowsAreCentredByTheSeatCountAndTheLoserComesLast) {
  // Indexed by the number of seats, so only entries 2 and 4 are used.
  float first_row[5] = {};
  for (int seats : {2, 4}) {
    UiDriver d;
    const MatchState m = finished_match(seats, false);
    show_result(d, m);
    const auto& v = d.screen.table.shown;
    const auto order = presentation::finishing_order(v);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(seats));
    // This holds because the match is finished: every other seat is safe, so none is left to
    // follow the loser.
    EXPECT_EQ(order.back(), v.loser);
    // The first row is the base for the others, which must follow at steps of 75.
    first_row[seats] = text_y(d, d.screen.kit.lang.player(order[0]));
    for (int p = 1; p < seats; ++p)
      EXPECT_NEAR(text_y(d, d.screen.kit.lang.player(order[static_cast<std::size_t>(p)])),
                  first_row[seats] + 75 * p, 1.0);
    EXPECT_TRUE(d.shows("You're safe!"));
    EXPECT_TRUE(d.shows("Rematch"));
    EXPECT_FALSE(d.shows("Leaderboard"));
  }
  // The shorter list starts 68 units lower than the longer one, which keeps it near the middle of
  // the space.
  EXPECT_NEAR(first_row[2] - first_row[4], 68, 1.0);
}

TEST(ResultScreen, LastPlaceTitleFollowsGentleResults) {
  for (bool gentle : {false, true}) {
    for (bool hebrew : {false, true}) {
      UiDriver d;
      // Both settings have to be in place before show_result, because that call draws the screen.
      d.settings().gentle = gentle;
      d.screen.kit.lang.hebrew = hebrew;
      show_result(d, finished_match(3, true));
      const std::string title = gentle ? (hebrew ? "נשארת אחרון" : "Vantrel")
                                       : (hebrew ? "נשארת הBrackwit!" : "You're the Brackwit!");
      EXPECT_TRUE(d.shows(title)) << title;
      // In both languages, the English title of the opposite setting must not appear.
      EXPECT_FALSE(d.shows(gentle ? "You're the Brackwit!" : "Vantrel"));
    }
  }
}

TEST(ResultScreen, LocalNoteCountsTheFinishedMatch) {
  UiDriver d;
  // One earlier loss, then a safe finish: 1 of 2 safe, a streak of 1.
  MatchState lost = finished_match(3, true);
  // finished_match names its matches "r" and the seed, so this id cannot equal that of the second
  // match.
  lost.id = game_core::MatchId("earlier");
  d.screen.storage->record(lost);
  // show_result records the second match itself. The loss has to be stored before it, so that the
  // streak counts the safe finish that came after.
  show_result(d, finished_match(3, false));
  EXPECT_TRUE(d.shows("Safe rate  50%    •    Streak  1"));
}

TEST(ResultScreen, OnlineNoteTellsRankingAndReason) {
  struct Case {
    bool ranked;
    std::string reason, note;
  };
  const Case cases[] = {
      {true, "timeout", "Ranked • Score saved   •   Time expired"},
      {false, "resign", "Unranked match   •   Player forfeited"},
      {true, "", "Ranked • Score saved"},
  };
  for (const Case& c : cases) {
    UiDriver d;
    // The session is swapped first, so that show_result hands it the view directly instead of
    // looking for a local match state.
    make_remote(d, c.ranked, c.reason);
    show_result(d, finished_match(2, false), false);
    EXPECT_TRUE(d.shows(c.note)) << c.note;
    EXPECT_TRUE(d.visible("leaders"));
    EXPECT_TRUE(d.visible("home"));
    EXPECT_FALSE(d.visible("rematch"));
    // The match was not recorded, so this is how the local note would read with no matches
    // counted. It must not stand in for the online one.
    EXPECT_FALSE(d.shows("Safe rate  0%    •    Streak  0"));
  }
}

// Sparkle centres on the result screen, in drawing order.
std::vector<platform::Point> sparkles(const UiDriver& d) {
  std::vector<platform::Point> out;
  // Either icon may be absent from the map, so each iterator is compared with end() before it is
  // used.
  const auto spark = d.screen.kit.icons.find("spark"), star = d.screen.kit.icons.find("star");
  for (const auto* p : d.canvas.of_kind(PrimKind::Image)) {
    if ((spark != d.screen.kit.icons.end() && p->image == spark->second) ||
        (star != d.screen.kit.icons.end() && p->image == star->second))
      out.push_back({p->rect.cx(), p->rect.cy()});
  }
  return out;
}

TEST(ResultScreen, SparklesDriftDownBesideTheResultsUnlessMotionIsReduced) {
  for (bool reduced : {false, true}) {
    UiDriver d;
    d.settings().reduced = reduced;
    show_result(d, finished_match(3, false));
    const auto before = sparkles(d);
    // A fixed count keeps the loops below from passing on an empty list.
    ASSERT_EQ(before.size(), 61u);
    // Each sparkle stays more than 360 units from the middle on either side, clear of the result
    // rows.
    for (const auto& p : before) EXPECT_GT(std::abs(p.x - d.screen.kit.mid), 360) << p.x;
    // Half a second at 46 units a second is a fall of 23 units, the step looked for below.
    d.screen.table.time += 0.5;
    d.render();
    const auto after = sparkles(d);
    ASSERT_EQ(after.size(), before.size());
    int fell = 0;
    // Sparkles are paired by index, which relies on both frames drawing them in the same order.
    // Only y may change between the two.
    for (std::size_t i = 0; i < before.size(); ++i) {
      EXPECT_FLOAT_EQ(after[i].x, before[i].x);
      const float dy = after[i].y - before[i].y;
      if (std::abs(dy - 23) < 0.01f) ++fell;  // 46 units a second; the rest wrapped round
      if (reduced) {
        EXPECT_FLOAT_EQ(dy, 0);
      }
    }
    if (!reduced) {
      // At least 51 of the 61 must have fallen by the full step, which leaves up to 10 that
      // wrapped round within the half second.
      EXPECT_GT(fell, 50);
    }
  }
}

}  // namespace
}  // namespace ui_test
