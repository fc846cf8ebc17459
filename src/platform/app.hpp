// App: the SDL window, its GL context and the main loop.
//
// The loop draws only when a redraw was requested and is due; otherwise it sleeps in the
// event wait until the next input or the earliest redraw deadline, so a still screen costs
// no CPU. Frames are paced at the display's refresh rate even where buffer swaps return at
// once (software GL, some compositors).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/canvas.hpp"
#include "platform/gl_canvas.hpp"
#include "platform/present_x11.hpp"

struct SDL_Window;
union SDL_Event;

namespace platform {

struct WindowOptions {
  std::string title = "Vantrel";
  int width = 1280, height = 720;  // window size in screen units
  bool hidden = false;             // for tests and off-screen tools
};

// Input and lifecycle, with positions in drawable pixels (the canvas's pixel space).
struct InputEvent {
  enum class Kind {
    PointerMove,
    PointerDown,  // primary button or touch
    PointerUp,
    Wheel,   // dy > 0 scrolls up / away from the user
    Key,     // key press; `key` is an SDL keycode
    Resize,  // the drawable size changed
    FocusLost,
    FocusGained,
    Paused,  // the application goes to the background (phones)
    Resumed,
    Back,   // the system back request (Android back button)
    Close,  // the window's close request
  };
  Kind kind = Kind::PointerMove;
  float x = 0, y = 0;
  float dy = 0;
  std::int32_t key = 0;
  bool shift = false;   // Key: a Shift key was held
  bool alt = false;     // Key: an Alt key was held
  bool repeat = false;  // Key: the system's repeat of a key held down
};

// Where a window stands on the desktop and how big it is, in screen units.
struct WindowPlace {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};

class App;

class AppHandler {
 public:
  virtual ~AppHandler() = default;
  virtual void event(App& app, const InputEvent& e) = 0;
  // One frame: advance by `dt` seconds (time since the previous frame, at most 0.25), then
  // draw on `canvas` (begin_frame/end_frame are done by the loop).
  virtual void frame(App& app, double dt, Canvas& canvas) = 0;
};

// Process-wide settings of the heap and of Mesa's GL driver, for programs that draw with an
// App: call once at the start of main, before any thread starts and before App::create.
// Settings the user made in the environment are kept.
void prepare_process();

class App {
 public:
  ~App();
  // Starts SDL's video and events subsystems only, opens a resizable high-DPI window with a
  // GL ES 3.0 context (desktop GL 3.3 core where ES is missing) and the canvas, whose fonts
  // are decoded on a worker meanwhile. Returns nullptr and sets *error on failure. At most
  // one App exists at a time.
  static std::unique_ptr<App> create(const WindowOptions& options, std::string* error);

  GlCanvas& canvas() { return *canvas_; }
  SDL_Window* window() { return window_; }
  bool gles() const { return gles_; }
  // The window's size in drawable pixels and in screen units.
  void drawable_size(int& w, int& h) const;
  void window_size(int& w, int& h) const;
  double refresh_hz() const { return refresh_hz_; }

  // The window's place while it is not fullscreen (kept from before while it is).
  WindowPlace place() const;
  // Moves and sizes the window; a place that would leave it mostly off every display is
  // not taken, and a size is held to what the display can show.
  void set_place(const WindowPlace& p);
  bool fullscreen() const;
  // Fills the display without changing its mode, or returns to the window's place.
  void set_fullscreen(bool on);
  // Shows a window made hidden.
  void show();

  // Draw at the next paced frame.
  void request_redraw();
  // Draw no later than `seconds` from now (the earliest request wins).
  void request_redraw_in(double seconds);
  // Ends run() after the current iteration.
  void quit() { running_ = false; }

  // Runs until quit(). Returns 0.
  int run(AppHandler& handler);
  // One loop iteration: waits at most `max_wait_ms` for input or the next deadline
  // (-1 = as long as needed), handles the events, and draws if a redraw is due. Returns
  // true when a frame was drawn. run() is this in a loop; tests call it directly.
  bool step(AppHandler& handler, int max_wait_ms);

  std::int64_t frames_drawn() const { return frames_; }
  // Gives the heap's free pages back to the system the next time nothing is to be drawn
  // (glibc keeps them otherwise); for moments after much was freed.
  void trim_when_idle() { trim_due_ = true; }

 private:
  App() = default;
  void dispatch(AppHandler& handler, const SDL_Event& ev);
  void draw(AppHandler& handler);
  std::int64_t frame_period_ms() const;
  void find_copy_present();
  void present(int w, int h);  // the drawable's size in pixels, as the frame was drawn
  // Swaps the back buffer whole, so the next frame is drawn whole too, and takes w by h as
  // the rasteriser's buffer size from then on (-1: unknown).
  void swap_whole(int w, int h);

  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool gles_ = true;
  std::unique_ptr<GlCanvas> canvas_;
  bool running_ = true;
  double refresh_hz_ = 60;
  // Redraw deadline in ms of monotonic_ms(); -1 = none.
  std::int64_t deadline_ = -1;
  std::int64_t last_frame_ = -1;
  std::int64_t frames_ = 0;
  bool trim_due_ = false;  // the heap is to be trimmed when the loop next goes idle
  // Software GL under X11: frames are shown by copying the changed parts of the back buffer
  // to the window (GLX_MESA_copy_sub_buffer), which leaves the back buffer as it was, so the
  // next frame needs to draw only what changes. Null where frames are swapped.
  CopyPresent copy_present_;
  // The size the rasteriser's window buffer was last taken at: it reads the window's size
  // again only after a swap, and copying a rectangle its buffer does not hold is an X error.
  int buffer_w_ = -1, buffer_h_ = -1;
  WindowPlace windowed_;  // the place to return to from fullscreen
};

// Reads a whole data file (at most `limit` bytes); "" when missing or larger.
std::string read_asset(const std::string& name, std::size_t limit = 1 << 20);

}  // namespace platform
