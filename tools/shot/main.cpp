// vantrel-shot [--out DIR] [--scale S] [--passes N] [--list] [SCENE...]
// --passes draws each scene N times and keeps the last, so cached pictures are what is shown.
// Renders the named scenes (all when none is named) with the GL canvas into DIR/SCENE.png, and
// fails when a picture is blank (one colour all over).
// Run with SDL_VIDEODRIVER=offscreen for a headless machine.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/app.hpp"
#include "shot/png.hpp"
#include "shot/shot.hpp"

namespace shot {

std::vector<Scene>& scenes() {
  static std::vector<Scene> all;
  return all;
}

Register::Register(const char* name, DrawFn draw, float width, float height) {
  scenes().push_back({name, width, height, std::move(draw)});
}

}  // namespace shot

namespace {

// True when every pixel of an RGBA picture has the same value.
bool blank(const std::vector<std::uint8_t>& rgba) {
  if (rgba.size() < 4) return true;
  for (std::size_t i = 4; i + 3 < rgba.size(); i += 4)
    if (!std::equal(rgba.begin() + static_cast<std::ptrdiff_t>(i),
                    rgba.begin() + static_cast<std::ptrdiff_t>(i + 4), rgba.begin()))
      return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out = ".";
  float scale = 1;
  int passes = 1;
  std::vector<std::string> wanted;
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (a == "--scale" && i + 1 < argc) {
      scale = std::strtof(argv[++i], nullptr);
    } else if (a == "--passes" && i + 1 < argc) {
      passes = std::clamp(std::atoi(argv[++i]), 1, 10);
    } else if (a == "--list") {
      list = true;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(
          stderr, "usage: vantrel-shot [--out DIR] [--scale S] [--passes N] [--list] [SCENE...]\n");
      return 2;
    } else {
      wanted.push_back(a);
    }
  }
  if (list) {
    for (const auto& s : shot::scenes()) std::printf("%s\n", s.name.c_str());
    return 0;
  }
  if (!(scale > 0.05f && scale <= 4)) {
    std::fprintf(stderr, "vantrel-shot: scale must be in (0.05, 4]\n");
    return 2;
  }
  std::vector<const shot::Scene*> run;
  for (const auto& s : shot::scenes())
    if (wanted.empty() || std::find(wanted.begin(), wanted.end(), s.name) != wanted.end())
      run.push_back(&s);
  for (const auto& w : wanted) {
    bool found = false;
    for (const auto* s : run) found = found || s->name == w;
    if (!found) {
      std::fprintf(stderr, "vantrel-shot: no scene named %s\n", w.c_str());
      return 2;
    }
  }
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  std::string error;
  platform::WindowOptions options;
  options.title = "vantrel-shot";
  options.width = 64;
  options.height = 64;
  options.hidden = true;
  platform::prepare_process();
  auto app = platform::App::create(options, &error);
  if (!app) {
    std::fprintf(stderr, "vantrel-shot: %s\n", error.c_str());
    return 1;
  }
  platform::GlCanvas& canvas = app->canvas();
  int failures = 0;
  for (const auto* s : run) {
    const int w = static_cast<int>(s->width * scale + 0.5f),
              h = static_cast<int>(s->height * scale + 0.5f);
    if (!canvas.use_offscreen_target(w, h)) {
      std::fprintf(stderr, "vantrel-shot: %s: no %dx%d target\n", s->name.c_str(), w, h);
      ++failures;
      continue;
    }
    for (int pass = 0; pass < passes; ++pass) {
      canvas.set_view(scale, 0, 0);
      canvas.begin_frame(w, h);
      s->draw(canvas, shot::Frame{s->width, s->height, scale});
      canvas.end_frame();
    }
    const std::string path = out + "/" + s->name + ".png";
    const std::vector<std::uint8_t> pixels = canvas.read_pixels(w, h);
    if (blank(pixels)) {
      // Every scene draws something; one colour over the whole picture means nothing was.
      std::fprintf(stderr, "vantrel-shot: %s: the picture is blank\n", s->name.c_str());
      ++failures;
    }
    if (!shot::write_png(path, w, h, pixels)) {
      std::fprintf(stderr, "vantrel-shot: cannot write %s\n", path.c_str());
      ++failures;
      continue;
    }
    std::printf("%s (%d draw calls)\n", path.c_str(), canvas.last_draw_calls());
  }
  return failures ? 1 : 0;
}
