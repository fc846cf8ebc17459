#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "audio/clip.hpp"
#include "audio/mixer.hpp"
#include "audio/sound.hpp"

namespace {

audio::Clip noise_clip(int channels, int frames) {
  audio::Clip c;
  c.channels = channels;
  unsigned s = 1;
  for (int i = 0; i < frames * channels; ++i) {
    s = s * 1103515245u + 12345u;
    c.samples.push_back(audio::to_sample(static_cast<float>((s >> 8) & 0xffff) / 65536.0f - 0.5f));
  }
  return c;
}

// One 512-frame callback (10.7 ms of sound) with every voice busy: 12 resampled effects
// and both loops.
void BM_RenderAllVoices(benchmark::State& state) {
  const audio::Clip effect = noise_clip(1, 48000 * 10), loop = noise_clip(2, 48000 * 20);
  audio::MixCore mix(48000);
  std::vector<audio::Voices::Start> starts;
  for (int v = 0; v < audio::Voices::EFFECTS; ++v)
    starts.push_back({v, &effect, -12.0, 0.9 + 0.02 * v, true});
  starts.push_back({audio::Voices::MUSIC, &loop, -22.0, 1.0, true});
  starts.push_back({audio::Voices::RUSH, &loop, -25.0, 1.0, true});
  mix.start(starts);
  std::vector<float> out(512 * 2);
  for (auto _ : state) {
    mix.render(out.data(), 512);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_RenderAllVoices);

// One second of music decoded: the per-frame slice while the loops load.
void BM_DecodeMusicSlice(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    audio::OggStream s(VANTREL_BENCH_CLIP_DIR "/club.ogg", "club");
    s.step(4096);  // opening and headers are not part of the slice
    state.ResumeTiming();
    s.step(48000);
  }
}
BENCHMARK(BM_DecodeMusicSlice)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
