/*
 * Supplies the GLSL sources for the canvas and turns a vertex and fragment pair into a linked
 * program. The sources carry no version line, so the strings handed to link need one put in front,
 * as layout qualifiers and texelFetch are missing from GLSL's default version. Shapes, glyphs and
 * pictures share one program that picks its work per quad by a mode number, while drifting
 * pictures use a much smaller one. Colours leave both fragment shaders premultiplied. link
 * compiles each stage through compile, and both report failure as 0 plus an optional message.
 */
#include <string>

#include "platform/gl_parts.hpp"

namespace platform::gl_parts {

// Positions arrive in pixels with y downwards and are flipped to clip space: in a target 800 wide,
// x = 200 becomes -0.5. The shift by 2 relies on four consecutive vertices per quad, so vertices 4
// to 7 all yield quad 1; any other layout would fetch the wrong record.
extern const char* const VERTEX = R"(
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

// Each quad owns three texels of u_data. Without RECORD_BUFFER they are laid out 512 quads to a
// row, so record 2 of quad 513 is at column 5 of row 1, and the upload must use the same layout.
// In mode 0 the box distance is negative inside, and dividing by fwidth spreads the edge over
// about a pixel: a distance of 0 gives half coverage. The shadow is scaled by 1 - c.a to lie
// beneath the box. A mode without its own branch is treated as a polygon.
extern const char* const FRAGMENT = R"(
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

// A drifting picture: one textured quad, premultiplied already. A program of its own, as the
// quad program's per-pixel work would cost software GL several times more for its area.
extern const char* const SPRITE_VERTEX = R"(
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec3 a_var;
uniform vec2 u_target;
out vec2 v_uv;
void main() {
  gl_Position = vec4(a_pos.x / u_target.x * 2.0 - 1.0, 1.0 - a_pos.y / u_target.y * 2.0, 0.0, 1.0);
  v_uv = a_var.xy;
}
)";

// The texel passes through unchanged, so the texture must already be premultiplied to suit the
// GL_ONE, GL_ONE_MINUS_SRC_ALPHA blend that draw_picture_quads sets.
extern const char* const SPRITE_FRAGMENT = R"(
in vec2 v_uv;
uniform sampler2D u_sprite;
out vec4 o_color;
void main() { o_color = texture(u_sprite, v_uv); }
)";

// Needs no vertex buffer: vertices 0, 1 and 2 become (-1, -1), (3, -1) and (-1, 3), one triangle
// that covers the whole viewport. uv runs from 0 to 1 across the visible part, with v = 0 at the
// top.
extern const char* const TABLE_VERTEX = R"(
out vec2 uv;
void main() {
  vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) * 4 - 1));
  uv = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

namespace {

// Returns a shader the caller must delete, or 0 with nothing left to free. error may be null and
// is written only on failure.
unsigned compile(const gl::Api& gl, GLenum kind, const std::string& src, std::string* error) {
  const unsigned s = gl.CreateShader(kind);
  const char* text = src.c_str();
  gl.ShaderSource(s, 1, &text, nullptr);
  gl.CompileShader(s);
  GLint ok = 0;
  gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // Zeroed so the message is terminated even if the driver writes nothing; a longer log is cut
    // to fit.
    char log[1024] = {};
    gl.GetShaderInfoLog(s, sizeof log, nullptr, log);
    if (error) *error = std::string("shader: ") + log;
    gl.DeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

unsigned link(const gl::Api& gl, const std::string& vs, const std::string& fs, std::string* error) {
  const unsigned v = compile(gl, GL_VERTEX_SHADER, vs, error);
  if (!v) return 0;
  const unsigned f = compile(gl, GL_FRAGMENT_SHADER, fs, error);
  if (!f) {
    // No program holds the vertex shader yet, so it has to be freed here.
    gl.DeleteShader(v);
    return 0;
  }
  const unsigned p = gl.CreateProgram();
  gl.AttachShader(p, v);
  gl.AttachShader(p, f);
  gl.LinkProgram(p);
  // GL only marks an attached shader for deletion, so both live until the program goes, and
  // neither path below has to free them.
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

}  // namespace platform::gl_parts
