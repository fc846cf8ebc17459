#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shot {

// Writes RGBA8 rows (top first) as an 8-bit RGBA PNG. False on any failure.
bool write_png(const std::string& path, int width, int height,
               const std::vector<std::uint8_t>& rgba);

}  // namespace shot
