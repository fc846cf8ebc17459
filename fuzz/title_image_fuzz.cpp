// Arbitrary bytes into the PNG decoder: it must refuse or give a whole image of the stated
// size, never read or write out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/png/png.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A small side limit keeps a forged header from asking for huge buffers.
  auto img = platform::decode_png({data, size}, 512);
  if (img) {
    if (img->width < 1 || img->height < 1 || img->width > 512 || img->height > 512) std::abort();
    if (img->rgba.size() != static_cast<std::size_t>(img->width) * img->height * 4) std::abort();
  }
  return 0;
}
