/*
 * Turns boxes, circles, lines and polygons into quads and sends them to GL in batches. Each shape
 * ends in box_at or triangle, which take a slot from quad, as textured does, and fill in four
 * vertices and one record. A full batch makes quad call flush, which draws the group cells into
 * the picture atlas before the main batch that may show them. draw_batch uploads to the next ring
 * slot, issues one draw call and empties the batch.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "platform/gl_canvas.hpp"
#include "platform/gl_parts.hpp"

namespace platform {

using namespace gl_parts;

namespace {

// Twice the signed area of the triangle o, a, b: (0,0), (1,0), (0,1) gives 1, and swapping a and b
// gives -1.
float cross(Point o, Point a, Point b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Works for either winding. A point on an edge counts as inside, because a zero is neither
// negative nor positive.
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
  // The ear test below takes a positive cross as a convex corner, so an outline with negative area
  // is walked backwards: for four points 3, 2, 1, 0.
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
  // Also emits the last triangle of a normal run, when three corners remain. Each clipped ear
  // removes one corner, so n points give n - 2 triples either way.
  for (std::size_t k = 1; k + 1 < idx.size(); ++k)
    out.insert(out.end(), {idx[0], idx[k], idx[k + 1]});
}

}  // namespace

// Reserves one record and its four vertices in the current batch. Fill them before the next call,
// which may flush and reuse the slots. Nothing is zeroed here, so fields a caller skips keep an
// earlier quad's values.
GlCanvas::Vertex* GlCanvas::quad(QuadData*& data) {
  frame_touched_ = true;
  if (cur_->quads >= MAX_BATCH) flush();
  Batch& b = *cur_;
  Vertex* v = b.vertices.data() + b.quads * 4;
  data = b.data.data() + b.quads;
  ++b.quads;
  return v;
}

void GlCanvas::flush() {
  // The first flush inside a still layer puts its background down before its quads.
  if (in_layer_ && !layer_drawn_) start_layer_drawing();
  // Done once per frame: a later flush must not wipe the batches already drawn.
  if (clear_pending_) {
    clear_pending_ = false;
    gl_.ClearColor(0, 0, 0, 1);
    gl_.Clear(GL_COLOR_BUFFER_BIT);
  }
  flush_cells();
  // draw_batch sets main_.quads to 0, so the batch has to be noted before it.
  if (after_layer()) note_batch(main_);
  draw_batch(main_, false, target_w_, target_h_);
}

void GlCanvas::flush_cells() {
  // Group contents first: quads of the frame's batch may show them.
  if (cells_.quads == 0 && new_cells_.empty()) return;
  gl_.BindFramebuffer(GL_FRAMEBUFFER, picture_fbo_);
  gl_.Viewport(0, 0, pic_w_, pic_h_);
  if (!new_cells_.empty()) {
    // Only new cells are cleared, so untouched parts of the atlas cost no memory. The
    // one-pixel gap around a cell is cleared with it: a turned picture's edge samples it.
    gl_.Enable(GL_SCISSOR_TEST);
    gl_.ClearColor(0, 0, 0, 0);
    for (const auto& [key, c] : new_cells_) {
      // Cells count y from the top, the scissor from the bottom. In an atlas 1024 high, a cell at
      // y 10 with height 50 occupies rows 964 to 1013, so the box starts at 963 and is 52 high.
      gl_.Scissor(c.x - 1, pic_h_ - c.y - c.h - 1, c.w + 2, c.h + 2);
      gl_.Clear(GL_COLOR_BUFFER_BIT);
    }
    gl_.Disable(GL_SCISSOR_TEST);
    // begin_frame forgets the pictures of cells still listed here, so the list must be empty once
    // they are handled.
    new_cells_.clear();
  }
  draw_batch(cells_, true, pic_w_, pic_h_);
  gl_.BindFramebuffer(GL_FRAMEBUFFER, main_fbo_);
  gl_.Viewport(0, 0, target_w_, target_h_);
}

void GlCanvas::draw_batch(Batch& batch, bool into_pictures, int width, int height) {
  if (batch.quads == 0) return;
  const std::size_t quads_ = batch.quads;
  gl_.Enable(GL_BLEND);
  // This blend expects colours already multiplied by their alpha.
  gl_.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl_.UseProgram(program_);
  gl_.Uniform2f(u_target_, static_cast<float>(width), static_cast<float>(height));
  // Units 0 to 4 must match the sampler numbers set in build_programs.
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
  // One index selects the vertex array, vertex buffer and record store together. Moving on before
  // uploading avoids rewriting the buffers of the batch just drawn.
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
  // The indices are 16-bit, so MAX_BATCH * 4 vertices must stay within 65536.
  gl_.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads_ * 6), GL_UNSIGNED_SHORT, nullptr);
  ++draw_calls_;
  quads_drawn_ += static_cast<int>(quads_);
  batch.quads = 0;
}

// With threaded dispatch the data goes up in pieces: 2500 bytes with a step of 1000 become 1000,
// 1000 and 500. Otherwise one call carries it all.
void GlCanvas::upload(GLenum target, std::size_t offset, std::size_t bytes, const void* data) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  const std::size_t step = threaded_ ? QUEUED_UPLOAD : bytes;
  for (std::size_t done = 0; done < bytes; done += step) {
    const std::size_t n = std::min(step, bytes - done);
    gl_.BufferSubData(target, static_cast<GLintptr>(offset + done), static_cast<GLsizeiptr>(n),
                      p + done);
  }
}

// Takes half sizes, and a matrix from box-centred units to device pixels. The corners carry their
// local position in var, so it is interpolated across the quad.
void GlCanvas::box_at(const Affine& m, float hw, float hh, const BoxStyle& s) {
  const float op = opacity_.back();
  // Written as a negated test so that NaN sizes are refused too.
  if (!(hw > 0 && hh > 0) || op <= 0) return;
  const float rmax = std::min(hw, hh);
  const float radius = std::clamp(s.radius, 0.0f, rmax), border = std::clamp(s.border, 0.0f, rmax);
  const float shadow = std::max(0.0f, s.shadow_size);
  // The quad covers the box, two pixels of edge ramp and the shadow's reach.
  const float ux = std::sqrt(m.a * m.a + m.b * m.b), uy = std::sqrt(m.c * m.c + m.d * m.d);
  // ux and uy are pixels per local unit, so at scale 4 the two-pixel ramp is 0.5 units. The floor
  // prevents division by zero in a collapsed transform.
  const float ax = 2.0f / std::max(ux, 1e-4f), ay = 2.0f / std::max(uy, 1e-4f);
  const float reach = shadow > 0 ? shadow * 1.5f : 0.0f;
  // The shadow offset widens only the side it points to. With hw 50, scale 2, shadow 8 and offset
  // 5, x runs from -50 - 1 - 12 = -63 to 50 + 1 + 12 + 5 = 68.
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

// local and uv both hold x0, y0, x1, y1. The opacity stack is not applied here, so color must
// already include it.
void GlCanvas::textured(const Affine& m, const float local[4], const float uv[4], float layer,
                        float mode, std::uint32_t color) {
  QuadData* d = nullptr;
  Vertex* v = quad(d);
  d->p1[3] = mode;
  d->c0 = color;
  for (int k = 0; k < 4; ++k) {
    // Bit 0 of k picks the second x and bit 1 the second y, the corner order the shared index
    // buffer relies on.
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
  // Noted before any early return, so a shape that draws nothing is noted too. The leading number
  // differs for each kind of shape.
  if (noting()) note_primitive(1, &r, sizeof r, &style, sizeof style);
  box_at(device() * Affine::translate(r.cx(), r.cy()), r.w / 2, r.h / 2, style);
}

void GlCanvas::circle(Point c, float radius, Color color) {
  if (noting()) {
    const float args[] = {c.x, c.y, radius};
    note_primitive(2, args, sizeof args, &color, sizeof color);
  }
  BoxStyle s;
  s.fill = color;
  s.radius = radius;
  // A square box whose corner radius equals its half side is a circle.
  box_at(device() * Affine::translate(c.x, c.y), radius, radius, s);
}

void GlCanvas::line(std::span<const Point> pts, float width, Color color) {
  if (noting()) {
    note_primitive(3, pts.data(), pts.size_bytes(), &color, sizeof color);
    note_value(std::bit_cast<std::uint32_t>(width));
  }
  if (pts.size() < 2 || pts.size() > MAX_POINTS || !(width > 0)) return;
  const Affine m = device();
  BoxStyle s;
  s.fill = color;
  s.radius = width / 2;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    const Point a = pts[i], b = pts[i + 1];
    const float dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    // Repeated points have no direction and would divide by zero below.
    if (!(len > 0)) continue;
    // Moves to the segment's midpoint and turns x along it: from (0,0) to (3,4) the centre is
    // (1.5,2) and the x axis (0.6,0.8).
    const Affine seg = m * Affine::translate((a.x + b.x) / 2, (a.y + b.y) / 2) *
                       Affine{dx / len, dy / len, -dy / len, dx / len, 0, 0};
    // Half the width is added at each end, so the rounded ends centre on the points and
    // neighbouring segments overlap at the joint.
    box_at(seg, len / 2 + width / 2, width / 2, s);
  }
}

void GlCanvas::polygon(std::span<const Point> pts, Color color) {
  if (noting()) note_primitive(4, pts.data(), pts.size_bytes(), &color, sizeof color);
  const float op = opacity_.back();
  if (pts.size() < 3 || pts.size() > MAX_POINTS || op <= 0) return;
  std::vector<int> tris;
  triangulate(pts, tris);
  const Affine m = device();
  const int n = static_cast<int>(pts.size());
  const std::uint32_t col = pack(color, op);
  // True for neighbours on the outline, including the closing edge: with five points 0-1 and 0-4
  // are exterior, 1-3 is a cut.
  auto exterior = [n](int i, int j) { return std::abs(i - j) == 1 || std::abs(i - j) == n - 1; };
  for (std::size_t t = 0; t + 2 < tris.size(); t += 3) {
    int i[3] = {tris[t], tris[t + 1], tris[t + 2]};
    Point p[3];
    for (int k = 0; k < 3; ++k) p[k] = m.apply(pts[static_cast<std::size_t>(i[k])]);
    float area = cross(p[0], p[1], p[2]);
    if (std::abs(area) < 1e-6f) continue;
    // A mirroring transform reverses the order, and triangle needs positive area for its normals
    // to point inward. The indices swap along with the points so the edge flags still fit.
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
    // With positive area this normal points into the triangle, so subtracting e below moves an
    // exterior edge outward.
    nx[i] = -dy / len;
    ny[i] = dx / len;
    e[i] = (flags >> i) & 1 ? 1.0f : 0.0f;
  }
  Point q[3];
  for (int k = 0; k < 3; ++k) {
    const int a = (k + 2) % 3;
    // Corner k is where edges a and k meet, each written as normal · point = constant. A right
    // angle at (0,0) between two exterior edges along the axes moves to (-1,-1).
    const float ca = nx[a] * p[a].x + ny[a] * p[a].y - e[a];
    const float cb = nx[k] * p[k].x + ny[k] * p[k].y - e[k];
    const float det = nx[a] * ny[k] - ny[a] * nx[k];
    q[k] = p[k];
    // Nearly parallel edges have no usable crossing, so the corner stays where it was.
    if (std::abs(det) > 1e-3f) {
      const Point s{(ca * ny[k] - cb * ny[a]) / det, (nx[a] * cb - nx[k] * ca) / det};
      if (std::hypot(s.x - p[k].x, s.y - p[k].y) < 4.0f) q[k] = s;  // mitre limit
    }
  }
  QuadData* d = nullptr;
  Vertex* v = quad(d);
  *d = QuadData{{static_cast<float>(flags), 0, 0, 0}, {0, 0, 0, MODE_TRIANGLE}, color, 0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    // The fourth vertex repeats the third, which leaves the quad's second triangle without area.
    const Point& c = q[std::min(k, 2)];
    Vertex& o = v[k];
    o.x = c.x;
    o.y = c.y;
    // Signed pixel distance to each original edge: positive inside, -1 on an exterior edge that
    // was moved out.
    for (int i = 0; i < 3; ++i) o.var[i] = nx[i] * (c.x - p[i].x) + ny[i] * (c.y - p[i].y);
  }
}

}  // namespace platform
