// The program's loop handler: turns platform events into the screen object's input and
// notifications, and runs one per-frame step and one redraw pass per frame the loop draws.
// While a clock of the screen is live it asks for the next frame at once, so frames follow
// the display's refresh; otherwise the loop sleeps until the next input.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "persistence/store.hpp"
#include "platform/app.hpp"
#include "presentation/main.hpp"

namespace presentation {

// The key names the screen understands (see Input::key), from an SDL keycode and whether
// Shift was held; "" for any other key.
std::string key_name(std::int32_t key, bool shift = false);
// Whether holding a key down should repeat it: the arrows, Tab and Backspace. Every other
// key acts once per press, so a held Enter cannot play twice.
bool repeats(std::string_view name);

// F11, and Alt with Enter, switch between fullscreen and a window.
bool fullscreen_key(std::int32_t key, bool alt);

// The desktop window as the settings keep it ("window_x", "window_y", "window_w",
// "window_h", "fullscreen"); a width of 0 when none was kept.
platform::WindowPlace kept_place(const persistence::Settings& s);
bool kept_fullscreen(const persistence::Settings& s);
// Puts the window's place and state into the settings; true when that changed them.
bool keep_window(persistence::Settings& s, const platform::WindowPlace& p, bool fullscreen);

// Start-up work that needs no window: rasterising the icons and decoding the title picture,
// each with its mip levels. begin() starts it on worker threads, so it runs while the window
// and its GL context open; take() waits for it. Where no thread can be started it runs in
// take(). Destroying it waits for the workers, so none outlives it.
class StartupWork {
 public:
  static StartupWork begin();
  // What was made; nullopt when nothing was begun or it was already taken.
  std::optional<StartupAssets> take();

 private:
  std::future<std::map<std::string, platform::MipImage, std::less<>>> icons_;
  std::future<std::optional<platform::MipImage>> title_;
};

class Shell : public platform::AppHandler {
 public:
  // Starts the screen object on the app's window with the real services, and with what
  // `work` made ahead (begun before the window was opened).
  explicit Shell(platform::App& app, StartupWork work = {});
  // Keeps the window's place for the next run.
  ~Shell() override;
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  void event(platform::App& app, const platform::InputEvent& e) override;
  void frame(platform::App& app, double dt, platform::Canvas& canvas) override;

  Main& screen() { return screen_; }
  // Called after every drawn frame (measuring tools count and time them).
  std::function<void()> on_frame;

 private:
  void keep_window_place();

  platform::App& app_;
  Main screen_;
  bool was_live_ = false;
  std::string last_screen_;  // to trim the heap after a change of screen
  bool in_frame_ = false;
};

}  // namespace presentation
