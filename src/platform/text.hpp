// Text: the Rubik variable font (its Latin and Hebrew subsets), shaping and glyph rasters.
//
// Shaping runs once per (text, weight) at the font's design resolution without hinting, so
// advances are exact and scale linearly with size: a width measured here is the same on
// every canvas at every window size. Characters missing from the Latin subset (Hebrew
// letters) are shaped with the Hebrew face, per character range inside one run, so spaces,
// digits and punctuation between Hebrew words keep the Latin face.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas.hpp"

namespace platform {

struct ShapedGlyph {
  std::uint8_t face = 0;      // 0 = Latin subset, 1 = Hebrew subset
  std::uint32_t glyph = 0;    // glyph index in that face
  float x = 0, y = 0;         // pen position of the glyph origin, in ems, y downward
  std::uint32_t cluster = 0;  // byte offset of the source character in the text
};

struct ShapedRun {
  std::vector<ShapedGlyph> glyphs;  // in visual order, left to right
  float advance = 0;                // total width in ems
};

// An 8-bit coverage raster of one glyph at a pixel size.
struct GlyphRaster {
  int width = 0, height = 0;
  int left = 0, top = 0;  // from the pen position to the bitmap's top-left (top is upward)
  std::vector<std::uint8_t> pixels;
};

class Text {
 public:
  // Weight 900 renders at this "wght" axis value.
  static constexpr int WGHT_CAP = 815;
  // Texts are shaped up to this many bytes; the rest is dropped at a character boundary.
  static constexpr std::size_t MAX_BYTES = 2048;

  ~Text();
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  // Loads both subset files. Returns nullptr and sets *error when either cannot be read.
  static std::shared_ptr<Text> load(const std::string& latin_file, const std::string& hebrew_file,
                                    std::string* error);
  // The fonts in asset_dir(), loaded once per process; nullptr when missing.
  static std::shared_ptr<Text> shared_default();

  // The shaped run, cached (the cache is bounded and emptied when full).
  const ShapedRun& shape(std::string_view utf8, int weight);
  float measure(std::string_view utf8, int weight, float size);
  FontMetrics metrics(float size) const;

  // Rasterises a glyph of the run's face and weight at an integer pixel size (1..512).
  bool raster(std::uint8_t face, std::uint32_t glyph, int weight, int pixel_size, GlyphRaster& out);

  // The "wght" axis value a weight key renders with.
  static int axis_value(int weight);

 private:
  struct Impl;
  explicit Text(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Where the program's data files are: <exe dir>/assets, <exe dir>/../assets, or the build
// tree's assets folder compiled in as a default.
std::string asset_dir();

}  // namespace platform
