// The set-up screen: the deal, the three slots the player fills, and the waiting table once
// the player's table is locked.
#include "presentation/setup_screen.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "presentation/kit/board_layout.hpp"
#include "presentation/kit/swipe.hpp"

namespace presentation {

namespace {

constexpr double PI = std::numbers::pi;

// The deck splits and the six hand cards fly out and turn over; p is the deal's progress.
void deal_animation(Paint& kit, double p, const std::vector<int>& hand,
                    const std::array<int, 3>& placed) {
  // The deck opens and closes during the first half of this span: split peaks at p = 0.185 and is
  // back to 0 from 0.37 on. The closed deck then stays until 0.74, just after the last of six
  // cards has left it at 0.725.
  if (p < 0.74) {
    const double split = std::sin(PI * std::min(1.0, p / 0.37));
    for (int j = 0; j < 6; ++j) {
      const double s = j % 2 == 1 ? 1 : -1;
      kit.back_card(kit.mid + s * (83 * split + 2 * (5 - j)), 574 - 2 * j - 27 * split, 131,
                    -0.19 * s * split);
    }
  }
  for (int i = 0; i < static_cast<int>(hand.size()); ++i) {
    const int id = hand[static_cast<std::size_t>(i)];
    // A card already in a slot is skipped but keeps its index, so the others fly to the same
    // places the still hand gives them.
    if (std::find(placed.begin(), placed.end(), id) != placed.end()) continue;
    // Each card has its own stretch of the progress. Card 0 moves from 0.36 to 0.635; card 5
    // starts at 0.36 + 0.365 = 0.725 and arrives exactly at 1. Changing one constant alone can
    // leave the last card short of its place when the deal ends.
    const double k = std::clamp((p - 0.36 - 0.073 * i) / 0.275, 0.0, 1.0);
    if (k <= 0) continue;
    const double px = kit.mid + (i - 2.5) * 171;
    // Slows down on arrival: at k = 0.5 the card has covered 0.75 of the way. At k = 1 the lift
    // and the tilt are both 0, which matches the still hand's position.
    const double x = lerp(kit.mid, px, 1 - (1 - k) * (1 - k));
    const double y = 566 - 42 * std::sin(PI * k);
    const double angle = (i - 2.5) * 0.09 * std::sin(PI * k);
    // The width follows the cosine to suggest turning over, and the floor of 0.03 keeps it from
    // vanishing. Back changes to face at k = 0.5, where the card is thinnest and the swap is least
    // visible.
    const double squeeze = std::max(0.03, std::abs(std::cos(PI * k)));
    if (std::cos(PI * k) > 0)
      kit.back_card(x, y, 142, angle, false, squeeze);
    else
      kit.card(id, x, y, 142, angle, "", squeeze);
  }
}

}  // namespace

void top_buttons(Paint& kit) {
  kit.small_button({Act::pause}, "pause", 78, 73);
  kit.small_button({Act::help}, "book", kit.w - 170, 73);
  kit.small_button({Act::settings}, "gear", kit.w - 78, 73);
}

// Seat 0 is the player and is read at once, so the view must hold at least one seat. The choice
// between the waiting table and the editable one rests on that seat's locked flag.
void setup_screen(Paint& kit, const SetupView& s) {
  top_buttons(kit);
  const game_core::SeatView& shown = s.view;
  const auto& placed = s.placed;
  const auto& me = shown.players[0];
  const int seats = static_cast<int>(shown.players.size());
  if (me.locked) {
    kit.txt(kit.t("Table ready", "השולחן מוכן"), kit.mid, 108, 56, GOLD);
    kit.txt(kit.t("Waiting for the other players…", "ממתינים לשחקנים האחרים…"), kit.mid, 193, 31,
            AQUA);
    for (int j = 0; j < 3; ++j)
      kit.card(me.up[static_cast<std::size_t>(j)], kit.mid + 193 * (j - 1), 384, 151);
    for (int i = 0; i < seats; ++i) {
      // Centres the row for any number of seats: four start at -1.5 * 271 = -406.5. Dividing by
      // 2.0 matters, as integer division would shift an even number of seats sideways.
      const double x = kit.mid + (i - (seats - 1) / 2.0) * 271;
      const bool locked = shown.players[static_cast<std::size_t>(i)].locked;
      const Color c = locked ? GREEN : MUTED;
      kit.icon(locked ? "check" : "spade", x, 593, 52, c);
      kit.txt(kit.lang.player(i), x, 656, 30, c, 700, 239);
    }
    // Leaves before any slot, card or Confirm is registered, so a locked table offers only the top
    // buttons.
    return;
  }
  const bool holding = !s.chosen.empty();
  kit.txt(kit.t("Set your table", "סידור השולחן"), kit.mid, 68, 55, PAPER, 900, 780);
  kit.txt(
      holding
          ? kit.t("Tap a slot to place or swap this card",
                  "יש לבחור מקום כדי להניח או להחליף את הקלף")
          : kit.t(
                "Drag cards into the slots or tap a card, then a slot. Save three strong cards.",
                "גוררים קלף למקום בשולחן או מקישים על קלף ואז על מקום. שומרים שלושה קלפים חזקים."),
      kit.mid, 126, 28, AQUA, 700, 1050);

  for (int i = 0; i < 3; ++i) {
    const double x = kit.mid + 180 * (i - 1);
    kit.back_card(x, 304, 133);
    const int c = placed[static_cast<std::size_t>(i)];
    // A negative entry marks an empty slot. A card being dragged is not drawn here, which leaves
    // just the back beneath it in view.
    if (c >= 0) {
      if (!list_has(s.dragged, c)) kit.card(c, x, 278, 133, 0, holding ? "pair" : "");
    } else {
      kit.box(x, 306, 64, 64, DARK.alpha(0.85f), 32);
      kit.txt(i + 1, x, 306, 34, GOLD, 900);
      if (holding) kit.box(x, 292, 145, 198, platform::TRANSPARENT, 16, AQUA, 3);
    }
    if (s.drop_slot == i) kit.box(x, 292, 155, 224, GREEN.alpha(0.12f), 18, GREEN, 4);
    // Registered for empty and filled slots alike, because a tap may place a card or swap one.
    kit.hit({Act::slot, i}, x, 292, 162, 218);
  }
  platform::Point line[2] = {{static_cast<float>(kit.mid - 507), 434},
                             {static_cast<float>(kit.mid + 507), 434}};
  kit.canvas->line(line, 2, PAPER.alpha(0.12f));

  // The view is read-only, so a copy is sorted. The animation and the still hand share this order,
  // and no card changes places when the deal ends.
  std::vector<int> hand(me.hand.begin(), me.hand.end());
  std::sort(hand.begin(), hand.end());
  const bool dealing = s.deal.has_value();
  if (dealing) {
    deal_animation(kit, *s.deal, hand, placed);
  } else {
    for (int i = 0; i < static_cast<int>(hand.size()); ++i) {
      const int id = hand[static_cast<std::size_t>(i)];
      const double x = kit.mid + (i - 2.5) * 171;
      auto in_slot = std::find(placed.begin(), placed.end(), id);
      // A placed card leaves a ticked outline in the hand, and the rest do not close up. Tapping
      // the outline sends the action of the slot that holds the card, the same as tapping the slot
      // itself.
      if (in_slot != placed.end()) {
        kit.box(x, 566, 141, 194, DARK.alpha(0.3f), 14, PAPER.alpha(0.15f), 2);
        kit.icon("check", x, 565, 40, GREEN.alpha(0.45f));
        kit.hit({Act::slot, static_cast<int>(in_slot - placed.begin())}, x, 566, 141, 194);
        continue;
      }
      // The same rise moves the picture and the touch area, so a lifted card is hit where it is
      // seen. The area remains even while a dragged card is not drawn.
      const double rise = s.rise(id);
      if (!list_has(s.dragged, id))
        kit.card(id, x, 566 - rise, 142, 0, list_has(s.chosen, id) ? "selected" : "");
      kit.hit({Act::card, id}, x, 566 - rise, 155, 201);
    }
  }
  // Counts the entries that hold a card. Two filled slots read "2/3" and keep Confirm disabled
  // until the third is set.
  const int filled =
      static_cast<int>(std::count_if(placed.begin(), placed.end(), [](int c) { return c >= 0; }));
  kit.button({Act::confirm}, kit.t("Confirm", "אישור") + "   " + std::to_string(filled) + "/3",
             kit.mid, 731, 397, 80,
             {.color = GREEN, .symbol = "check", .enabled = filled == 3, .size = 33});
  // One tap to a sound table for a new player; the slots stay free to change.
  if (!dealing)
    kit.button({Act::suggest}, kit.t("Suggest", "הצעה"), kit.mid - 345, 731, 250, 80,
               {.color = BLUE, .symbol = "star", .size = 30});
}

}  // namespace presentation
