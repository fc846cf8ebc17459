// MipImage: a picture made ready for a GPU upload away from the drawing thread.
//
// Software GL builds mipmaps slowly (llvmpipe compiles blit shaders for glGenerateMipmap,
// over 100 ms for a 1024 x 1024 picture), and premultiplying and halving a large picture
// costs tens of milliseconds, so both happen here, on any thread, and the canvas only copies
// the finished levels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform {

struct MipImage {
  int width = 0, height = 0;  // of level 0
  // Premultiplied RGBA8, rows top to bottom; level k is max(1, width >> k) by
  // max(1, height >> k), each a 2 x 2 box filter of the one before, down to 1 x 1.
  std::vector<std::vector<std::uint8_t>> levels;

  // Whether the levels have the sizes above (anything else must not reach the GPU).
  bool complete() const;
};

// Straight-alpha RGBA8 -> premultiplied, for `count` pixels.
std::vector<std::uint8_t> premultiply(std::span<const std::uint8_t> rgba, std::size_t count);

// One mip level down by a 2 x 2 box filter; sides halve, never below 1.
std::vector<std::uint8_t> half_size(const std::vector<std::uint8_t>& src, int width, int height);

// The whole chain from straight-alpha RGBA8 pixels. An empty MipImage (no levels) when the
// size is outside 1..4096 or the data is short.
MipImage make_mips(int width, int height, std::span<const std::uint8_t> rgba);

}  // namespace platform
