// canvas_bench: the CPU cost of one redraw pass of 60 cards, 40 buttons and 80 text runs.
//
// Time is the main thread's CPU time (CLOCK_THREAD_CPUTIME_ID) from begin_frame to the
// return of end_frame, which issues the last draw call. No glFinish and no swap inside the
// timed part: with Mesa's software GL the rasteriser's own threads do the pixel work, and
// that is not the cost of building the frame. The GPU queue is drained between passes,
// untimed, so passes do not pile up.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gl_bench.hpp"
#include "platform/app.hpp"

#ifdef VANTREL_BENCH_KIT
#include "presentation/kit/paint.hpp"
#include "presentation/title_image.hpp"
#endif

namespace {

using gl_bench::the_app;
using gl_bench::thread_seconds;

const char* const TEXTS[] = {
    "Play",
    "Take pile",
    "Your turn",
    "Maya plays two 7s",
    "\xD7\x94\xD7\xAA\xD7\x95\xD7\xA8 \xD7\xA9\xD7\x9C\xD7\x9A",  // "התור שלך"
    "Jump in! 1.5 s",
    "12 cards",
    "Leo",
    "\xD7\xA0\xD7\x99\xD7\xA7\xD7\x95 3",  // "ניקו 3"
    "Burned!"};

// The same primitives a card, a button and a text run cost in the kit, drawn directly.
void BM_CanvasPass(benchmark::State& state) {
  platform::App* app = the_app();
  if (!app) {
    state.SkipWithError("no GL context");
    return;
  }
  platform::GlCanvas& c = app->canvas();
  std::vector<std::uint8_t> white(128 * 128 * 4, 255);
  std::vector<platform::ImageId> icons;
  for (int i = 0; i < 29; ++i) icons.push_back(c.upload_image(128, 128, white));
  platform::BoxStyle plate, face, halo, base, side, top, gloss;
  plate.fill = platform::hex(0xb8a899), plate.radius = 12, plate.shadow_size = 6,
  plate.shadow_offset = {0, 3};
  face.fill = platform::hex(0xfff7e5), face.radius = 12, face.edge = platform::hex(0xf7d9b1),
  face.border = 2;
  halo.fill = platform::hex(0x56edaf), halo.radius = 16, halo.edge = halo.fill.alpha(0.3f),
  halo.border = 2, halo.shadow_size = 10, halo.shadow_offset = {0, 5};
  base.fill = platform::hex(0x090d26), base.radius = 22, base.edge = base.fill, base.border = 2,
  base.shadow_size = 8, base.shadow_offset = {0, 4};
  side.fill = platform::hex(0x1e2850), side.radius = 19;
  top.fill = platform::hex(0x354686), top.radius = 19, top.edge = platform::hex(0x8f9dc9),
  top.border = 2;
  gloss.fill = platform::WHITE.alpha(0.075f), gloss.radius = 16;
  const platform::Color ink = platform::hex(0x151932);
  auto pass = [&] {
    c.background(platform::BLACK);
    for (int i = 0; i < 60; ++i) {
      const float x = 90 + static_cast<float>(i % 15) * 90,
                  y = 120 + static_cast<float>(i / 15) * 180;
      c.push_transform(platform::Affine::translate(x, y) *
                       platform::Affine::rotate(0.05f * static_cast<float>(i % 5 - 2)) *
                       platform::Affine::scale(0.75f, 0.75f));
      if (i % 3 == 0) c.box({-63, -87, 126, 174}, halo);
      c.box({-60, -80, 120, 168}, plate);
      c.box({-60, -84, 120, 168}, face);
      c.circle({0, -48}, 17, platform::hex(0xff6753));
      c.image(icons[static_cast<std::size_t>(i % 29)], {-12, -60, 24, 24}, ink);
      c.image(icons[static_cast<std::size_t>(i % 4)], {-31, -28, 63, 63}, ink);
      for (int k = 0; k < 2; ++k) {
        if (k) c.push_transform(platform::Affine::rotate(3.14159265f));
        c.text(i % 2 ? "10" : "K", -52, -46, 38, ink, 900);
        c.image(icons[static_cast<std::size_t>(i % 4)], {-50, -39, 21, 21}, ink);
        if (k) c.pop_transform();
      }
      c.pop_transform();
    }
    for (int i = 0; i < 40; ++i) {
      const float x = 120 + static_cast<float>(i % 10) * 170,
                  y = 860 + static_cast<float>(i / 10) * 50;
      c.box({x - 60, y - 26, 127, 57}, base);
      c.box({x - 56, y - 22, 120, 50}, side);
      c.box({x - 56, y - 30, 120, 50}, top);
      c.box({x - 52, y - 28, 112, 20}, gloss);
      c.box({x - 42, y - 28, 92, 3}, gloss);
      c.image(icons[5], {x - 45, y - 16, 22, 22}, platform::hex(0xfff7e5));
      const char* label = TEXTS[i % 10];
      const float w = c.measure(label, 900, 26);
      c.text(label, x - w / 2, y, 26, platform::hex(0xfff7e5), 900);
    }
    for (int i = 0; i < 80; ++i) {
      const char* s = TEXTS[(i * 7) % 10];
      const float w = c.measure(s, 700, 24);
      c.text(s, 1500 - w / 2 + static_cast<float>(i % 4) * 2, 40 + static_cast<float>(i) * 12, 24,
             platform::hex(0xafc4e5), i % 3 == 0 ? 500 : 700);
    }
  };
  // The board is fitted to the target's height.
  c.set_view(static_cast<float>(state.range(1)) / 810.0f, 0, 0);
  gl_bench::timed_passes(state, c, pass);
}
BENCHMARK(BM_CanvasPass)
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5);

#ifdef VANTREL_BENCH_KIT
// The real kit: Paint's cards (mixed faces, states and backs), buttons and txt.
void BM_KitPass(benchmark::State& state) {
  platform::App* app = the_app();
  if (!app) {
    state.SkipWithError("no GL context");
    return;
  }
  platform::GlCanvas& c = app->canvas();
  presentation::Paint paint(&c);
  paint.init_assets();
  const int px_w = static_cast<int>(state.range(0)), px_h = static_cast<int>(state.range(1));
  presentation::BoardFit fit;
  fit.scale = px_h / 810.0;
  fit.w = px_w / fit.scale;
  fit.mid = fit.w / 2;
  paint.apply_fit(fit, px_w, px_h);
  const char* const states[] = {"", "selected", "legal", "pair", "locked"};
  const presentation::Color colors[] = {presentation::BLUE, presentation::GREEN, presentation::GOLD,
                                        presentation::CORAL};
  auto pass = [&] {
    paint.hits.clear();
    c.background(platform::BLACK);
    for (int i = 0; i < 60; ++i) {
      const double x = 90 + (i % 15) * 90, y = 120 + (i / 15) * 130;
      paint.card(i % 9 == 8 ? -2 : (i * 7) % 52, x, y, 84, 0.05 * (i % 5 - 2), states[i % 5]);
    }
    for (int i = 0; i < 40; ++i)
      paint.button({presentation::Act::card, i}, TEXTS[i % 10], 110 + (i % 10) * 135.0,
                   650 + (i / 10) * 40.0, 120, 34,
                   {.color = colors[i % 4],
                    .symbol = i % 2 ? "play" : "",
                    .enabled = i % 7 != 0,
                    .size = 20});
    for (int i = 0; i < 80; ++i)
      paint.txt(TEXTS[(i * 7) % 10], 1380, 30 + i * 9.5, 16, presentation::MUTED,
                i % 3 == 0 ? 500 : 700, 200);
  };
  // The board is fitted to the target's height.
  c.set_view(static_cast<float>(state.range(1)) / 810.0f, 0, 0);
  gl_bench::timed_passes(state, c, pass);
}
BENCHMARK(BM_KitPass)
    ->Args({1920, 1080})
    ->Args({1280, 720})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5);

// What going back to the home screen costs once: the title picture is read, decoded and
// uploaded again (other screens release it), until the driver has finished with it.
void BM_TitleReload(benchmark::State& state) {
  platform::App* app = the_app();
  if (!app) {
    state.SkipWithError("no GL context");
    return;
  }
  platform::GlCanvas& c = app->canvas();
  platform::gl::Api gl;
  platform::gl::load(gl, [](const char* n) { return SDL_GL_GetProcAddress(n); });
  const std::string path = platform::asset_dir() + "/title.png";
  if (!platform::load_png(path)) {
    state.SkipWithError("no title picture");
    return;
  }
  for (auto _ : state) {
    auto image = platform::load_png(path);
    const platform::ImageId id = c.upload_image(image->width, image->height, image->rgba);
    gl.Finish();
    c.release_image(id);
  }
}
BENCHMARK(BM_TitleReload)->Unit(benchmark::kMillisecond)->MinTime(0.5);
#endif

}  // namespace

BENCHMARK_MAIN();
