// The sound module: effects on a pool of 12 voices, delayed cues that land with the move
// animations, the two music loops at smoothed, ducked levels, the jump-in countdown ticks,
// and haptic pulses. It decides nothing about the game: callers say what happened.
//
// Units: cue delays, durations and `dt` in seconds; levels and gains in decibels; pitch as
// a playback-rate factor; window times in milliseconds. Every call that can make sound takes
// the player's settings and reads the sound, music, haptic, fast-play and reduced-motion
// switches from them. All calls come from the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/clip.hpp"
#include "audio/haptics.hpp"
#include "audio/voices.hpp"
#include "game_core/game.hpp"
#include "persistence/settings.hpp"

namespace audio {

struct GainEntry {
  std::string_view id;
  double db;
};

// Base level of every effect id in dB; an effect plays at this plus the caller's gain.
inline constexpr GainEntry GAIN[22] = {
    {"shuffle", -5},  {"fan", -8},   {"flick1", -9}, {"flick2", -9}, {"flick3", -9},
    {"land1", -6},    {"land2", -6}, {"land3", -7},  {"swish", -12}, {"burn", -9},
    {"tick", -14},    {"jump", -13}, {"reset", -14}, {"ghost", -15}, {"low", -12},
    {"skip", -14},    {"heart", -9}, {"safe", -11},  {"deny", -14},  {"victory", -10},
    {"applause", -6}, {"loss", -11},
};

// The base level of id, or nullopt when GAIN has no such id.
std::optional<double> gain_of(std::string_view id);

// The sound of a special rank: 2 "reset", 3 "ghost", 7 "low", 8 "skip"; "" for any other.
std::string_view SPECIAL(int rank);

// Level the two loops are created and restarted at.
inline constexpr double MUSIC_FLOOR_DB = -65.0;

// Where the generated clips live: audio/clips under the program's data root.
std::string clip_dir();

// Loads every effect clip from dir: <id>.wav for each GAIN id but "applause", which is
// applause.ogg. Clips that fail to load are left out and named in `missing`.
std::map<std::string, Clip> load_effects(const std::string& dir, std::vector<std::string>* missing);

// The two music loops, decoded a slice at a time once asked to.
class MusicLoader {
 public:
  // Decodes dir/club.ogg and dir/rush.ogg.
  explicit MusicLoader(const std::string& dir);
  // Loops already decoded (tests, tools).
  MusicLoader(Clip club, Clip rush);

  // Decodes up to max_frames more of the loops; true once both are ready or failed.
  bool step(std::size_t max_frames);
  bool ready() const { return ready_; }
  bool started() const { return started_; }
  // Valid once ready(); nullptr for a loop that failed to decode.
  const Clip* club() const { return club_ok_ ? &club_ : nullptr; }
  const Clip* rush() const { return rush_ok_ ? &rush_ : nullptr; }

 private:
  std::unique_ptr<OggStream> club_stream_, rush_stream_;
  Clip club_, rush_;
  bool club_ok_ = false, rush_ok_ = false, ready_ = false, started_ = false;
};

class Sound {
 public:
  struct Cue {
    double after = 0.0;  // seconds of running time still to wait
    std::string id;
    double gain = 0.0;
    double pitch = 1.0;
  };

  // What the real output brings: the device's voices, the clips to play on them, and the
  // ids of effect clips that failed to load.
  struct Output {
    std::unique_ptr<Voices> voices;
    std::map<std::string, Clip> effects;
    std::unique_ptr<MusicLoader> music;
    std::vector<std::string> missing;
  };

  // Everything the module plays through. voices and haptics must be set; effects maps ids
  // to clips; music is decoded after the first frame has been shown.
  struct Parts {
    std::unique_ptr<Voices> voices;
    std::unique_ptr<Haptics> haptics;
    std::map<std::string, Clip> effects;
    std::unique_ptr<MusicLoader> music;
    std::uint64_t seed = 0;
    // Opens the output later, so that neither the device nor the decoding of the clips
    // delays the first frame: run once, by the first advance after that frame has been shown
    // or by an earlier play, its Output replaces voices, effects and music. Empty: the parts
    // above are all there is.
    std::function<Output()> open_output;
  };

  explicit Sound(Parts parts);
  ~Sound();
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  // The real thing: the SDL audio device (or the null path) and the clips from dir, both
  // opened once the first frame has been shown; the device's haptics; a random seed.
  static std::unique_ptr<Sound> create(const std::string& dir = clip_dir());

  // Starts the loops that are not playing from MUSIC_FLOOR_DB when enabled; stops both
  // when not. Without real audio output it only remembers the choice, for an output that
  // opens later.
  void music(bool enabled);
  // Focus lost pauses the loops and stops every effect; cues wait until it returns.
  void focus(bool value);
  // Back to quiet: no cues, no effects, not urgent, no duck, no window.
  void reset();
  void play(std::string_view id, const persistence::Settings& settings, double gain = 0.0,
            double pitch = 1.0);
  void cue(double after, std::string_view id, double gain = 0.0, double pitch = 1.0);
  void deal(const persistence::Settings& settings);
  void result(bool lost, const persistence::Settings& settings);
  void move(std::span<const game_core::Event> events, const persistence::Settings& settings,
            bool swiped);
  // remaining: milliseconds left in the view's window; eligible: seat 0 may jump in now.
  void jump_clock(const game_core::SeatView& view, std::int64_t remaining, bool eligible,
                  const persistence::Settings& settings);
  // Once per frame, first thing: cues, music levels, and (after the first frame) decoding
  // of the music loops.
  void advance(double dt, const persistence::Settings& settings, std::string_view screen,
               bool paused);

  // State, as the shell and the tests see it.
  std::mt19937_64 rng;
  int index = 0;  // the next effect voice, 0..11
  std::vector<Cue> pending;
  bool urgent = false;  // written by the shell: the match is tight
  bool focused = true;
  std::int64_t window_id = -1;
  int ticks_left = 0;
  double duck = 0.0;                    // seconds the music stays held down
  double music_level = MUSIC_FLOOR_DB;  // current level of the main loop, dB
  double rush_level = MUSIC_FLOOR_DB;   // current level of the rush loop, dB

  // Effect ids whose clips could not be loaded (they play silently).
  std::vector<std::string> missing;

 private:
  void start_loops();
  void stop_effects(bool only_playing);
  // Runs open_output if it has not run yet.
  void open_output();

  // Declared before the voices, so the voices (and the audio thread) go first.
  std::map<std::string, Clip> effects_;
  std::unique_ptr<MusicLoader> loader_;
  std::unique_ptr<Haptics> haptics_;
  std::unique_ptr<Voices> voices_;
  std::function<Output()> open_output_;
  bool music_on_ = false;  // music(true) was the last word
  int frames_ = 0;         // advance calls seen, to know the first frame has been shown
};

}  // namespace audio
