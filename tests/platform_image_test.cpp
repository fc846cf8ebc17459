// Mip chains made on the CPU: their level sizes, premultiplied pixels and box filter, and the
// refusal of sizes and data the canvas could not upload.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/image.hpp"

namespace {

using platform::make_mips;
using platform::MipImage;

// Each side is halved with the remainder dropped and never goes below 1, until both are 1: 5x3
// gives 2x1 and then 1x1, while 8x1 keeps its height of 1 all the way down.
TEST(MipImage, LevelsHalveDownToOnePixel) {
  struct Case {
    int w, h;
    std::vector<std::pair<int, int>> sizes;
  };
  const Case cases[] = {
      {1, 1, {{1, 1}}},
      {2, 2, {{2, 2}, {1, 1}}},
      {5, 3, {{5, 3}, {2, 1}, {1, 1}}},
      {8, 1, {{8, 1}, {4, 1}, {2, 1}, {1, 1}}},
      {128, 128, {{128, 128}, {64, 64}, {32, 32}, {16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}}},
  };
  for (const Case& c : cases) {
    // Four bytes a pixel. The value 200 does not matter, as only the level sizes are compared.
    const std::vector<std::uint8_t> px(static_cast<std::size_t>(c.w * c.h * 4), 200);
    const MipImage m = make_mips(c.w, c.h, px);
    ASSERT_EQ(m.levels.size(), c.sizes.size()) << c.w << "x" << c.h;
    for (std::size_t k = 0; k < c.sizes.size(); ++k)
      EXPECT_EQ(m.levels[k].size(),
                static_cast<std::size_t>(c.sizes[k].first * c.sizes[k].second * 4))
          << c.w << "x" << c.h << " level " << k;
    EXPECT_TRUE(m.complete()) << c.w << "x" << c.h;
  }
}

// White at alpha 128 is stored as 128 in every channel, and clear green as all zeros, so the
// colour of an invisible pixel cannot leak into smaller levels. The single pixel of level 1 then
// has green (0 + 128 + 0 + 0 + 2) / 4 = 32 and alpha (255 + 128 + 0 + 255 + 2) / 4 = 160.
TEST(MipImage, PremultipliesThenAveragesEachTwoByTwoBlock) {
  // Opaque red, half-transparent white, clear green, opaque blue.
  const std::vector<std::uint8_t> px = {255, 0,   0, 255, 255, 255, 255, 128,
                                        0,   255, 0, 0,   0,   0,   255, 255};
  const MipImage m = make_mips(2, 2, px);
  ASSERT_EQ(m.levels.size(), 2u);
  EXPECT_EQ(m.levels[0], (std::vector<std::uint8_t>{255, 0, 0, 255, 128, 128, 128, 128,  //
                                                    0, 0, 0, 0, 0, 0, 255, 255}));
  // (255 + 128 + 0 + 0 + 2) / 4 etc., rounded to nearest.
  EXPECT_EQ(m.levels[1], (std::vector<std::uint8_t>{96, 32, 96, 160}));
}

TEST(MipImage, RefusesWhatCannotBeUploaded) {
  // Exactly the bytes of an 8x8 image, which is why 8x8 succeeds below and 8x9 does not.
  const std::vector<std::uint8_t> px(64 * 4, 255);
  EXPECT_TRUE(make_mips(0, 8, px).levels.empty());
  EXPECT_TRUE(make_mips(8, -1, px).levels.empty());
  // The data is long enough here, so it is the width of 4097 that is refused.
  EXPECT_TRUE(make_mips(4097, 1, std::vector<std::uint8_t>(4097 * 4, 0)).levels.empty());
  EXPECT_TRUE(make_mips(8, 9, px).levels.empty());  // data short by one row
  EXPECT_FALSE(MipImage{}.complete());

  MipImage m = make_mips(8, 8, px);
  ASSERT_TRUE(m.complete());
  // Each copy breaks one rule of a complete 8x8 chain, which has four levels: 8x8, 4x4, 2x2 and
  // 1x1. The short one leaves level 1 with 63 of its 64 bytes.
  MipImage missing_level = m;
  missing_level.levels.pop_back();
  MipImage extra_level = m;
  extra_level.levels.push_back({0, 0, 0, 0});
  MipImage short_level = m;
  short_level.levels[1].pop_back();
  // The levels stay those of an 8x8 image, but a width of 16 calls for 512 bytes in level 0 and a
  // fifth level.
  MipImage wrong_size = m;
  wrong_size.width = 16;
  for (const MipImage* bad : {&missing_level, &extra_level, &short_level, &wrong_size})
    EXPECT_FALSE(bad->complete());
}

}  // namespace
