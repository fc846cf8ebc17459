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

}  // namespace game_session
