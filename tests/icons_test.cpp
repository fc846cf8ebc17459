/*
 * Renders icons to bitmaps and reads their alpha back to check the shapes. The whole set is
 * measured for colour, margins and coverage, then chosen points on single icons tell holes from
 * ink. Those points are in design-grid units, which alpha_at scales to pixels, while ink_of
 * reduces an image to a bounding box and a coverage sum. The last test uploads the set to a
 * recording canvas.
 */
#include "presentation/kit/icons.hpp"

#include <gtest/gtest.h>

#include <set>

#include "platform/recording_canvas.hpp"

namespace {

using presentation::IconImage;
using presentation::Icons;

// Pixel at a point of the 32-unit design grid.
std::uint8_t alpha_at(const IconImage& img, double gx, double gy) {
  // At 128 pixels and a grid of 32 the scale is 4, so the point (11.7, 14) reads pixel (46, 56);
  // the casts drop the fraction.
  const double k = img.width / double(Icons::GRID);
  return img.alpha(static_cast<int>(gx * k), static_cast<int>(gy * k));
}

struct Ink {
  // The box starts inside out, so the first inked pixel sets all four sides. An image without ink
  // keeps x1 - x0 negative and fails the extent check.
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  long covered = 0;  // sum of alpha / 255
};

Ink ink_of(const IconImage& img) {
  Ink ink;
  double sum = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      std::uint8_t a = img.alpha(x, y);
      // Faint edge pixels neither widen the box nor add to the coverage.
      if (a < 16) continue;
      sum += a / 255.0;
      ink.x0 = std::min(ink.x0, x);
      ink.y0 = std::min(ink.y0, y);
      ink.x1 = std::max(ink.x1, x);
      ink.y1 = std::max(ink.y1, y);
    }
  ink.covered = static_cast<long>(sum);
  return ink;
}

TEST(Icons, TheSetHas29DistinctIds) {
  std::set<std::string_view> ids(Icons::ids().begin(), Icons::ids().end());
  // The set merges duplicates, so this counts distinct ids; with the 29 names below all found, no
  // other id can be in it.
  EXPECT_EQ(ids.size(), 29u);
  for (const char* id :
       {"spade", "heart", "diamond", "club", "spark", "star",  "play", "pause", "stats", "sliders",
        "gear",  "check", "close",   "2",    "3",     "7",     "8",    "10",    "take",  "book",
        "globe", "crown", "next",    "back", "home",  "sound", "mute", "lock",  "bolt"})
    EXPECT_TRUE(ids.count(id)) << id;
}

TEST(Icons, EveryIconIsWhiteWithinTheImageAndOfSimilarSize) {
  for (std::string_view id : Icons::ids()) {
    auto img = Icons::render(id);
    ASSERT_TRUE(img) << id;
    ASSERT_EQ(img->width, 128);
    ASSERT_EQ(img->rgba.size(), 128u * 128u * 4u);
    // The AND is 255 only when red, green and blue are all 255, and transparent pixels are held to
    // it too.
    for (std::size_t i = 0; i < img->rgba.size(); i += 4)
      ASSERT_EQ(img->rgba[i] & img->rgba[i + 1] & img->rgba[i + 2], 255) << id << ": tintable";
    Ink ink = ink_of(*img);
    // Nothing touches the border (no clipped strokes) ...
    EXPECT_GE(ink.x0, 2) << id;
    EXPECT_GE(ink.y0, 2) << id;
    EXPECT_LE(ink.x1, 125) << id;
    EXPECT_LE(ink.y1, 125) << id;
    // ... and every icon fills most of the grid in its longer direction, so icons drawn at
    // one size look one size.
    const int extent = std::max(ink.x1 - ink.x0, ink.y1 - ink.y0);
    EXPECT_GE(extent, 86) << id;
    // Of 16384 pixels, the covered sum must lie between 1638 and 11468, both excluded.
    EXPECT_GT(ink.covered, 128 * 128 / 10) << id << " is too faint";
    EXPECT_LT(ink.covered, 128 * 128 * 7 / 10) << id << " is a blob";
  }
}

TEST(Icons, EvenOddIconsKeepTheirHolesOpen) {
  auto gear = Icons::render("gear");
  auto ghost = Icons::render("3");
  auto lock = Icons::render("lock");
  ASSERT_TRUE(gear && ghost && lock);
  EXPECT_EQ(alpha_at(*gear, 16, 16), 0) << "the gear's hole";
  EXPECT_EQ(alpha_at(*gear, 16, 9), 255) << "the gear's ring";
  EXPECT_EQ(alpha_at(*ghost, 11.7, 14), 0) << "the left eye";
  EXPECT_EQ(alpha_at(*ghost, 20.3, 14), 0) << "the right eye";
  EXPECT_EQ(alpha_at(*ghost, 16, 14), 255) << "between the eyes";
  EXPECT_EQ(alpha_at(*lock, 16, 19.6), 0) << "the keyhole";
  EXPECT_EQ(alpha_at(*lock, 9, 22), 255) << "the body";
  EXPECT_EQ(alpha_at(*lock, 16, 11), 0) << "inside the shackle";
  EXPECT_EQ(alpha_at(*lock, 9.9, 11), 255) << "the shackle";
}

TEST(Icons, UnionsHaveNoHolesWhereTheirPartsOverlap) {
  auto club = Icons::render("club");
  ASSERT_TRUE(club);
  // Under an even-odd fill, two overlapping parts would cancel out and read 0 here.
  EXPECT_EQ(alpha_at(*club, 16, 15.5), 255) << "where the three lobes meet";
  EXPECT_EQ(alpha_at(*club, 16, 24), 255) << "the stem";
  auto crown = Icons::render("crown");
  ASSERT_TRUE(crown);
  EXPECT_EQ(alpha_at(*crown, 16, 6), 255) << "tip ball over the point";
}

TEST(Icons, StrokedIconsAreOutlines) {
  auto globe = Icons::render("globe");
  ASSERT_TRUE(globe);
  EXPECT_EQ(alpha_at(*globe, 7, 11), 0) << "between circle and meridian";
  EXPECT_EQ(alpha_at(*globe, 16, 16), 255) << "meridian crosses equator";
  auto sliders = Icons::render("sliders");
  ASSERT_TRUE(sliders);
  EXPECT_EQ(alpha_at(*sliders, 8, 12), 0) << "between two lines";
  EXPECT_EQ(alpha_at(*sliders, 8, 8), 255) << "on the first line";
}

TEST(Icons, RejectsUnknownIdsAndBadSizes) {
  EXPECT_FALSE(Icons::render("unicorn"));
  EXPECT_FALSE(Icons::render(""));
  EXPECT_FALSE(Icons::render("gear", 0));
  EXPECT_FALSE(Icons::render("gear", 5000));
  auto small = Icons::render("gear", 24);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 24);
  // Columns run from 0 to 23, so -1 and 24 are the nearest ones outside on either side.
  EXPECT_EQ(small->alpha(-1, 3), 0) << "outside the image reads as empty";
  EXPECT_EQ(small->alpha(24, 3), 0);
}

TEST(Icons, MakeUploadsEveryIcon) {
  platform::RecordingCanvas canvas;
  auto images = Icons::make(canvas);
  EXPECT_EQ(images.size(), 29u);
  std::set<platform::ImageId> handles;
  for (const auto& [id, image] : images) {
    EXPECT_NE(image, 0u) << id;
    handles.insert(image);
  }
  // As many distinct handles as icons means no two icons share an image.
  EXPECT_EQ(handles.size(), 29u);
}

}  // namespace
