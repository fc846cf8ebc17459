// UiDriver: the whole screen object on a recording canvas, with a fake clock, in-memory
// files, fixed seeds, silent recording voices and synthetic pointer input. Tests act only as a
// player would: they tap where a control was drawn and drag cards across the board.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/sound.hpp"
#include "game_core/game.hpp"
#include "persistence/files.hpp"
#include "persistence/store.hpp"
#include "platform/recording_canvas.hpp"
#include "presentation/main.hpp"

namespace ui_test {

using presentation::Input;
using presentation::Vec2;

// Voices that record what starts, with no device behind them.
class RecordingVoices : public audio::Voices {
 public:
  std::vector<std::string>* log = nullptr;
  bool real() const override { return false; }
  void start(std::span<const Start> starts) override {
    for (const auto& s : starts)
      if (log && s.clip) log->push_back(s.clip->name);
  }
  void stop(int) override {}
  void level(int, double) override {}
  void pitch(int, double) override {}
  void pause(int, bool) override {}
  bool playing(int) const override { return false; }
};

class NoHaptics : public audio::Haptics {
 public:
  bool mobile() const override { return false; }
  void vibrate(int, double) override {}
};

class FixedSeeds : public game_session::SeedSource {
 public:
  explicit FixedSeeds(std::uint32_t seed) : x_(seed ? seed : 1) {}
  std::uint32_t random32() override {
    x_ ^= x_ << 13;
    x_ ^= x_ >> 17;
    x_ ^= x_ << 5;
    return x_;
  }
  double unix_time() override { return 1'800'000'000.0 + (t_ += 1.5); }

 private:
  std::uint32_t x_;
  double t_ = 0;
};

struct DriverOptions {
  std::uint32_t seed = 7;
  int width = 1440;  // window pixels; the board is 810 high, so this is also the board width
  std::shared_ptr<persistence::MemoryFiles> files;    // shared to simulate a restart
  std::optional<presentation::StartupAssets> assets;  // icons and title made ahead, if any
  // The online client the screen starts with; none: the offline one.
  std::function<std::unique_ptr<online::Client>()> net;
};

class UiDriver {
 public:
  explicit UiDriver(DriverOptions o = {})
      : files(o.files ? o.files : std::make_shared<persistence::MemoryFiles>()),
        width(o.width),
        screen(&canvas) {
    presentation::Services s;
    s.prefix = "/data/";
    s.files = files;
    s.seeds = std::make_shared<FixedSeeds>(o.seed);
    s.make_sound = [this] {
      audio::Sound::Parts parts;
      auto voices = std::make_unique<RecordingVoices>();
      voices->log = &sounds;
      parts.voices = std::move(voices);
      parts.haptics = std::make_unique<NoHaptics>();
      // Every effect id gets a silent clip so that what plays can be read back by name.
      for (const auto& g : audio::GAIN) {
        audio::Clip c;
        c.name = std::string(g.id);
        parts.effects.emplace(std::string(g.id), std::move(c));
      }
      parts.seed = 11;
      return std::make_unique<audio::Sound>(std::move(parts));
    };
    s.window = [this] { return presentation::WindowMetrics{width, 810, false, {}}; };
    s.quit = [this] { quit = true; };
    s.assets = std::move(o.assets);
    if (o.net) s.net = o.net();
    screen.start(std::move(s));
    render();
  }

  std::shared_ptr<persistence::MemoryFiles> files;
  int width;
  platform::RecordingCanvas canvas;
  presentation::Main screen;
  std::vector<std::string> sounds;
  bool quit = false;
  int redraws = 0;

  persistence::Settings& settings() { return screen.storage->settings; }

  void render() {
    screen.render(width, 810);
    ++redraws;
  }

  // One frame of the program's loop: the step, then a pass if one was asked for.
  void step(double dt = 1.0 / 60) {
    screen.frame(dt);
    if (screen.redraw_wanted()) render();
  }
  void run(double seconds, double dt = 1.0 / 60) {
    for (double t = 0; t < seconds; t += dt) step(dt);
  }
  // Steps until nothing moves on the table (animation, bot delay, window) or the limit.
  void settle(double limit = 30) {
    for (double t = 0; t < limit && (screen.table.motion() > 0); t += 1.0 / 60) step();
  }

  void send(Input::Type type, Vec2 p, int wheel = 0) {
    Input e;
    e.type = type;
    e.x = p.x;  // the board fills the window at scale 1 from x = 0
    e.y = p.y;
    e.wheel = wheel;
    screen.input(e);
    if (screen.redraw_wanted()) render();
  }
  void press(Vec2 p) { send(Input::Type::press, p); }
  void move(Vec2 p) { send(Input::Type::motion, p); }
  void release(Vec2 p) { send(Input::Type::release, p); }
  void key(std::string k) {
    Input e;
    e.type = Input::Type::key;
    e.key = std::move(k);
    screen.input(e);
    if (screen.redraw_wanted()) render();
  }

  // A point where a press lands on region `id`: inside its rectangle and not covered by a
  // region recorded later. nullopt when the region was not drawn or is covered everywhere.
  std::optional<Vec2> spot(std::string_view id) const {
    const auto& hits = screen.kit.hits;
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
      if (presentation::to_string(it->action) != id) continue;
      const auto& r = it->rect;
      for (int iy = 4; iy >= 1; --iy)
        for (int ix = 1; ix <= 7; ++ix) {
          Vec2 p{r.x + r.w * ix / 8.0, r.y + r.h * iy / 5.0};
          if (presentation::to_string(screen.locate(p)) == id) return p;
        }
      return std::nullopt;
    }
    return std::nullopt;
  }
  bool visible(std::string_view id) const { return spot(id).has_value(); }

  // A tap on a drawn control; false when it is not on screen.
  bool tap(std::string_view id) {
    auto p = spot(id);
    if (!p) return false;
    press(*p);
    release(*p);
    return true;
  }

  // Drags from a control's spot by (dx, dy) in `steps` pointer moves, then releases.
  bool drag(std::string_view id, Vec2 by, int steps = 8) {
    auto p = spot(id);
    if (!p) return false;
    press(*p);
    for (int i = 1; i <= steps; ++i) move(*p + Vec2{by.x * i / steps, by.y * i / steps});
    release(*p + by);
    return true;
  }

  // The seat-0 view of the match saved on "disk", read back through a new store.
  std::optional<game_core::SeatView> saved_view() {
    persistence::Store reloaded("/data/", files);
    const value::Value* state = reloaded.snapshot.find("state");
    if (!state) return std::nullopt;
    game_core::MatchState s;
    if (!game_core::from_value(*state, &s)) return std::nullopt;
    return game_core::observe(s, 0);
  }

  int played(std::string_view clip) const {
    int n = 0;
    for (const auto& s : sounds) n += s == clip;
    return n;
  }

  std::vector<std::string> texts() const { return canvas.texts(); }
  bool shows(std::string_view text) const {
    for (const auto& t : canvas.texts())
      if (t == text) return true;
    return false;
  }
};

// The picks of the scripted player that plays whole matches through the screen.

// The lowest card of seat 0's hand that may be played now; -1 when none.
inline int lowest_playable(const game_core::SeatView& v) {
  if (v.players.empty()) return -1;
  std::vector<int> hand(v.players[0].hand.begin(), v.players[0].hand.end());
  std::sort(hand.begin(), hand.end());
  for (int c : hand)
    if (presentation::playable(v, c)) return c;
  return -1;
}

// The table place seat 0 plays from: a face-up card that may be played if there is one, else
// any face-up card, then a hidden card; -1 when the table is empty.
inline int table_place(const game_core::SeatView& v) {
  if (v.players.empty()) return -1;
  const auto& me = v.players[0];
  for (int i = 0; i < 3; ++i) {
    const int u = me.up[static_cast<std::size_t>(i)];
    if (u >= 0 && presentation::playable(v, u)) return i;
  }
  for (int i = 0; i < 3; ++i)
    if (me.up[static_cast<std::size_t>(i)] >= 0) return i;
  for (int i = 0; i < 3; ++i)
    if (me.down[static_cast<std::size_t>(i)] != -1) return i;
  return -1;
}

// Brings a hand card into view by the scroll buttons, the way a player pages a long hand.
inline bool reveal(UiDriver& d, int card) {
  const std::string id = "card/" + std::to_string(card);
  for (int i = 0; i < 12 && !d.visible(id); ++i) {
    const auto hand = d.screen.table.hand_layout();
    if (hand.cards.empty()) return false;
    const bool forward = card > hand.cards.back().id;
    if (!d.tap(forward ? "scroll/1" : "scroll/-1")) return false;
  }
  return d.visible(id);
}

}  // namespace ui_test
