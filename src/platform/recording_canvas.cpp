/*
 * Turns drawing calls into a list of records and renders nothing. begin_frame starts an empty
 * list; each accepted drawing call then goes through add, which stamps the new record with the top
 * of the transform and opacity stacks. Cached groups and the still layer hold no primitives of
 * their own: they store positions in that same list, so their ranges mean something only until it
 * is cleared. Uploaded images are reduced to an id and a flag, since no pixels are kept.
 */
#include "platform/recording_canvas.hpp"

#include <algorithm>
#include <limits>

namespace platform {
namespace {

// The extremes start inverted, so the first point replaces all four. An empty span has to return
// early, or those starting values would reach the subtraction.
Rect bounds(std::span<const Point> pts) {
  if (pts.empty()) return {};
  float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;
  for (const Point& p : pts) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

// All four corners are mapped because a rotation can make any of them the extreme: a 10 x 10
// square turned by 45 degrees gets a box about 14.1 on each side.
Rect Prim::world_rect() const {
  const Point c[4] = {transform.apply({rect.x, rect.y}), transform.apply({rect.x + rect.w, rect.y}),
                      transform.apply({rect.x, rect.y + rect.h}),
                      transform.apply({rect.x + rect.w, rect.y + rect.h})};
  return bounds(c);
}

RecordingCanvas::RecordingCanvas() : RecordingCanvas(Text::shared_default()) {}
RecordingCanvas::RecordingCanvas(std::shared_ptr<Text> text) : text_(std::move(text)) {}

// The pointers lead into prims_, so the next recorded primitive, begin_frame or clear() may
// invalidate them.
std::vector<const Prim*> RecordingCanvas::of_kind(PrimKind kind) const {
  std::vector<const Prim*> out;
  for (const Prim& p : prims_)
    if (p.kind == kind) out.push_back(&p);
  return out;
}

std::vector<std::string> RecordingCanvas::texts() const {
  std::vector<std::string> out;
  for (const Prim& p : prims_)
    if (p.kind == PrimKind::Text) out.push_back(p.text);
  return out;
}

// The reference holds only until the next add, because growing the vector may move its records;
// callers fill it in straight away.
Prim& RecordingCanvas::add(PrimKind kind) {
  Prim& p = prims_.emplace_back();
  p.kind = kind;
  p.transform = stack_.back();
  p.opacity = opacity_.back();
  return p;
}

void RecordingCanvas::begin_frame(int pixel_width, int pixel_height) {
  prims_.clear();
  groups_.clear();
  open_.clear();
  layer_ = {};
  // Pushes left over from the last frame are dropped here. The view, the live images and the id
  // counter carry over.
  stack_.assign(1, Affine::identity());
  opacity_.assign(1, 1.0f);
  frame_w_ = pixel_width;
  frame_h_ = pixel_height;
  ++frames_;
}

void RecordingCanvas::set_view(float scale, float offset_x, float offset_y) {
  view_scale_ = scale;
  view_offset_ = {offset_x, offset_y};
}

void RecordingCanvas::background(Color mood) {
  Prim& p = add(PrimKind::Background);
  p.color = mood;
  p.rect = {0, 0, static_cast<float>(frame_w_), static_cast<float>(frame_h_)};
  // The rectangle is in frame pixels, so the transform stamped by add is replaced.
  p.transform = Affine::identity();
}

void RecordingCanvas::push_transform(const Affine& t) { stack_.push_back(stack_.back() * t); }

void RecordingCanvas::pop_transform() {
  // The base entry stays, so stack_.back() is valid even after unmatched pops.
  if (stack_.size() > 1) stack_.pop_back();
}

void RecordingCanvas::box(const Rect& r, const BoxStyle& style) {
  Prim& p = add(PrimKind::Box);
  p.rect = r;
  p.color = style.fill;
  p.style = style;
}

void RecordingCanvas::circle(Point centre, float radius, Color color) {
  Prim& p = add(PrimKind::Circle);
  p.rect = {centre.x - radius, centre.y - radius, 2 * radius, 2 * radius};
  p.size = radius;
  p.color = color;
}

void RecordingCanvas::polygon(std::span<const Point> points, Color color) {
  if (points.size() < 3 || points.size() > 256) return;
  Prim& p = add(PrimKind::Polygon);
  p.points.assign(points.begin(), points.end());
  p.rect = bounds(points);
  p.color = color;
}

void RecordingCanvas::line(std::span<const Point> points, float width, Color color) {
  if (points.size() < 2 || points.size() > 256) return;
  Prim& p = add(PrimKind::Line);
  p.points.assign(points.begin(), points.end());
  // The box covers the points only, not the stroke's width: a horizontal line has height 0.
  p.rect = bounds(points);
  p.size = width;
  p.color = color;
}

void RecordingCanvas::text(std::string_view utf8, float x, float baseline, float size, Color color,
                           int weight) {
  const FontMetrics m = metrics(weight, size);
  Prim& p = add(PrimKind::Text);
  p.text = std::string(utf8);
  p.weight = weight;
  p.size = size;
  p.baseline = baseline;
  p.color = color;
  // A baseline of 100 with ascent 18 and descent 5 gives a top of 82 and a height of 23.
  p.rect = {x, baseline - m.ascent, measure(utf8, weight, size), m.ascent + m.descent};
}

float RecordingCanvas::measure(std::string_view utf8, int weight, float size) {
  return text_ ? text_->measure(utf8, weight, size) : 0.0f;
}

FontMetrics RecordingCanvas::metrics(int, float size) {
  return text_ ? text_->metrics(size) : FontMetrics{};
}

ImageId RecordingCanvas::upload_image(int width, int height, std::span<const std::uint8_t> rgba) {
  if (width < 1 || height < 1 || width > 4096 || height > 4096) return 0;
  if (rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    return 0;
  // The flag tells release_image to keep the entry. Ids count up from 1, which leaves 0 to mean a
  // refused upload.
  live_[next_image_] = width == 128 && height == 128;
  return next_image_++;
}

ImageId RecordingCanvas::upload_mipmapped(const MipImage& image) {
  if (!image.complete()) return 0;
  live_[next_image_] = image.width == 128 && image.height == 128;
  return next_image_++;
}

void RecordingCanvas::release_image(ImageId id) {
  // A flagged entry stays live, so image() still records draws with its id after the release.
  if (auto it = live_.find(id); it != live_.end() && !it->second) live_.erase(it);
}

void RecordingCanvas::image(ImageId id, const Rect& r, Color tint, float angle) {
  if (!live_.contains(id)) return;
  Prim& p = add(PrimKind::Image);
  p.image = id;
  p.rect = r;
  p.color = tint;
  p.angle = angle;
}

bool RecordingCanvas::begin_cached(std::uint64_t key, const Rect& local_bounds) {
  open_.push_back(groups_.size());
  // Both ends start equal, so a group that is not ended reads as empty.
  groups_.push_back({key, local_bounds, stack_.back(), prims_.size(), prims_.size()});
  return true;
}

void RecordingCanvas::end_cached() {
  if (open_.empty()) return;
  // The innermost open group ends first, and an outer group's range includes what its inner groups
  // drew.
  groups_[open_.back()].last = prims_.size();
  open_.pop_back();
}

void RecordingCanvas::begin_layer() {
  // As a canvas that keeps the layer takes it: first in the frame, once.
  if (layer_.begun || !prims_.empty() || !open_.empty()) return;
  layer_.begun = true;
}

void RecordingCanvas::end_layer() {
  if (!layer_.begun || layer_.ended) return;
  layer_.ended = true;
  layer_.end = prims_.size();
}

}  // namespace platform
