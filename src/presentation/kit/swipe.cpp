#include "presentation/kit/swipe.hpp"

#include <algorithm>
#include <cmath>

namespace presentation {

double length(Vec2 v) { return std::hypot(v.x, v.y); }

void Swipe::clear() {
  ids.clear();
  settling = 0;
  target = -1;
  delta = {};
  angle = 0;
}

void Swipe::begin(const std::vector<int>& cards, Vec2 center, bool placing, bool legal) {
  clear();
  ids = cards;
  origin = center;
  setup = placing;
  allowed = legal;
}

void Swipe::track(Vec2 distance, Vec2 pointer, double mid, bool reduced) {
  delta = distance;
  angle = reduced ? 0.0 : std::clamp(distance.x * 0.00065, -0.17, 0.17);
  target = -1;
  if (setup) {
    for (int i = 0; i < 3; ++i) {
      double cx = mid + (i - 1) * SLOT_STEP;
      if (std::abs(pointer.x - cx) < 90 && std::abs(pointer.y - SLOT_Y) < 120) {
        target = i;
        return;
      }
    }
    return;
  }
  if (!allowed || distance.y > -THROW) return;
  bool upward = std::abs(distance.x) < -distance.y * 1.5;
  bool near_pile = length(pointer - Vec2{mid, PILE_Y}) < PILE_RADIUS;
  if (upward || near_pile) target = 0;
}

Vec2 Swipe::center() const {
  Vec2 at = origin + delta;
  if (settling <= 0) return at;
  double f = settling / SNAP_TIME;
  double u = 1 - f * f * f;
  return {at.x + (landing.x - at.x) * u, at.y + (landing.y - at.y) * u};
}

void Swipe::settle(Vec2 at, bool reduced) {
  if (reduced) {
    clear();
    return;
  }
  landing = at;
  settling = SNAP_TIME;
  target = -1;
}

void Swipe::advance(double dt) {
  if (settling <= 0) return;
  settling -= dt;
  if (settling <= 0) clear();
}

double Swipe::shown_angle() const { return settling > 0 ? angle * settling / SNAP_TIME : angle; }

}  // namespace presentation
