// The three levels in order: over a few thousand seeded two-seat matches with the seats
// rotating, Hard comes last less often than Normal, and Normal less often than Easy, each
// by more than its 95% interval. The seeds are fixed, so the counts are the same on every
// run; the margins say how far a change may weaken a level before this fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "sim/sim.hpp"

namespace {

sim::Report pairing(int a, int b, std::int64_t matches, int rollouts) {
  sim::Options o;
  o.matches = matches;
  o.seats = 2;
  o.rules = game_core::Rules::israeli;
  o.skills = {a, b, 0, 0};
  o.rotate = true;
  o.first_seed = 90001;
  o.threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  o.search.rollouts = rollouts;
  return sim::run(o);
}

// Last-place rate of skill `k` and its 95% interval, as fractions.
std::array<double, 3> rate(const sim::Report& r, int k) {
  const auto lost = r.lost_by_skill[static_cast<std::size_t>(k)];
  const auto of = r.seats_by_skill[static_cast<std::size_t>(k)];
  const auto ci = sim::wilson(lost, of);
  return {static_cast<double>(lost) / static_cast<double>(of), ci[0], ci[1]};
}

TEST(Strength, HardThenNormalThenEasy) {
  // A sixth of the game's search budget keeps this within minutes on two cores; it is the
  // same search, and already far ahead of Normal.
  const sim::Report hard = pairing(2, 1, 2048, 64);
  const sim::Report easy = pairing(1, 0, 2048, 64);
  ASSERT_TRUE(hard.faults.empty());
  ASSERT_TRUE(easy.faults.empty());
  const auto h = rate(hard, 2), n = rate(easy, 1);
  std::printf(
      "Hard vs Normal: Hard last %.1f%% [%.1f, %.1f]; Normal vs Easy: Normal last %.1f%% "
      "[%.1f, %.1f]\n",
      100 * h[0], 100 * h[1], 100 * h[2], 100 * n[0], 100 * n[1], 100 * n[2]);
  // Even would be 50%. Hard comes last in 31.2% [29.2, 33.2] of these matches against
  // Normal, Normal in 23.1% [21.3, 25.0] against Easy.
  EXPECT_LT(h[2], 0.45) << "Hard vs Normal: Hard last " << h[0] << " [" << h[1] << ", " << h[2]
                        << "]";
  EXPECT_LT(n[2], 0.30) << "Normal vs Easy: Normal last " << n[0] << " [" << n[1] << ", " << n[2]
                        << "]";
}

}  // namespace
