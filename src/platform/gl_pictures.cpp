#include <algorithm>
#include <cmath>

#include "platform/gl_canvas.hpp"
#include "platform/gl_parts.hpp"

namespace platform {

using namespace gl_parts;

// ---- cached groups ------------------------------------------------------------------------

bool GlCanvas::make_picture_atlas() {
  // Sized by the target: what one screen's cards and buttons need at its pixel size
  // (about 4 MB at 1280 x 720, 8 MB at 1920 x 1080), made again when the size class changes.
  const long area = static_cast<long>(target_w_) * target_h_;
  const int w = area <= 1100000 ? 1024 : 2048, h = area <= 2200000 ? 1024 : 2048;
  if (picture_tex_ && (w != pic_w_ || h != pic_h_)) {
    flush();
    gl_.DeleteFramebuffers(1, &picture_fbo_);
    gl_.DeleteTextures(1, &picture_tex_);
    picture_fbo_ = picture_tex_ = 0;
    pictures_.clear();
    picture_shelves_.reset();
  }
  if (picture_tex_) return true;
  if (picture_failed_) return false;
  pic_w_ = w;
  pic_h_ = h;
  gl_.GenTextures(1, &picture_tex_);
  gl_.BindTexture(GL_TEXTURE_2D, picture_tex_);
  // Storage only: cells are cleared as they are made, so pages never drawn stay untouched.
  gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pic_w_, pic_h_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  for (GLenum p : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
    gl_.TexParameteri(GL_TEXTURE_2D, p, GL_LINEAR);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl_.GenFramebuffers(1, &picture_fbo_);
  gl_.BindFramebuffer(GL_FRAMEBUFFER, picture_fbo_);
  gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, picture_tex_, 0);
  const bool ok = gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  gl_.BindFramebuffer(GL_FRAMEBUFFER, main_fbo_);
  if (!ok) {
    // Without a picture atlas every group is simply drawn directly.
    gl_.DeleteFramebuffers(1, &picture_fbo_);
    gl_.DeleteTextures(1, &picture_tex_);
    picture_fbo_ = picture_tex_ = 0;
    picture_failed_ = true;
  }
  return ok;
}

bool GlCanvas::picture_place(int w, int h, int& x, int& y) {
  return picture_shelves_.place(w, h, pic_w_, pic_h_, x, y);
}

bool GlCanvas::picture_room(int w, int h, int& x, int& y) {
  if (picture_place(w, h, x, y)) return true;
  // Full: start the atlas over, but not again soon after: when a screen holds more than
  // the atlas does, the rest is drawn directly instead of remaking pictures every frame.
  if (frame_ - last_reset_frame_ < RESET_GAP) return false;
  flush();
  pictures_.clear();
  picture_shelves_.reset();
  last_reset_frame_ = frame_;
  return picture_place(w, h, x, y);
}

bool GlCanvas::begin_cached(std::uint64_t key, const Rect& b) {
  if (!noting()) return begin_group(key, b);
  // The key names everything the group draws: with its bounds, transform and opacity it
  // stands for the group's primitives, which are not noted one by one. Whether it shows as
  // a picture or drawn directly is noted too (the two differ slightly), so a layer made while
  // its groups were still drawn directly is made again once they have their pictures.
  note_primitive(7, &b, sizeof b, &key, sizeof key);
  const bool draw = begin_group(key, b);
  note_value(!draw || groups_.back().render ? 1 : 0);
  return draw;
}

bool GlCanvas::begin_group(std::uint64_t key, const Rect& b) {
  Group g;
  const float op = opacity_.back();
  const Affine m = device();
  const float s = std::sqrt(m.a * m.a + m.b * m.b);
  // Only what a picture can reproduce: a rotation and uniform scale, fully opaque.
  const bool similar =
      s > 1e-3f && std::abs(m.a - m.d) <= 1e-4f * s && std::abs(m.b + m.c) <= 1e-4f * s;
  const int cw = static_cast<int>(std::ceil(b.w * s)) + 2 * CELL_MARGIN + 1;
  const int ch = static_cast<int>(std::ceil(b.h * s)) + 2 * CELL_MARGIN + 1;
  if (!groups_.empty() || !similar || op < 1 || !(b.w > 0 && b.h > 0) || cw > MAX_CELL ||
      ch > MAX_CELL || !program_) {
    groups_.push_back(std::move(g));
    return true;
  }
  const bool upright = m.b == 0 && m.c == 0;
  const std::uint64_t full = mix_key(key, static_cast<std::uint64_t>(std::lround(s * 4096.0f)));
  if (auto it = pictures_.find(full); it != pictures_.end()) {
    draw_picture(it->second, m, b, upright, op);
    return false;
  }
  // First sighting: draw directly and remember it; cache it when it comes again.
  const bool again =
      std::find(seen_now_.begin(), seen_now_.end(), full) != seen_now_.end() ||
      std::find(seen_before_.begin(), seen_before_.end(), full) != seen_before_.end();
  if (!again || !make_picture_atlas()) {
    if (!again && seen_now_.size() < 4096) seen_now_.push_back(full);
    groups_.push_back(std::move(g));
    return true;
  }
  Picture pic;
  pic.w = cw;
  pic.h = ch;
  pic.scale = s;
  // One spare pixel each way lets the cell start on the same parity as its place on the
  // target: the rasteriser shades 2 x 2 pixel blocks, and the derivatives that smooth curved
  // edges depend on how pixels pair up.
  if (!picture_room(cw + 1, ch + 1, pic.x, pic.y)) {
    groups_.push_back(std::move(g));
    return true;
  }
  const Point corner = m.apply({b.x, b.y});
  if (upright) {
    // Keep the corner's sub-pixel position, so snapped text and edges land as drawn direct.
    const float fx = std::floor(corner.x), fy = std::floor(corner.y);
    pic.phase_x = corner.x - fx;
    pic.phase_y = corner.y - fy;
    // Rows count upward in both framebuffers, so the row parity depends on their heights.
    const long want_x = static_cast<long>(fx) - CELL_MARGIN;
    const long want_y = static_cast<long>(fy) - CELL_MARGIN + target_h_;
    pic.x += static_cast<int>((pic.x - want_x) & 1);
    pic.y += static_cast<int>((pic.y - want_y) & 1);
  }
  pictures_.emplace(full, pic);
  new_cells_.emplace_back(full, pic);
  ++group_renders_;
  g.render = true;
  g.picture = pic;
  g.m = m;
  g.bounds = b;
  g.saved_stack.swap(stack_);
  // The group's own coordinates, drawn unturned at the device scale into the cell.
  stack_.assign(1, Affine::identity());
  const float ox = static_cast<float>(pic.x + CELL_MARGIN) + pic.phase_x - s * b.x;
  const float oy = static_cast<float>(pic.y + CELL_MARGIN) + pic.phase_y - s * b.y;
  base_ = Affine{s, 0, 0, s, ox, oy};
  opacity_.push_back(1.0f);
  cur_ = &cells_;
  groups_.push_back(std::move(g));
  return true;
}

void GlCanvas::end_cached() {
  if (groups_.empty()) return;
  Group g = std::move(groups_.back());
  groups_.pop_back();
  if (!g.render) return;
  stack_.swap(g.saved_stack);
  if (opacity_.size() > 1) opacity_.pop_back();
  base_ = Affine{view_scale_, 0, 0, view_scale_, view_x_, view_y_};
  cur_ = &main_;
  draw_picture(g.picture, g.m, g.bounds, g.m.b == 0 && g.m.c == 0, opacity_.back());
}

void GlCanvas::draw_picture(const Picture& p, const Affine& m, const Rect& b, bool upright,
                            float op) {
  const float iw = 1.0f / static_cast<float>(pic_w_), ih = 1.0f / static_cast<float>(pic_h_);
  // Rendered targets are stored bottom row first.
  const float uv[4] = {static_cast<float>(p.x) * iw, static_cast<float>(pic_h_ - p.y) * ih,
                       static_cast<float>(p.x + p.w) * iw,
                       static_cast<float>(pic_h_ - p.y - p.h) * ih};
  const std::uint32_t tint = pack(WHITE, op);
  const float margin = static_cast<float>(CELL_MARGIN);
  if (upright) {
    // Whole pixels: the cell's texels land exactly on the target's pixels.
    const Point corner = m.apply({b.x, b.y});
    const float x0 = std::round(corner.x - p.phase_x) - margin,
                y0 = std::round(corner.y - p.phase_y) - margin;
    const float local[4] = {x0, y0, x0 + static_cast<float>(p.w), y0 + static_cast<float>(p.h)};
    textured(Affine::identity(), local, uv, 0, MODE_PICTURE, tint);
    return;
  }
  const float k = 1.0f / p.scale;
  const float local[4] = {b.x - (margin + p.phase_x) * k, b.y - (margin + p.phase_y) * k,
                          b.x + (static_cast<float>(p.w) - margin - p.phase_x) * k,
                          b.y + (static_cast<float>(p.h) - margin - p.phase_y) * k};
  textured(m, local, uv, 0, MODE_PICTURE, tint);
}

}  // namespace platform
