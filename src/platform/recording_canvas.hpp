// RecordingCanvas: a Canvas without a GPU that keeps a list of every primitive drawn, so
// tests can assert what a screen shows. Text is measured with the real fonts, exactly as
// the GL canvas measures it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas.hpp"
#include "platform/text.hpp"

namespace platform {

enum class PrimKind { Background, Box, Circle, Polygon, Line, Text, Image };

struct Prim {
  PrimKind kind = PrimKind::Box;
  // Box, Image: the rectangle as given. Circle: its bounding square. Polygon, Line: the
  // bounding box of the points. Text: left end, top (baseline - ascent), measured width,
  // ascent + descent. All in the coordinates of `transform`.
  Rect rect;
  Color color;                // Box: fill; Text, Circle, Polygon, Line: the colour; Image: tint
  std::string text;           // Text only
  int weight = 0;             // Text only: the weight key as passed (before snapping)
  float size = 0;             // Text: font size; Line: width; Circle: radius
  float baseline = 0;         // Text only
  float angle = 0;            // Image only
  ImageId image = 0;          // Image only
  BoxStyle style;             // Box only
  std::vector<Point> points;  // Polygon, Line
  Affine transform;           // the current transform when drawn (under the view)
  float opacity = 1;          // the current opacity product when drawn

  // The rectangle's corners mapped through `transform`, as a bounding box.
  Rect world_rect() const;
};

// A cached group as begun: its key and bounds, and the primitives drawn inside it.
struct GroupRecord {
  std::uint64_t key = 0;
  Rect bounds;  // in the coordinates of `transform`
  Affine transform;
  std::size_t first = 0, last = 0;  // prims()[first, last) were drawn inside it
};

class RecordingCanvas : public Canvas {
 public:
  // Measures with the process's default fonts (Text::shared_default()).
  RecordingCanvas();
  explicit RecordingCanvas(std::shared_ptr<Text> text);

  // True when fonts are loaded; without them every text measures 0 wide.
  bool has_fonts() const { return text_ != nullptr; }

  const std::vector<Prim>& prims() const { return prims_; }
  // Groups begun this frame, in order. Every group is drawn, as on a cache miss.
  const std::vector<GroupRecord>& groups() const { return groups_; }
  void clear() {
    prims_.clear();
    groups_.clear();
    open_.clear();
    layer_ = {};
  }
  // The frame's still layer: prims()[0, layer_end()) were drawn inside it; 0 when the frame
  // had none (or did not end it).
  std::size_t layer_end() const { return layer_.ended ? layer_.end : 0; }
  // The recorded primitives of one kind, in drawing order.
  std::vector<const Prim*> of_kind(PrimKind kind) const;
  // Texts recorded, in drawing order.
  std::vector<std::string> texts() const;

  float view_scale() const { return view_scale_; }
  Point view_offset() const { return view_offset_; }
  int frame_width() const { return frame_w_; }
  int frame_height() const { return frame_h_; }
  int frames() const { return frames_; }

  // Canvas
  void begin_frame(int pixel_width, int pixel_height) override;
  void end_frame() override {}
  void set_view(float scale, float offset_x, float offset_y) override;
  void background(Color mood) override;
  void push_transform(const Affine& t) override;
  void pop_transform() override;
  void set_transform(const Affine& t) override { stack_.back() = t; }
  Affine transform() const override { return stack_.back(); }
  void push_opacity(float alpha) override { opacity_.push_back(opacity_.back() * alpha); }
  void pop_opacity() override {
    if (opacity_.size() > 1) opacity_.pop_back();
  }
  void box(const Rect& r, const BoxStyle& style) override;
  void circle(Point centre, float radius, Color color) override;
  void polygon(std::span<const Point> points, Color color) override;
  void line(std::span<const Point> points, float width, Color color) override;
  void text(std::string_view utf8, float x, float baseline, float size, Color color,
            int weight) override;
  float measure(std::string_view utf8, int weight, float size) override;
  FontMetrics metrics(int weight, float size) override;
  ImageId upload_image(int width, int height, std::span<const std::uint8_t> rgba) override;
  ImageId upload_mipmapped(const MipImage& image) override;
  void image(ImageId id, const Rect& r, Color tint, float angle = 0) override;
  void release_image(ImageId id) override;
  // Images uploaded and not released.
  std::size_t live_images() const { return live_.size(); }
  bool begin_cached(std::uint64_t key, const Rect& local_bounds) override;
  void end_cached() override;
  void begin_layer() override;
  void end_layer() override;

 private:
  Prim& add(PrimKind kind);

  std::shared_ptr<Text> text_;
  std::vector<Prim> prims_;
  std::vector<GroupRecord> groups_;
  std::vector<std::size_t> open_;  // indices into groups_ of groups not yet ended
  struct Layer {
    bool begun = false, ended = false;
    std::size_t end = 0;
  } layer_;
  std::vector<Affine> stack_{Affine::identity()};
  std::vector<float> opacity_{1.0f};
  float view_scale_ = 1;
  Point view_offset_;
  int frame_w_ = 0, frame_h_ = 0, frames_ = 0;
  ImageId next_image_ = 1;
  std::map<ImageId, bool> live_;  // id -> 128 x 128 (kept on release, as the GL canvas does)
};

}  // namespace platform
