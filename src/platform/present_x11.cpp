#include "platform/present_x11.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>
#include <string_view>

namespace platform {

bool find_copy_present_x11(SDL_Window* window, CopyPresent* out) {
#if defined(SDL_VIDEO_DRIVER_X11)
  // Only for software rasterisers, which pay for every pixel they draw; a GPU draws a whole
  // frame for little and may tear while copying.
  using GetString = const unsigned char* (*)(unsigned);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const auto* renderer = get_string ? get_string(0x1F01) : nullptr;  // GL_RENDERER
  const std::string_view name = renderer ? reinterpret_cast<const char*>(renderer) : "";
  if (name.find("llvmpipe") == std::string_view::npos &&
      name.find("softpipe") == std::string_view::npos)
    return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  // The context must be GLX's (SDL may also open X11 windows through EGL).
  using CurrentContext = void* (*)();
  using Extensions = const char* (*)(Display*, int);
  using Copy = void (*)(Display*, ::Window, int, int, int, int);
  auto current = reinterpret_cast<CurrentContext>(SDL_GL_GetProcAddress("glXGetCurrentContext"));
  auto extensions = reinterpret_cast<Extensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
  auto copy = reinterpret_cast<Copy>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
  // The window's size is asked of the server through GLX, as XGetGeometry would, without
  // linking Xlib itself.
  auto query = SDL_GL_GetProcAddress("glXQueryDrawable");
  if (!current || !current() || !extensions || !copy || !query) return false;
  Display* display = info.info.x11.display;
  const char* list = extensions(display, DefaultScreen(display));
  if (!list || !std::strstr(list, "GLX_MESA_copy_sub_buffer")) return false;
  out->copy = reinterpret_cast<void*>(copy);
  out->query = query;
  out->display = display;
  out->window = info.info.x11.window;
  return true;
#else
  (void)window;
  (void)out;
  return false;
#endif
}

void copy_to_window(const CopyPresent& p, int x, int y, int w, int h) {
#if defined(SDL_VIDEO_DRIVER_X11)
  using Copy = void (*)(Display*, ::Window, int, int, int, int);
  reinterpret_cast<Copy>(p.copy)(static_cast<Display*>(p.display), p.window, x, y, w, h);
#else
  (void)p, (void)x, (void)y, (void)w, (void)h;
#endif
}

bool window_size_now(const CopyPresent& p, int* w, int* h) {
#if defined(SDL_VIDEO_DRIVER_X11)
  using Query = void (*)(Display*, ::Window, int, unsigned*);
  const auto query = reinterpret_cast<Query>(p.query);
  constexpr int GLX_WIDTH = 0x801D, GLX_HEIGHT = 0x801E;
  unsigned width = 0, height = 0;
  query(static_cast<Display*>(p.display), p.window, GLX_WIDTH, &width);
  query(static_cast<Display*>(p.display), p.window, GLX_HEIGHT, &height);
  *w = static_cast<int>(width);
  *h = static_cast<int>(height);
  return width > 0 && height > 0;
#else
  (void)p, (void)w, (void)h;
  return false;
#endif
}

}  // namespace platform
