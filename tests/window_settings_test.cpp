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
    bool alt;
    bool fullscreen;
  } cases[] = {
      {SDLK_F11, false, true},     {SDLK_F11, true, true},      {SDLK_RETURN, true, true},
      {SDLK_KP_ENTER, true, true}, {SDLK_RETURN, false, false},  // Enter alone stays Enter
      {SDLK_F10, false, false},    {SDLK_f, true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fullscreen_key(c.key, c.alt), c.fullscreen) << c.key << " " << c.alt;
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
    ASSERT_TRUE(store.save_settings());
  }
  persistence::Store next("/data/", files);
  EXPECT_EQ(presentation::kept_place(next.settings), place);
  EXPECT_TRUE(presentation::kept_fullscreen(next.settings));
  // The other settings are untouched by it.
  EXPECT_EQ(next.settings.players, 3);
}

TEST(WindowSettings, ANonsenseSizeInTheFileKeepsNoPlace) {
  for (auto [w, h] : {std::pair{0, 600}, {800, 0}, {-800, 600}}) {
    const auto s = persistence::settings_from_value(
        value::record({{"window_x", 10}, {"window_y", 10}, {"window_w", w}, {"window_h", h}}));
    EXPECT_EQ(presentation::kept_place(s), platform::WindowPlace{}) << w << "x" << h;
  }
}

}  // namespace
