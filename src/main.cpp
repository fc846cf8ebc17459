// vantrel: the program. One window, one screen object, one main thread.
#include <cstdio>
#include <string>

#include "platform/app.hpp"
#include "presentation/main_loop.hpp"

int main(int, char**) {
  std::string error;
  auto app = platform::App::create(platform::WindowOptions{}, &error);
  if (!app) {
    std::fprintf(stderr, "vantrel: cannot open a window (%s)\n", error.c_str());
    return 1;
  }
  presentation::Shell shell(*app);
  return app->run(shell);
}
