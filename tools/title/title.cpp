// Draws the game's logo: a fan of cards behind the "VANTREL" lettering, with a ribbon of
// suits below. Writes a square RGBA PNG with a transparent background, so the home screen can
// lay a dark copy of it as a shadow.
//
// With --icon it draws the application icon instead: the fan on a plate, without lettering,
// which would not read at menu sizes; at 32 px and below a single ace stands for the fan.
//
//   vantrel-title [--icon] OUT.png FONT.woff2 [SIZE]
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "presentation/kit/icons.hpp"

namespace {

struct Rgb {
  double r, g, b;
};
constexpr Rgb hex(unsigned v) {
  return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}
const Rgb PAPER = hex(0xfff7e5), INK = hex(0x151932), DARK = hex(0x090d26), GOLD = hex(0xffcc42),
          CORAL = hex(0xff6753), BLUE = hex(0x354686);

void set(cairo_t* c, Rgb k, double a = 1) { cairo_set_source_rgba(c, k.r, k.g, k.b, a); }

void rounded(cairo_t* c, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(c);
  cairo_arc(c, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(c, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(c, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(c, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(c);
}

// Paints one of our icons, tinted, centred at (x, y) with the given side.
void icon(cairo_t* c, const char* id, double x, double y, double side, Rgb tint, double a = 1) {
  auto img = presentation::Icons::render(id, static_cast<int>(side));
  if (!img) return;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, img->width, img->height);
  unsigned char* data = cairo_image_surface_get_data(mask);
  int stride = cairo_image_surface_get_stride(mask);
  for (int j = 0; j < img->height; ++j)
    for (int i = 0; i < img->width; ++i) data[j * stride + i] = img->alpha(i, j);
  cairo_surface_mark_dirty(mask);
  set(c, tint, a);
  cairo_mask_surface(c, mask, x - img->width / 2.0, y - img->height / 2.0);
  cairo_surface_destroy(mask);
}

void text_path(cairo_t* c, const char* s, double x, double y, double size) {
  cairo_set_font_size(c, size);
  cairo_text_extents_t e;
  cairo_text_extents(c, s, &e);
  cairo_move_to(c, x - e.width / 2 - e.x_bearing, y);
  cairo_text_path(c, s);
}

// One playing card of the fan, drawn in its own frame with the origin at its centre.
void card(cairo_t* c, double w, double h, const char* label, const char* suit, Rgb ink) {
  // Soft shadow.
  for (int k = 6; k >= 1; --k) {
    rounded(c, -w / 2 + 4, -h / 2 + 10 + k, w, h, 30);
    set(c, DARK, 0.06);
    cairo_fill(c);
  }
  rounded(c, -w / 2, -h / 2, w, h, 30);
  cairo_pattern_t* face = cairo_pattern_create_linear(0, -h / 2, 0, h / 2);
  cairo_pattern_add_color_stop_rgb(face, 0, 1.0, 0.985, 0.94);
  cairo_pattern_add_color_stop_rgb(face, 1, PAPER.r * 0.94, PAPER.g * 0.92, PAPER.b * 0.86);
  cairo_set_source(c, face);
  cairo_fill_preserve(c);
  cairo_pattern_destroy(face);
  set(c, INK, 0.35);
  cairo_set_line_width(c, 3);
  cairo_stroke(c);
  // Inner frame line.
  rounded(c, -w / 2 + 14, -h / 2 + 14, w - 28, h - 28, 20);
  set(c, ink, 0.18);
  cairo_set_line_width(c, 2);
  cairo_stroke(c);

  set(c, ink);
  text_path(c, label, -w / 2 + 44, -h / 2 + 78, 62);
  cairo_fill(c);
  icon(c, suit, -w / 2 + 44, -h / 2 + 118, 44, ink);
  icon(c, suit, -w * 0.08, -h * 0.02, w * 0.44, ink);
}

// The logo in a 1024-unit frame.
void draw_title(cairo_t* c) {
  // The fan: five cards pivoting on a point below the lettering.
  struct FanCard {
    const char* label;
    const char* suit;
    Rgb ink;
  } fan[] = {{"8", "club", INK},
             {"3", "diamond", CORAL},
             {"A", "spade", INK},
             {"10", "heart", CORAL},
             {"2", "spade", INK}};
  const double pivot_x = 512, pivot_y = 900;
  for (int i = 0; i < 5; ++i) {
    cairo_save(c);
    cairo_translate(c, pivot_x, pivot_y);
    cairo_rotate(c, (i - 2) * 0.30);
    cairo_translate(c, 0, -520);
    card(c, 250, 350, fan[i].label, fan[i].suit, fan[i].ink);
    cairo_restore(c);
  }

  // A dark plate behind the lettering keeps it readable over the cards.
  rounded(c, 70, 520, 884, 210, 105);
  cairo_pattern_t* plate = cairo_pattern_create_linear(0, 520, 0, 730);
  cairo_pattern_add_color_stop_rgb(plate, 0, BLUE.r * 0.75, BLUE.g * 0.75, BLUE.b * 0.8);
  cairo_pattern_add_color_stop_rgb(plate, 1, INK.r, INK.g, INK.b);
  cairo_set_source(c, plate);
  cairo_fill_preserve(c);
  cairo_pattern_destroy(plate);
  set(c, GOLD, 0.9);
  cairo_set_line_width(c, 6);
  cairo_stroke(c);

  // The lettering: a drop shadow, a thick dark outline, then a gold gradient face.
  const char* title = "VANTREL";
  const double tx = 512, ty = 685, ts = 176;
  cairo_save(c);
  cairo_translate(c, 0, 9);
  text_path(c, title, tx, ty, ts);
  set(c, DARK, 0.8);
  cairo_set_line_width(c, 22);
  cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke_preserve(c);
  cairo_fill(c);
  cairo_restore(c);

  text_path(c, title, tx, ty, ts);
  set(c, DARK);
  cairo_set_line_width(c, 16);
  cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke_preserve(c);
  cairo_pattern_t* gold = cairo_pattern_create_linear(0, ty - 130, 0, ty + 10);
  cairo_pattern_add_color_stop_rgb(gold, 0.0, 1.0, 0.93, 0.62);
  cairo_pattern_add_color_stop_rgb(gold, 0.45, GOLD.r, GOLD.g, GOLD.b);
  cairo_pattern_add_color_stop_rgb(gold, 1.0, 0.88, 0.55, 0.12);
  cairo_set_source(c, gold);
  cairo_fill(c);
  cairo_pattern_destroy(gold);
  // A thin highlight along the top of the letters.
  cairo_save(c);
  text_path(c, title, tx, ty, ts);
  cairo_clip(c);
  cairo_rectangle(c, 0, ty - 140, 1024, 52);
  set(c, PAPER, 0.22);
  cairo_fill(c);
  cairo_restore(c);

  // Ribbon of suits.
  rounded(c, 322, 760, 380, 84, 42);
  set(c, CORAL);
  cairo_fill_preserve(c);
  set(c, DARK);
  cairo_set_line_width(c, 6);
  cairo_stroke(c);
  const char* suits[] = {"spade", "heart", "diamond", "club"};
  for (int i = 0; i < 4; ++i) icon(c, suits[i], 392 + i * 80, 802, 50, PAPER);
}

// The application icon in the same 1024-unit frame: a plate that fills the square (menus
// show icons on any background), the fan on it.
void draw_icon(cairo_t* c, bool small) {
  rounded(c, 48, 48, 928, 928, 210);
  cairo_pattern_t* plate = cairo_pattern_create_linear(0, 48, 0, 976);
  cairo_pattern_add_color_stop_rgb(plate, 0, BLUE.r, BLUE.g, BLUE.b);
  cairo_pattern_add_color_stop_rgb(plate, 1, INK.r, INK.g, INK.b);
  cairo_set_source(c, plate);
  cairo_fill_preserve(c);
  cairo_pattern_destroy(plate);
  set(c, GOLD);
  cairo_set_line_width(c, small ? 56 : 28);
  cairo_stroke(c);

  if (small) {
    // One card, its corner label and pip big enough to survive 16 px.
    cairo_save(c);
    cairo_translate(c, 512, 530);
    const double w = 560, h = 760;
    rounded(c, -w / 2, -h / 2, w, h, 70);
    set(c, PAPER);
    cairo_fill(c);
    icon(c, "spade", 0, 20, 470, INK);
    cairo_restore(c);
    return;
  }
  struct FanCard {
    const char* label;
    const char* suit;
    Rgb ink;
  } fan[] = {{"10", "heart", CORAL}, {"A", "spade", INK}, {"2", "diamond", CORAL}};
  // The ace is laid last, on top, so the fan reads as an ace whatever the size.
  for (int i : {0, 2, 1}) {
    cairo_save(c);
    cairo_translate(c, 512, 1080);
    cairo_rotate(c, (i - 1) * 0.36);
    cairo_translate(c, 0, -580);
    cairo_scale(c, 1.3, 1.3);
    card(c, 250, 350, fan[i].label, fan[i].suit, fan[i].ink);
    cairo_restore(c);
  }
  // The plate's rim is drawn again over the cards' feet, so the fan sits inside it.
  cairo_save(c);
  rounded(c, 48, 48, 928, 928, 210);
  cairo_rectangle(c, 1024, 0, -1024, 1024);
  cairo_set_fill_rule(c, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_operator(c, CAIRO_OPERATOR_CLEAR);
  cairo_fill(c);
  cairo_restore(c);
  rounded(c, 48, 48, 928, 928, 210);
  set(c, GOLD);
  cairo_set_line_width(c, 28);
  cairo_stroke(c);
}

}  // namespace

int main(int argc, char** argv) {
  const bool icon_mode = argc > 1 && std::string(argv[1]) == "--icon";
  if (icon_mode) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: vantrel-title [--icon] OUT.png FONT [SIZE]\n");
    return 2;
  }
  const int size = argc > 3 ? std::atoi(argv[3]) : 1024;
  const int min_size = icon_mode ? 16 : 64;
  if (size < min_size || size > 4096) {
    std::fprintf(stderr, "vantrel-title: size must be %d..4096\n", min_size);
    return 2;
  }

  FT_Library ft;
  FT_Face face;
  if (FT_Init_FreeType(&ft) || FT_New_Face(ft, argv[2], 0, &face)) {
    std::fprintf(stderr, "vantrel-title: cannot open font %s\n", argv[2]);
    return 1;
  }
  // The heaviest weight the game uses: the axis is capped at 815.
  FT_MM_Var* mm = nullptr;
  if (FT_Get_MM_Var(face, &mm) == 0) {
    FT_Fixed coords[8] = {};
    for (FT_UInt a = 0; a < mm->num_axis && a < 8; ++a) coords[a] = mm->axis[a].def;
    for (FT_UInt a = 0; a < mm->num_axis && a < 8; ++a)
      if (mm->axis[a].tag == FT_MAKE_TAG('w', 'g', 'h', 't')) coords[a] = 815 << 16;
    FT_Set_Var_Design_Coordinates(face, mm->num_axis < 8 ? mm->num_axis : 8, coords);
    FT_Done_MM_Var(ft, mm);
  }

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* c = cairo_create(surface);
  cairo_scale(c, size / 1024.0, size / 1024.0);
  cairo_font_face_t* font = cairo_ft_font_face_create_for_ft_face(face, 0);
  cairo_set_font_face(c, font);

  if (icon_mode) {
    draw_icon(c, size <= 32);
  } else {
    draw_title(c);
  }

  cairo_destroy(c);
  cairo_font_face_destroy(font);
  cairo_surface_flush(surface);
  const cairo_status_t st = cairo_surface_write_to_png(surface, argv[1]);
  cairo_surface_destroy(surface);
  // The FreeType face stays alive: cairo's font cache may still hold it until exit.
  if (st != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "vantrel-title: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
