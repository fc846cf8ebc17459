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
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "audio/sound.hpp"
#include "measure/child.hpp"
#include "measure/probe.hpp"

extern char** environ;

using namespace measure;

namespace {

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

// ---- Reports -------------------------------------------------------------------------------

// One measured process: the mode it was started for.
int child(const std::string& what) {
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

int report_audio() {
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

int report_startup(const char* self, int runs) {
  std::vector<double> b, g;
  for (int i = 0; i < runs; ++i) {
    Child cb = run_child(self, "bare");
    Child cg = run_child(self, "game");
    if (cb.get("first_frame") > 0) b.push_back(cb.get("first_frame") - cb.spawned);
    if (cg.get("first_frame") > 0) g.push_back(cg.get("first_frame") - cg.spawned);
  }
  const double mb = median(b), mg = median(g);
  std::printf("start to first frame, median of %d: bare %.1f ms, game %.1f ms, ratio %.2f\n", runs,
              mb * 1000, mg * 1000, mb > 0 ? mg / mb : -1);
  return 0;
}

int report_first(const char* self, int runs) {
  for (const char* route : {"game-first-hand", "game-first-suggest"}) {
    std::vector<double> seconds, setup, mine;
    double taps = -1;
    for (int i = 0; i < runs; ++i) {
      // Every run on a profile of its own: no saved match, no settings.
      char own[] = "/tmp/vantrel-measure-XXXXXX";
      if (!mkdtemp(own)) return 1;
      setenv("XDG_DATA_HOME", own, 1);
      Child c = run_child(self, route);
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

int report_online(const char* self, const std::string& base, const std::string& dir) {
  const std::string config = std::string(dir) + "/online.json";
  FILE* f = std::fopen(config.c_str(), "w");
  if (!f) return 1;
  std::fprintf(f,
               R"({"projectId":"demo-vantrel","apiKey":"vantrel-local-key",)"
               R"("identityToolkitUrl":"%s","secureTokenUrl":"%s","firestoreUrl":"%s"})",
               base.c_str(), base.c_str(), base.c_str());
  std::fclose(f);
  setenv("VANTREL_ONLINE_CONFIG", config.c_str(), 1);
  Child c = run_child(self, "game-online");
  if (c.get("online_frames") < 0) return 1;
  std::printf(
      "online table, waiting %.1f s (%s turn): frames %.0f (%.1f a second; the display runs "
      "at %.0f Hz), cpu %.1f ms (%.2f%% of a core)\n",
      c.get("online_s"), c.get("my_turn") > 0 ? "the player's" : "the other player's",
      c.get("online_frames"), c.get("online_frames") / c.get("online_s"), c.get("refresh_hz"),
      c.get("online_cpu_ms"), c.get("online_cpu_ms") / 10 / c.get("online_s"));
  return 0;
}

int report_still(const char* self) {
  Child cb = run_child(self, "bare-still");
  Child cg = run_child(self, "game-still");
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

int report_home(const char* self) {
  Child c = run_child(self, "game-home");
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

int report_memory(const char* self) {
  Child cb = run_child(self, "bare-memory");
  Child cg = run_child(self, "game-memory");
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

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "child" && argc > 2) return child(argv[2]);
  if (mode == "audio") return report_audio();
  // The game's data go to a fresh directory, so every run starts like a first run.
  char dir[] = "/tmp/vantrel-measure-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  setenv("XDG_DATA_HOME", dir, 1);
  if (mode == "startup")
    return report_startup(argv[0], argc > 2 ? std::max(1, std::atoi(argv[2])) : 9);
  if (mode == "first") return report_first(argv[0], argc > 2 ? std::max(1, std::atoi(argv[2])) : 5);
  if (mode == "online")
    return report_online(argv[0], argc > 2 ? argv[2] : "http://127.0.0.1:8095/", dir);
  if (mode == "still") return report_still(argv[0]);
  if (mode == "home") return report_home(argv[0]);
  if (mode == "memory") return report_memory(argv[0]);
  std::fprintf(stderr,
               "usage: vantrel-measure startup [RUNS] | still | home | memory | online [BASE] | "
               "audio\n");
  return 2;
}
