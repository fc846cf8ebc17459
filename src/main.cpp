// vantrel: the program. One window, one screen object, one main thread.
#include <SDL.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "platform/app.hpp"
#include "presentation/main_loop.hpp"

namespace {

// SDL falls back to drivers that show nothing when the machine has no display.
bool shows_nothing(const char* driver) {
  const std::string_view d = driver ? driver : "";
  return d.empty() || d == "offscreen" || d == "dummy" || d == "evdev";
}

}  // namespace

int main(int, char**) {
  platform::prepare_process();
  // Icons and the title picture are made on worker threads while the window opens.
  auto work = presentation::StartupWork::begin();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || shows_nothing(SDL_GetCurrentVideoDriver())) {
    std::fprintf(stderr, "vantrel: no display found; start the game from a desktop session\n");
    return 1;
  }
  std::string error;
  auto app = platform::App::create(platform::WindowOptions{}, &error);
  if (!app) {
    std::fprintf(stderr, "vantrel: cannot open a window (%s)\n", error.c_str());
    return 1;
  }
  int rc = 0;
  {
    presentation::Shell shell(*app, std::move(work));
    rc = app->run(shell);
  }
  app.reset();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return rc;
}
