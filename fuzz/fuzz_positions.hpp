// Shared by the fuzz targets: reading the input a byte at a time, and a match position
// reached by random accepted commands chosen by the first bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

#include "engine_support.hpp"
#include "game_core/game.hpp"

namespace fuzz_support {

// The input, read from the front; reads past its end give 0.
struct Bytes {
  const std::uint8_t* p;
  std::size_t n;
  std::uint8_t next() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  std::int64_t word() {
    std::int64_t x = 0;
    for (int i = 0; i < 8; ++i) x = x << 8 | next();
    return x;
  }
};

// Seats, rule set and bot skill from the first byte, the seed from the next two, then up to
// 255 random accepted commands (the fourth byte).
inline game_core::MatchState position(Bytes& in) {
  using namespace game_core;
  const std::uint8_t a = in.next(), b = in.next(), c = in.next();
  MatchState s =
      deal(2 + a % 3, (a & 4) ? rules::ISRAELI : rules::CLASSIC, b * 257 + c, "fz", (a >> 3) % 3);
  std::mt19937 rng(b * 31 + c);
  const int steps = in.next();
  for (int i = 0; i < steps && s.phase != Phase::finished; ++i) {
    auto cmd = engine_support::random_command(s, rng);
    if (!cmd) break;
    apply_in_place(s, *cmd);
  }
  return s;
}

}  // namespace fuzz_support
