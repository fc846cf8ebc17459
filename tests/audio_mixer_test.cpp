#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/mixer.hpp"

namespace {

using audio::Clip;
using audio::MixCore;
using audio::Voices;

constexpr int BLOCK = 256;

Clip constant(float v, int frames, int channels = 1) {
  Clip c;
  c.name = "constant";
  c.channels = channels;
  c.samples.assign(static_cast<size_t>(frames) * channels, audio::to_sample(v));
  return c;
}

// Sample i holds i * scale, so the output tells exactly where a voice is in its clip.
Clip ramp(int frames, float scale = 1.0f / 4096) {
  Clip c;
  c.name = "ramp";
  for (int i = 0; i < frames; ++i)
    c.samples.push_back(audio::to_sample(static_cast<float>(i) * scale));
  return c;
}

Clip sine(double hz, int frames, double sign = 1.0) {
  Clip c;
  c.name = "sine";
  c.channels = 2;
  for (int i = 0; i < frames; ++i) {
    const float s = static_cast<float>(sign * 0.5 * std::sin(2 * M_PI * hz * i / 48000.0));
    c.samples.push_back(audio::to_sample(s));
    c.samples.push_back(audio::to_sample(s));
  }
  return c;
}

std::vector<float> render(MixCore& m, int frames) {
  std::vector<float> out(static_cast<size_t>(frames) * 2);
  for (int done = 0; done < frames; done += BLOCK)
    m.render(out.data() + 2 * done, std::min(BLOCK, frames - done));
  return out;
}

float peak(const std::vector<float>& v, size_t from = 0) {
  float p = 0;
  for (size_t i = from; i < v.size(); ++i) p = std::max(p, std::fabs(v[i]));
  return p;
}

TEST(Mixer, LevelIsInDecibels) {
  const Clip c = constant(0.5f, 48000);
  struct Case {
    double db;
    float expect;
  };
  for (const Case& k :
       {Case{0.0, 0.5f}, Case{-6.0206, 0.25f}, Case{-20.0, 0.05f}, Case{-120.0, 0.0f}}) {
    MixCore m;
    ASSERT_TRUE(m.start(Voices::Start{3, &c, k.db, 1.0, false}));
    const auto out = render(m, 1024);
    EXPECT_NEAR(out[1000], k.expect, 1e-4) << k.db;
    EXPECT_NEAR(out[1001], k.expect, 1e-4) << k.db;  // mono goes to both sides
  }
}

TEST(Mixer, LevelChangesGlideInsteadOfJumping) {
  const Clip c = constant(0.5f, 48000);
  MixCore m;
  m.start(Voices::Start{0, &c, 0.0, 1.0, false});
  render(m, 512);
  m.level(0, -6.0206);
  const auto out = render(m, 4800);
  // No sample-to-sample step bigger than a small fraction of the change.
  for (size_t i = 2; i < out.size(); i += 2) ASSERT_LT(std::fabs(out[i] - out[i - 2]), 0.01f) << i;
  EXPECT_NEAR(out[out.size() - 2], 0.25f, 1e-3);
}

TEST(Mixer, PitchResamplesAndShortensTheClip) {
  const Clip c = ramp(4096);
  for (double pitch : {2.0, 0.5, 1.5}) {
    MixCore m;
    m.start(Voices::Start{0, &c, 0.0, pitch, false});
    const auto out = render(m, 1000);
    for (int i : {10, 100, 999})
      EXPECT_NEAR(out[2 * i], i * pitch / 4096.0, 1e-4) << pitch << " frame " << i;
    const int length = static_cast<int>(std::ceil(4096 / pitch));
    render(m, length);
    EXPECT_FALSE(m.playing(0)) << pitch;
  }
}

TEST(Mixer, ClipAtAnotherRateKeepsItsSpeed) {
  Clip c = ramp(2048);
  c.rate = 24000;
  MixCore m(48000);
  m.start(Voices::Start{0, &c, 0.0, 1.0, false});
  const auto out = render(m, 512);
  EXPECT_NEAR(out[2 * 400], 200 / 4096.0, 1e-4);
}

TEST(Mixer, LoopsStartedTogetherStayInStep) {
  // Two loops, one the negative of the other: in step they cancel exactly.
  const Clip a = sine(440, 4800), b = sine(440, 4800, -1.0);
  MixCore m;
  const Voices::Start both[2] = {{Voices::MUSIC, &a, 0.0, 1.0, true},
                                 {Voices::RUSH, &b, 0.0, 1.0, true}};
  ASSERT_TRUE(m.start(both));
  const auto out = render(m, 48000 * 3);  // many times round the loop
  EXPECT_LT(peak(out), 1e-6f);
  EXPECT_TRUE(m.playing(Voices::MUSIC));
  EXPECT_TRUE(m.playing(Voices::RUSH));

  // Started one block apart they do not.
  MixCore late;
  late.start(Voices::Start{Voices::MUSIC, &a, 0.0, 1.0, true});
  render(late, 100);
  late.start(Voices::Start{Voices::RUSH, &b, 0.0, 1.0, true});
  EXPECT_GT(peak(render(late, 4800)), 0.1f);
}

TEST(Mixer, PauseHoldsThePlaceAndResumesThere) {
  constexpr float SCALE = 1.0f / 65536;
  const Clip c = ramp(40000, SCALE);
  MixCore m;
  m.start(Voices::Start{Voices::MUSIC, &c, 0.0, 1.0, true});
  render(m, 2048);
  m.pause(Voices::MUSIC, true);
  auto out = render(m, 4096);
  EXPECT_EQ(out[out.size() - 2], 0.0f);  // silent once faded
  EXPECT_TRUE(m.playing(Voices::MUSIC));
  m.pause(Voices::MUSIC, false);
  out = render(m, 2048);
  // The place 2000 frames after resuming: past the pause point by those frames plus the
  // short fade-out, not restarted (2000) and not moved on through the pause (8144).
  const float place = out[2 * 2000] / SCALE;
  EXPECT_GT(place, 2048 + 2000 - 5);
  EXPECT_LT(place, 2048 + 2000 + 2600);
}

TEST(Mixer, StopSilencesWithinMillisecondsAndFreesTheVoice) {
  const Clip c = constant(0.5f, 48000);
  MixCore m;
  m.start(Voices::Start{5, &c, 0.0, 1.0, true});
  render(m, 512);
  ASSERT_TRUE(m.playing(5));
  m.stop(5);
  EXPECT_FALSE(m.playing(5));
  const auto out = render(m, 512);
  EXPECT_LT(std::fabs(out[2 * 300]), 1e-3f);  // gone well within 10 ms
  // It faded rather than cut: the first samples after the stop are still sounding.
  EXPECT_GT(std::fabs(out[0]), 0.1f);
  EXPECT_EQ(out[2 * 511], 0.0f);
}

TEST(Mixer, ReplacingAVoiceRestartsItAndEndReportsNotPlaying) {
  const Clip longer = constant(0.5f, 48000), blip = constant(0.25f, 100);
  MixCore m;
  m.start(Voices::Start{0, &longer, 0.0, 1.0, false});
  render(m, 256);
  m.start(Voices::Start{0, &blip, 0.0, 1.0, false});
  EXPECT_TRUE(m.playing(0));
  const auto out = render(m, 512);
  // The blip sounds at once over the fading end of the old sound, which is gone in 5 ms.
  EXPECT_GE(out[2 * 95], 0.25f - 1e-4f);
  EXPECT_LT(out[2 * 95], 0.31f);
  EXPECT_EQ(out[2 * 300], 0.0f);
  EXPECT_FALSE(m.playing(0));  // the blip ended by itself
}

TEST(Mixer, SumIsLimitedNotWrapped) {
  const Clip c = constant(0.9f, 4800);
  MixCore m;
  std::vector<Voices::Start> all;
  for (int v = 0; v < Voices::EFFECTS; ++v) all.push_back({v, &c, 0.0, 1.0, false});
  m.start(all);
  const auto out = render(m, 1024);
  EXPECT_LE(peak(out), 1.0f);
  EXPECT_GT(out[1000], 0.95f);
}

TEST(Mixer, RejectsBadStartsAndAFullRing) {
  const Clip c = constant(0.5f, 480);
  Clip empty;
  MixCore m;
  EXPECT_TRUE(m.start(Voices::Start{99, &c, 0.0, 1.0, false}));  // ignored, not a crash
  EXPECT_TRUE(m.start(Voices::Start{0, &empty, 0.0, 1.0, false}));
  EXPECT_TRUE(m.start(Voices::Start{0, nullptr, 0.0, 1.0, false}));
  EXPECT_FALSE(m.playing(0));
  m.start(Voices::Start{1, &c, std::nan(""), std::nan(""), false});
  EXPECT_EQ(peak(render(m, 256)), 0.0f);  // a NaN level is silence, never NaN output

  // With the audio thread stalled the ring fills, and the main thread is told so.
  MixCore stalled;
  int accepted = 0;
  for (int i = 0; i < MixCore::RING + 10; ++i)
    accepted += stalled.start(Voices::Start{i % 12, &c, 0.0, 1.0, false}) ? 1 : 0;
  EXPECT_EQ(accepted, MixCore::RING);
  render(stalled, 64);
  EXPECT_TRUE(stalled.start(Voices::Start{0, &c, 0.0, 1.0, false}));
}

TEST(Mixer, DummyDriverIsTheNullPath) {
  EXPECT_TRUE(audio::null_driver("dummy"));
  EXPECT_TRUE(audio::null_driver("disk"));
  EXPECT_TRUE(audio::null_driver(nullptr));
  EXPECT_FALSE(audio::null_driver("pulseaudio"));
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);  // as on a machine without sound
  auto mixer = audio::Mixer::open();
  ASSERT_NE(mixer, nullptr);
  EXPECT_FALSE(mixer->real());
  const Clip c = constant(0.5f, 480);
  mixer->start(Voices::Start{0, &c, 0.0, 1.0, false});
  EXPECT_FALSE(mixer->playing(0));
}

// The real device path: SDL's disk driver runs the callback on its own thread and writes
// what the mixer made to a file.
TEST(Mixer, DeviceCallbackPlaysLoopsFromItsOwnThread) {
  // Named for this process: other build trees on the machine run the same tests.
  const std::string file = ::testing::TempDir() + "mixer_out_" + std::to_string(getpid()) + ".raw";
  std::remove(file.c_str());
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  const Clip a = sine(440, 4800), b = sine(440, 4800, -1.0), tone = sine(660, 48000);
  {
    auto mixer = audio::Mixer::open(/*record_to_disk=*/true);
    ASSERT_TRUE(mixer->real());
    const Voices::Start both[2] = {{Voices::MUSIC, &a, 0.0, 1.0, true},
                                   {Voices::RUSH, &b, 0.0, 1.0, true}};
    mixer->start(both);
    SDL_Delay(150);
    mixer->start(Voices::Start{0, &tone, -6.0, 1.0, false});
    SDL_Delay(150);
    EXPECT_TRUE(mixer->playing(Voices::MUSIC));
    mixer->stop(Voices::MUSIC);
    mixer->stop(Voices::RUSH);
    SDL_Delay(50);
    EXPECT_FALSE(mixer->playing(Voices::MUSIC));
  }
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::FILE* f = std::fopen(file.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<float> out(48000 * 2 * 4);
  const size_t got = std::fread(out.data(), sizeof(float), out.size(), f);
  std::fclose(f);
  out.resize(got);
  ASSERT_GT(got, 4800u);
  // The two loops cancel (same callback, same sample); what is heard is the tone alone, at
  // half of its 0.5 peak (-6 dB). Out of step, the loops would add up to 0.5 more.
  const float loud = peak(out);
  EXPECT_GT(loud, 0.24f);
  EXPECT_LT(loud, 0.26f);
}

}  // namespace
