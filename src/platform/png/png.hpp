// PNG files decoded into straight-alpha RGBA8 pixels, ready for Canvas::upload_image. A
// library of its own, with no window or GL, so that the decoder is fuzzed on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

// Files bigger than this are refused unread.
inline constexpr std::size_t MAX_PNG_BYTES = 16 * 1024 * 1024;
// Larger sides than this are refused before any pixel is decoded.
inline constexpr int MAX_PNG_SIDE = 4096;

// Decodes PNG bytes of any colour type into RGBA8. nullopt for anything that is not a whole,
// valid PNG, or whose sides exceed max_side.
std::optional<RgbaImage> decode_png(std::span<const std::uint8_t> bytes,
                                    int max_side = MAX_PNG_SIDE);

// Reads and decodes a PNG file; nullopt when it is missing, unreadable, larger than
// MAX_PNG_BYTES or not decodable.
std::optional<RgbaImage> load_png(const std::string& path, int max_side = MAX_PNG_SIDE);

}  // namespace platform
