// The whole X display as a PNG, apart from the game's sources: Xlib's macros (Bool, Status)
// clash with their names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shot/png.hpp"

// The whole X display (both windows) as a PNG.
bool save_display(const std::string& path) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const Window root = DefaultRootWindow(d);
  XWindowAttributes a;
  XGetWindowAttributes(d, root, &a);
  XImage* img = XGetImage(d, root, 0, 0, static_cast<unsigned>(a.width),
                          static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  bool ok = false;
  if (img) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(a.width) * a.height * 4);
    std::size_t k = 0;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        const unsigned long px = XGetPixel(img, x, y);
        rgba[k++] = static_cast<std::uint8_t>((px & img->red_mask) >> 16);
        rgba[k++] = static_cast<std::uint8_t>((px & img->green_mask) >> 8);
        rgba[k++] = static_cast<std::uint8_t>(px & img->blue_mask);
        rgba[k++] = 255;
      }
    ok = shot::write_png(path, a.width, a.height, rgba);
    XDestroyImage(img);
  }
  XCloseDisplay(d);
  return ok;
}
