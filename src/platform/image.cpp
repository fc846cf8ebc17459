/*
 * Builds a premultiplied mip chain from straight-alpha pixels on the CPU. make_mips checks the
 * input, premultiplies level 0 and halves until 1 x 1, while complete walks the same sequence of
 * sizes to verify a chain. Premultiplying comes first so that hidden colours of transparent pixels
 * do not bleed into the averages.
 */
#include "platform/image.hpp"

#include <algorithm>

namespace platform {

// A 5 x 3 picture needs exactly 5 x 3, 2 x 1 and 1 x 1; a missing, extra or wrongly sized level
// fails.
bool MipImage::complete() const {
  if (width < 1 || height < 1 || width > 4096 || height > 4096 || levels.empty()) return false;
  int w = width, h = height;
  for (std::size_t k = 0; k < levels.size(); ++k) {
    if (levels[k].size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)
      return false;
    if (w == 1 && h == 1) return k + 1 == levels.size();
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
  }
  return false;
}

// rgba must hold at least count * 4 bytes. Adding 127 rounds to nearest: 200 at alpha 128 gives
// 100.
std::vector<std::uint8_t> premultiply(std::span<const std::uint8_t> rgba, std::size_t count) {
  std::vector<std::uint8_t> out(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned a = rgba[i * 4 + 3];
    for (std::size_t c = 0; c < 3; ++c)
      out[i * 4 + c] = static_cast<std::uint8_t>((rgba[i * 4 + c] * a + 127) / 255);
    out[i * 4 + 3] = static_cast<std::uint8_t>(a);
  }
  return out;
}

std::vector<std::uint8_t> half_size(const std::vector<std::uint8_t>& src, int w, int h) {
  const int hw = std::max(1, w / 2), hh = std::max(1, h / 2);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(hw) * static_cast<std::size_t>(hh) * 4);
  for (int y = 0; y < hh; ++y)
    for (int x = 0; x < hw; ++x)
      for (int c = 0; c < 4; ++c) {
        unsigned sum = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            // The clamp matters when a side is 1, where the same row or column counts twice. With
            // an odd side above 1 the last one is left out: width 5 reads columns 0 to 3.
            const int sx = std::min(w - 1, x * 2 + dx), sy = std::min(h - 1, y * 2 + dy);
            sum += src[(static_cast<std::size_t>(sy) * static_cast<std::size_t>(w) +
                        static_cast<std::size_t>(sx)) *
                           4 +
                       static_cast<std::size_t>(c)];
          }
        out[(static_cast<std::size_t>(y) * static_cast<std::size_t>(hw) +
             static_cast<std::size_t>(x)) *
                4 +
            static_cast<std::size_t>(c)] = static_cast<std::uint8_t>((sum + 2) / 4);
      }
  return out;
}

MipImage make_mips(int width, int height, std::span<const std::uint8_t> rgba) {
  MipImage out;
  if (width < 1 || height < 1 || width > 4096 || height > 4096) return out;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (rgba.size() < count * 4) return out;
  out.width = width;
  out.height = height;
  out.levels.push_back(premultiply(rgba, count));
  for (int w = width, h = height; w > 1 || h > 1; w = std::max(1, w / 2), h = std::max(1, h / 2))
    out.levels.push_back(half_size(out.levels.back(), w, h));
  return out;
}

}  // namespace platform
