#include "presentation/menus.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "platform/text.hpp"
#include "presentation/title_image.hpp"

namespace presentation {

namespace {
constexpr Color PANEL_FILL = platform::hex(0x14204a);
constexpr Color PANEL_EDGE = platform::hex(0x4a66a8);
constexpr Color DIM = platform::hex(0x050818, 0.78f);
constexpr Color ROW_FILL = platform::hex(0x0e1838);
constexpr Color ROW_EDGE = platform::hex(0x2c3f74);

std::int64_t int_setting(const persistence::Settings& s, std::string_view key,
                         std::int64_t fallback) {
  auto v = s.get_int(key);
  return v ? *v : fallback;
}

// "%d" filled with n (the texts hold exactly one).
std::string fill(std::string_view pattern, std::int64_t n) {
  std::string out(pattern);
  auto at = out.find("%d");
  if (at != std::string::npos) out.replace(at, 2, std::to_string(n));
  return out;
}
}  // namespace

bool Menus::has_saved_match() const {
  if (!storage) return false;
  const value::Value* state = storage->snapshot.find("state");
  if (!state || !state->is_map()) return false;
  const std::string* phase = state->get_string("phase");
  return phase && *phase != "finished";
}

// ---- Frame, rows and text -----------------------------------------------------------------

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

void Menus::choose_row(std::string_view id, std::string_view label,
                       const std::vector<std::string>& values, int selected, double y) {
  const bool he = lang.hebrew;
  const double side = he ? -1 : 1;  // towards the reading end
  if (he)
    txt(label, mid + 431, y, 29, PAPER, 700, 217, -1);
  else
    txt(label, mid - 431, y, 29, PAPER, 700, 217, 1);
  const auto n = static_cast<double>(values.size());
  if (values.empty()) return;
  const double band = 623, centre = mid + side * 117;
  const double start = centre - side * band / 2;  // the band's reading-start edge
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double x = start + side * (static_cast<double>(i) + 0.5) * band / n;
    const std::string action = std::string(id) + "/" + std::to_string(i);
    button(action, values[i], x, y, band / n - 14, 68,
           static_cast<int>(i) == selected ? GOLD : BLUE, "", true, 27);
  }
}

std::size_t wrap_point(platform::Canvas& canvas, std::string_view text, int weight, double size,
                       double limit) {
  const auto fs = static_cast<float>(size);
  if (canvas.measure(text, weight, fs) <= limit) return std::string_view::npos;
  // A sentence per line reads best, so the end of a sentence wins when both parts fit;
  // otherwise the space that makes the longer line shortest (txt shrinks what still overflows).
  std::size_t balanced = std::string_view::npos, sentence = std::string_view::npos;
  double best = 1e18;
  for (std::size_t at = text.find(' '); at != std::string_view::npos; at = text.find(' ', at + 1)) {
    if (at == 0) continue;
    const double a = canvas.measure(text.substr(0, at), weight, fs);
    const double b = canvas.measure(text.substr(at + 1), weight, fs);
    const char end = text[at - 1];
    if ((end == '.' || end == ':' || end == ';') && a <= limit && b <= limit) sentence = at;
    if (std::max(a, b) < best) {
      best = std::max(a, b);
      balanced = at;
    }
  }
  return sentence != std::string_view::npos ? sentence : balanced;
}

void Menus::para(std::string_view text, double x, double y, double size, Color color, int weight,
                 double limit, double align) {
  const std::size_t at =
      canvas ? wrap_point(*canvas, text, weight, size, limit) : std::string_view::npos;
  if (at == std::string_view::npos) {
    txt(text, x, y, size, color, weight, limit, align);
    return;
  }
  const double gap = size * 0.62;
  txt(text.substr(0, at), x, y - gap, size, color, weight, limit, align);
  txt(text.substr(at + 1), x, y + gap, size, color, weight, limit, align);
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

bool Menus::menu_action(std::string_view name, int index) {
  if (name == "tab") {
    if (index >= 0 && index <= 2) help_tab = index;
    return true;
  }
  if (!storage) return false;
  auto& s = storage->settings;
  if (name == "players") {
    if (index < 0 || index > 2) return true;  // only 2, 3 or 4 seats exist
    s.set("players", static_cast<std::int64_t>(index + 2));
  } else if (name == "skill") {
    if (index < 0 || index > 2) return true;
    s.set("skill", static_cast<std::int64_t>(index));
  } else if (name == "jumps" || name == "hints") {
    s.set(name, index == 0);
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

void Menus::home() {
  ensure_title();
  const double d = setting("reduced") ? 0 : 6 * std::sin(1.8 * time);
  const bool he = lang.hebrew;
  const double lx = mid - 319;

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
  const bool google = net && net->google();
  button("account", google ? net->alias() : t("Sign in with Google", "כניסה עם Google"), lx, 668,
         476, 80, PAPER, google ? "check" : "");

  // The button column; Resume, when there is a match to resume, pushes the rest down 50.
  const double bx = mid + 355;
  double y = 170;
  if (has_saved_match()) {
    button("resume", t("Resume", "המשך משחק"), bx, y - 40, 510, 80, GREEN, "play");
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
    button(r.id, t(r.en, r.he), bx, y, 510, 80, r.color, r.symbol);
    y += 90;
  }
  y += 6;
  button("stats", "", bx - 178, y, 150, 78, BLUE, "stats");
  button("language", t("עברית", "English"), bx, y, 190, 78, BLUE, "globe", true, 27);
  button("settings", "", bx + 178, y, 150, 78, BLUE, "gear");

  // Everything above stays still; the drifting sparkles and logo are drawn over it, clear of
  // the controls, so the still layer can be kept while they move.
  canvas->end_layer();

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

  // The logo with a dark copy beneath as its shadow.
  const double size = he ? 490 : 552;
  const double ly = 325 + d - (he ? 30 : 0);
  if (title_image) {
    // One picture of logo and shadow that drifts as a whole.
    canvas->push_transform(
        platform::Affine::translate(static_cast<float>(lx), static_cast<float>(ly)));
    if (canvas->begin_drifting(platform::mix_key(title_image, static_cast<std::uint64_t>(size)),
                               rect(0, 8, size, size + 16))) {
      canvas->image(title_image, rect(0, 16, size, size), DARK.alpha(0.7f));
      canvas->image(title_image, rect(0, 0, size, size), platform::WHITE);
      canvas->end_drifting();
    }
    canvas->pop_transform();
  } else {
    // Without the picture file a drawn plate keeps the home screen whole.
    box(lx, ly + 16, size * 0.8, size * 0.5, DARK.alpha(0.6f), 40);
    box(lx, ly, size * 0.8, size * 0.5, INK, 40, GOLD, 4, 12);
    txt("VANTREL", lx, ly - 20, 96, GOLD, 900, size * 0.7);
    back_card(lx - 60, ly + 70, 60, -0.2);
    card(48, lx + 60, ly + 70, 60, 0.2);
  }
  if (he) txt("Brackwit • Vantrel", lx, ly + size / 2 + 4, 35, GOLD);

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

void Menus::options_panel() {
  panel(t("Match Options", "אפשרויות משחק"));
  const auto& s = storage->settings;
  const std::int64_t players = std::clamp<std::int64_t>(int_setting(s, "players", 3), 2, 4);
  const bool jumps = s.get_bool("jumps").value_or(true);
  const bool hints = s.get_bool("hints").value_or(true);
  choose_row("players", t("Players", "שחקנים"), {"2", "3", "4"}, static_cast<int>(players - 2),
             238);
  choose_row("skill", t("Bots", "רמת קושי"),
             {t("Easy", "קל"), t("Normal", "רגיל"), t("Hard", "קשה")},
             static_cast<int>(int_setting(s, "skill", 1)), 335);
  choose_row("jumps", t("Rules", "חוקים"), {t("Israeli", "ישראלי"), t("Classic", "קלאסי")},
             jumps ? 0 : 1, 432);
  choose_row("hints", t("Card hints", "רמזים"), {t("On", "פעיל"), t("Off", "כבוי")}, hints ? 0 : 1,
             529);
  const std::string summary =
      fill(t("You + %d bots   •   ", "נגד %d בוטים   •   "), players - 1) +
      (jumps ? t("Jump-ins with 3+ active players", "התפרצויות כשיש שלושה שחקנים פעילים לפחות")
             : t("No jump-ins", "ללא התפרצויות"));
  txt(summary, mid, 608, 25, MUTED, 500, 880);
  button("start", t("Start Game", "התחלת משחק"), mid, 690, 430, 84, GREEN, "play");
}

// ---- Settings --------------------------------------------------------------------------------

void Menus::switch_row(std::string_view key, std::string_view label, double x, double y) {
  const bool he = lang.hebrew;
  const double side = he ? -1 : 1;  // towards the reading end
  const bool on = setting(key);
  hit("toggle/" + std::string(key), x, y, 465, 96);
  const bool lit = !mobile && hover == "toggle/" + std::string(key);
  box(x, y, 459, 83, lit ? platform::hex(0x15224a) : ROW_FILL, 24, ROW_EDGE, 2, 6);
  const double start = x - side * (459 / 2.0 - 26);
  txt(label, start, y, 26, PAPER, 700, 268, side);
  // The track sits at the reading end, its knob towards the end when on.
  const double tx = x + side * (459 / 2.0 - 70);
  const Color track = on ? GREEN : BLUE;
  box(tx, y, 104, 50, track, 25, lighten(track, 0.3f), 2);
  const double kx = tx + side * (on ? 27 : -27);
  canvas->circle({static_cast<float>(kx), static_cast<float>(y + 2)}, 21, DARK.alpha(0.5f));
  canvas->circle({static_cast<float>(kx), static_cast<float>(y)}, 20, PAPER);
  icon(on ? "check" : "close", kx, y, 22, on ? darken(GREEN, 0.35f) : BLUE);
}

void Menus::settings_panel() {
  panel(t("Settings", "הגדרות"), 1060, 704);
  struct Switch {
    std::string_view key, en, he;
  };
  static constexpr Switch SWITCHES[8] = {
      {"sound", "Sound effects", "צלילים"},
      {"music", "Music", "מוזיקה"},
      {"haptic", "Vibration", "רטט"},
      {"hints", "Card hints", "רמזים"},
      {"reduced", "Reduced motion", "פחות תנועה"},
      {"fast", "Fast play", "משחק מהיר"},
      {"extended", "3s jump-ins", "3 שניות להתפרצות"},
      {"gentle", "Gentle results", "תוצאות מעודנות"},
  };
  const double side = lang.hebrew ? -1 : 1;
  for (int i = 0; i < 8; ++i) {
    const int column = i / 4, row = i % 4;
    // Reading order: the first column is the reading-start one.
    const double x = mid + side * (column == 0 ? -241 : 241);
    const Switch& s = SWITCHES[i];
    switch_row(s.key, t(s.en, s.he), x, 236 + 105 * row);
  }
  button("language", t("עברית", "English"), mid - 240, 672, 360, 82, BLUE, "globe");
  button("close", t("Done", "סיום"), mid + 240, 672, 360, 82, GREEN, "check");
}

// ---- Your Stats ------------------------------------------------------------------------------

void Menus::stats_panel() {
  panel(t("Your Stats", "סטטיסטיקה"));
  const persistence::Stats st = storage->stats();
  struct Column {
    std::string_view en, he;
  };
  static constexpr Column COLUMNS[5] = {
      {"Rounds", "משחקים"},        {"Safe", "ניצלת"}, {"Last", "אחרון"},
      {"Safe rate", "אחוז הצלחה"}, {"Streak", "רצף"},
  };
  for (int i = 0; i < 5; ++i) {
    const double x = mid + 174 * (i - 2);
    std::string number = std::to_string(st[static_cast<std::size_t>(i)]);
    if (i == 3) number += "%";
    box(x, 260, 158, 132, ROW_FILL, 22, ROW_EDGE, 2);
    txt(number, x, 244, 56, GOLD, 900, 140);
    txt(t(COLUMNS[i].en, COLUMNS[i].he), x, 300, 21, MUTED, 700, 146);
  }
  txt(t("Recent games", "משחקים אחרונים"), mid, 370, 30, AQUA, 900);

  const value::Array* history =
      storage->history.is_array() ? &storage->history.as_array() : nullptr;
  if (!history || history->empty()) {
    txt(t("Finish a match to see your history", "כאן יופיעו משחקים שהושלמו"), mid, 470, 27, MUTED,
        500);
    return;
  }
  const double side = lang.hebrew ? -1 : 1;
  int row = 0;
  for (auto it = history->rbegin(); it != history->rend() && row < 4; ++it, ++row) {
    const value::Value& e = *it;
    const double y = 432 + 70 * row;
    box(mid, y, 760, 62, ROW_FILL, 20, ROW_EDGE, 2);
    const std::string* date = e.get_string("date");
    const std::string* rules = e.get_string("rules");
    const bool lost = e.get_int("last").value_or(-1) == 0;
    txt(date ? *date : "", mid - side * 350, y, 24, MUTED, 500, 220, side);
    txt(rules && *rules == "israeli-v1" ? t("Israeli", "ישראלי") : t("Classic", "קלאסי"),
        mid - side * 40, y, 26, PAPER, 700, 220);
    txt(lost ? t("Last", "אחרון") : t("Safe", "ניצלת"), mid + side * 350, y, 26,
        lost ? CORAL : GREEN, 900, 220, -side);
  }
}

}  // namespace presentation
