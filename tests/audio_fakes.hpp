// Recording stand-ins for the audio device and the vibrator, so tests can see what the sound
// module plays, when, at which level and pitch.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "audio/haptics.hpp"
#include "audio/voices.hpp"

namespace audio_test {

struct Played {
  double t;  // test clock when it started
  int voice;
  std::string clip;
  double db;
  double pitch;
  bool loop;
  int batch;  // starts with the same batch number began together
};

class FakeVoices final : public audio::Voices {
 public:
  explicit FakeVoices(bool real_output = true) : real_(real_output) { level_.fill(0.0); }

  bool real() const override { return real_; }
  void start(std::span<const Start> starts) override {
    ++batches_;
    for (const Start& s : starts) {
      started.push_back(
          {now, s.voice, s.clip ? s.clip->name : "", s.db, s.pitch, s.loop, batches_});
      playing_[s.voice] = true;
      paused_[s.voice] = false;
      level_[s.voice] = s.db;
    }
  }
  void stop(int voice) override {
    stops.push_back(voice);
    playing_[voice] = false;
  }
  void level(int voice, double db) override { level_[voice] = db; }
  void pitch(int, double) override {}
  void pause(int voice, bool paused) override { paused_[voice] = paused; }
  bool playing(int voice) const override { return playing_[voice]; }

  double level_of(int voice) const { return level_[voice]; }
  bool paused(int voice) const { return paused_[voice]; }

  double now = 0.0;
  std::vector<Played> started;
  std::vector<int> stops;

 private:
  bool real_;
  int batches_ = 0;
  std::array<double, COUNT> level_{};
  std::array<bool, COUNT> playing_{};
  std::array<bool, COUNT> paused_{};
};

struct Pulse {
  int ms;
  double amplitude;
};

class FakeHaptics final : public audio::Haptics {
 public:
  explicit FakeHaptics(bool phone) : phone_(phone) {}
  bool mobile() const override { return phone_; }
  void vibrate(int ms, double amplitude) override { pulses.push_back({ms, amplitude}); }
  std::vector<Pulse> pulses;

 private:
  bool phone_;
};

}  // namespace audio_test
