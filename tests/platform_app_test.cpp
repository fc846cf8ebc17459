// The main loop draws only when asked, and never faster than the display.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/app.hpp"
#include "platform/system.hpp"

namespace {

struct Counter : platform::AppHandler {
  int frames = 0;
  int events = 0;
  bool animate = false;
  void event(platform::App&, const platform::InputEvent&) override { ++events; }
  void frame(platform::App& app, double, platform::Canvas& canvas) override {
    ++frames;
    canvas.background(platform::BLACK);
    if (animate) app.request_redraw();
  }
};

class AppLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::WindowOptions o;
    o.hidden = true;
    o.width = 320;
    o.height = 200;
    std::string error;
    platform::prepare_process();
    app = platform::App::create(o, &error);
    ASSERT_NE(app, nullptr) << error;
  }
  // Runs the loop for about `ms` milliseconds.
  void run_for(int ms) {
    const auto end = platform::monotonic_ms() + ms;
    while (platform::monotonic_ms() < end)
      app->step(handler,
                static_cast<int>(std::max<std::int64_t>(0, end - platform::monotonic_ms())));
  }
  // Runs the loop until `n` frames were drawn; false after 5 s (a loaded machine may be slow
  // to draw, but never that slow).
  bool run_until_frames(int n) {
    const auto end = platform::monotonic_ms() + 5000;
    while (handler.frames < n && platform::monotonic_ms() < end) app->step(handler, 50);
    return handler.frames >= n;
  }
  std::unique_ptr<platform::App> app;
  Counter handler;
};

TEST_F(AppLoop, OnlyOneAppAtATime) {
  std::string error;
  EXPECT_EQ(platform::App::create({}, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST_F(AppLoop, LeavingFullscreenReturnsToTheWindowsPlace) {
  const platform::WindowPlace place{60, 50, 400, 300};
  app->set_place(place);
  EXPECT_EQ(app->place(), place);
  app->set_fullscreen(true);
  EXPECT_TRUE(app->fullscreen());
  EXPECT_EQ(app->place(), place);  // what the next run opens with
  app->set_fullscreen(false);
  EXPECT_FALSE(app->fullscreen());
  EXPECT_EQ(app->place(), place);
}

TEST_F(AppLoop, AStillScreenDrawsNothing) {
  ASSERT_TRUE(run_until_frames(1));  // the first frame is requested at creation
  const int first = handler.frames;
  EXPECT_EQ(first, 1);
  run_for(150);
  EXPECT_EQ(handler.frames, first);
  app->request_redraw();
  ASSERT_TRUE(run_until_frames(first + 1));
  run_for(60);
  EXPECT_EQ(handler.frames, first + 1);
}

TEST_F(AppLoop, ADelayedRedrawWaitsForItsTime) {
  ASSERT_TRUE(run_until_frames(1));
  const int before = handler.frames;
  const auto asked = platform::monotonic_ms();
  app->request_redraw_in(0.2);
  run_for(100);
  EXPECT_EQ(handler.frames, before);
  ASSERT_TRUE(run_until_frames(before + 1));
  EXPECT_GE(platform::monotonic_ms() - asked, 195);
  EXPECT_EQ(handler.frames, before + 1);
}

TEST_F(AppLoop, ContinuousRedrawsArePacedAtTheDisplayRate) {
  handler.animate = true;
  run_for(500);
  // Off-screen swaps return at once; pacing alone holds the rate near refresh_hz.
  const double expected = app->refresh_hz() * 0.5;
  EXPECT_LE(handler.frames, expected * 1.15 + 2);
  // The lower bound only guards against a loop that stopped drawing: a loaded machine may
  // miss many frames.
  EXPECT_GE(handler.frames, expected * 0.1);
}

}  // namespace
