// The desktop window between runs: the keys that switch fullscreen, and the window's place
// and state kept with the other settings.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "persistence/files.hpp"
#include "persistence/store.hpp"
#include "presentation/main_loop.hpp"

namespace {

using presentation::fullscreen_key;

TEST(WindowKeys, F11AndAltEnterSwitchFullscreen) {
  struct {
    std::int32_t key;
    std::uint16_t mods;
    bool fullscreen;
  } cases[] = {
      {SDLK_F11, 0, true},
      {SDLK_F11, KMOD_LSHIFT, true},
      {SDLK_RETURN, KMOD_LALT, true},
      {SDLK_RETURN, KMOD_RALT, true},
      {SDLK_KP_ENTER, KMOD_LALT, true},
      {SDLK_RETURN, 0, false},  // Enter alone stays Enter
      {SDLK_RETURN, KMOD_LCTRL, false},
      {SDLK_F10, 0, false},
      {SDLK_f, KMOD_LALT, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fullscreen_key(c.key, c.mods), c.fullscreen) << c.key << " " << c.mods;
}

TEST(WindowSettings, ThePlaceAndFullscreenComeBackOnTheNextRun) {
  auto files = std::make_shared<persistence::MemoryFiles>();
  const platform::WindowPlace place{-1200, 40, 1500, 860};  // on a display left of the first
  {
    persistence::Store store("/data/", files);
    EXPECT_EQ(presentation::kept_place(store.settings), platform::WindowPlace{});
    EXPECT_FALSE(presentation::kept_fullscreen(store.settings));
    ASSERT_TRUE(presentation::keep_window(store.settings, place, true));
    EXPECT_FALSE(presentation::keep_window(store.settings, place, true));  // nothing new
    ASSERT_TRUE(store.write(persistence::OPTIONS, store.settings));
  }
  persistence::Store next("/data/", files);
  EXPECT_EQ(presentation::kept_place(next.settings), place);
  EXPECT_TRUE(presentation::kept_fullscreen(next.settings));
  // The other settings are untouched by it.
  EXPECT_EQ(*next.settings.get_int("players"), 3);
}

TEST(WindowSettings, ANonsenseSizeKeepsNoPlace) {
  for (auto [w, h] : {std::pair{0, 600}, {800, 0}, {-800, 600}}) {
    persistence::Settings s = persistence::DEFAULT;
    s.set("window_w", w);
    s.set("window_h", h);
    EXPECT_EQ(presentation::kept_place(s), platform::WindowPlace{}) << w << "x" << h;
  }
}

}  // namespace
