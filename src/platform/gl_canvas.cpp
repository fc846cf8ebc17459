#include "platform/gl_canvas.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gl_parts.hpp"

namespace platform {

using namespace gl_parts;

std::unique_ptr<GlCanvas> GlCanvas::create(void* (*get_proc)(const char*), bool gles,
                                           std::shared_ptr<Text> text,
                                           const std::string& table_shader, std::string* error) {
  std::unique_ptr<GlCanvas> canvas(new GlCanvas());
  canvas->text_ = std::move(text);
  if (!canvas->init(get_proc, gles, table_shader, error)) return nullptr;
  return canvas;
}

bool GlCanvas::init(void* (*get_proc)(const char*), bool gles, const std::string& table_shader,
                    std::string* error) {
  if (!gl::load(gl_, get_proc)) {
    if (error) *error = "the GL context lacks required functions";
    return false;
  }
  threaded_ = gl::threaded_dispatch(gl_);
  if (!build_programs(gles, table_shader, error)) return false;
  make_record_stores();
  make_vertex_buffers();
  make_textures();
  base_ = Affine{view_scale_, 0, 0, view_scale_, view_x_, view_y_};
  if (gl_.GetError() != GL_NO_ERROR) {
    if (error) *error = "GL setup failed";
    return false;
  }
  return true;
}

bool GlCanvas::build_programs(bool gles, const std::string& table_shader, std::string* error) {
  // With a threaded dispatch, quad records go into a texture buffer (GL ES 3.2, GL 3.1):
  // a buffer upload is queued, a texture upload waits for the queue. Without one a 2D
  // texture is cheaper for software GL. VANTREL_GL_RECORDS=texture|buffer overrides this.
  const char* records = std::getenv("VANTREL_GL_RECORDS");
  records_in_buffer_ = gl_.TexBuffer && (records ? std::strcmp(records, "buffer") == 0 : threaded_);
  auto prefix_for = [gles](bool buffer) {
    return std::string(gles ? (buffer ? "#version 320 es\n" : "#version 300 es\n")
                            : "#version 330 core\n") +
           (gles ? "precision highp float;\nprecision highp int;\n" : "");
  };
  std::string prefix = prefix_for(records_in_buffer_);
  if (records_in_buffer_) {
    std::string ignored;
    program_ =
        link(gl_, prefix + VERTEX, prefix + "#define RECORD_BUFFER 1\n" + FRAGMENT, &ignored);
    // A driver that names the version but will not build it keeps the 2D texture instead.
    if (!program_) records_in_buffer_ = false;
  }
  if (!records_in_buffer_) {
    prefix = prefix_for(false);
    program_ = link(gl_, prefix + VERTEX, prefix + FRAGMENT, error);
  }
  if (!program_) return false;
  sprite_program_ = link(gl_, prefix + SPRITE_VERTEX, prefix + SPRITE_FRAGMENT, error);
  if (!sprite_program_) return false;
  gl_.UseProgram(sprite_program_);
  u_sprite_target_ = gl_.GetUniformLocation(sprite_program_, "u_target");
  gl_.Uniform1i(gl_.GetUniformLocation(sprite_program_, "u_sprite"), 5);
  if (!table_shader.empty()) {
    std::string ignored;
    // A broken background file leaves a flat colour rather than failing the program.
    table_program_ = link(gl_, prefix + TABLE_VERTEX, prefix + table_shader, &ignored);
    if (table_program_) u_table_mood_ = gl_.GetUniformLocation(table_program_, "mood");
  }
  gl_.UseProgram(program_);
  u_target_ = gl_.GetUniformLocation(program_, "u_target");
  gl_.Uniform1i(gl_.GetUniformLocation(program_, "u_glyphs"), 0);
  gl_.Uniform1i(gl_.GetUniformLocation(program_, "u_layers"), 1);
  gl_.Uniform1i(gl_.GetUniformLocation(program_, "u_single"), 2);
  gl_.Uniform1i(gl_.GetUniformLocation(program_, "u_data"), 3);
  gl_.Uniform1i(gl_.GetUniformLocation(program_, "u_pictures"), 4);
  return true;
}

void GlCanvas::make_record_stores() {
  // One record store per ring slot, like the vertex buffers: software GL makes an upload into
  // a texture or buffer that a batch not yet rasterised reads wait for that batch.
  gl_.GenTextures(RING, data_tex_);
  if (records_in_buffer_) {
    gl_.GenBuffers(RING, record_buf_);
    for (int r = 0; r < RING; ++r) {
      gl_.BindBuffer(TEXTURE_BUFFER, record_buf_[r]);
      gl_.BufferData(TEXTURE_BUFFER, static_cast<GLsizeiptr>(MAX_BATCH * sizeof(QuadData)), nullptr,
                     GL_STREAM_DRAW);
      gl_.BindTexture(TEXTURE_BUFFER, data_tex_[r]);
      gl_.TexBuffer(TEXTURE_BUFFER, GL_RGBA32UI, record_buf_[r]);
    }
    gl_.BindBuffer(TEXTURE_BUFFER, 0);
  } else {
    for (unsigned tex : data_tex_) {
      gl_.BindTexture(GL_TEXTURE_2D, tex);
      gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32UI, DATA_ROW * 3,
                     static_cast<GLsizei>(MAX_BATCH / DATA_ROW), 0, GL_RGBA_INTEGER,
                     GL_UNSIGNED_INT, nullptr);
      gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
  }
}

void GlCanvas::make_vertex_buffers() {
  gl_.GenVertexArrays(1, &empty_vao_);
  // Two triangles per quad; the vertex shader takes the corner from the index.
  std::vector<std::uint16_t> indices(MAX_BATCH * 6);
  for (std::size_t q = 0; q < MAX_BATCH; ++q) {
    const auto v = static_cast<std::uint16_t>(q * 4);
    const std::uint16_t quad[6] = {v,
                                   static_cast<std::uint16_t>(v + 1),
                                   static_cast<std::uint16_t>(v + 2),
                                   static_cast<std::uint16_t>(v + 2),
                                   static_cast<std::uint16_t>(v + 1),
                                   static_cast<std::uint16_t>(v + 3)};
    std::copy(std::begin(quad), std::end(quad),
              indices.begin() + static_cast<std::ptrdiff_t>(q * 6));
  }
  gl_.GenBuffers(1, &ibo_);
  // Vertex buffers are allocated once at full size and refilled in turn, so a batch never
  // reallocates driver memory nor waits for the one drawn just before.
  gl_.GenVertexArrays(RING, vao_);
  gl_.GenBuffers(RING, vbo_);
  const GLsizei stride = sizeof(Vertex);
  for (int r = 0; r < RING; ++r) {
    gl_.BindVertexArray(vao_[r]);
    gl_.BindBuffer(GL_ARRAY_BUFFER, vbo_[r]);
    gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(MAX_BATCH * 4 * sizeof(Vertex)),
                   nullptr, GL_STREAM_DRAW);
    auto attr = [&](GLuint loc, GLint n, std::size_t offset) {
      gl_.EnableVertexAttribArray(loc);
      gl_.VertexAttribPointer(loc, n, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offset));
    };
    attr(0, 2, offsetof(Vertex, x));
    attr(1, 3, offsetof(Vertex, var));
    gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    if (r == 0)
      gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2),
                     indices.data(), GL_STATIC_DRAW);
  }
  gl_.BindVertexArray(0);
}

void GlCanvas::make_textures() {
  gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl_.GenTextures(1, &atlas_tex_);
  allocate_atlas();
  for (GLenum p : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
    gl_.TexParameteri(GL_TEXTURE_2D, p, GL_LINEAR);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  const std::uint8_t white[4] = {255, 255, 255, 255};
  gl_.GenTextures(1, &white_tex_);
  gl_.BindTexture(GL_TEXTURE_2D, white_tex_);
  gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  bound_single_ = white_tex_;
  for (Batch* b : {&main_, &cells_}) {
    b->vertices.resize(MAX_BATCH * 4);
    b->data.resize(MAX_BATCH);
  }
}

GlCanvas::~GlCanvas() {
  if (!gl_.DeleteProgram) return;
  gl_.DeleteProgram(program_);
  if (table_program_) gl_.DeleteProgram(table_program_);
  if (sprite_program_) gl_.DeleteProgram(sprite_program_);
  gl_.DeleteBuffers(RING, vbo_);
  gl_.DeleteBuffers(1, &ibo_);
  gl_.DeleteVertexArrays(RING, vao_);
  gl_.DeleteVertexArrays(1, &empty_vao_);
  unsigned textures[] = {atlas_tex_, layers_tex_, white_tex_, fbo_tex_, picture_tex_};
  gl_.DeleteTextures(5, textures);
  gl_.DeleteTextures(RING, data_tex_);
  if (records_in_buffer_) gl_.DeleteBuffers(RING, record_buf_);
  if (picture_fbo_) gl_.DeleteFramebuffers(1, &picture_fbo_);
  for (const Image& im : images_)
    if (im.texture) gl_.DeleteTextures(1, &im.texture);
  if (fbo_) gl_.DeleteFramebuffers(1, &fbo_);
  for (const Target* t : {&still_, &backdrop_, &sprite_.target}) {
    if (t->fbo) gl_.DeleteFramebuffers(1, &t->fbo);
    if (t->texture) gl_.DeleteTextures(1, &t->texture);
  }
  if (read_fbo_) gl_.DeleteFramebuffers(1, &read_fbo_);
}

bool GlCanvas::use_offscreen_target(int width, int height) {
  if (width < 1 || height < 1 || width > 8192 || height > 8192) return false;
  if (!fbo_ || width != fbo_w_ || height != fbo_h_) {
    if (!fbo_) gl_.GenFramebuffers(1, &fbo_);
    if (!fbo_tex_) gl_.GenTextures(1, &fbo_tex_);
    gl_.BindTexture(GL_TEXTURE_2D, fbo_tex_);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   nullptr);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
    gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fbo_tex_, 0);
    if (gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
      return false;
    }
    fbo_w_ = width;
    fbo_h_ = height;
  }
  flush();
  gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  main_fbo_ = fbo_;
  return true;
}

void GlCanvas::use_default_target() {
  flush();
  gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
  main_fbo_ = 0;
}

std::vector<std::uint8_t> GlCanvas::read_pixels(int width, int height) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                               4);
  if (px.empty()) return px;
  gl_.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl_.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> tmp(row);
  for (int y = 0; y < height / 2; ++y) {
    std::uint8_t* a = px.data() + static_cast<std::size_t>(y) * row;
    std::uint8_t* b = px.data() + static_cast<std::size_t>(height - 1 - y) * row;
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
  return px;
}

void GlCanvas::begin_frame(int pixel_width, int pixel_height) {
  while (!drifts_.empty()) end_drifting();  // a frame abandoned while its picture rendered
  start_frame_damage();
  target_w_ = std::max(1, pixel_width);
  target_h_ = std::max(1, pixel_height);
  stack_.assign(1, Affine::identity());
  opacity_.assign(1, 1.0f);
  main_.quads = 0;
  cells_.quads = 0;
  cur_ = &main_;
  base_ = Affine{view_scale_, 0, 0, view_scale_, view_x_, view_y_};
  groups_.clear();
  // Cells of an abandoned frame were never drawn: forget them.
  for (const auto& [key, cell] : new_cells_) pictures_.erase(key);
  new_cells_.clear();
  std::swap(seen_before_, seen_now_);
  seen_now_.clear();
  ++frame_;
  draw_calls_ = 0;
  quads_drawn_ = 0;
  group_renders_ = 0;
  in_layer_ = layer_done_ = layer_drawn_ = layer_background_ = frame_touched_ = false;
  layer_renders_ = layer_reuses_ = 0;
  sprite_renders_ = 0;
  gl_.Viewport(0, 0, target_w_, target_h_);
  gl_.Disable(GL_DEPTH_TEST);
  gl_.Disable(GL_SCISSOR_TEST);
  gl_.Disable(GL_CULL_FACE);
  // The clear waits for the first draw: a background drawn first covers every pixel and
  // makes it unnecessary (software GL pays for it on this thread).
  clear_pending_ = true;
}

void GlCanvas::end_frame() {
  end_layer();                            // a layer left open ends with the frame
  while (!groups_.empty()) end_cached();  // an unbalanced group must not leak its state
  flush();
  finish_frame_damage();
  // A threaded dispatch holds calls until its buffer fills or the swap, and the swap would
  // then run them on this thread: hand the frame over now, so the driver's thread works on
  // it meanwhile.
  if (threaded_) gl_.Flush();
  last_draw_calls_ = draw_calls_;
  last_quads_ = quads_drawn_;
  last_group_renders_ = group_renders_;
  last_layer_renders_ = layer_renders_;
  last_layer_reuses_ = layer_reuses_;
  last_sprite_renders_ = sprite_renders_;
  // A frame without the drifting picture is another screen: its memory goes back.
  if (!sprite_seen_ && sprite_.target.texture) {
    gl_.DeleteFramebuffers(1, &sprite_.target.fbo);
    gl_.DeleteTextures(1, &sprite_.target.texture);
    sprite_ = Sprite{};
  }
  sprite_seen_ = false;
}

void GlCanvas::set_view(float scale, float offset_x, float offset_y) {
  view_scale_ = scale > 0 ? scale : 1;
  view_x_ = offset_x;
  view_y_ = offset_y;
  if (groups_.empty()) base_ = Affine{view_scale_, 0, 0, view_scale_, view_x_, view_y_};
}

Affine GlCanvas::device() const { return base_ * stack_.back(); }

void GlCanvas::push_transform(const Affine& t) { stack_.push_back(stack_.back() * t); }
void GlCanvas::pop_transform() {
  if (stack_.size() > 1) stack_.pop_back();
}
void GlCanvas::push_opacity(float alpha) {
  opacity_.push_back(opacity_.back() * std::clamp(alpha, 0.0f, 1.0f));
}
void GlCanvas::pop_opacity() {
  if (opacity_.size() > 1) opacity_.pop_back();
}

}  // namespace platform
