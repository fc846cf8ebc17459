// The simulator: the signature ignores the thread count, the tallies add up, rotation
// seats each level in turn, and a match that runs past the cap is reported with its seed.
#include <gtest/gtest.h>

#include "sim/sim.hpp"

namespace {

sim::Options options(std::int64_t matches, int threads) {
  sim::Options o;
  o.matches = matches;
  o.seats = 4;
  o.threads = threads;
  o.first_seed = 500;
  o.skills = {2, 1, 1, 0};
  o.rotate = true;
  // A small search (few candidates, short play-outs scored by the cards left) keeps the Hard
  // seat in every match affordable; it takes the same paths.
  o.search = ai::Search{.rollouts = 6, .width = 2, .cap = 16};
  return o;
}

TEST(Sim, SignatureAndTalliesDoNotDependOnThreads) {
  const sim::Report one = sim::run(options(700, 1));  // three chunks, the last one short
  const sim::Report three = sim::run(options(700, 3));
  EXPECT_EQ(one.signature, three.signature);
  EXPECT_EQ(one.commands, three.commands);
  EXPECT_EQ(one.max_commands, three.max_commands);
  EXPECT_EQ(one.max_seed, three.max_seed);
  EXPECT_EQ(one.lost_by_seat, three.lost_by_seat);
  EXPECT_EQ(one.lost_by_skill, three.lost_by_skill);
  EXPECT_TRUE(one.faults.empty());

  std::int64_t by_seat = 0, by_skill = 0, threads_total = 0;
  for (auto n : one.lost_by_seat) by_seat += n;
  for (auto n : one.lost_by_skill) by_skill += n;
  for (const auto& t : three.threads) threads_total += t.matches;
  EXPECT_EQ(by_seat, 700);
  EXPECT_EQ(by_skill, 700);
  EXPECT_EQ(threads_total, 700);
  EXPECT_EQ(one.seats_by_skill, (std::array<std::int64_t, 3>{700, 1400, 700}));

  // Any other run (another first seed, another seat order of skills) signs differently.
  sim::Options shifted = options(700, 2);
  shifted.first_seed = 501;
  EXPECT_NE(sim::run(shifted).signature, one.signature);
  sim::Options fixed = options(700, 2);
  fixed.rotate = false;
  EXPECT_NE(sim::run(fixed).signature, one.signature);
}

TEST(Sim, RotationMovesTheFirstLevelRound) {
  const sim::Options o = options(8, 1);
  for (std::int64_t i = 0; i < 8; ++i) {
    EXPECT_EQ(sim::seat_skill(o, i, static_cast<int>(i % 4)), 2) << i;
    EXPECT_EQ(sim::seat_skill(o, i, static_cast<int>((i + 3) % 4)), 0) << i;
  }
  sim::Options still = o;
  still.rotate = false;
  EXPECT_EQ(sim::seat_skill(still, 5, 0), 2);
}

TEST(Sim, MatchPastTheCapIsAFaultWithItsSeed) {
  sim::Options o = options(3, 1);
  o.cap = 20;  // no real match ends this fast
  const sim::Report r = sim::run(o);
  ASSERT_EQ(r.faults.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r.faults[i].seed, 500 + static_cast<std::int64_t>(i));
    EXPECT_NE(r.faults[i].what.find("no end"), std::string::npos);
  }
}

TEST(Sim, WilsonInterval) {
  auto half = sim::wilson(50, 100);
  EXPECT_NEAR(half[0], 0.4038, 1e-3);
  EXPECT_NEAR(half[1], 0.5962, 1e-3);
  auto none = sim::wilson(0, 40);
  EXPECT_EQ(none[0], 0.0);
  EXPECT_GT(none[1], 0.05);
  EXPECT_LT(none[1], 0.1);
}

}  // namespace
