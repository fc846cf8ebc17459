#include "platform/gl_canvas.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace platform {
namespace {

static_assert(sizeof(GlCanvas::Vertex) == 20, "the vertex layout is read by the vertex shader");
static_assert(sizeof(GlCanvas::QuadData) == 48, "a quad's record is three RGBA32UI texels");
// Quad records per row of the data texture.
constexpr int DATA_ROW = 512;

// Primitive modes, matched by the fragment shader.
constexpr float MODE_BOX = 0, MODE_GLYPH = 1, MODE_LAYER = 2, MODE_SINGLE = 3, MODE_TRIANGLE = 4,
                MODE_PICTURE = 5;
// Four vertices per quad with 16-bit indices.
constexpr std::size_t MAX_BATCH = 1 << 11;
// Mesa's threaded dispatch copies an upload into its queue only up to about 8 KB; a larger
// one makes this thread wait for the queue and run what is left of it itself.
constexpr std::size_t QUEUED_UPLOAD = 4096;
constexpr GLenum TEXTURE_BUFFER = 0x8C2A;
constexpr std::size_t MAX_POINTS = 256;

const char* const VERTEX = R"(
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec3 a_var;
uniform vec2 u_target;
out vec3 v_var;
flat out int v_quad;
void main() {
  // Corners are computed on the CPU and each quad's parameters sit in a data texture:
  // software GL shades vertices on the drawing thread, so they carry as little as possible.
  gl_Position = vec4(a_pos.x / u_target.x * 2.0 - 1.0, 1.0 - a_pos.y / u_target.y * 2.0, 0.0, 1.0);
  v_var = a_var;
  v_quad = gl_VertexID >> 2;
}
)";

const char* const FRAGMENT = R"(
in vec3 v_var;
flat in int v_quad;
#ifdef RECORD_BUFFER
uniform highp usamplerBuffer u_data;
uvec4 record(int k) { return texelFetch(u_data, v_quad * 3 + k); }
#else
uniform highp usampler2D u_data;
uvec4 record(int k) { return texelFetch(u_data, ivec2((v_quad % 512) * 3 + k, v_quad / 512), 0); }
#endif
uniform sampler2D u_glyphs;
uniform highp sampler2DArray u_layers;
uniform sampler2D u_single;
uniform sampler2D u_pictures;
out vec4 o_color;

// RGBA8 straight alpha -> premultiplied.
vec4 pm(uint c) {
  vec4 v = vec4(float(c & 255u), float((c >> 8) & 255u), float((c >> 16) & 255u), float(c >> 24)) / 255.0;
  return vec4(v.rgb * v.a, v.a);
}

float sd_box(vec2 p, vec2 h, float r) {
  vec2 q = abs(p) - h + r;
  return min(max(q.x, q.y), 0.0) + length(max(q, 0.0)) - r;
}

float erf_approx(float x) {
  float s = sign(x), a = abs(x);
  float t = 1.0 + (0.278393 + (0.230389 + 0.078108 * (a * a)) * a) * a;
  t *= t;
  return s - s / (t * t);
}

void main() {
  vec4 v_p0 = uintBitsToFloat(record(0));
  vec4 v_p1 = uintBitsToFloat(record(1));
  uvec3 v_c = record(2).xyz;  // fill / tint, edge, shadow (RGBA8)
  int mode = int(v_p1.w + 0.5);
  vec4 c0 = pm(v_c.x);
  vec2 v_local = v_var.xy;
  if (mode == 0) {
    vec2 h = v_p0.xy;
    float r = v_p0.z;
    float bw = v_p0.w;
    float d = sd_box(v_local, h, r);
    float w = max(fwidth(d), 1e-4);
    float outer = clamp(0.5 - d / w, 0.0, 1.0);
    float inner = bw > 0.0 ? clamp(0.5 - (d + bw) / w, 0.0, 1.0) : outer;
    vec4 c = c0 * inner + pm(v_c.y) * (outer - inner);
    if (v_p1.x > 0.0 && v_c.z > 0u) {
      // Gaussian blur of the box's edge, sigma = half the shadow size, under the box.
      float ds = sd_box(v_local - v_p1.yz, h, r);
      float sigma = v_p1.x * 0.5;
      float s = 0.5 - 0.5 * erf_approx(ds / (sigma * 1.41421356));
      c += pm(v_c.z) * s * (1.0 - c.a);
    }
    o_color = c;
  } else if (mode == 1) {
    o_color = c0 * texture(u_glyphs, v_var.xy).r;
  } else if (mode == 2) {
    o_color = texture(u_layers, v_var) * c0;
  } else if (mode == 3) {
    o_color = texture(u_single, v_var.xy) * c0;
  } else if (mode == 5) {
    o_color = texture(u_pictures, v_var.xy) * c0;  // premultiplied already
  } else {
    // Polygon triangle: v_var holds the distances in pixels to its three edges.
    int flags = int(v_p0.x + 0.5);
    float cov = 1.0;
    if ((flags & 1) != 0) cov = min(cov, clamp(v_var.x + 0.5, 0.0, 1.0));
    if ((flags & 2) != 0) cov = min(cov, clamp(v_var.y + 0.5, 0.0, 1.0));
    if ((flags & 4) != 0) cov = min(cov, clamp(v_var.z + 0.5, 0.0, 1.0));
    o_color = c0 * cov;
  }
}
)";

const char* const TABLE_VERTEX = R"(
out vec2 uv;
void main() {
  vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) * 4 - 1));
  uv = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

std::uint32_t pack(Color c, float opacity) {
  auto ch = [](float v) {
    return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
  };
  return ch(c.r) | (ch(c.g) << 8) | (ch(c.b) << 16) | (ch(c.a * opacity) << 24);
}

float cross(Point o, Point a, Point b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool inside(Point p, Point a, Point b, Point c) {
  const float d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
  const bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

// Ear clipping of a simple polygon into index triples; falls back to a fan when no ear is
// found (a degenerate or self-crossing outline), so it always terminates.
void triangulate(std::span<const Point> pts, std::vector<int>& out) {
  const int n = static_cast<int>(pts.size());
  std::vector<int> idx(static_cast<std::size_t>(n));
  float area = 0;
  for (int i = 0; i < n; ++i) {
    const Point a = pts[static_cast<std::size_t>(i)],
                b = pts[static_cast<std::size_t>((i + 1) % n)];
    area += a.x * b.y - b.x * a.y;
  }
  for (int i = 0; i < n; ++i) idx[static_cast<std::size_t>(i)] = area >= 0 ? i : n - 1 - i;
  auto at = [&](int k) { return pts[static_cast<std::size_t>(idx[static_cast<std::size_t>(k)])]; };
  int guard = 0;
  while (idx.size() > 3 && guard++ < n * n) {
    const int m = static_cast<int>(idx.size());
    bool clipped = false;
    for (int k = 0; k < m; ++k) {
      const int kp = (k + m - 1) % m, kn = (k + 1) % m;
      const Point a = at(kp), b = at(k), c = at(kn);
      if (cross(a, b, c) <= 0) continue;  // reflex or flat
      bool empty = true;
      for (int j = 0; j < m && empty; ++j)
        if (j != kp && j != k && j != kn && inside(at(j), a, b, c)) empty = false;
      if (!empty) continue;
      out.insert(out.end(), {idx[static_cast<std::size_t>(kp)], idx[static_cast<std::size_t>(k)],
                             idx[static_cast<std::size_t>(kn)]});
      idx.erase(idx.begin() + k);
      clipped = true;
      break;
    }
    if (!clipped) break;
  }
  for (std::size_t k = 1; k + 1 < idx.size(); ++k)
    out.insert(out.end(), {idx[0], idx[k], idx[k + 1]});
}

unsigned compile(const gl::Api& gl, GLenum kind, const std::string& src, std::string* error) {
  const unsigned s = gl.CreateShader(kind);
  const char* text = src.c_str();
  gl.ShaderSource(s, 1, &text, nullptr);
  gl.CompileShader(s);
  GLint ok = 0;
  gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    gl.GetShaderInfoLog(s, sizeof log, nullptr, log);
    if (error) *error = std::string("shader: ") + log;
    gl.DeleteShader(s);
    return 0;
  }
  return s;
}

unsigned link(const gl::Api& gl, const std::string& vs, const std::string& fs, std::string* error) {
  const unsigned v = compile(gl, GL_VERTEX_SHADER, vs, error);
  if (!v) return 0;
  const unsigned f = compile(gl, GL_FRAGMENT_SHADER, fs, error);
  if (!f) {
    gl.DeleteShader(v);
    return 0;
  }
  const unsigned p = gl.CreateProgram();
  gl.AttachShader(p, v);
  gl.AttachShader(p, f);
  gl.LinkProgram(p);
  gl.DeleteShader(v);
  gl.DeleteShader(f);
  GLint ok = 0;
  gl.GetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    gl.GetProgramInfoLog(p, sizeof log, nullptr, log);
    if (error) *error = std::string("program: ") + log;
    gl.DeleteProgram(p);
    return 0;
  }
  return p;
}

}  // namespace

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
  base_ = Affine{view_scale_, 0, 0, view_scale_, view_x_, view_y_};
  if (gl_.GetError() != GL_NO_ERROR) {
    if (error) *error = "GL setup failed";
    return false;
  }
  return true;
}

GlCanvas::~GlCanvas() {
  if (!gl_.DeleteProgram) return;
  gl_.DeleteProgram(program_);
  if (table_program_) gl_.DeleteProgram(table_program_);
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
  gl_.Viewport(0, 0, target_w_, target_h_);
  gl_.Disable(GL_DEPTH_TEST);
  gl_.Disable(GL_SCISSOR_TEST);
  gl_.Disable(GL_CULL_FACE);
  // The clear waits for the first draw: a background drawn first covers every pixel and
  // makes it unnecessary (software GL pays for it on this thread).
  clear_pending_ = true;
}

void GlCanvas::end_frame() {
  while (!groups_.empty()) end_cached();  // an unbalanced group must not leak its state
  flush();
  // A threaded dispatch holds calls until its buffer fills or the swap, and the swap would
  // then run them on this thread: hand the frame over now, so the driver's thread works on
  // it meanwhile.
  if (threaded_) gl_.Flush();
  last_draw_calls_ = draw_calls_;
  last_quads_ = quads_drawn_;
  last_group_renders_ = group_renders_;
}

void GlCanvas::set_view(float scale, float offset_x, float offset_y) {
  view_scale_ = scale > 0 ? scale : 1;
  view_x_ = offset_x;
  view_y_ = offset_y;
  if (groups_.empty()) base_ = Affine{view_scale_, 0, 0, view_scale_, view_x_, view_y_};
}

void GlCanvas::background(Color mood) {
  clear_pending_ = false;  // whatever was drawn before is covered either way
  flush();
  if (!table_program_) {
    gl_.ClearColor(0.04f + 0.1f * mood.r, 0.16f + 0.05f * mood.g, 0.12f, 1);
    gl_.Clear(GL_COLOR_BUFFER_BIT);
    return;
  }
  gl_.Disable(GL_BLEND);
  gl_.UseProgram(table_program_);
  gl_.Uniform3f(u_table_mood_, mood.r, mood.g, mood.b);
  gl_.BindVertexArray(empty_vao_);
  gl_.DrawArrays(GL_TRIANGLES, 0, 3);
  ++draw_calls_;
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

GlCanvas::Vertex* GlCanvas::quad(QuadData*& data) {
  if (cur_->quads >= MAX_BATCH) flush();
  Batch& b = *cur_;
  Vertex* v = b.vertices.data() + b.quads * 4;
  data = b.data.data() + b.quads;
  ++b.quads;
  return v;
}

void GlCanvas::flush() {
  if (clear_pending_) {
    clear_pending_ = false;
    gl_.ClearColor(0, 0, 0, 1);
    gl_.Clear(GL_COLOR_BUFFER_BIT);
  }
  // Group contents first: quads of the frame's batch may show them.
  if (cells_.quads > 0 || !new_cells_.empty()) {
    gl_.BindFramebuffer(GL_FRAMEBUFFER, picture_fbo_);
    gl_.Viewport(0, 0, pic_w_, pic_h_);
    if (!new_cells_.empty()) {
      // Only new cells are cleared, so untouched parts of the atlas cost no memory. The
      // one-pixel gap around a cell is cleared with it: a turned picture's edge samples it.
      gl_.Enable(GL_SCISSOR_TEST);
      gl_.ClearColor(0, 0, 0, 0);
      for (const auto& [key, c] : new_cells_) {
        gl_.Scissor(c.x - 1, pic_h_ - c.y - c.h - 1, c.w + 2, c.h + 2);
        gl_.Clear(GL_COLOR_BUFFER_BIT);
      }
      gl_.Disable(GL_SCISSOR_TEST);
      new_cells_.clear();
    }
    draw_batch(cells_, true, pic_w_, pic_h_);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, main_fbo_);
    gl_.Viewport(0, 0, target_w_, target_h_);
  }
  draw_batch(main_, false, target_w_, target_h_);
}

void GlCanvas::draw_batch(Batch& batch, bool into_pictures, int width, int height) {
  if (batch.quads == 0) return;
  const std::size_t quads_ = batch.quads;
  gl_.Enable(GL_BLEND);
  gl_.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl_.UseProgram(program_);
  gl_.Uniform2f(u_target_, static_cast<float>(width), static_cast<float>(height));
  gl_.ActiveTexture(GL_TEXTURE0);
  gl_.BindTexture(GL_TEXTURE_2D, atlas_tex_);
  gl_.ActiveTexture(GL_TEXTURE1);
  gl_.BindTexture(GL_TEXTURE_2D_ARRAY, layers_tex_);
  gl_.ActiveTexture(GL_TEXTURE2);
  gl_.BindTexture(GL_TEXTURE_2D, bound_single_);
  gl_.ActiveTexture(GL_TEXTURE4);
  // Never sample the atlas being drawn into (group contents hold no pictures anyway).
  gl_.BindTexture(GL_TEXTURE_2D, into_pictures ? white_tex_ : picture_tex_);
  gl_.ActiveTexture(GL_TEXTURE0);
  ring_ = (ring_ + 1) % RING;
  gl_.BindVertexArray(vao_[ring_]);
  gl_.BindBuffer(GL_ARRAY_BUFFER, vbo_[ring_]);
  upload(GL_ARRAY_BUFFER, 0, quads_ * 4 * sizeof(Vertex), batch.vertices.data());
  gl_.ActiveTexture(GL_TEXTURE3);
  if (records_in_buffer_) {
    gl_.BindTexture(TEXTURE_BUFFER, data_tex_[ring_]);
    gl_.BindBuffer(TEXTURE_BUFFER, record_buf_[ring_]);
    upload(TEXTURE_BUFFER, 0, quads_ * sizeof(QuadData), batch.data.data());
    gl_.BindBuffer(TEXTURE_BUFFER, 0);
  } else {
    gl_.BindTexture(GL_TEXTURE_2D, data_tex_[ring_]);
    // Only the records in use: whole rows, then the used part of the last one.
    const auto full = static_cast<GLsizei>(quads_ / DATA_ROW),
               rest = static_cast<GLsizei>(quads_ % DATA_ROW);
    if (full > 0)
      gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, DATA_ROW * 3, full, GL_RGBA_INTEGER,
                        GL_UNSIGNED_INT, batch.data.data());
    if (rest > 0)
      gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 0, full, rest * 3, 1, GL_RGBA_INTEGER, GL_UNSIGNED_INT,
                        batch.data.data() + static_cast<std::size_t>(full) * DATA_ROW);
  }
  gl_.ActiveTexture(GL_TEXTURE0);
  gl_.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads_ * 6), GL_UNSIGNED_SHORT, nullptr);
  ++draw_calls_;
  quads_drawn_ += static_cast<int>(quads_);
  batch.quads = 0;
}

void GlCanvas::upload(GLenum target, std::size_t offset, std::size_t bytes, const void* data) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  const std::size_t step = threaded_ ? QUEUED_UPLOAD : bytes;
  for (std::size_t done = 0; done < bytes; done += step) {
    const std::size_t n = std::min(step, bytes - done);
    gl_.BufferSubData(target, static_cast<GLintptr>(offset + done), static_cast<GLsizeiptr>(n),
                      p + done);
  }
}

void GlCanvas::box_at(const Affine& m, float hw, float hh, const BoxStyle& s) {
  const float op = opacity_.back();
  if (!(hw > 0 && hh > 0) || op <= 0) return;
  const float rmax = std::min(hw, hh);
  const float radius = std::clamp(s.radius, 0.0f, rmax), border = std::clamp(s.border, 0.0f, rmax);
  const float shadow = std::max(0.0f, s.shadow_size);
  // The quad covers the box, two pixels of edge ramp and the shadow's reach.
  const float ux = std::sqrt(m.a * m.a + m.b * m.b), uy = std::sqrt(m.c * m.c + m.d * m.d);
  const float ax = 2.0f / std::max(ux, 1e-4f), ay = 2.0f / std::max(uy, 1e-4f);
  const float reach = shadow > 0 ? shadow * 1.5f : 0.0f;
  const float x0 = -hw - ax - reach + std::min(0.0f, s.shadow_offset.x);
  const float x1 = hw + ax + reach + std::max(0.0f, s.shadow_offset.x);
  const float y0 = -hh - ay - reach + std::min(0.0f, s.shadow_offset.y);
  const float y1 = hh + ay + reach + std::max(0.0f, s.shadow_offset.y);
  QuadData* d = nullptr;
  Vertex* v = quad(d);
  *d = QuadData{{hw, hh, radius, border},
                {shadow, s.shadow_offset.x, s.shadow_offset.y, MODE_BOX},
                pack(s.fill, op),
                border > 0 ? pack(s.edge, op) : 0,
                shadow > 0 ? pack(s.shadow_color, op) : 0,
                0};
  const float lx[4] = {x0, x1, x0, x1}, ly[4] = {y0, y0, y1, y1};
  for (int k = 0; k < 4; ++k) {
    v[k].x = m.a * lx[k] + m.c * ly[k] + m.e;
    v[k].y = m.b * lx[k] + m.d * ly[k] + m.f;
    v[k].var[0] = lx[k];
    v[k].var[1] = ly[k];
    v[k].var[2] = 0;
  }
}

void GlCanvas::textured(const Affine& m, const float local[4], const float uv[4], float layer,
                        float mode, std::uint32_t color) {
  QuadData* d = nullptr;
  Vertex* v = quad(d);
  d->p1[3] = mode;
  d->c0 = color;
  for (int k = 0; k < 4; ++k) {
    const float lx = local[(k & 1) ? 2 : 0], ly = local[(k & 2) ? 3 : 1];
    Vertex& o = v[k];
    o.x = m.a * lx + m.c * ly + m.e;
    o.y = m.b * lx + m.d * ly + m.f;
    o.var[0] = uv[(k & 1) ? 2 : 0];
    o.var[1] = uv[(k & 2) ? 3 : 1];
    o.var[2] = layer;
  }
}

void GlCanvas::box(const Rect& r, const BoxStyle& style) {
  box_at(device() * Affine::translate(r.cx(), r.cy()), r.w / 2, r.h / 2, style);
}

void GlCanvas::circle(Point c, float radius, Color color) {
  BoxStyle s;
  s.fill = color;
  s.radius = radius;
  box_at(device() * Affine::translate(c.x, c.y), radius, radius, s);
}

void GlCanvas::line(std::span<const Point> pts, float width, Color color) {
  if (pts.size() < 2 || pts.size() > MAX_POINTS || !(width > 0)) return;
  const Affine m = device();
  BoxStyle s;
  s.fill = color;
  s.radius = width / 2;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    const Point a = pts[i], b = pts[i + 1];
    const float dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    if (!(len > 0)) continue;
    const Affine seg = m * Affine::translate((a.x + b.x) / 2, (a.y + b.y) / 2) *
                       Affine{dx / len, dy / len, -dy / len, dx / len, 0, 0};
    box_at(seg, len / 2 + width / 2, width / 2, s);
  }
}

void GlCanvas::polygon(std::span<const Point> pts, Color color) {
  const float op = opacity_.back();
  if (pts.size() < 3 || pts.size() > MAX_POINTS || op <= 0) return;
  std::vector<int> tris;
  triangulate(pts, tris);
  const Affine m = device();
  const int n = static_cast<int>(pts.size());
  const std::uint32_t col = pack(color, op);
  auto exterior = [n](int i, int j) { return std::abs(i - j) == 1 || std::abs(i - j) == n - 1; };
  for (std::size_t t = 0; t + 2 < tris.size(); t += 3) {
    int i[3] = {tris[t], tris[t + 1], tris[t + 2]};
    Point p[3];
    for (int k = 0; k < 3; ++k) p[k] = m.apply(pts[static_cast<std::size_t>(i[k])]);
    float area = cross(p[0], p[1], p[2]);
    if (std::abs(area) < 1e-6f) continue;
    if (area < 0) {
      std::swap(p[1], p[2]);
      std::swap(i[1], i[2]);
    }
    int flags = 0;
    for (int k = 0; k < 3; ++k)
      if (exterior(i[k], i[(k + 1) % 3])) flags |= 1 << k;
    triangle(p, flags, col);
  }
}

void GlCanvas::triangle(const Point p[3], int flags, std::uint32_t color) {
  // Exterior edges move out by one pixel so their anti-aliased ramp fits; interior edges
  // stay put so neighbouring triangles neither gap nor overlap.
  float nx[3], ny[3], e[3];
  for (int i = 0; i < 3; ++i) {
    const float dx = p[(i + 1) % 3].x - p[i].x, dy = p[(i + 1) % 3].y - p[i].y;
    const float len = std::max(std::sqrt(dx * dx + dy * dy), 1e-6f);
    nx[i] = -dy / len;
    ny[i] = dx / len;
    e[i] = (flags >> i) & 1 ? 1.0f : 0.0f;
  }
  Point q[3];
  for (int k = 0; k < 3; ++k) {
    const int a = (k + 2) % 3;
    const float ca = nx[a] * p[a].x + ny[a] * p[a].y - e[a];
    const float cb = nx[k] * p[k].x + ny[k] * p[k].y - e[k];
    const float det = nx[a] * ny[k] - ny[a] * nx[k];
    q[k] = p[k];
    if (std::abs(det) > 1e-3f) {
      const Point s{(ca * ny[k] - cb * ny[a]) / det, (nx[a] * cb - nx[k] * ca) / det};
      if (std::hypot(s.x - p[k].x, s.y - p[k].y) < 4.0f) q[k] = s;  // mitre limit
    }
  }
  QuadData* d = nullptr;
  Vertex* v = quad(d);
  *d = QuadData{{static_cast<float>(flags), 0, 0, 0}, {0, 0, 0, MODE_TRIANGLE}, color, 0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    const Point& c = q[std::min(k, 2)];
    Vertex& o = v[k];
    o.x = c.x;
    o.y = c.y;
    for (int i = 0; i < 3; ++i) o.var[i] = nx[i] * (c.x - p[i].x) + ny[i] * (c.y - p[i].y);
  }
}

void GlCanvas::allocate_atlas() {
  gl_.BindTexture(GL_TEXTURE_2D, atlas_tex_);
  gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas_size_, atlas_size_, 0, GL_RED, GL_UNSIGNED_BYTE,
                 nullptr);
  reset_atlas();
}

void GlCanvas::reset_atlas() {
  glyphs_.clear();
  runs_.clear();
  glyph_shelves_.reset();
}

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
      reset_atlas();
      emptied = true;
    } else {
      return false;
    }
  }
  return true;
}

bool GlCanvas::atlas_place(int w, int h, int& x, int& y) {
  if (w + 2 > atlas_size_ || h + 2 > atlas_size_) return false;
  return glyph_shelves_.place(w, h, atlas_size_, atlas_size_, x, y);
}

const GlCanvas::Glyph* GlCanvas::glyph(std::uint8_t face, std::uint32_t index, int weight,
                                       int pixel_size) {
  const std::uint64_t key = (static_cast<std::uint64_t>(index) << 24) |
                            (static_cast<std::uint64_t>(pixel_size) << 4) |
                            (static_cast<std::uint64_t>(snap_weight(weight) / 100) << 1) | face;
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return &it->second;
  if (!text_->raster(face, index, weight, pixel_size, scratch_)) return nullptr;
  Glyph g{0, 0, 0, 0, scratch_.width, scratch_.height, scratch_.left, scratch_.top};
  if (g.w > 0 && g.h > 0) {
    int x = 0, y = 0;
    if (!atlas_room(g.w, g.h, x, y)) return nullptr;
    gl_.BindTexture(GL_TEXTURE_2D, atlas_tex_);
    gl_.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, g.w, g.h, GL_RED, GL_UNSIGNED_BYTE,
                      scratch_.pixels.data());
    const float inv = 1.0f / static_cast<float>(atlas_size_);
    g.u0 = static_cast<float>(x) * inv;
    g.v0 = static_cast<float>(y) * inv;
    g.u1 = static_cast<float>(x + g.w) * inv;
    g.v1 = static_cast<float>(y + g.h) * inv;
  }
  return &glyphs_.emplace(key, g).first->second;
}

namespace {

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

const GlCanvas::Run* GlCanvas::run(std::string_view utf8, float x, float baseline, float size,
                                   int weight, const Affine& m, int px, float k, bool upright,
                                   float phase_x, float phase_y) {
  const float sx = upright ? m.a : 0.0f, sy = upright ? m.d : 0.0f;
  const std::uint64_t h = run_hash(utf8, weight, size, sx, sy, px);
  auto [first, last] = runs_.equal_range(h);
  for (auto it = first; it != last; ++it) {
    const Run& r = it->second;
    if (r.px != px || r.size != size || r.sx != sx || r.sy != sy ||
        r.weight != snap_weight(weight) || r.text != utf8)
      continue;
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
  const float fx = upright ? m.a / k : 1.0f, fy = upright ? m.d / k : 1.0f;
  const float bx = std::floor(m.a * x + m.e), by = std::floor(m.d * baseline + m.f);
  struct Place {
    std::size_t raster;
    float x0, y0;  // the glyph quad's top-left in run pixels (upright: from the start pixel)
  };
  std::vector<Place> places;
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
    const Place p{i, ox + static_cast<float>(g.left) * fx, oy - static_cast<float>(g.top) * fy};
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
  if (w + 4 > GLYPH_ATLAS_MAX / 2 || hgt + 4 > GLYPH_ATLAS_MAX / 8) {
    r.oversize = true;
    return &runs_.emplace(h, std::move(r))->second;
  }
  // One pixel of zeros all round, so bilinear sampling of a turned run fades to nothing.
  const int cw = w + 2, ch = hgt + 2;
  run_cover_.assign(static_cast<std::size_t>(cw * ch), 0.0f);
  for (const Place& p : places) {
    const GlyphRaster& g = run_glyphs_[p.raster];
    const float qx1 = p.x0 + static_cast<float>(g.width) * fx,
                qy1 = p.y0 + static_cast<float>(g.height) * fy;
    for (int py = first_pixel(p.y0); py < first_pixel(qy1); ++py)
      for (int pxl = first_pixel(p.x0); pxl < first_pixel(qx1); ++pxl) {
        const float cov = sample(g, (static_cast<float>(pxl) + 0.5f - p.x0) / fx,
                                 (static_cast<float>(py) + 0.5f - p.y0) / fy);
        float& d = run_cover_[static_cast<std::size_t>((py - y0 + 1) * cw + (pxl - x0 + 1))];
        d = cov + d * (1 - cov);  // what blending each glyph over the last gives
      }
  }
  run_pixels_.resize(run_cover_.size());
  for (std::size_t i = 0; i < run_cover_.size(); ++i)
    run_pixels_[i] =
        static_cast<std::uint8_t>(std::clamp(run_cover_[i], 0.0f, 1.0f) * 255.0f + 0.5f);
  int ax = 0, ay = 0;
  if (!atlas_room(cw, ch, ax, ay)) return nullptr;
  gl_.BindTexture(GL_TEXTURE_2D, atlas_tex_);
  gl_.TexSubImage2D(GL_TEXTURE_2D, 0, ax, ay, cw, ch, GL_RED, GL_UNSIGNED_BYTE, run_pixels_.data());
  const float inv = 1.0f / static_cast<float>(atlas_size_);
  r.dx = x0;
  r.dy = y0;
  r.w = w;
  r.h = hgt;
  r.u0 = static_cast<float>(ax + 1) * inv;
  r.v0 = static_cast<float>(ay + 1) * inv;
  r.u1 = static_cast<float>(ax + 1 + w) * inv;
  r.v1 = static_cast<float>(ay + 1 + hgt) * inv;
  return &runs_.emplace(h, std::move(r))->second;
}

void GlCanvas::text(std::string_view utf8, float x, float baseline, float size, Color color,
                    int weight) {
  const float op = opacity_.back();
  if (!text_ || !(size > 0) || op <= 0 || color.a <= 0 || utf8.empty()) return;
  const Affine m = device();
  const float scale = std::sqrt(std::max(m.a * m.a + m.b * m.b, m.c * m.c + m.d * m.d));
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
    if (r->w == 0) return;
    const float uv[4] = {r->u0, r->v0, r->u1, r->v1};
    if (upright) {
      const float bx = std::floor(m.a * x + m.e), by = std::floor(m.d * baseline + m.f);
      const float local[4] = {bx + static_cast<float>(r->dx), by + static_cast<float>(r->dy),
                              bx + static_cast<float>(r->dx + r->w),
                              by + static_cast<float>(r->dy + r->h)};
      textured(Affine::identity(), local, uv, 0, MODE_GLYPH, col);
    } else {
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
    const Glyph* g = glyph(sg.face, sg.glyph, weight, px);
    if (!g || g->w == 0) continue;
    const Point origin{x + sg.x * size, baseline + sg.y * size};
    float local[4];
    const float uv[4] = {g->u0, g->v0, g->u1, g->v1};
    if (upright) {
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
  gl_.FramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, 0, 0, 0);
  gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
  return px;
}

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
    for (auto it = first; it != last; ++it) {
      const Image& known = images_[it->second - 1];
      if (read_layer(layers_tex_, known.layer) == pm) return it->second;
    }
  }
  flush();  // texture changes below must not reach quads already batched
  Image im;
  if (width == LAYER && height == LAYER) {
    const int layer = layers_;
    if (layer >= layer_capacity_) {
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
      for (int l = 0; l < layers_; ++l) {
        std::vector<std::uint8_t> old = read_layer(layers_tex_, l);
        if (old.empty()) old.assign(static_cast<std::size_t>(LAYER * LAYER * 4), 0);
        write_layer(l, std::move(old));
      }
      if (layers_tex_) gl_.DeleteTextures(1, &layers_tex_);
      layers_tex_ = grown;
      layer_capacity_ = capacity;
    }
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
  const float op = opacity_.back();
  if (id == 0 || id > images_.size() || op <= 0 || !(r.w > 0 && r.h > 0)) return;
  const Image& im = images_[id - 1];
  if (im.layer < 0 && !im.texture) return;  // released
  float mode = MODE_LAYER;
  if (im.layer < 0) {
    if (bound_single_ != im.texture) {
      flush();
      bound_single_ = im.texture;
    }
    mode = MODE_SINGLE;
  }
  Affine m = device() * Affine::translate(r.cx(), r.cy());
  if (angle != 0) m = m * Affine::rotate(angle);
  const float local[4] = {-r.w / 2, -r.h / 2, r.w / 2, r.h / 2};
  const float uv[4] = {0, 0, 1, 1};
  textured(m, local, uv, static_cast<float>(std::max(0, im.layer)), mode, pack(tint, op));
}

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

bool GlCanvas::begin_cached(std::uint64_t key, const Rect& b) {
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
  if (!picture_place(cw + 1, ch + 1, pic.x, pic.y)) {
    // Full: start the atlas over, but not again soon after: when a screen holds more than
    // the atlas does, the rest is drawn directly instead of remaking pictures every frame.
    if (frame_ - last_reset_frame_ < RESET_GAP) {
      groups_.push_back(std::move(g));
      return true;
    }
    flush();
    pictures_.clear();
    picture_shelves_.reset();
    last_reset_frame_ = frame_;
    if (!picture_place(cw + 1, ch + 1, pic.x, pic.y)) {
      groups_.push_back(std::move(g));
      return true;
    }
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
