#include "presentation/kit/panel_frame.hpp"

#include <algorithm>

namespace presentation {

namespace {
constexpr Color PANEL_FILL = platform::hex(0x14204a);
constexpr Color PANEL_EDGE = platform::hex(0x4a66a8);
constexpr Color DIM = platform::hex(0x050818, 0.78f);
}  // namespace

void panel(Paint& kit, std::string_view title, double width, double height, bool close) {
  kit.hits.clear();
  // The dim reaches beyond the board's edges into the bands of odd window shapes.
  kit.box(kit.mid, 405, kit.w + 4000, 810 + 4000, DIM, 0);
  const double top = 405 - height / 2;
  kit.box(kit.mid, 405, width, height,
          {.fill = PANEL_FILL, .radius = 34, .edge = PANEL_EDGE, .border = 3, .shadow = 30});
  kit.txt(title, kit.mid, top + 66, 49, {.weight = 900, .limit = width - 210});
  if (close) {
    const double dx = width / 2 - 64;
    kit.small_button({Act::close}, "close", kit.lang.hebrew ? kit.mid - dx : kit.mid + dx,
                     top + 58);
  }
  kit.box(kit.mid, top + 123, width - 84, 2, PAPER.alpha(0.12f), 1);
}

void choose_row(Paint& kit, Act act, std::string_view label, const std::vector<std::string>& values,
                int selected, double y) {
  const bool he = kit.lang.hebrew;
  const double side = he ? -1 : 1;  // towards the reading end
  if (he)
    kit.txt(label, kit.mid + 431, y, 29, {.limit = 217, .align = -1});
  else
    kit.txt(label, kit.mid - 431, y, 29, {.limit = 217, .align = 1});
  const auto n = static_cast<double>(values.size());
  if (values.empty()) return;
  const double band = 623, centre = kit.mid + side * 117;
  const double start = centre - side * band / 2;  // the band's reading-start edge
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double x = start + side * (static_cast<double>(i) + 0.5) * band / n;
    kit.button({act, static_cast<int>(i)}, values[i], x, y, band / n - 14, 68,
               {.color = static_cast<int>(i) == selected ? GOLD : BLUE, .size = 27});
  }
}

void switch_row(Paint& kit, std::string_view key, bool on, std::string_view label, double x,
                double y) {
  const bool he = kit.lang.hebrew;
  const double side = he ? -1 : 1;  // towards the reading end
  const Action toggle = toggle_of(key);
  kit.hit(toggle, x, y, 465, 96);
  const bool lit = !kit.mobile && kit.hover && kit.hover == toggle;
  kit.box(x, y, 459, 83,
          {.fill = lit ? platform::hex(0x15224a) : ROW_FILL,
           .radius = 24,
           .edge = ROW_EDGE,
           .border = 2,
           .shadow = 6});
  const double start = x - side * (459 / 2.0 - 26);
  kit.txt(label, start, y, 26, {.limit = 268, .align = side});
  // The track sits at the reading end, its knob towards the end when on.
  const double tx = x + side * (459 / 2.0 - 70);
  const Color track = on ? GREEN : BLUE;
  kit.box(tx, y, 104, 50, {.fill = track, .radius = 25, .edge = lighten(track, 0.3f), .border = 2});
  const double kx = tx + side * (on ? 27 : -27);
  kit.canvas->circle({static_cast<float>(kx), static_cast<float>(y + 2)}, 21, DARK.alpha(0.5f));
  kit.canvas->circle({static_cast<float>(kx), static_cast<float>(y)}, 20, PAPER);
  kit.icon(on ? "check" : "close", kx, y, 22, on ? darken(GREEN, 0.35f) : BLUE);
}

std::size_t wrap_point(platform::Canvas& canvas, std::string_view text, int weight, double size,
                       double limit) {
  const auto fs = static_cast<float>(size);
  if (canvas.measure(text, weight, fs) <= limit) return std::string_view::npos;
  // A sentence per line reads best, so the end of a sentence wins when both parts fit;
  // otherwise the space that makes the longer line shortest (txt shrinks what still overflows).
  std::size_t balanced = std::string_view::npos, sentence = std::string_view::npos;
  double best = 1e18;
  for (std::size_t at = text.find(' '); at != std::string_view::npos; at = text.find(' ', at + 1)) {
    if (at == 0) continue;
    const double a = canvas.measure(text.substr(0, at), weight, fs);
    const double b = canvas.measure(text.substr(at + 1), weight, fs);
    const char end = text[at - 1];
    if ((end == '.' || end == ':' || end == ';') && a <= limit && b <= limit) sentence = at;
    if (std::max(a, b) < best) {
      best = std::max(a, b);
      balanced = at;
    }
  }
  return sentence != std::string_view::npos ? sentence : balanced;
}

void para(Paint& kit, std::string_view text, double x, double y, double size,
          const TextStyle& style) {
  const std::size_t at = kit.canvas ? wrap_point(*kit.canvas, text, style.weight, size, style.limit)
                                    : std::string_view::npos;
  if (at == std::string_view::npos) {
    kit.txt(text, x, y, size, style);
    return;
  }
  const double gap = size * 0.62;
  kit.txt(text.substr(0, at), x, y - gap, size, style);
  kit.txt(text.substr(at + 1), x, y + gap, size, style);
}

}  // namespace presentation
