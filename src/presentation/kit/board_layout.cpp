/*
 * Computes table positions from the width w, spreading both the hand and the opponents evenly
 * about the middle.
 */
#include "presentation/kit/board_layout.hpp"

#include <algorithm>

namespace presentation {

HandLayout hand_layout(std::vector<int> hand, double w, int& scroll,
                       const std::function<double(int)>& rise) {
  std::sort(hand.begin(), hand.end());
  const int n = static_cast<int>(hand.size());
  const double space = w - 795;
  const double mid = w / 2;
  HandLayout out;
  // Cards need at least 55 units each: at w = 1600 space is 805, so 12 fit. A hand of 13 is paged,
  // which drops capacity to 10 and lets scroll run from 0 to 3.
  out.capacity = static_cast<int>((space - 150) / 55) + 1;
  out.paged = n > out.capacity;
  if (out.paged) out.capacity -= 2;
  scroll = std::clamp(scroll, 0, std::max(0, n - out.capacity));
  const int visible = std::min(out.capacity, n);
  const double step =
      std::min(158.0, (space - 150 - (out.paged ? 104 : 0)) / std::max(visible - 1, 1));
  for (int i = 0; i < visible; ++i) {
    int id = hand[scroll + i];
    double offset = (i - (visible - 1) / 2.0) * step;
    double k = offset / space;
    out.cards.push_back({id, mid + offset, 670 + 110 * k * k - (rise ? rise(id) : 0.0), 0.32 * k});
  }
  return out;
}

double seat_x(int i, int seats, double w) {
  const int n = seats - 1;
  const double mid = w / 2;
  // Three opponents on a narrow board keep the outer plates 24 units clear of the top buttons.
  const double spacing = n == 2 ? std::min(660.0, 0.42 * w)
                                : std::min({408.0, 0.255 * w, n == 3 ? w / 2 - 374 : 408.0});
  // Seats count from 1, so with four seats i = 2 lands on mid and 1 and 3 one spacing either side.
  return mid + (i - (n + 1) / 2.0) * spacing;
}

}  // namespace presentation
