// Showing frames by copying the changed parts of the back buffer to an X11 window, apart from
// the rest of the platform layer because the X11 headers define names like None and Bool.
#pragma once

struct SDL_Window;

namespace platform {

struct CopyPresent {
  void* copy = nullptr;   // glXCopySubBufferMESA
  void* query = nullptr;  // glXQueryDrawable
  void* display = nullptr;
  unsigned long window = 0;
};

// True, with the copy filled in, when the window's current context is GLX on a software
// rasteriser that offers GLX_MESA_copy_sub_buffer.
bool find_copy_present_x11(SDL_Window* window, CopyPresent* out);
// Shows the back buffer's rectangle at (x, y) (rows counted from the bottom) in the window.
void copy_to_window(const CopyPresent& p, int x, int y, int w, int h);
// The window's size as the X server has it now (it may be ahead of SDL's events).
bool window_size_now(const CopyPresent& p, int* w, int* h);

}  // namespace platform
