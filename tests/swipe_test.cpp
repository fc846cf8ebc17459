/*
 * Checks how a drag on a card becomes a target, a tilt and a glide home, by driving Swipe directly
 * with made-up coordinates. The tests start a gesture with begin, feed it travel and pointer
 * position through track, and some release it with settle and step time with advance. Travel and
 * pointer are separate arguments, so a test can vary one while holding the other still.
 */
#include "presentation/kit/swipe.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace presentation {
namespace {

constexpr double MID = 720;
const Vec2 HAND{MID, 670};

Swipe play_drag(bool legal = true) {
  Swipe s;
  s.begin({20}, HAND, false, legal);
  return s;
}

struct ThrowCase {
  const char* name;
  Vec2 distance;
  int target;
};

TEST(SwipeTrack, ThrowNeedsEnoughUpwardTravelMostlyUpOrNearThePile) {
  const ThrowCase cases[] = {
      {"110 straight up", {0, -110}, 0},
      {"100 up is short", {0, -100}, -1},
      {"exactly 105 up", {0, -105}, 0},
      {"downward", {0, 200}, -1},
      // 200 sideways on 110 up is not mostly upward (limit 165), and the pointer stays far
      // from the pile centre.
      {"110 up, 200 sideways", {200, -110}, -1},
      {"110 up, 160 sideways", {160, -110}, 0},
  };
  for (const auto& c : cases) {
    Swipe s = play_drag();
    // The pointer moves with the card, so the 200-sideways case ends at (920, 560), too far from
    // the pile to count by position.
    s.track(c.distance, HAND + c.distance, MID, false);
    EXPECT_EQ(s.target, c.target) << c.name;
  }
}

TEST(SwipeTrack, SidewaysThrowCountsWhenThePointerIsOverThePile) {
  // The press began far to the right of the pile, so a long sideways drag reaches it.
  Swipe s;
  s.begin({20}, {MID + 200, 440}, false, true);
  Vec2 d{-200, -110};  // pointer ends at (mid, 330), 2 units from the pile centre
  s.track(d, Vec2{MID + 200, 440} + d, MID, false);
  EXPECT_EQ(s.target, 0);
  // 114 from the centre is already outside.
  Swipe far;
  far.begin({20}, {MID + 314, 442}, false, true);
  Vec2 d2{-200, -114};
  far.track(d2, Vec2{MID + 314, 442} + d2, MID, false);
  EXPECT_EQ(far.target, -1);
}

TEST(SwipeTrack, IllegalCardsNeverGetATarget) {
  Swipe s = play_drag(false);
  // Travel of 300 straight up, ending 42 units from the pile centre, would satisfy both throw
  // rules, so only the legal flag can hold the target at -1.
  s.track({0, -300}, Vec2{MID, 370}, MID, false);
  EXPECT_EQ(s.target, -1);
}

TEST(SwipeTrack, TiltFollowsSidewaysTravelWithinLimitsAndNotWithReducedMotion) {
  Swipe s = play_drag();
  s.track({100, -20}, HAND, MID, false);
  EXPECT_NEAR(s.angle, 0.065, 1e-12);
  // At 0.00065 per unit this travel would give -0.65, so the result shows the clamp.
  s.track({-1000, -20}, HAND, MID, false);
  EXPECT_DOUBLE_EQ(s.angle, -0.17);
  s.track({100, -20}, HAND, MID, true);
  EXPECT_EQ(s.angle, 0);
}

TEST(SwipeTrack, SetupTargetUsesThePointerInsideTheSlotBox) {
  Swipe s;
  s.begin({7}, {MID, 566}, true, true);
  struct {
    Vec2 pointer;
    int target;
  } cases[] = {
      {{MID - 180, 292}, 0},  {{MID + 89, 292 + 119}, 1}, {{MID + 180 + 89, 200}, 2},
      {{MID + 90, 292}, -1},  // right edge of slot 1 and left of slot 2 both excluded
      {{MID, 292 + 120}, -1}, {{MID, 430}, -1},
  };
  for (const auto& c : cases) {
    // The travel stays the same in each case, so only the pointer can change the slot.
    s.track({0, -200}, c.pointer, MID, false);
    EXPECT_EQ(s.target, c.target) << c.pointer.x << "," << c.pointer.y;
  }
}

TEST(SwipeSettle, GlidesFromTheReleasePointToTheLandingAndEnds) {
  Swipe s = play_drag();
  s.track({30, -60}, HAND, MID, false);
  // The card's centre is the begin point plus the travel; the pointer passed to track, still at
  // HAND, does not move it.
  Vec2 release = s.center();
  EXPECT_EQ(release, (Vec2{MID + 30, 610}));
  s.settle(HAND, false);
  EXPECT_EQ(s.center(), release);
  EXPECT_EQ(s.target, -1);
  s.advance(Swipe::SNAP_TIME / 2);
  // u = 1 - 0.5^3 = 0.875 of the way back.
  EXPECT_NEAR(s.center().x, MID + 30 * 0.125, 1e-9);
  EXPECT_NEAR(s.center().y, 610 + 60 * 0.875, 1e-9);
  // The tilt fades linearly with time, unlike the eased position: half remains here, against an
  // eighth of the distance.
  EXPECT_NEAR(s.shown_angle(), s.angle * 0.5, 1e-12);
  s.advance(Swipe::SNAP_TIME / 2 + 1e-9);
  EXPECT_FALSE(s.active());
  EXPECT_EQ(s.settling, 0);
}

TEST(SwipeSettle, ReducedMotionEndsAtOnce) {
  Swipe s = play_drag();
  s.track({0, -50}, HAND, MID, false);
  s.settle(HAND, true);
  EXPECT_FALSE(s.active());
  EXPECT_EQ(s.settling, 0);
}

TEST(SwipeBegin, ClearsThePreviousGestureButKeepsNothingStale) {
  Swipe s = play_drag();
  s.track({0, -200}, Vec2{MID, 470}, MID, false);
  ASSERT_EQ(s.target, 0);
  s.begin({1, 2}, {100, 100}, true, true);
  EXPECT_EQ(s.target, -1);
  EXPECT_EQ(s.delta, Vec2{});
  EXPECT_EQ(s.ids, (std::vector<int>{1, 2}));
  EXPECT_TRUE(s.setup);
}

}  // namespace
}  // namespace presentation
