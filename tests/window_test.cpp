// The game in a real window on a private X server, where Mesa's software GL shows frames by
// copying the changed parts into the window: the window resized again and again, slowly and
// faster than frames come, keeps the game running and showing its home screen.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "install_support.hpp"

// Last: Xlib's macros (None, Bool) clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

using namespace install_support;

// The largest window the X server shows: the game's.
Window game_window(Display* dpy) {
  Window root = 0, parent = 0, found = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) return 0;
  long best = 0;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
    if (static_cast<long>(a.width) * a.height > best) {
      best = static_cast<long>(a.width) * a.height;
      found = children[i];
    }
  }
  if (children) XFree(children);
  return found;
}

TEST(Window, KeepsShowingTheHomeScreenWhileResizedOverAndOver) {
  XServer x(1600, 1000);
  ASSERT_TRUE(x.ok()) << x.error();
  TempDir tmp("window");
  std::filesystem::create_directories(tmp.path() + "/home");
  Child game({build_dir() + "/src/vantrel"},
             game_launch(tmp.path(), tmp.path() + "/home", x.display()));
  ASSERT_TRUE(game.started());
  Frame last;
  std::string why;
  ASSERT_TRUE(wait_for_home(x.display(), 90, &last, &why)) << why << "\n" << game.output();

  Display* dpy = XOpenDisplay(x.display().c_str());
  ASSERT_NE(dpy, nullptr);
  const Window window = game_window(dpy);
  ASSERT_NE(window, 0u);
  // Growing, shrinking and both at once; a pause of 0 gives the next size before the game
  // has drawn the last.
  struct Step {
    int width, height, pause_ms;
  };
  const Step steps[] = {{1000, 760, 300}, {1400, 800, 0},   {900, 600, 5},   {1280, 720, 40},
                        {1100, 900, 0},   {1500, 950, 300}, {800, 900, 0},   {1200, 650, 16},
                        {1280, 720, 0},   {1000, 760, 500}, {1280, 720, 500}};
  for (const Step& s : steps) {
    XResizeWindow(dpy, window, static_cast<unsigned>(s.width), static_cast<unsigned>(s.height));
    XSync(dpy, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(s.pause_ms));
    ASSERT_TRUE(game.running()) << "after " << s.width << "x" << s.height << "\n" << game.output();
  }
  XCloseDisplay(dpy);
  EXPECT_TRUE(wait_for_home(x.display(), 10, &last, &why)) << why;
  const auto code = game.terminate(20);
  ASSERT_TRUE(code.has_value()) << game.output();
  EXPECT_EQ(*code, 0) << game.output();
}

}  // namespace
