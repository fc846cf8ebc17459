/*
 * Draws the icons with Cairo and turns them into images for the canvas. Each drawing function
 * builds its paths in grid units and fills or strokes them, which empties the path for the next
 * shape; the shared helpers set fill rule, line width and joins on the way. The ICONS table ties
 * ids to drawings, and render() picks one by id, runs it on a scaled context and copies only the
 * resulting alpha. prepare() adds mip levels to every rendered icon and upload() hands those to
 * the canvas, so prepare() has to come first.
 */
#include "presentation/kit/icons.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace presentation {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double deg(double d) { return d * PI / 180.0; }

// Filled shapes get a thin round-joined outline of the same path on top of the fill: it
// rounds every corner by half this width and gives all icons the same soft edge.
constexpr double SOFTEN = 1.6;
// Line weight of the icons that are drawn as strokes (check, cross, chevrons).
constexpr double BOLD = 4.7;
// Line weight of outline-style parts (sliders, globe, sound waves).
constexpr double THIN = 2.7;

// The fill keeps the path so that the stroke can reuse it; the stroke then clears it. The outline
// reaches SOFTEN / 2 = 0.8 units to each side, so shapes grow by 0.8 and holes shrink by as much:
// the gear's hole of radius 4.8 ends up at 4.0.
void fill_soft(cairo_t* c, bool even_odd = false) {
  cairo_set_fill_rule(c, even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_fill_preserve(c);
  cairo_set_line_width(c, SOFTEN);
  cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(c);
}

// Strokes the whole current path at once and clears it, so a part that needs another width or a
// fill has to be added afterwards.
void stroke_round(cairo_t* c, double width) {
  cairo_set_line_width(c, width);
  cairo_set_line_cap(c, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(c);
}

void round_rect(cairo_t* c, double x, double y, double w, double h, double r) {
  // A radius above half the shorter side would make neighbouring corner arcs overlap, so it is cut
  // to that.
  r = std::min({r, w / 2, h / 2});
  // Without a new sub-path Cairo would draw a line from the current point to the first arc. The y
  // axis points down, so growing angles run clockwise and -90 degrees is the top; Cairo itself
  // joins the four arcs with the straight sides.
  cairo_new_sub_path(c);
  cairo_arc(c, x + w - r, y + r, r, deg(-90), deg(0));
  cairo_arc(c, x + w - r, y + h - r, r, deg(0), deg(90));
  cairo_arc(c, x + r, y + h - r, r, deg(90), deg(180));
  cairo_arc(c, x + r, y + r, r, deg(180), deg(270));
  cairo_close_path(c);
}

void circle(cairo_t* c, double x, double y, double r) {
  cairo_new_sub_path(c);
  cairo_arc(c, x, y, r, 0, 2 * PI);
  cairo_close_path(c);
}

// Closes the outline itself, so the first point must not be repeated at the end. It starts with a
// move, so several polygons and circles can be gathered in one path before a fill.
void poly(cairo_t* c, std::initializer_list<std::pair<double, double>> pts) {
  bool first = true;
  for (auto [x, y] : pts) {
    if (first)
      cairo_move_to(c, x, y);
    else
      cairo_line_to(c, x, y);
    first = false;
  }
  cairo_close_path(c);
}

// Quadratic curve in Cairo's cubic form, from the current point.
void quad_to(cairo_t* c, double cx, double cy, double x, double y) {
  // Needs a current point, so a move or line has to come first. Each cubic control point lies two
  // thirds of the way from its end to the quadratic one: from (16, 2.2) by (20.5, 9.5) to (26.2,
  // 16) they are about (19, 7.07) and (22.4, 11.67).
  double x0, y0;
  cairo_get_current_point(c, &x0, &y0);
  cairo_curve_to(c, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), x + 2.0 / 3 * (cx - x),
                 y + 2.0 / 3 * (cy - y), x, y);
}

// The speaker body shared by "sound" and "mute".
void speaker(cairo_t* c, double dx) {
  poly(c, {{3.5 + dx, 12},
           {9 + dx, 12},
           {16 + dx, 5.5},
           {16 + dx, 26.5},
           {9 + dx, 20},
           {3.5 + dx, 20}});
  // Filled here, before the callers add their strokes, so that the waves or the cross are not
  // filled along with the body.
  fill_soft(c);
}

// ---- the drawings, each on the 32 x 32 grid ----

void spade(cairo_t* c) {
  // One outline, clockwise from the tip, mirrored about x = 16: each x on the right has its
  // partner at 32 - x, as 28.5 and 3.5. A change to one side needs the same change on the other.
  cairo_move_to(c, 16, 2.5);
  cairo_curve_to(c, 19.5, 7.5, 28.5, 11.5, 28.5, 18.3);
  cairo_curve_to(c, 28.5, 22.4, 25.4, 25.2, 21.9, 25.2);
  cairo_curve_to(c, 19.8, 25.2, 18.1, 24.2, 17.1, 22.7);
  cairo_curve_to(c, 17.4, 25.6, 18.6, 27.6, 20.6, 29.3);
  cairo_line_to(c, 11.4, 29.3);
  cairo_curve_to(c, 13.4, 27.6, 14.6, 25.6, 14.9, 22.7);
  cairo_curve_to(c, 13.9, 24.2, 12.2, 25.2, 10.1, 25.2);
  cairo_curve_to(c, 6.6, 25.2, 3.5, 22.4, 3.5, 18.3);
  cairo_curve_to(c, 3.5, 11.5, 12.5, 7.5, 16, 2.5);
  cairo_close_path(c);
  fill_soft(c);
}

void heart(cairo_t* c) {
  // Starts at the bottom point and climbs the left side to the dip at (16, 8.3), then mirrors
  // those curves about x = 16 on the way back.
  cairo_move_to(c, 16, 28.5);
  cairo_curve_to(c, 12, 25, 2.8, 19.5, 2.8, 11.6);
  cairo_curve_to(c, 2.8, 7.4, 5.9, 4.3, 9.8, 4.3);
  cairo_curve_to(c, 12.6, 4.3, 14.8, 5.9, 16, 8.3);
  cairo_curve_to(c, 17.2, 5.9, 19.4, 4.3, 22.2, 4.3);
  cairo_curve_to(c, 26.1, 4.3, 29.2, 7.4, 29.2, 11.6);
  cairo_curve_to(c, 29.2, 19.5, 20, 25, 16, 28.5);
  cairo_close_path(c);
  fill_soft(c);
}

void diamond(cairo_t* c) {
  // Slightly concave sides, as on a printed card.
  cairo_move_to(c, 16, 2.2);
  quad_to(c, 20.5, 9.5, 26.2, 16);
  quad_to(c, 20.5, 22.5, 16, 29.8);
  quad_to(c, 11.5, 22.5, 5.8, 16);
  quad_to(c, 11.5, 9.5, 16, 2.2);
  cairo_close_path(c);
  fill_soft(c);
}

void club(cairo_t* c) {
  circle(c, 16, 9.2, 6.3);
  circle(c, 9.3, 18.2, 6.3);
  circle(c, 22.7, 18.2, 6.3);
  // The two lower circles leave a gap of 0.8 between them (15.6 to 16.4), which this piece closes.
  // It runs clockwise too, so under the winding rule the overlaps stay filled.
  poly(c, {{16, 11}, {20, 18}, {16, 21}, {12, 18}});
  // Stem with a flared foot; clockwise like the circles so the union has no holes.
  cairo_move_to(c, 15, 18);
  cairo_line_to(c, 17, 18);
  cairo_curve_to(c, 17.3, 23.5, 18.6, 27.2, 20.8, 29.3);
  cairo_line_to(c, 11.2, 29.3);
  cairo_curve_to(c, 13.4, 27.2, 14.7, 23.5, 15, 18);
  cairo_close_path(c);
  fill_soft(c);
}

void spark(cairo_t* c) {
  cairo_move_to(c, 16, 1.8);
  // The control points lie close to the centre, 2 units off on each axis, which pulls the sides
  // far in and leaves four thin tips 14.2 from the centre.
  quad_to(c, 18, 14, 30.2, 16);
  quad_to(c, 18, 18, 16, 30.2);
  quad_to(c, 14, 18, 1.8, 16);
  quad_to(c, 14, 14, 16, 1.8);
  cairo_close_path(c);
  fill_soft(c);
}

void star(cairo_t* c) {
  // The centre sits one unit low because the lower tips reach only 14.2 * cos 36 = 11.5 below it
  // while the top one reaches 14.2 above: the star spans y = 2.8 to 28.5.
  const double cx = 16, cy = 17, outer = 14.2, inner = 6.4;
  for (int i = 0; i < 10; ++i) {
    // Ten corners 36 degrees apart, outer and inner by turns: i = 0 is the top tip at (16, 2.8), i
    // = 1 the notch at about (19.8, 11.8).
    double a = deg(-90 + 36 * i);
    double r = (i % 2 == 0) ? outer : inner;
    double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
    if (i == 0)
      cairo_move_to(c, x, y);
    else
      cairo_line_to(c, x, y);
  }
  cairo_close_path(c);
  cairo_set_fill_rule(c, CAIRO_FILL_RULE_WINDING);
  cairo_fill_preserve(c);
  cairo_set_line_width(c, 2.2);
  cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(c);
}

void play(cairo_t* c) {
  // A thick round-joined outline gives the triangle its rounded corners.
  poly(c, {{10.6, 6.5}, {26.1, 16}, {10.6, 25.5}});
  cairo_fill_preserve(c);
  stroke_round(c, 5);
}

void pause(cairo_t* c) {
  round_rect(c, 7.5, 4.6, 6, 22.8, 2.6);
  round_rect(c, 18.5, 4.6, 6, 22.8, 2.6);
  cairo_fill(c);
}

void stats(cairo_t* c) {
  // The bars share the base line y = 28, so y + h must stay 28 when a height changes: 17 + 11, 5 +
  // 23, 11 + 17.
  round_rect(c, 4.5, 17, 6.2, 11, 2.2);
  round_rect(c, 12.9, 5, 6.2, 23, 2.2);
  round_rect(c, 21.3, 11, 6.2, 17, 2.2);
  cairo_fill(c);
}

void sliders(cairo_t* c) {
  const double ys[3] = {8, 16, 24};
  const double knobs[3] = {20.5, 11, 17.5};
  for (double y : ys) {
    cairo_move_to(c, 5, y);
    cairo_line_to(c, 27, y);
  }
  // The rails are stroked before the knobs are added, as the stroke clears the path; in one path
  // the knobs would get an outline too.
  stroke_round(c, THIN);
  for (int i = 0; i < 3; ++i) circle(c, knobs[i], ys[i], 3.9);
  cairo_fill(c);
}

void gear(cairo_t* c) {
  const double cx = 16, cy = 16, tip = 14, root = 10.2;
  const int teeth = 8;
  // top and base are half the angle a tooth takes at its tip and at its root. Of the 45 degrees
  // per tooth, the root takes 31, which leaves an arc of 14 degrees between teeth.
  const double step = 2 * PI / teeth, top = deg(9.5), base = deg(15.5);
  for (int k = 0; k < teeth; ++k) {
    double a = k * step - PI / 2;
    double a0 = a - base, a1 = a - top, a2 = a + top, a3 = a + base;
    // Only the first tooth needs a move: the root arc that closes each tooth ends at a + step -
    // base, which is the next tooth's a0.
    if (k == 0) cairo_move_to(c, cx + root * std::cos(a0), cy + root * std::sin(a0));
    cairo_line_to(c, cx + tip * std::cos(a1), cy + tip * std::sin(a1));
    cairo_arc(c, cx, cy, tip, a1, a2);
    cairo_line_to(c, cx + root * std::cos(a3), cy + root * std::sin(a3));
    cairo_arc(c, cx, cy, root, a3, a + step - base);
  }
  cairo_close_path(c);
  // The hole runs the same way round as the rim, so it is open only because the fill below uses
  // the even-odd rule.
  circle(c, cx, cy, 4.8);
  fill_soft(c, true);
}

void check(cairo_t* c) {
  cairo_move_to(c, 6, 16.8);
  cairo_line_to(c, 12.8, 23.4);
  cairo_line_to(c, 26, 9);
  stroke_round(c, BOLD);
}

void cross(cairo_t* c) {
  cairo_move_to(c, 7.4, 7.4);
  cairo_line_to(c, 24.6, 24.6);
  cairo_move_to(c, 24.6, 7.4);
  cairo_line_to(c, 7.4, 24.6);
  stroke_round(c, BOLD);
}

void restart(cairo_t* c) {
  // An almost closed clockwise arrow: the arc leaves a gap at the top, the head points into it.
  const double cx = 16, cy = 16.8, r = 10.2, start = deg(-35), end = deg(242);
  cairo_arc(c, cx, cy, r, start, end);
  cairo_set_line_width(c, 4.2);
  cairo_set_line_cap(c, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(c);
  double ux = std::cos(end), uy = std::sin(end);  // outward at the arc's end
  double tx = -uy, ty = ux;                       // clockwise tangent
  // The head's base lies 1.2 behind the arc's end, so it overlaps the line and no seam shows. The
  // tip, 8.2 ahead of the base, comes out 7 past the arc's end.
  double bx = cx + r * ux - 1.2 * tx, by = cy + r * uy - 1.2 * ty;
  poly(c, {{bx + 5.4 * ux, by + 5.4 * uy},
           {bx + 8.2 * tx, by + 8.2 * ty},
           {bx - 5.4 * ux, by - 5.4 * uy}});
  fill_soft(c);
}

void ghost(cairo_t* c) {
  cairo_move_to(c, 4.6, 14.6);
  // From PI to 2 * PI with y pointing down the arc passes over the top, from the left side (x =
  // 4.6) to the right one (27.4).
  cairo_arc(c, 16, 14.6, 11.4, PI, 2 * PI);
  cairo_line_to(c, 27.4, 28.6);
  // Three scalloped hems.
  const double hem = 22.8 / 3;
  for (int i = 0; i < 3; ++i) {
    // Runs from right to left in steps of 7.6 and ends at x = 4.6, under the starting point, so
    // closing the path draws the left side. Each curve rises only halfway to its control point, to
    // y = 24.7.
    double x = 27.4 - i * hem;
    quad_to(c, x - hem / 2, 20.8, x - hem, 28.6);
  }
  cairo_close_path(c);
  // Eyes: holes under the even-odd rule.
  cairo_new_sub_path(c);
  // A unit circle under a scaled matrix gives the oval. Restoring brings back the matrix but keeps
  // the path, and it must happen before the stroke, or the outline's width would be stretched as
  // well.
  cairo_save(c);
  cairo_translate(c, 11.7, 14);
  cairo_scale(c, 3.1, 3.9);
  cairo_arc(c, 0, 0, 1, 0, 2 * PI);
  cairo_restore(c);
  cairo_close_path(c);
  cairo_new_sub_path(c);
  cairo_save(c);
  cairo_translate(c, 20.3, 14);
  cairo_scale(c, 3.1, 3.9);
  cairo_arc(c, 0, 0, 1, 0, 2 * PI);
  cairo_restore(c);
  cairo_close_path(c);
  fill_soft(c, true);
}

void down_arrow(cairo_t* c) {
  poly(c, {{12, 3.5}, {20, 3.5}, {20, 14.5}, {27, 14.5}, {16, 28.5}, {5, 14.5}, {12, 14.5}});
  cairo_fill_preserve(c);
  stroke_round(c, 2.4);
}

void skip(cairo_t* c) {
  poly(c, {{6, 6.5}, {20, 16}, {6, 25.5}});
  cairo_fill_preserve(c);
  // The outline carries the triangle's tip from x = 20 to 21.6, just into the bar that starts at
  // 21.2. The stroke also clears the path, so the bar is filled without that outline.
  stroke_round(c, 3.2);
  round_rect(c, 21.2, 5, 6, 22, 2.4);
  cairo_fill(c);
}

void flame(cairo_t* c) {
  cairo_move_to(c, 16.6, 2.2);
  cairo_curve_to(c, 17.6, 8.2, 26, 11.6, 26, 19.6);
  cairo_curve_to(c, 26, 25.4, 21.6, 29.6, 16, 29.6);
  cairo_curve_to(c, 10.4, 29.6, 6, 25.4, 6, 19.8);
  cairo_curve_to(c, 6, 15.6, 8.2, 12.6, 10.8, 10.4);
  // The left side turns back down here to (14.1, 16.8) before rising to the tip, which splits off
  // a smaller second tongue.
  cairo_curve_to(c, 10.8, 13.6, 12.1, 15.9, 14.1, 16.8);
  cairo_curve_to(c, 13.2, 11.2, 14.2, 6.2, 16.6, 2.2);
  cairo_close_path(c);
  fill_soft(c);
}

void take(cairo_t* c) {
  poly(c, {{13.4, 2.8},
           {18.6, 2.8},
           {18.6, 11.5},
           {23.5, 11.5},
           {16, 19.8},
           {8.5, 11.5},
           {13.4, 11.5}});
  fill_soft(c);
  // The tray's floor starts at y = 23.6, below the arrow's tip at 19.8; after both outlines take
  // their 0.8, a gap of 2.2 stays open.
  poly(c, {{3.8, 16.5},
           {8.3, 16.5},
           {8.3, 23.6},
           {23.7, 23.6},
           {23.7, 16.5},
           {28.2, 16.5},
           {28.2, 28.3},
           {3.8, 28.3}});
  fill_soft(c);
}

void book(cairo_t* c) {
  // Two pages with curved tops and bottoms, leaning on a spine gap.
  cairo_move_to(c, 2.8, 7.2);
  quad_to(c, 9.5, 4.6, 14.8, 8.6);
  cairo_line_to(c, 14.8, 27.4);
  quad_to(c, 9.5, 23.6, 2.8, 25.6);
  cairo_close_path(c);
  // The right page mirrors the left about x = 16. The pages are 2.4 apart and the outlines narrow
  // that to 0.8, so a thicker SOFTEN would soon close the spine.
  cairo_move_to(c, 29.2, 7.2);
  quad_to(c, 22.5, 4.6, 17.2, 8.6);
  cairo_line_to(c, 17.2, 27.4);
  quad_to(c, 22.5, 23.6, 29.2, 25.6);
  cairo_close_path(c);
  fill_soft(c);
}

void globe(cairo_t* c) {
  circle(c, 16, 16, 12);
  cairo_new_sub_path(c);
  cairo_save(c);
  cairo_translate(c, 16, 16);
  // The oval has the circle's height of 12, so the two touch at the top and bottom.
  cairo_scale(c, 5.2, 12);
  cairo_arc(c, 0, 0, 1, 0, 2 * PI);
  cairo_restore(c);
  cairo_close_path(c);
  cairo_move_to(c, 4, 16);
  cairo_line_to(c, 28, 16);
  stroke_round(c, THIN);
}

void crown(cairo_t* c) {
  poly(c,
       {{4.2, 10.5}, {10.5, 16.5}, {16, 7}, {21.5, 16.5}, {27.8, 10.5}, {25.6, 22.2}, {6.4, 22.2}});
  fill_soft(c);
  circle(c, 4.2, 9.4, 2.3);
  circle(c, 16, 5.8, 2.3);
  circle(c, 27.8, 9.4, 2.3);
  cairo_fill(c);
  // The band starts at y = 24 and the crown's outline ends at 23, which keeps a line of one unit
  // open between them.
  round_rect(c, 6.2, 24, 19.6, 4.4, 1.6);
  cairo_fill(c);
}

// dir is 1 for a tip on the right (x = 21.2) and -1 for its mirror image (x = 10.8).
void chevron(cairo_t* c, double dir) {
  cairo_move_to(c, 16 - 4.2 * dir, 6);
  cairo_line_to(c, 16 + 5.2 * dir, 16);
  cairo_line_to(c, 16 - 4.2 * dir, 26);
  stroke_round(c, BOLD);
}

void home(cairo_t* c) {
  // The door is a notch in the outline, from x = 12.8 to 19.2, so it needs no even-odd fill.
  poly(c, {{16, 3.2},
           {29, 15.2},
           {25.6, 15.2},
           {25.6, 28.2},
           {19.2, 28.2},
           {19.2, 20.6},
           {12.8, 20.6},
           {12.8, 28.2},
           {6.4, 28.2},
           {6.4, 15.2},
           {3, 15.2}});
  fill_soft(c);
}

void sound(cairo_t* c) {
  speaker(c, 0);
  cairo_arc(c, 16.5, 16, 5.6, deg(-42), deg(42));
  // Keeps Cairo from joining the end of the first wave to the start of the second.
  cairo_new_sub_path(c);
  cairo_arc(c, 16.5, 16, 10.8, deg(-45), deg(45));
  stroke_round(c, THIN);
}

void mute(cairo_t* c) {
  speaker(c, 0);
  cairo_move_to(c, 20.5, 12);
  cairo_line_to(c, 28, 20);
  cairo_move_to(c, 28, 12);
  cairo_line_to(c, 20.5, 20);
  stroke_round(c, 3.4);
}

void lock(cairo_t* c) {
  // Shackle: an arch drawn on its own so it can overlap the body without cutting a hole.
  cairo_move_to(c, 9.2, 15);
  cairo_line_to(c, 9.2, 11.2);
  cairo_arc(c, 16, 11.2, 6.8, PI, 2 * PI);
  cairo_line_to(c, 22.8, 15);
  cairo_line_to(c, 19.4, 15);
  cairo_line_to(c, 19.4, 11.2);
  // Runs back against the outer arc, so one closed outline forms a band 3.4 thick, the same as the
  // legs. The legs end at y = 15, one unit inside the body.
  cairo_arc_negative(c, 16, 11.2, 3.4, 2 * PI, PI);
  cairo_line_to(c, 12.6, 15);
  cairo_close_path(c);
  fill_soft(c);
  // Body with a keyhole, one outline so the even-odd rule keeps the hole open.
  round_rect(c, 5.8, 14, 20.4, 15.4, 3.2);
  const double kx = 16, ky = 19.6, kr = 3.3;
  cairo_new_sub_path(c);
  // From 120 round over the top to 420 degrees (the same as 60), which leaves the circle open at
  // the bottom, where the slot widens down to y = 26.
  cairo_arc(c, kx, ky, kr, deg(120), deg(420));
  cairo_line_to(c, 18.3, 26);
  cairo_line_to(c, 13.7, 26);
  cairo_close_path(c);
  fill_soft(c, true);
}

void bolt(cairo_t* c) {
  poly(c, {{19, 2.4}, {6.4, 18.2}, {14.6, 18.2}, {12.6, 29.6}, {25.6, 13}, {17.4, 13}});
  fill_soft(c);
}

using Drawing = void (*)(cairo_t*);

struct Entry {
  std::string_view id;
  Drawing draw;
};

// The table takes functions with only a context, so these two fix the chevron's direction.
void next(cairo_t* c) { chevron(c, 1); }
void back(cairo_t* c) { chevron(c, -1); }

// The order here is the order of ids(). The count is also written in ids() and its declaration and
// must change with the list: too small does not compile, too large leaves entries with an empty id
// and a null draw.
const std::array<Entry, 29> ICONS = {{
    {"spade", spade}, {"heart", heart},     {"diamond", diamond}, {"club", club},
    {"spark", spark}, {"star", star},       {"play", play},       {"pause", pause},
    {"stats", stats}, {"sliders", sliders}, {"gear", gear},       {"check", check},
    {"close", cross}, {"2", restart},       {"3", ghost},         {"7", down_arrow},
    {"8", skip},      {"10", flame},        {"take", take},       {"book", book},
    {"globe", globe}, {"crown", crown},     {"next", next},       {"back", back},
    {"home", home},   {"sound", sound},     {"mute", mute},       {"lock", lock},
    {"bolt", bolt},
}};

const Entry* find(std::string_view id) {
  for (const Entry& e : ICONS)
    if (e.id == id) return &e;
  return nullptr;
}

}  // namespace

std::uint8_t IconImage::alpha(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  // Widened before multiplying so a large image cannot overflow int. In an image 128 wide, pixel
  // (2, 1) has its alpha at (128 + 2) * 4 + 3 = 523.
  return rgba[(static_cast<std::size_t>(y) * width + x) * 4 + 3];
}

const std::array<std::string_view, 29>& Icons::ids() {
  // Built from the table on the first call and kept, so the ids cannot drift from the drawings.
  static const std::array<std::string_view, 29> list = [] {
    std::array<std::string_view, 29> out{};
    for (std::size_t i = 0; i < ICONS.size(); ++i) out[i] = ICONS[i].id;
    return out;
  }();
  return list;
}

bool Icons::known(std::string_view id) { return find(id) != nullptr; }

std::optional<IconImage> Icons::render(std::string_view id, int px) {
  const Entry* e = find(id);
  if (!e || px < 1 || px > 1024) return std::nullopt;
  // Cairo reports failure through an object's status, not a null pointer, hence the checks. The
  // surface is declared before the context so that the context is destroyed first.
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, px, px), cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  cairo_scale(cr.get(), px / double(GRID), px / double(GRID));
  cairo_set_source_rgba(cr.get(), 1, 1, 1, 1);
  cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_BEST);
  e->draw(cr.get());
  // The drawings report nothing themselves; a Cairo context keeps its first error, so one check
  // after drawing covers all their calls.
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  // Cairo may hold back drawing, so the surface must be flushed before its memory is read.
  cairo_surface_flush(surface.get());

  IconImage img;
  img.width = px;
  img.height = px;
  // Sets every byte to 255, so the loop below has only the alpha left to write.
  img.rgba.assign(static_cast<std::size_t>(px) * px * 4, 255);
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < px; ++y) {
    // Rows are stride bytes apart, which may be more than px * 4. ARGB32 pixels are 32-bit values
    // in the machine's byte order with alpha in the top 8 bits, so reading whole values and
    // shifting works on either order.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = 0; x < px; ++x)
      img.rgba[(static_cast<std::size_t>(y) * px + x) * 4 + 3] =
          static_cast<std::uint8_t>(row[x] >> 24);
  }
  return img;
}

std::map<std::string, IconImage, std::less<>> Icons::render_all() {
  std::map<std::string, IconImage, std::less<>> out;
  for (const Entry& e : ICONS)
    if (auto img = render(e.id)) out.emplace(std::string(e.id), std::move(*img));
  return out;
}

std::map<std::string, platform::ImageId, std::less<>> Icons::make(platform::Canvas& canvas) {
  return upload(canvas, prepare());
}

Icons::Prepared Icons::prepare() {
  Prepared out;
  for (const Entry& e : ICONS)
    if (auto img = render(e.id))
      out.emplace(std::string(e.id), platform::make_mips(img->width, img->height, img->rgba));
  return out;
}

std::map<std::string, platform::ImageId, std::less<>> Icons::upload(platform::Canvas& canvas,
                                                                    const Prepared& icons) {
  // Holds only images the canvas accepted; Paint::icon() finds no entry for the rest and skips
  // them.
  std::map<std::string, platform::ImageId, std::less<>> out;
  for (const auto& [id, mips] : icons)
    if (const platform::ImageId image = canvas.upload_mipmapped(mips)) out.emplace(id, image);
  return out;
}

}  // namespace presentation
