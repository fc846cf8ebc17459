// How to Play: three tabs of rules in both languages, and the way into the tutorial.
#include <algorithm>
#include <array>

#include "presentation/kit/panel_frame.hpp"
#include "presentation/match_panels.hpp"
#include "presentation/menus.hpp"

namespace presentation {

namespace {

struct Line {
  std::string_view en, he;
};

// BASICS and JUMPS must keep the same length: help_lines selects between them through one
// reference, and its bullet colours and row heights are sized for six lines too.
constexpr std::array<Line, 6> BASICS = {{
    {"Get rid of every card to be safe. Only the last player still holding cards loses.",
     "היפטרו מכל הקלפים כדי להינצל. רק מי שנשאר אחרון עם קלפים מפסיד."},
    {"Before play, save three cards face up. The lowest opening rank from 4 up starts.",
     "לפני המשחק שומרים שלושה קלפים גלויים. הדרגה הנמוכה ביותר מ-4 ומעלה פותחת."},
    {"Match or beat the pile: swipe a card up, or select a set and tap Play.",
     "השוו או עברו את הערימה: החליקו קלף למעלה, או בחרו סט והקישו שחק."},
    {"Your hand refills to 3 from the stock. You may take the pile instead of playing.",
     "היד מתמלאת חזרה ל-3 מהקופה. אפשר לקחת את הערימה במקום לשחק מהיד."},
    {"Once the stock is empty, matching face-up cards may join your last play from the hand.",
     "כשהקופה ריקה, קלפים גלויים תואמים יכולים להצטרף למהלך האחרון מהיד."},
    {"Then play face-up cards one at a time, then one hidden card. A card that fails is taken "
     "with the pile.",
     "אחר כך קלף גלוי אחד בכל פעם, ואז קלף מוסתר אחד. קלף שנכשל נלקח ליד עם הערימה."},
}};

constexpr std::array<Line, 6> JUMPS = {{
    {"Jump-ins belong to the Israeli rules only, with 3 or more active players.",
     "התפרצויות קיימות רק בחוקים הישראליים, כשיש שלושה שחקנים פעילים או יותר."},
    {"Tap Jump in! to throw matching hand cards before the time runs out.",
     "הקישו התפרצות! כדי לזרוק קלפים תואמים מהיד לפני שהזמן נגמר."},
    {"A drawn card that matches may go in with your other new matches; then your hand refills.",
     "קלף שנשלף ומתאים יכול להצטרף לשאר הקלפים התואמים החדשים, ואז היד מתמלאת."},
    {"Completing four of a rank burns the pile, and the previous player keeps the turn.",
     "השלמת רביעייה שורפת את הערימה, והשחקן הקודם שומר על התור."},
    {"After a burn, a 4 thrown in takes the lead.", "אחרי שריפה, 4 שנזרק פנימה לוקח את ההובלה."},
    {"Ties are drawn at random. Classic turns have no jump-ins.",
     "תיקו מוכרע בהגרלה. בחוקים הקלאסיים אין התפרצויות."},
}};

// The rank is not stored but derived from card in specials_tab, so card and badge have to be
// chosen to agree.
struct Special {
  int card;
  std::string_view badge;
  Line line;
};

// The card ids give the ranks by card / 4 + 2: 0 is a 2, 5 a 3, 22 a 7, 27 an 8 and 32 a 10.
constexpr std::array<Special, 5> SPECIALS = {{
    {0, "2", {"Reset • The next player may play any card.", "איפוס • השחקן הבא רשאי לשחק כל קלף."}},
    {5,
     "3",
     {"Transparent • The current limit stays as it was.", "שקוף • המגבלה הנוכחית נשארת בתוקף."}},
    {22,
     "7",
     {"Low • The next card must be 7 or lower.", "נמוך • הקלף הבא חייב להיות 7 או נמוך ממנו."}},
    {27, "8", {"Skip • Each 8 skips one active seat.", "דילוג • כל 8 מדלג על שחקן פעיל אחד."}},
    {32,
     "10",
     {"Burn • The pile is cleared and you play again.", "שריפה • הערימה נמחקת ואתם משחקים שוב."}},
}};

constexpr Line SPECIALS_NOTE = {
    "2, 3 and 10 always answer a limit, and four equal cards in a row also burn.",
    "2, 3 ו-10 תמיד עונים על מגבלה, וגם ארבעה קלפים שווים ברצף שורפים."};

// Works in two passes: the first measures every row, the second places them. The gap depends on
// the total height, so no row can be drawn before all are measured.
void help_lines(Paint& kit, int tab) {
  const auto& lines = tab == 2 ? JUMPS : BASICS;
  static constexpr Color BULLETS[6] = {AQUA, CORAL, GOLD, PURPLE, AQUA, CORAL};
  const double side = kit.lang.hebrew ? -1 : 1;
  // English starts at mid - 455 and Hebrew at mid + 455. Later offsets are multiplied by side so
  // that they always lead inwards from this margin.
  const double edge = kit.mid - side * 455;  // the reading-start margin
  // Rows share the band between the tabs and the button; a row that wraps to two lines takes
  // more of it, so the gaps between rows stay even.
  constexpr double size = 24, limit = 890, top = 262, bottom = 652;
  std::array<double, 6> height{};
  double used = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The weight, size and limit must equal those given to para below, or the height reserved here
    // will not match the lines drawn. Without a canvas nothing can be measured and the row counts
    // as one line.
    const bool two = kit.canvas && wrap_point(*kit.canvas, kit.t(lines[i].en, lines[i].he), 500,
                                              size, limit) != std::string_view::npos;
    // At size 24 this reserves 57.6 units for two lines and 28.8 for one.
    height[i] = two ? size * 2.4 : size * 1.2;
    used += height[i];
  }
  // The band is 390 units high. Six single-line rows use 172.8 and leave gaps of 36.2; six double
  // ones use 345.6 and leave 7.4. The lower bound of 0 keeps rows from being pulled over each
  // other if they outgrow the band.
  const double gap = std::max(0.0, (bottom - top - used) / static_cast<double>(lines.size()));
  // Half a gap goes above the first row and half remains below the last, which is why the division
  // above is by the number of rows and not by one less.
  double y = top + gap / 2;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const double centre = y + height[i] / 2;
    // The suits repeat after four, so the fifth and sixth rows reuse the first two.
    kit.icon(SUITS[i % 4], edge + side * 14, centre, 28, BULLETS[i]);
    para(kit, kit.t(lines[i].en, lines[i].he), edge + side * 46, centre, size,
         {.weight = 500, .limit = limit, .align = side});
    y += height[i] + gap;
  }
}

void specials_tab(Paint& kit) {
  const double side = kit.lang.hebrew ? -1 : 1;
  const double edge = kit.mid - side * 440;
  for (std::size_t i = 0; i < SPECIALS.size(); ++i) {
    const Special& s = SPECIALS[i];
    // The five rows run from 292 to 556, which leaves room for the note at 626.
    const double y = 292 + 66 * static_cast<double>(i);
    kit.card(s.card, edge + side * 24, y, 42);
    const int rank = s.card / 4 + 2;
    // A rank without a special colour falls back to PAPER.
    const Color badge = special_color(rank).value_or(PAPER);
    // The faint disc is drawn before the badge so that the badge lies on top of it.
    kit.canvas->circle({static_cast<float>(edge + side * 86), static_cast<float>(y)}, 24,
                       badge.alpha(0.18f));
    kit.icon(s.badge, edge + side * 86, y, 38, badge);
    kit.txt(kit.t(s.line.en, s.line.he), edge + side * 128, y, 26, {.limit = 740, .align = side});
  }
  para(kit, kit.t(SPECIALS_NOTE.en, SPECIALS_NOTE.he), kit.mid, 626, 24,
       {.color = AQUA, .limit = 860});
}

}  // namespace

void help_panel(Paint& kit, int tab, bool from_home) {
  panel(kit, kit.t("How to Play", "איך משחקים"), 1060, 734);
  static constexpr Line TABS[3] = {
      {"Basics", "יסודות"}, {"Specials", "מיוחדים"}, {"Jump-ins", "התפרצות"}};
  // Each button carries its tab number as the action's index. Menus::menu_action stores that in
  // help_tab, and the next redraw passes it back as tab, which turns the button gold.
  for (int i = 0; i < 3; ++i)
    kit.button({Act::tab, i}, kit.t(TABS[i].en, TABS[i].he), kit.mid + 268 * (i - 1), 214, 252, 62,
               {.color = i == tab ? GOLD : BLUE, .size = 27});
  // A value other than 1 or 2 shows the basics.
  if (tab == 1)
    specials_tab(kit);
  else
    help_lines(kit, tab == 2 ? 2 : 0);
  if (from_home)
    kit.button({Act::tutorial}, kit.t("Play Tutorial", "משחק הדרכה"), kit.mid, 704, 430, 82,
               {.color = GREEN, .symbol = "play"});
  else
    kit.button({Act::close}, kit.t("Back to game", "חזרה למשחק"), kit.mid, 704, 430, 82,
               {.color = GREEN, .symbol = "play"});
}

// The same modal opens from the home screen and over a match, so the screen's name, not the modal,
// decides which button closes the panel.
void Menus::rules_panel() { help_panel(kit_, state_.help_tab, state_.screen == "home"); }

}  // namespace presentation
