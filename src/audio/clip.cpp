/*
 * Decodes WAV and Ogg Vorbis files into interleaved clips, refusing files outside the limits on
 * size, channels, rate and length. load_wav does its work in one call through SDL, while OggStream
 * decodes in slices: the first step opens the file, and later ones append to the same clip. step
 * returns false both at the end and on failure, so callers must look at error() to tell them
 * apart, as load_ogg does.
 */
#include "audio/clip.hpp"

#include <SDL.h>
#include <sys/stat.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace audio {
namespace {

// Directories and devices are refused along with absent paths, and size is left untouched on
// failure.
bool file_size(const std::string& path, std::size_t& size) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<std::size_t>(st.st_size);
  return true;
}

// An empty string means the shape is accepted. Frames are a double so that a negative total from
// vorbisfile, its error result, is caught as an empty clip.
std::string check_shape(int rate, int channels, double frames) {
  if (channels < 1 || channels > 2) return "unsupported channel count";
  if (rate < MIN_RATE || rate > MAX_RATE) return "unsupported sample rate";
  if (frames <= 0) return "empty clip";
  if (frames / rate > MAX_CLIP_SECONDS) return "clip too long";
  return "";
}

}  // namespace

Decoded load_wav(const std::string& path, const std::string& name) {
  Decoded out;
  out.clip.name = name;
  std::size_t size = 0;
  if (!file_size(path, size)) return {Clip{name}, "missing"};
  if (size > MAX_CLIP_BYTES) return {Clip{name}, "file too large"};
  SDL_AudioSpec spec;
  Uint8* buf = nullptr;
  Uint32 len = 0;
  if (!SDL_LoadWAV(path.c_str(), &spec, &buf, &len)) return {Clip{name}, "not a readable WAV"};
  // 16-bit stereo gives 16 / 8 * 2 = 4 bytes per frame, so 4000 bytes are 1000 frames. A zero
  // result must not reach the division below.
  const int bytes_per_frame = SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels;
  std::string why = bytes_per_frame > 0 ? check_shape(spec.freq, spec.channels,
                                                      static_cast<double>(len / bytes_per_frame))
                                        : "unsupported format";
  if (!why.empty()) {
    SDL_FreeWAV(buf);
    return {Clip{name}, why};
  }
  SDL_AudioCVT cvt;
  // Only the sample format changes; channels and rate are the same on both sides, so nothing is
  // mixed or resampled.
  if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, spec.channels,
                        spec.freq) < 0) {
    SDL_FreeWAV(buf);
    return {Clip{name}, "unsupported format"};
  }
  // SDL converts in place, so the buffer needs room for the largest intermediate size, len times
  // len_mult, and not just the input.
  std::vector<Uint8> work(static_cast<std::size_t>(len) * std::max(1, cvt.len_mult));
  std::copy(buf, buf + len, work.begin());
  SDL_FreeWAV(buf);
  cvt.buf = work.data();
  cvt.len = static_cast<int>(len);
  if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) return {Clip{name}, "conversion failed"};
  // len_cvt is filled in by SDL_ConvertAudio, so it counts only when a conversion ran.
  const int out_len = cvt.needed ? cvt.len_cvt : static_cast<int>(len);
  out.clip.rate = spec.freq;
  out.clip.channels = spec.channels;
  // The division drops a trailing partial sample, and the copy below uses the rounded size.
  out.clip.samples.resize(static_cast<std::size_t>(out_len) / sizeof(Sample));
  std::memcpy(out.clip.samples.data(), work.data(), out.clip.samples.size() * sizeof(Sample));
  return out;
}

struct OggStream::File {
  OggVorbis_File vf;
};

OggStream::OggStream(std::string path, std::string name) : path_(std::move(path)) {
  clip_.name = std::move(name);
}

OggStream::~OggStream() {
  // A non-null file_ means vf is open; the code keeps to this by resetting file_ wherever vf is
  // cleared or failed to open.
  if (file_) ov_clear(&file_->vf);
}

// Discards samples decoded so far and keeps only the name, so a failed stream never yields a
// partial clip. Setting done_ makes later steps return false at once.
void OggStream::fail(std::string why) {
  error_ = std::move(why);
  clip_ = Clip{clip_.name};
  if (file_) ov_clear(&file_->vf);
  file_.reset();
  done_ = true;
}

bool OggStream::open() {
  opened_ = true;
  std::size_t size = 0;
  if (!file_size(path_, size)) {
    fail("missing");
    return false;
  }
  if (size > MAX_CLIP_BYTES) {
    fail("file too large");
    return false;
  }
  file_ = std::make_unique<File>();
  if (ov_fopen(path_.c_str(), &file_->vf) != 0) {
    // It must be empty before fail runs, which would otherwise call ov_clear on it.
    file_.reset();  // ov_fopen cleans up after itself on failure
    fail("not a readable OGG Vorbis file");
    return false;
  }
  const vorbis_info* info = ov_info(&file_->vf, -1);
  const ogg_int64_t total = ov_pcm_total(&file_->vf, -1);
  if (!info) {
    fail("not a readable OGG Vorbis file");
    return false;
  }
  std::string why =
      check_shape(static_cast<int>(info->rate), info->channels, static_cast<double>(total));
  if (!why.empty()) {
    fail(why);
    return false;
  }
  clip_.rate = static_cast<int>(info->rate);
  clip_.channels = info->channels;
  // check_shape has refused totals of zero or less, so the cast cannot wrap. This count is also
  // the limit step enforces.
  expected_ = static_cast<std::size_t>(total);
  clip_.samples.reserve(expected_ * clip_.channels);
  return true;
}

bool OggStream::step(std::size_t max_frames) {
  if (done_) return false;
  if (!opened_ && !open()) return false;
  std::size_t got = 0;
  while (got < max_frames) {
    float** pcm = nullptr;
    int section = 0;
    // Reads never pass max_frames: a request for 10000 asks for 4096, 4096 and 1808 when each read
    // is filled, and for more reads when some come back short.
    const int want = static_cast<int>(std::min<std::size_t>(4096, max_frames - got));
    const long n = ov_read_float(&file_->vf, &pcm, want, &section);
    if (n < 0) {
      fail("damaged OGG Vorbis stream");
      return false;
    }
    // End of stream. Fewer frames than declared are accepted, but none at all is an error; file_
    // is already null by then, so fail does not clear it twice.
    if (n == 0) {
      ov_clear(&file_->vf);
      file_.reset();
      done_ = true;
      if (clip_.frames() == 0) fail("empty clip");
      return false;
    }
    // A chained file may change format between sections, while the clip has one rate and channel
    // count for all its samples.
    const vorbis_info* sec = ov_info(&file_->vf, section);
    if (!sec || sec->channels != clip_.channels || sec->rate != clip_.rate) {
      fail("stream changes its format");
      return false;
    }
    // A stream longer than its header said is cut at the bound, never grown without limit.
    if (clip_.frames() + static_cast<std::size_t>(n) > expected_) {
      fail("stream longer than declared");
      return false;
    }
    // Vorbis hands over one array per channel; this order interleaves them, so stereo is stored
    // left, right, left, right.
    for (long i = 0; i < n; ++i)
      for (int c = 0; c < clip_.channels; ++c) clip_.samples.push_back(to_sample(pcm[c][i]));
    got += static_cast<std::size_t>(n);
  }
  return true;
}

Decoded load_ogg(const std::string& path, const std::string& name) {
  OggStream s(path, name);
  // Each call decodes up to 1048576 frames, and the loop ends on completion or failure alike.
  while (s.step(1u << 20)) {
  }
  if (!s.error().empty()) return {Clip{name}, s.error()};
  return {s.take(), ""};
}

}  // namespace audio
