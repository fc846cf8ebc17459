// The program's loop handler: turns platform events into the screen object's input and
// notifications, and runs one per-frame step and one redraw pass per frame the loop draws.
// While a clock of the screen is live it asks for the next frame at once, so frames follow
// the display's refresh; otherwise the loop sleeps until the next input.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/app.hpp"
#include "presentation/screen.hpp"

namespace presentation {

// The key names the screen understands, from an SDL keycode; "" for any other key.
std::string key_name(std::int32_t key);

class Shell : public platform::AppHandler {
 public:
  // Starts the screen object on the app's window with the real services.
  explicit Shell(platform::App& app);

  void event(platform::App& app, const platform::InputEvent& e) override;
  void frame(platform::App& app, double dt, platform::Canvas& canvas) override;

  ScreenNode& screen() { return screen_; }
  // Called after every drawn frame (measuring tools count and time them).
  std::function<void()> on_frame;

 private:
  ScreenNode screen_;
  bool was_live_ = false;
  bool in_frame_ = false;
};

}  // namespace presentation
