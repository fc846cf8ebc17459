#include "presentation/menus.hpp"

#include <cmath>

namespace presentation {

namespace {
constexpr Color PANEL_FILL = platform::hex(0x14204a);
constexpr Color PANEL_EDGE = platform::hex(0x4a66a8);
constexpr Color DIM = platform::hex(0x050818, 0.78f);
}  // namespace

bool Menus::has_saved_match() const {
  if (!storage) return false;
  const value::Value* state = storage->snapshot.find("state");
  if (!state || !state->is_map()) return false;
  const std::string* phase = state->get_string("phase");
  return phase && *phase != "finished";
}

void Menus::panel(std::string_view title, double width, double height, bool close) {
  hits.clear();
  // The dim reaches beyond the board's edges into the bands of odd window shapes.
  box(mid, 405, w + 4000, 810 + 4000, DIM, 0);
  const double top = 405 - height / 2;
  box(mid, 405, width, height, PANEL_FILL, 34, PANEL_EDGE, 3, 30);
  txt(title, mid, top + 66, 49, PAPER, 900, width - 210);
  if (close) {
    const double dx = width / 2 - 64;
    small_button("close", "close", lang.hebrew ? mid - dx : mid + dx, top + 58);
  }
  box(mid, top + 123, width - 84, 2, PAPER.alpha(0.12f), 1);
}

void Menus::modal_panel() {
  struct Title {
    std::string_view id, en, he;
  };
  static constexpr Title TITLES[] = {
      {"pause", "Paused", "הפסקה"},
      {"options", "Match Options", "אפשרויות משחק"},
      {"settings", "Settings", "הגדרות"},
      {"stats", "Your Stats", "סטטיסטיקה"},
      {"help", "How to Play", "איך משחקים"},
      {"replace", "Start a new match?", "להתחיל משחק חדש?"},
      {"restart", "Restart the match?", "להתחיל מחדש?"},
      {"leave", "Save and exit?", "לשמור ולצאת?"},
      {"inspect", "Table cards", "קלפי השולחן"},
      {"account", "Account", "חשבון"},
      {"online", "Play Online", "משחק ברשת"},
      {"leaders", "Leaderboard", "טבלת מובילים"},
      {"forfeit", "Forfeit?", "לוותר?"},
  };
  for (const Title& t_ : TITLES) {
    if (t_.id == modal) {
      panel(t(t_.en, t_.he));
      return;
    }
  }
  panel(modal);
}

void Menus::home() {
  const double d = setting("reduced") ? 0 : 6 * std::sin(1.8 * time);
  const bool he = lang.hebrew;
  // Faint suits around the logo and beside the buttons.
  static constexpr std::string_view SUIT_ICONS[4] = {"spade", "heart", "diamond", "club"};
  const Color tints[4] = {AQUA, CORAL, GOLD, PURPLE};
  for (int i = 0; i < 8; ++i) {
    double a = i * 0.785 + 0.3;
    icon(SUIT_ICONS[i % 4], mid - 319 + std::cos(a) * 330, 325 + std::sin(a) * 290, 34 + (i % 3) * 8,
         tints[i % 4].alpha(0.16f));
  }
  for (int i = 0; i < 5; ++i)
    icon("spark", mid - 319 + (i - 2) * 140, 70 + (i % 2) * 40, 22 + d, GOLD.alpha(0.5f));

  // The logo (the title picture arrives with the home screen's artwork; a drawn plate stands in).
  const double size = he ? 490 : 552;
  const double ly = 325 + d - (he ? 30 : 0);
  box(mid - 319, ly + 16, size * 0.8, size * 0.5, DARK.alpha(0.6f), 40);
  box(mid - 319, ly, size * 0.8, size * 0.5, INK, 40, GOLD, 4, 12);
  txt("VANTREL", mid - 319, ly - 20, 96, GOLD, 900, size * 0.7);
  back_card(mid - 319 - 60, ly + 70, 60, -0.2);
  card(48, mid - 319 + 60, ly + 70, 60, 0.2);
  if (he) txt("Brackwit • Vantrel", mid - 319, ly + size / 2 + 10, 35, GOLD);

  const bool google = net && net->google();
  button("account", google ? (net->alias()) : t("Sign in with Google", "כניסה עם Google"),
         mid - 319, 668, 476, 80, PAPER, google ? "check" : "");

  const double bx = mid + 355;
  double y = 150;
  const bool resume = has_saved_match();
  if (resume) {
    button("resume", t("Resume", "המשך משחק"), bx, y, 510, 84, GREEN, "play");
    y += 50;
  }
  struct Row {
    std::string_view id, en, he, symbol;
    Color color;
  };
  const Row rows[] = {
      {"quick", google ? "Quick Play" : "Play as Guest", google ? "משחק מהיר" : "משחק כאורח",
       "play", GOLD},
      {"online", "Play Online", "משחק ברשת", "globe", GREEN},
      {"leaders", "Leaderboard", "טבלת מובילים", "crown", AQUA},
      {"options", "Match Options", "אפשרויות משחק", "sliders", BLUE},
      {"help", "How to Play", "איך משחקים", "book", BLUE},
  };
  for (const Row& r : rows) {
    y += 92;
    button(r.id, t(r.en, r.he), bx, y, 510, 80, r.color, r.symbol);
  }
  y += 96;
  button("stats", "", bx - 170, y, 150, 76, BLUE, "stats");
  button("language", t("עברית", "English"), bx, y, 170, 76, BLUE, "globe", true, 26);
  button("settings", "", bx + 170, y, 150, 76, BLUE, "gear");

  if (storage) {
    if (storage->is_invalid("match"))
      banner(t("Save damaged • Quick Play starts a new game",
               "השמירה פגומה • משחק מהיר יתחיל משחק חדש"),
             mid, 760, 758, CORAL, 23);
    else if (storage->invalid.size() > 0)
      banner(t("Local data could not be read", "לא ניתן לקרוא נתונים מקומיים"), mid, 760, 600,
             CORAL);
  }
}

}  // namespace presentation
