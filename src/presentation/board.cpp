#include "presentation/board.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "online/remote.hpp"
#include "rules/v1.hpp"
#include "timing/timing.hpp"

namespace presentation {

using game_core::Event;
using game_core::EventType;
using game_core::Phase;
using game_core::SeatView;
using game_core::WindowType;
using game_core::Zone;

namespace {

constexpr double PI = std::numbers::pi;
constexpr Color PLATE = platform::hex(0x152644);
constexpr Color PLATE_EDGE = platform::hex(0x425e84);
constexpr Color COLD_FLAME = platform::hex(0x587c90);

double lerp(double a, double b, double u) { return a + (b - a) * u; }
Vec2 lerp(Vec2 a, Vec2 b, double u) { return {lerp(a.x, b.x, u), lerp(a.y, b.y, u)}; }

std::string count_text(std::string_view label, std::size_t n) {
  return std::string(label) + "  " + std::to_string(n);
}

}  // namespace

Board::Board(platform::Canvas* c) : kit(c) {}

void Board::show_view(const SeatView& view) {
  shown = view;
  has_view = true;
}

void Board::forget_view() {
  shown = SeatView{};
  has_view = false;
}

const persistence::Settings& Board::prefs() const {
  return storage ? storage->settings : persistence::DEFAULT;
}

bool Board::remote() const { return session && !session->local(); }

bool Board::pending() const { return remote() && net && net->pending(); }
double Board::motion() const { return session ? session->motion : 0.0; }
double Board::duration() const { return session ? session->duration : 0.0; }
double Board::remaining() const { return session ? session->remaining : 0.0; }
const game_core::Events* Board::events() const { return session ? &session->events : nullptr; }

bool Board::is_turn() const {
  return has_view && presentation::is_turn(shown, motion(), pending());
}
bool Board::can_jump() const {
  return has_view && presentation::can_jump(shown, motion(), pending());
}
bool Board::can_bridge() const {
  return has_view && presentation::can_bridge(shown, motion(), pending(), chosen);
}
bool Board::hand_blocked() const {
  return has_view && presentation::hand_blocked(shown, motion(), pending());
}
std::string Board::target_text() const { return presentation::target_text(shown, kit.lang); }
std::string_view Board::source() const { return own_source(shown); }

double Board::seat_x(int i) const {
  return presentation::seat_x(i, static_cast<int>(shown.players.size()), kit.w);
}

double Board::rise(int id) const {
  if (!list_has(chosen, id)) return 0;
  if (id == last_lift && lift_time > 0 && !prefs().reduced) {
    double f = lift_time / 0.11;
    return 20 * (1 - f * f);
  }
  return 20;
}

HandLayout Board::hand_layout() {
  std::vector<int> hand;
  if (!shown.players.empty())
    for (int c : shown.players[0].hand) hand.push_back(c);
  return presentation::hand_layout(std::move(hand), kit.w, scroll,
                                   [this](int id) { return rise(id); });
}

double Board::motion_time() const {
  return timing::unscaled(duration() - motion(), {prefs().fast, prefs().reduced});
}

double Board::play_time() const {
  const game_core::Events* ev = events();
  return ev ? timing::impact_seconds(*ev) : 0;
}

void Board::outline(double x, double y, double b, double h, Color edge, double r,
                    double thickness) {
  kit.box(x, y, b, h, DARK.alpha(0.18f), r, edge, thickness);
}

// ---- Opponents' last moves ----------------------------------------------------------------

void Board::note_moves(const game_core::Events& events) {
  std::array<bool, 4> begun{};  // seats whose new move began in this list
  auto note = [&](int seat) -> MoveNote* {
    if (seat < 0 || seat >= static_cast<int>(move_notes.size())) return nullptr;
    auto& n = move_notes[static_cast<std::size_t>(seat)];
    if (!begun[static_cast<std::size_t>(seat)]) n = MoveNote{};
    begun[static_cast<std::size_t>(seat)] = true;
    return &n;
  };
  for (const Event& e : events) {
    switch (e.type) {
      case EventType::play:
        if (MoveNote* n = note(e.seat)) {
          for (int c : e.cards) n->cards.push_back(c);
          last_player = e.seat;
        }
        break;
      case EventType::take:
        if (MoveNote* n = note(e.seat)) n->took = e.count;
        break;
      case EventType::burn:
        if (MoveNote* n = note(e.seat)) n->burned = true;
        break;
      case EventType::skip:
        // Skips can come with a later command (a jump-in window closing after the eights).
        if (last_player >= 0 && last_player < static_cast<int>(move_notes.size()))
          move_notes[static_cast<std::size_t>(last_player)].skipped.push_back(e.seat);
        break;
      default:
        break;
    }
  }
}

void Board::forget_moves() {
  move_notes = {};
  last_player = -1;
}

void Board::move_note(int i) {
  const MoveNote& n = move_notes[static_cast<std::size_t>(i)];
  std::vector<std::string> words;
  if (n.took >= 0) words.push_back(kit.t("took ", "איסוף ") + std::to_string(n.took));
  if (n.burned) words.push_back(kit.t("burned", "שריפה"));
  for (int s : n.skipped)
    words.push_back(s == 0 ? kit.t("skipped you", "דילוג עליך")
                           : kit.t("skipped ", "דילוג על ") + kit.lang.player(s));
  if (n.cards.empty() && words.empty()) return;
  std::string said;
  for (const auto& word : words) said += (said.empty() ? "" : " • ") + word;

  // One row in reading order: each card as its rank and suit, then the words.
  // Between the seat's face-down cards (down to 205) and the top of the pile (235 at its
  // steepest tilt).
  constexpr double SIZE = 19, SUIT = 16, GAP = 8, Y = 222;
  const double x = seat_x(i);
  const int weight = kit.weight_key(900);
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
  if (!said.empty())
    row.push_back({-1, std::min(double{kit.canvas->measure(said, weight, SIZE)} + 4,
                                std::max(60.0, room - cards_width))});
  double total = -GAP;
  for (const Piece& p : row) total += p.width + GAP;
  kit.box(x, Y, total + 24, 26, PLATE.alpha(0.92f), 13, PLATE_EDGE.alpha(0.7f), 2);
  const double dir = kit.lang.hebrew ? -1 : 1;
  double at = x - dir * total / 2;
  for (const Piece& p : row) {
    const double centre = at + dir * p.width / 2;
    if (p.card >= 0) {
      const auto label = rules::RANKS[static_cast<std::size_t>(rules::rank(p.card))];
      const int suit = rules::suit(p.card);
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

void Board::top_buttons() {
  kit.small_button({Act::pause}, "pause", 78, 73);
  kit.small_button({Act::help}, "book", kit.w - 170, 73);
  kit.small_button({Act::settings}, "gear", kit.w - 78, 73);
}

void Board::opponent(int i) {
  const double x = seat_x(i);
  const auto& p = shown.players[static_cast<std::size_t>(i)];
  const bool active = shown.phase == Phase::turn && shown.actor == i;
  kit.box(x, 64, 272, 60, PLATE, 30, active ? GOLD : PLATE_EDGE, 3);
  kit.medallion(i, x - 103, 64, 50);
  kit.txt(kit.lang.player(i), x - 23, 64, 28, active ? GOLD : PAPER, 900, 97);
  if (list_has(shown.safe, i)) {
    kit.icon("check", x + 89, 64, 31, GREEN);
    kit.banner(kit.t("Safe", "ניצל"), x, 146, 172, GREEN);
  } else {
    for (int j = 0; j < 3; ++j) kit.back_card(x + 53 + 6 * j, 63, 23, (j - 1) * 0.16);
    kit.txt(p.count, x + 102, 64, 27, PAPER, 900);
    for (int j = 0; j < 3; ++j) {
      double cx = x + 78 * (j - 1);
      if (p.down[static_cast<std::size_t>(j)] != -1) kit.back_card(cx, 157, 68);
      int up = p.up[static_cast<std::size_t>(j)];
      if (up >= 0) kit.card(up, cx, 142, 68);
    }
    if (active) kit.icon("play", x - 157, 64, 25, GOLD);
    move_note(i);
  }
  kit.hit({Act::inspect, i}, x, 121, 291, 186);
}

void Board::piles() {
  const bool in_flight =
      motion() > 0 && prior_view && !prefs().reduced && motion_time() < play_time();
  const SeatView& pv = in_flight ? *prior_view : shown;

  // Draw pile.
  const double dx = kit.mid - 242;
  if (pv.stock > 0) {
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
    for (std::size_t i = n > 4 ? n - 4 : 0; i < n; ++i) {
      int id = pv.pile[i];
      kit.card(id, kit.mid, 328, 123, std::sin(1.6 * id) * 0.115);
    }
    int run = rules::run(pv.pile);
    if (run > 1) kit.banner("×" + std::to_string(run), kit.mid + 80, 269, 72, GOLD, 24);
  }
  kit.hit({Act::pile}, kit.mid, 324, 162, 194);
  const bool warm = shown.limit == -7 || shown.opening != 0;
  kit.banner(target_text(), kit.mid, 460, 280, warm ? GOLD : AQUA, 29);
  // With an opponent above the pile its count moves beside the pile, clear of that seat's
  // table cards and of its last move.
  const std::string count = count_text(kit.t("PILE", "ערימה"), pv.pile.size());
  if (shown.players.size() % 2 == 0)
    kit.txt(count, kit.mid - 76, 252, 20, MUTED, 700, 110, -1);
  else
    kit.txt(count, kit.mid, 220, 20, MUTED);
}

void Board::own_table() {
  const auto& me = shown.players[0];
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
    const bool picked = slot == i || (u >= 0 && list_has(bridge, u));
    const double y = picked ? 630 : 644;
    const bool eligible = bridging && u >= 0 && rules::rank(u) == first_rank;
    std::string_view style = "";
    if (picked)
      style = "selected";
    else if (eligible || (allowed && u >= 0 && hints && rules::legal(rules::rank(u), shown.limit)))
      style = "legal";
    if (d != -1) kit.back_card(cx, y + 18, 90, 0, allowed && from_down);
    if (u >= 0)
      kit.card(u, cx, y - 7, 90, 0, style);
    else if (slot == i)
      kit.box(cx, y + 18, 93, 130, platform::TRANSPARENT, 14, GOLD, 4);
    if (u >= 0 || d != -1) kit.hit({Act::table, i}, cx, y, 97, 168);
    if (eligible) kit.txt("+", cx, 737, 33, GREEN, 900);
  }
}

void Board::human_hand() {
  HandLayout layout = hand_layout();
  const auto& me = shown.players[0];
  const int n = static_cast<int>(me.hand.size());
  if (layout.paged) {
    const double gap = (kit.w - 795) / 2 - 15;
    kit.button({Act::scroll, -1}, "", kit.mid - gap, 669, 60, 86,
               {.symbol = "back", .enabled = scroll > 0});
    kit.button({Act::scroll, 1}, "", kit.mid + gap, 669, 60, 86,
               {.symbol = "next", .enabled = scroll + layout.capacity < n});
    int last = scroll + static_cast<int>(layout.cards.size());
    kit.txt(
        std::to_string(scroll + 1) + " – " + std::to_string(last) + "   /   " + std::to_string(n),
        kit.mid, 795, 20, MUTED);
  }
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
    if (list_has(chosen, c.id))
      state = "selected";
    else if (jump && list_has(shown.window->cards, c.id))
      state = "legal";
    else if (turn && hints) {
      if (!playable(shown, c.id))
        state = "locked";
      else if (!chosen.empty() && rules::rank(c.id) == first_rank)
        state = "pair";
      else
        state = "legal";
    }
    if (!list_has(swipe.ids, c.id)) kit.card(c.id, c.x, c.y, 143, c.angle, state);
    kit.hit({Act::card, c.id}, c.x, c.y, 148, 205);
  }
}

// ---- Turn controls and banners ----------------------------------------------------------

void Board::play_actions() {
  const double x = kit.w - 190;
  const bool turn = is_turn();
  const bool jump = can_jump();
  const std::string_view src = source();
  const int count = static_cast<int>(chosen.size() + bridge.size());
  const auto& me = shown.players[0];

  std::string label = kit.t("Play", "שחק");
  std::string hint;
  Color color = GREEN;
  bool play_enabled = turn && (slot >= 0 || count > 0);
  const bool take_enabled = turn && src == "hand" && !shown.pile.empty();
  const bool blocked = hand_blocked();

  if (turn) {
    hint = kit.t("Your turn", "התור שלך");
    if (prefs().hints && chosen.empty() && src == "hand")
      hint += kit.t("  •  Swipe up or tap", "  •  מחליקים למעלה או מקישים");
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
      int u = slot >= 0 ? me.up[static_cast<std::size_t>(slot)] : -1;
      if (u >= 0 && !rules::legal(rules::rank(u), shown.limit)) {
        hint = kit.t("This picks up the pile", "הקלף הזה מחייב לקיחת ערימה");
        label = kit.t("Take all", "לקחת הכל");
        color = CORAL;
      }
    }
    if (count > 0) label = kit.t("Play ", "שחק ") + std::to_string(count);
  } else if (shown.phase == Phase::turn && shown.actor > 0) {
    hint = kit.lang.player(shown.actor) + kit.t("'s turn", " בתור");
  } else if (shown.phase == Phase::interrupt && motion() <= 0 && shown.window &&
             shown.window->type != WindowType::resolving) {
    const auto& win = *shown.window;
    hint = win.submitted ? kit.t("Jump queued", "ההתפרצות נרשמה")
                         : kit.t("Jump-in window", "זמן להתפרצות");
    if (jump) {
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

void Board::banners() {
  if (feedback_time > 0 && !feedback.empty() && !swipe.active())
    kit.banner(feedback, kit.w - 212, 341, 330, PAPER, 24);
  if (toast_time > 0) kit.banner(toast, kit.mid, 514, 658, GOLD, 25);
}

void Board::board() {
  top_buttons();
  for (int i = 1; i < static_cast<int>(shown.players.size()); ++i) opponent(i);
  piles();
  own_table();
  human_hand();
  play_actions();
  banners();
  kit.canvas->end_layer();  // only the window's clock and the move's animation change every frame
  jump_clock();
  movement();
}

void Board::jump_clock() {
  // The jump-in window's time bar, under the hint; clear of everything drawn after it.
  if (is_turn() || shown.phase != Phase::interrupt || motion() > 0 || !shown.window ||
      shown.window->type == WindowType::resolving)
    return;
  kit.box(kit.mid, 550, 370, 8, INK, 4);
  double frac = shown.ms > 0 ? std::clamp(remaining() / shown.ms, 0.0, 1.0) : 0.0;
  if (frac > 0) kit.box(kit.mid - 185 + 185 * frac, 550, 370 * frac, 8, GOLD, 4);
}

// ---- Motion ------------------------------------------------------------------------------

void Board::flight(const Event& e, double elapsed, double impact, double k) {
  const int a = std::max(0, e.seat);
  const bool from_place = e.slot >= 0 && a == 0;
  const Vec2 origin = from_place ? Vec2{own_place_x(e.slot), 642}
                      : a == 0   ? Vec2{kit.mid, 660}
                                 : Vec2{seat_x(a), 138};
  const Vec2 dest = pile_center(kit.mid);
  const double u = impact > 0 ? std::min(1.0, elapsed / impact) : 1.0;
  const bool flips = e.source == Zone::down;
  const double arcu = std::sin(PI * u);
  if (u < 1) {
    const int n = static_cast<int>(e.cards.size());
    const double w0 = a == 0 && !from_place ? 143 : 106;
    for (int j = 0; j < n; ++j) {
      const int id = e.cards[static_cast<std::size_t>(j)];
      const double offset = j - (n - 1) / 2.0;
      auto rp = release_positions.find(id);
      const Vec2 start = rp != release_positions.end() ? rp->second : origin;
      const Vec2 end = dest + Vec2{4 * offset, 0};
      const double span = length(end - start);
      const double arc = arcu * std::min(57.0, 0.17 * span);
      Vec2 pos = lerp(start, end, 1 - std::pow(1 - u, 2.4));
      pos.y -= arc;
      const double twist = std::clamp(0.0007 * (end.x - start.x), -0.24, 0.24);
      const double angle = std::sin(1.6 * id) * 0.115 * u + (twist + 0.08 * offset) * arcu;
      if (!flips && span > 110) {
        Vec2 d = pos - start;
        double len = length(d);
        if (len > 1e-6) {
          d = {d.x / len, d.y / len};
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
    if (r == 2 || r == 3 || r == 7 || r == 8) {
      Color c = special_color(r).value_or(GOLD);
      kit.icon(std::to_string(r), kit.mid + 106, 341 - 62 * k, 56,
               c.alpha(static_cast<float>(1 - k)));
    }
  }
}

void Board::sparks(double f, bool burn) {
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

void Board::movement() {
  if (motion() <= 0 || prefs().reduced) return;
  const game_core::Events* ev = events();
  if (!ev) return;
  const double dur = duration();
  const double k = dur > 0 ? 1 - motion() / dur : 1;
  const double elapsed = motion_time();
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
          double u = std::clamp((elapsed - impact - 0.015 * i) / 0.28, 0.0, 1.0);
          if (u <= 0) continue;
          Vec2 p = lerp(dest, origin, u);
          kit.back_card(p.x + 15 * (i - 1), p.y, 95, 0.14 * (i - 1));
        }
        break;
      case EventType::draw:
        for (int i = 0; i < e.count; ++i) {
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
        if (e.type == EventType::burn) impact += timing::BURN;
        break;
      default:
        break;
    }
  }
}

void Board::drag_overlay() {
  if (!swipe.active()) return;
  const Vec2 current = swipe.center();
  const bool ready = swipe.target >= 0;
  if (!swipe.setup && swipe.settling <= 0 && swipe.allowed) {
    kit.box(kit.mid, 328, 156, 205, GREEN.alpha(0.08f), 22, ready ? GREEN : AQUA, 4);
    const double bx = current.x < kit.mid ? kit.w - 204 : 204;
    if (ready)
      kit.banner(kit.t("Release to play", "משחררים כדי לשחק"), bx, 328, 315, GREEN);
    else
      kit.banner(kit.t("Swipe up", "מחליקים למעלה"), bx, 328, 315, AQUA);
  }
  const int count = static_cast<int>(swipe.ids.size());
  const std::string_view state = !swipe.allowed ? "locked" : ready ? "legal" : "selected";
  for (int i = 0; i < count; ++i)
    kit.card(swipe.ids[static_cast<std::size_t>(i)], current.x + (i - (count - 1) / 2.0) * 36,
             current.y, 143, swipe.shown_angle(), state);
}

// ---- Set-up ------------------------------------------------------------------------------

void Board::deal_animation(double p, const std::vector<int>& hand) {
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
    if (std::find(placed.begin(), placed.end(), id) != placed.end()) continue;
    const double k = std::clamp((p - 0.36 - 0.073 * i) / 0.275, 0.0, 1.0);
    if (k <= 0) continue;
    const double px = kit.mid + (i - 2.5) * 171;
    const double x = lerp(kit.mid, px, 1 - (1 - k) * (1 - k));
    const double y = 566 - 42 * std::sin(PI * k);
    const double angle = (i - 2.5) * 0.09 * std::sin(PI * k);
    const double squeeze = std::max(0.03, std::abs(std::cos(PI * k)));
    if (std::cos(PI * k) > 0)
      kit.back_card(x, y, 142, angle, false, squeeze);
    else
      kit.card(id, x, y, 142, angle, "", squeeze);
  }
}

void Board::setup_screen() {
  top_buttons();
  const auto& me = shown.players[0];
  const int seats = static_cast<int>(shown.players.size());
  if (me.locked) {
    kit.txt(kit.t("Table ready", "השולחן מוכן"), kit.mid, 108, 56, GOLD);
    kit.txt(kit.t("Waiting for the other players…", "ממתינים לשחקנים האחרים…"), kit.mid, 193, 31,
            AQUA);
    for (int j = 0; j < 3; ++j)
      kit.card(me.up[static_cast<std::size_t>(j)], kit.mid + 193 * (j - 1), 384, 151);
    for (int i = 0; i < seats; ++i) {
      const double x = kit.mid + (i - (seats - 1) / 2.0) * 271;
      const bool locked = shown.players[static_cast<std::size_t>(i)].locked;
      const Color c = locked ? GREEN : MUTED;
      kit.icon(locked ? "check" : "spade", x, 593, 52, c);
      kit.txt(kit.lang.player(i), x, 656, 30, c, 700, 239);
    }
    return;
  }
  const bool holding = !chosen.empty();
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
    if (c >= 0) {
      if (!list_has(swipe.ids, c)) kit.card(c, x, 278, 133, 0, holding ? "pair" : "");
    } else {
      kit.box(x, 306, 64, 64, DARK.alpha(0.85f), 32);
      kit.txt(i + 1, x, 306, 34, GOLD, 900);
      if (holding) kit.box(x, 292, 145, 198, platform::TRANSPARENT, 16, AQUA, 3);
    }
    if (swipe.active() && swipe.setup && swipe.target == i)
      kit.box(x, 292, 155, 224, GREEN.alpha(0.12f), 18, GREEN, 4);
    kit.hit({Act::slot, i}, x, 292, 162, 218);
  }
  platform::Point line[2] = {{static_cast<float>(kit.mid - 507), 434},
                             {static_cast<float>(kit.mid + 507), 434}};
  kit.canvas->line(line, 2, PAPER.alpha(0.12f));

  std::vector<int> hand(me.hand.begin(), me.hand.end());
  std::sort(hand.begin(), hand.end());
  const game_core::Events* ev = events();
  const bool dealing = motion() > 0 && ev && !ev->empty() && (*ev)[0].type == EventType::deal;
  if (dealing) {
    const double dur = duration();
    deal_animation(dur > 0 ? 1 - motion() / dur : 1, hand);
  } else {
    for (int i = 0; i < static_cast<int>(hand.size()); ++i) {
      const int id = hand[static_cast<std::size_t>(i)];
      const double x = kit.mid + (i - 2.5) * 171;
      auto in_slot = std::find(placed.begin(), placed.end(), id);
      if (in_slot != placed.end()) {
        kit.box(x, 566, 141, 194, DARK.alpha(0.3f), 14, PAPER.alpha(0.15f), 2);
        kit.icon("check", x, 565, 40, GREEN.alpha(0.45f));
        kit.hit({Act::slot, static_cast<int>(in_slot - placed.begin())}, x, 566, 141, 194);
        continue;
      }
      if (!list_has(swipe.ids, id))
        kit.card(id, x, 566 - rise(id), 142, 0, list_has(chosen, id) ? "selected" : "");
      kit.hit({Act::card, id}, x, 566 - rise(id), 155, 201);
    }
  }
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
