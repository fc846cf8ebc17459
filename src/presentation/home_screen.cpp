// The home screen, a unit drawn from the kit and what it shows.
#include <algorithm>
#include <array>
#include <string>

#include "presentation/kit/panel_frame.hpp"
#include "presentation/match_panels.hpp"

namespace presentation {

namespace {

// Faint suits in a loose ring around the logo (lx: its centre) and down the side of the
// button column.
void suits(Paint& kit, double lx) {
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
    kit.icon(SUITS[i % 4], lx + p[0], p[1], p[2], TINTS[i % 4].alpha(0.17f), p[3]);
  }
}

// The sparkles between the suits, which breathe with the logo's drift d.
void sparks(Paint& kit, double lx, double d) {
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
    kit.icon(i % 3 == 2 ? "star" : "spark", lx + p[0], p[1], std::max(4.0, p[2] + grow),
             (i % 2 ? AQUA : GOLD).alpha(0.55f));
  }
}

// The button column beside the logo; Resume, when there is a match to resume, pushes the
// rest down 50.
void button_column(Paint& kit, const HomeView& h) {
  const bool google = h.google;
  const double bx = kit.mid + 355;
  double y = 170;
  if (h.resume) {
    kit.button({Act::resume}, kit.t("Resume", "המשך משחק"), bx, y - 40, 510, 80,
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
    kit.button({r.act}, kit.t(r.en, r.he), bx, y, 510, 80, {.color = r.color, .symbol = r.symbol});
    y += 90;
  }
  y += 6;
  kit.button({Act::stats}, "", bx - 178, y, 150, 78, {.symbol = "stats"});
  kit.button({Act::language}, kit.t("עברית", "English"), bx, y, 190, 78,
             {.symbol = "globe", .size = 27});
  kit.button({Act::settings}, "", bx + 178, y, 150, 78, {.symbol = "gear"});
}

// The logo centred on (lx, ly) with a dark copy beneath as its shadow: the title picture, or
// a drawn plate when the picture file is missing.
void logo(Paint& kit, platform::ImageId title, double lx, double ly, double size) {
  if (title) {
    // One picture of logo and shadow that drifts as a whole.
    kit.canvas->push_transform(
        platform::Affine::translate(static_cast<float>(lx), static_cast<float>(ly)));
    if (kit.canvas->begin_drifting(platform::mix_key(title, static_cast<std::uint64_t>(size)),
                                   Paint::rect(0, 8, size, size + 16))) {
      kit.canvas->image(title, Paint::rect(0, 16, size, size), DARK.alpha(0.7f));
      kit.canvas->image(title, Paint::rect(0, 0, size, size), platform::WHITE);
      kit.canvas->end_drifting();
    }
    kit.canvas->pop_transform();
  } else {
    // Without the picture file a drawn plate keeps the home screen whole.
    kit.box(lx, ly + 16, size * 0.8, size * 0.5, DARK.alpha(0.6f), 40);
    kit.box(lx, ly, size * 0.8, size * 0.5,
            {.fill = INK, .radius = 40, .edge = GOLD, .border = 4, .shadow = 12});
    kit.txt("VANTREL", lx, ly - 20, 96, {.color = GOLD, .weight = 900, .limit = size * 0.7});
    kit.back_card(lx - 60, ly + 70, 60, -0.2);
    kit.card(48, lx + 60, ly + 70, 60, 0.2);
  }
}

}  // namespace

void home_screen(Paint& kit, const HomeView& h) {
  const double d = h.drift;
  const bool he = kit.lang.hebrew;
  const double lx = kit.mid - 319;

  suits(kit, lx);

  const bool google = h.google;
  kit.button({Act::account},
             google ? std::string(h.alias) : kit.t("Sign in with Google", "כניסה עם Google"), lx,
             668, 476, 80, {.color = PAPER, .symbol = google ? "check" : ""});

  button_column(kit, h);

  // Everything above stays still; the drifting sparkles and logo are drawn over it, clear of
  // the controls, so the still layer can be kept while they move.
  kit.canvas->end_layer();
  sparks(kit, lx, d);

  const double size = he ? 490 : 552;
  const double ly = 325 + d - (he ? 30 : 0);
  logo(kit, h.title, lx, ly, size);
  if (he) kit.txt("Brackwit • Vantrel", lx, ly + size / 2 + 4, 35, GOLD);

  if (h.damaged_match)
    kit.banner(kit.t("Save damaged • Quick Play starts a new game",
                     "השמירה פגומה • משחק מהיר יתחיל משחק חדש"),
               kit.mid, 760, 758, CORAL, 23);
  else if (h.damaged_data)
    kit.banner(kit.t("Local data could not be read", "לא ניתן לקרוא נתונים מקומיים"), kit.mid, 760,
               600, CORAL);
}

}  // namespace presentation
