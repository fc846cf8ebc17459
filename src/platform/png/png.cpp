#include "platform/png/png.hpp"

#include <png.h>

#include "platform/files.hpp"

namespace platform {

std::optional<RgbaImage> decode_png(std::span<const std::uint8_t> bytes, int max_side) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return std::nullopt;
  // The simplified interface keeps libpng's error jumps inside the library and reports
  // failure through the image's flags.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    png_image_free(&image);
    return std::nullopt;
  }
  if (image.width == 0 || image.height == 0 || image.width > static_cast<png_uint_32>(max_side) ||
      image.height > static_cast<png_uint_32>(max_side)) {
    png_image_free(&image);
    return std::nullopt;
  }
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  // A truncated stream can still "finish" with a warning; only a clean read counts.
  if (image.warning_or_error & PNG_IMAGE_ERROR) return std::nullopt;
  return out;
}

std::optional<RgbaImage> load_png(const std::string& path, int max_side) {
  std::string bytes;
  if (platform::read_regular_file(path, MAX_PNG_BYTES, &bytes) != platform::FileError::None ||
      bytes.empty())
    return std::nullopt;
  return decode_png(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                    max_side);
}

}  // namespace platform
