/*
 * Keeps the canvas's pictures in two kinds of storage: those of exactly LAYER by LAYER share one
 * array texture, any other size gets a texture of its own. An upload is turned into premultiplied
 * mipmaps, matched against the layers already stored, then written, and its id is its position in
 * images_ plus one. Drawing looks the id up and hands a textured quad to the batch. Since quads
 * wait in that batch, texture changes that could affect them are preceded by flush().
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gl_canvas.hpp"
#include "platform/gl_parts.hpp"

namespace platform {

using namespace gl_parts;

// Reads level 0 through a framebuffer of its own, made on first use. An empty result means the
// layer could not be read. The caller's read binding is put back at the end.
std::vector<std::uint8_t> GlCanvas::read_layer(unsigned texture, int layer) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(LAYER * LAYER * 4));
  if (!read_fbo_) gl_.GenFramebuffers(1, &read_fbo_);
  GLint previous = 0;
  gl_.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
  gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, read_fbo_);
  gl_.FramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0, layer);
  if (gl_.CheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    gl_.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl_.ReadPixels(0, 0, LAYER, LAYER, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  } else {
    px.clear();
  }
  // Detached so that read_fbo_ does not keep the texture's storage alive once grow_icon_layers()
  // deletes it.
  gl_.FramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, 0, 0, 0);
  gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
  return px;
}

// Writes into whichever array texture is bound, so the caller binds it first. Each level is halved
// from the one before: a size of 4 would upload 4, 2 and 1.
void GlCanvas::write_layer(int layer, std::vector<std::uint8_t> pixels) {
  int size = LAYER;
  for (int level = 0; size >= 1; ++level) {
    gl_.TexSubImage3D(GL_TEXTURE_2D_ARRAY, level, 0, 0, layer, size, size, 1, GL_RGBA,
                      GL_UNSIGNED_BYTE, pixels.data());
    if (size == 1) break;
    pixels = half_size(pixels, size, size);
    size /= 2;
  }
}

void GlCanvas::grow_icon_layers() {
  // Bigger storage: the old layers move over by reading them back, one at a time.
  const int capacity = std::max(32, layer_capacity_ * 2);
  int levels = 0;
  for (int size = LAYER; size >= 1; size /= 2) ++levels;
  unsigned grown = 0;
  gl_.GenTextures(1, &grown);
  gl_.BindTexture(GL_TEXTURE_2D_ARRAY, grown);
  if (gl_.TexStorage3D) {
    // The whole chain in one allocation (software GL is slow to allocate it level by level).
    gl_.TexStorage3D(GL_TEXTURE_2D_ARRAY, levels, GL_RGBA8, LAYER, LAYER, capacity);
  } else {
    for (int size = LAYER, level = 0; size >= 1; size /= 2, ++level)
      gl_.TexImage3D(GL_TEXTURE_2D_ARRAY, level, GL_RGBA8, size, size, capacity, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
  }
  gl_.TexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, levels - 1);
  gl_.TexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  gl_.TexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl_.TexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl_.TexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // read_layer() changes framebuffer bindings only, so the new array stays bound for
  // write_layer(). Layers keep their indices, which leaves images_ and layer_ids_ valid.
  for (int l = 0; l < layers_; ++l) {
    std::vector<std::uint8_t> old = read_layer(layers_tex_, l);
    // An unreadable layer becomes transparent, at full size because write_layer() uploads that
    // many bytes.
    if (old.empty()) old.assign(static_cast<std::size_t>(LAYER * LAYER * 4), 0);
    write_layer(l, std::move(old));
  }
  if (layers_tex_) gl_.DeleteTextures(1, &layers_tex_);
  layers_tex_ = grown;
  layer_capacity_ = capacity;
}

ImageId GlCanvas::upload_image(int width, int height, std::span<const std::uint8_t> rgba) {
  // Straight alpha -> premultiplied levels, so mipmaps and bilinear filtering do not darken
  // edges; built on the CPU, as software GL's own mipmap generation is far slower.
  return upload_mipmapped(make_mips(width, height, rgba));
}

ImageId GlCanvas::upload_mipmapped(const MipImage& mips) {
  if (!mips.complete()) return 0;
  const int width = mips.width, height = mips.height;
  const std::vector<std::uint8_t>& pm = mips.levels[0];
  // FNV-1a over the premultiplied pixels, eight bytes a step (a byte a step took 3 ms for
  // the icon set).
  std::uint64_t digest = 1469598103934665603ull;
  if (width == LAYER && height == LAYER) {
    for (std::size_t k = 0; k + 8 <= pm.size(); k += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, pm.data() + k, 8);
      digest = (digest ^ word) * 1099511628211ull;
    }
    auto [first, last] = layer_ids_.equal_range(digest);
    // Equal digests may still hide different pixels, so the stored layer is read back and compared
    // before its id is shared.
    for (auto it = first; it != last; ++it) {
      const Image& known = images_[it->second - 1];
      if (read_layer(layers_tex_, known.layer) == pm) return it->second;
    }
  }
  flush();  // texture changes below must not reach quads already batched
  Image im;
  if (width == LAYER && height == LAYER) {
    const int layer = layers_;
    // Growing replaces layers_tex_, so it comes before the bind.
    if (layer >= layer_capacity_) grow_icon_layers();
    gl_.BindTexture(GL_TEXTURE_2D_ARRAY, layers_tex_);
    for (std::size_t level = 0, size = LAYER; level < mips.levels.size(); ++level, size /= 2)
      gl_.TexSubImage3D(GL_TEXTURE_2D_ARRAY, static_cast<GLint>(level), 0, 0, layer,
                        static_cast<GLsizei>(size), static_cast<GLsizei>(size), 1, GL_RGBA,
                        GL_UNSIGNED_BYTE, mips.levels[level].data());
    ++layers_;
    im.layer = layer;
  } else {
    gl_.GenTextures(1, &im.texture);
    gl_.BindTexture(GL_TEXTURE_2D, im.texture);
    int w = width, h = height;
    for (std::size_t level = 0; level < mips.levels.size(); ++level) {
      gl_.TexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), GL_RGBA8, w, h, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, mips.levels[level].data());
      // A side stops at 1 while the other goes on: 8 x 2 becomes 4 x 1, 2 x 1, 1 x 1.
      w = std::max(1, w / 2);
      h = std::max(1, h / 2);
    }
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL,
                      static_cast<GLint>(mips.levels.size() - 1));
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  images_.push_back(im);
  const auto id = static_cast<ImageId>(images_.size());
  if (im.layer >= 0) layer_ids_.emplace(digest, id);
  return id;
}

// Layered pictures stay, since several uploads may share one id. A released slot remains in
// images_, so later ids do not shift.
void GlCanvas::release_image(ImageId id) {
  if (id == 0 || id > images_.size()) return;
  Image& im = images_[id - 1];
  if (im.layer >= 0 || !im.texture) return;
  if (bound_single_ == im.texture) {
    flush();  // quads already batched still draw it
    bound_single_ = white_tex_;
  }
  gl_.DeleteTextures(1, &im.texture);
  im.texture = 0;
}

void GlCanvas::image(ImageId id, const Rect& r, Color tint, float angle) {
  if (noting()) {
    const float args[] = {r.x, r.y, r.w, r.h, angle, static_cast<float>(id)};
    note_primitive(6, args, sizeof args, &tint, sizeof tint);
  }
  const float op = opacity_.back();
  // Written as a negated test so that NaN sizes are refused too.
  if (id == 0 || id > images_.size() || op <= 0 || !(r.w > 0 && r.h > 0)) return;
  const Image& im = images_[id - 1];
  if (im.layer < 0 && !im.texture) return;  // released
  float mode = MODE_LAYER;
  if (im.layer < 0) {
    // A batch holds one separate texture at a time; layered pictures need no such break.
    if (bound_single_ != im.texture) {
      flush();
      bound_single_ = im.texture;
    }
    mode = MODE_SINGLE;
  }
  // The origin moves to the centre so the picture turns about it: 40 x 20 spans -20..20 by
  // -10..10.
  Affine m = device() * Affine::translate(r.cx(), r.cy());
  if (angle != 0) m = m * Affine::rotate(angle);
  const float local[4] = {-r.w / 2, -r.h / 2, r.w / 2, r.h / 2};
  const float uv[4] = {0, 0, 1, 1};
  textured(m, local, uv, static_cast<float>(std::max(0, im.layer)), mode, pack(tint, op));
}

}  // namespace platform
