// Swipe: the drag gesture that throws hand cards onto the pile, drops set-up cards into their
// slots, and glides released cards to where they come to rest. It holds only geometry and time;
// the screen decides what a release means and which sounds play.
#pragma once

#include <vector>

namespace presentation {

// A point or displacement in logical canvas units (y grows downward).
struct Vec2 {
  double x = 0;
  double y = 0;
  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend bool operator==(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }
};

double length(Vec2 v);

// The point a fraction u of the way from a to b.
inline double lerp(double a, double b, double u) { return a + (b - a) * u; }
inline Vec2 lerp(Vec2 a, Vec2 b, double u) { return {lerp(a.x, b.x, u), lerp(a.y, b.y, u)}; }

class Swipe {
 public:
  static constexpr double START = 15.0;      // distance at which a press becomes a drag
  static constexpr double THROW = 105.0;     // least upward travel before a card can be thrown
  static constexpr double SNAP_TIME = 0.17;  // seconds of the settling glide
  // Where the pile sits and how close the pointer must be to it to count as aimed at it.
  static constexpr double PILE_Y = 328.0;
  static constexpr double PILE_RADIUS = 114.0;
  // Set-up slot centres lie at (mid + (i - 1) * SLOT_STEP, SLOT_Y).
  static constexpr double SLOT_STEP = 180.0;
  static constexpr double SLOT_Y = 292.0;

  std::vector<int> ids;  // cards being dragged; empty = no gesture
  Vec2 origin;           // where the cards were when the drag began
  Vec2 delta;            // pointer displacement since the press
  bool setup = false;    // a set-up drag (toward the slots) rather than toward the pile
  bool allowed = false;  // the cards may be played now; always true for set-up
  int target = -1;       // -1 none; set-up: slot 0..2; play: 0 = the pile
  Vec2 landing;          // where the settling glide ends
  double settling = 0;   // seconds left of the glide; 0 = not settling
  double angle = 0;      // tilt of the dragged cards, radians

  bool active() const { return !ids.empty(); }

  // No gesture. origin, setup, allowed and landing keep their values.
  void clear();
  void begin(const std::vector<int>& cards, Vec2 center, bool placing, bool legal);
  // Follows the pointer: distance is the displacement since the press.
  void track(Vec2 distance, Vec2 pointer, double mid, bool reduced);
  // Where the dragged cards are drawn now.
  Vec2 center() const;
  // Starts the glide to at; with reduced motion the gesture ends at once.
  void settle(Vec2 at, bool reduced);
  void advance(double dt);
  // The tilt to draw with, fading out while the gesture settles.
  double shown_angle() const;
};

}  // namespace presentation
