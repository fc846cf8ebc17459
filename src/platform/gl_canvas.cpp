#include "platform/gl_canvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace platform {
namespace {

static_assert(sizeof(GlCanvas::Instance) == 80, "instance layout is read by the vertex shader");

// Instance modes, matched by the shaders.
constexpr float MODE_BOX = 0, MODE_GLYPH = 1, MODE_LAYER = 2, MODE_SINGLE = 3, MODE_TRIANGLE = 4;
constexpr std::size_t MAX_BATCH = 1 << 16;
constexpr std::size_t MAX_POINTS = 256;

const char* const VERTEX = R"(
layout(location = 0) in vec4 a_xf0;
layout(location = 1) in vec4 a_xf1;
layout(location = 2) in vec4 a_p0;
layout(location = 3) in vec4 a_p1;
layout(location = 4) in vec4 a_c0;
layout(location = 5) in vec4 a_c1;
layout(location = 6) in vec4 a_c2;
uniform vec2 u_target;
out vec2 v_local;
out vec3 v_tex;
flat out int v_mode;
flat out vec4 v_c0;
flat out vec4 v_c1;
flat out vec4 v_c2;
flat out vec4 v_p0;
flat out vec4 v_p1;
void main() {
  int corner = gl_VertexID;
  vec2 q = vec2(float(corner & 1), float(corner >> 1));
  int mode = int(a_xf1.z + 0.5);
  mat2 m = mat2(a_xf0.xy, a_xf0.zw);
  vec2 t = a_xf1.xy;
  vec2 px;
  v_local = vec2(0.0);
  v_tex = vec3(0.0);
  if (mode == 4) {
    // A polygon triangle in pixels. Exterior edges move out by one pixel so their
    // anti-aliased ramp fits; interior edges stay put so neighbours neither gap nor overlap.
    vec2 P[3] = vec2[3](a_p0.xy, a_p0.zw, a_p1.xy);
    int flags = int(a_p1.z + 0.5);
    vec2 n[3];
    float e[3];
    for (int i = 0; i < 3; ++i) {
      vec2 d = P[(i + 1) % 3] - P[i];
      n[i] = normalize(vec2(-d.y, d.x));
      e[i] = ((flags >> i) & 1) == 1 ? 1.0 : 0.0;
    }
    int k = min(corner, 2);
    int a = (k + 2) % 3;
    float ca = dot(n[a], P[a]) - e[a];
    float cb = dot(n[k], P[k]) - e[k];
    float det = n[a].x * n[k].y - n[a].y * n[k].x;
    px = P[k];
    if (abs(det) > 1e-3) {
      vec2 s = vec2(ca * n[k].y - cb * n[a].y, n[a].x * cb - n[k].x * ca) / det;
      if (length(s - P[k]) < 4.0) px = s;
    }
    v_tex = vec3(dot(n[0], px - P[0]), dot(n[1], px - P[1]), dot(n[2], px - P[2]));
  } else if (mode == 0) {
    vec2 half_size = a_p0.xy;
    float sh = a_p1.x;
    vec2 off = a_p1.yz;
    vec2 unit_px = vec2(length(m[0]), length(m[1]));
    vec2 aa = 2.0 / max(unit_px, vec2(1e-4));
    vec2 lo = -half_size - aa - vec2(sh * 1.5) + min(off, vec2(0.0));
    vec2 hi = half_size + aa + vec2(sh * 1.5) + max(off, vec2(0.0));
    v_local = mix(lo, hi, q);
    px = m * v_local + t;
  } else {
    v_local = mix(a_p0.xy, a_p0.zw, q);
    px = m * v_local + t;
    v_tex = vec3(mix(a_p1.xy, a_p1.zw, q), a_xf1.w);
  }
  gl_Position = vec4(px.x / u_target.x * 2.0 - 1.0, 1.0 - px.y / u_target.y * 2.0, 0.0, 1.0);
  v_mode = mode;
  v_c0 = a_c0;
  v_c1 = a_c1;
  v_c2 = a_c2;
  v_p0 = a_p0;
  v_p1 = a_p1;
}
)";

const char* const FRAGMENT = R"(
in vec2 v_local;
in vec3 v_tex;
flat in int v_mode;
flat in vec4 v_c0;
flat in vec4 v_c1;
flat in vec4 v_c2;
flat in vec4 v_p0;
flat in vec4 v_p1;
uniform sampler2D u_glyphs;
uniform highp sampler2DArray u_layers;
uniform sampler2D u_single;
out vec4 o_color;

vec4 pm(vec4 c) { return vec4(c.rgb * c.a, c.a); }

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
  if (v_mode == 0) {
    vec2 h = v_p0.xy;
    float r = v_p0.z;
    float bw = v_p0.w;
    float d = sd_box(v_local, h, r);
    float w = max(fwidth(d), 1e-4);
    float outer = clamp(0.5 - d / w, 0.0, 1.0);
    float inner = bw > 0.0 ? clamp(0.5 - (d + bw) / w, 0.0, 1.0) : outer;
    vec4 c = pm(v_c0) * inner + pm(v_c1) * (outer - inner);
    if (v_p1.x > 0.0 && v_c2.a > 0.0) {
      // Gaussian blur of the box's edge, sigma = half the shadow size, under the box.
      float ds = sd_box(v_local - v_p1.yz, h, r);
      float sigma = v_p1.x * 0.5;
      float s = 0.5 - 0.5 * erf_approx(ds / (sigma * 1.41421356));
      c += pm(v_c2) * s * (1.0 - c.a);
    }
    o_color = c;
  } else if (v_mode == 1) {
    o_color = pm(v_c0) * texture(u_glyphs, v_tex.xy).r;
  } else if (v_mode == 2) {
    o_color = texture(u_layers, v_tex) * pm(v_c0);
  } else if (v_mode == 3) {
    o_color = texture(u_single, v_tex.xy) * pm(v_c0);
  } else {
    int flags = int(v_p1.z + 0.5);
    float cov = 1.0;
    if ((flags & 1) != 0) cov = min(cov, clamp(v_tex.x + 0.5, 0.0, 1.0));
    if ((flags & 2) != 0) cov = min(cov, clamp(v_tex.y + 0.5, 0.0, 1.0));
    if ((flags & 4) != 0) cov = min(cov, clamp(v_tex.z + 0.5, 0.0, 1.0));
    o_color = pm(v_c0) * cov;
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
    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  return ch(c.r) | (ch(c.g) << 8) | (ch(c.b) << 16) | (ch(c.a * opacity) << 24);
}

void set_xf(GlCanvas::Instance& in, const Affine& m) {
  in.xf[0] = m.a;
  in.xf[1] = m.b;
  in.xf[2] = m.c;
  in.xf[3] = m.d;
  in.xf[4] = m.e;
  in.xf[5] = m.f;
}

float cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

bool inside(Point p, Point a, Point b, Point c) {
  const float d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
  const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

// Ear clipping of a simple polygon into index triples; falls back to a fan when no ear is
// found (a degenerate or self-crossing outline), so it always terminates.
void triangulate(std::span<const Point> pts, std::vector<int>& out) {
  const int n = static_cast<int>(pts.size());
  std::vector<int> idx(static_cast<std::size_t>(n));
  float area = 0;
  for (int i = 0; i < n; ++i) {
    const Point a = pts[static_cast<std::size_t>(i)], b = pts[static_cast<std::size_t>((i + 1) % n)];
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
  for (std::size_t k = 1; k + 1 < idx.size(); ++k) out.insert(out.end(), {idx[0], idx[k], idx[k + 1]});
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

// Straight alpha -> premultiplied, so mipmaps and bilinear filtering do not darken edges.
std::vector<std::uint8_t> premultiplied(std::span<const std::uint8_t> rgba, std::size_t count) {
  std::vector<std::uint8_t> out(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned a = rgba[i * 4 + 3];
    for (std::size_t c = 0; c < 3; ++c)
      out[i * 4 + c] = static_cast<std::uint8_t>((rgba[i * 4 + c] * a + 127) / 255);
    out[i * 4 + 3] = static_cast<std::uint8_t>(a);
  }
  return out;
}

// One mip level down by a 2x2 box filter.
std::vector<std::uint8_t> half_size(const std::vector<std::uint8_t>& src, int w, int h) {
  const int hw = std::max(1, w / 2), hh = std::max(1, h / 2);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(hw * hh * 4));
  for (int y = 0; y < hh; ++y)
    for (int x = 0; x < hw; ++x)
      for (int c = 0; c < 4; ++c) {
        unsigned sum = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            const int sx = std::min(w - 1, x * 2 + dx), sy = std::min(h - 1, y * 2 + dy);
            sum += src[static_cast<std::size_t>((sy * w + sx) * 4 + c)];
          }
        out[static_cast<std::size_t>((y * hw + x) * 4 + c)] = static_cast<std::uint8_t>((sum + 2) / 4);
      }
  return out;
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
  const std::string prefix = gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                                  : "#version 330 core\n";
  program_ = link(gl_, prefix + VERTEX, prefix + FRAGMENT, error);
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

  gl_.GenVertexArrays(1, &vao_);
  gl_.GenVertexArrays(1, &empty_vao_);
  gl_.GenBuffers(1, &vbo_);
  gl_.BindVertexArray(vao_);
  gl_.BindBuffer(GL_ARRAY_BUFFER, vbo_);
  const GLsizei stride = sizeof(Instance);
  auto attr = [&](GLuint loc, GLint n, GLenum type, GLboolean norm, std::size_t offset) {
    gl_.EnableVertexAttribArray(loc);
    gl_.VertexAttribPointer(loc, n, type, norm, stride, reinterpret_cast<const void*>(offset));
    gl_.VertexAttribDivisor(loc, 1);
  };
  attr(0, 4, GL_FLOAT, GL_FALSE, offsetof(Instance, xf));
  attr(1, 4, GL_FLOAT, GL_FALSE, offsetof(Instance, xf) + 4 * sizeof(float));
  attr(2, 4, GL_FLOAT, GL_FALSE, offsetof(Instance, p0));
  attr(3, 4, GL_FLOAT, GL_FALSE, offsetof(Instance, p1));
  attr(4, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(Instance, c0));
  attr(5, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(Instance, c1));
  attr(6, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(Instance, c2));
  gl_.BindVertexArray(0);

  gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl_.GenTextures(1, &atlas_tex_);
  gl_.BindTexture(GL_TEXTURE_2D, atlas_tex_);
  gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, ATLAS, ATLAS, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
  for (GLenum p : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
    gl_.TexParameteri(GL_TEXTURE_2D, p, GL_LINEAR);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  reset_atlas();

  const std::uint8_t white[4] = {255, 255, 255, 255};
  gl_.GenTextures(1, &white_tex_);
  gl_.BindTexture(GL_TEXTURE_2D, white_tex_);
  gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  bound_single_ = white_tex_;
  batch_.reserve(4096);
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
  gl_.DeleteBuffers(1, &vbo_);
  gl_.DeleteVertexArrays(1, &vao_);
  gl_.DeleteVertexArrays(1, &empty_vao_);
  unsigned textures[] = {atlas_tex_, layers_tex_, white_tex_, fbo_tex_};
  gl_.DeleteTextures(4, textures);
  for (const Image& im : images_)
    if (im.texture) gl_.DeleteTextures(1, &im.texture);
  if (fbo_) gl_.DeleteFramebuffers(1, &fbo_);
}

bool GlCanvas::use_offscreen_target(int width, int height) {
  if (width < 1 || height < 1 || width > 8192 || height > 8192) return false;
  if (!fbo_ || width != fbo_w_ || height != fbo_h_) {
    if (!fbo_) gl_.GenFramebuffers(1, &fbo_);
    if (!fbo_tex_) gl_.GenTextures(1, &fbo_tex_);
    gl_.BindTexture(GL_TEXTURE_2D, fbo_tex_);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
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
  gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  return true;
}

void GlCanvas::use_default_target() { gl_.BindFramebuffer(GL_FRAMEBUFFER, 0); }

std::vector<std::uint8_t> GlCanvas::read_pixels(int width, int height) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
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
  batch_.clear();
  draw_calls_ = 0;
  instances_ = 0;
  gl_.Viewport(0, 0, target_w_, target_h_);
  gl_.Disable(GL_DEPTH_TEST);
  gl_.Disable(GL_SCISSOR_TEST);
  gl_.Disable(GL_CULL_FACE);
  gl_.ClearColor(0, 0, 0, 1);
  gl_.Clear(GL_COLOR_BUFFER_BIT);
}

void GlCanvas::end_frame() {
  flush();
  last_draw_calls_ = draw_calls_;
  last_instances_ = instances_;
}

void GlCanvas::set_view(float scale, float offset_x, float offset_y) {
  view_scale_ = scale > 0 ? scale : 1;
  view_x_ = offset_x;
  view_y_ = offset_y;
}

void GlCanvas::background(Color mood) {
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

Affine GlCanvas::device() const {
  return Affine{view_scale_, 0, 0, view_scale_, view_x_, view_y_} * stack_.back();
}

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

GlCanvas::Instance& GlCanvas::push(float mode) {
  if (batch_.size() >= MAX_BATCH) flush();
  Instance& in = batch_.emplace_back();
  in.mode = mode;
  in.layer = 0;
  return in;
}

void GlCanvas::flush() {
  if (batch_.empty()) return;
  gl_.Enable(GL_BLEND);
  gl_.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl_.UseProgram(program_);
  gl_.Uniform2f(u_target_, static_cast<float>(target_w_), static_cast<float>(target_h_));
  gl_.ActiveTexture(GL_TEXTURE0);
  gl_.BindTexture(GL_TEXTURE_2D, atlas_tex_);
  gl_.ActiveTexture(GL_TEXTURE1);
  gl_.BindTexture(GL_TEXTURE_2D_ARRAY, layers_tex_);
  gl_.ActiveTexture(GL_TEXTURE2);
  gl_.BindTexture(GL_TEXTURE_2D, bound_single_);
  gl_.ActiveTexture(GL_TEXTURE0);
  gl_.BindVertexArray(vao_);
  gl_.BindBuffer(GL_ARRAY_BUFFER, vbo_);
  gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch_.size() * sizeof(Instance)),
                 batch_.data(), GL_STREAM_DRAW);
  gl_.DrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(batch_.size()));
  ++draw_calls_;
  instances_ += static_cast<int>(batch_.size());
  batch_.clear();
}

void GlCanvas::box_at(const Affine& m, float hw, float hh, const BoxStyle& s) {
  const float op = opacity_.back();
  if (!(hw > 0 && hh > 0) || op <= 0) return;
  Instance& in = push(MODE_BOX);
  set_xf(in, m);
  const float rmax = std::min(hw, hh);
  in.p0[0] = hw;
  in.p0[1] = hh;
  in.p0[2] = std::clamp(s.radius, 0.0f, rmax);
  in.p0[3] = std::clamp(s.border, 0.0f, rmax);
  in.p1[0] = std::max(0.0f, s.shadow_size);
  in.p1[1] = s.shadow_offset.x;
  in.p1[2] = s.shadow_offset.y;
  in.p1[3] = 0;
  in.c0 = pack(s.fill, op);
  in.c1 = in.p0[3] > 0 ? pack(s.edge, op) : 0;
  in.c2 = pack(s.shadow_color, op);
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
    Instance& in = push(MODE_TRIANGLE);
    std::fill(std::begin(in.xf), std::end(in.xf), 0.0f);
    in.p0[0] = p[0].x;
    in.p0[1] = p[0].y;
    in.p0[2] = p[1].x;
    in.p0[3] = p[1].y;
    in.p1[0] = p[2].x;
    in.p1[1] = p[2].y;
    in.p1[2] = static_cast<float>(flags);
    in.p1[3] = 0;
    in.c0 = col;
    in.c1 = in.c2 = 0;
  }
}

void GlCanvas::reset_atlas() {
  glyphs_.clear();
  shelf_x_ = 1;
  shelf_y_ = 1;
  shelf_h_ = 0;
}

bool GlCanvas::atlas_place(int w, int h, int& x, int& y) {
  if (w + 2 > ATLAS || h + 2 > ATLAS) return false;
  if (shelf_x_ + w + 1 > ATLAS) {
    shelf_y_ += shelf_h_ + 1;
    shelf_x_ = 1;
    shelf_h_ = 0;
  }
  if (shelf_y_ + h + 1 > ATLAS) return false;
  x = shelf_x_;
  y = shelf_y_;
  shelf_x_ += w + 1;
  shelf_h_ = std::max(shelf_h_, h);
  return true;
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
    if (!atlas_place(g.w, g.h, x, y)) {
      // Full: draw what uses the current atlas, then start it over.
      flush();
      reset_atlas();
      if (!atlas_place(g.w, g.h, x, y)) return nullptr;
    }
    gl_.BindTexture(GL_TEXTURE_2D, atlas_tex_);
    gl_.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, g.w, g.h, GL_RED, GL_UNSIGNED_BYTE,
                      scratch_.pixels.data());
    const float inv = 1.0f / ATLAS;
    g.u0 = static_cast<float>(x) * inv;
    g.v0 = static_cast<float>(y) * inv;
    g.u1 = static_cast<float>(x + g.w) * inv;
    g.v1 = static_cast<float>(y + g.h) * inv;
  }
  return &glyphs_.emplace(key, g).first->second;
}

void GlCanvas::text(std::string_view utf8, float x, float baseline, float size, Color color,
                    int weight) {
  const float op = opacity_.back();
  if (!text_ || !(size > 0) || op <= 0 || color.a <= 0) return;
  const ShapedRun& run = text_->shape(utf8, weight);
  const Affine m = device();
  const float scale = std::max(std::hypot(m.a, m.b), std::hypot(m.c, m.d));
  const int px = std::clamp(static_cast<int>(std::lround(size * scale)), 1, 512);
  const float k = static_cast<float>(px) / size;  // raster pixels per local unit
  // Upright, unrotated text snaps each glyph to whole pixels, as the raster was made.
  const bool upright = m.b == 0 && m.c == 0 && m.a > 0 && m.d > 0;
  const std::uint32_t col = pack(color, op);
  for (const ShapedGlyph& sg : run.glyphs) {
    const Glyph* g = glyph(sg.face, sg.glyph, weight, px);
    if (!g || g->w == 0) continue;
    const Point origin{x + sg.x * size, baseline + sg.y * size};
    Instance& in = push(MODE_GLYPH);
    if (upright) {
      const Point d = m.apply(origin);
      const float ox = std::round(d.x), oy = std::round(d.y);
      const float fx = m.a / k, fy = m.d / k;
      set_xf(in, Affine::identity());
      in.p0[0] = ox + static_cast<float>(g->left) * fx;
      in.p0[1] = oy - static_cast<float>(g->top) * fy;
      in.p0[2] = ox + static_cast<float>(g->left + g->w) * fx;
      in.p0[3] = oy + static_cast<float>(g->h - g->top) * fy;
    } else {
      set_xf(in, m);
      in.p0[0] = origin.x + static_cast<float>(g->left) / k;
      in.p0[1] = origin.y - static_cast<float>(g->top) / k;
      in.p0[2] = origin.x + static_cast<float>(g->left + g->w) / k;
      in.p0[3] = origin.y + static_cast<float>(g->h - g->top) / k;
    }
    in.p1[0] = g->u0;
    in.p1[1] = g->v0;
    in.p1[2] = g->u1;
    in.p1[3] = g->v1;
    in.c0 = col;
    in.c1 = in.c2 = 0;
  }
}

float GlCanvas::measure(std::string_view utf8, int weight, float size) {
  return text_ ? text_->measure(utf8, weight, size) : 0.0f;
}

FontMetrics GlCanvas::metrics(int, float size) { return text_ ? text_->metrics(size) : FontMetrics{}; }

ImageId GlCanvas::upload_image(int width, int height, std::span<const std::uint8_t> rgba) {
  if (width < 1 || height < 1 || width > 4096 || height > 4096) return 0;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (rgba.size() < count * 4) return 0;
  std::vector<std::uint8_t> pm = premultiplied(rgba, count);
  flush();  // texture changes below must not reach instances already batched
  Image im;
  if (width == LAYER && height == LAYER) {
    const int layer = static_cast<int>(layer_pixels_.size());
    layer_pixels_.push_back(std::move(pm));
    const bool grow = layer >= layer_capacity_;
    if (grow) {
      layer_capacity_ = std::max(32, layer_capacity_ * 2);
      if (!layers_tex_) gl_.GenTextures(1, &layers_tex_);
      gl_.BindTexture(GL_TEXTURE_2D_ARRAY, layers_tex_);
      int size = LAYER, level = 0;
      for (; size >= 1; size /= 2, ++level)
        gl_.TexImage3D(GL_TEXTURE_2D_ARRAY, level, GL_RGBA8, size, size, layer_capacity_, 0,
                       GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      gl_.TexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, level - 1);
      gl_.TexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
      gl_.TexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      gl_.TexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      gl_.TexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    gl_.BindTexture(GL_TEXTURE_2D_ARRAY, layers_tex_);
    // Re-upload everything after growth (the storage was replaced), else just the new layer.
    for (int l = grow ? 0 : layer; l <= layer; ++l) {
      std::vector<std::uint8_t> level_px = layer_pixels_[static_cast<std::size_t>(l)];
      int size = LAYER;
      for (int level = 0; size >= 1; ++level) {
        gl_.TexSubImage3D(GL_TEXTURE_2D_ARRAY, level, 0, 0, l, size, size, 1, GL_RGBA,
                          GL_UNSIGNED_BYTE, level_px.data());
        if (size == 1) break;
        level_px = half_size(level_px, size, size);
        size /= 2;
      }
    }
    im.layer = layer;
  } else {
    gl_.GenTextures(1, &im.texture);
    gl_.BindTexture(GL_TEXTURE_2D, im.texture);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pm.data());
    gl_.GenerateMipmap(GL_TEXTURE_2D);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  images_.push_back(im);
  return static_cast<ImageId>(images_.size());
}

void GlCanvas::image(ImageId id, const Rect& r, Color tint, float angle) {
  const float op = opacity_.back();
  if (id == 0 || id > images_.size() || op <= 0 || !(r.w > 0 && r.h > 0)) return;
  const Image& im = images_[id - 1];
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
  Instance& in = push(mode);
  set_xf(in, m);
  in.layer = static_cast<float>(std::max(0, im.layer));
  in.p0[0] = -r.w / 2;
  in.p0[1] = -r.h / 2;
  in.p0[2] = r.w / 2;
  in.p0[3] = r.h / 2;
  in.p1[0] = 0;
  in.p1[1] = 0;
  in.p1[2] = 1;
  in.p1[3] = 1;
  in.c0 = pack(tint, op);
  in.c1 = in.c2 = 0;
}

}  // namespace platform
