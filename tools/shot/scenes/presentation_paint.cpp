// Scenes of the drawing kit: every card face in each state, backs and flips, all icons on
// light and dark, buttons in every palette colour and look, medallions, banners and text.
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "presentation/kit/icons.hpp"
#include "presentation/kit/paint.hpp"
#include "shot/shot.hpp"

namespace {

using namespace presentation;
using platform::Canvas;

// One Paint per canvas: icons are uploaded once, not once per scene.
Paint& kit(Canvas& c, const shot::Frame& f) {
  // The map is static and keyed by the canvas's address. The first scene on a canvas builds its
  // Paint and loads the assets, and later scenes get the same object back.
  static std::map<Canvas*, std::unique_ptr<Paint>> kits;
  auto& p = kits[&c];
  // operator[] has just put a null pointer in for a new canvas. Since `p` is a reference, filling
  // it here fills the map entry.
  if (!p) {
    p = std::make_unique<Paint>(&c);
    p->init_assets();
  }
  // The Paint is shared, so whatever an earlier scene left behind is reset here. The button sheets
  // end with a pressed button and the badges scene ends in Hebrew, and neither may show in the
  // next picture.
  p->w = f.width;
  p->mid = f.width / 2;
  p->hits.clear();
  p->hover = {};
  p->pressed = {};
  p->lang.hebrew = false;
  return *p;
}

// The final 1 anchors the text at its start, so x is the left edge of an English caption. 1400 is
// the width it may take.
void caption(Paint& p, const std::string& s, double x, double y, Color col = MUTED) {
  p.txt(s, x, y, 22, col, 700, 1400, 1);
}

// A card id is rank index times 4 plus suit. The last card, r = 12 and suit = 3, is id 51 and
// lands at x 1348, y 696. Cards 92 wide at a step of 104 leave a gap of 12.
void cards_in_state(Canvas& c, const shot::Frame& f, const char* state) {
  c.background(platform::BLACK);
  Paint& p = kit(c, f);
  caption(p, std::string("state \"") + state + "\"", 40, 34);
  // One row per suit, ranks 2 to A left to right.
  for (int suit = 0; suit < 4; ++suit)
    for (int r = 0; r < 13; ++r)
      p.card(r * 4 + suit, 100 + r * 104, 150 + suit * 182, 92, 0, state);
}

VANTREL_SHOT_SCENE("cards-plain",
                   [](Canvas& c, const shot::Frame& f) { cards_in_state(c, f, ""); });
VANTREL_SHOT_SCENE("cards-selected",
                   [](Canvas& c, const shot::Frame& f) { cards_in_state(c, f, "selected"); });
VANTREL_SHOT_SCENE("cards-legal",
                   [](Canvas& c, const shot::Frame& f) { cards_in_state(c, f, "legal"); });
VANTREL_SHOT_SCENE("cards-pair",
                   [](Canvas& c, const shot::Frame& f) { cards_in_state(c, f, "pair"); });
VANTREL_SHOT_SCENE("cards-locked",
                   [](Canvas& c, const shot::Frame& f) { cards_in_state(c, f, "locked"); });

// Backs, a flip as a squeeze sequence, rotated cards and one card large.
VANTREL_SHOT_SCENE("cards-back", [](Canvas& c, const shot::Frame& f) {
  c.background(platform::BLACK);
  Paint& p = kit(c, f);
  caption(p, "back, marked back, hidden and empty ids", 40, 34);
  p.back_card(120, 170, 120);
  p.back_card(270, 170, 120, 0, true);
  // Ids below zero are no real cards. These two calls show what card() draws for them, the second
  // one with a state set as well.
  p.card(-2, 420, 170, 120);
  p.card(-1, 570, 170, 120, 0, "selected");
  caption(p, "a flip: squeeze 1 to 0.03 and back to the face", 40, 300);
  // The first five values belong to the back and the last four to the face, so the side changes
  // right after the narrowest step, 0.03, where the swap is least visible.
  const double squeeze[] = {1, 0.7, 0.4, 0.15, 0.03, 0.15, 0.4, 0.7, 1};
  for (int i = 0; i < 9; ++i) {
    if (i < 5)
      p.back_card(100 + i * 120, 430, 100, 0, false, squeeze[i]);
    else
      p.card(47, 100 + i * 120, 430, 100, 0, "", squeeze[i]);
  }
  caption(p, "a fanned hand", 40, 570);
  const int hand[] = {0, 9, 22, 27, 38, 43, 51};
  // The tilt runs from -0.36 to 0.36 with card 3 upright. The step of 62 is less than the width of
  // 96, so neighbours overlap by about 34 and later cards lie on top.
  for (int i = 0; i < 7; ++i)
    p.card(hand[i], 150 + i * 62, 700, 96, (i - 3) * 0.12,
           i == 3   ? "selected"
           : i == 5 ? "legal"
                    : "");
  p.card(36, 1230, 250, 250, 0, "legal");
  p.card(44, 900, 660, 150, 0.25, "pair");
  p.back_card(1180, 660, 120, -0.3);
  p.card(20, 1350, 660, 120, 0, "locked");
});

// Ground and ink swap the same two colours, so both sheets test the same images in opposite
// contrast.
void icon_sheet(Canvas& c, const shot::Frame& f, bool light) {
  c.background(platform::BLACK);
  Paint& p = kit(c, f);
  const Color ground = light ? PAPER : INK;
  const Color ink = light ? INK : PAPER;
  p.box(p.mid, 405, 1400, 780, ground, 24);
  const auto& ids = Icons::ids();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Ten icons to a row. Icon 23 is column 3 of row 2, at x 520, y 480; i / 10 must stay an
    // integer division for that. A fourth row would fall at y 665, onto the small icons at 660, so
    // the sheet has room for thirty.
    const double x = 115 + (i % 10) * 135.0, y = 110 + (i / 10) * 185.0;
    p.icon(ids[i], x, y, 84, ink);
    p.txt(ids[i], x, y + 66, 20, light ? BLUE : MUTED, 700);
  }
  // Small sizes and a tint row show the same images scaled and coloured.
  const Color tints[] = {GOLD, AQUA, GREEN, PURPLE, CORAL, ORANGE, light ? BLUE : MUTED};
  // Each icon comes twice, one below the other: 28 high in plain ink, then 20 high in a tint. The
  // tints repeat after seven, so icon 7 is gold again.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    p.icon(ids[i], 70 + i * 45.5, 660, 28, ink);
    p.icon(ids[i], 70 + i * 45.5, 720, 20, tints[i % std::size(tints)]);
  }
  p.txt(light ? "light ground: INK ink" : "dark ground: PAPER ink", p.mid, 770, 20,
        light ? BLUE : MUTED, 500);
}

VANTREL_SHOT_SCENE("icons-light", [](Canvas& c, const shot::Frame& f) { icon_sheet(c, f, true); });
VANTREL_SHOT_SCENE("icons-dark", [](Canvas& c, const shot::Frame& f) { icon_sheet(c, f, false); });

// One row per palette colour and one column per look. The language flag is set after kit(), which
// switches Hebrew off.
void button_sheet(Canvas& c, const shot::Frame& f, bool hebrew) {
  c.background(platform::BLACK);
  Paint& p = kit(c, f);
  p.lang.hebrew = hebrew;
  const char* looks[] = {"plain", "hover", "pressed", "disabled"};
  const char* looks_he[] = {"רגיל", "ריחוף", "לחוץ", "מושבת"};
  const double column[] = {290, 560, 830, 1100};
  for (int col = 0; col < 4; ++col)
    p.txt(hebrew ? looks_he[col] : looks[col], column[col], 26, 22, MUTED, 700);
  const char* symbols[] = {"home", "play", "gear",  "book",  "check",
                           "take", "2",    "globe", "stats", "bolt"};
  // `symbols` is read with the same row index and has ten entries, so a longer palette needs more
  // symbols.
  for (std::size_t row = 0; row < PALETTE.size(); ++row) {
    const double y = 80 + row * 74.0;
    p.txt(PALETTE[row].name, 40, y, 20, MUTED, 700, 140, 1);
    for (int col = 0; col < 4; ++col) {
      // Any action tells the buttons apart; these are never routed.
      const presentation::Action id{presentation::Act::card, static_cast<int>(row) * 4 + col};
      // The looks come from matching the button's own id against hover and pressed, as a real
      // pointer would cause. Both are cleared for the other columns, and the last column only
      // turns `enabled` off, so the buttons at the side start with neither set.
      p.hover = col == 1 ? id : presentation::Action{};
      p.pressed = col == 2 ? id : presentation::Action{};
      p.button(
          id, hebrew ? "שחק עכשיו" : "Play now", column[col], y, 240, 54,
          {.color = PALETTE[row].color, .symbol = symbols[row], .enabled = col != 3, .size = 26});
    }
  }
  // Icon-only and label-only buttons, and the small button.
  using presentation::Act;
  p.small_button({Act::slot, 1}, "pause", 1330, 100);
  p.small_button({Act::slot, 2}, "sliders", 1330, 200);
  // Set between the calls, so of the three small buttons only the third is drawn pressed.
  p.pressed = {Act::slot, 3};
  p.small_button({Act::slot, 3}, "close", 1330, 300);
  p.button({Act::table, 1}, hebrew ? "קח" : "Take", 1330, 420, 150, 70, {.color = CORAL});
  // The label is much too long for a width of 150, which shows how a button copes with it.
  p.button({Act::table, 2}, hebrew ? "טקסט ארוך מאוד לכפתור" : "A very long label here", 1330, 520,
           150, 70, {.color = GOLD});
  p.button({Act::table, 3}, "", 1330, 620, 60, 86, {.color = GREEN, .symbol = "next"});
}

VANTREL_SHOT_SCENE("buttons-en",
                   [](Canvas& c, const shot::Frame& f) { button_sheet(c, f, false); });
VANTREL_SHOT_SCENE("buttons-he", [](Canvas& c, const shot::Frame& f) { button_sheet(c, f, true); });

VANTREL_SHOT_SCENE("badges", [](Canvas& c, const shot::Frame& f) {
  c.background(platform::BLACK);
  Paint& p = kit(c, f);
  caption(p, "medallions, seats 0 to 3, at three sizes", 40, 34);
  const double sizes[] = {96, 64, 40};
  // Seats run across at a step of 170 and sizes run down at a step of 110.
  for (int seat = 0; seat < 4; ++seat)
    for (int s = 0; s < 3; ++s)
      p.medallion(seat, 110 + seat * 170 + s * 0, 130 + s * 110, sizes[s]);
  caption(p, "banners in the colours that read on their dark plate", 760, 34);
  const NamedColor banners[] = {{"GOLD", GOLD},   {"PAPER", PAPER},  {"MUTED", MUTED},
                                {"AQUA", AQUA},   {"GREEN", GREEN},  {"PURPLE", PURPLE},
                                {"CORAL", CORAL}, {"ORANGE", ORANGE}};
  // Two columns filled row by row: banner 5 is in column 1 of row 2, at x 1210, y 254.
  for (std::size_t i = 0; i < std::size(banners); ++i)
    p.banner(banners[i].name, 880 + (i % 2) * 330, 110 + (i / 2) * 72, 300, banners[i].color);
  p.banner("Your turn: play 7 or lower", p.mid, 520, 560);
  // The flag has to be on before the Hebrew text is drawn. The English banner further down is
  // drawn with it on too.
  p.lang.hebrew = true;
  p.banner("התור שלך: שחק 7 או פחות", p.mid, 600, 560, AQUA);
  p.banner("A banner whose text is far too long for it, so it shrinks", p.mid, 680, 420, CORAL);
  p.banner("ליאו זרק 3 קלפים", p.mid, 760, 300, GREEN, 24);
});

void text_sheet(Canvas& c, const shot::Frame& f, bool hebrew) {
  c.background(platform::BLACK);
  Paint& p = kit(c, f);
  p.lang.hebrew = hebrew;
  const std::string sample = hebrew ? "ניקו זרק 3 שביעיות ו-10, נשארו 12 קלפים"
                                    : "Nico threw three 7s and a 10: 12 cards left";
  const int weights[] = {500, 700, 900};
  const double sizes[] = {44, 30, 20};
  // `y` is a running position. Each weight uses 66 + 52 + 42 for its three sizes and 22 more as a
  // gap, 182 in all, so the weights start at 60, 242 and 424.
  double y = 60;
  for (int weight : weights) {
    p.txt(std::to_string(weight), 60, y, 22, GOLD, 900, 100, 1);
    for (double size : sizes) {
      // Hebrew ends at 1380 and English starts at 160, each with 1200 to fill, so both sheets use
      // nearly the same band.
      p.txt(sample, hebrew ? 1380 : 160, y, size, PAPER, weight, 1200, hebrew ? -1 : 1);
      y += size + 22;
    }
    y += 22;
  }
  // Anchors: start, centre and end on a marked line, and a shrinking text at its floor.
  const double mx = p.mid;
  // Boxes are placed by their centre, so this line runs from y 525 to 675 and passes all three
  // anchored texts.
  p.box(mx, 600, 2, 150, GOLD.alpha(0.6f), 0);
  p.txt(hebrew ? "מתחיל כאן" : "starts here", mx, 550, 28, AQUA, 700, 900, 1);
  p.txt(hebrew ? "ממורכז" : "centred", mx, 600, 28, GREEN, 700, 900, 0);
  p.txt(hebrew ? "נגמר כאן" : "ends here", mx, 650, 28, CORAL, 700, 900, -1);
  // The text limit equals the box width, 300 here and 120 in the next pair, so any text that fails
  // to shrink enough sticks out of its box.
  p.box(260, 740, 300, 40, BLUE, 8);
  p.txt(sample, 260, 740, 30, PAPER, 700, 300);
  p.box(760, 740, 120, 40, BLUE, 8);
  p.txt(sample, 760, 740, 30, PAPER, 700, 120);
  // A number goes in directly here, not a string.
  p.txt(1234567, 1100, 740, 30, GOLD, 900);
  p.txt(hebrew ? "10 - עשר" : "A-K-Q-J-10", 1300, 740, 30, MUTED, 500);
}

VANTREL_SHOT_SCENE("text-en", [](Canvas& c, const shot::Frame& f) { text_sheet(c, f, false); });
VANTREL_SHOT_SCENE("text-he", [](Canvas& c, const shot::Frame& f) { text_sheet(c, f, true); });

}  // namespace
