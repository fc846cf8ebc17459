/*
 * Draws text as quads textured from a single-channel atlas of glyph coverage. text picks a raster
 * size from the transform and asks run for the whole string composited into one atlas entry; if
 * that is too large or finds no room, it draws glyph by glyph through glyph. Both caches store
 * coordinates into the same texture, so they are emptied together, and queued quads are flushed
 * before that happens. A pointer from run or glyph therefore holds only until the next lookup,
 * which may empty the atlas.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "platform/gl_canvas.hpp"
#include "platform/gl_parts.hpp"

namespace platform {

using namespace gl_parts;

// Takes the side from atlas_size_, so that must be set first. New storage loses the old texels,
// which is why the caches are dropped with it.
void GlCanvas::allocate_atlas() {
  gl_.BindTexture(GL_TEXTURE_2D, atlas_tex_);
  gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas_size_, atlas_size_, 0, GL_RED, GL_UNSIGNED_BYTE,
                 nullptr);
  reset_atlas();
}

// Forgets the placements but leaves the texels alone. Quads still queued must be flushed first, or
// later uploads could replace what they sample.
void GlCanvas::reset_atlas() {
  glyphs_.clear();
  runs_.clear();
  glyph_shelves_.reset();
}

// On success x and y hold the place. Any call may empty both caches and change atlas_size_, so
// callers compute texture coordinates and insert their entry afterwards.
bool GlCanvas::atlas_room(int w, int h, int& x, int& y) {
  if (atlas_place(w, h, x, y)) return true;
  // Full: draw what uses the current atlas, then start over in a bigger one while it may
  // still grow, else in the emptied one. Glyphs and runs come back as they are drawn again.
  flush();
  bool emptied = false;
  while (!atlas_place(w, h, x, y)) {
    if (atlas_size_ < GLYPH_ATLAS_MAX) {
      atlas_size_ *= 2;
      allocate_atlas();
    } else if (!emptied) {
      // Tried once at the largest size; if the item does not fit even an empty atlas, the next
      // pass gives up instead of looping forever.
      reset_atlas();
      emptied = true;
    } else {
      return false;
    }
  }
  return true;
}

bool GlCanvas::atlas_place(int w, int h, int& x, int& y) {
  // Two spare texels are demanded in each direction: in an atlas of 1024, a width of 1022 passes
  // and 1023 is refused, which makes atlas_room grow it.
  if (w + 2 > atlas_size_ || h + 2 > atlas_size_) return false;
  return glyph_shelves_.place(w, h, atlas_size_, atlas_size_, x, y);
}

// Returns null when the raster fails or the atlas has no room; neither is cached, so the next draw
// tries again.
const GlCanvas::Glyph* GlCanvas::glyph(std::uint8_t face, std::uint32_t index, int weight,
                                       int pixel_size) {
  // Index 5 at 20 pixels, weight 400, face 1 gives 5 << 24 plus 320 + 8 + 1. The fields stay apart
  // only while face is 0 or 1, the snapped weight is below 800 and the size is under 2^20.
  const std::uint64_t key = (static_cast<std::uint64_t>(index) << 24) |
                            (static_cast<std::uint64_t>(pixel_size) << 4) |
                            (static_cast<std::uint64_t>(snap_weight(weight) / 100) << 1) | face;
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return &it->second;
  if (!text_->raster(face, index, weight, pixel_size, scratch_)) return nullptr;
  Glyph g{0, 0, 0, 0, scratch_.width, scratch_.height, scratch_.left, scratch_.top};
  // Blank glyphs such as spaces take no atlas room but are still cached, with zero size, and text
  // skips them.
  if (g.w > 0 && g.h > 0) {
    int x = 0, y = 0;
    if (!atlas_room(g.w, g.h, x, y)) return nullptr;
    gl_.BindTexture(GL_TEXTURE_2D, atlas_tex_);
    gl_.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, g.w, g.h, GL_RED, GL_UNSIGNED_BYTE,
                      scratch_.pixels.data());
    // Read after atlas_room, which may have doubled the side.
    const float inv = 1.0f / static_cast<float>(atlas_size_);
    g.u0 = static_cast<float>(x) * inv;
    g.v0 = static_cast<float>(y) * inv;
    g.u1 = static_cast<float>(x + g.w) * inv;
    g.v1 = static_cast<float>(y + g.h) * inv;
  }
  return &glyphs_.emplace(key, g).first->second;
}

namespace {

// Unequal runs can share a hash, so run compares the fields as well. The cast to unsigned char
// keeps bytes above 127 from being sign-extended over the upper bits.
std::uint64_t run_hash(std::string_view text, int weight, float size, float sx, float sy, int px) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a over the bytes, then the parameters
  for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  h = mix_key(h, static_cast<std::uint64_t>(snap_weight(weight)));
  h = mix_key(h, std::bit_cast<std::uint32_t>(size));
  h = mix_key(h, (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(sx)) << 32) |
                     std::bit_cast<std::uint32_t>(sy));
  return mix_key(h, static_cast<std::uint64_t>(px));
}

// Bilinear sample of an 8-bit raster at texel coordinates (u, v), zero outside, as the GPU
// samples a glyph in the atlas (whose neighbours are the zero gap around it).
float sample(const GlyphRaster& g, float u, float v) {
  // Texel centres sit at halves: u = 2.25 becomes 1.75, a quarter of texel 1 and three quarters of
  // texel 2. floor rather than truncation keeps the weights within 0 to 1 left of the first
  // centre.
  const float fu = u - 0.5f, fv = v - 0.5f;
  const int i0 = static_cast<int>(std::floor(fu)), j0 = static_cast<int>(std::floor(fv));
  const float tu = fu - static_cast<float>(i0), tv = fv - static_cast<float>(j0);
  auto at = [&](int i, int j) -> float {
    if (i < 0 || j < 0 || i >= g.width || j >= g.height) return 0.0f;
    return static_cast<float>(g.pixels[static_cast<std::size_t>(j * g.width + i)]) / 255.0f;
  };
  return (at(i0, j0) * (1 - tu) + at(i0 + 1, j0) * tu) * (1 - tv) +
         (at(i0, j0 + 1) * (1 - tu) + at(i0 + 1, j0 + 1) * tu) * tv;
}

// Pixels whose centres lie in [a, b): the GPU's rule for a quad's edges.
int first_pixel(float a) { return static_cast<int>(std::ceil(a - 0.5f)); }

}  // namespace

// Finds or composes the run, with its box stored relative to the start so it can be reused
// elsewhere. Returns null only when the atlas cannot hold it.
const GlCanvas::Run* GlCanvas::run(std::string_view utf8, float x, float baseline, float size,
                                   int weight, const Affine& m, int px, float k, bool upright,
                                   float phase_x, float phase_y) {
  // Turned text is composed in raster pixels and transformed by its quad, so one entry serves
  // every angle at the same raster size. Zeros also keep it apart from upright entries, whose
  // scales are positive.
  const float sx = upright ? m.a : 0.0f, sy = upright ? m.d : 0.0f;
  const std::uint64_t h = run_hash(utf8, weight, size, sx, sy, px);
  auto [first, last] = runs_.equal_range(h);
  for (auto it = first; it != last; ++it) {
    const Run& r = it->second;
    if (r.px != px || r.size != size || r.sx != sx || r.sy != sy ||
        r.weight != snap_weight(weight) || r.text != utf8)
      continue;
    // Glyphs snap to whole pixels, so their spacing depends on the fraction of a pixel where the
    // text starts. One string may thus have several entries under one hash, each for its own range
    // of phases.
    if (!upright ||
        (phase_x >= r.lo_x && phase_x < r.hi_x && phase_y >= r.lo_y && phase_y < r.hi_y))
      return &r;
  }
  if (runs_.size() >= RUN_LIMIT) {
    flush();
    reset_atlas();
  }
  // Miss: place every glyph as the per-glyph path would and composite their coverage.
  const ShapedRun& shaped = text_->shape(utf8, weight);
  Run r;
  r.text = std::string(utf8);
  r.weight = snap_weight(weight);
  r.size = size;
  r.sx = sx;
  r.sy = sy;
  r.px = px;
  // Device pixels per raster pixel, not quite 1 when the size was rounded: size 11 at scale 1.5
  // wants 16.5, is rastered at 17, and is drawn at about 0.97.
  const float fx = upright ? m.a / k : 1.0f, fy = upright ? m.d / k : 1.0f;
  // text adds the same floored start back when drawing, so the two must be computed alike.
  const float bx = std::floor(m.a * x + m.e), by = std::floor(m.d * baseline + m.f);
  std::vector<RunPlace> places;
  places.reserve(shaped.glyphs.size());
  if (run_glyphs_.size() < shaped.glyphs.size()) run_glyphs_.resize(shaped.glyphs.size());
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
  for (std::size_t i = 0; i < shaped.glyphs.size(); ++i) {
    const ShapedGlyph& sg = shaped.glyphs[i];
    GlyphRaster& g = run_glyphs_[i];
    if (!text_->raster(sg.face, sg.glyph, weight, px, g) || g.width == 0 || g.height == 0) continue;
    float ox, oy;
    if (upright) {
      ox = std::round(m.a * (x + sg.x * size) + m.e) - bx;
      oy = std::round(m.d * (baseline + sg.y * size) + m.f) - by;
      // The start phase may move until some glyph's rounding flips.
      auto narrow = [](float offset, float phase, float& lo, float& hi) {
        // b is the phase at which this glyph's rounding flips. For an offset of 7.3 it is 0.2:
        // phase 0.1 gives 7.4, which rounds to 7, and phase 0.4 gives 7.7, which rounds to 8. The
        // range keeps the side that holds the current phase.
        float b = 0.5f - offset;
        b -= std::floor(b);
        if (b <= phase)
          lo = std::max(lo, b);
        else
          hi = std::min(hi, b);
      };
      narrow(m.a * sg.x * size, phase_x, r.lo_x, r.hi_x);
      narrow(m.d * sg.y * size, phase_y, r.lo_y, r.hi_y);
    } else {
      ox = std::round(sg.x * static_cast<float>(px));
      oy = std::round(sg.y * static_cast<float>(px));
    }
    const RunPlace p{i, ox + static_cast<float>(g.left) * fx, oy - static_cast<float>(g.top) * fy};
    // The right and bottom bounds are exclusive, and rasterise_run uses the same rounding, so its
    // writes stay within this box.
    x0 = std::min(x0, first_pixel(p.x0));
    y0 = std::min(y0, first_pixel(p.y0));
    x1 = std::max(x1, first_pixel(p.x0 + static_cast<float>(g.width) * fx));
    y1 = std::max(y1, first_pixel(p.y0 + static_cast<float>(g.height) * fy));
    places.push_back(p);
  }
  if (places.empty() || x1 <= x0 || y1 <= y0) {
    r.w = r.h = 0;  // nothing visible (spaces): remembered so it is not composed again
    return &runs_.emplace(h, std::move(r))->second;
  }
  const int w = x1 - x0, hgt = y1 - y0;
  // Four covers the zero border and the spare texels atlas_place asks for. The mark is cached so
  // that later draws go straight to the per-glyph path.
  if (w + 4 > GLYPH_ATLAS_MAX / 2 || hgt + 4 > GLYPH_ATLAS_MAX / 8) {
    r.oversize = true;
    return &runs_.emplace(h, std::move(r))->second;
  }
  // Inserted only afterwards, since finding room may clear runs_ and would take the new entry with
  // it.
  if (!rasterise_run(r, places, x0, y0, w, hgt, fx, fy)) return nullptr;
  return &runs_.emplace(h, std::move(r))->second;
}

void GlCanvas::text(std::string_view utf8, float x, float baseline, float size, Color color,
                    int weight) {
  // Noted before the early returns, so text that ends up drawing nothing is recorded too.
  if (noting()) {
    const float args[] = {x, baseline, size, static_cast<float>(weight)};
    note_primitive(5, args, sizeof args, &color, sizeof color);
    note_bytes(utf8.data(), utf8.size());
  }
  const float op = opacity_.back();
  // Written as a negation so that a NaN size is refused as well.
  if (!text_ || !(size > 0) || op <= 0 || color.a <= 0 || utf8.empty()) return;
  const Affine m = device();
  const float scale = std::sqrt(std::max(m.a * m.a + m.b * m.b, m.c * m.c + m.d * m.d));
  // Beyond 512 the raster is stretched: size 100 at scale 8 wants 800, gets 512, and each raster
  // pixel covers 1.5625 device pixels.
  const int px = std::clamp(static_cast<int>(std::lround(size * scale)), 1, 512);
  const float k = static_cast<float>(px) / size;  // raster pixels per local unit
  // Upright, unrotated text snaps each glyph to whole pixels, as the raster was made.
  const bool upright = m.b == 0 && m.c == 0 && m.a > 0 && m.d > 0;
  const std::uint32_t col = pack(color, op);
  float phase_x = 0, phase_y = 0;
  if (upright) {
    const float sx = m.a * x + m.e, sy = m.d * baseline + m.f;
    phase_x = sx - std::floor(sx);
    phase_y = sy - std::floor(sy);
  }
  // The whole run as one quad when it fits the atlas.
  if (const Run* r = run(utf8, x, baseline, size, weight, m, px, k, upright, phase_x, phase_y);
      r && !r->oversize) {
    // A blank run is finished here; falling through would look up each glyph for nothing.
    if (r->w == 0) return;
    const float uv[4] = {r->u0, r->v0, r->u1, r->v1};
    if (upright) {
      const float bx = std::floor(m.a * x + m.e), by = std::floor(m.d * baseline + m.f);
      const float local[4] = {bx + static_cast<float>(r->dx), by + static_cast<float>(r->dy),
                              bx + static_cast<float>(r->dx + r->w),
                              by + static_cast<float>(r->dy + r->h)};
      textured(Affine::identity(), local, uv, 0, MODE_GLYPH, col);
    } else {
      // The run was laid out in raster pixels, so dividing by k returns it to local units before m
      // is applied.
      const float local[4] = {x + static_cast<float>(r->dx) / k,
                              baseline + static_cast<float>(r->dy) / k,
                              x + static_cast<float>(r->dx + r->w) / k,
                              baseline + static_cast<float>(r->dy + r->h) / k};
      textured(m, local, uv, 0, MODE_GLYPH, col);
    }
    return;
  }
  const ShapedRun& run = text_->shape(utf8, weight);
  for (const ShapedGlyph& sg : run.glyphs) {
    // This lookup may flush and empty the atlas, so the coordinates are copied and the quad queued
    // before the next one.
    const Glyph* g = glyph(sg.face, sg.glyph, weight, px);
    if (!g || g->w == 0) continue;
    const Point origin{x + sg.x * size, baseline + sg.y * size};
    float local[4];
    const float uv[4] = {g->u0, g->v0, g->u1, g->v1};
    if (upright) {
      // Rounds as run does, so upright text keeps its glyph positions whichever path draws it.
      const float ox = std::round(m.a * origin.x + m.e), oy = std::round(m.d * origin.y + m.f);
      const float fx = m.a / k, fy = m.d / k;
      local[0] = ox + static_cast<float>(g->left) * fx;
      local[1] = oy - static_cast<float>(g->top) * fy;
      local[2] = ox + static_cast<float>(g->left + g->w) * fx;
      local[3] = oy + static_cast<float>(g->h - g->top) * fy;
      textured(Affine::identity(), local, uv, 0, MODE_GLYPH, col);
    } else {
      local[0] = origin.x + static_cast<float>(g->left) / k;
      local[1] = origin.y - static_cast<float>(g->top) / k;
      local[2] = origin.x + static_cast<float>(g->left + g->w) / k;
      local[3] = origin.y + static_cast<float>(g->h - g->top) / k;
      textured(m, local, uv, 0, MODE_GLYPH, col);
    }
  }
}

float GlCanvas::measure(std::string_view utf8, int weight, float size) {
  return text_ ? text_->measure(utf8, weight, size) : 0.0f;
}

FontMetrics GlCanvas::metrics(int, float size) {
  return text_ ? text_->metrics(size) : FontMetrics{};
}

// Composites the placed glyphs on the CPU and uploads them as one entry. r is left untouched when
// there is no room.
bool GlCanvas::rasterise_run(Run& r, const std::vector<RunPlace>& places, int x0, int y0, int w,
                             int hgt, float fx, float fy) {
  // One pixel of zeros all round, so bilinear sampling of a turned run fades to nothing.
  const int cw = w + 2, ch = hgt + 2;
  run_cover_.assign(static_cast<std::size_t>(cw * ch), 0.0f);
  for (const RunPlace& p : places) {
    const GlyphRaster& g = run_glyphs_[p.raster];
    const float qx1 = p.x0 + static_cast<float>(g.width) * fx,
                qy1 = p.y0 + static_cast<float>(g.height) * fy;
    for (int py = first_pixel(p.y0); py < first_pixel(qy1); ++py)
      for (int pxl = first_pixel(p.x0); pxl < first_pixel(qx1); ++pxl) {
        // Maps the pixel's centre back into the glyph's raster.
        const float cov = sample(g, (static_cast<float>(pxl) + 0.5f - p.x0) / fx,
                                 (static_cast<float>(py) + 0.5f - p.y0) / fy);
        float& d = run_cover_[static_cast<std::size_t>((py - y0 + 1) * cw + (pxl - x0 + 1))];
        // Two coverages of 0.5 make 0.75, so overlapping glyphs never exceed full coverage.
        d = cov + d * (1 - cov);  // what blending each glyph over the last gives
      }
  }
  run_pixels_.resize(run_cover_.size());
  for (std::size_t i = 0; i < run_cover_.size(); ++i)
    run_pixels_[i] =
        static_cast<std::uint8_t>(std::clamp(run_cover_[i], 0.0f, 1.0f) * 255.0f + 0.5f);
  int ax = 0, ay = 0;
  if (!atlas_room(cw, ch, ax, ay)) return false;
  gl_.BindTexture(GL_TEXTURE_2D, atlas_tex_);
  gl_.TexSubImage2D(GL_TEXTURE_2D, 0, ax, ay, cw, ch, GL_RED, GL_UNSIGNED_BYTE, run_pixels_.data());
  const float inv = 1.0f / static_cast<float>(atlas_size_);
  r.dx = x0;
  r.dy = y0;
  r.w = w;
  r.h = hgt;
  // Skips the zero border, so the quad covers just the w by hgt box.
  r.u0 = static_cast<float>(ax + 1) * inv;
  r.v0 = static_cast<float>(ay + 1) * inv;
  r.u1 = static_cast<float>(ax + 1 + w) * inv;
  r.v1 = static_cast<float>(ay + 1 + hgt) * inv;
  return true;
}

}  // namespace platform
