// Loading the title picture: its PNG data file decoded (platform/png) and made ready for upload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/image.hpp"
#include "platform/png/png.hpp"

namespace presentation {

// The title picture's data file.
std::string title_file();

// The title picture read, decoded and made ready for upload with its mip levels; it needs no
// canvas, so it may run on another thread. nullopt when the file cannot be loaded.
std::optional<platform::MipImage> prepare_title();

}  // namespace presentation
