// What the player sees when the store meets files it cannot use: files that are there but
// cannot be read, a saved match that cannot be resumed, a failed save on the table, and
// history entries that do not hold a date.
#include <gtest/gtest.h>

#include "game_core/game.hpp"
#include "persistence/checksum.hpp"
#include "ui_driver.hpp"
#include "value/msgpack.hpp"

namespace ui_test {
namespace {

using value::Value;

constexpr std::string_view DAMAGED = "Save damaged • Quick Play starts a new game";
constexpr std::string_view UNREADABLE = "Local data could not be read";

std::string key_file(const Value& v) {
  const std::string payload = value::to_msgpack(Value(value::Array{1, v}));
  return persistence::checksum(payload) + payload;
}

// Where a text was drawn, in window pixels, grown by a margin that covers its box.
std::optional<platform::Rect> text_area(const UiDriver& d, std::string_view text) {
  for (const platform::Prim* p : d.canvas.of_kind(platform::PrimKind::Text)) {
    if (p->text != text) continue;
    platform::Rect r = p->world_rect();
    return platform::Rect{r.x - 30, r.y - 30, r.w + 60, r.h + 60};
  }
  return std::nullopt;
}

bool overlap(const platform::Rect& a, const platform::Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

Value saved_match() {
  game_core::MatchState s = game_core::deal(2, "classic-v1", 5, "saved");
  return value::record({{"state", game_core::to_value(s)}, {"remaining", 0}});
}

// A save that could not be read (no permission, a FIFO) is not called damaged: it may be
// intact, and it is not replaced.
TEST(SaveProblems, AnUnreadableSaveIsNotCalledDamaged) {
  auto files = std::make_shared<persistence::MemoryFiles>();
  files->files["/data/match.dat"] = key_file(saved_match());
  files->unreadable.insert("/data/match.dat");
  UiDriver d({.files = files});
  EXPECT_TRUE(d.shows(UNREADABLE));
  EXPECT_FALSE(d.shows(DAMAGED));
  EXPECT_FALSE(d.visible("resume"));
}

TEST(SaveProblems, AMatchThatCannotBeResumedKeepsThePlayerHome) {
  auto files = std::make_shared<persistence::MemoryFiles>();
  files->files["/data/match.dat"] = key_file(saved_match());
  UiDriver d({.files = files});
  ASSERT_TRUE(d.visible("resume"));
  // The saved record goes bad after loading; resuming must not deal a new match in its place.
  d.screen.storage->snapshot.find("state")->set("rng", 0);
  ASSERT_TRUE(d.tap("resume"));
  EXPECT_EQ(d.screen.screen, "home");
  EXPECT_TRUE(d.shows(DAMAGED));
  EXPECT_FALSE(d.visible("resume"));
  EXPECT_EQ(files->files["/data/match.dat"], key_file(saved_match()));
}

TEST(SaveProblems, AFailedSaveOnTheTableLeavesTheSeatLabelsClear) {
  UiDriver d;
  // Four seats: the third opponent's label sits in the middle of the top row.
  d.screen.storage->settings.players = 4;
  ASSERT_TRUE(d.tap("quick"));
  d.screen.storage->write_error = true;
  d.settle();
  // Seat 0 places its first three cards and confirms; the bots have chosen already.
  const auto& hand = d.screen.table.shown.players[0].hand;
  const std::vector<int> three(hand.begin(), hand.begin() + 3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(d.tap("card/" + std::to_string(three[static_cast<std::size_t>(i)])));
    ASSERT_TRUE(d.tap("slot/" + std::to_string(i)));
  }
  ASSERT_TRUE(d.tap("confirm"));
  d.settle();
  d.render();
  ASSERT_NE(d.screen.table.shown.phase, game_core::Phase::setup);
  const auto banner = text_area(d, "Save failed • Check device storage");
  ASSERT_TRUE(banner.has_value());
  for (const char* name : {"Maya", "Leo", "Nico"}) {
    const auto label = text_area(d, name);
    ASSERT_TRUE(label.has_value()) << name;
    EXPECT_FALSE(overlap(*banner, *label)) << name;
  }
}

TEST(SaveProblems, AHistoryEntryWithoutADateShowsNoDate) {
  auto files = std::make_shared<persistence::MemoryFiles>();
  Value history = Value::array();
  history.push(value::record({{"id", "a"},
                              {"last", 1},
                              {"order", value::ints({1})},
                              {"rules", "classic-v1"},
                              {"skill", 1},
                              {"date", std::string(100000, '7')}}));
  files->files["/data/history.dat"] = key_file(history);
  UiDriver d({.files = files});
  ASSERT_TRUE(d.tap("stats"));
  for (const auto& t : d.texts()) EXPECT_LT(t.size(), 1000u);
  EXPECT_TRUE(d.shows("Safe"));
}

}  // namespace
}  // namespace ui_test
