// The drifting picture: a large group rendered once at the device scale and then drawn at
// whatever sub-pixel position it drifts to, as one filtered quad of a program of its own.
#include <cmath>

#include "platform/gl_canvas.hpp"
#include "platform/gl_parts.hpp"

namespace platform {

using namespace gl_parts;

bool GlCanvas::begin_drifting(std::uint64_t key, const Rect& b) {
  frame_touched_ = true;
  sprite_seen_ = true;
  const Affine m = device();
  const float s = m.a;
  if (!layers_on_) {
    // As the screens drew it before: directly, every frame.
    drifts_.push_back(Drift::direct);
    return true;
  }
  const bool fits = !in_layer_ && groups_.empty() && drifts_.empty() && opacity_.back() >= 1 &&
                    m.b == 0 && m.c == 0 && s > 1e-3f && std::abs(m.d - s) <= 1e-4f * s &&
                    b.w > 0 && b.h > 0 && sprite_program_;
  const int w = static_cast<int>(std::ceil(b.w * s)) + 2 * SPRITE_MARGIN + 1;
  const int h = static_cast<int>(std::ceil(b.h * s)) + 2 * SPRITE_MARGIN + 1;
  const std::uint64_t full = mix_key(key, static_cast<std::uint64_t>(std::lround(s * 4096.0f)));
  if (fits && sprite_.ready && sprite_.key == full) {
    draw_sprite(m, b);
    return false;
  }
  if (!fits || w > 4096 || h > 4096 || !ensure_size(sprite_.target, w, h)) {
    const bool draw = begin_cached(key, b);
    if (draw) drifts_.push_back(Drift::group);
    return draw;
  }
  flush();  // what was drawn before reaches the target first
  const Point corner = m.apply({b.x, b.y});
  sprite_.phase_x = corner.x - std::floor(corner.x);
  sprite_.phase_y = corner.y - std::floor(corner.y);
  sprite_.key = full;
  sprite_.ready = false;
  ++sprite_renders_;
  // The picture's own target stands in for the frame's until end_drifting.
  drift_fbo_ = main_fbo_;
  drift_w_ = target_w_;
  drift_h_ = target_h_;
  drift_clear_ = clear_pending_;
  drift_m_ = m;
  drift_bounds_ = b;
  drift_stack_.swap(stack_);
  stack_.assign(1, Affine::identity());
  main_fbo_ = sprite_.target.fbo;
  target_w_ = w;
  target_h_ = h;
  clear_pending_ = false;
  gl_.BindFramebuffer(GL_FRAMEBUFFER, main_fbo_);
  gl_.Viewport(0, 0, w, h);
  gl_.ClearColor(0, 0, 0, 0);
  gl_.Clear(GL_COLOR_BUFFER_BIT);
  const float margin = static_cast<float>(SPRITE_MARGIN);
  base_ =
      Affine{s, 0, 0, s, margin + sprite_.phase_x - s * b.x, margin + sprite_.phase_y - s * b.y};
  opacity_.push_back(1.0f);
  drifts_.push_back(Drift::render);
  return true;
}

void GlCanvas::end_drifting() {
  if (drifts_.empty()) return;
  const Drift d = drifts_.back();
  drifts_.pop_back();
  if (d == Drift::direct) return;
  if (d == Drift::group) {
    end_cached();
    return;
  }
  flush();  // the content, into the picture
  main_fbo_ = drift_fbo_;
  target_w_ = drift_w_;
  target_h_ = drift_h_;
  clear_pending_ = drift_clear_;
  stack_.swap(drift_stack_);
  if (opacity_.size() > 1) opacity_.pop_back();
  base_ = Affine{view_scale_, 0, 0, view_scale_, view_x_, view_y_};
  gl_.BindFramebuffer(GL_FRAMEBUFFER, main_fbo_);
  gl_.Viewport(0, 0, target_w_, target_h_);
  sprite_.ready = true;
  find_sprite_shape();
  draw_sprite(drift_m_, drift_bounds_);
}

void GlCanvas::draw_sprite(const Affine& m, const Rect& b) {
  flush();  // quads batched before it lie beneath it
  const Point corner = m.apply({b.x, b.y});
  // At the phase it was rendered at, its texels land on whole pixels; elsewhere they are
  // filtered, so the picture moves smoothly.
  const float margin = static_cast<float>(SPRITE_MARGIN);
  const float x0 = corner.x - sprite_.phase_x - margin, y0 = corner.y - sprite_.phase_y - margin;
  const float pw = static_cast<float>(sprite_.target.w), ph = static_cast<float>(sprite_.target.h);
  std::vector<PixelRect> parts;
  if (partial_on_) parts = sprite_.shape;
  if (parts.empty()) parts.push_back({0, 0, sprite_.target.w, sprite_.target.h});
  if (after_layer()) {
    // Beneath its opaque middle nothing needs putting back; around it, and wherever it is
    // partly transparent, the layer goes back first.
    for (const PixelRect& c : sprite_.solid)
      note_covered({static_cast<int>(std::ceil(x0 + static_cast<float>(c.x0))),
                    static_cast<int>(std::ceil(y0 + static_cast<float>(c.y0))),
                    static_cast<int>(std::floor(x0 + static_cast<float>(c.x1))),
                    static_cast<int>(std::floor(y0 + static_cast<float>(c.y1)))});
    std::vector<PixelRect> at;
    for (const PixelRect& p : parts)
      at.push_back(touched_pixels(x0 + static_cast<float>(p.x0), y0 + static_cast<float>(p.y0),
                                  x0 + static_cast<float>(p.x1), y0 + static_cast<float>(p.y1)));
    note_drawn(at);
    flush_restores();
  }
  // Only the parts that are not transparent, one quad each.
  std::vector<Vertex> quads;
  for (const PixelRect& p : parts) picture_quad(quads, p, x0, y0, pw, ph);
  draw_picture_quads(quads, sprite_.target.texture, true);
}

void GlCanvas::draw_picture_quads(const std::vector<Vertex>& quads, unsigned texture, bool blend) {
  ring_ = (ring_ + 1) % RING;
  gl_.BindVertexArray(vao_[ring_]);
  gl_.BindBuffer(GL_ARRAY_BUFFER, vbo_[ring_]);
  upload(GL_ARRAY_BUFFER, 0, quads.size() * sizeof(Vertex), quads.data());
  if (blend) {
    gl_.Enable(GL_BLEND);
    gl_.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    gl_.Disable(GL_BLEND);
  }
  gl_.UseProgram(sprite_program_);
  gl_.Uniform2f(u_sprite_target_, static_cast<float>(target_w_), static_cast<float>(target_h_));
  gl_.ActiveTexture(GL_TEXTURE5);
  gl_.BindTexture(GL_TEXTURE_2D, texture);
  gl_.ActiveTexture(GL_TEXTURE0);
  gl_.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads.size() / 4 * 6), GL_UNSIGNED_SHORT,
                   nullptr);
  ++draw_calls_;
  quads_drawn_ += static_cast<int>(quads.size() / 4);
}

}  // namespace platform
