// The result screen: drifting sparkles, the big symbol and title, the finishing order, the
// note line and the way on.
#include "presentation/results.hpp"

#include <algorithm>
#include <cmath>

#include "online/remote.hpp"
#include "presentation/menus.hpp"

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

}  // namespace

void Menus::results() {
  const bool safe = shown.loser != 0;
  const Color title_color = safe ? GOLD : CORAL;
  const bool reduced = setting("reduced");

  // 61 sparkles and stars falling past both sides of the central column.
  const double column = 380;  // half width kept clear around mid
  const double side_width = std::max(40.0, w / 2 - column - 20);
  const double fall = reduced ? 0 : 46 * time;
  static constexpr Color TINTS[4] = {GOLD, AQUA, PAPER, PURPLE};
  for (int i = 0; i < 61; ++i) {
    const bool left = i % 2 == 0;
    const double x0 = 10 + scatter(i, 1) * side_width;
    const double x = left ? x0 : w - x0;
    const double span = 810 + 80;
    const double y = std::fmod(scatter(i, 2) * span + fall, span) - 40;
    const double size = 12 + 20 * scatter(i, 3);
    const Color c = TINTS[i % 4].alpha(static_cast<float>(0.25 + 0.45 * scatter(i, 4)));
    icon(i % 3 == 0 ? "star" : "spark", x, y, size, c, scatter(i, 5) * 3);
  }

  icon(safe ? "crown" : "10", mid, 88, 96, title_color);
  std::string title;
  if (safe)
    title = t("You're safe!", "ניצלת!");
  else if (setting("gentle"))
    title = t("Vantrel", "נשארת אחרון");
  else
    title = t("You're the Brackwit!", "נשארת הBrackwit!");
  txt(title, mid, 182, 66, title_color, 900, 900);

  const std::vector<int> order = has_view ? finishing_order(shown) : std::vector<int>{};
  const int seats = static_cast<int>(order.size());
  const double side = lang.hebrew ? -1 : 1;
  const Color muted_edge = platform::hex(0x3b4f86);
  for (int p = 0; p < seats; ++p) {
    const int s = order[static_cast<std::size_t>(p)];
    const double y = 295 + 75 * p + 34 * (4 - seats);
    const bool me = s == 0;
    box(mid, y, 640, 64, platform::hex(0x101a3c, 0.92f), 22, me ? title_color : muted_edge,
        me ? 3 : 2, 8);
    txt(p + 1, mid - side * 286, y, 30, me ? title_color : MUTED, 900);
    medallion(s, mid - side * 226, y, 44);
    txt(lang.player(s), mid - side * 190, y, 29, PAPER, 900, 260, side);
    const bool lost = s == shown.loser;
    const bool listed_safe = std::find(shown.safe.begin(), shown.safe.end(), s) != shown.safe.end();
    if (lost)
      txt(t("Last", "אחרון"), mid + side * 290, y, 27, CORAL, 900, 200, -side);
    else if (listed_safe)
      txt(t("Safe", "ניצל"), mid + side * 290, y, 27, GREEN, 900, 200, -side);
  }

  const double note_y = 652;
  // An online match's session is always the Remote the online panels made.
  const auto* online = remote() ? static_cast<const online::Remote*>(session.get()) : nullptr;
  if (!online) {
    const persistence::Stats st = storage ? storage->stats() : persistence::Stats{};
    std::string note = t("Safe rate  %d%%    •    Streak  %d", "אחוז הצלחה  %d%%    •    רצף  %d");
    auto put = [&note](std::int64_t n) {
      auto at = note.find("%d");
      if (at != std::string::npos) note.replace(at, 2, std::to_string(n));
    };
    put(st[3]);
    put(st[4]);
    auto pct = note.find("%%");
    if (pct != std::string::npos) note.replace(pct, 2, "%");
    txt(note, mid, note_y, 28, PAPER, 700, 900);
    button({Act::home}, t("Home", "מסך הבית"), mid - 195, 738, 350, 84, {.symbol = "home"});
    button({Act::rematch}, t("Rematch", "משחק חוזר"), mid + 195, 738, 350, 84,
           {.color = GOLD, .symbol = "2"});
    return;
  }
  std::string note = online->ranked ? t("Ranked • Score saved", "מדורג • התוצאה נשמרה")
                                    : t("Unranked match", "משחק ללא דירוג");
  if (!online->reason.empty())
    note += "   •   " + (online->reason == "timeout" ? t("Time expired", "הזמן נגמר")
                                                     : t("Player forfeited", "שחקן פרש"));
  txt(note, mid, note_y, 28, AQUA, 700, 900);
  button({Act::home}, t("Home", "מסך הבית"), mid - 195, 738, 350, 84, {.symbol = "home"});
  button({Act::leaders}, t("Leaderboard", "טבלת מובילים"), mid + 195, 738, 350, 84,
         {.color = GOLD, .symbol = "crown"});
}

}  // namespace presentation
