// Where the title picture lives and how it is made ready for upload. Apart from the decoder
// in title_image.cpp, which is built on its own for fuzzing, because these need the platform
// layer.
#include "platform/text.hpp"
#include "presentation/title_image.hpp"

namespace presentation {

std::string title_file() { return platform::asset_dir() + "/title.png"; }

std::optional<platform::MipImage> prepare_title() {
  const auto image = load_png(title_file());
  if (!image) return std::nullopt;
  platform::MipImage mips = platform::make_mips(image->width, image->height, image->rgba);
  if (!mips.complete()) return std::nullopt;
  return mips;
}

}  // namespace presentation
