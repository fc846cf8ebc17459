// The mixer: 14 voices summed into stereo float output.
//
// MixCore holds the voices and renders; it knows nothing of devices, so tests drive render()
// directly. The main thread talks to it only through a single-producer / single-consumer
// ring of start and stop events and per-voice atomics for level, pitch and pause; render()
// (the audio thread) never allocates, never locks and never waits for the main thread.
//
// Mixer puts a MixCore on the SDL audio device. When the audio driver is a null one
// ("dummy", "disk") or no device opens, it is the null path: real() is false and nothing is
// rendered.
#pragma once

#include <SDL.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/voices.hpp"

namespace audio {

class MixCore {
 public:
  explicit MixCore(int output_rate = 48000);
  MixCore(const MixCore&) = delete;
  MixCore& operator=(const MixCore&) = delete;

  // ---- main thread ----
  // False (nothing started) when the event ring has no room for the whole batch, which
  // only happens if the audio thread has stalled for thousands of events.
  bool start(std::span<const Voices::Start> starts);
  bool start(const Voices::Start& one) { return start(std::span<const Voices::Start>(&one, 1)); }
  bool stop(int voice);
  void level(int voice, double db);
  void pitch(int voice, double factor);
  void pause(int voice, bool paused);
  bool playing(int voice) const;
  int output_rate() const { return rate_; }

  // ---- audio thread ----
  // Writes frames of interleaved stereo float into out.
  void render(float* out, int frames);

  static constexpr int RING = 1024;  // events in flight
  // Levels at or below this are treated as silence.
  static constexpr double SILENT_DB = -120.0;

 private:
  struct Event {
    enum Kind : std::uint8_t { START, STOP } kind = START;
    std::uint8_t voice = 0;
    bool loop = false;
    const Clip* clip = nullptr;
    std::uint32_t serial = 0;
  };
  // What the audio thread plays on one voice.
  struct Play {
    const Clip* clip = nullptr;
    std::uint64_t pos = 0;  // 32.32 fixed point frames: both loops advance identically
    bool loop = false;
    std::uint32_t serial = 0;
    float gain = 0.0f;  // current linear gain, smoothed towards the target
  };
  // Shared per-voice controls, written by the main thread.
  struct Control {
    std::atomic<float> gain{0.0f};  // linear target
    std::atomic<float> pitch{1.0f};
    std::atomic<bool> paused{false};
    std::atomic<std::uint32_t> done{0};  // serial of the last start that has ended
  };

  bool push(const Event* events, int n);
  void apply(const Event& e);
  void retire(Play& p);
  // Adds one voice into out; returns false when the clip has ended.
  bool mix(Play& p, float target, double step, bool paused, float* out, int frames);

  int rate_;
  float glide_;       // per-sample level smoothing (about 4 ms)
  float fade_decay_;  // per-sample decay of a replaced or stopped sound
  std::array<Control, Voices::COUNT> control_;
  std::array<Event, RING> ring_{};
  std::atomic<std::uint32_t> head_{0};  // next event to read (audio thread)
  std::atomic<std::uint32_t> tail_{0};  // next free slot (main thread)
  // Main-thread view of which start each voice is on; 0 = stopped.
  std::array<std::uint32_t, Voices::COUNT> live_{};
  std::uint32_t serial_ = 0;
  // Audio-thread state: the voice and the tail of what it played before, fading out
  // quickly so that a replaced or stopped sound does not click.
  std::array<Play, Voices::COUNT> play_{};
  std::array<Play, Voices::COUNT> fade_{};
};

class Mixer final : public Voices {
 public:
  // Opens the default output device, or falls back to the null path. record_to_disk lets
  // SDL's "disk" driver count as a device (it writes the output to a file), so tests can
  // run the real callback thread on a machine without sound.
  static std::unique_ptr<Mixer> open(bool record_to_disk = false);
  ~Mixer() override;

  using Voices::start;
  bool real() const override { return device_ != 0; }
  void start(std::span<const Start> starts) override { core_->start(starts); }
  void stop(int voice) override { core_->stop(voice); }
  void level(int voice, double db) override { core_->level(voice, db); }
  void pitch(int voice, double factor) override { core_->pitch(voice, factor); }
  void pause(int voice, bool paused) override { core_->pause(voice, paused); }
  bool playing(int voice) const override { return real() && core_->playing(voice); }

 private:
  Mixer() = default;
  static void callback(void* user, Uint8* stream, int len);
  std::unique_ptr<MixCore> core_;
  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
};

// Whether SDL's current audio driver is one that produces no sound.
bool null_driver(const char* name);

}  // namespace audio
