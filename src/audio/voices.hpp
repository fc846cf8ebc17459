// The playback channels the sound module drives: 12 effect voices and the two music loops.
// The real implementation is the mixer on the audio device; tests put a recording fake in
// its place to see what plays, when, at which level and pitch.
#pragma once

#include <span>

#include "audio/clip.hpp"

namespace audio {

class Voices {
 public:
  static constexpr int EFFECTS = 12;  // voices 0..11
  static constexpr int MUSIC = 12;    // the main loop
  static constexpr int RUSH = 13;     // the rush loop
  static constexpr int COUNT = 14;

  // One voice to start: what it plays, at which level (dB) and pitch factor, looping or not.
  struct Start {
    int voice = 0;
    const Clip* clip = nullptr;  // must outlive the voices
    double db = 0.0;
    double pitch = 1.0;
    bool loop = false;
  };

  virtual ~Voices() = default;

  // False when there is no real audio output (no device, or a null driver).
  virtual bool real() const = 0;

  // Starts every listed voice, replacing whatever each was playing. All of them begin on the
  // same output sample, so loops started together stay in step.
  virtual void start(std::span<const Start> starts) = 0;
  void start(const Start& one) { start(std::span<const Start>(&one, 1)); }

  virtual void stop(int voice) = 0;
  virtual void level(int voice, double db) = 0;
  virtual void pitch(int voice, double factor) = 0;
  // A paused voice keeps its place and goes on from there when unpaused.
  virtual void pause(int voice, bool paused) = 0;
  // Whether the voice has a clip that has not ended (a paused voice counts as playing).
  virtual bool playing(int voice) const = 0;
};

}  // namespace audio
