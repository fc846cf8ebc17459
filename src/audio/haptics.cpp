/*
 * Chooses a backend from SDL's platform name: one that ignores pulses, or one that holds the first
 * haptic device open for its lifetime and plays rumbles on it.
 */
#include "audio/haptics.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace audio {

bool mobile_platform(const char* name) {
  return name && (std::strcmp(name, "Android") == 0 || std::strcmp(name, "iOS") == 0);
}

namespace {

class DesktopHaptics final : public Haptics {
 public:
  bool mobile() const override { return false; }
  void vibrate(int, double) override {}
};

class PhoneHaptics final : public Haptics {
 public:
  // Any failure leaves device_ null, which makes vibrate() do nothing; subsystem_ is tracked
  // separately so a successful init is still undone when no device opens.
  PhoneHaptics() {
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) return;
    subsystem_ = true;
    if (SDL_NumHaptics() < 1) return;
    device_ = SDL_HapticOpen(0);
    if (device_ && SDL_HapticRumbleInit(device_) != 0) {
      SDL_HapticClose(device_);
      device_ = nullptr;
    }
  }
  ~PhoneHaptics() override {
    // The device has to close before its subsystem shuts down.
    if (device_) SDL_HapticClose(device_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
  }
  bool mobile() const override { return true; }
  void vibrate(int ms, double amplitude) override {
    // std::clamp would let NaN through, so it is dropped here.
    if (!device_ || ms <= 0 || !std::isfinite(amplitude)) return;
    // A request for 5000 ms at 1.7 plays as 1000 ms at 1.0.
    SDL_HapticRumblePlay(device_, static_cast<float>(std::clamp(amplitude, 0.0, 1.0)),
                         static_cast<Uint32>(std::min(ms, 1000)));
  }

 private:
  SDL_Haptic* device_ = nullptr;
  bool subsystem_ = false;
};

}  // namespace

std::unique_ptr<Haptics> device_haptics() {
  if (mobile_platform(SDL_GetPlatform())) return std::make_unique<PhoneHaptics>();
  return std::make_unique<DesktopHaptics>();
}

}  // namespace audio
