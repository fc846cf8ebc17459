// Where a new local match gets its seed and its id: the platform's general random source and
// its wall clock. Behind an interface so that tests (and replays) can fix both.
#pragma once

#include <cstdint>
#include <memory>

namespace game_session {

class SeedSource {
 public:
  virtual ~SeedSource() = default;
  // A uniformly random unsigned 32-bit number.
  virtual std::uint32_t random32() = 0;
  // The current Unix time in seconds, with its fraction.
  virtual double unix_time() = 0;
};

// std::random_device and the system clock. If the random device is unavailable, a generator
// seeded from the clock stands in for it (a match seed needs spread, not secrecy).
std::shared_ptr<SeedSource> system_seed_source();

// A repeatable source for tools and benchmarks: a linear congruential sequence from `first`
// and a clock that never moves, so the same run deals the same matches with the same ids.
class FixedSeedSource : public SeedSource {
 public:
  explicit FixedSeedSource(std::uint32_t first) : x_(first) {}
  std::uint32_t random32() override { return x_ = x_ * 1664525u + 1013904223u; }
  double unix_time() override { return 1'800'000'000.0; }

 private:
  std::uint32_t x_;
};

// Seeds `first`, `first` + 1, …: consecutive seeded deals, for tools and benchmarks that
// play a range of matches.
class CountingSeedSource : public SeedSource {
 public:
  explicit CountingSeedSource(std::uint32_t first) : next_(first) {}
  std::uint32_t random32() override { return next_++; }
  double unix_time() override { return 1767000000.0; }

 private:
  std::uint32_t next_;
};

}  // namespace game_session
