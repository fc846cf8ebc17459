// Loading the title picture: PNG decoding into RGBA, and refusals of anything else.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "presentation/title_image.hpp"

namespace {

using platform::decode_png;
using platform::load_png;

// Runs libpng's simplified writer twice: once without an output buffer to learn the size, once to
// write. The row stride of 0 lets libpng work it out from the width and format, so px must hold w
// * h pixels of that format. Returns an empty vector when either pass fails.
std::vector<std::uint8_t> encode(int w, int h, png_uint_32 format,
                                 const std::vector<std::uint8_t>& px) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = format;
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(image, size, 0, px.data(), 0, nullptr)) return {};
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, px.data(), 0, nullptr)) return {};
  // The second pass sets size to the bytes really written, so the buffer is cut to that.
  out.resize(size);
  return out;
}

// Six RGBA pixels, two rows of three. The third is blue with alpha 0, so a decoder that multiplied
// colour by alpha would lose its 255 and fail the exact comparison.
const std::vector<std::uint8_t> PIXELS = {255, 0,  0,  255, 0,  255, 0,  128, 0,   0, 255, 0,
                                          10,  20, 30, 40,  50, 60,  70, 80,  200, 1, 2,   3};

TEST(TitleImage, DecodesRgbaExactly) {
  const auto bytes = encode(3, 2, PNG_FORMAT_RGBA, PIXELS);
  ASSERT_FALSE(bytes.empty());
  const auto img = decode_png(bytes);
  ASSERT_TRUE(img.has_value());
  EXPECT_EQ(img->width, 3);
  EXPECT_EQ(img->height, 2);
  EXPECT_EQ(img->rgba, PIXELS);
}

TEST(TitleImage, OpaqueColourTypesGainFullAlpha) {
  const std::vector<std::uint8_t> rgb = {1, 2, 3, 4, 5, 6};
  const auto img = decode_png(encode(2, 1, PNG_FORMAT_RGB, rgb));
  ASSERT_TRUE(img.has_value());
  EXPECT_EQ(img->rgba, (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
}

TEST(TitleImage, RefusesWhatIsNotAWholePng) {
  const auto good = encode(3, 2, PNG_FORMAT_RGBA, PIXELS);
  // More than 40 bytes means that half the file reaches past the 8-byte signature and that the
  // index size / 2 + 4 below stays in range.
  ASSERT_GT(good.size(), 40u);
  std::vector<std::vector<std::uint8_t>> bad = {
      {},
      {0x89, 'P', 'N', 'G'},
      std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)),
      std::vector<std::uint8_t>(200, 0x41),
  };
  auto flipped = good;
  // XOR with a nonzero mask changes the byte whatever it held, while the length stays the same.
  flipped[good.size() / 2 + 4] ^= 0x5a;  // inside the compressed pixels
  bad.push_back(flipped);
  for (std::size_t i = 0; i < bad.size(); ++i)
    EXPECT_FALSE(decode_png(bad[i]).has_value()) << "case " << i;
}

TEST(TitleImage, RefusesSidesBeyondTheLimit) {
  const auto bytes = encode(3, 2, PNG_FORMAT_RGBA, PIXELS);
  // The limit is inclusive and applies to the longer side too: 3 by 2 fails at 2, although the
  // height fits, and passes at 3.
  EXPECT_FALSE(decode_png(bytes, 2).has_value());
  EXPECT_TRUE(decode_png(bytes, 3).has_value());
}

TEST(TitleImage, LoadsFilesAndRefusesMissingOnes) {
  EXPECT_FALSE(load_png("/nonexistent/dir/title.png").has_value());
  // Named for this process: other build trees on the machine run the same tests.
  const std::string path =
      ::testing::TempDir() + "menus_title_test_" + std::to_string(getpid()) + ".png";
  {
    const auto bytes = encode(3, 2, PNG_FORMAT_RGBA, PIXELS);
    // The stream lives in its own block so that it is flushed and closed before load_png reads the
    // file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  const auto img = load_png(path);
  ASSERT_TRUE(img.has_value());
  EXPECT_EQ(img->rgba, PIXELS);
  std::remove(path.c_str());
}

// The picture the build draws: square, with a transparent surround and a solid drawing.
TEST(TitleImage, TheBuiltPictureIsASquareLogoOnTransparency) {
  // The build draws the picture before this test is built, so a missing one is a failure.
  const std::string path = std::string(VANTREL_TEST_BUILD_DIR) + "/assets/title.png";
  ASSERT_TRUE(std::ifstream(path).good()) << path << " is missing";
  const auto img = load_png(path);
  ASSERT_TRUE(img.has_value());
  EXPECT_EQ(img->width, 1024);
  EXPECT_EQ(img->height, 1024);
  auto alpha = [&](int x, int y) {
    // Four bytes per pixel with alpha last: (1023, 1023) gives 1048575 * 4 + 3 = 4194303, the last
    // byte of the picture.
    return img->rgba[(static_cast<std::size_t>(y) * 1024 + x) * 4 + 3];
  };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(1023, 1023), 0);
  std::size_t opaque = 0;
  for (int y = 0; y < 1024; ++y)
    for (int x = 0; x < 1024; ++x) opaque += alpha(x, y) == 255;
  EXPECT_GT(opaque, 1024u * 1024u / 10);
}

}  // namespace
