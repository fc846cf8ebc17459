// The kit's focus on hand-made regions: which regions can take it, where arrows and Tab take
// it, and what it holds on to when its control goes away.
#include "presentation/kit/focus.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace presentation {
namespace {

HitRegion region(Act act, int arg, float x, float y, float w = 100, float h = 80) {
  return {{act, arg}, {x, y, w, h}};
}

std::vector<std::string> names(const std::vector<HitRegion>& hits,
                               const std::vector<std::size_t>& order) {
  std::vector<std::string> out;
  for (std::size_t i : order) out.push_back(to_string(hits[i].action));
  return out;
}

TEST(Focus, ReachableLeavesOutRegionsCoveredWhole) {
  const std::vector<HitRegion> hits = {
      region(Act::card, 1, 0, 0),       // covered whole by the card drawn after it
      region(Act::card, 2, 0, 0),       //
      region(Act::card, 3, 60, 0),      // overlaps card 2, still shows on its right
      region(Act::none, 0, 300, 0),     // records nothing
      region(Act::play, 0, 300, 0, 0),  // no area
  };
  EXPECT_EQ(names(hits, reachable(hits)), (std::vector<std::string>{"card/2", "card/3"}));
}

TEST(Focus, ReadingOrderRunsRowsFromTheirReadingStart) {
  // Two rows, the second one uneven in height; a region half in a row joins it.
  const std::vector<HitRegion> hits = {
      region(Act::tab, 2, 400, 0),
      region(Act::tab, 0, 0, 0),
      region(Act::tab, 1, 200, 10),
      region(Act::start, 0, 0, 200, 100, 40),
      region(Act::close, 0, 300, 170, 100, 120),
  };
  std::vector<std::size_t> all = {0, 1, 2, 3, 4};
  EXPECT_EQ(names(hits, reading_order(hits, all, false)),
            (std::vector<std::string>{"tab/0", "tab/1", "tab/2", "start", "close"}));
  EXPECT_EQ(names(hits, reading_order(hits, all, true)),
            (std::vector<std::string>{"tab/2", "tab/1", "tab/0", "close", "start"}));
}

TEST(Focus, ArrowsPreferTheRowThenASlantThenAnythingAhead) {
  // A row of three, a button above between the first two, a lone button up in a corner.
  const std::vector<HitRegion> hits = {
      region(Act::players, 0, 0, 300),   region(Act::players, 1, 300, 300),
      region(Act::players, 2, 600, 300), region(Act::skill, 0, 120, 200),
      region(Act::pause, 0, 1000, 0),
  };
  const std::vector<std::size_t> all = reachable(hits);
  struct Case {
    std::size_t from;
    Step step;
    const char* to;
  };
  const Case cases[] = {
      {0, Step::right, "players/1"},  // the row's next, though skill/0 lies nearer on a slant
      {1, Step::up, "skill/0"},       // within 45 degrees above
      {2, Step::up, "pause"},         // on a slant; skill/0 lies further aside than above
      {0, Step::left, ""},            // nothing ahead at all
      {3, Step::down, "players/0"},   // of two beneath, the one most in line
  };
  for (const Case& c : cases) {
    const auto to = toward(hits, all, c.from, c.step);
    EXPECT_EQ(to ? to_string(hits[*to].action) : "", c.to) << c.from;
  }
}

TEST(Focus, KeepsItsControlByIdentityAndRemembersEachContext) {
  // Two regions share an action (a panel's close button and its Resume button).
  std::vector<HitRegion> panel = {region(Act::close, 0, 800, 0, 88, 88),
                                  region(Act::close, 0, 300, 200, 500, 88),
                                  region(Act::settings, 0, 300, 320, 500, 88)};
  std::vector<HitRegion> table = {region(Act::card, 5, 200, 600), region(Act::card, 9, 260, 600),
                                  region(Act::play, 0, 1000, 600)};
  Focus f;
  // No focus yet: the preferred control, else the largest region.
  EXPECT_EQ(f.resolve(table, "game|", {Act::card, 9}, false), 1u);
  EXPECT_EQ(f.resolve(panel, "game|pause", {}, false), 1u);  // the second close: the larger
  ASSERT_TRUE(f.move(panel, Step::down, false));
  EXPECT_EQ(f.key(), (FocusKey{{Act::settings, 0}, 0}));
  ASSERT_TRUE(f.move(panel, Step::previous, false));
  EXPECT_EQ(f.key(), (FocusKey{{Act::close, 0}, 1}));
  // Back to the table: its card again, wherever it is drawn now.
  std::swap(table[0], table[1]);
  EXPECT_EQ(f.resolve(table, "game|", {}, false), 0u);
  // The card is played: the card beside it takes the focus, not the preferred control.
  table.erase(table.begin());
  EXPECT_EQ(f.resolve(table, "game|", {Act::play}, false), 0u);
  EXPECT_EQ(f.key(), (FocusKey{{Act::card, 5}, 0}));
  // A pass that draws nothing keeps the focus for the next one.
  EXPECT_FALSE(f.resolve({}, "game|", {}, false));
  EXPECT_EQ(f.resolve(table, "game|", {Act::play}, false), 0u);
  // And the panel, opened again, comes back to its last control.
  EXPECT_EQ(f.resolve(panel, "game|pause", {}, false), 1u);
}

}  // namespace
}  // namespace presentation
