/*
 * Draws the basic pieces of the interface (boxes, text, icons, buttons) in board units and records
 * where the pointer can hit them. fit_board() works out scale and offset from the window, and
 * apply_fit() passes them to the canvas, so the drawing calls need no knowledge of pixels.
 * init_assets() has to run before icons can appear, and it also fills the table of known font
 * weights. A button records its hit region first and is then drawn as a cached picture, with its
 * boxes styled through StyleCache. Without a canvas nothing is drawn, but regions are still
 * recorded.
 */
#include "presentation/kit/paint.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

#include "platform/text.hpp"
#include "presentation/kit/icons.hpp"

namespace presentation {

using platform::Point;

// ---- fitting ----------------------------------------------------------------------------

BoardFit fit_board(const WindowMetrics& m) {
  BoardFit fit;
  // A window without area keeps the default fit, which also avoids dividing by a zero scale below.
  if (m.width <= 0 || m.height <= 0) return fit;
  Rect safe{0, 0, static_cast<float>(m.width), static_cast<float>(m.height)};
  if (m.mobile && m.safe_area.w > 0 && m.safe_area.h > 0) {
    float x0 = std::max(safe.x, m.safe_area.x), y0 = std::max(safe.y, m.safe_area.y);
    float x1 = std::min(safe.x + safe.w, m.safe_area.x + m.safe_area.w);
    float y1 = std::min(safe.y + safe.h, m.safe_area.y + m.safe_area.h);
    Rect cut{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    // A safe area too small to play in is a platform glitch: use the whole window.
    if (cut.w >= 400 && cut.h >= 200) safe = cut;
  }
  fit.safe = safe;
  // The tighter direction sets the scale, so the minimum board fits in both. When height decides,
  // the spare width widens the board up to MAX_WIDTH; beyond that it becomes equal margins, as the
  // offsets centre the board in the safe area.
  double z = std::min(safe.w / MIN_WIDTH, safe.h / BOARD_HEIGHT);
  fit.scale = z;
  fit.w = std::clamp(safe.w / z, MIN_WIDTH, MAX_WIDTH);
  fit.mid = fit.w / 2;
  fit.offset_x = safe.cx() - fit.mid * z;
  fit.offset_y = safe.cy() - BOARD_HEIGHT / 2 * z;
  return fit;
}

// ---- style cache ------------------------------------------------------------------------

bool StyleCache::Key::operator==(const Key& o) const {
  // Compares bit patterns, not floats, so a NaN component still matches itself; 0.0 and -0.0 count
  // as different.
  for (std::size_t i = 0; i < std::size(bits); ++i)
    if (bits[i] != o.bits[i]) return false;
  return true;
}

StyleCache::StyleCache() : slots_(SLOTS) {}

void StyleCache::clear() {
  // The old styles stay in their slots and are overwritten when a slot is used again.
  for (Slot& s : slots_) s.used = false;
  count_ = 0;
}

// Looks the style up by open addressing with linear probing and builds it on a miss. The reference
// points into the table, so use it at once: a later call may clear the table and refill that slot.
const platform::BoxStyle& StyleCache::get(Color fill, int radius, Color edge, int thickness,
                                          int shadow) {
  const Key key{{std::bit_cast<std::uint32_t>(fill.r), std::bit_cast<std::uint32_t>(fill.g),
                 std::bit_cast<std::uint32_t>(fill.b), std::bit_cast<std::uint32_t>(fill.a),
                 std::bit_cast<std::uint32_t>(edge.r), std::bit_cast<std::uint32_t>(edge.g),
                 std::bit_cast<std::uint32_t>(edge.b), std::bit_cast<std::uint32_t>(edge.a),
                 static_cast<std::uint32_t>(radius), static_cast<std::uint32_t>(thickness),
                 static_cast<std::uint32_t>(shadow)}};
  std::uint64_t h = 0x9e3779b97f4a7c15ull;
  for (std::uint32_t b : key.bits) h = (h ^ b) * 0xff51afd7ed558ccdull;
  // Multiplying carries differences upward, while the slot comes from the low bits, so the high
  // half is folded down. The mask works only if SLOTS is a power of two.
  h ^= h >> 32;
  std::size_t i = static_cast<std::size_t>(h) & (SLOTS - 1);
  // Ends only at a match or a free slot. count_ can reach LIMIT + 1, so SLOTS must stay larger
  // than that.
  while (slots_[i].used) {
    if (slots_[i].key == key) return slots_[i].style;
    i = (i + 1) & (SLOTS - 1);
  }
  // Everything goes at once, as freeing single slots would break the probe runs that pass over
  // them. After that the key's first slot is free again.
  if (count_ > LIMIT) {
    clear();
    i = static_cast<std::size_t>(h) & (SLOTS - 1);
  }
  Slot& slot = slots_[i];
  slot.used = true;
  slot.key = key;
  platform::BoxStyle& style = slot.style;
  style = platform::BoxStyle{};
  style.fill = fill;
  style.radius = static_cast<float>(std::max(0, radius));
  style.edge = edge;
  style.border = static_cast<float>(std::max(0, thickness));
  style.shadow_size = static_cast<float>(std::max(0, shadow));
  style.shadow_color = {0.01f, 0.018f, 0.08f, 0.43f};
  style.shadow_offset = {0, style.shadow_size / 2};
  ++count_;
  return style;
}

// ---- hit regions ------------------------------------------------------------------------

Action region_at(const std::vector<HitRegion>& hits, Point p) {
  // Left and top edges inside, right and bottom edges outside, so two regions that touch
  // never both claim a point; the last region recorded wins.
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
    // A region with x = 10 and w = 20 holds 10 but not 30; one without width or height holds no
    // point.
    const Rect& r = it->rect;
    if (p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h) return it->action;
  }
  return {};
}

// ---- the layer --------------------------------------------------------------------------

namespace {

// Whole units of a style or font size. Sizes are computed by layouts, so a stray NaN or
// an absurd value must not reach an int conversion (undefined behaviour): it becomes 0.
int whole(double v) {
  // Written as a negation because every comparison with NaN is false, so NaN returns here too.
  // Other values are cut toward zero: 7.9 gives 7.
  if (!(std::abs(v) < 1e6)) return 0;
  return static_cast<int>(v);
}

// Mixing in the length as well helps keep chained strings apart, such as "ab" then "c" from "a"
// then "bc". The unsigned cast makes bytes above 127 hash the same whether char is signed or not.
std::uint64_t bytes_key(std::uint64_t h, std::string_view s) {
  std::uint64_t f = 1469598103934665603ull;  // FNV-1a
  for (char c : s) f = (f ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return platform::mix_key(platform::mix_key(h, f), s.size());
}

std::uint64_t float_key(std::uint64_t h, double v) {
  return platform::mix_key(h, std::bit_cast<std::uint32_t>(static_cast<float>(v)));
}

std::uint64_t color_key(std::uint64_t h, Color c) {
  return platform::mix_key(
      h, (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(c.r)) << 32 |
          std::bit_cast<std::uint32_t>(c.g)) ^
             (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(c.b)) << 16) ^
             (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(c.a)) << 48));
}

constexpr std::uint64_t BUTTON_KEY = 0x627574746f6e0001ull;

}  // namespace

Paint::Paint(platform::Canvas* c) : canvas(c) {}

void Paint::init_paint() { init_paint(canvas ? Icons::prepare() : IconImages{}); }

void Paint::init_paint(const IconImages& icon_images) {
  init_assets(icon_images);
  // Must come before resize_board(), which writes the window size into background.pixels; the
  // other way round, that size would be lost.
  background = Background{};
  resize_board();
}

void Paint::init_assets() { init_assets(canvas ? Icons::prepare() : IconImages{}); }

void Paint::init_assets(const IconImages& icon_images) {
  if (canvas) icons = Icons::upload(*canvas, icon_images);
  fonts.clear();
  for (int weight : WEIGHTS) fonts[weight] = platform::Text::axis_value(weight);
}

void Paint::resize_board() {
  // Without a window callback the default metrics are used.
  WindowMetrics m = window ? window() : WindowMetrics{};
  mobile = m.mobile;
  apply_fit(fit_board(m), m.width, m.height);
  if (request_redraw) request_redraw();
}

void Paint::apply_fit(const BoardFit& fit, int window_width, int window_height) {
  w = fit.w;
  mid = fit.mid;
  // The background is measured in window pixels, not board units, so it also covers the margins
  // around the board.
  background.pixels = {0, 0, static_cast<float>(std::max(0, window_width)),
                       static_cast<float>(std::max(0, window_height))};
  if (canvas)
    canvas->set_view(static_cast<float>(fit.scale), static_cast<float>(fit.offset_x),
                     static_cast<float>(fit.offset_y));
}

// Turns a centre and size into corner form: (100, 50) with 40 x 20 gives the corner (80, 40).
Rect Paint::rect(double x, double y, double b, double h) {
  return {static_cast<float>(x - b / 2), static_cast<float>(y - h / 2), static_cast<float>(b),
          static_cast<float>(h)};
}

void Paint::box(double x, double y, double b, double h, const BoxLook& look) {
  if (!canvas) return;
  // Whole sizes keep the number of different styles small, so layouts that change by fractions
  // reuse cached ones.
  const platform::BoxStyle& style =
      boxes.get(look.fill, whole(look.radius), look.edge, whole(look.border), whole(look.shadow));
  canvas->box(rect(x, y, b, h), style);
}

// Before init_assets() the table is empty and the weight passes through unchanged.
int Paint::weight_key(int weight) const {
  // Unknown keys fall back to the default weight rather than failing.
  return fonts.empty() || fonts.count(weight) ? weight : 700;
}

void Paint::txt(std::string_view text, double x, double y, double px, const TextStyle& style) {
  if (!canvas) return;
  const int weight = weight_key(style.weight);
  const double limit = style.limit, align = style.align;
  int fs = std::min(whole(px), 1000);
  if (fs <= 0 || text.empty()) return;
  // Every line takes the language's base direction, not its first letter's: a Hebrew line
  // that opens with a rank ("J ומעלה") still starts at the right.
  platform::set_line_direction(lang.hebrew ? platform::LineDirection::right_to_left
                                           : platform::LineDirection::left_to_right);
  auto size = static_cast<float>(fs);
  double sz = canvas->measure(text, weight, size);
  if (sz > limit) {
    // Shrinks in proportion to the overflow: size 40, width 300 and limit 200 give 26. It stops at
    // 10, so a long text may still be wider than the limit; the text is measured again for placing
    // it.
    fs = std::max(10, whole(fs * limit / sz));
    size = static_cast<float>(fs);
    sz = canvas->measure(text, weight, size);
  }
  platform::FontMetrics fm = canvas->metrics(weight, size);
  // align says which part of the text sits at x: 0 the middle, 1 the left end, -1 the right end.
  // With a width of 80 and x = 100 the text starts at 60, 100 or 20.
  double left = x - sz * (1 - align) / 2;
  // Centres the span from ascent to descent on y: with ascent 30 and descent 10 the baseline is 10
  // below y.
  double baseline = y + (fm.ascent - fm.descent) / 2;
  canvas->text(text, static_cast<float>(std::round(left)), static_cast<float>(std::round(baseline)),
               size, style.color, weight);
}

void Paint::txt(double number, double x, double y, double px, const TextStyle& style) {
  char buf[32];
  // Writes the shortest form that reads back as the same number, whatever the locale: 12.0 becomes
  // "12". On failure the text is empty and nothing is drawn.
  auto res = std::to_chars(buf, buf + sizeof buf, number);
  std::string_view s = res.ec == std::errc() ? std::string_view(buf, res.ptr - buf) : "";
  txt(s, x, y, px, style);
}

void Paint::icon(std::string_view id, double x, double y, double size, Color color, double angle) {
  if (!canvas) return;
  auto it = icons.find(id);
  if (it == icons.end()) return;
  // The canvas turns the image about its own centre, so no transform is changed here and a
  // rotated icon is safe inside a card's transform too.
  canvas->image(it->second, rect(x, y, size, size), color, static_cast<float>(angle));
}

void Paint::hit(Action action, double x, double y, double b, double h) {
  // The order of calls matters, since region_at() gives a point to the last region holding it.
  hits.push_back({action, rect(x, y, b, h)});
}

void Paint::button(Action action, std::string_view label, double x, double y, double b, double h,
                   const ButtonStyle& style) {
  const Color color = style.color;
  const std::string_view symbol = style.symbol;
  const bool enabled = style.enabled;
  const double fs = style.size;
  // A disabled button records no region. Others get at least 88 units of height, and of width too
  // from b = 70 on: 76 x 69 becomes 88 x 88, while a button 60 wide keeps its width so as not to
  // reach into its neighbours.
  if (enabled) hit(action, x, y, b >= 70 ? std::max(b, 88.0) : b, std::max(h + 9, 88.0));

  const bool is_pressed = enabled && pressed && pressed == action;
  const bool is_hover = enabled && !mobile && hover && hover == action;
  Color face = enabled ? color : DISABLED_FACE;
  if (is_hover) face = lighten(face, 0.1f);
  // Judged on the face after the hover has lightened it, so the ink can change from light to dark
  // under the pointer.
  Color ink = !enabled ? DISABLED_INK : luma(face) > 0.44f ? DARK : PAPER;

  const bool has_icon = !symbol.empty();
  const bool has_label = !label.empty();
  if (!canvas) return;

  // One cached picture per look. Its key holds everything that changes the pixels relative
  // to the bounds' corner, including the sub-unit position, which moves the label's snap.
  std::uint64_t key = BUTTON_KEY;
  // Disabled and hover states need no bits of their own, as they already show in face and ink.
  // Pressing moves the parts and Hebrew swaps the sides of icon and label, so those two are added
  // as bits.
  key = bytes_key(bytes_key(key, label), symbol);
  key = color_key(color_key(key, face), ink);
  key = float_key(float_key(float_key(key, b), h), fs);
  key = platform::mix_key(
      key, (is_pressed ? 1u : 0u) | (lang.hebrew && has_icon && has_label ? 2u : 0u));
  key = float_key(float_key(key, x - std::floor(x)), y - std::floor(y));
  // The plate's shadow, to 2.5 sigma, reaches 10 units beyond it and 4 further down; a
  // label that cannot shrink enough may be wider than the button.
  double half = (b + 7) / 2 + 11;
  // 0.22 * h is the label's shift when an icon stands beside it, and 10 is the smallest size txt()
  // shrinks to.
  if (has_label) half = std::max(half, 0.22 * h + canvas->measure(label, 900, 10) / 2 + 2);
  // Reaches from 7.5 above the face to 25.5 below it. The plate's lower edge is 10.5 below the
  // face and its shadow adds 14, so one unit is left over.
  const Rect bounds = rect(x, y + 9, 2 * half, h + 33);
  // False means there is nothing to draw this time. After true, every path must reach
  // end_cached(), so do not return in between.
  if (!canvas->begin_cached(key, bounds)) return;

  const double r = std::min(25, whole(0.28 * h));
  const double depth = is_pressed ? 2 : 8;
  // Pressed, the face sinks by 6 while the darker side below it stays at y + 8 (6 + 2, against 0 +
  // 8), so the button seems to go down into a plate that does not move.
  const double yy = is_pressed ? y + 6 : y;
  box(x, y + 7, b + 7, h + 7,
      {.fill = DARK, .radius = r + 3, .edge = DARK, .border = 2, .shadow = 8});
  box(x, yy + depth, b, h, darken(face, 0.43f), r);
  box(x, yy, b, h, {.fill = face, .radius = r, .edge = lighten(face, 0.32f), .border = 2});
  box(x, yy - 0.23 * h, b - 8, 0.41 * h, platform::WHITE.alpha(0.075f), std::max(0.0, r - 3));
  // Leaves out the rounded corners on both sides; a button narrower than 2 * r gets a width of 0
  // rather than a negative one.
  box(x, yy - h / 2 + 3, std::max(0.0, b - 2 * r), 3, platform::WHITE.alpha(0.34f), 2);

  if (has_icon && has_label) {
    // s mirrors the layout: the icon stands on the left in English and on the right in Hebrew.
    const double s = lang.hebrew ? -1 : 1;
    // How far the icon's centre lies from the button's edge. For 300 x 80 it is min(52, 60) = 52:
    // in English the icon sits at x - 98, the label's centre at x + 17.6, and the label may be 181
    // wide.
    const double dist = std::min(0.65 * h, 0.2 * b);
    icon(symbol, x - (b / 2 - dist) * s, yy, 0.44 * h, ink);
    txt(label, x + s * 0.22 * h, yy, fs, {.color = ink, .weight = 900, .limit = b - 2 * dist - 15});
  } else if (has_icon) {
    icon(symbol, x, yy, 0.49 * h, ink);
  } else if (has_label) {
    txt(label, x, yy, fs, {.color = ink, .weight = 900, .limit = b - 22});
  }
  canvas->end_cached();
}

void Paint::small_button(Action action, std::string_view symbol, double x, double y) {
  button(action, "", x, y, 76, 69, {.symbol = symbol});
}

}  // namespace presentation
