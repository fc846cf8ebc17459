/*
 * Shapes mixed Latin and Hebrew text into positioned glyphs and renders single glyphs to grey
 * bitmaps. load opens both font files at three weights; shape then cleans the text, picks a font
 * for each character, lets raqm lay out the line and caches the result in em units, so one run
 * serves every size. measure scales that run's advance, while raster uses separate faces that it
 * resizes as needed. Caches and faces change without a lock, so an instance must be used by one
 * thread at a time.
 */
#include "platform/text.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include <raqm.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <unordered_map>

#ifndef VANTREL_DEFAULT_ASSET_DIR
// Being relative, this fallback is looked up from the working folder unless the build defines
// another.
#define VANTREL_DEFAULT_ASSET_DIR "assets"
#endif

namespace platform {
namespace {

constexpr int WEIGHTS[3] = {500, 700, 900};
// Counted per weight, as each weight has its own cache.
constexpr std::size_t SHAPE_CACHE_LIMIT = 4096;

int weight_index(int weight) {
  const int w = snap_weight(weight);
  return w == 500 ? 0 : w == 700 ? 1 : 2;
}

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when it is malformed.
std::size_t utf8_next(std::string_view s, std::size_t i, char32_t& cp) {
  const auto c0 = static_cast<unsigned char>(s[i]);
  std::size_t n = c0 < 0x80         ? 1
                  : (c0 >> 5) == 6  ? 2
                  : (c0 >> 4) == 14 ? 3
                  : (c0 >> 3) == 30 ? 4
                                    : 0;
  // The length is checked before the following bytes are read, so a sequence cut off by the end of
  // the text is malformed.
  if (n == 0 || i + n > s.size()) return 0;
  cp = n == 1 ? c0 : n == 2 ? (c0 & 0x1f) : n == 3 ? (c0 & 0x0f) : (c0 & 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c >> 6) != 2) return 0;
    // Each following byte adds six bits: D7 90 gives 0x17, then (0x17 << 6) | 0x10, which is
    // U+05D0.
    cp = (cp << 6) | (c & 0x3f);
  }
  static constexpr char32_t MIN[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms, surrogates and values past the Unicode range. C0 AF, for example,
  // decodes to 0x2F, below the 0x80 minimum for two bytes.
  if (cp < MIN[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return n;
}

// Lets the cache be searched with a string_view, so a hit builds no std::string.
struct TransparentHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Two faces are kept because size is a property of the face: resizing the shaping one for a bitmap
// would change the advances it reports.
struct FaceSet {
  FT_Face shaping = nullptr;  // sized at units-per-em: advances come out in font units
  FT_Face raster = nullptr;   // resized per pixel size
  int raster_size = 0;
};

bool read_file(const std::string& path, std::vector<FT_Byte>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const auto size = in.tellg();
  // Font subsets are a few hundred kilobytes; refuse anything absurd.
  if (size <= 0 || size > (64 << 20)) return false;
  out.resize(static_cast<std::size_t>(size));
  in.seekg(0);
  return static_cast<bool>(in.read(reinterpret_cast<char*>(out.data()), size));
}

}  // namespace

struct Text::Impl {
  FT_Library lib = nullptr;
  std::array<std::vector<FT_Byte>, 2> files;      // face memory must outlive the faces
  std::array<std::array<FaceSet, 3>, 2> faces{};  // [subset][weight index]
  FT_UShort upem = 1000;
  float ascent_em = 0, descent_em = 0;
  std::array<std::unordered_map<std::string, ShapedRun, TransparentHash, std::equal_to<>>, 3> cache;
  ShapedRun empty;

  // Faces go before the library that made them. The font bytes are members, so they are freed only
  // after this body has run. It also cleans up after a load that failed halfway, hence the null
  // checks.
  ~Impl() {
    for (auto& subset : faces)
      for (auto& f : subset) {
        if (f.shaping) FT_Done_Face(f.shaping);
        if (f.raster) FT_Done_Face(f.raster);
      }
    if (lib) FT_Done_FreeType(lib);
  }

  // FreeType reads the font from files[subset] without copying it, so that vector must not change
  // while the face is open.
  bool open_face(int subset, int weight, FT_Face& face, std::string* error) {
    const auto& data = files[static_cast<std::size_t>(subset)];
    if (FT_New_Memory_Face(lib, data.data(), static_cast<FT_Long>(data.size()), 0, &face)) {
      if (error) *error = "the font file cannot be opened";
      face = nullptr;
      return false;
    }
    FT_MM_Var* mm = nullptr;
    // A font without variation axes fails this call and is used as it is, with the same look at
    // each weight.
    if (FT_Get_MM_Var(face, &mm) == 0) {
      std::vector<FT_Fixed> coords(mm->num_axis);
      for (FT_UInt i = 0; i < mm->num_axis; ++i) {
        coords[i] = mm->axis[i].def;
        if (mm->axis[i].tag == FT_MAKE_TAG('w', 'g', 'h', 't')) {
          // Design coordinates are 16.16 fixed point, so 700 becomes 700 * 65536 = 45875200. The
          // clamp keeps it inside the font's own range; other axes stay at their defaults.
          FT_Fixed v = static_cast<FT_Fixed>(axis_value(weight)) << 16;
          coords[i] = std::clamp(v, mm->axis[i].minimum, mm->axis[i].maximum);
        }
      }
      FT_Set_Var_Design_Coordinates(face, mm->num_axis, coords.data());
      FT_Done_MM_Var(lib, mm);
    }
    return true;
  }

  // raqm reports the FT_Face it used; this maps it back to the subset number that raster takes.
  // Only shaping faces are compared, as only they are given to raqm.
  std::uint8_t face_index(FT_Face f) const {
    for (const auto& w : faces[1])
      if (w.shaping == f) return 1;
    return 0;
  }

  ShapedRun shape_uncached(std::string_view text, int wi) {
    // Clean the input: malformed bytes become U+FFFD, and the length is bounded.
    std::string clean;
    clean.reserve(std::min(text.size(), MAX_BYTES));
    std::vector<std::pair<std::size_t, std::uint8_t>> ranges;  // (start byte, face)
    FT_Face latin = faces[0][static_cast<std::size_t>(wi)].shaping;
    FT_Face hebrew = faces[1][static_cast<std::size_t>(wi)].shaping;
    for (std::size_t i = 0; i < text.size();) {
      char32_t cp = 0;
      std::size_t n = utf8_next(text, i, cp);
      std::string_view piece = text.substr(i, n);
      // Only one byte is skipped, so each bad byte gets its own U+FFFD: a lone E2 82 at the end
      // becomes two of them, six bytes in place of two.
      if (n == 0) {
        cp = 0xfffd;
        piece = "\xEF\xBF\xBD";
        n = 1;
      }
      // Counts cleaned bytes, which can outnumber the input's, and stops between characters so
      // that none is cut in half.
      if (clean.size() + piece.size() > MAX_BYTES) break;
      // The Hebrew subset lacks space, digits and Latin; the Latin subset lacks Hebrew.
      std::uint8_t face = 0;
      // Latin is the default, also for a character that neither font has, which then shows the
      // Latin font's missing-glyph shape.
      if (FT_Get_Char_Index(latin, cp) == 0 && FT_Get_Char_Index(hebrew, cp) != 0) face = 1;
      // A new range starts only when the font changes. Two Hebrew letters, a space and two more
      // letters give starts 0, 4 and 5 with faces 1, 0 and 1.
      if (ranges.empty() || ranges.back().second != face) ranges.emplace_back(clean.size(), face);
      clean.append(piece);
      i += n;
    }
    ShapedRun run;
    if (clean.empty()) return run;
    raqm_t* rq = raqm_create();
    if (!rq) return run;
    // The default direction lets raqm take the paragraph's direction from the text itself. Hinting
    // is off here and in raster, so advances scale evenly with size.
    bool ok = raqm_set_text_utf8(rq, clean.data(), clean.size()) &&
              raqm_set_par_direction(rq, RAQM_DIRECTION_DEFAULT) &&
              raqm_set_freetype_load_flags(rq, FT_LOAD_NO_HINTING);
    for (std::size_t r = 0; ok && r < ranges.size(); ++r) {
      const std::size_t start = ranges[r].first;
      const std::size_t end = r + 1 < ranges.size() ? ranges[r + 1].first : clean.size();
      ok = raqm_set_freetype_face_range(rq, ranges[r].second ? hebrew : latin, start, end - start);
    }
    if (ok && raqm_layout(rq)) {
      std::size_t count = 0;
      const raqm_glyph_t* glyphs = raqm_get_glyphs(rq, &count);
      // Positions come in 1/64 pixel at upem pixels per em. With upem 1000, an advance of 600 font
      // units arrives as 38400 and becomes 0.6 em.
      const float unit = 1.0f / (64.0f * static_cast<float>(upem));
      long pen = 0;
      run.glyphs.reserve(count);
      // Glyphs arrive in visual order, left to right even for Hebrew, so one running pen places
      // them all.
      for (std::size_t g = 0; g < count; ++g) {
        ShapedGlyph out;
        out.face = face_index(glyphs[g].ftface);
        out.glyph = glyphs[g].index;
        out.x = static_cast<float>(pen + glyphs[g].x_offset) * unit;
        // raqm's offsets point up; the sign is flipped to make y grow downwards.
        out.y = static_cast<float>(-glyphs[g].y_offset) * unit;
        // A byte offset into the cleaned text, which differs from the input's once a bad byte has
        // been replaced.
        out.cluster = glyphs[g].cluster;
        run.glyphs.push_back(out);
        pen += glyphs[g].x_advance;
      }
      run.advance = static_cast<float>(pen) * unit;
    }
    // The glyph array belongs to rq, so it is copied out before this. When a raqm step fails, the
    // run stays empty with advance 0.
    raqm_destroy(rq);
    return run;
  }
};

Text::Text(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Text::~Text() = default;

int Text::axis_value(int weight) { return std::min(snap_weight(weight), WGHT_CAP); }

// Null on failure, with the reason in *error when error is given. Otherwise twelve faces are open:
// two fonts, three weights, and one each for shaping and raster.
std::shared_ptr<Text> Text::load(const std::string& latin_file, const std::string& hebrew_file,
                                 std::string* error) {
  auto impl = std::make_unique<Impl>();
  if (!read_file(latin_file, impl->files[0]) || !read_file(hebrew_file, impl->files[1])) {
    if (error) *error = "the font files are missing";
    return nullptr;
  }
  if (FT_Init_FreeType(&impl->lib)) {
    if (error) *error = "the font library cannot start";
    return nullptr;
  }
  for (int s = 0; s < 2; ++s)
    for (int w = 0; w < 3; ++w) {
      auto& set = impl->faces[static_cast<std::size_t>(s)][static_cast<std::size_t>(w)];
      if (!impl->open_face(s, WEIGHTS[w], set.shaping, error) ||
          !impl->open_face(s, WEIGHTS[w], set.raster, error))
        return nullptr;
    }
  FT_Face latin = impl->faces[0][1].shaping;
  impl->upem = latin->units_per_EM ? latin->units_per_EM : 1000;
  // Both fonts are sized with the Latin units-per-em, so the single conversion in shape_uncached
  // fits either of them.
  for (auto& subset : impl->faces)
    for (auto& f : subset)
      if (FT_Set_Pixel_Sizes(f.shaping, 0, impl->upem)) {
        if (error) *error = "the font cannot be sized";
        return nullptr;
      }
  impl->ascent_em = static_cast<float>(latin->ascender) / static_cast<float>(impl->upem);
  // FreeType gives the descender as a negative number below the baseline; it is negated so that
  // both metrics are positive lengths.
  impl->descent_em = static_cast<float>(-latin->descender) / static_cast<float>(impl->upem);
  return std::shared_ptr<Text>(new Text(std::move(impl)));
}

std::shared_ptr<Text> Text::shared_default() {
  static std::once_flag once;
  static std::shared_ptr<Text> text;
  // Loading is tried once. If it fails, the null pointer is kept and later calls return it without
  // trying again.
  std::call_once(once, [] {
    const std::string dir = asset_dir();
    text = load(dir + "/rubik-latin-wght-normal.woff2", dir + "/rubik-hebrew-wght-normal.woff2",
                nullptr);
  });
  return text;
}

// The key is the text as passed, before cleaning. The returned reference lasts until this weight's
// cache is cleared, which a later shape or measure call can do, so it should be used before the
// next one.
const ShapedRun& Text::shape(std::string_view utf8, int weight) {
  const int wi = weight_index(weight);
  auto& cache = impl_->cache[static_cast<std::size_t>(wi)];
  if (auto it = cache.find(utf8); it != cache.end()) return it->second;
  if (cache.size() >= SHAPE_CACHE_LIMIT) cache.clear();
  auto [it, inserted] = cache.emplace(std::string(utf8), impl_->shape_uncached(utf8, wi));
  return it->second;
}

float Text::measure(std::string_view utf8, int weight, float size) {
  // An advance of 0.6 em at size 20 measures 12.
  return shape(utf8, weight).advance * size;
}

FontMetrics Text::metrics(float size) const {
  return {impl_->ascent_em * size, impl_->descent_em * size};
}

bool Text::raster(std::uint8_t face, std::uint32_t glyph, int weight, int pixel_size,
                  GlyphRaster& out) {
  // Bounds the face index before it is used, and the bitmap's memory through the pixel size.
  if (face > 1 || pixel_size < 1 || pixel_size > 512) return false;
  auto& set = impl_->faces[face][static_cast<std::size_t>(weight_index(weight))];
  if (set.raster_size != pixel_size) {
    if (FT_Set_Pixel_Sizes(set.raster, 0, static_cast<FT_UInt>(pixel_size))) return false;
    set.raster_size = pixel_size;
  }
  // Rendering overwrites the face's single glyph slot, so the pixels are copied to out before
  // returning.
  if (FT_Load_Glyph(set.raster, glyph, FT_LOAD_NO_HINTING | FT_LOAD_RENDER)) return false;
  const FT_GlyphSlot slot = set.raster->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  // A blank glyph such as a space has no rows; it passes and yields an empty bitmap, still a
  // success.
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.rows > 0) return false;
  out.width = static_cast<int>(bm.width);
  out.height = static_cast<int>(bm.rows);
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  // Copied row by row because the bitmap's pitch may be wider than its visible width, while out is
  // tightly packed.
  for (int y = 0; y < out.height; ++y)
    std::copy_n(bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch, out.width,
                out.pixels.begin() + static_cast<std::ptrdiff_t>(y) * out.width);
  return true;
}

// For a program at /opt/app/bin/run, this tries /opt/app/bin/assets and then /opt/app/assets,
// taking the first that holds the Latin font. Where /proc/self/exe cannot be read, the built-in
// folder is used.
std::string asset_dir() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    for (const fs::path& p :
         {exe.parent_path() / "assets", exe.parent_path().parent_path() / "assets"})
      if (fs::exists(p / "rubik-latin-wght-normal.woff2", ec)) return p.string();
  }
  return VANTREL_DEFAULT_ASSET_DIR;
}

}  // namespace platform
