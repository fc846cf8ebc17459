// Partial frames: while the still layer stays the same and the target still holds the last
// frame, only what moves is put back from the layer's copy and drawn again. On the home screen
// that is the logo and the sparkles, a quarter of the window, where a whole copy of the layer
// cost software GL most of a frame.
#include <algorithm>
#include <limits>

#include "platform/gl_canvas.hpp"
#include "platform/gl_parts.hpp"

namespace platform {

using namespace gl_parts;

namespace {

using PixelRect = GlCanvas::PixelRect;

constexpr std::size_t RECT_LIMIT = 16;     // rectangles kept per list, merged beyond that
constexpr std::size_t QUADS_ONE_BOX = 64;  // a batch with more quads counts as its bounds

bool empty(const PixelRect& r) { return r.x0 >= r.x1 || r.y0 >= r.y1; }

bool overlap(const PixelRect& a, const PixelRect& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

PixelRect join(const PixelRect& a, const PixelRect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// r within a w by h target.
PixelRect clip(const PixelRect& r, int w, int h) {
  return {std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, w), std::min(r.y1, h)};
}

long long area(const PixelRect& r) {
  return static_cast<long long>(r.x1 - r.x0) * static_cast<long long>(r.y1 - r.y0);
}

// Joins overlapping rectangles, then the pair whose join adds least until at most `limit` are
// left. The result covers at least what the input covered.
void merge(std::vector<PixelRect>& rs, std::size_t limit) {
  std::erase_if(rs, empty);
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t i = 0; i < rs.size() && !joined; ++i)
      for (std::size_t j = i + 1; j < rs.size() && !joined; ++j)
        if (overlap(rs[i], rs[j])) {
          rs[i] = join(rs[i], rs[j]);
          rs.erase(rs.begin() + static_cast<std::ptrdiff_t>(j));
          joined = true;
        }
  }
  while (rs.size() > limit) {
    std::size_t bi = 0, bj = 1;
    long long best = std::numeric_limits<long long>::max();
    for (std::size_t i = 0; i < rs.size(); ++i)
      for (std::size_t j = i + 1; j < rs.size(); ++j) {
        const long long extra = area(join(rs[i], rs[j])) - area(rs[i]) - area(rs[j]);
        if (extra < best) {
          best = extra;
          bi = i;
          bj = j;
        }
      }
    rs[bi] = join(rs[bi], rs[bj]);
    rs.erase(rs.begin() + static_cast<std::ptrdiff_t>(bj));
    merge(rs, limit);  // the join may now overlap others
  }
}

// The parts of `a` outside `b`, appended to `out`.
void subtract(const PixelRect& a, const PixelRect& b, std::vector<PixelRect>& out) {
  if (!overlap(a, b)) {
    out.push_back(a);
    return;
  }
  if (a.y0 < b.y0) out.push_back({a.x0, a.y0, a.x1, b.y0});
  if (b.y1 < a.y1) out.push_back({a.x0, b.y1, a.x1, a.y1});
  const int y0 = std::max(a.y0, b.y0), y1 = std::min(a.y1, b.y1);
  if (a.x0 < b.x0) out.push_back({a.x0, y0, b.x0, y1});
  if (b.x1 < a.x1) out.push_back({b.x1, y0, a.x1, y1});
}

}  // namespace

void GlCanvas::start_frame_damage() {
  if (frame_open_) kept_.valid = false;  // the last frame was abandoned half drawn
  frame_open_ = true;
  frame_fbo_ = main_fbo_;
  partial_ = false;
  drawn_.clear();
  restored_.clear();
  restoring_.clear();
}

void GlCanvas::restore(const PixelRect& r) { restoring_.push_back(r); }

void GlCanvas::flush_restores() {
  if (restoring_.empty()) return;
  // One draw of quads textured from the layer's copy, not a blit each: software GL finishes
  // the whole frame drawn so far before every blit into it, which cost more than the pixels.
  // Pixel centres meet texel centres, so the copy is exact; rendered targets keep their bottom
  // row first.
  const float tw = static_cast<float>(target_w_), th = static_cast<float>(target_h_);
  std::vector<Vertex> quads;
  quads.reserve(std::min(restoring_.size(), MAX_BATCH) * 4);
  for (const PixelRect& r : restoring_) {
    picture_quad(quads, r, 0, 0, tw, th);
    if (quads.size() / 4 == MAX_BATCH) {
      draw_picture_quads(quads, still_.texture, false);
      quads.clear();
    }
  }
  if (!quads.empty()) draw_picture_quads(quads, still_.texture, false);
  restoring_.clear();
}

void GlCanvas::restore_missing(PixelRect r) {
  r = clip(r, target_w_, target_h_);
  if (empty(r)) return;
  // Only what no earlier part of this frame put back or drew over: nothing drawn is lost.
  std::vector<PixelRect> pieces{r};
  for (const PixelRect& done : restored_) {
    scratch_rects_.clear();
    for (const PixelRect& p : pieces) subtract(p, done, scratch_rects_);
    pieces.swap(scratch_rects_);
    if (pieces.empty()) return;
  }
  for (const PixelRect& p : pieces) {
    restore(p);
    restored_.push_back(p);
  }
}

void GlCanvas::note_drawn(const std::vector<PixelRect>& rects) {
  for (const PixelRect& r : rects) {
    if (partial_) restore_missing(r);
    drawn_.push_back(r);
  }
}

void GlCanvas::note_covered(const PixelRect& r) {
  if (!partial_) return;
  const PixelRect c = clip(r, target_w_, target_h_);
  if (!empty(c)) restored_.push_back(c);
}

void GlCanvas::note_batch(const Batch& b) {
  if (b.quads == 0) return;
  // The pixels each quad may touch.
  std::vector<PixelRect> rects;
  PixelRect all{std::numeric_limits<int>::max(), std::numeric_limits<int>::max(),
                std::numeric_limits<int>::min(), std::numeric_limits<int>::min()};
  for (std::size_t q = 0; q < b.quads; ++q) {
    float x0 = b.vertices[q * 4].x, x1 = x0, y0 = b.vertices[q * 4].y, y1 = y0;
    for (std::size_t k = 1; k < 4; ++k) {
      const Vertex& v = b.vertices[q * 4 + k];
      x0 = std::min(x0, v.x);
      x1 = std::max(x1, v.x);
      y0 = std::min(y0, v.y);
      y1 = std::max(y1, v.y);
    }
    const PixelRect r = touched_pixels(x0, y0, x1, y1);
    all = join(all, r);
    if (b.quads <= QUADS_ONE_BOX) rects.push_back(r);
  }
  if (b.quads > QUADS_ONE_BOX) rects.assign(1, all);
  merge(rects, RECT_LIMIT);
  note_drawn(rects);
  flush_restores();
}

void GlCanvas::find_sprite_shape() {
  sprite_.shape.clear();
  sprite_.solid.clear();
  const int w = sprite_.target.w, h = sprite_.target.h;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  gl_.BindFramebuffer(GL_FRAMEBUFFER, sprite_.target.fbo);
  gl_.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl_.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  gl_.BindFramebuffer(GL_FRAMEBUFFER, main_fbo_);
  // Tiles of the picture, with two pixels around them (a filtered sample anywhere inside, at
  // any sub-pixel position, reads no further): empty, partly covered, or opaque.
  constexpr int TILE = 16, REACH = 2;
  const int cols = (w + TILE - 1) / TILE, rows = (h + TILE - 1) / TILE;
  auto alpha = [&](int x, int y) {  // top row 0; outside the picture is transparent
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return static_cast<int>(px[(static_cast<std::size_t>(h - 1 - y) * static_cast<std::size_t>(w) +
                                static_cast<std::size_t>(x)) *
                                   4 +
                               3]);
  };
  std::vector<std::uint8_t> any(static_cast<std::size_t>(cols * rows)),
      full(static_cast<std::size_t>(cols * rows));
  for (int ty = 0; ty < rows; ++ty)
    for (int tx = 0; tx < cols; ++tx) {
      bool some = false, all = true;
      for (int y = ty * TILE - REACH; y < (ty + 1) * TILE + REACH; ++y)
        for (int x = tx * TILE - REACH; x < (tx + 1) * TILE + REACH; ++x) {
          // Filtered samples inside a tile reach into its neighbours.
          const int a = alpha(x, y);
          if (a > 0) some = true;
          if (a < 255) all = false;
        }
      any[static_cast<std::size_t>(ty * cols + tx)] = some;
      full[static_cast<std::size_t>(ty * cols + tx)] = all;
    }
  auto tile_rect = [&](int tx0, int ty0, int tx1, int ty1) {
    return PixelRect{tx0 * TILE, ty0 * TILE, std::min(tx1 * TILE, w), std::min(ty1 * TILE, h)};
  };
  // What is drawn: the runs of tiles that are not empty, merged into a few rectangles.
  for (int ty = 0; ty < rows; ++ty)
    for (int tx = 0; tx < cols;) {
      if (!any[static_cast<std::size_t>(ty * cols + tx)]) {
        ++tx;
        continue;
      }
      int end = tx;
      while (end < cols && any[static_cast<std::size_t>(ty * cols + end)]) ++end;
      sprite_.shape.push_back(tile_rect(tx, ty, end, ty + 1));
      tx = end;
    }
  merge(sprite_.shape, 8);
  // What needs nothing beneath it: the largest opaque rectangles of tiles, a few of them.
  for (int pick = 0; pick < 4; ++pick) {
    long long best = 0;
    PixelRect found;
    std::vector<int> height(static_cast<std::size_t>(cols), 0);
    for (int ty = 0; ty < rows; ++ty) {
      for (int tx = 0; tx < cols; ++tx)
        height[static_cast<std::size_t>(tx)] = full[static_cast<std::size_t>(ty * cols + tx)]
                                                   ? height[static_cast<std::size_t>(tx)] + 1
                                                   : 0;
      for (int tx = 0; tx < cols; ++tx) {
        int low = height[static_cast<std::size_t>(tx)];
        for (int ex = tx; ex < cols && low > 0; ++ex) {
          low = std::min(low, height[static_cast<std::size_t>(ex)]);
          const long long a = static_cast<long long>(low) * (ex - tx + 1);
          if (low > 0 && a > best) {
            best = a;
            found = tile_rect(tx, ty - low + 1, ex + 1, ty + 1);
          }
        }
      }
    }
    if (best < 4) break;  // smaller pieces save less than they cost
    sprite_.solid.push_back(found);
    for (int ty = found.y0 / TILE; ty < (found.y1 + TILE - 1) / TILE; ++ty)
      for (int tx = found.x0 / TILE; tx < (found.x1 + TILE - 1) / TILE; ++tx)
        full[static_cast<std::size_t>(ty * cols + tx)] = 0;
  }
}

void GlCanvas::finish_frame_damage() {
  frame_open_ = false;
  if (partial_) {
    // What the last frame drew and this one did not: the layer again.
    for (const PixelRect& r : previous_) restore_missing(r);
    flush_restores();
  }
  merge(drawn_, RECT_LIMIT);
  if (partial_) {
    // What changed lies where the last frame or this one drew: a few rectangles, where the
    // pieces put back are many (merging those cost more than the frame's own drawing).
    damage_ = previous_;
    damage_.insert(damage_.end(), drawn_.begin(), drawn_.end());
    for (PixelRect& r : damage_) r = clip(r, target_w_, target_h_);
    merge(damage_, RECT_LIMIT);
  } else {
    damage_.assign(1, PixelRect{0, 0, target_w_, target_h_});
  }
  last_partial_ = partial_;
  partial_ = false;
  previous_ = drawn_;
  // The target now shows this frame's layer with `previous_` over it, and keeps it if it is
  // an off-screen target or a window presented by copying.
  kept_.valid = layers_on_ && partial_on_ && layer_done_ && still_.texture &&
                still_.digest == layer_digest_ && still_.w == target_w_ && still_.h == target_h_ &&
                (frame_fbo_ != 0 || window_kept_);
  kept_.fbo = frame_fbo_;
  kept_.w = target_w_;
  kept_.h = target_h_;
  kept_.digest = layer_digest_;
}

}  // namespace platform
