// Checks the clips the build synthesised into <build>/audio/clips, and the decoders on
// damaged files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "audio/clip.hpp"
#include "audio/sound.hpp"
#include "audio_fakes.hpp"

namespace {

std::string clips() { return VANTREL_TEST_CLIP_DIR; }

float peak(const audio::Clip& c) {
  float p = 0;
  for (audio::Sample s : c.samples) p = std::max(p, std::fabs(audio::to_unit(s)));
  return p;
}

struct Range {
  const char* id;
  double min_s, max_s;
};

TEST(Clips, EveryEffectDecodesIsShortAndPeaksBelowFullScale) {
  std::vector<std::string> missing;
  const auto effects = audio::load_effects(clips(), &missing);
  EXPECT_TRUE(missing.empty()) << missing.front();
  ASSERT_EQ(effects.size(), std::size(audio::GAIN));
  for (const auto& [id, clip] : effects) {
    SCOPED_TRACE(id);
    const bool crowd = id == "applause";
    EXPECT_GE(clip.seconds(), crowd ? 2.0 : 0.03);
    EXPECT_LE(clip.seconds(), crowd ? 5.0 : 2.5);
    EXPECT_LT(peak(clip), 0.995f);  // no clipping
    EXPECT_GT(peak(clip), 0.5f);    // and normalised, not a near-silent mistake
    // One-shots start and end at (near) silence: no click at either edge.
    for (int ch = 0; ch < clip.channels; ++ch) {
      EXPECT_LT(std::fabs(audio::to_unit(clip.samples[ch])), 0.02f);
      EXPECT_LT(std::fabs(audio::to_unit(clip.samples[clip.samples.size() - clip.channels + ch])),
                0.02f);
    }
  }
}

TEST(Clips, FlickAndLandVariantsDiffer) {
  const auto effects = audio::load_effects(clips(), nullptr);
  for (const char* family : {"flick", "land"}) {
    const std::string f(family);
    ASSERT_TRUE(effects.count(f + "1") && effects.count(f + "2") && effects.count(f + "3"));
    EXPECT_NE(effects.at(f + "1").samples, effects.at(f + "2").samples) << family;
    EXPECT_NE(effects.at(f + "2").samples, effects.at(f + "3").samples) << family;
  }
}

// The largest step between neighbouring frames that the loop takes 99% of the time.
float typical_step(const audio::Clip& c, int ch) {
  std::vector<float> d;
  for (std::size_t i = 1; i < c.frames(); ++i)
    d.push_back(std::fabs(audio::to_unit(c.samples[i * c.channels + ch]) -
                          audio::to_unit(c.samples[(i - 1) * c.channels + ch])));
  std::nth_element(d.begin(), d.begin() + d.size() * 99 / 100, d.end());
  return d[d.size() * 99 / 100];
}

TEST(Clips, MusicLoopsMatchAndJoinSmoothly) {
  const audio::Decoded club = audio::load_ogg(clips() + "/club.ogg", "club");
  const audio::Decoded rush = audio::load_ogg(clips() + "/rush.ogg", "rush");
  ASSERT_TRUE(club.ok()) << club.error;
  ASSERT_TRUE(rush.ok()) << rush.error;
  EXPECT_GE(club.clip.seconds(), 16.0);
  EXPECT_EQ(club.clip.frames(), rush.clip.frames());  // same length, so they stay in step
  EXPECT_EQ(club.clip.rate, rush.clip.rate);
  for (const audio::Clip* c : {&club.clip, &rush.clip}) {
    SCOPED_TRACE(c->name);
    EXPECT_EQ(c->channels, 2);
    EXPECT_LT(peak(*c), 0.995f);
    EXPECT_GT(peak(*c), 0.5f);
    for (int ch = 0; ch < 2; ++ch) {
      // The jump from the last frame back to the first is no bigger than the loop's own
      // ordinary steps: no click at the seam.
      const float seam = std::fabs(audio::to_unit(c->samples[ch]) -
                                   audio::to_unit(c->samples[c->samples.size() - 2 + ch]));
      EXPECT_LE(seam, typical_step(*c, ch)) << "channel " << ch;
    }
  }
}

// ---- decoders on bad input ----

std::string temp_file(const std::string& name, const std::string& bytes) {
  // Named for this process: other build trees on the machine run the same tests.
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Clips, SamplesRoundToTheNearestStepAndClampAtFullScale) {
  const struct {
    float in;
    int out;
  } cases[] = {{0.0f, 0},         {0.5f, 16384},       {-0.5f, -16384}, {1.0f / 65536, 0},
               {3.0f / 65536, 2}, {-3.0f / 65536, -2}, {1.0f, 32767},   {-1.0f, -32768},
               {7.5f, 32767},     {-7.5f, -32768},     {NAN, 0},        {INFINITY, 32767}};
  for (const auto& c : cases) EXPECT_EQ(audio::to_sample(c.in), c.out) << c.in;
  EXPECT_FLOAT_EQ(audio::to_unit(audio::to_sample(0.25f)), 0.25f);
}

TEST(Clips, A16BitWavKeepsEverySampleExactly) {
  const std::string wav = read_all(clips() + "/burn.wav");
  const std::size_t data = wav.find("data");
  ASSERT_NE(data, std::string::npos);
  const audio::Decoded d = audio::load_wav(clips() + "/burn.wav", "burn");
  ASSERT_TRUE(d.ok()) << d.error;
  ASSERT_EQ(d.clip.samples.size(), (wav.size() - data - 8) / 2);
  for (std::size_t i = 0; i < d.clip.samples.size(); i += 97) {
    const auto lo = static_cast<unsigned char>(wav[data + 8 + 2 * i]);
    const auto hi = static_cast<unsigned char>(wav[data + 9 + 2 * i]);
    ASSERT_EQ(d.clip.samples[i], static_cast<audio::Sample>(lo | (hi << 8))) << "sample " << i;
  }
}

TEST(Clips, DamagedFilesFailCleanly) {
  EXPECT_EQ(audio::load_wav("/nonexistent/x.wav", "x").error, "missing");
  EXPECT_EQ(audio::load_ogg("/nonexistent/x.ogg", "x").error, "missing");
  const std::string junk(3000, 'z');
  EXPECT_FALSE(audio::load_wav(temp_file("junk.wav", junk), "x").ok());
  EXPECT_FALSE(audio::load_ogg(temp_file("junk.ogg", junk), "x").ok());
  // A WAV header that promises more data than the file has.
  std::string wav = read_all(clips() + "/tick.wav");
  ASSERT_GT(wav.size(), 44u);
  const audio::Decoded cut = audio::load_wav(temp_file("cut.wav", wav.substr(0, 200)), "x");
  if (cut.ok()) {
    EXPECT_LE(cut.clip.frames(), 100u);  // SDL may read what is there
  }
  // An OGG cut in half decodes what it holds or fails; it never overruns.
  const std::string ogg = read_all(clips() + "/applause.ogg");
  const audio::Decoded half =
      audio::load_ogg(temp_file("half.ogg", ogg.substr(0, ogg.size() / 2)), "x");
  if (half.ok()) {
    EXPECT_LT(half.clip.seconds(), 3.0);
  }
  // A bit-flipped stream never crashes the decoder.
  std::string flipped = ogg;
  for (std::size_t i = 4000; i < flipped.size(); i += 997)
    flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);
  const audio::Decoded bad = audio::load_ogg(temp_file("flip.ogg", flipped), "x");
  if (bad.ok()) {
    EXPECT_LE(peak(bad.clip), 1.0f);
  }
}

// ---- the loops load after the first frame ----

TEST(Clips, MusicIsDecodedAfterTheFirstFrameAndStartsBothLoopsTogether) {
  audio::Sound::Parts parts;
  auto voices = std::make_unique<audio_test::FakeVoices>(true);
  auto* v = voices.get();
  parts.voices = std::move(voices);
  parts.haptics = std::make_unique<audio_test::FakeHaptics>(false);
  parts.music = std::make_unique<audio::MusicLoader>(clips());
  audio::Sound sound(std::move(parts));
  const persistence::Settings prefs;  // sound and music on

  sound.music(true);
  EXPECT_TRUE(v->started.empty());  // nothing decoded before the first frame
  sound.advance(0.016, prefs, "home", false);
  EXPECT_TRUE(v->started.empty());
  int frames = 1;
  while (v->started.empty() && frames < 200) {
    sound.advance(0.016, prefs, "home", false);
    ++frames;
  }
  ASSERT_EQ(v->started.size(), 2u);
  EXPECT_GT(frames, 2);  // spread over several frames
  EXPECT_EQ(v->started[0].clip, "club");
  EXPECT_EQ(v->started[1].clip, "rush");
  EXPECT_EQ(v->started[0].batch, v->started[1].batch);
}

}  // namespace
