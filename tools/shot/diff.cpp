// vantrel-shot-diff DIR_A DIR_B [HEAT_DIR]: compares the PNG files of the same name in two
// folders of vantrel-shot output. Prints, per file, the largest and the mean channel
// difference and how many pixels differ by more than 8 levels in some channel; with HEAT_DIR,
// writes an image per differing file that shows where (brighter = larger difference).
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shot/png.hpp"

namespace {

struct Image {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba;
};

bool read_png(const std::string& path, Image& out) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGBA;
  if (img.width > 8192 || img.height > 8192) {
    png_image_free(&img);
    return false;
  }
  out.w = static_cast<int>(img.width);
  out.h = static_cast<int>(img.height);
  out.rgba.resize(PNG_IMAGE_SIZE(img));
  return png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: vantrel-shot-diff DIR_A DIR_B [HEAT_DIR]\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const std::string heat = argc > 3 ? argv[3] : "";
  if (!heat.empty()) fs::create_directories(heat);
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(argv[1]))
    if (e.path().extension() == ".png") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  int worst = 0;
  for (const fs::path& a : files) {
    const fs::path b = fs::path(argv[2]) / a.filename();
    Image ia, ib;
    if (!read_png(a.string(), ia) || !read_png(b.string(), ib) || ia.w != ib.w || ia.h != ib.h) {
      std::printf("%-40s missing or different size\n", a.filename().c_str());
      worst = 255;
      continue;
    }
    int max = 0;
    double sum = 0;
    long over = 0;
    std::vector<std::uint8_t> map(ia.rgba.size());
    for (std::size_t p = 0; p < ia.rgba.size(); p += 4) {
      int m = 0;
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(static_cast<int>(ia.rgba[p + c]) - static_cast<int>(ib.rgba[p + c]));
        sum += d;
        m = std::max(m, d);
      }
      max = std::max(max, m);
      if (m > 8) ++over;
      const auto v = static_cast<std::uint8_t>(std::min(255, m * 8));
      map[p] = map[p + 1] = map[p + 2] = v;
      map[p + 3] = 255;
    }
    worst = std::max(worst, max);
    std::printf("%-40s max %3d  mean %.4f  pixels>8 %ld\n", a.filename().c_str(), max,
                sum / static_cast<double>(ia.rgba.size() / 4 * 3), over);
    if (!heat.empty() && max > 0)
      shot::write_png((fs::path(heat) / a.filename()).string(), ia.w, ia.h, map);
  }
  std::printf("largest difference: %d\n", worst);
  return 0;
}
