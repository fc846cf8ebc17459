/*
 * Draws from std::random_device until it throws, then from a clock-seeded mt19937 for the rest of
 * the object's life. A device reporting zero entropy stays in use, XORed with that generator.
 */
#include "game_session/seed_source.hpp"

#include <chrono>
#include <optional>
#include <random>

namespace game_session {
namespace {

class SystemSeedSource final : public SeedSource {
 public:
  SystemSeedSource() {
    try {
      device_.emplace();
      if (device_->entropy() == 0.0) {
        // A device that admits to having no entropy may be a fixed sequence; mix the clock in.
        fallback_.seed(clock_seed());
        mix_ = true;
      }
    } catch (...) {
      device_.reset();
      fallback_.seed(clock_seed());
    }
  }

  std::uint32_t random32() override {
    if (device_) {
      try {
        std::uint32_t r = static_cast<std::uint32_t>((*device_)());
        return mix_ ? r ^ static_cast<std::uint32_t>(fallback_()) : r;
      } catch (...) {
        // Dropping the device makes the switch permanent. The generator is seeded here because,
        // after a normal construction, it still holds its default seed.
        device_.reset();
        fallback_.seed(clock_seed());
      }
    }
    return static_cast<std::uint32_t>(fallback_());
  }

  double unix_time() override {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
  }

 private:
  static std::uint32_t clock_seed() {
    auto t = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    // Folds the high half into the low 32 bits, which the cast alone would discard.
    return static_cast<std::uint32_t>(t ^ (t >> 32));
  }

  std::optional<std::random_device> device_;
  std::mt19937 fallback_;
  bool mix_ = false;
};

}  // namespace

std::shared_ptr<SeedSource> system_seed_source() { return std::make_shared<SystemSeedSource>(); }

}  // namespace game_session
