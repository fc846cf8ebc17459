#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "paint_support.hpp"
#include "presentation/kit/paint.hpp"

namespace {

using namespace presentation;
using paint_support::PaintFixture;
using paint_support::same_color;
using platform::Prim;
using platform::PrimKind;

// An action for the buttons drawn here; which one does not matter.
constexpr Action B{Act::card, 2};

constexpr Color PLAIN_EDGE = platform::hex(0xf7d9b1);

class Cards : public PaintFixture {
 protected:
  // The card's face box: PAPER, 120 x 168 at the card's centre.
  const Prim* face() const {
    for (const Prim* p : canvas.of_kind(PrimKind::Box))
      if (same_color(p->color, PAPER) && p->rect == Paint::rect(0, 0, 120, 168)) return p;
    return nullptr;
  }
  std::vector<const Prim*> circles() const { return canvas.of_kind(PrimKind::Circle); }
};

TEST_F(Cards, NegativeIdsDrawTheBack) {
  for (int id : {-1, -2}) {
    canvas.clear();
    paint.card(id, 300, 300, 120);
    EXPECT_EQ(face(), nullptr);
    EXPECT_TRUE(canvas.of_kind(PrimKind::Text).empty());
    auto boxes = canvas.of_kind(PrimKind::Box);
    ASSERT_GE(boxes.size(), 3u);
    EXPECT_TRUE(same_color(boxes[1]->style.edge, platform::hex(0xbad4e7)));
    EXPECT_EQ(canvas.of_kind(PrimKind::Polygon).size(), 2u) << "the rhombus pair";
  }
  canvas.clear();
  paint.card(-2, 300, 300, 120, 0, "selected");
  auto boxes = canvas.of_kind(PrimKind::Box);
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_TRUE(same_color(boxes[1]->style.edge, GREEN)) << "a selected back is marked";
  EXPECT_EQ(boxes[1]->style.border, 5);
}

TEST_F(Cards, BackPatternWalksTheSuits) {
  paint.back_card(0, 0, 120);
  int pattern = 0;
  for (const Prim* p : canvas.of_kind(PrimKind::Image)) {
    if (p->rect.w != 18) continue;
    ++pattern;
    int i = static_cast<int>(std::lround(p->rect.cx() / 30));
    int j = static_cast<int>(std::lround(p->rect.cy() / 27));
    EXPECT_EQ(icon_name(*p), SUITS[((i + j) % 4 + 4) % 4]) << i << "," << j;
  }
  EXPECT_EQ(pattern, 15);
  EXPECT_EQ(icons_named("spade").size(), 1u + 3u) << "the centre spade plus three in the grid";
}

TEST_F(Cards, SpecialRanksBadgeCourtsCrownAcesNeither) {
  paint.card(32, 0, 0, 120);  // ten of spades
  ASSERT_EQ(circles().size(), 1u);
  EXPECT_TRUE(same_color(circles()[0]->color, CORAL));
  EXPECT_EQ(icons_named("10").size(), 1u) << "the flame";
  EXPECT_TRUE(icons_named("crown").empty());
  EXPECT_NE(text("10"), nullptr);

  canvas.clear();
  paint.card(51, 0, 0, 120);  // ace of clubs
  EXPECT_TRUE(circles().empty());
  EXPECT_TRUE(icons_named("crown").empty());
  EXPECT_EQ(canvas.texts(), (std::vector<std::string>{"A", "A"}));

  canvas.clear();
  paint.card(45, 0, 0, 120);  // king of hearts
  EXPECT_TRUE(circles().empty());
  EXPECT_EQ(icons_named("crown").size(), 1u);
  EXPECT_EQ(canvas.texts(), (std::vector<std::string>{"K", "K"}));

  canvas.clear();
  paint.card(5, 0, 0, 120);  // a three: the ghost on purple
  ASSERT_EQ(circles().size(), 1u);
  EXPECT_TRUE(same_color(circles()[0]->color, PURPLE));
  EXPECT_EQ(icons_named("3").size(), 1u);
}

TEST_F(Cards, RedSuitsAreRedEverywhere) {
  struct SuitCase {
    int id;
    const char* suit;
    Color ink;
  };
  const SuitCase cases[] = {{16, "spade", INK},
                            {17, "heart", platform::hex(0xce2948)},
                            {18, "diamond", platform::hex(0xce2948)},
                            {19, "club", INK}};
  for (const SuitCase& c : cases) {
    canvas.clear();
    paint.card(c.id, 0, 0, 120);
    auto suits = icons_named(c.suit);
    ASSERT_EQ(suits.size(), 3u) << c.suit << ": centre and two corners";
    for (const Prim* p : suits) EXPECT_TRUE(same_color(p->color, c.ink)) << c.suit;
    auto texts = canvas.of_kind(PrimKind::Text);
    ASSERT_EQ(texts.size(), 2u);
    for (const Prim* p : texts) {
      EXPECT_EQ(p->text, "6");
      EXPECT_TRUE(same_color(p->color, c.ink)) << c.suit;
    }
  }
}

TEST_F(Cards, StatesSetEdgeHaloAndMark) {
  struct StateCase {
    const char* state;
    Color edge;
    float halo;  // 0 = none
    const char* mark;
  };
  const StateCase cases[] = {{"", PLAIN_EDGE, 0, ""},
                             {"selected", GOLD, 13, "check"},
                             {"legal", GREEN, 7, "spark"},
                             {"pair", AQUA, 7, "spark"},
                             {"shiny", PLAIN_EDGE, 0, ""}};
  for (const StateCase& c : cases) {
    canvas.clear();
    paint.card(24, 0, 0, 120, 0, c.state);  // a eight of spades
    ASSERT_NE(face(), nullptr) << c.state;
    EXPECT_TRUE(same_color(face()->style.edge, c.edge)) << c.state;
    auto boxes = canvas.of_kind(PrimKind::Box);
    if (c.halo > 0) {
      EXPECT_EQ(boxes[0]->rect, Paint::rect(0, 0, 120 + c.halo, 168 + c.halo)) << c.state;
      EXPECT_TRUE(same_color(boxes[0]->color, c.edge));
    } else {
      EXPECT_EQ(boxes[0]->rect, Paint::rect(0, 4, 120, 168)) << c.state << ": no halo";
    }
    // The eight's badge is always there; a mark adds a disc in the edge colour.
    EXPECT_EQ(circles().size(), *c.mark ? 2u : 1u) << c.state;
    if (*c.mark) {
      EXPECT_TRUE(same_color(circles()[1]->color, c.edge));
      EXPECT_EQ(icons_named(c.mark).size(), 1u) << c.state;
    }
    EXPECT_TRUE(icons_named("lock").empty());
  }
}

TEST_F(Cards, LockedKeepsPlainEdgeShowsLockAndVeil) {
  paint.card(40, 0, 0, 120, 0, "locked");  // a queen
  ASSERT_NE(face(), nullptr);
  EXPECT_TRUE(same_color(face()->style.edge, PLAIN_EDGE));
  EXPECT_EQ(icons_named("lock").size(), 1u);
  EXPECT_TRUE(circles().empty()) << "no mark disc, and a queen has no badge";
  const Prim& last = canvas.prims().back();
  EXPECT_EQ(last.kind, PrimKind::Box) << "the veil covers everything";
  EXPECT_EQ(last.rect, Paint::rect(0, 0, 120, 168));
  EXPECT_LT(last.color.a, 0.5f);
}

TEST_F(Cards, TransformScalesSqueezesAndIsRestored) {
  paint.card(30, 500, 400, 90, 0, "", 0.03);
  const Prim* f = face();
  ASSERT_NE(f, nullptr);
  EXPECT_FLOAT_EQ(f->transform.a, 0.03f * 90 / 120);
  EXPECT_FLOAT_EQ(f->transform.d, 90.0f / 120);
  Rect world = f->world_rect();
  EXPECT_NEAR(world.w, 120 * 0.03 * 90 / 120, 1e-3) << "almost edge-on";
  EXPECT_NEAR(world.h, 168 * 90.0 / 120, 1e-3);
  for (const Prim* t : canvas.of_kind(PrimKind::Text))
    EXPECT_LT(t->world_rect().w, 2) << "the index shrinks with the card";
  EXPECT_EQ(canvas.transform(), platform::Affine::identity());
}

TEST_F(Cards, CornerIndicesTurnWithTheCardAndFaceEachOther) {
  const double angle = 0.4;
  paint.card(33, 600, 300, 120, angle);
  auto texts = canvas.of_kind(PrimKind::Text);
  ASSERT_EQ(texts.size(), 2u);
  auto centre = [](const Prim* p) { return p->transform.apply({p->rect.cx(), p->rect.cy()}); };
  platform::Point a = centre(texts[0]), b = centre(texts[1]);
  EXPECT_NEAR((a.x + b.x) / 2, 600, 1) << "opposite corners about the card's centre";
  EXPECT_NEAR((a.y + b.y) / 2, 300, 1);
  // The first index sits at (-39, -58) in card units, turned with the card.
  const double ex = 600 + (-39 * std::cos(angle) + 58 * std::sin(angle));
  const double ey = 300 + (-39 * std::sin(angle) - 58 * std::cos(angle));
  EXPECT_NEAR(a.x, ex, 2);
  EXPECT_NEAR(a.y, ey, 2);
  // The second copy is upside down relative to the first.
  const platform::Affine& t0 = texts[0]->transform;
  const platform::Affine& t1 = texts[1]->transform;
  EXPECT_NEAR(t1.a, -t0.a, 1e-5);
  EXPECT_NEAR(t1.d, -t0.d, 1e-5);
}

TEST_F(Cards, MedallionAndBanner) {
  paint.medallion(1, 200, 100, 60);
  auto c = circles();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_TRUE(same_color(c[0]->color, DARK));
  EXPECT_EQ(c[0]->rect.cy(), 103) << "its shadow sits below";
  EXPECT_TRUE(same_color(c[1]->color, CORAL));
  EXPECT_FLOAT_EQ(c[1]->size, 30);
  ASSERT_EQ(icons_named("heart").size(), 1u);
  EXPECT_TRUE(same_color(icons_named("heart")[0]->color, INK));

  canvas.clear();
  paint.medallion(7, 200, 100, 60);
  EXPECT_TRUE(canvas.prims().empty()) << "no such seat";

  paint.banner("Your turn", 700, 80, 300, AQUA);
  auto boxes = canvas.of_kind(PrimKind::Box);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->rect, Paint::rect(700, 80, 300, 48));
  EXPECT_TRUE(same_color(boxes[0]->style.edge, AQUA));
  EXPECT_EQ(boxes[0]->style.radius, 24);
  const Prim* label = text("Your turn");
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(same_color(label->color, AQUA));
  EXPECT_EQ(label->size, 27);
  EXPECT_NEAR(label->rect.cx(), 700, 0.5);
}

TEST_F(Cards, EveryCardReusesCachedStyles) {
  for (int id = 0; id < 52; ++id) paint.card(id, 0, 0, 120, 0, id % 2 ? "legal" : "");
  const std::size_t after_deck = paint.boxes.size();
  for (int id = 0; id < 52; ++id) paint.card(id, 0, 0, 120, 0, id % 2 ? "legal" : "");
  EXPECT_EQ(paint.boxes.size(), after_deck);
  EXPECT_LT(after_deck, 12u);
}

// Every card look and button look is one cached group: all it draws lies inside the group's
// bounds (box shadows to the reach the bounds allow for), and each look has its own key.
TEST_F(Cards, CardsAndButtonsAreCachedGroupsThatHoldAllTheyDraw) {
  struct Case {
    std::string what;
    std::function<void()> draw;
  };
  std::vector<Case> cases;
  for (const char* state : {"", "selected", "legal", "pair", "locked"})
    for (int id : {0, 4, 23, 32, 43, 51, -1}) {  // 2, 3, 7, 10, queen, ace of clubs, back
      // A back has two looks only: marked ("selected") or not.
      if (id < 0 && *state != '\0' && std::string_view(state) != "selected") continue;
      cases.push_back({std::string("card ") + std::to_string(id) + " " + state,
                       [this, id, state] { paint.card(id, 300, 300, 120, 0, state); }});
    }
  const std::string longest(60, 'W');
  struct Look {
    const char* what;
    std::string label;
    const char* symbol;
    Color color;
    bool enabled, hebrew;
    Action pressed;
    Action hover;
  };
  const Look looks[] = {
      {"label", "Play", "", BLUE, true, false, {}, {}},
      {"icon", "", "play", BLUE, true, false, {}, {}},
      {"icon and label", "Play", "play", GREEN, true, false, {}, {}},
      {"icon and label, Hebrew", "Play", "play", GREEN, true, true, {}, {}},
      {"pressed", "Play", "play", GREEN, true, false, B, {}},
      {"hover", "Play", "play", GREEN, true, false, {}, B},
      {"disabled", "Play", "play", GREEN, false, false, {}, {}},
      {"gold", "Take", "take", GOLD, true, false, {}, {}},
      {"a label too long to shrink", longest, "", BLUE, true, false, {}, {}},
  };
  for (const Look& l : looks)
    cases.push_back(
        {std::string("button ") + l.what, [this, &l] {
           paint.lang.hebrew = l.hebrew;
           paint.pressed = l.pressed;
           paint.hover = l.hover;
           paint.button(B, l.label, 400.5, 300, 284, 86,
                        {.color = l.color, .symbol = l.symbol, .enabled = l.enabled, .size = 35});
           paint.lang.hebrew = false;
           paint.pressed = {};
           paint.hover = {};
         }});
  std::vector<std::uint64_t> keys;
  for (const Case& k : cases) {
    canvas.clear();
    k.draw();
    ASSERT_EQ(canvas.groups().size(), 1u) << k.what;
    const platform::GroupRecord& g = canvas.groups()[0];
    EXPECT_EQ(g.first, 0u) << k.what;
    EXPECT_EQ(g.last, canvas.prims().size()) << k.what << ": drawn inside the group";
    const Prim whole{.kind = PrimKind::Box, .rect = g.bounds, .transform = g.transform};
    const platform::Rect b = whole.world_rect();
    for (const Prim& p : canvas.prims()) {
      platform::Rect r = p.world_rect();
      if (p.kind == PrimKind::Box && p.style.shadow_size > 0) {
        // Shadows are kept to 2.5 sigma (sigma = half the size); cards are drawn at unit scale.
        const float reach = 1.25f * p.style.shadow_size;
        r = {r.x - reach, r.y - reach + p.style.shadow_offset.y, r.w + 2 * reach, r.h + 2 * reach};
      }
      EXPECT_TRUE(r.x >= b.x - 0.01f && r.y >= b.y - 0.01f && r.x + r.w <= b.x + b.w + 0.01f &&
                  r.y + r.h <= b.y + b.h + 0.01f)
          << k.what << ": a primitive at " << r.x << "," << r.y << " " << r.w << "x" << r.h
          << " outside " << b.x << "," << b.y << " " << b.w << "x" << b.h;
    }
    keys.push_back(g.key);
  }
  std::vector<std::uint64_t> unique = keys;
  std::sort(unique.begin(), unique.end());
  unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
  EXPECT_EQ(unique.size(), keys.size()) << "every look has its own key";

  // Moved by whole units, a button keeps its key; half a unit moves its label's snap.
  auto key_at = [&](double x, double y) {
    canvas.clear();
    paint.button(B, "Play", x, y, 284, 86);
    return canvas.groups().at(0).key;
  };
  EXPECT_EQ(key_at(300, 200), key_at(517, 640));
  EXPECT_NE(key_at(300, 200), key_at(300.5, 200));
}

}  // namespace
