/*
 * Checks that text and seat names follow the language flag and room names as they stand at each
 * call, so one object can be switched between assertions.
 */
#include "localization/copy.hpp"

#include <gtest/gtest.h>

namespace {

using localization::Copy;

TEST(Copy, PicksTextByLanguage) {
  Copy c;
  EXPECT_EQ(c.t("Play", "שחק"), "Play");
  c.hebrew = true;
  EXPECT_EQ(c.t("Play", "שחק"), "שחק");
}

TEST(Copy, FixedNamesFollowLanguage) {
  Copy c;
  EXPECT_EQ(c.player(0), "You");
  EXPECT_EQ(c.player(3), "Nico");
  c.hebrew = true;
  EXPECT_EQ(c.player(0), "אני");
  EXPECT_EQ(c.player(1), "מאיה");
}

TEST(Copy, RoomNamesReplaceOnlySeatsTheyCover) {
  Copy c;
  // The list is indexed by seat, so "Dana" fills index 0 but seat 0 still shows the local player's
  // word.
  c.names = {"Dana", "Omer"};
  EXPECT_EQ(c.player(0), "You") << "seat 0 is the local player even online";
  EXPECT_EQ(c.player(1), "Omer");
  EXPECT_EQ(c.player(2), "Leo") << "two names cover seats 0 and 1 only";
  c.names = {"Dana", "Omer", "Tal"};
  EXPECT_EQ(c.player(2), "Tal");
  c.hebrew = true;
  EXPECT_EQ(c.player(2), "Tal") << "room names are not translated";
  EXPECT_EQ(c.player(0), "אני");
}

TEST(Copy, SeatOutsideTableGivesEmptyName) {
  Copy c;
  EXPECT_EQ(c.player(-1), "");
  // Seats run 0 to 3, so 4 is the first past the end.
  EXPECT_EQ(c.player(4), "");
  // With room names set, a negative seat must still give an empty name, not index the list.
  c.names = {"a", "b"};
  EXPECT_EQ(c.player(-1), "");
}

}  // namespace
