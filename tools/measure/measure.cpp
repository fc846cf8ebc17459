// vantrel-measure: start-up, idle and memory figures of the game beside a bare SDL2 program
// that opens a window with a GL context and shows one cleared frame, measured the same way.
//
//   vantrel-measure startup [RUNS]   median time from spawn to the first frame shown, for the
//                                    bare program and the game (each run a fresh process)
//   vantrel-measure still            bare and game: frames drawn and process CPU time over
//                                    10 s of a still screen (the game: the player's turn, after
//                                    a few moves), and resident memory
//   vantrel-measure home             the game: frames and process CPU time over 10 s of the
//                                    home screen with its drifting decorations, then frames a
//                                    second and process CPU while six moves of a 4-seat match
//                                    play with every animation
//   vantrel-measure memory           as still, then resident memory by kind of mapping (heap,
//                                    other anonymous, libraries, shared memory) for the bare
//                                    program and the game, and the biggest libraries
//   vantrel-measure first [RUNS]     the first minute on a fresh profile: launch to the
//                                    player's first card landing on the pile, by pointer
//                                    taps each made on the first frame its control answers
//                                    (no thinking time), once setting the table by hand (a
//                                    card and a slot, three times) and once with Suggest;
//                                    prints the taps and the median seconds
//   vantrel-measure online [BASE]    the game at an online table against the server at BASE
//                                    (default http://127.0.0.1:8095/, scripts/serve): frames
//                                    and process CPU time over 10 s while it waits for a move,
//                                    a second player joining through a bare client
//   vantrel-measure audio            decoded sound clips and music loops: samples and MB held
//                                    (the game decodes them only with a real audio device)
//   vantrel-measure child MODE       one measured process (used by the ones above); the mode
//                                    game-held is game-still that ends without tearing down,
//                                    so under heaptrack its "leaks" are what the game held
//                                    at the still turn
//
// Run it under a display (Xvfb). The game keeps its data in a fresh temporary directory.
// Children run one at a time, each after a pause of 0.1 s.
#include <SDL.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/sound.hpp"
#include "online/client.hpp"
#include "online/config.hpp"
#include "platform/app.hpp"
#include "presentation/main_loop.hpp"
#include "value/json.hpp"

extern char** environ;

namespace {

double now_s() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double cpu_s() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  return -1;
}

// Resident memory by kind of mapping, from /proc/self/smaps, printed as "rss_<kind>_kb" lines:
// heap (the brk heap), anon (other anonymous mappings: big allocations, malloc arenas, thread
// stacks, the GL driver's buffers), shm (System V and memfd shared memory, e.g. window back
// buffers), files (libraries and other mapped files), and "lib <name> <kB>" for the largest
// files. Then malloc's own view: bytes in use, free but kept, and in mmapped blocks.
void print_memory_parts() {
  std::ifstream in("/proc/self/smaps");
  std::string line, name;
  std::map<std::string, long> files;
  long heap = 0, anon = 0, shm = 0, file_total = 0;
  while (std::getline(in, line)) {
    // A mapping's header: "start-end perms offset dev inode [path]"; the fields follow it.
    const bool header = !line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
                        line.find('-') < line.find(' ');
    if (header) {
      std::size_t pos = 0;
      for (int field = 0; field < 5 && pos != std::string::npos; ++field)
        pos = line.find_first_not_of(' ', line.find(' ', pos));
      name = pos == std::string::npos ? "" : line.substr(pos);
      continue;
    }
    if (line.rfind("Rss:", 0) != 0) continue;
    const long kb = std::strtol(line.c_str() + 4, nullptr, 10);
    if (name == "[heap]") {
      heap += kb;
    } else if (name.empty() || name[0] == '[') {
      anon += kb;  // [stack], [vdso] and the like are tiny next to the unnamed mappings
    } else if (name.rfind("/SYSV", 0) == 0 || name.rfind("/memfd:", 0) == 0 ||
               name.rfind("/dev/shm", 0) == 0) {
      shm += kb;
    } else {
      file_total += kb;
      const std::size_t slash = name.rfind('/');
      files[slash == std::string::npos ? name : name.substr(slash + 1)] += kb;
    }
  }
  std::printf("rss_heap_kb %ld\nrss_anon_kb %ld\nrss_shm_kb %ld\nrss_files_kb %ld\n", heap, anon,
              shm, file_total);
  std::vector<std::pair<long, std::string>> biggest;
  for (const auto& [file, kb] : files) biggest.push_back({kb, file});
  std::sort(biggest.rbegin(), biggest.rend());
  for (std::size_t i = 0; i < biggest.size() && i < 40; ++i)
    std::printf("lib %s %ld\n", biggest[i].second.c_str(), biggest[i].first);
  const struct mallinfo2 mi = mallinfo2();
  std::printf("malloc_used_kb %zu\nmalloc_free_kb %zu\nmalloc_mmap_kb %zu\n", mi.uordblks / 1024,
              mi.fordblks / 1024, mi.hblkhd / 1024);
}

// ---- The bare program --------------------------------------------------------------------

int bare(bool still, bool parts = false) {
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
    if (s.table.screen != "game") return false;
    if (s.table.is_turn() && !s.live()) return true;
  }
  return false;
}

// A 4-seat match: sets the table, then plays six moves of the player with every animation,
// the bots' moves between them included. Returns false when it never reached a still turn.
bool play_moves(platform::App& app, presentation::Shell& shell, long& peak_kb) {
  auto& s = shell.screen();
  s.table.storage->settings.players = 4;
  s.action({presentation::Act::quick});
  pump(app, shell, 1.2);
  std::vector<int> hand(s.table.shown.players[0].hand.begin(), s.table.shown.players[0].hand.end());
  std::sort(hand.begin(), hand.end());
  for (int i = 0; i < 3; ++i) {
    s.action({presentation::Act::card, hand[static_cast<std::size_t>(5 - i)]});
    s.action({presentation::Act::slot, i});
  }
  s.action({presentation::Act::confirm});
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
    for (const auto& h : s.table.kit.hits) {
      if (h.action != id) continue;
      const presentation::Vec2 centre{h.rect.x + h.rect.w / 2, h.rect.y + h.rect.h / 2};
      if (s.locate(centre) != id || s.table.motion() > 0) break;
      const presentation::BoardFit fit = presentation::fit_board(s.table.kit.window());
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
    while (s.table.motion() > 0 || s.table.kit.hits.empty()) app.step(shell, 5);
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

// What each mode of the game measures after the first frame.
enum class GameRun { first_frame, still, home, first_by_hand, first_suggested };

int game(GameRun what, bool parts = false) {
  // The program's own start-up order (src/main.cpp).
  platform::prepare_process();
  auto work = presentation::StartupWork::begin();
  std::string error;
  auto app = platform::App::create(platform::WindowOptions{}, &error);
  if (!app) {
    std::fprintf(stderr, "vantrel-measure: %s\n", error.c_str());
    return 1;
  }
  presentation::Shell shell(*app, std::move(work));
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
  while (first) app->step(shell, 100);
  if (what == GameRun::first_frame) return 0;
  if (what == GameRun::first_by_hand || what == GameRun::first_suggested)
    return first_minute(*app, shell, what == GameRun::first_suggested);

  if (what == GameRun::home) {
    // The home screen with its drifting decorations, after start-up has settled.
    pump(*app, shell, 1);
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
    pump(*app, shell, 10);
    moving_frames = 0;
    moving_s = 0;
    const double home_s = now_s() - t_home;
    std::printf("home_frames %lld\nhome_cpu_ms %.3f\nhome_s %.3f\n",
                static_cast<long long>(frames - f_home), (cpu_s() - c_home) * 1000, home_s);
    long peak = 0;
    const std::int64_t f_play = frames;
    const double c_play = cpu_s(), t_play = now_s();
    if (!play_moves(*app, shell, peak)) return 1;
    const double play_s = now_s() - t_play, play_cpu = cpu_s() - c_play;
    std::printf("play_frames %lld\nplay_cpu_ms %.3f\nplay_s %.3f\nrefresh_hz %.1f\n",
                static_cast<long long>(frames - f_play), play_cpu * 1000, play_s,
                app->refresh_hz());
    std::printf("moving_frames %lld\nmoving_s %.3f\n", static_cast<long long>(moving_frames),
                moving_s);
    std::printf("layer_kb %.1f\ndrifting_kb %.1f\n",
                static_cast<double>(app->canvas().layer_bytes()) / 1024,
                static_cast<double>(app->canvas().drifting_bytes()) / 1024);
    return 0;
  }

  // The home screen's decorations: about 30 frames a second.
  std::int64_t f_home = frames;
  pump(*app, shell, 3);
  const double home_fps = static_cast<double>(frames - f_home) / 3;

  long peak = 0;
  const std::int64_t f_play = frames;
  const double t_play = now_s();
  if (!play_moves(*app, shell, peak)) return 1;
  const double play_fps = static_cast<double>(frames - f_play) / (now_s() - t_play);
  const std::int64_t f0 = frames;
  const double c0 = cpu_s(), t0 = now_s();
  while (now_s() - t0 < 10) app->step(shell, 100);
  std::printf("home_fps %.1f\nplay_fps %.1f\n", home_fps, play_fps);
  std::printf("frames %lld\ncpu_ms %.3f\nrss_kb %ld\nhwm_kb %ld\n",
              static_cast<long long>(frames - f0), (cpu_s() - c0) * 1000, peak, status_kb("VmHWM"));
  if (parts) print_memory_parts();
  return 0;
}

// ---- An online table ------------------------------------------------------------------------

// The game hosts a room on the server of the online config; a bare client joins it, both set
// their tables, and the game's frames and CPU are counted over 10 s of waiting for a move.
int game_online() {
  platform::prepare_process();
  auto work = presentation::StartupWork::begin();
  std::string error;
  auto app = platform::App::create(platform::WindowOptions{}, &error);
  if (!app) {
    std::fprintf(stderr, "vantrel-measure: %s\n", error.c_str());
    return 1;
  }
  presentation::Shell shell(*app, std::move(work));
  std::int64_t frames = 0;
  shell.on_frame = [&] { ++frames; };
  auto& s = shell.screen();
  auto guest = online::make_online_client();
  guest->configure(std::string(std::getenv("XDG_DATA_HOME")) + "/guest-");
  auto run = [&](double limit, const std::function<bool()>& done) {
    const double t0 = now_s();
    while (now_s() - t0 < limit) {
      app->step(shell, 5);
      guest->step(0);
      if (done()) return true;
    }
    std::fprintf(stderr, "vantrel-measure: the online table was not reached (%s / %s)\n",
                 s.table.net->error().c_str(), guest->error().c_str());
    return false;
  };
  s.action({presentation::Act::online});
  if (!run(10, [&] { return !s.table.net->last_update().empty() && !s.table.net->busy(); }))
    return 1;
  s.action({presentation::Act::create});
  if (!run(10, [&] { return s.table.net->current().get_string("code") != nullptr; })) return 1;
  const std::string code = *s.table.net->current().get_string("code");
  guest->watch();
  if (!run(10, [&] { return !guest->last_update().empty() && !guest->busy(); })) return 1;
  guest->send("join", value::record({{"code", value::Value(code)}}));
  if (!run(10, [&] {
        const value::Array* names = s.table.net->current().get_array("names");
        return names && names->size() == 2 && !s.table.net->pending();
      }))
    return 1;
  s.action({presentation::Act::deal});
  if (!run(10, [&] { return s.table.remote() && s.table.motion() <= 0; })) return 1;
  std::vector<int> hand(s.table.shown.players[0].hand.begin(), s.table.shown.players[0].hand.end());
  std::sort(hand.begin(), hand.end());
  for (int i = 0; i < 3; ++i) {
    s.action({presentation::Act::card, hand[static_cast<std::size_t>(5 - i)]});
    s.action({presentation::Act::slot, i});
  }
  s.action({presentation::Act::confirm});
  // The guest sets its table on the view after the game's, so neither is late.
  auto guest_rev = [&] {
    const value::Value* g = guest->current().find("game");
    const value::Value* rev = g ? g->find("rev") : nullptr;
    return rev ? static_cast<std::int64_t>(rev->is_int() ? rev->as_int() : rev->as_float()) : -1;
  };
  if (!run(10, [&] { return !s.table.net->pending() && guest_rev() == s.table.shown.rev; }))
    return 1;
  const value::Value* g = guest->current().find("game");
  const value::Value* own = g && g->get_array("players") ? &(*g->get_array("players"))[0] : nullptr;
  const value::Array* cards = own ? own->get_array("hand") : nullptr;
  if (!cards || cards->size() < 3) return 1;
  value::Array three(cards->begin(), cards->begin() + 3);
  guest->send("setup", value::record({{"rev", value::Value(guest_rev())},
                                      {"window", value::Value(-1)},
                                      {"cards", value::Value(three)},
                                      {"extra", value::Value(value::Array{})},
                                      {"slot", value::Value(-1)}}));
  if (!run(10,
           [&] { return s.table.shown.phase == game_core::Phase::turn && s.table.motion() <= 0; }))
    return 1;
  pump(*app, shell, 1);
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
    app->step(shell, 100);
    guest->step(0);
  }
  std::printf("close_frames %lld\n", static_cast<long long>(close_frames));
  std::printf("online_frames %lld\nonline_cpu_ms %.3f\nonline_s %.3f\nrefresh_hz %.1f\n",
              static_cast<long long>(frames - f0), (cpu_s() - c0) * 1000, now_s() - t0,
              app->refresh_hz());
  std::printf("my_turn %d\n", s.table.is_turn() ? 1 : 0);
  return 0;
}

// ---- Launcher -------------------------------------------------------------------------------

struct Child {
  double spawned = 0;
  std::vector<std::pair<std::string, double>> values;
  std::vector<std::pair<std::string, double>> libs;  // "lib NAME KB" lines
  double get(const std::string& k) const {
    for (const auto& [key, v] : values)
      if (key == k) return v;
    return -1;
  }
};

Child run_child(const char* self, const char* mode) {
  Child out;
  // Under Xvfb a process started the moment the last one has exited spends 20 to 40 ms
  // more in its first SDL call (the display server still busy with the old client), which
  // fell on whichever mode ran second. A player starts the game on a settled display.
  usleep(100'000);
  int fd[2];
  if (pipe(fd) != 0) return out;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fd[1], 1);
  posix_spawn_file_actions_addclose(&fa, fd[0]);
  char* argv[] = {const_cast<char*>(self), const_cast<char*>("child"), const_cast<char*>(mode),
                  nullptr};
  pid_t pid = 0;
  out.spawned = now_s();
  if (posix_spawn(&pid, self, &fa, nullptr, argv, environ) != 0) return out;
  close(fd[1]);
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = read(fd[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&fa);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    std::size_t sp = line.find(' ');
    if (line.rfind("lib ", 0) == 0) {
      const std::size_t sp2 = line.rfind(' ');
      if (sp2 > 4)
        out.libs.push_back({line.substr(4, sp2 - 4), std::strtod(line.c_str() + sp2 + 1, nullptr)});
    } else if (sp != std::string::npos)
      out.values.push_back({line.substr(0, sp), std::strtod(line.c_str() + sp + 1, nullptr)});
    pos = end + 1;
  }
  return out;
}

double median(std::vector<double> xs) {
  if (xs.empty()) return -1;
  std::sort(xs.begin(), xs.end());
  return xs[xs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "child" && argc > 2) {
    const std::string what = argv[2];
    if (what == "bare") return bare(false);
    if (what == "bare-still") return bare(true);
    if (what == "game") return game(GameRun::first_frame);
    if (what == "game-still") return game(GameRun::still);
    if (what == "game-home") return game(GameRun::home);
    if (what == "game-first-hand") return game(GameRun::first_by_hand);
    if (what == "game-first-suggest") return game(GameRun::first_suggested);
    if (what == "game-online") return game_online();
    if (what == "bare-memory") return bare(true, true);
    if (what == "game-memory") return game(GameRun::still, true);
    if (what == "game-held") {
      const int rc = game(GameRun::still, true);
      std::fflush(stdout);
      std::_Exit(rc);
    }
    return 2;
  }
  if (mode == "audio") {
    std::vector<std::string> missing;
    const long rss0 = status_kb("VmRSS");
    const auto effects = audio::load_effects(audio::clip_dir(), &missing);
    audio::MusicLoader music(audio::clip_dir());
    while (!music.step(1u << 16)) {
    }
    const long rss1 = status_kb("VmRSS");
    std::size_t effect_samples = 0, music_samples = 0;
    for (const auto& [id, clip] : effects) effect_samples += clip.samples.size();
    for (const audio::Clip* c : {music.club(), music.rush()})
      if (c) music_samples += c->samples.size();
    const double mb = static_cast<double>(sizeof(audio::Sample)) / (1024 * 1024);
    std::printf(
        "decoded audio: %zu effects (%zu missing) %.1f MB, music loops %.1f MB, %zu-bit "
        "samples; resident memory grew %.1f MB\n",
        effects.size(), missing.size(), static_cast<double>(effect_samples) * mb,
        static_cast<double>(music_samples) * mb, sizeof(audio::Sample) * 8,
        static_cast<double>(rss1 - rss0) / 1024);
    return 0;
  }
  // The game's data go to a fresh directory, so every run starts like a first run.
  char dir[] = "/tmp/vantrel-measure-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  setenv("XDG_DATA_HOME", dir, 1);
  if (mode == "startup") {
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    std::vector<double> b, g;
    for (int i = 0; i < runs; ++i) {
      Child cb = run_child(argv[0], "bare");
      Child cg = run_child(argv[0], "game");
      if (cb.get("first_frame") > 0) b.push_back(cb.get("first_frame") - cb.spawned);
      if (cg.get("first_frame") > 0) g.push_back(cg.get("first_frame") - cg.spawned);
    }
    const double mb = median(b), mg = median(g);
    std::printf("start to first frame, median of %d: bare %.1f ms, game %.1f ms, ratio %.2f\n",
                runs, mb * 1000, mg * 1000, mb > 0 ? mg / mb : -1);
    return 0;
  }
  if (mode == "first") {
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    for (const char* route : {"game-first-hand", "game-first-suggest"}) {
      std::vector<double> seconds, setup, mine;
      double taps = -1;
      for (int i = 0; i < runs; ++i) {
        // Every run on a profile of its own: no saved match, no settings.
        char own[] = "/tmp/vantrel-measure-XXXXXX";
        if (!mkdtemp(own)) return 1;
        setenv("XDG_DATA_HOME", own, 1);
        Child c = run_child(argv[0], route);
        if (c.get("pile_s") <= 0) continue;
        seconds.push_back(c.get("pile_s") - c.spawned);
        setup.push_back(c.get("confirmed_s") - c.spawned);
        mine.push_back(c.get("pile_s") - c.spawned - c.get("waited_s"));
        taps = c.get("taps");
      }
      // The bots' opening moves, when they open, depend on the deal: shown apart.
      std::printf(
          "%s: %.0f taps; median of %zu: launch to Confirm %.2f s, to the first card on the "
          "pile %.2f s, of which not waiting for the bots %.2f s\n",
          route + 11, taps, seconds.size(), median(setup), median(seconds), median(mine));
    }
    return 0;
  }
  if (mode == "online") {
    const std::string base = argc > 2 ? argv[2] : "http://127.0.0.1:8095/";
    const std::string config = std::string(dir) + "/online.json";
    FILE* f = std::fopen(config.c_str(), "w");
    if (!f) return 1;
    std::fprintf(f,
                 R"({"projectId":"demo-vantrel","apiKey":"vantrel-local-key",)"
                 R"("identityToolkitUrl":"%s","secureTokenUrl":"%s","firestoreUrl":"%s"})",
                 base.c_str(), base.c_str(), base.c_str());
    std::fclose(f);
    setenv("VANTREL_ONLINE_CONFIG", config.c_str(), 1);
    Child c = run_child(argv[0], "game-online");
    if (c.get("online_frames") < 0) return 1;
    std::printf(
        "online table, waiting %.1f s (%s turn): frames %.0f (%.1f a second; the display runs "
        "at %.0f Hz), cpu %.1f ms (%.2f%% of a core)\n",
        c.get("online_s"), c.get("my_turn") > 0 ? "the player's" : "the other player's",
        c.get("online_frames"), c.get("online_frames") / c.get("online_s"), c.get("refresh_hz"),
        c.get("online_cpu_ms"), c.get("online_cpu_ms") / 10 / c.get("online_s"));
    return 0;
  }
  if (mode == "still") {
    Child cb = run_child(argv[0], "bare-still");
    Child cg = run_child(argv[0], "game-still");
    std::printf(
        "still 10 s: bare frames %.0f cpu %.1f ms (%.3f%% of a core) | game frames %.0f "
        "cpu %.1f ms (%.3f%% of a core)\n",
        cb.get("frames"), cb.get("cpu_ms"), cb.get("cpu_ms") / 100, cg.get("frames"),
        cg.get("cpu_ms"), cg.get("cpu_ms") / 100);
    std::printf(
        "resident memory: bare %.1f MB | game while playing %.1f MB (peak %.1f MB) | "
        "difference %.1f MB\n",
        cb.get("rss_kb") / 1024, cg.get("rss_kb") / 1024, cg.get("hwm_kb") / 1024,
        (cg.get("rss_kb") - cb.get("rss_kb")) / 1024);
    std::printf(
        "frame rates: home %.1f a second; while playing (animations, bot delays, "
        "windows) %.1f a second\n",
        cg.get("home_fps"), cg.get("play_fps"));
    return 0;
  }
  if (mode == "home") {
    Child c = run_child(argv[0], "game-home");
    const double home_s = c.get("home_s"), play_s = c.get("play_s");
    if (home_s <= 0 || play_s <= 0) {
      std::fprintf(stderr, "vantrel-measure: the home run failed\n");
      return 1;
    }
    std::printf(
        "home screen %.1f s: %.0f frames (%.1f a second), process CPU %.1f ms (%.1f%% of a core)\n",
        home_s, c.get("home_frames"), c.get("home_frames") / home_s, c.get("home_cpu_ms"),
        c.get("home_cpu_ms") / home_s / 10);
    const double moving_s = c.get("moving_s");
    std::printf(
        "match, six moves with the bots' between them, %.1f s: %.0f frames, %.1f a second "
        "while something moves (display %.0f Hz); process CPU %.1f%% of a core\n",
        play_s, c.get("play_frames"), moving_s > 0 ? c.get("moving_frames") / moving_s : 0.0,
        c.get("refresh_hz"), c.get("play_cpu_ms") / play_s / 10);
    std::printf("kept layer and background copy %.1f MB, drifting picture %.1f MB\n",
                c.get("layer_kb") / 1024, c.get("drifting_kb") / 1024);
    return 0;
  }
  if (mode == "memory") {
    Child cb = run_child(argv[0], "bare-memory");
    Child cg = run_child(argv[0], "game-memory");
    std::printf(
        "resident memory at the still turn after a few moves, MB: bare | game | difference\n");
    const char* rows[][2] = {{"rss_kb", "total (VmRSS)"},
                             {"rss_heap_kb", "heap (brk)"},
                             {"rss_anon_kb", "other anonymous"},
                             {"rss_shm_kb", "shared memory"},
                             {"rss_files_kb", "mapped files"},
                             {"malloc_used_kb", "malloc: in use"},
                             {"malloc_free_kb", "malloc: free, kept"},
                             {"malloc_mmap_kb", "malloc: mmapped blocks"}};
    for (const auto& [key, label] : rows)
      std::printf("  %-24s %8.1f %8.1f %+8.1f\n", label, cb.get(key) / 1024, cg.get(key) / 1024,
                  (cg.get(key) - cb.get(key)) / 1024);
    std::printf("largest mapped files of the game, MB (bare):\n");
    for (std::size_t i = 0; i < cg.libs.size() && i < 15; ++i) {
      const auto& [file, kb] = cg.libs[i];
      double bare_kb = 0;
      for (const auto& [f, k] : cb.libs)
        if (f == file) bare_kb = k;
      std::printf("  %-32s %6.1f (%.1f)\n", file.c_str(), kb / 1024, bare_kb / 1024);
    }
    return 0;
  }
  std::fprintf(stderr,
               "usage: vantrel-measure startup [RUNS] | still | home | memory | online [BASE] | "
               "audio\n");
  return 2;
}
