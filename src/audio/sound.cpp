#include "audio/sound.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "audio/mixer.hpp"
#include "platform/assets.hpp"
#include "rules/v1.hpp"
#include "timing/timing.hpp"

namespace audio {
namespace {

using game_core::EventType;
using game_core::Zone;

// A cue is due once its wait is within this of zero (sums of frame times are inexact).
constexpr double DUE = 1e-9;
// Music frames decoded per frame while the loops load: one second of audio, a few
// milliseconds of CPU, so no frame stalls; both loops are ready well within a second.
constexpr std::size_t MUSIC_SLICE = 48000;
// A move makes at most a few dozen cues; far more than that means nobody is listening.
constexpr std::size_t MAX_CUES = 256;

// The voices of a module whose output has not been opened yet: nothing sounds.
class Unopened final : public Voices {
 public:
  bool real() const override { return false; }
  void start(std::span<const Start>) override {}
  void stop(int) override {}
  void level(int, double) override {}
  void pitch(int, double) override {}
  void pause(int, bool) override {}
  bool playing(int) const override { return false; }
};

}  // namespace

std::optional<double> gain_of(std::string_view id) {
  for (const GainEntry& g : GAIN)
    if (g.id == id) return g.db;
  return std::nullopt;
}

std::string_view SPECIAL(int rank) {
  switch (rank) {
    case 2:
      return "reset";
    case 3:
      return "ghost";
    case 7:
      return "low";
    case 8:
      return "skip";
    default:
      return "";
  }
}

std::string clip_dir() { return platform::data_path("audio/clips"); }

std::map<std::string, Clip> load_effects(const std::string& dir,
                                         std::vector<std::string>* missing) {
  std::map<std::string, Clip> out;
  for (const GainEntry& g : GAIN) {
    const std::string id(g.id);
    const Decoded d = id == "applause" ? load_ogg(dir + "/" + id + ".ogg", id)
                                       : load_wav(dir + "/" + id + ".wav", id);
    if (d.ok())
      out.emplace(id, d.clip);
    else if (missing)
      missing->push_back(id);
  }
  return out;
}

// ---- music loader ----

MusicLoader::MusicLoader(const std::string& dir)
    : club_stream_(std::make_unique<OggStream>(dir + "/club.ogg", "club")),
      rush_stream_(std::make_unique<OggStream>(dir + "/rush.ogg", "rush")) {}

MusicLoader::MusicLoader(Clip club, Clip rush)
    : club_(std::move(club)),
      rush_(std::move(rush)),
      club_ok_(club_.frames() > 0),
      rush_ok_(rush_.frames() > 0),
      ready_(true) {}

bool MusicLoader::step(std::size_t max_frames) {
  if (ready_) return true;
  if (!club_stream_->done()) {
    club_stream_->step(max_frames);
  } else if (!rush_stream_->done()) {
    rush_stream_->step(max_frames);
  }
  if (club_stream_->done() && rush_stream_->done()) {
    club_ok_ = club_stream_->error().empty();
    rush_ok_ = rush_stream_->error().empty();
    if (club_ok_) club_ = club_stream_->take();
    if (rush_ok_) rush_ = rush_stream_->take();
    club_stream_.reset();
    rush_stream_.reset();
    ready_ = true;
  }
  return ready_;
}

// ---- sound ----

Sound::Sound(Parts parts)
    : rng(parts.seed),
      effects_(std::move(parts.effects)),
      loader_(std::move(parts.music)),
      haptics_(std::move(parts.haptics)),
      voices_(std::move(parts.voices)),
      open_output_(std::move(parts.open_output)) {
  // Both loops exist from the start at the floor level, not playing.
  voices_->level(Voices::MUSIC, MUSIC_FLOOR_DB);
  voices_->level(Voices::RUSH, MUSIC_FLOOR_DB);
}

Sound::~Sound() {
  // The voices read the clips: silence them before anything else goes.
  voices_.reset();
}

std::unique_ptr<Sound> Sound::create(const std::string& dir) {
  Parts parts;
  parts.voices = std::make_unique<Unopened>();
  parts.haptics = device_haptics();
  parts.open_output = [dir] {
    Output out;
    out.voices = Mixer::open();
    // Without real output nothing would ever be heard: skip the decoding altogether.
    if (out.voices->real()) {
      out.effects = load_effects(dir, &out.missing);
      out.music = std::make_unique<MusicLoader>(dir);
    }
    return out;
  };
  parts.seed = std::random_device{}();
  parts.seed = (parts.seed << 32) ^ std::random_device{}();
  return std::make_unique<Sound>(std::move(parts));
}

void Sound::open_output() {
  if (!open_output_) return;
  Output out = std::exchange(open_output_, nullptr)();
  if (!out.voices) return;
  // The old voices go first: they may still be reading the old clips.
  voices_ = std::move(out.voices);
  effects_ = std::move(out.effects);
  loader_ = std::move(out.music);
  missing = std::move(out.missing);
  // Nothing has sounded yet; the new voices take over the loops' levels and the focus.
  voices_->level(Voices::MUSIC, music_level);
  voices_->level(Voices::RUSH, rush_level);
  if (!focused) {
    voices_->pause(Voices::MUSIC, true);
    voices_->pause(Voices::RUSH, true);
  }
  if (music_on_) start_loops();
}

void Sound::start_loops() {
  if (!voices_->real() || !loader_ || !loader_->ready()) return;  // they start once decoded
  Voices::Start starts[2];
  int n = 0;
  if (loader_->club() && !voices_->playing(Voices::MUSIC)) {
    starts[n++] = {Voices::MUSIC, loader_->club(), MUSIC_FLOOR_DB, 1.0, true};
    music_level = MUSIC_FLOOR_DB;
  }
  if (loader_->rush() && !voices_->playing(Voices::RUSH)) {
    starts[n++] = {Voices::RUSH, loader_->rush(), MUSIC_FLOOR_DB, 1.0, true};
    rush_level = MUSIC_FLOOR_DB;
  }
  if (n == 0) return;
  // One batch, so both loops begin on the same output sample.
  voices_->start(std::span<const Voices::Start>(starts, n));
  if (!focused) {
    voices_->pause(Voices::MUSIC, true);
    voices_->pause(Voices::RUSH, true);
  }
}

void Sound::music(bool enabled) {
  music_on_ = enabled;
  if (!voices_->real()) return;
  if (enabled) {
    start_loops();
  } else {
    voices_->stop(Voices::MUSIC);
    voices_->stop(Voices::RUSH);
  }
}

void Sound::stop_effects(bool only_playing) {
  for (int v = 0; v < Voices::EFFECTS; ++v)
    if (!only_playing || voices_->playing(v)) voices_->stop(v);
}

void Sound::focus(bool value) {
  focused = value;
  voices_->pause(Voices::MUSIC, !value);
  voices_->pause(Voices::RUSH, !value);
  if (!value) stop_effects(false);
}

void Sound::reset() {
  pending.clear();
  stop_effects(false);
  urgent = false;
  duck = 0.0;
  window_id = -1;
  ticks_left = 0;
}

void Sound::play(std::string_view id, const persistence::Settings& settings, double gain,
                 double pitch) {
  if (!focused) return;
  open_output();  // a sound asked for before the output opened is not lost
  if (settings.haptic && haptics_->mobile() &&
      (id == "tap" || id == "burn" || id == "safe" || id == "loss" || id == "victory"))
    haptics_->vibrate(id == "tap" ? 16 : 48, 0.46);
  if (!settings.sound) return;

  std::string clip_id(id);
  if (id == "tap") {
    clip_id = "tick";
    pitch = 1.31;
    gain -= 4.0;
  } else if (id == "land" || id == "flick") {
    clip_id += std::to_string(std::uniform_int_distribution<int>(1, 3)(rng));
    pitch *= std::uniform_real_distribution<double>(0.94, 1.08)(rng);
  }
  const std::optional<double> base = gain_of(clip_id);
  const auto clip = effects_.find(clip_id);
  if (!base || clip == effects_.end()) return;
  voices_->start(Voices::Start{index, &clip->second, *base + gain, pitch, false});
  index = (index + 1) % Voices::EFFECTS;
}

void Sound::cue(double after, std::string_view id, double gain, double pitch) {
  // Cues wait while unfocused; a long absence must not grow the list without bound.
  if (pending.size() >= MAX_CUES) pending.erase(pending.begin());
  pending.push_back(
      Cue{std::isfinite(after) ? std::max(0.0, after) : 0.0, std::string(id), gain, pitch});
}

void Sound::deal(const persistence::Settings& settings) {
  const bool fast = settings.fast;
  play("shuffle", settings, 0.0, fast ? 1.7 : 1.33);
  cue(fast ? 0.22 : 0.36, "fan", -2.0, 1.52);
}

void Sound::result(bool lost, const persistence::Settings& settings) {
  reset();
  duck = 2.7;
  if (lost) {
    play("loss", settings);
  } else {
    play("victory", settings);
    cue(0.29, "applause");
  }
}

void Sound::move(std::span<const game_core::Event> events, const persistence::Settings& settings,
                 bool swiped) {
  const double s = timing::cue_scale({settings.fast, settings.reduced});
  bool burns = false, finishes = false;
  for (const game_core::Event& e : events) {
    burns = burns || e.type == EventType::burn;
    finishes = finishes || e.type == EventType::finish;
  }
  double at = 0.0;
  for (const game_core::Event& e : events) {
    switch (e.type) {
      case EventType::play: {
        if (e.source == Zone::down) {
          play("heart", settings);
          duck = 0.5;
          at = timing::PLAY_DOWN * s;
          cue(0.14 * s, "flick", 1.0, 0.83);
        } else {
          at = timing::PLAY * s;
          if (!swiped) play("flick", settings, -1.0);
        }
        cue(std::max(0.0, at - 0.035), "land");
        if (e.cards.size() > 1) cue(at + 0.035, "land", -4.0, 1.12);
        if (!burns && !e.cards.empty()) {
          const std::string_view special = SPECIAL(rules::rank(e.cards[0]));
          if (!special.empty()) cue(at, special);
        }
        break;
      }
      case EventType::burn:
        cue(at, "burn");
        at += timing::BURN * s;
        break;
      case EventType::take:
        cue(at, "fan", 0.0, 1.42);
        cue(at + 0.12 * s, "land", -3.0, 0.75);
        break;
      case EventType::draw:
        for (int i = 0; i < e.count; ++i) cue(at + 0.066 * i * s, "flick", -5.0, 1.1 + 0.055 * i);
        break;
      case EventType::safe:
        if (e.seat == 0 && !finishes) cue(at, "safe");
        break;
      case EventType::setup:
        play("fan", settings, -1.0, 1.35);
        break;
      case EventType::skip:
      case EventType::finish:
      case EventType::deal:
        break;
    }
  }
}

void Sound::jump_clock(const game_core::SeatView& view, std::int64_t remaining, bool eligible,
                       const persistence::Settings& settings) {
  if (!eligible) return;
  const std::int64_t id = view.window ? view.window->id : -1;
  if (id != window_id) {
    window_id = id;
    ticks_left = 3;
    play("jump", settings);
  }
  if (ticks_left > 0 && remaining <= ticks_left * 267) {
    play("tick", settings, 0.0, 1.0 + (3 - ticks_left) * 0.24);
    --ticks_left;
  }
}

void Sound::advance(double dt, const persistence::Settings& settings, std::string_view screen,
                    bool paused) {
  if (!(dt > 0.0)) dt = 0.0;  // negative or NaN frame times count as no time
  // The output opens once the first frame is on screen; from the next frame on, the loops
  // are decoded in slices.
  if (frames_ < 2) {
    if (++frames_ == 2) open_output();
  } else if (loader_ && !loader_->ready()) {
    loader_->step(MUSIC_SLICE);
  }

  if (!focused) return;
  if (!settings.sound) {
    pending.clear();
    stop_effects(true);
  }
  if (!paused) {
    duck = std::max(0.0, duck - dt);
    for (std::size_t i = pending.size(); i-- > 0;) {
      pending[i].after -= dt;
      if (pending[i].after <= DUE) {
        const Cue due = std::move(pending[i]);
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        play(due.id, settings, due.gain, due.pitch);
      }
    }
  }
  if (!settings.music) return;
  if (music_on_) start_loops();
  const bool game = screen == "game";
  const double level = (game ? -22.0 : -26.0) - ((paused || duck > 0.0) ? 10.0 : 0.0);
  const double k = duck > 0.0 ? 12.0 : 4.0;
  music_level += (level - music_level) * (1.0 - std::exp(-dt * k));
  const double rush_target = (urgent && game) ? level - 3.0 : MUSIC_FLOOR_DB;
  rush_level += (rush_target - rush_level) * (1.0 - std::exp(-dt * 2.0));
  voices_->level(Voices::MUSIC, music_level);
  voices_->level(Voices::RUSH, rush_level);
}

}  // namespace audio
