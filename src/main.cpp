// vantrel: the program. One window, one screen object, one main thread.
#include <SDL.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "online/config.hpp"
#include "platform/app.hpp"
#include "platform/assets.hpp"
#include "platform/files.hpp"
#include "platform/system.hpp"
#include "platform/text.hpp"
#include "presentation/main_loop.hpp"

namespace {

// SDL falls back to drivers that show nothing when the machine has no display.
bool shows_nothing(const char* driver) {
  const std::string_view d = driver ? driver : "";
  return d.empty() || d == "offscreen" || d == "dummy" || d == "evdev";
}

}  // namespace

int main(int argc, char** argv) {
  // The one option: another online config than the shipped one.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--online-config" && i + 1 < argc) {
      online::set_config_path(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: vantrel [--online-config FILE]\n");
      return 2;
    }
  }
  platform::prepare_process();
  // A broken install or an unfinished build says what is missing rather than starting blank.
  if (const std::string missing = platform::missing_assets_message(); !missing.empty()) {
    std::fprintf(stderr, "vantrel: %s\n", missing.c_str());
    return 1;
  }
  // One copy per data folder: a second one would save over the first one's history with
  // its own older copy. Without a folder nothing is saved, so there is nothing to guard.
  std::unique_ptr<platform::InstanceLock> lock;
  const std::string data = platform::data_dir();
  if (!data.empty()) {
    platform::InstanceLock::Status status;
    lock = platform::InstanceLock::take(data, &status);
    if (status == platform::InstanceLock::Status::Busy) {
      std::fprintf(stderr, "vantrel: the game is already running (data folder %s)\n", data.c_str());
      return 1;
    }
  }
  // Icons and the title picture are made on worker threads while the fonts load and the
  // window opens.
  auto work = presentation::StartupWork::begin();
  // Without its fonts the game would run with no text at all.
  const std::string fonts = platform::Text::default_problem();
  if (!fonts.empty()) {
    std::fprintf(stderr, "vantrel: cannot load the fonts: %s; run scripts/setup to install them\n",
                 fonts.c_str());
    return 1;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || shows_nothing(SDL_GetCurrentVideoDriver())) {
    std::fprintf(stderr, "vantrel: no display found; start the game from a desktop session\n");
    return 1;
  }
  std::string error;
  // Hidden until the shell has put it where the last run left it.
  auto app = platform::App::create(platform::WindowOptions{.hidden = true}, &error);
  if (!app) {
    std::fprintf(stderr, "vantrel: cannot open a window (%s)\n", error.c_str());
    return 1;
  }
  int rc = 0;
  {
    presentation::Shell shell(*app, std::move(work));
    app->show();
    rc = app->run(shell);
  }
  app.reset();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return rc;
}
