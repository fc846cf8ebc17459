// Cards, card backs, seat medallions and banners. Cards are designed at 120 x 168 units
// around their centre and drawn under one transform, so squeezing (a flip) and rotation
// apply to every part alike.
#include <array>
#include <cmath>
#include <numbers>

#include "presentation/kit/paint.hpp"
#include "rules/v1.hpp"

namespace presentation {

namespace {

constexpr Color PLAIN_EDGE = platform::hex(0xf7d9b1);
constexpr Color CARD_SHADOW = platform::hex(0xb8a899);
constexpr Color CROWN = platform::hex(0xe8a12b);
constexpr Color VEIL{0.07f, 0.1f, 0.19f, 0.3f};

enum class Look { Plain, Selected, Legal, Pair, Locked };

Look look_of(std::string_view state) {
  if (state == "selected") return Look::Selected;
  if (state == "legal") return Look::Legal;
  if (state == "pair") return Look::Pair;
  if (state == "locked") return Look::Locked;
  return Look::Plain;
}

Color edge_of(Look look) {
  switch (look) {
    case Look::Selected:
      return GOLD;
    case Look::Legal:
      return GREEN;
    case Look::Pair:
      return AQUA;
    default:
      return PLAIN_EDGE;
  }
}

// Everything a card or a back draws, in card units: the boxes, their edge ramp, and their
// shadows out to 2.5 sigma (the rest is below one colour step). Tight, because software GL
// pays for every 64 x 64 pixel tile a quad touches.
constexpr Rect HALO_BOUNDS{-81, -105, 162, 215};
constexpr Rect FACE_BOUNDS{-70, -90, 140, 191};
constexpr Rect BACK_BOUNDS{-71, -91, 142, 194};
constexpr std::uint64_t FACE_KEY = 0x6361726466616365ull, BACK_KEY = 0x636172646261636bull;

platform::Affine card_transform(double x, double y, double b, double angle, double squeeze) {
  const double unit = b / CARD_W;
  return platform::Affine::translate(static_cast<float>(x), static_cast<float>(y)) *
         platform::Affine::rotate(static_cast<float>(angle)) *
         platform::Affine::scale(static_cast<float>(squeeze * unit), static_cast<float>(unit));
}

}  // namespace

void Paint::card(int id, double x, double y, double b, double angle, std::string_view state,
                 double squeeze) {
  if (!canvas) return;
  const Look look = look_of(state);
  if (id < 0 || id > 51) {
    back_card(x, y, b, angle, look == Look::Selected, squeeze);
    return;
  }
  const int r = rules::rank(id);
  const int suit = rules::suit(id);
  const Color edge = edge_of(look);
  const Color ink = suit_ink(suit);
  const std::string_view suit_icon = SUITS[suit];

  canvas->push_transform(card_transform(x, y, b, angle, squeeze));
  const std::uint64_t key =
      platform::mix_key(platform::mix_key(FACE_KEY, static_cast<std::uint64_t>(id)),
                        static_cast<std::uint64_t>(look));
  const bool halo = look == Look::Selected || look == Look::Legal || look == Look::Pair;
  if (!canvas->begin_cached(key, halo ? HALO_BOUNDS : FACE_BOUNDS)) {
    canvas->pop_transform();
    return;
  }
  if (halo) {
    const double m = look == Look::Selected ? 13 : 7;
    box(0, 0, CARD_W + m, CARD_H + m,
        {.fill = edge, .radius = 16, .edge = edge.alpha(0.3f), .border = 2, .shadow = 10});
  }
  box(0, 4, CARD_W, CARD_H, {.fill = CARD_SHADOW, .radius = 12, .shadow = 6});
  box(0, 0, CARD_W, CARD_H, {.fill = PAPER, .radius = 12, .edge = edge, .border = 2});
  if (auto badge = special_color(r)) {
    canvas->circle({0, -48}, 17, *badge);
    icon(rules::RANKS[r], 0, -48, 24, INK);
  }
  icon(suit_icon, 0, 3, suit == 3 ? 58 : 63, ink);
  if (r >= 11 && r <= 13) icon("crown", 0, -44, 32, CROWN);
  if (look == Look::Locked) {
    icon("lock", 0, 56, 22, INK);
  } else if (look != Look::Plain) {
    canvas->circle({0, 57}, 12, edge);
    icon(look == Look::Selected ? "check" : "spark", 0, 57, 17, DARK);
  }
  for (int copy = 0; copy < 2; ++copy) {
    // The second index is the first turned half a turn about the card's centre.
    if (copy == 1) canvas->push_transform(platform::Affine::rotate(std::numbers::pi_v<float>));
    txt(rules::RANKS[r], -39, -58, 38, {.color = ink, .weight = 900, .limit = 36});
    icon(suit_icon, -40, -29, 21, ink);
    if (copy == 1) canvas->pop_transform();
  }
  if (look == Look::Locked) box(0, 0, CARD_W, CARD_H, VEIL, 12);
  canvas->end_cached();
  canvas->pop_transform();
}

void Paint::back_card(double x, double y, double b, double angle, bool marked, double squeeze) {
  if (!canvas) return;
  canvas->push_transform(card_transform(x, y, b, angle, squeeze));
  if (!canvas->begin_cached(platform::mix_key(BACK_KEY, marked ? 1 : 0), BACK_BOUNDS)) {
    canvas->pop_transform();
    return;
  }
  box(0, 4, CARD_W, CARD_H, {.fill = INK, .radius = 12, .edge = DARK, .border = 2, .shadow = 7});
  box(0, 0, CARD_W, CARD_H,
      {.fill = platform::hex(0x192952),
       .radius = 12,
       .edge = marked ? GREEN : platform::hex(0xbad4e7),
       .border = 5});
  box(0, 0, 102, 150,
      {.fill = platform::hex(0x2d367e), .radius = 7, .edge = platform::hex(0x38b7c4), .border = 2});
  const Color pattern = platform::hex(0x5960ad);
  for (int i = -1; i <= 1; ++i)
    for (int j = -2; j <= 2; ++j) icon(SUITS[((i + j) % 4 + 4) % 4], 30 * i, 27 * j, 18, pattern);
  const std::array<platform::Point, 4> outer = {{{-36, 0}, {0, -47}, {36, 0}, {0, 47}}};
  const std::array<platform::Point, 4> inner = {{{-31, 0}, {0, -40}, {31, 0}, {0, 40}}};
  canvas->polygon(outer, platform::hex(0x5cdbd4));
  canvas->polygon(inner, platform::hex(0x18254c));
  icon("spade", 0, 0, 41, PAPER);
  icon("spark", 0, -60, 15, AQUA);
  icon("spark", 0, 60, 15, AQUA);
  canvas->end_cached();
  canvas->pop_transform();
}

void Paint::medallion(int seat, double x, double y, double b) {
  if (!canvas || seat < 0 || seat > 3) return;
  const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
  canvas->circle({fx, static_cast<float>(y + 3)}, static_cast<float>(0.52 * b), DARK);
  canvas->circle({fx, fy}, static_cast<float>(0.5 * b), SEAT_COLORS[seat]);
  icon(SUITS[seat], x, y, 0.61 * b, INK);
}

void Paint::banner(std::string_view label, double x, double y, double b, Color col, double fs) {
  box(x, y, b, 48, {.fill = INK, .radius = 24, .edge = col, .border = 2, .shadow = 5});
  txt(label, x, y, fs, {.color = col, .weight = 900, .limit = b - 28});
}

}  // namespace presentation
