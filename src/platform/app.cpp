#include "platform/app.hpp"

#include <SDL.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/files.hpp"
#include "platform/system.hpp"
#include "platform/text.hpp"

namespace platform {
namespace {

bool g_app_alive = false;

void* gl_proc(const char* name) { return SDL_GL_GetProcAddress(name); }

void set_context_attributes(bool gles) {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                      gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
}

}  // namespace

std::string read_asset(const std::string& name, std::size_t limit) {
  std::string out;
  if (read_regular_file(asset_dir() + "/" + name, limit, &out) != FileError::None) return "";
  return out;
}

App::~App() {
  canvas_.reset();
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  g_app_alive = false;
}

void prepare_process() {
#if defined(__GLIBC__)
  // Large blocks (textures and buffers in software GL, pictures being prepared) always get a
  // mapping of their own, given back when freed. By default glibc raises this threshold after
  // the first big free, and from then on keeps up to twice the largest block as free heap.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  // Two heaps, this thread's and one for all others: by default every thread that allocates
  // (the GL driver's, its rasterisers, audio, start-up workers) may get a heap of its own,
  // each keeping freed memory apart from the rest.
  mallopt(M_ARENA_MAX, 2);
#endif
  // Mesa's threaded GL dispatch: the driver's share of a draw call (with software GL, shading
  // vertices and binning triangles) runs on a driver thread while this one goes on with the
  // frame. A value the user set is kept; other drivers ignore the variable.
  setenv("mesa_glthread", "true", 0);
  // Mesa's software rasteriser starts a thread per core and wakes them all for every batch;
  // now that frames draw only what moves, waking them costs more than they save: on the
  // development machine's 15 cores the home screen took 14.7 % of a core with them all and
  // 9.1-9.8 % with two (the table kept its display rate), for about 6 MB more resident memory.
  // Two leave a whole redraw some parallel help. A value the user set is kept; other drivers
  // ignore the variable.
  setenv("LP_NUM_THREADS", "2", 0);
  // Mesa names every option set from the environment on stderr unless told to be silent.
  setenv("MESA_DEBUG", "silent", 0);
}

std::unique_ptr<App> App::create(const WindowOptions& options, std::string* error) {
  auto fail = [&](const std::string& what) -> std::unique_ptr<App> {
    if (error) *error = what;
    return nullptr;
  };
  if (g_app_alive) return fail("an App already exists");
  // The fonts need no window: they are decoded on a worker while the window and context open.
  auto fonts = on_worker(&Text::shared_default);
  // No audio (the sound module opens it once the first frame is shown), joystick, game
  // controller, haptic or sensor subsystems: their start-up can take hundreds of
  // milliseconds and a desktop game does not use the latter.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    return fail(std::string("video: ") + SDL_GetError());
  std::unique_ptr<App> app(new App());
  g_app_alive = true;

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  for (bool gles : {true, false}) {
    set_context_attributes(gles);
    app->window_ =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         std::max(1, options.width), std::max(1, options.height), flags);
    if (!app->window_) continue;
    app->context_ = SDL_GL_CreateContext(app->window_);
    if (app->context_) {
      app->gles_ = gles;
      break;
    }
    SDL_DestroyWindow(app->window_);
    app->window_ = nullptr;
  }
  if (!app->context_) return fail(std::string("no GL ES 3.0 or GL 3.3 context: ") + SDL_GetError());
  SDL_GL_MakeCurrent(app->window_, app->context_);
  // Prefer adaptive vsync, then vsync; pacing covers swaps that do not wait anyway.
  if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);

  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(app->window_);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate >= 24 &&
      mode.refresh_rate <= 500)
    app->refresh_hz_ = mode.refresh_rate;

  std::string why;
  app->canvas_ = GlCanvas::create(gl_proc, app->gles_, fonts.get(), read_asset("table"), &why);
  if (!app->canvas_) return fail("canvas: " + why);
  app->find_copy_present();
  app->request_redraw();
  return app;
}

void App::find_copy_present() {
  if (!find_copy_present_x11(window_, &copy_present_)) return;
  canvas_->set_window_kept(true);
  drawable_size(buffer_w_, buffer_h_);  // the first frame takes the window's size as it is
}

void App::present(int w, int h) {
  if (!copy_present_.copy) {
    SDL_GL_SwapWindow(window_);
    return;
  }
  int now_w = 0, now_h = 0;
  if (!window_size_now(copy_present_, &now_w, &now_h) || now_w != w || now_h != h) {
    // The window changed size after the frame began, so the rasteriser's buffer may not be
    // the size the frame was drawn at: a swap shows it whatever its size, and the next frame,
    // drawn whole, follows at once.
    swap_whole(-1, -1);
    request_redraw();
    return;
  }
  // GLX counts rows from the bottom.
  for (const GlCanvas::PixelRect& r : canvas_->last_damage())
    copy_to_window(copy_present_, r.x0, h - r.y1, r.x1 - r.x0, r.y1 - r.y0);
}

void App::swap_whole(int w, int h) {
  SDL_GL_SwapWindow(window_);
  canvas_->forget_target();
  buffer_w_ = w;
  buffer_h_ = h;
}

void App::drawable_size(int& w, int& h) const { SDL_GL_GetDrawableSize(window_, &w, &h); }

bool App::fullscreen() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

WindowPlace App::place() const {
  if (fullscreen()) return windowed_;
  WindowPlace p;
  SDL_GetWindowPosition(window_, &p.x, &p.y);
  SDL_GetWindowSize(window_, &p.width, &p.height);
  return p;
}

void App::set_place(const WindowPlace& p) {
  if (p.width <= 0 || p.height <= 0) return;
  // A display that was unplugged, or one of another size: keep the window where it can be
  // seen and grabbed.
  int display = -1;
  SDL_Rect bounds{};
  for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
    SDL_Rect b{};
    if (SDL_GetDisplayUsableBounds(i, &b) != 0) continue;
    const SDL_Point centre{p.x + p.width / 2, p.y + p.height / 2};
    if (SDL_PointInRect(&centre, &b)) {
      display = i;
      bounds = b;
      break;
    }
    if (display < 0 && i == 0) bounds = b;
  }
  const int w = bounds.w > 0 ? std::min(p.width, bounds.w) : p.width;
  const int h = bounds.h > 0 ? std::min(p.height, bounds.h) : p.height;
  SDL_SetWindowSize(window_, std::max(320, w), std::max(240, h));
  if (display >= 0)
    SDL_SetWindowPosition(window_, p.x, p.y);
  else
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

void App::set_fullscreen(bool on) {
  if (on == fullscreen()) return;
  if (on) windowed_ = place();
  SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  if (!on && windowed_.width > 0) set_place(windowed_);
}

void App::show() { SDL_ShowWindow(window_); }
void App::window_size(int& w, int& h) const { SDL_GetWindowSize(window_, &w, &h); }

void App::request_redraw() { request_redraw_in(0); }

void App::request_redraw_in(double seconds) {
  const std::int64_t at =
      monotonic_ms() + static_cast<std::int64_t>(std::max(0.0, seconds) * 1000.0);
  if (deadline_ < 0 || at < deadline_) deadline_ = at;
}

int App::run(AppHandler& handler) {
  running_ = true;
  while (running_) step(handler, -1);
  return 0;
}

bool App::step(AppHandler& handler, int max_wait_ms) {
  const std::int64_t now = monotonic_ms();
  // A due redraw still waits for the next display period after the last frame.
  std::int64_t wake = -1;
  if (deadline_ >= 0) {
    wake = std::max(deadline_, last_frame_ < 0 ? now : last_frame_ + frame_period_ms());
  }
#if defined(__GLIBC__)
  // Nothing to draw: a good moment to give the heap's free pages back, once it was asked
  // for (after start-up and when the screen changes; trimming costs a millisecond or two, too
  // much to spend at every pause of a still table).
  if (deadline_ < 0 && trim_due_) {
    trim_due_ = false;
    malloc_trim(0);
  }
#endif
  int timeout = -1;
  if (wake >= 0) timeout = static_cast<int>(std::clamp<std::int64_t>(wake - now, 0, 1 << 30));
  if (max_wait_ms >= 0) timeout = timeout < 0 ? max_wait_ms : std::min(timeout, max_wait_ms);

  SDL_Event ev;
  const int got = timeout < 0 ? SDL_WaitEvent(&ev) : SDL_WaitEventTimeout(&ev, timeout);
  if (got) {
    dispatch(handler, ev);
    while (running_ && SDL_PollEvent(&ev)) dispatch(handler, ev);
  }
  if (!running_ || deadline_ < 0) return false;
  const std::int64_t t = monotonic_ms();
  if (t < deadline_ || (last_frame_ >= 0 && t < last_frame_ + frame_period_ms())) return false;
  draw(handler);
  return true;
}

// One display period, rounded down to whole milliseconds so that the loop never falls behind a
// display whose swaps wait for it. A swap that takes long is no sign that it waits (software
// GL copies the frame during the swap), so frames are paced to the period either way.
std::int64_t App::frame_period_ms() const {
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(1000.0 / refresh_hz_));
}

void App::draw(AppHandler& handler) {
  const std::int64_t t = monotonic_ms();
  const double dt =
      last_frame_ < 0 ? 0.0 : std::min(0.25, static_cast<double>(t - last_frame_) / 1000.0);
  last_frame_ = t;
  deadline_ = -1;  // the handler requests the next one if something still moves
  int w = 0, h = 0;
  drawable_size(w, h);
  if (copy_present_.copy && (w != buffer_w_ || h != buffer_h_)) {
    // Mesa's software rasteriser takes the window's new size only at a swap: the last frame,
    // still whole in the back buffer, is swapped once more, and this one is drawn at the new
    // size and shown whole.
    swap_whole(w, h);
  }
  canvas_->begin_frame(w, h);
  handler.frame(*this, dt, *canvas_);
  canvas_->end_frame();
  present(w, h);
  if (++frames_ == 1) trim_due_ = true;  // start-up's temporaries are freed by now
}

void App::dispatch(AppHandler& handler, const SDL_Event& ev) {
  int ww = 1, wh = 1, dw = 1, dh = 1;
  SDL_GetWindowSize(window_, &ww, &wh);
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  // Mouse positions arrive in screen units; the canvas works in drawable pixels.
  const float sx = static_cast<float>(dw) / static_cast<float>(std::max(1, ww));
  const float sy = static_cast<float>(dh) / static_cast<float>(std::max(1, wh));
  InputEvent e;
  switch (ev.type) {
    case SDL_QUIT:
      e.kind = InputEvent::Kind::Close;
      break;
    case SDL_APP_WILLENTERBACKGROUND:
      e.kind = InputEvent::Kind::Paused;
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      e.kind = InputEvent::Kind::Resumed;
      break;
    case SDL_WINDOWEVENT:
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          canvas_->forget_target();
          e.kind = InputEvent::Kind::Resize;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          e.kind = InputEvent::Kind::FocusLost;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          e.kind = InputEvent::Kind::FocusGained;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          canvas_->forget_target();  // the window's pixels may be gone: show all of it again
          request_redraw();
          return;
        default:
          return;
      }
      break;
    case SDL_MOUSEMOTION:
      e.kind = InputEvent::Kind::PointerMove;
      e.x = static_cast<float>(ev.motion.x) * sx;
      e.y = static_cast<float>(ev.motion.y) * sy;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (ev.button.button != SDL_BUTTON_LEFT) return;
      e.kind = ev.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::PointerDown
                                              : InputEvent::Kind::PointerUp;
      e.x = static_cast<float>(ev.button.x) * sx;
      e.y = static_cast<float>(ev.button.y) * sy;
      break;
    case SDL_MOUSEWHEEL: {
      e.kind = InputEvent::Kind::Wheel;
      e.dy = ev.wheel.preciseY;
      if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) e.dy = -e.dy;
      int mx = 0, my = 0;
      SDL_GetMouseState(&mx, &my);
      e.x = static_cast<float>(mx) * sx;
      e.y = static_cast<float>(my) * sy;
      break;
    }
    case SDL_KEYDOWN:
      e.kind = ev.key.keysym.sym == SDLK_AC_BACK ? InputEvent::Kind::Back : InputEvent::Kind::Key;
      e.key = ev.key.keysym.sym;
      e.shift = (ev.key.keysym.mod & KMOD_SHIFT) != 0;
      e.alt = (ev.key.keysym.mod & KMOD_ALT) != 0;
      e.repeat = ev.key.repeat != 0;
      break;
    default:
      return;
  }
  handler.event(*this, e);
}

}  // namespace platform
