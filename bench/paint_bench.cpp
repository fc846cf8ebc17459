// paint_bench: the drawing kit's share of a redraw pass of 60 cards, 40 buttons and 80 text
// runs. The canvas records nothing and draws nothing; it measures text with the real fonts,
// so what is timed is the kit's own work: style lookups, text fitting, transforms, regions.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/text.hpp"
#include "presentation/kit/paint.hpp"

namespace {

// Measures Paint against a canvas whose drawing calls only consume an argument. The setup obtains
// the fonts, builds the canvas and a Paint on top of it, and prepares the assets before timing
// starts. Each iteration then issues the same cards, buttons and text runs. Text measurements and
// the transform stack give real answers, because Paint's results can depend on them, while shapes
// and images go nowhere.
class NullCanvas : public platform::Canvas {
 public:
  explicit NullCanvas(std::shared_ptr<platform::Text> text) : text_(std::move(text)) {}
  // Dropping back to a single identity clears transforms left by the previous pass. Since
  // pop_transform keeps the last entry, back() always has an element.
  void begin_frame(int, int) override { stack_.assign(1, platform::Affine::identity()); }
  void end_frame() override {}
  void set_view(float, float, float) override {}
  void background(platform::Color) override {}
  // Stores the composed matrix, so transform() needs no walk over the stack and a pop brings back
  // the parent unchanged.
  void push_transform(const platform::Affine& t) override { stack_.push_back(stack_.back() * t); }
  void pop_transform() override {
    if (stack_.size() > 1) stack_.pop_back();
  }
  void set_transform(const platform::Affine& t) override { stack_.back() = t; }
  platform::Affine transform() const override { return stack_.back(); }
  void push_opacity(float) override {}
  void pop_opacity() override {}
  void box(const platform::Rect& r, const platform::BoxStyle& s) override { sink(r.x + s.radius); }
  void circle(platform::Point c, float r, platform::Color) override { sink(c.x + r); }
  // The span must hold at least one point, here and in line, since p[0] is read.
  void polygon(std::span<const platform::Point> p, platform::Color) override { sink(p[0].x); }
  void line(std::span<const platform::Point> p, float, platform::Color) override { sink(p[0].x); }
  void text(std::string_view s, float x, float, float, platform::Color, int) override {
    sink(x + static_cast<float>(s.size()));
  }
  float measure(std::string_view s, int weight, float size) override {
    return text_->measure(s, weight, size);
  }
  platform::FontMetrics metrics(int, float size) override { return text_->metrics(size); }
  // Both upload methods draw from one counter that is incremented first, so ids start at 1 and are
  // not shared between images.
  platform::ImageId upload_image(int, int, std::span<const std::uint8_t>) override {
    return ++images_;
  }
  platform::ImageId upload_mipmapped(const platform::MipImage&) override { return ++images_; }
  void image(platform::ImageId id, const platform::Rect& r, platform::Color, float) override {
    sink(r.x + static_cast<float>(id));
  }

 private:
  // Makes the compiler treat the value as used, so the arithmetic behind a discarded shape is not
  // removed as dead code.
  void sink(float v) { benchmark::DoNotOptimize(v); }
  std::shared_ptr<platform::Text> text_;
  std::vector<platform::Affine> stack_{platform::Affine::identity()};
  platform::ImageId images_ = 0;
};

// The loops below index this with a literal modulo 10, so the number of entries and those literals
// must change together.
const char* const TEXTS[] = {"Play",
                             "Take pile",
                             "Your turn",
                             "Maya plays two 7s",
                             "\xD7\x94\xD7\xAA\xD7\x95\xD7\xA8 \xD7\xA9\xD7\x9C\xD7\x9A",
                             "Jump in! 1.5 s",
                             "12 cards",
                             "Leo",
                             "\xD7\xA0\xD7\x99\xD7\xA7\xD7\x95 3",
                             "Burned!"};

void BM_KitOwnWork(benchmark::State& state) {
  auto text = platform::Text::shared_default();
  // Returning here matters because the canvas dereferences this pointer whenever text is measured.
  if (!text) {
    state.SkipWithError("fonts missing");
    return;
  }
  NullCanvas canvas(text);
  presentation::Paint paint(&canvas);
  paint.init_assets();
  const char* const states[] = {"", "selected", "legal", "pair", "locked"};
  const presentation::Color colors[] = {presentation::BLUE, presentation::GREEN, presentation::GOLD,
                                        presentation::CORAL};
  presentation::Action ids[40];
  for (int i = 0; i < 40; ++i) ids[i] = {presentation::Act::card, i};
  for (auto _ : state) {
    canvas.begin_frame(1920, 1080);
    // Emptied every pass so that entries do not pile up from one iteration to the next.
    paint.hits.clear();
    // Four rows of 15. Every ninth card is -2, the others step by 7 through 0 to 51: i = 10 gives
    // 70 % 52 = 18, in column 10 of row 0, at angle -0.1.
    for (int i = 0; i < 60; ++i)
      paint.card(i % 9 == 8 ? -2 : (i * 7) % 52, 90 + (i % 15) * 90, 120 + (i / 15) * 130, 84,
                 0.05 * (i % 5 - 2), states[i % 5]);
    // Four rows of ten. Indices divisible by 7 are disabled, six of the 40, so both states are
    // timed.
    for (int i = 0; i < 40; ++i)
      paint.button(ids[i], TEXTS[i % 10], 110 + (i % 10) * 135.0, 650 + (i / 10) * 40.0, 120, 34,
                   {.color = colors[i % 4],
                    .symbol = i % 2 ? "play" : "",
                    .enabled = i % 7 != 0,
                    .size = 20});
    // Stepping by 7 visits all ten texts before repeating: i = 3 gives 21 % 10 = 1, the second
    // entry.
    for (int i = 0; i < 80; ++i)
      paint.txt(TEXTS[(i * 7) % 10], 1380, 30 + i * 9.5, 16, presentation::MUTED,
                i % 3 == 0 ? 500 : 700, 200);
    canvas.end_frame();
  }
}
BENCHMARK(BM_KitOwnWork)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
