// Everything that moves over the still layer: played cards in flight, taken and drawn cards,
// the sparks of a burn, and the cards under a drag.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "presentation/board.hpp"
#include "rules/v1.hpp"
#include "timing/timing.hpp"

namespace presentation {

using game_core::Event;
using game_core::EventType;
using game_core::Zone;

namespace {
constexpr double PI = std::numbers::pi;
}  // namespace

// Draws the cards of one play on their way to the pile, then the icon of a special rank. `elapsed`
// and `impact` are unscaled seconds, while `k` is the progress of the whole move. Cards are drawn
// only before impact; from then on piles() shows the new view, which takes over from the flying
// ones.
void Board::flight(const Event& e, double elapsed, double impact, double k) const {
  // A negative seat is treated as seat 0, which also keeps seat_x() from getting a negative index.
  const int a = std::max(0, e.seat);
  const bool from_place = e.slot >= 0 && a == 0;
  const Vec2 origin = from_place ? Vec2{own_place_x(e.slot), 642}
                      : a == 0   ? Vec2{kit.mid, 660}
                                 : Vec2{seat_x(a), 138};
  const Vec2 dest = pile_center(kit.mid);
  // An impact of zero counts as landed, which avoids the division and draws no flying cards.
  const double u = impact > 0 ? std::min(1.0, elapsed / impact) : 1.0;
  const bool flips = e.source == Zone::down;
  // Zero at both ends and 1 halfway. Everything multiplied by it (arc height, twist, extra width,
  // trail) vanishes at take-off and landing, so the cards meet their resting places without a
  // jump.
  const double arcu = std::sin(PI * u);
  if (u < 1) {
    const int n = static_cast<int>(e.cards.size());
    const double w0 = a == 0 && !from_place ? 143 : 106;
    for (int j = 0; j < n; ++j) {
      const int id = e.cards[static_cast<std::size_t>(j)];
      // Centres the group around zero: three cards get -1, 0 and 1, so they land 4 units apart.
      const double offset = j - (n - 1) / 2.0;
      auto rp = release_positions.find(id);
      // A recorded release position wins over the seat's origin, so the card continues from where
      // it was let go.
      const Vec2 start = rp != release_positions.end() ? rp->second : origin;
      const Vec2 end = dest + Vec2{4 * offset, 0};
      const double span = length(end - start);
      // The arc grows with distance up to 57 units, a cap reached at a span of about 335.
      const double arc = arcu * std::min(57.0, 0.17 * span);
      // Eases out: halfway through the time the card has covered about 81% of the way (1 -
      // 0.5^2.4).
      Vec2 pos = lerp(start, end, 1 - std::pow(1 - u, 2.4));
      pos.y -= arc;
      const double twist = std::clamp(0.0007 * (end.x - start.x), -0.24, 0.24);
      // The first term grows to the tilt piles() gives the same id, and arcu removes the rest by
      // landing, so the card does not snap to a new angle.
      const double angle = std::sin(1.6 * id) * 0.115 * u + (twist + 0.08 * offset) * arcu;
      if (!flips && span > 110) {
        Vec2 d = pos - start;
        double len = length(d);
        // At the very start the card has not moved, so there is no direction to normalise.
        if (len > 1e-6) {
          d = {d.x / len, d.y / len};
          // Perpendicular to the flight and 39 long; the two signs below put one trail line on
          // each side of the card.
          const Vec2 side{-d.y * 39, d.x * 39};
          const double tail = 95 + 45 * arcu;
          const Color trail = AQUA.alpha(static_cast<float>(0.5 * arcu));
          for (double s : {1.0, -1.0}) {
            platform::Point pts[2] = {
                {static_cast<float>(pos.x + s * side.x), static_cast<float>(pos.y + s * side.y)},
                {static_cast<float>(pos.x + s * side.x - d.x * tail),
                 static_cast<float>(pos.y + s * side.y - d.y * tail)}};
            kit.canvas->line(pts, 4, trail);
          }
        }
      }
      const double width = lerp(w0, 123, u) + 10 * arcu;
      if (flips) {
        // Squeezes the card to fake a turn. The cosine crosses zero at 1.6 * u = 0.5, so u =
        // 0.3125 is where back changes to face, at its thinnest. The 0.03 floor keeps the width
        // above zero, and from u = 0.625 the card is fully open.
        const double squeeze = std::max(0.03, std::abs(std::cos(PI * std::min(1.0, 1.6 * u))));
        if (u < 0.3125)
          kit.back_card(pos.x, pos.y, width, angle, false, squeeze);
        else
          kit.card(id, pos.x, pos.y, width, angle, "", squeeze);
      } else {
        kit.card(id, pos.x, pos.y, width, angle);
      }
    }
  }
  if (!e.cards.empty()) {
    const int r = rules::rank(e.cards[0]);
    // Outside the flight test, so the icon outlasts the cards: it climbs 62 units and fades over
    // the whole move, standing at 310 with half its opacity when k is 0.5.
    if (r == 2 || r == 3 || r == 7 || r == 8) {
      Color c = special_color(r).value_or(GOLD);
      kit.icon(std::to_string(r), kit.mid + 106, 341 - 62 * k, 56,
               c.alpha(static_cast<float>(1 - k)));
    }
  }
}

// `f` runs from 0 to 1: the ring widens and drifts upward while the sparks shrink to nothing. The
// i % 5 factor shortens some reaches by up to 32%, so the sparks do not form one even circle.
void Board::sparks(double f, bool burn) const {
  const Vec2 dest = pile_center(kit.mid);
  const Color colors[3] = {GOLD, CORAL, PAPER};
  for (int i = 0; i < 32; ++i) {
    const double reach = (50 + 135 * f) * (1 - 0.08 * (i % 5));
    const double x = dest.x + std::cos(2.4 * i) * reach;
    const double y = dest.y + std::sin(2.4 * i) * reach - 88 * f * f;
    kit.icon("spark", x, y, 30 * (1 - f), colors[i % 3]);
  }
  if (burn) kit.icon("10", kit.mid, 325 - 30 * f, 120 * (1 - f), CORAL);
}

void Board::movement() const {
  if (motion() <= 0 || prefs().reduced) return;
  const game_core::Events* ev = events();
  if (!ev) return;
  const double dur = duration();
  const double k = dur > 0 ? 1 - motion() / dur : 1;
  const double elapsed = motion_time();
  // Not const: a burn pushes it back, so events listed after the burn start later. The order of
  // the event list therefore matters.
  double impact = play_time();
  const Vec2 dest = pile_center(kit.mid);
  for (const Event& e : *ev) {
    const int a = std::max(0, e.seat);
    const Vec2 origin = a == 0 ? Vec2{kit.mid, 660} : Vec2{seat_x(a), 138};
    switch (e.type) {
      case EventType::play:
        flight(e, elapsed, impact, k);
        break;
      case EventType::take:
        for (int i = 0; i < 3; ++i) {
          // Three backs leave the pile 0.015 s apart and travel 0.28 s each. Unlike drawn cards,
          // they stay visible at the seat after arriving, until the move ends.
          double u = std::clamp((elapsed - impact - 0.015 * i) / 0.28, 0.0, 1.0);
          if (u <= 0) continue;
          Vec2 p = lerp(dest, origin, u);
          kit.back_card(p.x + 15 * (i - 1), p.y, 95, 0.14 * (i - 1));
        }
        break;
      case EventType::draw:
        for (int i = 0; i < e.count; ++i) {
          // Each drawn card starts DRAW_EACH after the one before and is shown only while
          // travelling, shrinking from 100 to 78 wide.
          double u =
              std::clamp((elapsed - impact - timing::DRAW_EACH * i) / timing::DRAW_FIRST, 0.0, 1.0);
          if (u <= 0 || u >= 1) continue;
          Vec2 p = lerp(Vec2{kit.mid - 242, 330}, origin, u);
          kit.back_card(p.x, p.y, 100 - 22 * u, 0.22 * u);
        }
        break;
      case EventType::burn:
      case EventType::safe:
        if (elapsed >= impact)
          sparks(std::clamp((elapsed - impact) / 0.43, 0.0, 1.0), e.type == EventType::burn);
        // Moved only after this burn's own sparks have used the old value.
        if (e.type == EventType::burn) impact += timing::BURN;
        break;
      default:
        break;
    }
  }
}

void Board::drag_overlay() const {
  if (!swipe.active()) return;
  const Vec2 current = swipe.center();
  const bool ready = swipe.target >= 0;
  // The target frame and prompt belong to an allowed play drag that is still held; set-up drags
  // and cards settling back get only the cards below.
  if (!swipe.setup && swipe.settling <= 0 && swipe.allowed) {
    kit.box(kit.mid, 328, 156, 205, GREEN.alpha(0.08f), 22, ready ? GREEN : AQUA, 4);
    // Puts the prompt on the side away from the dragged cards, so they do not cover it.
    const double bx = current.x < kit.mid ? kit.w - 204 : 204;
    if (ready)
      kit.banner(kit.t("Release to play", "משחררים כדי לשחק"), bx, 328, 315, GREEN);
    else
      kit.banner(kit.t("Swipe up", "מחליקים למעלה"), bx, 328, 315, AQUA);
  }
  const int count = static_cast<int>(swipe.ids.size());
  // Locked takes precedence: a drag that is not allowed looks locked even above a target.
  const std::string_view state = !swipe.allowed ? "locked" : ready ? "legal" : "selected";
  for (int i = 0; i < count; ++i)
    kit.card(swipe.ids[static_cast<std::size_t>(i)], current.x + (i - (count - 1) / 2.0) * 36,
             current.y, 143, swipe.shown_angle(), state);
}

}  // namespace presentation
