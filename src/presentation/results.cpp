// The result screen: drifting sparkles, the big symbol and title, the finishing order, the
// note line and the way on.
#include "presentation/results.hpp"

#include <algorithm>
#include <cmath>

namespace presentation {

std::vector<int> finishing_order(const game_core::SeatView& view) {
  const int n = static_cast<int>(view.players.size());
  std::vector<int> order;
  auto add = [&](int s) {
    if (s >= 0 && s < n && std::find(order.begin(), order.end(), s) == order.end())
      order.push_back(s);
  };
  for (int s : view.safe) add(s);
  add(view.loser);
  for (int s = 0; s < n; ++s) add(s);
  return order;
}

namespace {

// A fixed scatter: the same sparkles every pass, so the drift is the only motion.
double scatter(int i, int salt) {
  std::uint32_t x =
      static_cast<std::uint32_t>(i) * 2654435761u + static_cast<std::uint32_t>(salt) * 40503u;
  x ^= x >> 15;
  x *= 2246822519u;
  x ^= x >> 13;
  return (x % 10000) / 10000.0;
}

// Sparkles and stars falling past both sides of the central column (still with reduced
// motion).
void falling_sparkles(Paint& kit, double time, bool reduced) {
  const double column = 380;  // half width kept clear around the middle
  const double side_width = std::max(40.0, kit.w / 2 - column - 20);
  const double fall = reduced ? 0 : 46 * time;
  static constexpr Color TINTS[4] = {GOLD, AQUA, PAPER, PURPLE};
  for (int i = 0; i < 61; ++i) {
    const bool left = i % 2 == 0;
    const double x0 = 10 + scatter(i, 1) * side_width;
    const double x = left ? x0 : kit.w - x0;
    const double span = 810 + 80;
    const double y = std::fmod(scatter(i, 2) * span + fall, span) - 40;
    const double size = 12 + 20 * scatter(i, 3);
    const Color c = TINTS[i % 4].alpha(static_cast<float>(0.25 + 0.45 * scatter(i, 4)));
    kit.icon(i % 3 == 0 ? "star" : "spark", x, y, size, c, scatter(i, 5) * 3);
  }
}

// One row per seat in the order they finished, the player's edged in the title's colour.
void finishing_rows(Paint& kit, const game_core::SeatView& v, const std::vector<int>& order,
                    Color title_color) {
  const int seats = static_cast<int>(order.size());
  const double side = kit.lang.hebrew ? -1 : 1;
  const Color muted_edge = platform::hex(0x3b4f86);
  for (int p = 0; p < seats; ++p) {
    const int s = order[static_cast<std::size_t>(p)];
    const double y = 295 + 75 * p + 34 * (4 - seats);
    const bool me = s == 0;
    kit.box(kit.mid, y, 640, 64,
            {.fill = platform::hex(0x101a3c, 0.92f),
             .radius = 22,
             .edge = me ? title_color : muted_edge,
             .border = me ? 3.0 : 2.0,
             .shadow = 8});
    kit.txt(p + 1, kit.mid - side * 286, y, 30, {.color = me ? title_color : MUTED, .weight = 900});
    kit.medallion(s, kit.mid - side * 226, y, 44);
    kit.txt(kit.lang.player(s), kit.mid - side * 190, y, 29,
            {.weight = 900, .limit = 260, .align = side});
    const bool lost = s == v.loser;
    const bool listed_safe = std::find(v.safe.begin(), v.safe.end(), s) != v.safe.end();
    if (lost)
      kit.txt(kit.t("Last", "אחרון"), kit.mid + side * 290, y, 27,
              {.color = CORAL, .weight = 900, .limit = 200, .align = -side});
    else if (listed_safe)
      kit.txt(kit.t("Safe", "ניצל"), kit.mid + side * 290, y, 27,
              {.color = GREEN, .weight = 900, .limit = 200, .align = -side});
  }
}

// The line under the rows and the two buttons: the statistics and Rematch after a local
// match, the ranking and the Leaderboard after an online one.
void result_footer(Paint& kit, const ResultView& r) {
  const double note_y = 652;
  if (!r.online) {
    const persistence::Stats& st = r.stats;
    std::string note =
        kit.t("Safe rate  %d%%    •    Streak  %d", "אחוז הצלחה  %d%%    •    רצף  %d");
    auto put = [&note](std::int64_t n) {
      auto at = note.find("%d");
      if (at != std::string::npos) note.replace(at, 2, std::to_string(n));
    };
    put(st[3]);
    put(st[4]);
    auto pct = note.find("%%");
    if (pct != std::string::npos) note.replace(pct, 2, "%");
    kit.txt(note, kit.mid, note_y, 28);
    kit.button({Act::home}, kit.t("Home", "מסך הבית"), kit.mid - 195, 738, 350, 84,
               {.symbol = "home"});
    kit.button({Act::rematch}, kit.t("Rematch", "משחק חוזר"), kit.mid + 195, 738, 350, 84,
               {.color = GOLD, .symbol = "2"});
    return;
  }
  std::string note = r.online->ranked ? kit.t("Ranked • Score saved", "מדורג • התוצאה נשמרה")
                                      : kit.t("Unranked match", "משחק ללא דירוג");
  if (!r.online->reason.empty())
    note += "   •   " + (r.online->reason == "timeout" ? kit.t("Time expired", "הזמן נגמר")
                                                       : kit.t("Player forfeited", "שחקן פרש"));
  kit.txt(note, kit.mid, note_y, 28, {.color = AQUA});
  kit.button({Act::home}, kit.t("Home", "מסך הבית"), kit.mid - 195, 738, 350, 84,
             {.symbol = "home"});
  kit.button({Act::leaders}, kit.t("Leaderboard", "טבלת מובילים"), kit.mid + 195, 738, 350, 84,
             {.color = GOLD, .symbol = "crown"});
}

}  // namespace

void results_screen(Paint& kit, const ResultView& r) {
  static const game_core::SeatView NONE;
  const game_core::SeatView& v = r.view ? *r.view : NONE;
  const bool safe = v.loser != 0;
  const Color title_color = safe ? GOLD : CORAL;

  kit.icon(safe ? "crown" : "10", kit.mid, 88, 96, title_color);
  std::string title;
  if (safe)
    title = kit.t("You're safe!", "ניצלת!");
  else if (r.gentle)
    title = kit.t("Vantrel", "נשארת אחרון");
  else
    title = kit.t("You're the Brackwit!", "נשארת הBrackwit!");
  kit.txt(title, kit.mid, 182, 66, {.color = title_color, .weight = 900});

  const std::vector<int> order = r.view ? finishing_order(*r.view) : std::vector<int>{};
  finishing_rows(kit, v, order, title_color);
  result_footer(kit, r);

  // All of the above stays still and forms the frame's still layer; the sparkles fall over it,
  // clear of the central column.
  kit.canvas->end_layer();
  falling_sparkles(kit, r.time, r.reduced);
}

}  // namespace presentation
