// The still layer and the background's copy: what stays the same from frame to frame is drawn
// once and then copied, a cheap operation even for software GL, which pays for every pixel a
// shader computes.
#include <bit>
#include <cstring>

#include "platform/gl_canvas.hpp"
#include "platform/gl_parts.hpp"

namespace platform {

using namespace gl_parts;

namespace {

constexpr std::uint64_t DIGEST_SEED = 0x6a09e667f3bcc909ull;

}  // namespace

// ---- the digest of a layer's primitives ----------------------------------------------------

void GlCanvas::note_value(std::uint64_t v) { layer_digest_ = mix_key(layer_digest_, v); }

void GlCanvas::note_bytes(const void* data, std::size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(data);
  std::size_t k = 0;
  for (; k + 8 <= bytes; k += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p + k, 8);
    note_value(word);
  }
  std::uint64_t tail = bytes;  // the length, so "ab" + "c" and "a" + "bc" differ
  for (std::size_t i = 0; k + i < bytes; ++i)
    tail ^= static_cast<std::uint64_t>(p[k + i]) << (8 * i + 8);
  note_value(tail);
}

void GlCanvas::note_primitive(int kind, const void* a, std::size_t a_bytes, const void* b,
                              std::size_t b_bytes) {
  note_value(static_cast<std::uint64_t>(kind));
  const Affine m = device();
  note_bytes(&m, sizeof m);
  note_value(std::bit_cast<std::uint32_t>(opacity_.back()));
  note_bytes(a, a_bytes);
  note_bytes(b, b_bytes);
}

// ---- the layer -------------------------------------------------------------------------------

void GlCanvas::begin_layer() {
  // Only as the frame's first drawing: a copy replaces everything beneath it.
  if (in_layer_ || layer_done_ || !layers_on_ || frame_touched_ || !groups_.empty()) return;
  in_layer_ = true;
  layer_drawn_ = false;
  layer_background_ = false;
  layer_digest_ = DIGEST_SEED;
  note_value(main_fbo_);
  note_value((static_cast<std::uint64_t>(target_w_) << 32) | static_cast<std::uint32_t>(target_h_));
}

void GlCanvas::end_layer() {
  if (!in_layer_) return;
  while (!groups_.empty()) end_cached();  // an unbalanced group must not leak into the rest
  layer_done_ = true;
  const bool same = !layer_drawn_ && still_.texture && still_.digest == layer_digest_ &&
                    still_.w == target_w_ && still_.h == target_h_;
  if (same) {
    // The same primitives as the frame that made the copy: show the copy instead. Pictures
    // begun meanwhile still go into the atlas, as later frames look them up.
    in_layer_ = false;
    main_.quads = 0;
    clear_pending_ = false;
    flush_cells();
    // A target that still shows this layer under the last frame's moving part needs only that
    // part put back (gl_damage.cpp); any other gets the whole copy.
    partial_ = kept_.valid && partial_on_ && kept_.fbo == main_fbo_ && kept_.w == target_w_ &&
               kept_.h == target_h_ && kept_.digest == layer_digest_;
    if (!partial_) copy(still_.fbo, main_fbo_);
    ++layer_reuses_;
    return;
  }
  flush();
  in_layer_ = false;
  if (ensure_target(still_)) {
    copy(main_fbo_, still_.fbo);
    still_.digest = layer_digest_;
  }
  ++layer_renders_;
}

void GlCanvas::start_layer_drawing() {
  layer_drawn_ = true;
  if (layer_background_) {
    layer_background_ = false;
    paint_background(layer_mood_);
  }
}

void GlCanvas::release_layers() {
  flush();
  for (Target* t : {&still_, &backdrop_, &sprite_.target}) {
    if (t->fbo) gl_.DeleteFramebuffers(1, &t->fbo);
    if (t->texture) gl_.DeleteTextures(1, &t->texture);
    *t = Target{};
  }
  sprite_.ready = false;
  kept_.valid = false;
}

std::size_t GlCanvas::layer_bytes() const {
  std::size_t bytes = 0;
  for (const Target* t : {&still_, &backdrop_})
    if (t->texture) bytes += static_cast<std::size_t>(t->w) * static_cast<std::size_t>(t->h) * 4;
  return bytes;
}

bool GlCanvas::ensure_target(Target& t) { return ensure_size(t, target_w_, target_h_); }

bool GlCanvas::ensure_size(Target& t, int w, int h) {
  if (t.texture && t.w == w && t.h == h) return true;
  if (!t.texture) gl_.GenTextures(1, &t.texture);
  if (!t.fbo) gl_.GenFramebuffers(1, &t.fbo);
  gl_.BindTexture(GL_TEXTURE_2D, t.texture);
  gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  for (GLenum p : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
    gl_.TexParameteri(GL_TEXTURE_2D, p, GL_LINEAR);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl_.BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
  const bool ok = gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  gl_.BindFramebuffer(GL_FRAMEBUFFER, main_fbo_);
  t.w = ok ? w : 0;
  t.h = ok ? h : 0;
  t.digest = 0;
  t.valid_mood = false;
  if (!ok) {
    // Without the copy everything is simply drawn every frame.
    gl_.DeleteFramebuffers(1, &t.fbo);
    gl_.DeleteTextures(1, &t.texture);
    t = Target{};
  }
  return ok;
}

void GlCanvas::copy(unsigned from, unsigned to) {
  gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, from);
  gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
  gl_.BlitFramebuffer(0, 0, target_w_, target_h_, 0, 0, target_w_, target_h_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
  gl_.BindFramebuffer(GL_FRAMEBUFFER, main_fbo_);
  ++draw_calls_;
}

// ---- the background ------------------------------------------------------------------------

void GlCanvas::background(Color mood) {
  frame_touched_ = true;
  clear_pending_ = false;  // whatever was drawn before is covered either way
  if (after_layer()) {
    std::vector<PixelRect> all{{0, 0, target_w_, target_h_}};
    note_drawn(all);
    flush_restores();
  }
  if (noting()) {
    // Inside a layer it waits for the layer's first flush: a layer that is shown from its
    // copy needs no background at all.
    note_value(8);
    note_bytes(&mood, sizeof mood);
    if (!layer_drawn_) {
      layer_background_ = true;
      layer_mood_ = mood;
      return;
    }
  }
  flush();
  paint_background(mood);
}

void GlCanvas::paint_background(Color mood) {
  if (!table_program_) {
    gl_.ClearColor(0.04f + 0.1f * mood.r, 0.16f + 0.05f * mood.g, 0.12f, 1);
    gl_.Clear(GL_COLOR_BUFFER_BIT);
    return;
  }
  // The shader's look depends on the size and the mood only: it runs once per both and is
  // copied after that.
  const bool cached = layers_on_ && backdrop_.valid_mood && backdrop_.mood == mood &&
                      backdrop_.w == target_w_ && backdrop_.h == target_h_;
  if (cached) {
    copy(backdrop_.fbo, main_fbo_);
    return;
  }
  const bool keep = layers_on_ && ensure_target(backdrop_);
  if (keep) gl_.BindFramebuffer(GL_FRAMEBUFFER, backdrop_.fbo);
  gl_.Disable(GL_BLEND);
  gl_.UseProgram(table_program_);
  gl_.Uniform3f(u_table_mood_, mood.r, mood.g, mood.b);
  gl_.BindVertexArray(empty_vao_);
  gl_.DrawArrays(GL_TRIANGLES, 0, 3);
  ++draw_calls_;
  if (!keep) return;
  backdrop_.mood = mood;
  backdrop_.valid_mood = true;
  copy(backdrop_.fbo, main_fbo_);
}

}  // namespace platform
