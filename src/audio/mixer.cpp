#include "audio/mixer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__linux__) && !defined(__ANDROID__)
#include <dlfcn.h>
#endif

namespace audio {
namespace {

constexpr double ONE = 4294967296.0;  // 1.0 in 32.32 fixed point

float db_gain(double db) {
  // NaN and anything at or below the floor are silence; nothing is louder than +24 dB.
  if (!(db > MixCore::SILENT_DB)) return 0.0f;
  return static_cast<float>(std::pow(10.0, std::min(db, 24.0) / 20.0));
}

// Per-sample smoothing factor for a time constant in seconds.
float smoothing(int rate, double seconds) {
  return static_cast<float>(1.0 - std::exp(-1.0 / (seconds * rate)));
}

#if defined(__linux__) && !defined(__ANDROID__)
void alsa_silent(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card ALSA prints a stack of errors of its own while SDL probes it; the game
// then runs silent, which is all a player needs to know. The library stays loaded, so SDL's
// own load of it shares the quiet handler.
void quiet_alsa() {
  void* lib = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (!lib) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler"))) {
    set(&alsa_silent);
  }
}
#else
void quiet_alsa() {}
#endif

// Rounds off the sum gently above 0.8 instead of clipping it hard.
float soft_limit(float x) {
  const float a = std::fabs(x);
  if (a <= 0.8f) return x;
  const float y = 0.8f + 0.2f * std::tanh((a - 0.8f) / 0.2f);
  return x < 0 ? -y : y;
}

}  // namespace

MixCore::MixCore(int output_rate)
    : rate_(output_rate > 0 ? output_rate : 48000),
      glide_(smoothing(rate_, 0.004)),
      fade_decay_(static_cast<float>(std::exp(-1.0 / (0.0008 * rate_)))) {}

bool MixCore::push(const Event* events, int n) {
  const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
  const std::uint32_t head = head_.load(std::memory_order_acquire);
  if (static_cast<std::uint32_t>(RING) - (tail - head) < static_cast<std::uint32_t>(n))
    return false;
  for (int i = 0; i < n; ++i) ring_[(tail + i) % RING] = events[i];
  // One release store publishes the whole batch: the audio thread sees all of it or none.
  tail_.store(tail + n, std::memory_order_release);
  return true;
}

bool MixCore::start(std::span<const Voices::Start> starts) {
  std::array<Event, Voices::COUNT> batch{};
  std::array<const Voices::Start*, Voices::COUNT> from{};
  int n = 0;
  for (const Voices::Start& s : starts) {
    const bool usable = s.voice >= 0 && s.voice < Voices::COUNT && s.clip && s.clip->frames() > 0 &&
                        s.clip->channels >= 1 && s.clip->channels <= 2 && s.clip->rate > 0;
    if (!usable || n == Voices::COUNT) continue;
    from[n] = &s;
    batch[n] = Event{Event::START, static_cast<std::uint8_t>(s.voice), s.loop, s.clip, 0};
    ++n;
  }
  if (n == 0) return true;
  const std::uint32_t used =
      tail_.load(std::memory_order_relaxed) - head_.load(std::memory_order_acquire);
  if (static_cast<std::uint32_t>(RING) - used < static_cast<std::uint32_t>(n)) return false;
  for (int i = 0; i < n; ++i) {
    // Controls first, so the new sound starts at its own level and pitch.
    Control& c = control_[from[i]->voice];
    c.gain.store(db_gain(from[i]->db), std::memory_order_relaxed);
    c.pitch.store(static_cast<float>(
                      std::isfinite(from[i]->pitch) ? std::clamp(from[i]->pitch, 0.05, 8.0) : 1.0),
                  std::memory_order_relaxed);
    c.paused.store(false, std::memory_order_relaxed);
    if (++serial_ == 0) ++serial_;  // 0 means "stopped"
    batch[i].serial = serial_;
    live_[from[i]->voice] = serial_;
  }
  return push(batch.data(), n);
}

bool MixCore::stop(int voice) {
  if (voice < 0 || voice >= Voices::COUNT || live_[voice] == 0) return true;
  const Event e{Event::STOP, static_cast<std::uint8_t>(voice), false, nullptr, live_[voice]};
  live_[voice] = 0;
  return push(&e, 1);
}

void MixCore::level(int voice, double db) {
  if (voice >= 0 && voice < Voices::COUNT)
    control_[voice].gain.store(db_gain(db), std::memory_order_relaxed);
}

void MixCore::pitch(int voice, double factor) {
  if (voice >= 0 && voice < Voices::COUNT && std::isfinite(factor))
    control_[voice].pitch.store(static_cast<float>(std::clamp(factor, 0.05, 8.0)),
                                std::memory_order_relaxed);
}

void MixCore::pause(int voice, bool paused) {
  if (voice >= 0 && voice < Voices::COUNT)
    control_[voice].paused.store(paused, std::memory_order_relaxed);
}

bool MixCore::playing(int voice) const {
  if (voice < 0 || voice >= Voices::COUNT || live_[voice] == 0) return false;
  return control_[voice].done.load(std::memory_order_acquire) != live_[voice];
}

void MixCore::retire(Play& p) {
  if (p.clip) {
    const int v = static_cast<int>(&p - play_.data());
    control_[v].done.store(p.serial, std::memory_order_release);
  }
  p.clip = nullptr;
}

void MixCore::apply(const Event& e) {
  Play& p = play_[e.voice];
  if (p.clip && (e.kind == Event::START || p.serial == e.serial)) {
    fade_[e.voice] = p;
    retire(p);
  }
  if (e.kind == Event::START) {
    p = Play{e.clip, 0, e.loop, e.serial, control_[e.voice].gain.load(std::memory_order_relaxed)};
  }
}

bool MixCore::mix(Play& p, float target, double step, bool paused, float* out, int frames) {
  const Clip& c = *p.clip;
  const std::uint64_t n = c.frames();
  const std::uint64_t end = n << 32;
  const std::uint64_t inc = static_cast<std::uint64_t>(step * ONE);
  const float k = glide_;
  const Sample* data = c.samples.data();
  const float g = SAMPLE_SCALE;
  const float goal = paused ? 0.0f : target;
  for (int i = 0; i < frames; ++i) {
    p.gain += (goal - p.gain) * k;
    if (paused && p.gain < 1e-5f) {
      p.gain = 0.0f;
      return true;  // frozen in place until unpaused
    }
    const std::uint64_t idx = p.pos >> 32;
    const float frac = static_cast<float>(static_cast<double>(p.pos & 0xffffffffu) / ONE);
    std::uint64_t next = idx + 1;
    const bool has_next = next < n || p.loop;
    if (next >= n) next = 0;
    if (c.channels == 1) {
      const float a = static_cast<float>(data[idx]) * g;
      const float b = has_next ? static_cast<float>(data[next]) * g : 0.0f;
      const float s = (a + (b - a) * frac) * p.gain;
      out[2 * i] += s;
      out[2 * i + 1] += s;
    } else {
      for (int ch = 0; ch < 2; ++ch) {
        const float a = static_cast<float>(data[2 * idx + ch]) * g;
        const float b = has_next ? static_cast<float>(data[2 * next + ch]) * g : 0.0f;
        out[2 * i + ch] += (a + (b - a) * frac) * p.gain;
      }
    }
    p.pos += inc;
    if (p.pos >= end) {
      if (!p.loop) return false;
      p.pos %= end;
    }
  }
  return true;
}

void MixCore::render(float* out, int frames) {
  std::memset(out, 0, sizeof(float) * 2 * static_cast<std::size_t>(std::max(frames, 0)));
  if (frames <= 0) return;
  std::uint32_t head = head_.load(std::memory_order_relaxed);
  const std::uint32_t tail = tail_.load(std::memory_order_acquire);
  while (head != tail) apply(ring_[head++ % RING]);
  head_.store(head, std::memory_order_release);

  for (int v = 0; v < Voices::COUNT; ++v) {
    const Control& c = control_[v];
    const float target = c.gain.load(std::memory_order_relaxed);
    const float pitch = c.pitch.load(std::memory_order_relaxed);
    const bool paused = c.paused.load(std::memory_order_relaxed);
    Play& p = play_[v];
    if (p.clip) {
      const double step = static_cast<double>(pitch) * p.clip->rate / rate_;
      if (!mix(p, target, step, paused, out, frames)) retire(p);
    }
    Play& f = fade_[v];
    if (f.clip) {
      // The tail drops to silence within a few milliseconds; it never holds the voice.
      const double step = static_cast<double>(pitch) * f.clip->rate / rate_;
      const int len = std::min(frames, rate_ / 200);
      for (int i = 0; i < len; ++i) {
        f.gain *= fade_decay_;
        if (!mix(f, f.gain, step, false, out + 2 * i, 1)) break;
      }
      f.clip = nullptr;
    }
  }
  for (int i = 0; i < 2 * frames; ++i) out[i] = soft_limit(out[i]);
}

// ---- the device ----

bool null_driver(const char* name) {
  if (!name) return true;
  return std::strcmp(name, "dummy") == 0 || std::strcmp(name, "disk") == 0;
}

std::unique_ptr<Mixer> Mixer::open(bool record_to_disk) {
  std::unique_ptr<Mixer> m(new Mixer());
  m->core_ = std::make_unique<MixCore>(48000);
  quiet_alsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return m;
  m->subsystem_ = true;
  // Without a device the mixer runs silent and lets the audio subsystem go: SDL keeps a
  // thread that looks for new sound cards every second while it is up.
  auto silent = [&m] {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m->subsystem_ = false;
    return std::move(m);
  };
  const char* driver = SDL_GetCurrentAudioDriver();
  const bool disk = driver && std::strcmp(driver, "disk") == 0;
  if (null_driver(driver) && !(disk && record_to_disk)) return silent();
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = &Mixer::callback;
  want.userdata = m.get();
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID dev =
      SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (dev == 0) return silent();
  // The device starts paused, so the core can still be rebuilt for the rate it gave us.
  if (have.freq != 48000) m->core_ = std::make_unique<MixCore>(have.freq);
  m->device_ = dev;
  SDL_PauseAudioDevice(dev, 0);
  return m;
}

Mixer::~Mixer() {
  if (device_) SDL_CloseAudioDevice(device_);  // waits for a running callback to return
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Mixer::callback(void* user, Uint8* stream, int len) {
  auto* self = static_cast<Mixer*>(user);
  self->core_->render(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
}

}  // namespace audio
