// GlCanvas: the Canvas drawn with OpenGL ES 3.0 / OpenGL 3.3 core.
//
// Everything between two flushes is one draw call: each primitive is one quad (a box, a
// glyph or image, or a polygon triangle) and the fragment shader computes rounded-box
// coverage, border and Gaussian shadow analytically. A frame is the background
// plus one batch, unless the glyph atlas fills up or a non-icon-sized image is drawn (each
// such image texture switch starts a new batch).
//
// Software GL pays per primitive on the drawing thread, so repeated content is drawn as
// few quads as possible: a shaped text run is rasterised once into the glyph atlas and
// drawn as one quad, and a cached group (a card, a button) is rendered once into a picture
// atlas and drawn as one textured quad. Group contents go to a second batch that is drawn
// into the picture atlas just before the frame's batch, so misses do not split the frame.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/canvas.hpp"
#include "platform/gl.hpp"
#include "platform/text.hpp"

namespace platform {

// Shelf packing of rectangles into a texture, with a one-pixel gap around each one.
struct Shelves {
  int x = 1, y = 1, row = 0;  // next free spot, and the current shelf's height
  void reset() { *this = Shelves{}; }
  // Places a w x h rectangle in a side_w x side_h texture; false when it no longer fits.
  bool place(int w, int h, int side_w, int side_h, int& at_x, int& at_y) {
    if (x + w + 1 > side_w) {
      y += row + 1;
      x = 1;
      row = 0;
    }
    if (y + h + 1 > side_h) return false;
    at_x = x;
    at_y = y;
    x += w + 1;
    row = std::max(row, h);
    return true;
  }
};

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
  // Quads (boxes, glyphs, images, triangles) drawn by the last completed frame, cached
  // group contents rendered into the picture atlas included.
  int last_quads() const { return last_quads_; }
  // Groups the last completed frame rendered into the picture atlas (misses it cached).
  int last_group_renders() const { return last_group_renders_; }
  // Cached pictures and text runs held now.
  std::size_t cached_pictures() const { return pictures_.size(); }
  std::size_t cached_runs() const { return runs_.size(); }
  // Groups wider or taller than this many pixels are always drawn directly.
  static constexpr int MAX_CELL = 512;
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
  // The still layer is kept in a texture of the target's size and shown by a copy while the
  // primitives drawn inside it stay the same (their digest: every parameter, transform and
  // opacity; a cached group by its key). The background shader's output is kept the same
  // way, per target size and mood.
  void begin_layer() override;
  void end_layer() override;
  // The drifting picture is rendered at the device scale into a texture of its own and drawn
  // with a program of its own, one draw call; only upright, uniformly scaled, opaque, outside
  // a layer or group. Otherwise it is a cached group.
  bool begin_drifting(std::uint64_t key, const Rect& local_bounds) override;
  void end_drifting() override;
  // Drifting pictures rendered by the last completed frame.
  int last_drifting_renders() const { return last_sprite_renders_; }
  // Off: layers are drawn every frame, the background is evaluated every time and drifting
  // pictures are drawn directly, as before they existed (for comparisons); the copies are
  // kept.
  void use_layers(bool on) { layers_on_ = on; }
  // Frees both copies and the drifting picture (they are made again when next needed).
  void release_layers();
  // Whether the last completed frame drew its still layer anew, and whether it showed the copy.
  bool last_layer_drawn() const { return last_layer_renders_ > 0; }
  bool last_layer_reused() const { return last_layer_reuses_ > 0; }
  // Memory held by the layer's and the background's copies, in bytes.
  std::size_t layer_bytes() const;
  // Partial frames. A target that still holds the frame drawn last (an off-screen target
  // always does; the window when the app presents by copying, set_window_kept) needs, while
  // its still layer stays the same, only the places that change: what the last frame drew
  // after its layer is put back from the layer's copy, and what this frame draws after it goes
  // over the copy there, instead of a copy of the whole layer.
  struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // target pixels, top row 0, end exclusive
    constexpr bool operator==(const PixelRect&) const = default;
  };
  void set_window_kept(bool kept) { window_kept_ = kept; }
  // The target's pixels are no longer known (the window was exposed or resized): the next
  // frame draws it whole.
  void forget_target() { kept_.valid = false; }
  // Off: every frame copies its whole still layer and draws the whole drifting picture, as
  // before partial frames (for comparisons).
  void use_partial(bool on) { partial_on_ = on; }
  bool last_frame_partial() const { return last_partial_; }
  // What the last completed frame changed: a few rectangles covering it, or the whole target
  // when the frame was not partial.
  const std::vector<PixelRect>& last_damage() const { return damage_; }
  // Memory held by the drifting picture, in bytes.
  std::size_t drifting_bytes() const {
    return static_cast<std::size_t>(sprite_.target.w) * static_cast<std::size_t>(sprite_.target.h) *
           4;
  }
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
  // A miss is drawn directly the first time its key and scale are seen and cached when it
  // comes again (the current or the next frame), so content whose scale changes every
  // frame (a card growing in flight) never fills the atlas. Non-similarity transforms (a
  // flip's squeeze), mirrored ones, partial opacity and groups larger than a quarter of the
  // atlas are always drawn directly.
  bool begin_cached(std::uint64_t key, const Rect& local_bounds) override;
  void end_cached() override;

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
    float p1[4] = {0, 0, 0, 0};            // p1[3] is the mode
    std::uint32_t c0 = 0, c1 = 0, c2 = 0;  // RGBA8 straight alpha
    std::uint32_t pad = 0;
  };

 private:
  GlCanvas() = default;
  bool init(void* (*get_proc)(const char*), bool gles, const std::string& table_shader,
            std::string* error);
  // The parts of init: the programs, the quad record stores, the ring of vertex buffers, and
  // the glyph atlas and white texture.
  bool build_programs(bool gles, const std::string& table_shader, std::string* error);
  void make_record_stores();
  void make_vertex_buffers();
  void make_textures();
  Affine device() const;          // view * current transform
  Vertex* quad(QuadData*& data);  // four vertices and the record to fill
  void textured(const Affine& m, const float local[4], const float uv[4], float layer, float mode,
                std::uint32_t color);
  void triangle(const Point p[3], int flags, std::uint32_t color);
  struct Batch {
    std::vector<Vertex> vertices;  // room for a full batch, `quads` of them in use
    std::vector<QuadData> data;
    std::size_t quads = 0;
  };
  void flush();
  void flush_cells();  // group contents into the picture atlas
  void draw_batch(Batch& b, bool into_pictures, int width, int height);
  // BufferSubData, in pieces a threaded dispatch queues without waiting.
  void upload(GLenum target, std::size_t offset, std::size_t bytes, const void* data);
  void box_at(const Affine& local_to_px, float half_w, float half_h, const BoxStyle& style);
  struct Glyph;
  const Glyph* glyph(std::uint8_t face, std::uint32_t index, int weight, int pixel_size);
  bool atlas_place(int w, int h, int& x, int& y);
  bool atlas_room(int w, int h, int& x, int& y);  // places, growing or emptying the atlas if full
  void reset_atlas();
  struct Run;
  // A glyph of a run being composed: its raster and the top-left of its quad in run pixels
  // (upright: from the start pixel).
  struct RunPlace {
    std::size_t raster;
    float x0, y0;
  };
  // Composites the placed glyphs' coverage into one raster in the glyph atlas and fills the
  // run's rectangle and texture coordinates; false when the atlas has no room.
  bool rasterise_run(Run& r, const std::vector<RunPlace>& places, int x0, int y0, int w, int hgt,
                     float fx, float fy);
  const Run* run(std::string_view utf8, float x, float baseline, float size, int weight,
                 const Affine& m, int px, float k, bool upright, float phase_x, float phase_y);
  struct Picture;
  void draw_picture(const Picture& p, const Affine& m, const Rect& bounds, bool upright, float op);
  bool picture_place(int w, int h, int& x, int& y);
  bool picture_room(int w, int h, int& x, int& y);
  bool begin_group(std::uint64_t key,
                   const Rect& local_bounds);  // begin_cached, unnoted  // places, restarting a
                                               // full atlas if allowed
  bool make_picture_atlas();

  gl::Api gl_{};
  std::shared_ptr<Text> text_;
  static constexpr int RING = 4;
  unsigned program_ = 0, table_program_ = 0, ibo_ = 0, empty_vao_ = 0;
  unsigned vao_[RING] = {}, vbo_[RING] = {};
  int ring_ = 0;
  int u_target_ = -1, u_table_mood_ = -1;
  unsigned atlas_tex_ = 0, layers_tex_ = 0, white_tex_ = 0;
  unsigned fbo_ = 0, fbo_tex_ = 0;
  int fbo_w_ = 0, fbo_h_ = 0;
  int target_w_ = 1, target_h_ = 1;

  Batch main_;   // the frame, drawn into the current target
  Batch cells_;  // cached groups' contents, drawn into the picture atlas first
  Batch* cur_ = &main_;
  unsigned main_fbo_ = 0;  // the current target: 0 or the off-screen one
  bool clear_pending_ = false;
  unsigned data_tex_[RING] = {};  // quad records: textures, or views of record_buf_
  unsigned record_buf_[RING] = {};
  bool records_in_buffer_ = false;  // texture buffers (else 2D textures)
  bool threaded_ = false;           // Mesa's threaded dispatch is on
  std::vector<Affine> stack_{Affine::identity()};
  std::vector<float> opacity_{1.0f};
  float view_scale_ = 1, view_x_ = 0, view_y_ = 0;
  Affine base_{};  // the view, or a group's cell transform while one is rendered
  int draw_calls_ = 0, last_draw_calls_ = 0, quads_drawn_ = 0, last_quads_ = 0;
  int group_renders_ = 0, last_group_renders_ = 0;

  // Glyph atlas: shelf packing in one R8 texture of side atlas_size_ (see GLYPH_ATLAS_MIN).
  int atlas_size_ = GLYPH_ATLAS_MIN;
  void allocate_atlas();
  struct Glyph {
    float u0, v0, u1, v1;
    int w, h, left, top;
  };
  std::unordered_map<std::uint64_t, Glyph> glyphs_;
  Shelves glyph_shelves_;
  GlyphRaster scratch_;

  // Text runs rasterised whole into the glyph atlas, emptied with it. Upright runs are
  // keyed by text, weight, size and view scale, and valid for the range of sub-pixel start
  // positions in which every glyph snaps to the same pixel; others by the raster size.
  struct Run {
    std::string text;
    int weight = 0;
    float size = 0, sx = 0, sy = 0;  // sx, sy: the transform's scale (upright) or 0
    int px = 0;
    float lo_x = 0, hi_x = 1, lo_y = 0, hi_y = 1;  // valid start phases, upright only
    int dx = 0, dy = 0, w = 0, h = 0;              // raster rectangle from the snapped start pixel
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    bool oversize = false;  // too big for the atlas: drawn glyph by glyph
  };
  static constexpr std::size_t RUN_LIMIT = 4096;
  std::unordered_multimap<std::uint64_t, Run> runs_;
  std::vector<GlyphRaster> run_glyphs_;
  std::vector<float> run_cover_;
  std::vector<std::uint8_t> run_pixels_;

  // Cached groups: premultiplied RGBA8 pictures, shelf-packed, rendered at the device scale.
  struct Picture {
    int x = 0, y = 0, w = 0, h = 0;  // cell in the atlas, top-down pixels
    float scale = 1;
    float phase_x = 0, phase_y = 0;  // sub-pixel position of the bounds' corner when rendered
  };
  struct Group {
    bool render = false;
    Picture picture;
    Affine m;
    Rect bounds;
    std::vector<Affine> saved_stack;
  };
  static constexpr int CELL_MARGIN = 1;  // transparent border for bilinear edges
  unsigned picture_tex_ = 0, picture_fbo_ = 0;
  bool picture_failed_ = false;
  static constexpr long RESET_GAP = 120;  // frames between two restarts of the picture atlas
  long frame_ = 0, last_reset_frame_ = -RESET_GAP;
  std::unordered_map<std::uint64_t, Picture> pictures_;
  std::vector<std::uint64_t> seen_now_, seen_before_;  // misses drawn directly, by frame
  // Cells made since the last flush, to clear before their contents draw.
  std::vector<std::pair<std::uint64_t, Picture>> new_cells_;
  std::vector<Group> groups_;
  int pic_w_ = 0, pic_h_ = 0;  // the RGBA8 picture atlas, made on the first cached group
  Shelves picture_shelves_;

  // Still layer and background copies (gl_layers.cpp): textures of the target's size.
  struct Target {
    unsigned texture = 0, fbo = 0;
    int w = 0, h = 0;
    std::uint64_t digest = 0;  // the still layer's primitives
    Color mood;                // the background's input
    bool valid_mood = false;
  };
  Target still_, backdrop_;
  bool layers_on_ = true;
  bool in_layer_ = false;          // between begin_layer and end_layer
  bool layer_done_ = false;        // this frame had its layer
  bool layer_drawn_ = false;       // the layer's content has been flushed to the target
  bool layer_background_ = false;  // the layer's background waits for its first flush
  bool frame_touched_ = false;     // something was drawn since begin_frame
  Color layer_mood_;
  std::uint64_t layer_digest_ = 0;
  int layer_renders_ = 0, layer_reuses_ = 0, last_layer_renders_ = 0, last_layer_reuses_ = 0;
  bool noting() const { return in_layer_ && groups_.empty(); }
  void note_value(std::uint64_t v);
  void note_bytes(const void* data, std::size_t bytes);
  // One primitive of the layer: its kind, the device transform, the opacity and two blocks
  // of parameters.
  void note_primitive(int kind, const void* a, std::size_t a_bytes, const void* b,
                      std::size_t b_bytes);
  void start_layer_drawing();
  void paint_background(Color mood);
  bool ensure_target(Target& t);          // sized to the current target; false when it cannot be
  void copy(unsigned from, unsigned to);  // whole-target copy between framebuffers
  // Sizes `t` to w x h (ensure_target for the current target's size).
  bool ensure_size(Target& t, int w, int h);

  // Partial frames (gl_damage.cpp).
  struct Kept {
    bool valid = false;  // the target shows the layer of `digest`, with `drawn` over it
    unsigned fbo = 0;
    int w = 0, h = 0;
    std::uint64_t digest = 0;
  };
  Kept kept_;
  bool window_kept_ = false, partial_on_ = true;
  bool partial_ = false, last_partial_ = false;  // this frame, the last completed one
  bool frame_open_ = false;
  unsigned frame_fbo_ = 0;            // the frame's target
  std::vector<PixelRect> drawn_;      // drawn after the layer this frame
  std::vector<PixelRect> previous_;   // drawn after the layer by the last frame
  std::vector<PixelRect> restored_;   // put back from the layer this frame, disjoint
  std::vector<PixelRect> restoring_;  // of those, the ones still to be drawn
  std::vector<PixelRect> damage_;
  std::vector<PixelRect> scratch_rects_;
  // Whether what reaches the target now lies over the frame's finished layer.
  bool after_layer() const { return layer_done_ && !in_layer_ && main_fbo_ == frame_fbo_; }
  // Before pixels of `rects` are drawn after the layer: in a partial frame, puts the layer back
  // where it is not yet, and notes them as drawn.
  void note_drawn(const std::vector<PixelRect>& rects);
  // Pixels about to be covered by opaque ones: neither put back nor drawn over later this frame.
  void note_covered(const PixelRect& r);
  void restore_missing(PixelRect r);  // the parts of r not yet put back or drawn this frame
  void note_batch(const Batch& b);
  void restore(const PixelRect& r);  // noted, drawn by flush_restores
  void flush_restores();             // before anything is drawn over what was noted
  void start_frame_damage();
  void finish_frame_damage();

  // The drifting picture (gl_sprite.cpp): premultiplied RGBA8, rendered with the bounds'
  // corner at (SPRITE_MARGIN + phase) and drawn with that corner where it falls now.
  struct Sprite {
    Target target;
    std::uint64_t key = 0;  // the caller's key and the scale
    float phase_x = 0, phase_y = 0;
    bool ready = false;
    // In picture pixels, top row 0: a few rectangles covering everything not transparent (only
    // they are drawn), and a few inside which every pixel, and two around it, is opaque (what
    // lies beneath them needs no putting back).
    std::vector<PixelRect> shape, solid;
  };
  void find_sprite_shape();  // reads the rendered picture back once
  // Draws quads of picture_quad (gl_parts.hpp) textured from `texture` through the sprite
  // program, blended over what is there or replacing it.
  void draw_picture_quads(const std::vector<Vertex>& quads, unsigned texture, bool blend);
  enum class Drift { direct, group, render };
  static constexpr int SPRITE_MARGIN = 1;
  Sprite sprite_;
  bool sprite_seen_ = false;   // this frame asked for the drifting picture
  std::vector<Drift> drifts_;  // begun and not yet ended
  // While the picture renders: the frame's target and state, restored by end_drifting.
  unsigned drift_fbo_ = 0;
  int drift_w_ = 0, drift_h_ = 0;
  bool drift_clear_ = false;
  std::vector<Affine> drift_stack_;
  Affine drift_m_;
  Rect drift_bounds_;
  int sprite_renders_ = 0, last_sprite_renders_ = 0;
  unsigned sprite_program_ = 0;
  int u_sprite_target_ = -1;
  void draw_sprite(const Affine& m, const Rect& bounds);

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
  // Doubles the array's storage (at least 32 layers), moving the old layers over.
  void grow_icon_layers();
  unsigned bound_single_ = 0;  // texture on unit 2 for the current batch
};

}  // namespace platform
