// Vibration pulses. Phones and tablets vibrate through SDL's haptic device; on a desktop the
// haptic subsystem is never initialised and pulses go nowhere.
#pragma once

#include <memory>

namespace audio {

class Haptics {
 public:
  virtual ~Haptics() = default;
  // Whether the program runs on a phone or tablet.
  virtual bool mobile() const = 0;
  // One pulse: duration in milliseconds, amplitude 0..1.
  virtual void vibrate(int ms, double amplitude) = 0;
};

// The device's haptics: a vibrator on Android and iOS, nothing elsewhere.
std::unique_ptr<Haptics> device_haptics();

// Whether an SDL platform name is a phone or tablet platform.
bool mobile_platform(const char* name);

}  // namespace audio
