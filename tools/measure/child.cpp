#include "measure/child.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "measure/probe.hpp"
#include "online/client.hpp"
#include "platform/app.hpp"
#include "presentation/main_loop.hpp"

namespace measure {

// ---- The bare program --------------------------------------------------------------------

int bare(bool still, bool parts) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_Window* w =
      SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                       SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!w) return 1;
  SDL_GLContext ctx = SDL_GL_CreateContext(w);
  if (!ctx) return 1;
  using ClearColor = void (*)(float, float, float, float);
  using Clear = void (*)(unsigned);
  auto clear_color = reinterpret_cast<ClearColor>(SDL_GL_GetProcAddress("glClearColor"));
  auto clear = reinterpret_cast<Clear>(SDL_GL_GetProcAddress("glClear"));
  clear_color(0.05f, 0.2f, 0.15f, 1);
  clear(0x4000);  // GL_COLOR_BUFFER_BIT
  SDL_GL_SwapWindow(w);
  std::printf("first_frame %.9f\n", now_s());
  std::fflush(stdout);
  if (still) {
    const double c0 = cpu_s(), t0 = now_s();
    SDL_Event e;
    while (now_s() - t0 < 10) SDL_WaitEventTimeout(&e, 100);
    std::printf("frames 0\ncpu_ms %.3f\nrss_kb %ld\nhwm_kb %ld\n", (cpu_s() - c0) * 1000,
                status_kb("VmRSS"), status_kb("VmHWM"));
    if (parts) print_memory_parts();
  }
  SDL_GL_DeleteContext(ctx);
  SDL_DestroyWindow(w);
  SDL_Quit();
  return 0;
}

// ---- The game ------------------------------------------------------------------------------

namespace {

// Steps the real loop for `seconds` of wall time.
void pump(platform::App& app, presentation::Shell& shell, double seconds) {
  const double t0 = now_s();
  while (now_s() - t0 < seconds) app.step(shell, 5);
}

// Steps until the player may act and nothing on the table moves.
bool until_still_turn(platform::App& app, presentation::Shell& shell, double limit) {
  auto& s = shell.screen();
  const double t0 = now_s();
  while (now_s() - t0 < limit) {
    app.step(shell, 5);
    if (s.screen != "game") return false;
    if (s.table.is_turn() && !s.live()) return true;
  }
  return false;
}

// Sets the player's table with the three highest cards of the hand, and confirms it.
void set_table(presentation::Main& s) {
  std::vector<int> hand(s.table.shown.players[0].hand.begin(), s.table.shown.players[0].hand.end());
  std::sort(hand.begin(), hand.end());
  for (int i = 0; i < 3; ++i) {
    s.action({presentation::Act::card, hand[static_cast<std::size_t>(5 - i)]});
    s.action({presentation::Act::slot, i});
  }
  s.action({presentation::Act::confirm});
}

// A 4-seat match: sets the table, then plays six moves of the player with every animation,
// the bots' moves between them included. Returns false when it never reached a still turn.
bool play_moves(platform::App& app, presentation::Shell& shell, long& peak_kb) {
  auto& s = shell.screen();
  s.storage->settings.players = 4;
  s.action({presentation::Act::quick});
  pump(app, shell, 1.2);
  set_table(s);
  for (int move = 0; move < 6; ++move) {
    if (!until_still_turn(app, shell, 30)) break;
    int pick = -1;
    for (int c : s.table.shown.players[0].hand)
      if (presentation::playable(s.table.shown, c) && (pick < 0 || c < pick)) pick = c;
    if (pick >= 0) {
      s.action({presentation::Act::card, pick});
      s.action({presentation::Act::play});
    } else {
      s.action({presentation::Act::take});
    }
    peak_kb = std::max(peak_kb, status_kb("VmRSS"));
  }
  if (!until_still_turn(app, shell, 30)) {
    std::fprintf(stderr, "vantrel-measure: never reached a still turn\n");
    return false;
  }
  peak_kb = std::max(peak_kb, status_kb("VmRSS"));
  return true;
}

// A tap as the pointer makes it: press and release on the centre of the control's region,
// once the control is drawn and answers there. Returns false when it did not within `limit`.
bool tap(platform::App& app, presentation::Shell& shell, presentation::Action id, double limit) {
  auto& s = shell.screen();
  const double t0 = now_s();
  while (now_s() - t0 < limit) {
    for (const auto& h : s.kit.hits) {
      if (h.action != id) continue;
      const presentation::Vec2 centre{h.rect.x + h.rect.w / 2, h.rect.y + h.rect.h / 2};
      if (s.locate(centre) != id || s.table.motion() > 0) break;
      const presentation::BoardFit fit = presentation::fit_board(s.kit.window());
      platform::InputEvent e;
      e.x = static_cast<float>(fit.offset_x + centre.x * fit.scale);
      e.y = static_cast<float>(fit.offset_y + centre.y * fit.scale);
      e.kind = platform::InputEvent::Kind::PointerDown;
      shell.event(app, e);
      e.kind = platform::InputEvent::Kind::PointerUp;
      shell.event(app, e);
      return true;
    }
    app.step(shell, 5);
  }
  return false;
}

// From the home screen of a first run to the player's first card on the pile, by taps only.
int first_minute(platform::App& app, presentation::Shell& shell, bool suggest) {
  using presentation::Act;
  auto& s = shell.screen();
  int taps = 0;
  auto press = [&](presentation::Action id) {
    if (!tap(app, shell, id, 30)) {
      std::fprintf(stderr, "vantrel-measure: %s never answered\n",
                   presentation::to_string(id).c_str());
      return false;
    }
    ++taps;
    return true;
  };
  if (!press({Act::quick})) return 1;
  if (suggest) {
    if (!press({Act::suggest})) return 1;
  } else {
    // The three highest cards, each by a tap on the card and a tap on a slot.
    while (s.table.motion() > 0 || s.kit.hits.empty()) app.step(shell, 5);
    std::vector<int> hand(s.table.shown.players[0].hand.begin(),
                          s.table.shown.players[0].hand.end());
    std::sort(hand.begin(), hand.end());
    for (int i = 0; i < 3; ++i) {
      if (!press({Act::card, hand[static_cast<std::size_t>(5 - i)]})) return 1;
      if (!press({Act::slot, i})) return 1;
    }
  }
  if (!press({Act::confirm})) return 1;
  const double confirmed = now_s();
  // The player's turn (the bots open first when they hold the lowest opening rank).
  if (!until_still_turn(app, shell, 60)) return 1;
  const double waited = now_s() - confirmed;
  int pick = -1;
  for (int c : s.table.shown.players[0].hand)
    if (presentation::playable(s.table.shown, c) && (pick < 0 || c < pick)) pick = c;
  if (pick < 0) return 1;
  if (!press({Act::card, pick}) || !press({Act::play})) return 1;
  while (s.table.motion() > 0) app.step(shell, 5);
  std::printf("taps %d\nconfirmed_s %.9f\nwaited_s %.9f\npile_s %.9f\n", taps, confirmed, waited,
              now_s());
  return 0;
}

// Starts the game in the program's own order (src/main.cpp) and runs body(app, shell) on it.
template <class Body>
int with_game(Body body) {
  platform::prepare_process();
  auto work = presentation::StartupWork::begin();
  std::string error;
  auto app = platform::App::create(platform::WindowOptions{}, &error);
  if (!app) {
    std::fprintf(stderr, "vantrel-measure: %s\n", error.c_str());
    return 1;
  }
  presentation::Shell shell(*app, std::move(work));
  return body(*app, shell);
}

// The home screen for 10 s, then six moves of a match: frames, CPU and the motion's rate.
int home_run(platform::App& app, presentation::Shell& shell, std::int64_t& frames) {
  // The home screen with its drifting decorations, after start-up has settled.
  pump(app, shell, 1);
  // Frames that follow the last within 0.1 s belong to a run of motion; their rate is the
  // frame rate while something moves (the table is not drawn at all while nothing does).
  double last_frame = -1, moving_s = 0;
  std::int64_t moving_frames = 0;
  shell.on_frame = [&] {
    ++frames;
    const double t = now_s();
    if (last_frame >= 0 && t - last_frame < 0.1) {
      moving_s += t - last_frame;
      ++moving_frames;
    }
    last_frame = t;
  };
  const std::int64_t f_home = frames;
  const double c_home = cpu_s(), t_home = now_s();
  pump(app, shell, 10);
  moving_frames = 0;
  moving_s = 0;
  const double home_s = now_s() - t_home;
  std::printf("home_frames %lld\nhome_cpu_ms %.3f\nhome_s %.3f\n",
              static_cast<long long>(frames - f_home), (cpu_s() - c_home) * 1000, home_s);
  long peak = 0;
  const std::int64_t f_play = frames;
  const double c_play = cpu_s(), t_play = now_s();
  if (!play_moves(app, shell, peak)) return 1;
  const double play_s = now_s() - t_play, play_cpu = cpu_s() - c_play;
  std::printf("play_frames %lld\nplay_cpu_ms %.3f\nplay_s %.3f\nrefresh_hz %.1f\n",
              static_cast<long long>(frames - f_play), play_cpu * 1000, play_s, app.refresh_hz());
  std::printf("moving_frames %lld\nmoving_s %.3f\n", static_cast<long long>(moving_frames),
              moving_s);
  std::printf("layer_kb %.1f\ndrifting_kb %.1f\n",
              static_cast<double>(app.canvas().layer_bytes()) / 1024,
              static_cast<double>(app.canvas().drifting_bytes()) / 1024);
  return 0;
}

// A still turn after a few moves: frames and CPU over 10 s, and resident memory.
int still_run(platform::App& app, presentation::Shell& shell, std::int64_t& frames, bool parts) {
  // The home screen's decorations: about 30 frames a second.
  std::int64_t f_home = frames;
  pump(app, shell, 3);
  const double home_fps = static_cast<double>(frames - f_home) / 3;

  long peak = 0;
  const std::int64_t f_play = frames;
  const double t_play = now_s();
  if (!play_moves(app, shell, peak)) return 1;
  const double play_fps = static_cast<double>(frames - f_play) / (now_s() - t_play);
  const std::int64_t f0 = frames;
  const double c0 = cpu_s(), t0 = now_s();
  while (now_s() - t0 < 10) app.step(shell, 100);
  std::printf("home_fps %.1f\nplay_fps %.1f\n", home_fps, play_fps);
  std::printf("frames %lld\ncpu_ms %.3f\nrss_kb %ld\nhwm_kb %ld\n",
              static_cast<long long>(frames - f0), (cpu_s() - c0) * 1000, peak, status_kb("VmHWM"));
  if (parts) print_memory_parts();
  return 0;
}

int game_on(platform::App& app, presentation::Shell& shell, GameRun what, bool parts) {
  bool first = true;
  std::int64_t frames = 0;
  shell.on_frame = [&] {
    ++frames;
    if (first) {
      first = false;
      std::printf("first_frame %.9f\n", now_s());
      std::fflush(stdout);
    }
  };
  while (first) app.step(shell, 100);
  if (what == GameRun::first_frame) return 0;
  if (what == GameRun::first_by_hand || what == GameRun::first_suggested)
    return first_minute(app, shell, what == GameRun::first_suggested);
  if (what == GameRun::home) return home_run(app, shell, frames);
  return still_run(app, shell, frames, parts);
}

// ---- An online table ------------------------------------------------------------------------

// Hosts a room, lets the guest join it, deals, and has both set their tables; false when
// any step was not reached within 10 s.
bool reach_table(platform::App& app, presentation::Shell& shell, online::Client& guest) {
  auto& s = shell.screen();
  auto run = [&](double limit, const std::function<bool()>& done) {
    const double t0 = now_s();
    while (now_s() - t0 < limit) {
      app.step(shell, 5);
      guest.step(0);
      if (done()) return true;
    }
    std::fprintf(stderr, "vantrel-measure: the online table was not reached (%s / %s)\n",
                 s.net->error().c_str(), guest.error().c_str());
    return false;
  };
  s.action({presentation::Act::online});
  if (!run(10, [&] { return !s.net->last_update().empty() && !s.net->busy(); })) return false;
  s.action({presentation::Act::create});
  if (!run(10, [&] { return s.net->current().get_string("code") != nullptr; })) return false;
  const std::string code = *s.net->current().get_string("code");
  guest.watch();
  if (!run(10, [&] { return !guest.last_update().empty() && !guest.busy(); })) return false;
  guest.send("join", value::record({{"code", value::Value(code)}}));
  if (!run(10, [&] {
        const value::Array* names = s.net->current().get_array("names");
        return names && names->size() == 2 && !s.net->pending();
      }))
    return false;
  s.action({presentation::Act::deal});
  if (!run(10, [&] { return s.table.remote() && s.table.motion() <= 0; })) return false;
  set_table(s);
  // The guest sets its table on the view after the game's, so neither is late.
  auto guest_rev = [&] {
    const value::Value* g = guest.current().find("game");
    const value::Value* rev = g ? g->find("rev") : nullptr;
    return rev ? static_cast<std::int64_t>(rev->is_int() ? rev->as_int() : rev->as_float()) : -1;
  };
  if (!run(10, [&] { return !s.net->pending() && guest_rev() == s.table.shown.rev; })) return false;
  const value::Value* g = guest.current().find("game");
  const value::Value* own = g && g->get_array("players") ? &(*g->get_array("players"))[0] : nullptr;
  const value::Array* cards = own ? own->get_array("hand") : nullptr;
  if (!cards || cards->size() < 3) return false;
  value::Array three(cards->begin(), cards->begin() + 3);
  guest.send("setup", value::record({{"rev", value::Value(guest_rev())},
                                     {"window", value::Value(-1)},
                                     {"cards", value::Value(three)},
                                     {"extra", value::Value(value::Array{})},
                                     {"slot", value::Value(-1)}}));
  return run(
      10, [&] { return s.table.shown.phase == game_core::Phase::turn && s.table.motion() <= 0; });
}

// Frames and CPU over 10 s of waiting for a move at the table.
void count_waiting(platform::App& app, presentation::Shell& shell, online::Client& guest,
                   std::int64_t& frames) {
  // Frames that follow the last within 0.1 s come from the client's replies (or motion);
  // the others from the table's timed redraw and the seat reads falling due.
  double last_frame = -1;
  std::int64_t close_frames = 0;
  shell.on_frame = [&] {
    ++frames;
    const double t = now_s();
    if (last_frame >= 0 && t - last_frame < 0.1) ++close_frames;
    last_frame = t;
  };
  const std::int64_t f0 = frames;
  const double c0 = cpu_s(), t0 = now_s();
  while (now_s() - t0 < 10) {
    app.step(shell, 100);
    guest.step(0);
  }
  std::printf("close_frames %lld\n", static_cast<long long>(close_frames));
  std::printf("online_frames %lld\nonline_cpu_ms %.3f\nonline_s %.3f\nrefresh_hz %.1f\n",
              static_cast<long long>(frames - f0), (cpu_s() - c0) * 1000, now_s() - t0,
              app.refresh_hz());
  std::printf("my_turn %d\n", shell.screen().table.is_turn() ? 1 : 0);
}

int game_online_on(platform::App& app, presentation::Shell& shell) {
  std::int64_t frames = 0;
  shell.on_frame = [&] { ++frames; };
  auto guest = online::make_online_client();
  guest->configure(std::string(std::getenv("XDG_DATA_HOME")) + "/guest-");
  if (!reach_table(app, shell, *guest)) return 1;
  pump(app, shell, 1);
  count_waiting(app, shell, *guest, frames);
  return 0;
}

}  // namespace

int game(GameRun what, bool parts) {
  return with_game([&](platform::App& app, presentation::Shell& shell) {
    return game_on(app, shell, what, parts);
  });
}

int game_online() { return with_game(game_online_on); }

}  // namespace measure
