// Decoded sound clips and the decoders that make them.
//
// A Clip is 16-bit PCM, interleaved when stereo, at its own sample rate; the mixer resamples
// at playback. The effects are 16-bit files and the music Vorbis streams, so 16 bits lose
// nothing audible, and hold half of what floats would (the two music loops alone are about
// 7 MB as 16-bit). Clips are decoded once and never change afterwards, so the audio thread
// may read them without any locking.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace audio {

using Sample = std::int16_t;
inline constexpr float SAMPLE_SCALE = 1.0f / 32768.0f;

// A value in [-1, 1] (clamped; NaN is silence) as a sample, rounded to the nearest step.
inline Sample to_sample(float v) {
  if (std::isnan(v)) return 0;
  const float scaled = std::nearbyint(std::clamp(v, -1.0f, 1.0f) * 32768.0f);
  return static_cast<Sample>(std::clamp(scaled, -32768.0f, 32767.0f));
}
inline float to_unit(Sample s) { return static_cast<float>(s) * SAMPLE_SCALE; }

struct Clip {
  std::string name;             // the effect id or file stem, for reports and tests
  int rate = 48000;             // frames per second
  int channels = 1;             // 1 or 2
  std::vector<Sample> samples;  // frames() * channels values
  std::size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
  double seconds() const { return rate > 0 ? static_cast<double>(frames()) / rate : 0.0; }
};

// Bounds on anything read from a clip file.
inline constexpr std::size_t MAX_CLIP_BYTES = 32u << 20;
inline constexpr double MAX_CLIP_SECONDS = 120.0;
inline constexpr int MIN_RATE = 8000;
inline constexpr int MAX_RATE = 192000;

// Result of a decode: the clip, or an error text (and an empty clip).
struct Decoded {
  Clip clip;
  std::string error;  // "" = success
  bool ok() const { return error.empty(); }
};

// Reads a WAV file (any format SDL reads; converted to float, channels and rate kept).
Decoded load_wav(const std::string& path, const std::string& name);

// Reads an OGG Vorbis file whole.
Decoded load_ogg(const std::string& path, const std::string& name);

// Decodes an OGG Vorbis file a slice at a time, so a long music loop can be decoded across
// several frames without one long stall.
class OggStream {
 public:
  OggStream(std::string path, std::string name);
  ~OggStream();
  OggStream(const OggStream&) = delete;
  OggStream& operator=(const OggStream&) = delete;

  // Decodes up to max_frames more frames. True while there is more to do.
  bool step(std::size_t max_frames);
  bool done() const { return done_; }
  // Valid once done(): the clip, or the error.
  const std::string& error() const { return error_; }
  Clip take() { return std::move(clip_); }

 private:
  struct File;
  bool open();
  void fail(std::string why);
  std::string path_;
  Clip clip_;
  std::unique_ptr<File> file_;
  std::size_t expected_ = 0;
  bool opened_ = false, done_ = false;
  std::string error_;
};

}  // namespace audio
