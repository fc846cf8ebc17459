#include "presentation/menus.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "platform/text.hpp"
#include "presentation/title_image.hpp"

namespace presentation {

bool Menus::has_saved_match() const {
  if (!storage) return false;
  const value::Value* state = storage->snapshot.find("state");
  if (!state || !state->is_map()) return false;
  const std::string* phase = state->get_string("phase");
  return phase && *phase != "finished";
}

// ---- Frame, rows and text -----------------------------------------------------------------

void Menus::panel(std::string_view title, double width, double height, bool close) {
  presentation::panel(*this, title, width, height, close);
}

void Menus::para(std::string_view text, double x, double y, double size, Color color, int weight,
                 double limit, double align) {
  presentation::para(*this, text, x, y, size, color, weight, limit, align);
}

// ---- Dispatch of the open panel ---------------------------------------------------------------

bool Menus::menu_panel() {
  if (modal == "options")
    options_panel();
  else if (modal == "settings")
    settings_panel();
  else if (modal == "stats")
    stats_panel();
  else if (modal == "help")
    rules_panel();
  else if (modal == "pause")
    pause_panel();
  else if (modal == "replace" || modal == "restart" || modal == "leave")
    confirm_panel();
  else if (modal == "inspect")
    inspection();
  else
    return false;
  return true;
}

void Menus::modal_panel() {
  struct Title {
    std::string_view id, en, he;
  };
  static constexpr Title TITLES[] = {
      {"account", "Account", "חשבון"},
      {"online", "Play Online", "משחק ברשת"},
      {"leaders", "Leaderboard", "טבלת מובילים"},
      {"forfeit", "Forfeit?", "לפרוש?"},
  };
  for (const Title& t_ : TITLES) {
    if (t_.id == modal) {
      panel(t(t_.en, t_.he));
      return;
    }
  }
  panel(modal);
}

// ---- Router entries ------------------------------------------------------------------------

bool Menus::menu_action(Act act, int index) {
  if (act == Act::tab) {
    if (index >= 0 && index <= 2) help_tab = index;
    return true;
  }
  if (!storage) return false;
  auto& s = storage->settings;
  if (act == Act::players) {
    if (index < 0 || index > 2) return true;  // only 2, 3 or 4 seats exist
    s.set("players", static_cast<std::int64_t>(index + 2));
  } else if (act == Act::skill) {
    if (index < 0 || index > 2) return true;
    s.set("skill", static_cast<std::int64_t>(index));
  } else if (act == Act::jumps || act == Act::hints) {
    s.set(act == Act::jumps ? "jumps" : "hints", index == 0);
  } else {
    return false;
  }
  storage->write(persistence::OPTIONS, s);
  return true;
}

// ---- Home screen -----------------------------------------------------------------------------

void Menus::ensure_title() {
  if (title_tried_ || !canvas) return;
  const auto picture = prepare_title();
  use_title(picture ? &*picture : nullptr);
}

void Menus::use_title(const platform::MipImage* picture) {
  title_tried_ = true;
  if (picture && canvas) title_image = canvas->upload_mipmapped(*picture);
}

void Menus::release_title() {
  if (canvas && title_image) canvas->release_image(title_image);
  title_image = 0;
  title_tried_ = false;
}

void Menus::home_decorations(double lx, double d) {
  // Faint suits in a loose ring around the logo and down the side of the button column;
  // the sparkles between them breathe with the logo's drift.
  static constexpr std::array<std::array<double, 4>, 10> SUIT_SPOTS = {{
      {-300, 120, 46, -0.3},
      {290, 90, 38, 0.25},
      {-318, 420, 40, 0.2},
      {305, 470, 50, -0.2},
      {-200, 640, 34, 0.4},
      {215, 655, 36, -0.35},
      {-90, 40, 30, 0.1},
      {120, 735, 28, 0.3},
      {-350, 270, 30, -0.1},
      {350, 300, 30, 0.15},
  }};
  static constexpr Color TINTS[4] = {AQUA, CORAL, GOLD, PURPLE};
  for (std::size_t i = 0; i < SUIT_SPOTS.size(); ++i) {
    const auto& p = SUIT_SPOTS[i];
    icon(SUITS[i % 4], lx + p[0], p[1], p[2], TINTS[i % 4].alpha(0.17f), p[3]);
  }
  static constexpr std::array<std::array<double, 3>, 8> SPARKS = {{
      {-250, 60, 20},
      {235, 175, 16},
      {-330, 560, 18},
      {330, 585, 22},
      {30, 20, 14},
      {-140, 735, 15},
      {600, 40, 16},
      {640, 780, 14},
  }};
  for (std::size_t i = 0; i < SPARKS.size(); ++i) {
    const auto& p = SPARKS[i];
    const double grow = (i % 2 ? -d : d) * 0.8;
    icon(i % 3 == 2 ? "star" : "spark", lx + p[0], p[1], std::max(4.0, p[2] + grow),
         (i % 2 ? AQUA : GOLD).alpha(0.55f));
  }
}

void Menus::home() {
  ensure_title();
  const double d = setting("reduced") ? 0 : 6 * std::sin(1.8 * time);
  const bool he = lang.hebrew;
  const double lx = mid - 319;

  home_decorations(lx, d);

  // The logo with a dark copy beneath as its shadow.
  const double size = he ? 490 : 552;
  const double ly = 325 + d - (he ? 30 : 0);
  if (title_image) {
    canvas->image(title_image, rect(lx, ly + 16, size, size), DARK.alpha(0.7f));
    canvas->image(title_image, rect(lx, ly, size, size), platform::WHITE);
  } else {
    // Without the picture file a drawn plate keeps the home screen whole.
    box(lx, ly + 16, size * 0.8, size * 0.5, DARK.alpha(0.6f), 40);
    box(lx, ly, size * 0.8, size * 0.5, INK, 40, GOLD, 4, 12);
    txt("VANTREL", lx, ly - 20, 96, GOLD, 900, size * 0.7);
    back_card(lx - 60, ly + 70, 60, -0.2);
    card(48, lx + 60, ly + 70, 60, 0.2);
  }
  if (he) txt("Brackwit • Vantrel", lx, ly + size / 2 + 4, 35, GOLD);

  const bool google = net && net->google();
  button({Act::account}, google ? net->alias() : t("Sign in with Google", "כניסה עם Google"), lx,
         668, 476, 80, {.color = PAPER, .symbol = google ? "check" : ""});

  // The button column; Resume, when there is a match to resume, pushes the rest down 50.
  const double bx = mid + 355;
  double y = 170;
  if (has_saved_match()) {
    button({Act::resume}, t("Resume", "המשך משחק"), bx, y - 40, 510, 80,
           {.color = GREEN, .symbol = "play"});
    y += 50;
  }
  struct Row {
    Act act;
    std::string_view en, he, symbol;
    Color color;
  };
  const Row rows[] = {
      {Act::quick, google ? "Quick Play" : "Play as Guest", google ? "משחק מהיר" : "משחק כאורח",
       "play", GOLD},
      {Act::online, "Play Online", "משחק ברשת", "globe", GREEN},
      {Act::leaders, "Leaderboard", "טבלת מובילים", "crown", AQUA},
      {Act::options, "Match Options", "אפשרויות משחק", "sliders", BLUE},
      {Act::help, "How to Play", "איך משחקים", "book", BLUE},
  };
  for (const Row& r : rows) {
    button({r.act}, t(r.en, r.he), bx, y, 510, 80, {.color = r.color, .symbol = r.symbol});
    y += 90;
  }
  y += 6;
  button({Act::stats}, "", bx - 178, y, 150, 78, {.symbol = "stats"});
  button({Act::language}, t("עברית", "English"), bx, y, 190, 78, {.symbol = "globe", .size = 27});
  button({Act::settings}, "", bx + 178, y, 150, 78, {.symbol = "gear"});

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

// ---- Match Options ---------------------------------------------------------------------------

void Menus::options_panel() { presentation::options_panel(*this, storage->settings); }

// ---- Settings --------------------------------------------------------------------------------

void Menus::settings_panel() { presentation::settings_panel(*this, storage->settings); }

// ---- Your Stats ------------------------------------------------------------------------------

void Menus::stats_panel() { presentation::stats_panel(*this, *storage); }

}  // namespace presentation
