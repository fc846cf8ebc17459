// The palette and the fixed colour tables every screen draws with. All colours are opaque
// sRGB values.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/canvas.hpp"

namespace presentation {

using platform::Color;

inline constexpr Color PAPER = platform::hex(0xfff7e5);
inline constexpr Color INK = platform::hex(0x151932);
inline constexpr Color DARK = platform::hex(0x090d26);
inline constexpr Color MUTED = platform::hex(0xafc4e5);
inline constexpr Color GOLD = platform::hex(0xffcc42);
inline constexpr Color AQUA = platform::hex(0x5adeee);
inline constexpr Color GREEN = platform::hex(0x56edaf);
inline constexpr Color PURPLE = platform::hex(0xc198ff);
inline constexpr Color CORAL = platform::hex(0xff6753);
inline constexpr Color BLUE = platform::hex(0x354686);
inline constexpr Color ORANGE = platform::hex(0xff9650);

// The ten named colours, for tools and tests that walk the whole palette.
struct NamedColor {
  std::string_view name;
  Color color;
};
inline constexpr std::array<NamedColor, 10> PALETTE = {{{"PAPER", PAPER},
                                                        {"INK", INK},
                                                        {"DARK", DARK},
                                                        {"MUTED", MUTED},
                                                        {"GOLD", GOLD},
                                                        {"AQUA", AQUA},
                                                        {"GREEN", GREEN},
                                                        {"PURPLE", PURPLE},
                                                        {"CORAL", CORAL},
                                                        {"BLUE", BLUE}}};

// A disabled button's face and ink.
inline constexpr Color DISABLED_FACE = platform::hex(0x273963);
inline constexpr Color DISABLED_INK = platform::hex(0x8da1bf);

// Badge colours of the ranks with a special effect.
struct SpecialRank {
  int rank;
  Color color;
};
inline constexpr std::array<SpecialRank, 5> SPECIAL = {
    {{2, AQUA}, {3, PURPLE}, {7, GOLD}, {8, ORANGE}, {10, CORAL}}};

// The badge colour of a rank, nullopt for a rank without a special effect.
constexpr std::optional<Color> special_color(int rank) {
  for (const SpecialRank& s : SPECIAL)
    if (s.rank == rank) return s.color;
  return std::nullopt;
}

// Suit names by suit index (card id mod 4); each is also the id of the suit's icon.
inline constexpr std::array<std::string_view, 4> SUITS = {"spade", "heart", "diamond", "club"};

// Ink of a suit: hearts and diamonds are red.
inline constexpr Color RED_SUIT = platform::hex(0xce2948);
constexpr Color suit_ink(int suit) { return (suit == 1 || suit == 2) ? RED_SUIT : INK; }

// Seat badge colours, seat 0 to 3 (each seat also takes SUITS[seat] as its symbol).
inline constexpr std::array<Color, 4> SEAT_COLORS = {GREEN, CORAL, GOLD, PURPLE};

// Colour arithmetic of the button looks: each channel moves toward white by f, or is scaled.
constexpr Color lighten(Color c, float f) {
  return {c.r + (1 - c.r) * f, c.g + (1 - c.g) * f, c.b + (1 - c.b) * f, c.a};
}
constexpr Color darken(Color c, float f) {
  return {c.r * (1 - f), c.g * (1 - f), c.b * (1 - f), c.a};
}
// Luma of the stored (sRGB) components.
constexpr float luma(Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

}  // namespace presentation
