#include "platform/png/png.hpp"

#include <png.h>

#include <fstream>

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
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const std::streamoff size = in.tellg();
  if (size <= 0 || static_cast<std::size_t>(size) > MAX_PNG_BYTES) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
  return decode_png(bytes, max_side);
}

}  // namespace platform
