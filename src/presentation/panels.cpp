// The panels over a match: pause (local and online forms), the three confirmations and the
// inspection of a seat's table cards or of the pile.
#include <algorithm>

#include "online/remote.hpp"
#include "presentation/menus.hpp"

namespace presentation {

void Menus::pause_panel() {
  if (!remote()) {
    panel(t("Paused", "הפסקה"), 707, 689);
    struct Row {
      Act act;
      std::string_view en, he, symbol;
      Color color;
    };
    static constexpr Row ROWS[4] = {
        {Act::close, "Resume", "המשך משחק", "play", GREEN},
        {Act::settings, "Settings", "הגדרות", "gear", BLUE},
        {Act::restart, "Restart", "התחלה מחדש", "2", BLUE},
        {Act::leave, "Save & Exit", "שמירה ויציאה", "home", BLUE},
    };
    for (int i = 0; i < 4; ++i)
      button({ROWS[i].act}, t(ROWS[i].en, ROWS[i].he), mid, 262 + 100 * i, 503, 82,
             {.color = ROWS[i].color, .symbol = ROWS[i].symbol});
    txt(t("Your match will be saved on this device.", "המשחק יישמר במכשיר הזה."), mid, 660, 24,
        MUTED, 500, 620);
    return;
  }
  panel(t("Online match", "משחק ברשת"), 727, 620);
  button({Act::close}, t("Resume", "חזרה למשחק"), mid, 290, 505, 84,
         {.color = GREEN, .symbol = "play"});
  button({Act::settings}, t("Settings", "הגדרות"), mid, 392, 505, 84, {.symbol = "gear"});
  // Leaving without forfeiting is offered once nothing is at stake or the match cannot be
  // reached any more.
  const std::string error = net ? net->error() : "";
  const bool safe = has_view && list_has(shown.safe, 0);
  if (safe || error == "network" || error == "server" || error == "login")
    button({Act::home}, t("Home", "מסך הבית"), mid, 494, 505, 84, {.symbol = "home"});
  else
    button({Act::forfeit}, t("Forfeit", "פרישה"), mid, 494, 505, 84,
           {.color = CORAL, .symbol = "close"});
  txt(t("The match clock keeps running.", "שעון המשחק ממשיך לפעול."), mid, 600, 24, MUTED, 500,
      640);
}

void Menus::confirm_panel() {
  const bool leave = modal == "leave";
  panel(leave ? t("Save and exit?", "לשמור ולצאת?") : t("Replace match?", "להחליף משחק?"), 888, 433,
        false);
  txt(leave ? t("Resume from the home screen at any time.", "אפשר להמשיך בכל עת ממסך הבית.")
            : t("Your current match will be discarded without a loss.",
                "המשחק הנוכחי יימחק בלי להיחשב כהפסד."),
      mid, 392, 29, PAPER, 500, 800);
  button({Act::cancel}, t("Cancel", "ביטול"), mid - 200, 516, 340, 84, {});
  button({Act::accept}, leave ? t("Save & Exit", "שמירה ויציאה") : t("New Game", "משחק חדש"),
         mid + 200, 516, 340, 84, {.color = GOLD});
}

void Menus::inspection() {
  const bool seat =
      inspect_seat >= 0 && has_view && inspect_seat < static_cast<int>(shown.players.size());
  panel(inspect_seat >= 0 ? lang.player(inspect_seat) : t("Pile", "ערימה"), 955, 555);
  // A seat the view does not have (an action id from outside) shows an empty panel.
  if (!has_view || (inspect_seat >= 0 && !seat)) return;
  const double y = 398;
  if (seat) {
    const auto& p = shown.players[static_cast<std::size_t>(inspect_seat)];
    const double b = 185;
    for (int i = 0; i < 3; ++i) {
      const double x = mid + (b + 24) * (i - 1);
      const int up = p.up[static_cast<std::size_t>(i)];
      const int down = p.down[static_cast<std::size_t>(i)];
      if (up >= 0)
        card(up, x, y, b);
      else if (down >= 0)
        card(down, x, y, b);  // a card the viewer may see (only in the viewer's own records)
      else if (down == -2)
        back_card(x, y, b);
      // An empty slot is left as a gap.
    }
    txt(t("In hand  ", "ביד  ") + std::to_string(p.count), mid, 590, 30, AQUA, 900);
    return;
  }
  const auto& pile = shown.pile;
  const std::size_t n = std::min<std::size_t>(pile.size(), 5);
  const double b = n <= 3 ? 185 : 148;
  for (std::size_t k = 0; k < n; ++k) {
    const int c = pile[pile.size() - n + k];
    card(c, mid + (b + 24) * (static_cast<double>(k) - (static_cast<double>(n) - 1) / 2), y, b);
  }
  txt(target_text(), mid, 590, 30, AQUA, 900, 860);
}

}  // namespace presentation
