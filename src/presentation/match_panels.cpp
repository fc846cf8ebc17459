/*
 * Draws the options, settings, stats, pause, confirmation and inspection panels through the Paint
 * kit. Each function draws its frame first and then places rows, texts and buttons at fixed
 * coordinates, with an Act attached to each button. Nothing is remembered between calls: a control
 * shows the value passed in, and changing that value is left to whoever handles the action. The
 * SWITCHES table ties settings_panel to switch_setting, so the field a switch displays is also the
 * one its index yields.
 */
#include "presentation/match_panels.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "presentation/kit/board_layout.hpp"
#include "presentation/kit/panel_frame.hpp"

namespace presentation {

namespace {

// "%d" filled with n (the texts hold exactly one).
std::string fill(std::string_view pattern, std::int64_t n) {
  // A pattern without "%d" comes back unchanged, and only the first "%d" is replaced. With n = 3,
  // "You + %d bots" becomes "You + 3 bots"; the 2 in the replacement is the length of "%d".
  std::string out(pattern);
  auto at = out.find("%d");
  if (at != std::string::npos) out.replace(at, 2, std::to_string(n));
  return out;
}

// The field of each switch, in the order of TOGGLE_KEYS.
constexpr bool persistence::Settings::*SWITCHES[] = {
    &persistence::Settings::sound,    &persistence::Settings::music,
    &persistence::Settings::haptic,   &persistence::Settings::hints,
    &persistence::Settings::reduced,  &persistence::Settings::fast,
    &persistence::Settings::extended, &persistence::Settings::gentle,
};

// Compares the sizes first, so the loop cannot index past the end of TOGGLE_KEYS, then each
// field's key with the key at the same position. Because it runs at compile time, reordering or
// extending only one of the two tables stops the build.
constexpr bool switches_match_their_keys() {
  if (std::size(SWITCHES) != std::size(TOGGLE_KEYS)) return false;
  for (std::size_t i = 0; i < std::size(SWITCHES); ++i)
    if (persistence::key_of(SWITCHES[i]) != TOGGLE_KEYS[i]) return false;
  return true;
}
static_assert(switches_match_their_keys(), "a switch turns the setting its action names");

}  // namespace

// Callers must test for nullptr before applying the result to a Settings object, since using a
// null member pointer is undefined.
bool persistence::Settings::*switch_setting(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(SWITCHES))) return nullptr;
  return SWITCHES[index];
}

void options_panel(Paint& kit, const persistence::Settings& settings) {
  panel(kit, kit.t("Match Options", "אפשרויות משחק"));
  // All four rows and the summary read this one result of held, so they cannot disagree with each
  // other within a draw.
  const persistence::Settings s = persistence::held(settings);
  const int players = s.players;
  const bool jumps = s.jumps;
  const bool hints = s.hints;
  // The selected choice is an index, so 2 players gives 0 and 4 players gives 2.
  // Menus::menu_action reverses this with index + 2; the two must change together.
  choose_row(kit, Act::players, kit.t("Players", "שחקנים"), {"2", "3", "4"}, players - 2, 238);
  choose_row(kit, Act::skill, kit.t("Bots", "רמת קושי"),
             {kit.t("Easy", "קל"), kit.t("Normal", "רגיל"), kit.t("Hard", "קשה")}, s.skill, 335);
  // Choice 0 means jump-ins are on, which is how menu_action reads the index back (index == 0).
  // Swapping the labels without changing both places would invert the setting. The hints row
  // follows the same convention.
  choose_row(kit, Act::jumps, kit.t("Rules", "חוקים"),
             {kit.t("Israeli", "ישראלי"), kit.t("Classic", "קלאסי")}, jumps ? 0 : 1, 432);
  choose_row(kit, Act::hints, kit.t("Card hints", "רמזים"),
             {kit.t("On", "פעיל"), kit.t("Off", "כבוי")}, hints ? 0 : 1, 529);
  // One seat is the player's own, hence players - 1: a game for 4 reads "You + 3 bots", followed
  // by the jump-in rule on the same line.
  const std::string summary =
      fill(kit.t("You + %d bots   •   ", "נגד %d בוטים   •   "), players - 1) +
      (jumps ? kit.t("Jump-ins with 3+ active players", "התפרצויות כשיש שלושה שחקנים פעילים לפחות")
             : kit.t("No jump-ins", "ללא התפרצויות"));
  kit.txt(summary, kit.mid, 608, 25, {.color = MUTED, .weight = 500, .limit = 880});
  kit.button({Act::start}, kit.t("Start Game", "התחלת משחק"), kit.mid, 690, 430, 84,
             {.color = GREEN, .symbol = "play"});
}

void settings_panel(Paint& kit, const persistence::Settings& settings) {
  panel(kit, kit.t("Settings", "הגדרות"), 1060, 704);
  // The labels of the switches, in the order of their settings in TOGGLE_KEYS.
  struct Label {
    std::string_view en, he;
  };
  static constexpr Label LABELS[] = {
      {"Sound effects", "צלילים"},
      {"Music", "מוזיקה"},
      {"Vibration", "רטט"},
      {"Card hints", "רמזים"},
      {"Reduced motion", "פחות תנועה"},
      {"Fast play", "משחק מהיר"},
      {"3s jump-ins", "3 שניות להתפרצות"},
      {"Gentle results", "תוצאות מעודנות"},
  };
  // Guards the label count only, not the order, which has to be kept by hand. The loop's 8 and the
  // four rows per column are literals, so another switch needs those adjusted too.
  static_assert(std::size(LABELS) == std::size(TOGGLE_KEYS));
  // Mirrors horizontal offsets for right-to-left reading: the first column is at mid - 241 in
  // English and at mid + 241 in Hebrew.
  const double side = kit.lang.hebrew ? -1 : 1;
  for (int i = 0; i < 8; ++i) {
    // Fills a column downwards before starting the next: i = 5 gives column 1, row 1, at height
    // 236 + 105 = 341.
    const int column = i / 4, row = i % 4;
    // Reading order: the first column is the reading-start one.
    const double x = kit.mid + side * (column == 0 ? -241 : 241);
    const Label& label = LABELS[i];
    // The action key and the displayed field come from the same index, which holds together only
    // because of the static_assert on SWITCHES.
    switch_row(kit, toggle_key(i), settings.*SWITCHES[i], kit.t(label.en, label.he), x,
               236 + 105 * row);
  }
  // The label names the language to switch to, not the current one, so the usual argument order is
  // reversed in meaning: an English screen shows the Hebrew word.
  kit.button({Act::language}, kit.t("עברית", "English"), kit.mid - 240, 672, 360, 82,
             {.symbol = "globe"});
  kit.button({Act::close}, kit.t("Done", "סיום"), kit.mid + 240, 672, 360, 82,
             {.color = GREEN, .symbol = "check"});
}

void stats_panel(Paint& kit, const persistence::Store& store) {
  panel(kit, kit.t("Your Stats", "סטטיסטיקה"));
  const persistence::Stats st = store.stats();
  struct Column {
    std::string_view en, he;
  };
  // Paired by index with the figures of store.stats(), so the order matters; index 3 is the one
  // that gets a percent sign below.
  static constexpr Column COLUMNS[5] = {
      {"Rounds", "משחקים"},        {"Safe", "ניצלת"}, {"Last", "אחרון"},
      {"Safe rate", "אחוז הצלחה"}, {"Streak", "רצף"},
  };
  for (int i = 0; i < 5; ++i) {
    // Centres the five boxes on the panel: offsets run from -348 to 348 in steps of 174, leaving
    // 16 units between boxes 158 wide.
    const double x = kit.mid + 174 * (i - 2);
    std::string number = std::to_string(st[static_cast<std::size_t>(i)]);
    if (i == 3) number += "%";
    kit.box(x, 260, 158, 132, {.fill = ROW_FILL, .radius = 22, .edge = ROW_EDGE, .border = 2});
    kit.txt(number, x, 244, 56, {.color = GOLD, .weight = 900, .limit = 140});
    kit.txt(kit.t(COLUMNS[i].en, COLUMNS[i].he), x, 300, 21, {.color = MUTED, .limit = 146});
  }
  kit.txt(kit.t("Recent games", "משחקים אחרונים"), kit.mid, 370, 30,
          {.color = AQUA, .weight = 900});

  // A history that is not an array is treated like an empty one: the figures above stay and a hint
  // replaces the list.
  const value::Array* history = store.history.is_array() ? &store.history.as_array() : nullptr;
  if (!history || history->empty()) {
    kit.txt(kit.t("Finish a match to see your history", "כאן יופיעו משחקים שהושלמו"), kit.mid, 470,
            27, {.color = MUTED, .weight = 500});
    return;
  }
  const double side = kit.lang.hebrew ? -1 : 1;
  int row = 0;
  // Walks from the back, so the entry stored last is shown first, and stops after four rows, at
  // heights 432 to 642.
  for (auto it = history->rbegin(); it != history->rend() && row < 4; ++it, ++row) {
    const value::Value& e = *it;
    const double y = 432 + 70 * row;
    kit.box(kit.mid, y, 760, 62, {.fill = ROW_FILL, .radius = 20, .edge = ROW_EDGE, .border = 2});
    const std::string_view date = persistence::Store::entry_date(e);
    const std::string* rules = e.get_string("rules");
    // Only a stored 0 marks a loss. An entry without an integer here falls back to -1 and is shown
    // as Safe.
    const bool lost = e.get_int("last").value_or(-1) == 0;
    // The date sits at the reading-start edge and is aligned by side; the result below uses the
    // opposite edge and -side, so both texts grow inwards in either language.
    kit.txt(std::string(date), kit.mid - side * 350, y, 24,
            {.color = MUTED, .weight = 500, .limit = 220, .align = side});
    kit.txt(
        rules && *rules == "israeli-v1" ? kit.t("Israeli", "ישראלי") : kit.t("Classic", "קלאסי"),
        kit.mid - side * 40, y, 26, {.limit = 220});
    kit.txt(lost ? kit.t("Last", "אחרון") : kit.t("Safe", "ניצלת"), kit.mid + side * 350, y, 26,
            {.color = lost ? CORAL : GREEN, .weight = 900, .limit = 220, .align = -side});
  }
}

void pause_panel(Paint& kit, bool online, bool may_leave) {
  // The local form returns at its end, so just one form's buttons are recorded per draw. It does
  // not look at may_leave.
  if (!online) {
    panel(kit, kit.t("Paused", "הפסקה"), 707, 689);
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
      kit.button({ROWS[i].act}, kit.t(ROWS[i].en, ROWS[i].he), kit.mid, 262 + 100 * i, 503, 82,
                 {.color = ROWS[i].color, .symbol = ROWS[i].symbol});
    kit.txt(kit.t("Your match will be saved on this device.", "המשחק יישמר במכשיר הזה."), kit.mid,
            660, 24, {.color = MUTED, .weight = 500, .limit = 620});
    return;
  }
  panel(kit, kit.t("Online match", "משחק ברשת"), 727, 620);
  kit.button({Act::close}, kit.t("Resume", "חזרה למשחק"), kit.mid, 290, 505, 84,
             {.color = GREEN, .symbol = "play"});
  kit.button({Act::settings}, kit.t("Settings", "הגדרות"), kit.mid, 392, 505, 84,
             {.symbol = "gear"});
  // Home and Forfeit share one position, and only the one that applies is drawn and can be
  // pressed.
  if (may_leave)
    kit.button({Act::home}, kit.t("Home", "מסך הבית"), kit.mid, 494, 505, 84, {.symbol = "home"});
  else
    kit.button({Act::forfeit}, kit.t("Forfeit", "פרישה"), kit.mid, 494, 505, 84,
               {.color = CORAL, .symbol = "close"});
  kit.txt(kit.t("The match clock keeps running.", "שעון המשחק ממשיך לפעול."), kit.mid, 600, 24,
          {.color = MUTED, .weight = 500, .limit = 640});
}

// The flag changes the wording only. Both forms record the same cancel and accept actions, so the
// handler of accept has to know from elsewhere which question was open.
void confirm_panel(Paint& kit, bool leave) {
  panel(kit,
        leave ? kit.t("Save and exit?", "לשמור ולצאת?") : kit.t("Replace match?", "להחליף משחק?"),
        888, 433, false);
  kit.txt(leave ? kit.t("Resume from the home screen at any time.", "אפשר להמשיך בכל עת ממסך הבית.")
                : kit.t("Your current match will be discarded without a loss.",
                        "המשחק הנוכחי יימחק בלי להיחשב כהפסד."),
          kit.mid, 392, 29, {.weight = 500, .limit = 800});
  kit.button({Act::cancel}, kit.t("Cancel", "ביטול"), kit.mid - 200, 516, 340, 84);
  kit.button({Act::accept},
             leave ? kit.t("Save & Exit", "שמירה ויציאה") : kit.t("New Game", "משחק חדש"),
             kit.mid + 200, 516, 340, 84, {.color = GOLD});
}

void inspection(Paint& kit, const game_core::SeatView* view, int inspect_seat,
                std::string_view target) {
  const bool has_view = view != nullptr;
  // The test of has_view must come before the size comparison, which dereferences view.
  const bool seat =
      inspect_seat >= 0 && has_view && inspect_seat < static_cast<int>(view->players.size());
  panel(kit, inspect_seat >= 0 ? kit.lang.player(inspect_seat) : kit.t("Pile", "ערימה"), 955, 555);
  // A seat the view does not have (an action id from outside) shows an empty panel.
  if (!has_view || (inspect_seat >= 0 && !seat)) return;
  const double y = 398;
  if (seat) {
    const auto& p = view->players[static_cast<std::size_t>(inspect_seat)];
    const double b = 185;
    for (int i = 0; i < 3; ++i) {
      const double x = kit.mid + (b + 24) * (i - 1);
      const int up = p.up[static_cast<std::size_t>(i)];
      const int down = p.down[static_cast<std::size_t>(i)];
      // A face-up card hides whatever lies beneath it, so the down value matters only once up is
      // negative. There, -2 draws a card back, while other negative values draw nothing.
      if (up >= 0)
        kit.card(up, x, y, b);
      else if (down >= 0)
        kit.card(down, x, y, b);  // a card the viewer may see (only in the viewer's own records)
      else if (down == -2)
        kit.back_card(x, y, b);
      // An empty slot is left as a gap.
    }
    kit.txt(kit.t("In hand  ", "ביד  ") + std::to_string(p.count), kit.mid, 590, 30,
            {.color = AQUA, .weight = 900});
    return;
  }
  const auto& pile = view->pile;
  const std::size_t n = std::min<std::size_t>(pile.size(), 5);
  // Four or five cards are drawn smaller to fit the frame: five at 148 span 688 units between the
  // outer centres, where 185 would need 836.
  const double b = n <= 3 ? 185 : 148;
  for (std::size_t k = 0; k < n; ++k) {
    // The top of the pile is at the back of the list. With 8 cards and n = 5 this picks indexes 3
    // to 7, the top card rightmost. As n never exceeds the size, the subtraction cannot wrap.
    const int c = pile[pile.size() - n + k];
    // The conversion to double keeps half steps for an even count: four cards sit at -1.5, -0.5,
    // 0.5 and 1.5 steps of 172 around the middle.
    kit.card(c, kit.mid + (b + 24) * (static_cast<double>(k) - (static_cast<double>(n) - 1) / 2), y,
             b);
  }
  kit.txt(target, kit.mid, 590, 30, {.color = AQUA, .weight = 900, .limit = 860});
}

}  // namespace presentation
