#include "presentation/main_loop.hpp"

#include <SDL.h>

#include <algorithm>
#include <memory>

#include "audio/sound.hpp"
#include "online/client.hpp"
#include "platform/system.hpp"
#include "presentation/kit/icons.hpp"
#include "presentation/title_image.hpp"

namespace presentation {

using platform::InputEvent;

std::string key_name(std::int32_t key, bool shift) {
  if (key == SDLK_ESCAPE || key == SDLK_AC_BACK) return "escape";
  if (key == SDLK_BACKSPACE) return "backspace";
  if (key == SDLK_RETURN || key == SDLK_KP_ENTER) return "enter";
  if (key == SDLK_SPACE) return "space";
  if (key == SDLK_TAB) return shift ? "shift+tab" : "tab";
  if (key == SDLK_LEFT) return "left";
  if (key == SDLK_RIGHT) return "right";
  if (key == SDLK_UP) return "up";
  if (key == SDLK_DOWN) return "down";
  if (key >= SDLK_0 && key <= SDLK_9) return std::string(1, static_cast<char>('0' + key - SDLK_0));
  if (key >= SDLK_a && key <= SDLK_z) return std::string(1, static_cast<char>('a' + key - SDLK_a));
  return "";
}

bool fullscreen_key(std::int32_t key, bool alt) {
  if (key == SDLK_F11) return true;
  return (key == SDLK_RETURN || key == SDLK_KP_ENTER) && alt;
}

platform::WindowPlace kept_place(const persistence::Settings& s) {
  if (s.window_w <= 0 || s.window_h <= 0) return {};
  return {s.window_x, s.window_y, s.window_w, s.window_h};
}

bool kept_fullscreen(const persistence::Settings& s) { return s.fullscreen; }

bool keep_window(persistence::Settings& s, const platform::WindowPlace& p, bool fullscreen) {
  if (kept_place(s) == p && s.fullscreen == fullscreen) return false;
  s.window_x = p.x;
  s.window_y = p.y;
  s.window_w = p.width;
  s.window_h = p.height;
  s.fullscreen = fullscreen;
  return true;
}

bool repeats(std::string_view name) {
  return name == "left" || name == "right" || name == "up" || name == "down" || name == "tab" ||
         name == "shift+tab" || name == "backspace";
}

StartupWork StartupWork::begin() {
  StartupWork w;
  w.icons_ = platform::on_worker(&Icons::prepare);
  w.title_ = platform::on_worker(&prepare_title);
  return w;
}

std::optional<StartupAssets> StartupWork::take() {
  if (!icons_.valid() || !title_.valid()) return std::nullopt;
  StartupAssets out;
  out.icons = icons_.get();
  out.title = title_.get();
  return out;
}

Shell::Shell(platform::App& app, StartupWork work) : app_(app), screen_(&app.canvas()) {
  Services s;
  s.assets = work.take();
  s.prefix = platform::data_dir();
  s.locale = platform::system_language();
  s.make_sound = [] { return audio::Sound::create(); };
  // The real online client, on the shipped config or the one given on the command line.
  s.net = online::make_online_client();
  s.window = [&app] {
    WindowMetrics m;
    app.drawable_size(m.width, m.height);
    m.mobile = platform::is_mobile();
    m.safe_area = platform::safe_area(m.width, m.height);
    return m;
  };
  // A request made while a frame is being stepped is met by that frame's own pass.
  s.request_redraw = [this, &app] {
    if (!in_frame_) app.request_redraw();
  };
  s.quit = [&app] { app.quit(); };
  screen_.start(std::move(s));
  // The window where the last run left it.
  const auto& settings = screen_.storage->settings;
  app.set_place(kept_place(settings));
  if (kept_fullscreen(settings)) app.set_fullscreen(true);
}

Shell::~Shell() { keep_window_place(); }

void Shell::keep_window_place() {
  if (!screen_.storage) return;
  auto& settings = screen_.storage->settings;
  if (keep_window(settings, app_.place(), app_.fullscreen())) screen_.storage->save_settings();
}

void Shell::event(platform::App& app, const InputEvent& e) {
  Input in;
  in.x = e.x;
  in.y = e.y;
  switch (e.kind) {
    case InputEvent::Kind::PointerMove:
      in.type = Input::Type::motion;
      break;
    case InputEvent::Kind::PointerDown:
      in.type = Input::Type::press;
      break;
    case InputEvent::Kind::PointerUp:
      in.type = Input::Type::release;
      break;
    case InputEvent::Kind::Wheel:
      in.type = Input::Type::wheel;
      in.wheel = e.dy > 0 ? 1 : e.dy < 0 ? -1 : 0;
      break;
    case InputEvent::Kind::Key:
      if (fullscreen_key(e.key, e.alt)) {
        if (!e.repeat) {
          app.set_fullscreen(!app.fullscreen());
          keep_window_place();
        }
        return;
      }
      in.type = Input::Type::key;
      in.key = key_name(e.key, e.shift);
      if (in.key.empty() || (e.repeat && !repeats(in.key))) return;
      break;
    case InputEvent::Kind::Resize:
      screen_.kit.resize_board();
      return;
    case InputEvent::Kind::FocusLost:
    case InputEvent::Kind::Paused:
      screen_.focus(false);
      return;
    case InputEvent::Kind::FocusGained:
    case InputEvent::Kind::Resumed:
      screen_.focus(true);
      return;
    case InputEvent::Kind::Back:
      screen_.back_request();
      return;
    case InputEvent::Kind::Close:
      keep_window_place();
      screen_.close_request();
      app.quit();
      return;
  }
  screen_.input(in);
}

void Shell::frame(platform::App& app, double dt, platform::Canvas&) {
  // After the loop slept, the time since the last frame is idle time, not motion: a move
  // made by the input that woke it must start its animation from the beginning.
  const double frame_s = 1.0 / (app.refresh_hz() > 0 ? app.refresh_hz() : 60);
  const double step = was_live_ ? dt : std::min(dt, frame_s);
  in_frame_ = true;
  screen_.frame(step);
  screen_.redraw();
  in_frame_ = false;
  was_live_ = screen_.live();
  // A new screen frees the last one's pictures and state: worth returning to the system.
  if (screen_.screen != last_screen_) {
    last_screen_ = screen_.screen;
    app.trim_when_idle();
  }
  // Keep frames coming while a clock runs: at the display's rate on the table, about 30 a
  // second for the decorations of the home and result screens. Otherwise the loop blocks
  // until the next input.
  const bool decorations = screen_.screen == "home" || screen_.screen == "result";
  if (screen_.redraw_wanted())
    app.request_redraw();
  else if (was_live_ && decorations)
    app.request_redraw_in(1.0 / 30);
  else if (was_live_)
    app.request_redraw();
  // Work that falls due later (an online table's timed redraw, the client's replies and seat
  // reads) wakes the loop then, and no sooner than the next paced frame.
  if (const double due = screen_.wake_in(); due < Main::NOTHING_DUE)
    app.request_redraw_in(std::max(due, frame_s));
  if (on_frame) on_frame();
}

}  // namespace presentation
