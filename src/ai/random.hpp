// The bots' own pseudo-random generator.
//
// SplitMix64 (Steele, Lea and Flood's generator: a Weyl sequence with step
// 0x9E3779B97F4A7C15 passed through a 64-bit finaliser). One 64-bit word of state, so
// making a fresh generator for every decision costs nothing, every seed is a good seed,
// and it passes BigCrush, which is far more than a card bot needs. The match's own
// generator (MINSTD, in the engine) is separate: a bot never advances it.
#pragma once

#include <cstdint>

namespace ai {

__extension__ typedef unsigned __int128 Wide;

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  // Uniform real in [0, 1): the top 53 bits, so every value is an exact multiple of 2^-53
  // and 1 itself never comes out.
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

  // Uniform real in [lo, hi).
  double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }

  // Uniform integer in [lo, hi], both ends included; lo <= hi. Lemire's multiply-shift
  // with rejection, so no value is favoured.
  std::int64_t integer(std::int64_t lo, std::int64_t hi) {
    const std::uint64_t span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) + 1;
    if (span == 0) return static_cast<std::int64_t>(next());  // the whole 64-bit range
    Wide m = static_cast<Wide>(next()) * span;
    std::uint64_t low = static_cast<std::uint64_t>(m);
    if (low < span) {
      const std::uint64_t threshold = (0 - span) % span;
      while (low < threshold) {
        m = static_cast<Wide>(next()) * span;
        low = static_cast<std::uint64_t>(m);
      }
    }
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) +
                                     static_cast<std::uint64_t>(m >> 64));
  }

 private:
  std::uint64_t state_;
};

}  // namespace ai
