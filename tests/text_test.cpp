#include "platform/text.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_ADVANCES_H
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using platform::ShapedRun;
using platform::Text;

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    text = Text::shared_default();
    ASSERT_NE(text, nullptr) << "fonts not found in " << platform::asset_dir();
  }
  std::shared_ptr<Text> text;
};

TEST_F(TextTest, MissingFontFilesFailAsAValue) {
  std::string error;
  EXPECT_EQ(Text::load("/nonexistent/latin.woff2", "/nonexistent/hebrew.woff2", &error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST_F(TextTest, WidthScalesExactlyWithSizeAndGrowsWithWeight) {
  const std::string s = "Play the pile 10";
  for (int w : {500, 700, 900}) {
    const float at20 = text->measure(s, w, 20), at40 = text->measure(s, w, 40);
    EXPECT_GT(at20, 0);
    EXPECT_FLOAT_EQ(at40, 2 * at20) << "weight " << w;
  }
  EXPECT_LT(text->measure(s, 500, 30), text->measure(s, 700, 30));
  EXPECT_LT(text->measure(s, 700, 30), text->measure(s, 900, 30));
  // Other keys snap to the nearest of the three fonts.
  EXPECT_FLOAT_EQ(text->measure(s, 400, 30), text->measure(s, 500, 30));
  EXPECT_FLOAT_EQ(text->measure(s, 1000, 30), text->measure(s, 900, 30));
  EXPECT_EQ(text->measure("", 700, 30), 0);
}

// Advance of 'W' in font units with the "wght" axis at `axis`, straight from FreeType.
long advance_at_axis(int axis) {
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) return -1;
  FT_Face face;
  long adv = -1;
  const std::string path = platform::asset_dir() + "/rubik-latin-wght-normal.woff2";
  if (FT_New_Face(lib, path.c_str(), 0, &face) == 0) {
    FT_Fixed coord = static_cast<FT_Fixed>(axis) << 16;
    FT_Set_Var_Design_Coordinates(face, 1, &coord);
    FT_Fixed a = 0;
    if (FT_Get_Advance(face, FT_Get_Char_Index(face, 'W'), FT_LOAD_NO_SCALE, &a) == 0) adv = a;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return adv;
}

TEST_F(TextTest, WeightNineHundredRendersAtTheAxisCap) {
  const float upem = 1000;  // Rubik's units per em
  EXPECT_FLOAT_EQ(text->measure("W", 900, upem), static_cast<float>(advance_at_axis(815)));
  EXPECT_NE(advance_at_axis(815), advance_at_axis(900));
  EXPECT_FLOAT_EQ(text->measure("W", 500, upem), static_cast<float>(advance_at_axis(500)));
}

// Visual x of the glyph made from the character at byte `cluster`.
float x_of(const ShapedRun& run, std::uint32_t cluster) {
  for (const auto& g : run.glyphs)
    if (g.cluster == cluster) return g.x;
  ADD_FAILURE() << "no glyph for cluster " << cluster;
  return -1;
}

TEST_F(TextTest, HebrewRunsRightToLeftWithDigitsAndLatinLeftToRight) {
  // "שלום 12 ab": Hebrew first, so the line reads right to left.
  const std::string s = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 12 ab";
  const ShapedRun& run = text->shape(s, 700);
  ASSERT_EQ(run.glyphs.size(), 10u);
  const float shin = x_of(run, 0), mem = x_of(run, 6), one = x_of(run, 9), two = x_of(run, 10),
              a = x_of(run, 12), b = x_of(run, 13);
  EXPECT_GT(shin, mem);  // first letter rightmost
  EXPECT_GT(mem, two);   // the number sits left of the word before it
  EXPECT_LT(one, two);   // but reads left to right
  EXPECT_GT(one, b);
  EXPECT_LT(a, b);
  // Glyphs come in visual order, left to right.
  EXPECT_TRUE(std::is_sorted(run.glyphs.begin(), run.glyphs.end(),
                             [](const auto& l, const auto& r) { return l.x < r.x; }));
}

// Byte offsets of the characters in the order their glyphs stand, left to right.
std::vector<std::uint32_t> order(const ShapedRun& run) {
  std::vector<std::uint32_t> out;
  for (const auto& g : run.glyphs) out.push_back(g.cluster);
  return out;
}

struct DirectionCase {
  const char* line;
  platform::LineDirection direction;
  std::uint32_t rightmost;  // byte offset of the character that must stand at the right end
  bool as_automatic;        // laid out exactly as the first strong character would lay it out
};

TEST_F(TextTest, BaseDirectionIsTheGivenOneWhateverTheFirstLetter) {
  using platform::LineDirection;
  const DirectionCase cases[] = {
      // "J ומעלה": the rank is read first, so it stands at the right end.
      {"J \xD7\x95\xD7\x9E\xD7\xA2\xD7\x9C\xD7\x94", LineDirection::right_to_left, 0, false},
      // "Q ומעלה • 2, 3 ו־10 תמיד מותרים"
      {"Q \xD7\x95\xD7\x9E\xD7\xA2\xD7\x9C\xD7\x94 \xE2\x80\xA2 2, 3 \xD7\x95\xD6\xBE"
       "10 "
       "\xD7\xAA\xD7\x9E\xD7\x99\xD7\x93 \xD7\x9E\xD7\x95\xD7\xAA\xD7\xA8\xD7\x99\xD7\x9D",
       LineDirection::right_to_left, 0, false},
      // Digits first ("7 ומטה") and Hebrew first ("התור שלך") read from the right already.
      {"7 \xD7\x95\xD7\x9E\xD7\x98\xD7\x94", LineDirection::right_to_left, 0, true},
      {"\xD7\x94\xD7\xAA\xD7\x95\xD7\xA8 \xD7\xA9\xD7\x9C\xD7\x9A", LineDirection::right_to_left, 0,
       true},
      // Digits and signs alone keep their order in a right-to-left language: "1 - 8 / 12".
      {"1 - 8 / 12", LineDirection::right_to_left, 9, true},
      // English stays left to right, also when it opens with a Hebrew name: "דן's turn".
      {"J or higher", LineDirection::left_to_right, 10, true},
      {"\xD7\x93\xD7\x9F's turn", LineDirection::left_to_right, 10, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const ShapedRun& run = text->shape(c.line, 700, c.direction);
    ASSERT_FALSE(run.glyphs.empty());
    EXPECT_EQ(run.glyphs.back().cluster, c.rightmost);
    EXPECT_TRUE(std::is_sorted(run.glyphs.begin(), run.glyphs.end(),
                               [](const auto& l, const auto& r) { return l.x < r.x; }));
    const ShapedRun& automatic = text->shape(c.line, 700, LineDirection::automatic);
    EXPECT_EQ(order(run) == order(automatic), c.as_automatic);
    EXPECT_FLOAT_EQ(run.advance, automatic.advance);
  }
}

TEST_F(TextTest, LineDirectionAppliesToEveryLineShapedAfterIt) {
  using platform::LineDirection;
  const std::string line = "K \xD7\x95\xD7\x9E\xD7\xA2\xD7\x9C\xD7\x94";  // "K ומעלה"
  const LineDirection before = platform::line_direction();
  platform::set_line_direction(LineDirection::right_to_left);
  EXPECT_EQ(text->shape(line, 900).glyphs.back().cluster, 0u);
  platform::set_line_direction(LineDirection::left_to_right);
  EXPECT_EQ(text->shape(line, 900).glyphs.front().cluster, 0u);
  platform::set_line_direction(before);
}

TEST_F(TextTest, FallbackIsPerCharacterRangeWithinOneRun) {
  // The Hebrew subset has no space or digits: those come from the Latin face, in the same run.
  const std::string s = "\xD7\x90\xD7\x91 7";  // "אב 7"
  const ShapedRun& run = text->shape(s, 900);
  ASSERT_EQ(run.glyphs.size(), 4u);
  for (const auto& g : run.glyphs) {
    EXPECT_NE(g.glyph, 0u) << "missing glyph at byte " << g.cluster;
    EXPECT_EQ(g.face, g.cluster < 4 ? 1 : 0) << "byte " << g.cluster;
  }
}

TEST_F(TextTest, MalformedAndOverlongInputIsBounded) {
  const std::string bad = std::string("ok\xFF\xC3", 4) + "\xE2\x82";
  const ShapedRun& run = text->shape(bad, 700);
  EXPECT_GE(run.glyphs.size(), 3u);
  EXPECT_GT(run.advance, 0);
  const std::string huge(20000, 'x');
  const std::string cut(Text::MAX_BYTES, 'x');
  EXPECT_FLOAT_EQ(text->measure(huge, 700, 10), text->measure(cut, 700, 10));
}

TEST_F(TextTest, GlyphRastersFollowThePixelSize) {
  const ShapedRun& run = text->shape("H", 700);
  ASSERT_EQ(run.glyphs.size(), 1u);
  platform::GlyphRaster small, large;
  ASSERT_TRUE(text->raster(0, run.glyphs[0].glyph, 700, 12, small));
  ASSERT_TRUE(text->raster(0, run.glyphs[0].glyph, 700, 48, large));
  EXPECT_NEAR(large.height, 4 * small.height, 4);
  EXPECT_GT(*std::max_element(large.pixels.begin(), large.pixels.end()), 200);
  platform::GlyphRaster none;
  EXPECT_FALSE(text->raster(0, run.glyphs[0].glyph, 700, 0, none));
  EXPECT_FALSE(text->raster(2, run.glyphs[0].glyph, 700, 12, none));
}

}  // namespace
