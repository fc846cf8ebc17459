/*
 * Drives audio::Sound with fake voices and fake haptics, and checks which clips start, when, at
 * what level and pitch, and which vibration pulses go out. A test asks for sounds directly or as
 * delayed cues, then walks a fake clock in small steps so that due cues start and music levels
 * glide. The fakes record each start with the clock's time, and expect_sounds compares such a
 * record with a list of expected effects. Rig has its output from the start, while LateOutput gets
 * one through a callback. Both give the fakes away to the Sound they own and keep bare pointers
 * for looking inside, valid while that Sound lives.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio/sound.hpp"
#include "audio_fakes.hpp"
#include "persistence/store.hpp"
#include "timing/timing.hpp"

namespace {

using audio::Sound;
using audio::Voices;
using audio_test::FakeHaptics;
using audio_test::FakeVoices;
using audio_test::Played;
using game_core::Event;
using game_core::EventType;
using game_core::Zone;
using value::Value;

// The impacts of the animation, from the timing source the table and the session use.
constexpr double PLAY = timing::PLAY;
// Takes the place of PLAY when the card comes from the face-down zone: its landing is expected at
// DOWN - LEAD.
constexpr double DOWN = timing::PLAY_DOWN;
constexpr double BURN = timing::BURN;
// The sound's own offsets: a landing is heard just before the impact and a second card just
// after it; a taken pile thuds 0.12 s after it is swept; drawn cards flick 0.066 s apart.
constexpr double LEAD = 0.035;
// Counted from the impact, so the thud of a pile taken after a failed face-down card is due at
// DOWN + THUD.
constexpr double THUD = 0.12;
// Scaled with the move's speed, unlike LEAD, which stays the same at every speed.
constexpr double FLICKS = 0.066;

// Also the resolution of the recorded times, since an effect started by advance is stamped with
// the end of its step.
constexpr double STEP = 0.001;  // frame time used to walk the clock
// One and a half steps: a cue that falls between two steps is heard on the later one, and the half
// leaves room for rounding.
constexpr double TOL = 0.0015;

// Packs rank and suit into one number, four suits to a rank counting from rank 2: card(2) is 0,
// card(5, 1) is 13 and card(10) is 32.
int card(int rank, int suit = 0) { return (rank - 2) * 4 + suit; }

using persistence::Settings;

// A short clip of constant low level. The sample count grows with the channels, so a stereo clip
// holds 960 values for its 480 frames.
audio::Clip tiny(std::string name, int channels = 1) {
  audio::Clip c;
  c.name = std::move(name);
  c.channels = channels;
  c.samples.assign(480 * channels, audio::to_sample(0.1f));
  return c;
}

// The play is always by seat 0, which the cases treat as the listening player. The slot matters
// for the up and down zones; hand plays leave it at -1.
Event play_event(std::vector<int> cards, Zone source, int slot = -1) {
  Event e;
  e.type = EventType::play;
  e.seat = 0;
  for (int c : cards) e.cards.push_back(c);
  e.source = source;
  e.slot = slot;
  return e;
}

// Serves the events that carry no cards. Those without a meaningful number, such as skip, safe and
// finish, leave the count at 0.
Event counted(EventType type, int seat, int count = 0) {
  Event e;
  e.type = type;
  e.seat = seat;
  e.count = count;
  return e;
}

// A sound module on fake voices, with a clock that advance() walks forward.
struct Rig {
  // With phone false the haptics act as a desktop's; with real false the voices act as a null
  // output, on which music starts nothing.
  explicit Rig(bool phone = false, bool real = true) {
    Sound::Parts parts;
    auto v = std::make_unique<FakeVoices>(real);
    auto h = std::make_unique<FakeHaptics>(phone);
    // The bare pointers must be taken before the moves below, which leave v and h empty.
    voices = v.get();
    haptics = h.get();
    parts.voices = std::move(v);
    parts.haptics = std::move(h);
    // Each id in the gain table gets a clip of the same name, so the recorded clip name tells
    // which id was chosen.
    for (const auto& g : audio::GAIN)
      parts.effects.emplace(std::string(g.id), tiny(std::string(g.id)));
    parts.music = std::make_unique<audio::MusicLoader>(tiny("club", 2), tiny("rush", 2));
    // A fixed seed makes the random choice of numbered clips and their pitch spread the same on
    // every run.
    parts.seed = 7;
    sound = std::make_unique<Sound>(std::move(parts));
  }

  // Time carries on from one call to the next, so a test can change something between two runs and
  // measure from there.
  void run(double seconds, std::string_view screen = "game", bool paused = false) {
    // Rounded, not truncated: a quotient such as 0.45 / 0.001 may come out just under 450 and
    // would lose a step.
    const int steps = static_cast<int>(std::lround(seconds / STEP));
    for (int i = 0; i < steps; ++i) {
      now += STEP;
      // Must come before advance, or effects started in this step would be stamped with the
      // previous step's time.
      voices->now = now;
      sound->advance(STEP, prefs, screen, paused);
    }
  }

  // The effects started so far (music loops left out), in order.
  std::vector<Played> effects() const {
    std::vector<Played> out;
    // Effect voices have the low indices and the two music loops lie at or above EFFECTS. Stopped
    // effects still count, because the list records starts.
    for (const Played& p : voices->started)
      if (p.voice < Voices::EFFECTS) out.push_back(p);
    return out;
  }

  FakeVoices* voices = nullptr;
  FakeHaptics* haptics = nullptr;
  std::unique_ptr<Sound> sound;
  Settings prefs;
  double now = 0.0;
};

// What one effect should look like: the clip family ("land" matches land1..land3), when, at
// which level above the clip's GAIN and at which pitch (numbered clips add a spread).
struct Expect {
  std::string family;
  // Seconds on the clock that stamped the sounds; a test that starts later shifts its record back
  // to zero first.
  double t;
  // In dB, added to the clip's own GAIN, so -4 means 4 dB under the table's level.
  double gain = 0.0;
  // Exact for plain clips, but the centre of the allowed range for numbered ones.
  double pitch = 1.0;
};

// Families listed here are matched by prefix and given a pitch range; every other name must match
// exactly.
bool numbered(const std::string& family) { return family == "land" || family == "flick"; }

// Matches without regard to order. Equal sizes plus one unused sound for each expectation mean
// that nothing is missing and nothing extra was played. Level and pitch are not part of the match,
// so a wrong level is reported as such and not as a missing sound.
void expect_sounds(const std::vector<Played>& got, const std::vector<Expect>& want) {
  // A failure here leaves this helper but not the calling test, which goes on with its next
  // statement.
  ASSERT_EQ(got.size(), want.size());
  // Keeps one sound from meeting two expectations, as with two landings close together.
  std::vector<bool> used(got.size(), false);
  for (const Expect& w : want) {
    bool found = false;
    for (std::size_t i = 0; i < got.size() && !found; ++i) {
      const Played& p = got[i];
      // For a numbered family the name must be the family plus exactly one character: "land2" fits
      // "land", but "land" and "land10" do not.
      const bool same = numbered(w.family)
                            ? p.clip.rfind(w.family, 0) == 0 && p.clip.size() == w.family.size() + 1
                            : p.clip == w.family;
      if (used[i] || !same || std::fabs(p.t - w.t) > TOL) continue;
      // The gain is dereferenced unchecked, which holds because Rig loads clips for ids from the
      // GAIN table alone.
      EXPECT_NEAR(p.db, *audio::gain_of(p.clip) + w.gain, 1e-9) << w.family << " at " << w.t;
      if (numbered(w.family)) {
        // The spread runs from 0.94 to 1.08 times the expected pitch: a second landing at 1.12 may
        // lie between 1.0528 and 1.2096.
        EXPECT_GE(p.pitch, w.pitch * 0.94 - 1e-9) << w.family << " at " << w.t;
        EXPECT_LT(p.pitch, w.pitch * 1.08 + 1e-9) << w.family << " at " << w.t;
      } else {
        EXPECT_NEAR(p.pitch, w.pitch, 1e-9) << w.family << " at " << w.t;
      }
      // Setting found also ends the inner loop, so one expectation takes a single sound.
      used[i] = found = true;
    }
    EXPECT_TRUE(found) << "no " << w.family << " at " << w.t << " s";
  }
}

// ---- move ----

struct MoveCase {
  // Becomes the suffix of the test's name, so googletest needs it unique and made of letters,
  // digits or underscores.
  const char* name;
  std::vector<Event> events;
  // The card was thrown by a swipe: the flick at the start is then left out while the landing
  // stays.
  bool swiped;
  std::vector<Expect> want;
};

// Found by googletest through argument lookup; without it a failing case would be printed as raw
// bytes.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class MoveCues : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveCues, LandWithTheAnimation) {
  Rig rig;
  rig.sound->move(GetParam().events, rig.prefs, GetParam().swiped);
  // Must outlast the latest cue in the table, or a sound still waiting would be reported as
  // missing.
  rig.run(1.5);
  expect_sounds(rig.effects(), GetParam().want);
}

// The table shows how cues stack. The first card lands LEAD before the impact, and a second one
// LEAD after it, 4 dB lower and at 1.12 pitch. Cards drawn after a burn wait until PLAY + BURN. A
// rank or event sound falls on the impact itself.
INSTANTIATE_TEST_SUITE_P(
    Sound, MoveCues,
    ::testing::Values(
        MoveCase{"TwoFivesFromHand",
                 {play_event({card(5), card(5, 1)}, Zone::hand)},
                 false,
                 {{"flick", 0.0, -1}, {"land", PLAY - LEAD}, {"land", PLAY + LEAD, -4, 1.12}}},
        MoveCase{"TwoEightsSkip",
                 {play_event({card(8), card(8, 2)}, Zone::hand), counted(EventType::skip, 1)},
                 false,
                 {{"flick", 0.0, -1},
                  {"land", PLAY - LEAD},
                  {"land", PLAY + LEAD, -4, 1.12},
                  {"skip", PLAY}}},
        MoveCase{"SwipedPlayHasNoFlick",
                 {play_event({card(2)}, Zone::hand)},
                 true,
                 {{"land", PLAY - LEAD}, {"reset", PLAY}}},
        MoveCase{"TenBurns",
                 {play_event({card(10)}, Zone::up, 1), counted(EventType::burn, 0, 5)},
                 false,
                 {{"flick", 0.0, -1}, {"land", PLAY - LEAD}, {"burn", PLAY}}},
        // A fourth 8 burns the pile: the burn covers it, no skip sound.
        MoveCase{"RunOfEightsBurnsWithoutRankSound",
                 {play_event({card(8), card(8, 3)}, Zone::hand), counted(EventType::burn, 0, 4),
                  counted(EventType::draw, 0, 2)},
                 false,
                 {{"flick", 0.0, -1},
                  {"land", PLAY - LEAD},
                  {"land", PLAY + LEAD, -4, 1.12},
                  {"burn", PLAY},
                  {"flick", PLAY + BURN, -5, 1.1},
                  {"flick", PLAY + BURN + FLICKS, -5, 1.155}}},
        MoveCase{"FailedFaceDownCard",
                 {play_event({card(4)}, Zone::down, 2), counted(EventType::take, 0, 6)},
                 false,
                 {{"heart", 0.0},
                  {"flick", 0.14, 1, 0.83},
                  {"land", DOWN - LEAD},
                  {"fan", DOWN, 0, 1.42},
                  {"land", DOWN + THUD, -3, 0.75}}},
        MoveCase{"OwnSafeCheersUnlessTheMatchEnds",
                 {play_event({card(9)}, Zone::up, 0), counted(EventType::safe, 0)},
                 false,
                 {{"flick", 0.0, -1}, {"land", PLAY - LEAD}, {"safe", PLAY}}},
        MoveCase{"FinishSilencesTheSafeCue",
                 {play_event({card(9)}, Zone::hand), counted(EventType::safe, 0),
                  counted(EventType::finish, 1)},
                 false,
                 {{"flick", 0.0, -1}, {"land", PLAY - LEAD}}},
        MoveCase{"OthersSafeAndSetup",
                 {counted(EventType::setup, 1), counted(EventType::safe, 2)},
                 false,
                 {{"fan", 0.0, -1, 1.35}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Sound, ReducedMotionAndFastPlayScaleEveryMoveDelay) {
  const std::vector<Event> events = {play_event({card(6), card(6, 1)}, Zone::hand),
                                     counted(EventType::draw, 0, 3)};
  struct Speed {
    bool reduced, fast;
    double s;
  };
  // The third case sets both options and expects the reduced scale, so reduced motion wins over
  // fast play.
  for (const Speed& sp :
       {Speed{true, false, timing::REDUCED_CUES}, Speed{false, true, timing::FAST},
        Speed{true, true, timing::REDUCED_CUES}}) {
    Rig rig;
    rig.prefs.reduced = sp.reduced;
    rig.prefs.fast = sp.fast;
    rig.sound->move(events, rig.prefs, false);
    rig.run(1.0);
    const double s = sp.s;
    SCOPED_TRACE(s);
    // PLAY and FLICKS shrink with s but LEAD does not. A short PLAY * s could therefore put the
    // first landing before the move, hence the floor at 0. Drawn cards rise by 0.055 in pitch
    // each: 1.1, 1.155, 1.21.
    expect_sounds(rig.effects(), {{"flick", 0.0, -1},
                                  {"land", std::max(0.0, PLAY * s - LEAD)},
                                  {"land", PLAY * s + LEAD, -4, 1.12},
                                  {"flick", PLAY * s, -5, 1.1},
                                  {"flick", PLAY * s + FLICKS * s, -5, 1.155},
                                  {"flick", PLAY * s + 2 * FLICKS * s, -5, 1.21}});
  }
}

TEST(Sound, FaceDownPlayDucksTheMusicForHalfASecond) {
  Rig rig;
  rig.sound->music(true);
  // Long enough for the music to fade in from -65 dB to its game level of -22 dB, so the duck is
  // measured from a settled level.
  rig.run(3.0);
  EXPECT_NEAR(rig.voices->level_of(Voices::MUSIC), -22.0, 0.1);
  rig.sound->move(std::vector<Event>{play_event({card(9)}, Zone::down, 0)}, rig.prefs, false);
  // Looks while the duck still holds; the 2.0 s that follow cover both its end and the climb back.
  rig.run(0.45);
  EXPECT_LT(rig.voices->level_of(Voices::MUSIC), -30.0);  // fast duck towards -32
  rig.run(2.0);
  EXPECT_NEAR(rig.voices->level_of(Voices::MUSIC), -22.0, 0.5);
}

// ---- deal, result ----

TEST(Sound, DealShufflesThenFans) {
  for (bool fast : {false, true}) {
    Rig rig;
    rig.prefs.fast = fast;
    rig.sound->deal(rig.prefs);
    rig.run(0.5);
    // Fast play raises the shuffle's pitch from 1.33 to 1.7 and brings the fan forward from 0.36 s
    // to 0.22 s.
    expect_sounds(rig.effects(),
                  {{"shuffle", 0.0, 0, fast ? 1.7 : 1.33}, {"fan", fast ? 0.22 : 0.36, -2, 1.52}});
  }
}

TEST(Sound, WinPlaysVictoryThenApplauseWithTheMusicHeldDown) {
  Rig rig;
  rig.sound->music(true);
  rig.run(3.0);
  rig.sound->cue(0.1, "burn");  // left over from the match: dropped by result
  rig.sound->urgent = true;
  const double t0 = rig.now;
  // The first argument says whether the player lost: false here brings the victory, true in the
  // next test brings the loss sound.
  rig.sound->result(false, rig.prefs);
  EXPECT_FALSE(rig.sound->urgent);
  rig.run(2.5);
  std::vector<Played> fx = rig.effects();
  // The clock already stands near 3 s, so times are made relative to the moment of the result.
  for (Played& p : fx) p.t -= t0;
  expect_sounds(fx, {{"victory", 0.0}, {"applause", 0.29}});
  EXPECT_NEAR(rig.voices->level_of(Voices::MUSIC), -32.0, 0.1);  // 10 dB down while ducked
  rig.run(2.0);                                                  // duck over at 2.7 s
  EXPECT_NEAR(rig.voices->level_of(Voices::MUSIC), -22.0, 0.8);
}

TEST(Sound, LossPlaysOnlyTheLossSound) {
  Rig rig;
  rig.sound->result(true, rig.prefs);
  rig.run(1.0);
  expect_sounds(rig.effects(), {{"loss", 0.0}});
}

// ---- jump-in countdown ----

game_core::SeatView window_view(std::int64_t id) {
  game_core::SeatView v;
  // The window has to hold a value before its id can be written through it. The id is what tells
  // one window from another.
  v.window = game_core::WindowView{};
  v.window->id = id;
  return v;
}

TEST(Sound, JumpWindowAnnouncesThenTicksThreeTimes) {
  Rig rig;
  const auto view = window_view(41);
  // A 1500 ms window seen frame by frame at 60 fps.
  for (std::int64_t remaining = 1500; remaining > 0; remaining -= 16) {
    rig.voices->now = static_cast<double>(remaining);  // stamp starts with the time left
    rig.sound->jump_clock(view, remaining, true, rig.prefs);
  }
  const auto fx = rig.effects();
  ASSERT_EQ(fx.size(), 4u);
  EXPECT_EQ(fx[0].clip, "jump");
  EXPECT_EQ(fx[0].t, 1500.0);
  const double pitch[3] = {1.0, 1.24, 1.48};
  // A tick belongs to the first frame at or under its mark. With 16 ms frames from 1500, the marks
  // 801, 534 and 267 are met at 796, 524 and 252 ms left, each less than 16 ms late.
  const double before[3] = {801, 534, 267};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(fx[1 + i].clip, "tick");
    EXPECT_NEAR(fx[1 + i].pitch, pitch[i], 1e-12);
    EXPECT_LE(fx[1 + i].t, before[i]);
    EXPECT_GT(fx[1 + i].t, before[i] - 16);
  }
}

TEST(Sound, ResumedWindowTicksOnTheSameFrameAsJump) {
  Rig rig;
  // 800 ms is already under the first mark of 801 but above the second of 534, so one tick is due
  // along with the announcement.
  rig.sound->jump_clock(window_view(9), 800, true, rig.prefs);
  auto fx = rig.effects();
  ASSERT_EQ(fx.size(), 2u);
  EXPECT_EQ(fx[0].clip, "jump");
  EXPECT_EQ(fx[1].clip, "tick");
  EXPECT_DOUBLE_EQ(fx[1].pitch, 1.0);
  // One tick per call, even when the clock has jumped past two marks.
  rig.sound->jump_clock(window_view(9), 100, true, rig.prefs);
  // At 100 ms both remaining marks have passed. The call before this one gave the second tick,
  // this one gives the third, and the next call finds none left.
  rig.sound->jump_clock(window_view(9), 100, true, rig.prefs);
  rig.sound->jump_clock(window_view(9), 50, true, rig.prefs);
  fx = rig.effects();
  ASSERT_EQ(fx.size(), 4u);
  EXPECT_DOUBLE_EQ(fx[2].pitch, 1.24);
  EXPECT_DOUBLE_EQ(fx[3].pitch, 1.48);
  EXPECT_EQ(rig.sound->ticks_left, 0);
}

TEST(Sound, IneligiblePlayerHearsNoCountdown) {
  Rig rig;
  rig.sound->jump_clock(window_view(3), 200, false, rig.prefs);
  EXPECT_TRUE(rig.effects().empty());
  // -1 stands for no announced window; an ineligible player leaves it untouched.
  EXPECT_EQ(rig.sound->window_id, -1);
}

// ---- advance: pause, screens, music ----

TEST(Sound, PanelOverTheMatchHoldsCuesAndLowersTheMusic) {
  Rig rig;
  rig.sound->music(true);
  rig.run(3.0);
  rig.sound->cue(0.3, "swish");
  // Two paused seconds pass without using up any of the cue's 0.3 s, which is then counted in full
  // from the moment the panel closes.
  rig.run(2.0, "game", true);
  EXPECT_TRUE(rig.effects().empty());  // the cue waited
  EXPECT_NEAR(rig.voices->level_of(Voices::MUSIC), -32.0, 0.05);
  const double back = rig.now;
  rig.run(0.5);
  ASSERT_EQ(rig.effects().size(), 1u);
  EXPECT_NEAR(rig.effects()[0].t - back, 0.3, TOL);
  // Outside a game the music settles 4 dB lower, at -26 instead of -22.
  rig.run(3.0, "home");
  EXPECT_NEAR(rig.voices->level_of(Voices::MUSIC), -26.0, 0.05);
}

TEST(Sound, RushLayerSwellsOnlyWhenUrgentInAGame) {
  Rig rig;
  rig.sound->music(true);
  rig.run(4.0);
  EXPECT_LT(rig.voices->level_of(Voices::RUSH), -64.0);
  rig.sound->urgent = true;
  rig.run(0.5);
  // The level closes in exponentially with a time constant of 0.5 s: 0.632 of the 40 dB from -65
  // to -25 gives about -39.7, inside the bounds of -41 and -38.6.
  const double halfway = rig.voices->level_of(Voices::RUSH);
  EXPECT_GT(halfway, -65.0 + 0.6 * 40);  // 1 - e^-1 of the way to -25 after 0.5 s
  EXPECT_LT(halfway, -65.0 + 0.66 * 40);
  rig.run(5.0);
  EXPECT_NEAR(rig.voices->level_of(Voices::RUSH), -25.0, 0.05);
  // The flag is still set here, so it is the screen alone that silences the layer.
  rig.run(5.0, "result");
  EXPECT_LT(rig.voices->level_of(Voices::RUSH), -64.0);
}

TEST(Sound, MusicOffStopsBothLoopsAndOnRestartsThemFromSilence) {
  Rig rig;
  rig.sound->music(true);
  ASSERT_EQ(rig.voices->started.size(), 2u);
  // These refer into the fake's own list and are last read before the restart below adds two more
  // entries to it.
  const Played& a = rig.voices->started[0];
  const Played& b = rig.voices->started[1];
  EXPECT_EQ(a.batch, b.batch);  // one batch: sample-aligned
  EXPECT_TRUE(a.loop && b.loop);
  EXPECT_DOUBLE_EQ(a.db, -65.0);
  EXPECT_DOUBLE_EQ(b.db, -65.0);
  rig.run(3.0);
  EXPECT_NEAR(rig.voices->level_of(Voices::MUSIC), -22.0, 0.1);

  rig.sound->music(false);
  EXPECT_FALSE(rig.voices->playing(Voices::MUSIC));
  EXPECT_FALSE(rig.voices->playing(Voices::RUSH));
  // With the setting off as well, a second of frames must not bring the loops back.
  rig.prefs.music = false;
  rig.run(1.0);
  EXPECT_FALSE(rig.voices->playing(Voices::MUSIC));

  rig.prefs.music = true;
  rig.sound->music(true);
  ASSERT_EQ(rig.voices->started.size(), 4u);
  EXPECT_DOUBLE_EQ(rig.voices->started[2].db, -65.0);
  EXPECT_EQ(rig.voices->started[2].batch, rig.voices->started[3].batch);
  rig.run(0.1);
  const double early = rig.voices->level_of(Voices::MUSIC);
  EXPECT_GT(early, -65.0);
  EXPECT_LT(early, -45.0);  // fading in, not jumping
  // Turning it on again while playing starts nothing new.
  rig.sound->music(true);
  EXPECT_EQ(rig.voices->started.size(), 4u);
}

TEST(Sound, NullOutputIgnoresMusic) {
  Rig rig(false, /*real=*/false);
  rig.sound->music(true);
  rig.run(1.0);
  EXPECT_TRUE(rig.voices->started.empty());
}

// A module whose output opens later, as the real one does: what it chose before then (music on
// or off, focus) holds on the device it opens.
struct LateOutput {
  // Starts on voices that are not real. The callback later supplies real ones together with the
  // clips, which is why no effects or music are set here.
  LateOutput() {
    Sound::Parts parts;
    parts.voices = std::make_unique<FakeVoices>(false);
    parts.haptics = std::make_unique<FakeHaptics>(false);
    // The callback captures this, so the object must stay where it was built: after a move it
    // would still write to the old one.
    parts.open_output = [this] {
      ++opened;
      Sound::Output out;
      auto v = std::make_unique<FakeVoices>(true);
      device = v.get();
      out.voices = std::move(v);
      // The one effect clip loaded here, so a test on this fixture can expect to hear no other id.
      out.effects.emplace("deny", tiny("deny"));
      out.music = std::make_unique<audio::MusicLoader>(tiny("club", 2), tiny("rush", 2));
      return out;
    };
    sound = std::make_unique<Sound>(std::move(parts));
  }
  void frame() { sound->advance(1.0 / 60, prefs, "home", false); }
  int opened = 0;
  // Null until the output opens, so tests assert that opened is 1 before they look through it.
  FakeVoices* device = nullptr;
  std::unique_ptr<Sound> sound;
  Settings prefs;
};

TEST(Sound, TheOutputOpensOnceTheFirstFrameIsShownAndKeepsWhatWasChosen) {
  struct Case {
    bool music, focused;
  };
  for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
    LateOutput late;
    late.sound->music(c.music);
    late.sound->focus(c.focused);
    late.frame();  // the step before the first frame is drawn
    EXPECT_EQ(late.opened, 0);
    late.frame();
    ASSERT_EQ(late.opened, 1);
    for (int i = 0; i < 30; ++i) late.frame();
    EXPECT_EQ(late.opened, 1);
    EXPECT_EQ(late.device->playing(Voices::MUSIC), c.music) << c.music << c.focused;
    EXPECT_EQ(late.device->playing(Voices::RUSH), c.music) << c.music << c.focused;
    // Pausing is compared just when music is on, since without it there is no loop to pause.
    if (c.music) {
      EXPECT_EQ(late.device->paused(Voices::MUSIC), !c.focused) << c.focused;
    }
  }
}

TEST(Sound, ASoundAskedForBeforeTheOutputOpensIsHeard) {
  LateOutput late;
  // Asking for a sound opens the output at once, without waiting for a second frame, and the
  // frames that follow do not open it again.
  late.sound->play("deny", late.prefs);
  ASSERT_EQ(late.opened, 1);
  ASSERT_EQ(late.device->started.size(), 1u);
  EXPECT_EQ(late.device->started[0].clip, "deny");
  late.frame();
  late.frame();
  EXPECT_EQ(late.opened, 1);
}

TEST(Sound, FocusLossPausesLoopsStopsEffectsAndHoldsCues) {
  Rig rig;
  rig.sound->music(true);
  rig.sound->play("swish", rig.prefs);
  rig.sound->cue(0.2, "tick");
  rig.sound->focus(false);
  EXPECT_TRUE(rig.voices->paused(Voices::MUSIC));
  EXPECT_TRUE(rig.voices->paused(Voices::RUSH));
  // Effects are stopped for good, while the loops are merely paused and can go on when focus
  // returns.
  EXPECT_FALSE(rig.voices->playing(0));
  rig.sound->play("deny", rig.prefs);  // ignored while unfocused
  rig.run(1.0);
  // The one entry is the swish from before the loss of focus. The deny was dropped, not delayed,
  // and the cued tick is still waiting.
  EXPECT_EQ(rig.effects().size(), 1u);
  rig.sound->focus(true);
  EXPECT_FALSE(rig.voices->paused(Voices::MUSIC));
  const double back = rig.now;
  rig.run(0.3);
  ASSERT_EQ(rig.effects().size(), 2u);
  EXPECT_EQ(rig.effects()[1].clip, "tick");
  EXPECT_NEAR(rig.effects()[1].t - back, 0.2, TOL);
}

TEST(Sound, CuesPiledUpWhileAwayAreBounded) {
  Rig rig;
  rig.sound->focus(false);
  for (int i = 0; i < 1000; ++i) rig.sound->cue(0.01 * i, "land");
  // Of 1000 cues the newest 256 are those with i from 744 to 999, so the delays kept run from 7.44
  // s to 9.99 s.
  EXPECT_EQ(rig.sound->pending.size(), 256u);
  EXPECT_NEAR(rig.sound->pending.back().after, 9.99, 1e-9);  // the newest are kept
}

// ---- play ----

TEST(Sound, ThirteenthSoundTakesTheOldestVoice) {
  Rig rig;
  for (int i = 0; i < 13; ++i) rig.sound->play("deny", rig.prefs);
  const auto fx = rig.effects();
  ASSERT_EQ(fx.size(), 13u);
  // Voices are handed out in turn from 0 to 11. The thirteenth sound wraps round to voice 0, and
  // index then names voice 1 as the next.
  for (int i = 0; i < 13; ++i) EXPECT_EQ(fx[i].voice, i % 12);
  EXPECT_EQ(rig.sound->index, 1);
}

TEST(Sound, TapIsAHigherQuieterTick) {
  Rig rig;
  rig.sound->play("tap", rig.prefs, -1.0, 0.5);
  ASSERT_EQ(rig.effects().size(), 1u);
  EXPECT_EQ(rig.effects()[0].clip, "tick");
  // Comes to -19 dB: the caller's -1.0 is added to the tap's own -14 and -4.
  EXPECT_DOUBLE_EQ(rig.effects()[0].db, -14.0 - 1.0 - 4.0);
  EXPECT_DOUBLE_EQ(rig.effects()[0].pitch, 1.31);
}

TEST(Sound, NumberedClipsVaryAcrossAllThree) {
  Rig rig;
  // If the three clips are equally likely, sixty draws miss one of them with a chance near 1 in 10
  // billion, and the fixed seed makes the outcome repeatable.
  for (int i = 0; i < 60; ++i) rig.sound->play("land", rig.prefs);
  std::vector<std::string> seen;
  for (const Played& p : rig.effects())
    if (std::find(seen.begin(), seen.end(), p.clip) == seen.end()) seen.push_back(p.clip);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"land1", "land2", "land3"}));
}

TEST(Sound, UnknownIdPlaysNothing) {
  Rig rig;
  rig.sound->play("trumpet", rig.prefs);
  rig.sound->cue(0.0, "land7");
  rig.run(0.01);
  EXPECT_TRUE(rig.effects().empty());
  // An id without a clip must not use up a voice, whether it is played directly or arrives as a
  // cue.
  EXPECT_EQ(rig.sound->index, 0);
}

// ---- haptics ----

TEST(Sound, PhoneVibratesWithSoundOffButCuedPulsesAreDropped) {
  Rig rig(/*phone=*/true);
  rig.prefs.sound = false;
  rig.sound->play("tap", rig.prefs);
  rig.sound->play("loss", rig.prefs);
  rig.sound->play("victory", rig.prefs);
  rig.sound->play("deny", rig.prefs);  // no pulse for this one
  rig.sound->move(std::vector<Event>{play_event({card(10)}, Zone::hand),
                                     counted(EventType::burn, 0, 3), counted(EventType::safe, 0)},
                  rig.prefs, false);
  rig.run(1.0);
  EXPECT_TRUE(rig.effects().empty());
  EXPECT_TRUE(rig.sound->pending.empty());
  // Direct plays pulse even with sound off: 16 ms for the tap, 48 each for loss and victory. The
  // burn and safe of the move would come as cues, which are not kept while sound is off, so their
  // pulses go too.
  ASSERT_EQ(rig.haptics->pulses.size(), 3u);
  EXPECT_EQ(rig.haptics->pulses[0].ms, 16);
  EXPECT_EQ(rig.haptics->pulses[1].ms, 48);
  EXPECT_EQ(rig.haptics->pulses[2].ms, 48);
  for (const auto& p : rig.haptics->pulses) EXPECT_DOUBLE_EQ(p.amplitude, 0.46);
}

TEST(Sound, CuedBurnAndSafePulseWhenSoundIsOn) {
  Rig rig(/*phone=*/true);
  // The engine's own event list goes straight in.
  const game_core::Events events = {play_event({card(10)}, Zone::hand),
                                    counted(EventType::burn, 0, 3), counted(EventType::safe, 0)};
  rig.sound->move(events, rig.prefs, false);
  rig.run(1.0);
  // One pulse for the burn and one for the safe; the card's flick and landing give none.
  EXPECT_EQ(rig.haptics->pulses.size(), 2u);
}

TEST(Sound, NoPulsesOnDesktopOrWithHapticsOff) {
  Rig desktop(/*phone=*/false);
  desktop.sound->play("victory", desktop.prefs);
  EXPECT_TRUE(desktop.haptics->pulses.empty());
  Rig phone(/*phone=*/true);
  phone.prefs.haptic = false;
  phone.sound->play("victory", phone.prefs);
  EXPECT_TRUE(phone.haptics->pulses.empty());
  // Turning haptics off takes away the pulse but not the sound.
  EXPECT_EQ(phone.effects().size(), 1u);
}

TEST(Haptics, OnlyPhonesAndTabletsVibrate) {
  EXPECT_TRUE(audio::mobile_platform("Android"));
  EXPECT_TRUE(audio::mobile_platform("iOS"));
  EXPECT_FALSE(audio::mobile_platform("Linux"));
  EXPECT_FALSE(audio::mobile_platform(nullptr));
  // On this desktop the device haptics are inert and SDL's haptic subsystem stays down.
  auto h = audio::device_haptics();
  EXPECT_FALSE(h->mobile());
  h->vibrate(48, 0.46);
  // SDL_WasInit returns the mask of running subsystems among those asked for, so 0 shows that
  // neither creating the haptics nor vibrating started it.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_HAPTIC), 0u);
}

TEST(Sound, SoundOffStopsWhatIsPlaying) {
  Rig rig;
  rig.sound->play("shuffle", rig.prefs);
  rig.sound->cue(0.5, "fan");
  rig.prefs.sound = false;
  // The changed setting takes effect in advance, so a few steps are needed. They also clear the
  // fan, which was not due for another half second.
  rig.run(0.01);
  EXPECT_FALSE(rig.voices->playing(0));
  EXPECT_TRUE(rig.sound->pending.empty());
}

TEST(Sound, ResetQuietsEverything) {
  Rig rig;
  // Puts the jump sound on voice 0 and records window 5, giving reset both a playing voice and a
  // countdown to clear.
  rig.sound->jump_clock(window_view(5), 1500, true, rig.prefs);
  rig.sound->cue(0.2, "land");
  rig.sound->urgent = true;
  rig.sound->duck = 1.0;
  rig.sound->reset();
  EXPECT_TRUE(rig.sound->pending.empty());
  EXPECT_FALSE(rig.sound->urgent);
  EXPECT_EQ(rig.sound->duck, 0.0);
  EXPECT_EQ(rig.sound->window_id, -1);
  EXPECT_EQ(rig.sound->ticks_left, 0);
  EXPECT_FALSE(rig.voices->playing(0));
  // The same window is announced again after a reset.
  rig.sound->jump_clock(window_view(5), 1500, true, rig.prefs);
  EXPECT_EQ(rig.effects().back().clip, "jump");
}

}  // namespace
