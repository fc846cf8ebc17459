// Pure geometry of the table: where hand cards, opponents and the player's table places sit.
// Kept free of drawing so the screen, the drag gesture and the tests share one answer.
#pragma once

#include <functional>
#include <vector>

#include "presentation/kit/swipe.hpp"

namespace presentation {

struct CardPlace {
  int id = -1;
  double x = 0;
  double y = 0;
  double angle = 0;
};

struct HandLayout {
  std::vector<CardPlace> cards;  // visible cards, left to right
  bool paged = false;
  int capacity = 0;  // cards per page (after room for the scroll buttons when paged)
};

// Lays out the visible part of a hand. hand is sorted here; scroll is clamped in place (every
// caller thereby corrects it); rise gives each card's lift in units.
HandLayout hand_layout(std::vector<int> hand, double w, int& scroll,
                       const std::function<double(int)>& rise);

// Centre x of opponent seat i (1..seats-1) on a table of the given seat count.
double seat_x(int i, int seats, double w);

// Centre of the player's table place i (0..2): x, and the resting y of the place.
inline double own_place_x(int i) { return 198 + 98.0 * (i - 1); }

// The pile centre, where played cards land.
inline Vec2 pile_center(double mid) { return {mid, 328}; }

// Whether a list of card ids (a hand, a choice, a view's card list) holds x.
template <typename List>
bool list_has(const List& xs, int x) {
  for (int y : xs)
    if (y == x) return true;
  return false;
}

}  // namespace presentation
