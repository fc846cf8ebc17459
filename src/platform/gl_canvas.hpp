// GlCanvas: the Canvas drawn with OpenGL ES 3.0 / OpenGL 3.3 core.
//
// Everything between two flushes is one draw call: each primitive is one quad (a box, a
// glyph or image, or a polygon triangle) and the fragment shader computes rounded-box
// coverage, border and Gaussian shadow analytically. A frame is the background
// plus one batch, unless the glyph atlas fills up or a non-icon-sized image is drawn (each
// such image texture switch starts a new batch).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/canvas.hpp"
#include "platform/gl.hpp"
#include "platform/text.hpp"

namespace platform {

class GlCanvas : public Canvas {
 public:
  // Needs a current GL context. `gles` selects the GLSL dialect. `table_shader` is the
  // background's fragment source (empty = a flat colour). Returns nullptr and sets *error
  // when the context lacks what the canvas needs or a shader fails to build.
  static std::unique_ptr<GlCanvas> create(void* (*get_proc)(const char*), bool gles,
                                          std::shared_ptr<Text> text,
                                          const std::string& table_shader, std::string* error);
  ~GlCanvas() override;

  // Renders into an off-screen colour target of this size instead of the default
  // framebuffer, until use_default_target(). False when the target cannot be made.
  bool use_offscreen_target(int width, int height);
  void use_default_target();
  // Reads the current target back as RGBA8 rows, top row first.
  std::vector<std::uint8_t> read_pixels(int width, int height);

  // Draw calls issued by the last completed frame (background included).
  int last_draw_calls() const { return last_draw_calls_; }
  // Quads (boxes, glyphs, images, triangles) drawn by the last completed frame.
  int last_quads() const { return last_quads_; }
  bool background_ready() const { return table_program_ != 0; }
  // The glyph atlas starts small (the home screen and a table need far less than the largest
  // size, and software GL keeps every texel in process memory), doubles when full up to the
  // largest side, and is emptied when full at that size.
  static constexpr int GLYPH_ATLAS_MIN = 512, GLYPH_ATLAS_MAX = 2048;
  int glyph_atlas_side() const { return atlas_size_; }

  // Canvas
  void begin_frame(int pixel_width, int pixel_height) override;
  void end_frame() override;
  void set_view(float scale, float offset_x, float offset_y) override;
  void background(Color mood) override;
  void push_transform(const Affine& t) override;
  void pop_transform() override;
  void set_transform(const Affine& t) override { stack_.back() = t; }
  Affine transform() const override { return stack_.back(); }
  void push_opacity(float alpha) override;
  void pop_opacity() override;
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
  void release_image(ImageId id) override;
  void image(ImageId id, const Rect& r, Color tint, float angle = 0) override;

  // One corner of a batched quad: its pixel position and the value the fragment shader
  // interpolates (box-local position, texture coordinate and layer, or distances to a
  // triangle's edges).
  struct Vertex {
    float x = 0, y = 0;
    float var[3] = {0, 0, 0};
  };
  // The quad's flat parameters, read by the fragment shader from a data texture.
  struct QuadData {
    float p0[4] = {0, 0, 0, 0};
    float p1[4] = {0, 0, 0, 0};  // p1[3] is the mode
    std::uint32_t c0 = 0, c1 = 0, c2 = 0;  // RGBA8 straight alpha
    std::uint32_t pad = 0;
  };

 private:
  GlCanvas() = default;
  bool init(void* (*get_proc)(const char*), bool gles, const std::string& table_shader,
            std::string* error);
  Affine device() const;  // view * current transform
  Vertex* quad(QuadData*& data);  // four vertices and the record to fill
  void textured(const Affine& m, const float local[4], const float uv[4], float layer, float mode,
                std::uint32_t color);
  void triangle(const Point p[3], int flags, std::uint32_t color);
  void flush();
  void box_at(const Affine& local_to_px, float half_w, float half_h, const BoxStyle& style);
  struct Glyph;
  const Glyph* glyph(std::uint8_t face, std::uint32_t index, int weight, int pixel_size);
  bool atlas_place(int w, int h, int& x, int& y);
  void reset_atlas();

  gl::Api gl_{};
  std::shared_ptr<Text> text_;
  static constexpr int RING = 3;
  unsigned program_ = 0, table_program_ = 0, ibo_ = 0, empty_vao_ = 0;
  unsigned vao_[RING] = {}, vbo_[RING] = {};
  int ring_ = 0;
  int u_target_ = -1, u_table_mood_ = -1;
  unsigned atlas_tex_ = 0, layers_tex_ = 0, white_tex_ = 0;
  unsigned fbo_ = 0, fbo_tex_ = 0;
  int fbo_w_ = 0, fbo_h_ = 0;
  int target_w_ = 1, target_h_ = 1;

  std::vector<Vertex> batch_;  // room for a full batch, quads_ of them in use
  std::vector<QuadData> data_;
  unsigned data_tex_ = 0;
  std::size_t quads_ = 0;
  std::vector<Affine> stack_{Affine::identity()};
  std::vector<float> opacity_{1.0f};
  float view_scale_ = 1, view_x_ = 0, view_y_ = 0;
  int draw_calls_ = 0, last_draw_calls_ = 0, quads_drawn_ = 0, last_quads_ = 0;

  // Glyph atlas: shelf packing in one R8 texture of side atlas_size_ (see GLYPH_ATLAS_MIN).
  int atlas_size_ = GLYPH_ATLAS_MIN;
  void allocate_atlas();
  struct Glyph {
    float u0, v0, u1, v1;
    int w, h, left, top;
  };
  std::unordered_map<std::uint64_t, Glyph> glyphs_;
  int shelf_x_ = 0, shelf_y_ = 0, shelf_h_ = 0;
  GlyphRaster scratch_;

  // Images: 128 x 128 ones share one texture array (so icons never break a batch), others
  // get a texture each.
  static constexpr int LAYER = 128;
  struct Image {
    int layer = -1;        // >= 0: a layer of the array
    unsigned texture = 0;  // otherwise its own texture
  };
  std::vector<Image> images_;  // index = id - 1
  // Layers by a hash of their pixels: uploading the same picture again (every screen object
  // uploads the icon set) reuses its layer instead of filling the array. No CPU copy of a
  // layer is kept: comparing and regrowing read the array back.
  std::unordered_multimap<std::uint64_t, ImageId> layer_ids_;
  int layers_ = 0, layer_capacity_ = 0;
  unsigned read_fbo_ = 0;  // reads layers back
  // Level 0 of a layer of `texture`, premultiplied RGBA8; empty when it cannot be read.
  std::vector<std::uint8_t> read_layer(unsigned texture, int layer);
  // Uploads level 0 of a layer and the mipmaps made from it.
  void write_layer(int layer, std::vector<std::uint8_t> pixels);
  unsigned bound_single_ = 0;  // texture on unit 2 for the current batch
};

}  // namespace platform
