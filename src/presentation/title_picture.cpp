// Where the title picture lives and how it is made ready for upload.
#include "platform/text.hpp"
#include "presentation/title_image.hpp"

namespace presentation {

std::string title_file() { return platform::asset_dir() + "/title.png"; }

std::optional<platform::MipImage> prepare_title() {
  const auto image = platform::load_png(title_file());
  if (!image) return std::nullopt;
  platform::MipImage mips = platform::make_mips(image->width, image->height, image->rgba);
  if (!mips.complete()) return std::nullopt;
  return mips;
}

}  // namespace presentation
