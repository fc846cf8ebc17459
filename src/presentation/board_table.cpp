// The still table: opponents with their last moves, the piles, the player's table cards and
// hand, the turn controls and banners, in the order board() draws them.
#include <algorithm>
#include <cmath>

#include "presentation/board.hpp"
#include "presentation/setup_screen.hpp"
#include "rules/v1.hpp"

namespace presentation {

using game_core::Phase;
using game_core::SeatView;
using game_core::WindowType;

namespace {

constexpr Color PLATE = platform::hex(0x152644);
constexpr Color PLATE_EDGE = platform::hex(0x425e84);
constexpr Color COLD_FLAME = platform::hex(0x587c90);

std::string count_text(std::string_view label, std::size_t n) {
  return std::string(label) + "  " + std::to_string(n);
}

}  // namespace

// Frame for an empty place: a faint dark fill with only the edge in the given colour.
void Board::outline(double x, double y, double b, double h, Color edge, double r,
                    double thickness) const {
  kit.box(x, y, b, h, DARK.alpha(0.18f), r, edge, thickness);
}

// ---- Opponents' last moves ----------------------------------------------------------------

void Board::move_note(int i) const {
  const MoveNote& n = move_notes[static_cast<std::size_t>(i)];
  std::vector<std::string> words;
  // The test is >= 0 because -1 means nothing was taken.
  if (n.took >= 0) words.push_back(kit.t("took ", "איסוף ") + std::to_string(n.took));
  if (n.burned) words.push_back(kit.t("burned", "שריפה"));
  for (int s : n.skipped)
    words.push_back(s == 0 ? kit.t("skipped you", "דילוג עליך")
                           : kit.t("skipped ", "דילוג על ") + kit.lang.player(s));
  // A seat with nothing to report gets no plate at all.
  if (n.cards.empty() && words.empty()) return;
  std::string said;
  for (const auto& word : words) said += (said.empty() ? "" : " • ") + word;

  // One row in reading order: each card as its rank and suit, then the words.
  // Between the seat's face-down cards (down to 205) and the top of the pile (235 at its
  // steepest tilt).
  constexpr double SIZE = 19, SUIT = 16, GAP = 8, Y = 222;
  const double x = seat_x(i);
  const int weight = kit.weight_key(900);
  // One item of the row. The widths are gathered first because the row is centred, so its total
  // must be known before anything is drawn.
  struct Piece {
    int card;  // -1: the words
    double width;
  };
  std::vector<Piece> row;
  for (int c : n.cards) {
    const auto label = rules::RANKS[static_cast<std::size_t>(rules::rank(c))];
    row.push_back({c, kit.canvas->measure(label, weight, SIZE) + 1 + SUIT});
  }
  const double room = 280;
  double cards_width = 0;
  for (const Piece& p : row) cards_width += p.width + GAP;
  // The words get what the cards leave of `room`, but at least 60. With 100 used by cards they may
  // take 180; with 250 used they still get 60, so the row can then grow past 280.
  if (!said.empty())
    row.push_back({-1, std::min(double{kit.canvas->measure(said, weight, SIZE)} + 4,
                                std::max(60.0, room - cards_width))});
  // Starts at minus one gap because n pieces have only n - 1 gaps between them: two pieces 30 wide
  // give -8 + 38 + 38 = 68.
  double total = -GAP;
  for (const Piece& p : row) total += p.width + GAP;
  kit.box(x, Y, total + 24, 26, PLATE.alpha(0.92f), 13, PLATE_EDGE.alpha(0.7f), 2);
  const double dir = kit.lang.hebrew ? -1 : 1;
  // Starts at the edge where reading begins and walks along `dir`. For a total of 68 around x =
  // 500, English starts at 466 and goes right, Hebrew starts at 534 and goes left.
  double at = x - dir * total / 2;
  for (const Piece& p : row) {
    const double centre = at + dir * p.width / 2;
    if (p.card >= 0) {
      const auto label = rules::RANKS[static_cast<std::size_t>(rules::rank(p.card))];
      const int suit = rules::suit(p.card);
      // Only the order of the pieces follows the language; within a card the rank always stands to
      // the left of its suit.
      const double left = centre - p.width / 2;
      kit.txt(label, left, Y, SIZE, PAPER, 900, 200, 1);
      kit.icon(SUITS[static_cast<std::size_t>(suit)], left + p.width - SUIT / 2, Y, SUIT,
               suit == 1 || suit == 2 ? CORAL : PAPER);
    } else {
      kit.txt(said, centre, Y, SIZE, GOLD, 900, p.width);
    }
    at += dir * (p.width + GAP);
  }
}

// ---- Static table ----------------------------------------------------------------------

void Board::opponent(int i) const {
  const double x = seat_x(i);
  const auto& p = shown.players[static_cast<std::size_t>(i)];
  // The gold highlight needs the turn phase too, so no opponent is marked as active during a
  // jump-in window.
  const bool active = shown.phase == Phase::turn && shown.actor == i;
  kit.box(x, 64, 272, 60, PLATE, 30, active ? GOLD : PLATE_EDGE, 3);
  kit.medallion(i, x - 103, 64, 50);
  kit.txt(kit.lang.player(i), x - 23, 64, 28, active ? GOLD : PAPER, 900, 97);
  // A safe seat shows the check and banner in place of its card count, table cards and last move.
  if (list_has(shown.safe, i)) {
    kit.icon("check", x + 89, 64, 31, GREEN);
    kit.banner(kit.t("Safe", "ניצל"), x, 146, 172, GREEN);
  } else {
    for (int j = 0; j < 3; ++j) kit.back_card(x + 53 + 6 * j, 63, 23, (j - 1) * 0.16);
    kit.txt(p.count, x + 102, 64, 27, PAPER, 900);
    for (int j = 0; j < 3; ++j) {
      double cx = x + 78 * (j - 1);
      // A hidden place is drawn for any value but -1, since its back needs no id. The face-up card
      // below is drawn by id and so needs 0 or more.
      if (p.down[static_cast<std::size_t>(j)] != -1) kit.back_card(cx, 157, 68);
      int up = p.up[static_cast<std::size_t>(j)];
      if (up >= 0) kit.card(up, cx, 142, 68);
    }
    if (active) kit.icon("play", x - 157, 64, 25, GOLD);
    move_note(i);
  }
  // One touch area covers the plate and table cards and is registered for safe seats as well.
  kit.hit({Act::inspect, i}, x, 121, 291, 186);
}

void Board::piles() const {
  // Until the played cards land, the piles come from the view before the move; otherwise a card
  // would lie on the pile while still flying towards it. With reduced motion nothing flies, so the
  // new view is used at once.
  const bool in_flight =
      motion() > 0 && prior_view && !prefs().reduced && motion_time() < play_time();
  const SeatView& pv = in_flight ? *prior_view : shown;

  // Draw pile.
  const double dx = kit.mid - 242;
  if (pv.stock > 0) {
    // The stack thins as the stock runs down: 1 to 4 cards show one back, 12 show three, and 20 or
    // more show the maximum of five.
    int backs = std::min(5, 1 + pv.stock / 5);
    for (int k = 0; k < backs; ++k) kit.back_card(dx - 2 * k, 341 - 3 * k, 107);
  } else {
    outline(dx, 341, 108, 150, MUTED.alpha(0.35f));
  }
  kit.txt(count_text(kit.t("DRAW", "קופה"), static_cast<std::size_t>(pv.stock)), dx, 442, 24, MUTED,
          900);

  // Burned cards.
  const double bx = kit.mid + 242;
  kit.box(bx, 341, 107, 150, DARK.alpha(0.4f), 14, MUTED.alpha(0.25f), 2);
  kit.icon("10", bx, 341, 62, pv.burned.empty() ? COLD_FLAME : CORAL);
  kit.txt(count_text(kit.t("BURNED", "נשרפו"), pv.burned.size()), bx, 442, 24, MUTED, 900);

  // The pile: its top four cards, oldest first.
  if (pv.pile.empty()) {
    outline(kit.mid, 328, 128, 177, MUTED.alpha(0.35f));
    kit.icon("club", kit.mid, 328, 46, MUTED.alpha(0.22f));
  } else {
    std::size_t n = pv.pile.size();
    // Drawing the oldest first leaves the newest on top. For six cards the loop covers indexes 2
    // to 5. The n > 4 test matters because the subtraction is unsigned and would wrap for a small
    // pile.
    for (std::size_t i = n > 4 ? n - 4 : 0; i < n; ++i) {
      int id = pv.pile[i];
      // The tilt depends only on the id, so a card keeps its angle from frame to frame and matches
      // the angle at which flight() ends.
      kit.card(id, kit.mid, 328, 123, std::sin(1.6 * id) * 0.115);
    }
    int run = rules::run(pv.pile);
    if (run > 1) kit.banner("×" + std::to_string(run), kit.mid + 80, 269, 72, GOLD, 24);
  }
  kit.hit({Act::pile}, kit.mid, 324, 162, 194);
  // The target banner and its colour read `shown`, not `pv`, so they change with the new view even
  // while the piles still wait for the cards to land.
  const bool warm = shown.limit == -7 || shown.opening != 0;
  kit.banner(target_text(), kit.mid, 460, 280, warm ? GOLD : AQUA, 29);
  // With an opponent above the pile its count moves beside the pile, clear of that seat's
  // table cards and of its last move.
  const std::string count = count_text(kit.t("PILE", "ערימה"), pv.pile.size());
  // An even number of seats means an odd number of opponents, one of them in the middle above the
  // pile.
  if (shown.players.size() % 2 == 0)
    kit.txt(count, kit.mid - 76, 252, 20, MUTED, 700, 110, -1);
  else
    kit.txt(count, kit.mid, 220, 20, MUTED);
}

void Board::own_table() const {
  const auto& me = shown.players[0];
  // Table cards open for play only once the hand is empty.
  const bool allowed = is_turn() && me.hand.empty();
  kit.txt(kit.t("YOUR TABLE", "השולחן שלך"), 198, 527, 24, allowed ? GREEN : MUTED, 900);
  const bool bridging = can_bridge();
  const bool hints = prefs().hints;
  const int first_rank = chosen.empty() ? 0 : rules::rank(chosen.front());
  const bool from_down = source() == "down";
  for (int i = 0; i < 3; ++i) {
    const double cx = own_place_x(i);
    const int u = me.up[static_cast<std::size_t>(i)];
    const int d = me.down[static_cast<std::size_t>(i)];
    // A place is picked either as the chosen slot or because its face-up card was added to the
    // bridge. Picked places are raised by 14 units.
    const bool picked = slot == i || (u >= 0 && list_has(bridge, u));
    const double y = picked ? 630 : 644;
    // While bridging, only face-up cards of the same rank as the first chosen hand card can join
    // the play; these also get the plus sign below.
    const bool eligible = bridging && u >= 0 && rules::rank(u) == first_rank;
    std::string_view style = "";
    // Picked wins over legal. A card that can join a bridge is highlighted even with hints
    // switched off, while the ordinary legal mark depends on that setting.
    if (picked)
      style = "selected";
    else if (eligible || (allowed && u >= 0 && hints && rules::legal(rules::rank(u), shown.limit)))
      style = "legal";
    // Drawn before the face-up card and 25 units lower, so its bottom edge stays visible under it.
    // Without a face-up card, a chosen place gets a gold frame instead.
    if (d != -1) kit.back_card(cx, y + 18, 90, 0, allowed && from_down);
    if (u >= 0)
      kit.card(u, cx, y - 7, 90, 0, style);
    else if (slot == i)
      kit.box(cx, y + 18, 93, 130, platform::TRANSPARENT, 14, GOLD, 4);
    // Empty places get no touch area.
    if (u >= 0 || d != -1) kit.hit({Act::table, i}, cx, y, 97, 168);
    if (eligible) kit.txt("+", cx, 737, 33, GREEN, 900);
  }
}

void Board::human_hand(const HandLayout& layout) const {
  const auto& me = shown.players[0];
  const int n = static_cast<int>(me.hand.size());
  if (layout.paged) {
    // Distance of the page buttons from the middle, which widens with the board: at a width of
    // 1280 it is 242.5 - 15 = 227.5.
    const double gap = (kit.w - 795) / 2 - 15;
    kit.button({Act::scroll, -1}, "", kit.mid - gap, 669, 60, 86,
               {.symbol = "back", .enabled = scroll > 0});
    // Enabled while cards remain past this page. With 20 cards and a capacity of 9, it is on at
    // scroll 9 (18 < 20) and off at scroll 18.
    kit.button({Act::scroll, 1}, "", kit.mid + gap, 669, 60, 86,
               {.symbol = "next", .enabled = scroll + layout.capacity < n});
    // Index of the last card shown, counted from 1 like the first: scroll 9 with 9 cards out of 20
    // reads 10 – 18 / 20.
    int last = scroll + static_cast<int>(layout.cards.size());
    kit.txt(
        std::to_string(scroll + 1) + " – " + std::to_string(last) + "   /   " + std::to_string(n),
        kit.mid, 795, 20, MUTED);
  }
  // An empty hand means either that the player is safe or that play has moved on to the table
  // cards; no card areas are registered in that case.
  if (layout.cards.empty()) {
    if (list_has(shown.safe, 0)) {
      kit.banner(kit.t("You're safe!", "ניצלת!"), kit.mid, 653, 323, GREEN, 36);
    } else {
      kit.icon("back", kit.mid - 148, 654, 44, AQUA);
      kit.txt(kit.t("Table cards", "קלפי השולחן"), kit.mid + 18, 652, 35, PAPER, 900);
    }
    return;
  }
  const bool jump = can_jump();
  const bool turn = is_turn();
  const bool hints = prefs().hints;
  const int first_rank = chosen.empty() ? 0 : rules::rank(chosen.front());
  for (const CardPlace& c : layout.cards) {
    std::string_view state = "";
    // The order of these tests sets the priority: selected, then usable in the jump-in window,
    // then the turn hints. Jump cards are marked even with hints off. Outside these cases the card
    // gets no mark.
    if (list_has(chosen, c.id))
      state = "selected";
    else if (jump && list_has(shown.window->cards, c.id))
      state = "legal";
    else if (turn && hints) {
      // Among playable cards, those sharing the first chosen card's rank are marked as a pair,
      // which points out what can be added to the selection.
      if (!playable(shown, c.id))
        state = "locked";
      else if (!chosen.empty() && rules::rank(c.id) == first_rank)
        state = "pair";
      else
        state = "legal";
    }
    // Dragged cards are left to drag_overlay(), so they do not appear twice, but their touch area
    // stays registered here.
    if (!list_has(swipe.ids, c.id)) kit.card(c.id, c.x, c.y, 143, c.angle, state);
    kit.hit({Act::card, c.id}, c.x, c.y, 148, 205);
  }
}

// ---- Turn controls and banners ----------------------------------------------------------

void Board::play_actions() const {
  const double x = kit.w - 190;
  const bool turn = is_turn();
  const bool jump = can_jump();
  const std::string_view src = source();
  // Cards from the hand and face-up cards added from the table count together, as one play.
  const int count = static_cast<int>(chosen.size() + bridge.size());
  const auto& me = shown.players[0];

  std::string label = kit.t("Play", "שחק");
  std::string hint;
  Color color = GREEN;
  // On a turn, either a chosen table place or at least one selected card is enough. A jump-in
  // enables the button separately further down.
  bool play_enabled = turn && (slot >= 0 || count > 0);
  // Taking the pile is offered only while playing from the hand, and never for an empty pile.
  const bool take_enabled = turn && src == "hand" && !shown.pile.empty();
  const bool blocked = hand_blocked();

  if (turn) {
    hint = kit.t("Your turn", "התור שלך");
    if (prefs().hints && chosen.empty() && src == "hand")
      hint += kit.t("  •  Swipe up or tap", "  •  מחליקים למעלה או מקישים");
    // These hints are ranked: adding table cards comes before having no play, and both come before
    // the prompts for hidden or face-up cards.
    bool matches = false;
    if (can_bridge()) matches = !rules::matching(me.up, rules::rank(chosen.front())).empty();
    if (matches) {
      hint = kit.t("Add matching table cards", "אפשר לצרף קלפים זהים מהשולחן");
    } else if (blocked) {
      hint = kit.t("No play • Take the pile", "אין מהלך • קח את הערימה");
    } else if (src == "down") {
      hint = kit.t("Choose a hidden card", "בחירת קלף הפוך");
      label = kit.t("Flip", "הפוך קלף");
    } else if (src == "up") {
      hint = kit.t("Choose a face-up card", "בחירת קלף גלוי");
      // Only a chosen place has a card to judge. If it is too low or otherwise illegal against the
      // limit, the button stays enabled but its label and colour announce that the pile will be
      // taken.
      int u = slot >= 0 ? me.up[static_cast<std::size_t>(slot)] : -1;
      if (u >= 0 && !rules::legal(rules::rank(u), shown.limit)) {
        hint = kit.t("This picks up the pile", "הקלף הזה מחייב לקיחת ערימה");
        label = kit.t("Take all", "לקחת הכל");
        color = CORAL;
      }
    }
    // Runs last, so any selected cards replace the labels set above with their number.
    if (count > 0) label = kit.t("Play ", "שחק ") + std::to_string(count);
  } else if (shown.phase == Phase::turn && shown.actor > 0) {
    hint = kit.lang.player(shown.actor) + kit.t("'s turn", " בתור");
  } else if (shown.phase == Phase::interrupt && motion() <= 0 && shown.window &&
             shown.window->type != WindowType::resolving) {
    const auto& win = *shown.window;
    hint = win.submitted ? kit.t("Jump queued", "ההתפרצות נרשמה")
                         : kit.t("Jump-in window", "זמן להתפרצות");
    if (jump) {
      // With nothing chosen, or in a `complete` window, the jump uses all of the window's cards;
      // otherwise it uses the selection. For two window cards, no choice gives ×2, while one
      // chosen card shows no number.
      std::size_t amount =
          chosen.empty() || win.type == WindowType::complete ? win.cards.size() : chosen.size();
      label = kit.t("Jump in!", "התפרצות!");
      if (amount > 1) label += " ×" + std::to_string(amount);
      play_enabled = true;
      color = GOLD;
      if (win.type == WindowType::fresh)
        hint = kit.t("Lead with 4", "פתיחה עם 4");
      else if (win.type == WindowType::drawn)
        hint = kit.t("Add your draw", "הוספת הקלף שנשלף");
      else if (win.type == WindowType::complete)
        hint = kit.t("Complete four", "השלמה לרביעייה");
    }
  }
  if (!hint.empty()) kit.txt(hint, kit.mid, 516, 32, turn ? GREEN : jump ? GOLD : PAPER, 900, 625);
  kit.button(
      {Act::play}, label, x, 712, 284, 86,
      {.color = color, .symbol = jump ? "bolt" : "play", .enabled = play_enabled, .size = 35});
  kit.button(
      {Act::take}, kit.t("Take pile", "קח ערימה"), x, 604, 284, 76,
      {.color = blocked ? GOLD : BLUE, .symbol = "take", .enabled = take_enabled, .size = 30});
}

// The feedback is hidden during a drag, whose own prompt can occupy the same side of the board.
// The toast is not held back by a drag.
void Board::banners() const {
  if (feedback_time > 0 && !feedback.empty() && !swipe.active())
    kit.banner(feedback, kit.w - 212, 341, 330, PAPER, 24);
  if (state_.toast_time > 0) kit.banner(state_.toast, kit.mid, 514, 658, GOLD, 25);
}

// Needs a view with at least one player, since the table and hand methods read seat 0 directly.
// Calls before end_layer() make up the still layer; movement() comes last, so flying cards pass
// over everything else drawn here. The drag overlay is not part of this pass and is drawn by a
// separate call.
void Board::board(const HandLayout& hand) const {
  top_buttons(kit);
  for (int i = 1; i < static_cast<int>(shown.players.size()); ++i) opponent(i);
  piles();
  own_table();
  human_hand(hand);
  play_actions();
  banners();
  kit.canvas->end_layer();  // only the window's clock and the move's animation change every frame
  jump_clock();
  movement();
}

// Shown only once the move's animation has ended, in an open window that is not resolving, and
// never on the player's own turn.
void Board::jump_clock() const {
  // The jump-in window's time bar, under the hint; clear of everything drawn after it.
  if (is_turn() || shown.phase != Phase::interrupt || motion() > 0 || !shown.window ||
      shown.window->type == WindowType::resolving)
    return;
  kit.box(kit.mid, 550, 370, 8, INK, 4);
  // Share of the window's time still left, kept within 0 and 1. A window without a positive length
  // counts as run out instead of dividing by zero.
  double frac = shown.ms > 0 ? std::clamp(remaining() / shown.ms, 0.0, 1.0) : 0.0;
  // Boxes are placed by their centre, so the centre moves as the bar shrinks to keep its left end
  // fixed at mid - 185. At half time it is 185 wide around mid - 92.5.
  if (frac > 0) kit.box(kit.mid - 185 + 185 * frac, 550, 370 * frac, 8, GOLD, 4);
}

}  // namespace presentation
