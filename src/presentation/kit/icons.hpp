// The icon set: 29 symbols drawn by our own code as vector paths on a 32 x 32 grid and
// rasterised once at start into 128 x 128 white images. Drawing an icon only scales the
// image and multiplies it by a tint, so one image serves every colour.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas.hpp"

namespace presentation {

// A rasterised icon: straight (not premultiplied) RGBA, rows top first. Every pixel is
// white; only alpha carries the shape, so mipmaps and tinting never pick up dark fringes.
struct IconImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  // Alpha at pixel (x, y); 0 outside the image.
  std::uint8_t alpha(int x, int y) const;
};

struct Icons {
  static constexpr int GRID = 32;   // design units per side
  static constexpr int SIZE = 128;  // rendered pixels per side

  // Every icon id, in a fixed order.
  static const std::array<std::string_view, 29>& ids();

  // Whether the id names an icon of the set.
  static bool known(std::string_view id);

  // Rasterises one icon at px x px pixels (1..1024); nullopt for an unknown id, a size out
  // of range or a failure of the rasteriser.
  static std::optional<IconImage> render(std::string_view id, int px = SIZE);

  // Every icon of the set at SIZE pixels, keyed by id.
  static std::map<std::string, IconImage, std::less<>> render_all();

  // Renders every icon and uploads it (with mipmaps) to the canvas. An icon whose rendering
  // or upload fails is left out, so drawing it draws nothing.
  static std::map<std::string, platform::ImageId, std::less<>> make(platform::Canvas& canvas);

  // make() in two halves: rendering every icon with its mip levels needs no canvas, so it
  // may run on another thread; the upload then only copies the levels.
  using Prepared = std::map<std::string, platform::MipImage, std::less<>>;
  static Prepared prepare();
  static std::map<std::string, platform::ImageId, std::less<>> upload(platform::Canvas& canvas,
                                                                      const Prepared& icons);
};

}  // namespace presentation
