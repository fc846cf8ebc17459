// Process CPU while the online client watches a room, beside the same loop without it.
//   online_watch [SECONDS]   (default 60)
// Starts a vantrel-server of the build tree on loopback, makes a room with two guests, then
// for SECONDS runs one client's per-frame step at 60 frames a second (the worst case: the
// frame loop only needs to wake for the 0.2 s redraws of an online table) while it reads its
// seat document every 1.2 s. Beside it: the still table (the same time with the loop asleep)
// and the same frames without the client. Reports this process's user+system CPU as a share of one
// core (the server's own CPU is not counted).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "online/client.hpp"
#include "online/config.hpp"

extern char** environ;

namespace {

double cpu_seconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec * 1e-6 + u.ru_stime.tv_sec +
         u.ru_stime.tv_usec * 1e-6;
}

template <typename Pred>
bool frames_until(online::OnlineClient& c, Pred pred) {
  for (int i = 0; i < 1000; ++i) {
    c.step(1.0 / 60);
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  return false;
}

bool request(online::OnlineClient& c, const std::string& kind, const value::Value& args) {
  return c.send(kind, args) && frames_until(c, [&] { return !c.pending(); }) && c.error().empty();
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  const std::string scratch =
      std::filesystem::temp_directory_path() / ("vantrel-watch-" + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);
  const std::string server = VANTREL_BENCH_BUILD_DIR "/server/vantrel-server";
  std::string data = scratch + "/data", port0 = "0";
  char* args[] = {const_cast<char*>(server.c_str()),
                  const_cast<char*>("--data"),
                  data.data(),
                  const_cast<char*>("--port"),
                  port0.data(),
                  nullptr};
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  pid_t pid = 0;
  if (posix_spawn(&pid, server.c_str(), &actions, nullptr, args, environ) != 0) {
    std::fprintf(stderr, "online_watch: cannot start %s\n", server.c_str());
    return 1;
  }
  close(out[1]);
  std::string said;
  char buf[256];
  while (said.find('\n') == std::string::npos) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    said.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  const std::size_t at = said.find("127.0.0.1:");
  int rc = 1;
  if (at != std::string::npos) {
    const std::string base =
        "http://127.0.0.1:" + std::to_string(std::atoi(said.c_str() + at + 10)) + "/";
    const std::string config =
        R"({"projectId":"demo-vantrel","apiKey":"vantrel-local-key","identityToolkitUrl":")" +
        base + R"(","secureTokenUrl":")" + base + R"(","firestoreUrl":")" + base + R"("})";
    online::OnlineClient host(online::parse_config(config)), guest(online::parse_config(config));
    host.configure(scratch + "/host-");
    guest.configure(scratch + "/guest-");
    host.watch();
    guest.watch();
    frames_until(host, [&] { return host.last_update() != ""; });
    frames_until(guest, [&] { return guest.last_update() != ""; });
    if (request(host, "create", value::record({{"rules", "classic-v1"}})) &&
        request(guest, "join", value::record({{"code", *host.current().get_string("code")}}))) {
      // Baseline: the still table, nothing woken.
      const double c0 = cpu_seconds();
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      const double still = cpu_seconds() - c0;
      // Frames at 60 a second: without the client (what the loop's own wake-ups cost), then
      // with its step, reading the seat document every 1.2 s.
      int reads = 0;
      auto frames = [&](bool client) {
        const double c = cpu_seconds();
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        auto next = std::chrono::steady_clock::now();
        bool was_polling = false;
        while (std::chrono::steady_clock::now() < end) {
          if (client) {
            guest.step(1.0 / 60);
            if (guest.state().polling && !was_polling) ++reads;
            was_polling = guest.state().polling;
          }
          next += std::chrono::microseconds(16667);
          std::this_thread::sleep_until(next);
        }
        return cpu_seconds() - c;
      };
      const double loop = frames(false);
      const double watching = frames(true);
      std::printf("seconds %.0f, seat reads %d (every %.2f s), errors \"%s\"\n", seconds, reads,
                  seconds / std::max(reads, 1), guest.error().c_str());
      std::printf("still table           %.3f%% of a core\n", 100 * still / seconds);
      std::printf("frames, no client     %.3f%% of a core\n", 100 * loop / seconds);
      std::printf("frames, watching      %.3f%% of a core\n", 100 * watching / seconds);
      std::printf("the client's share    %.3f%% of a core\n", 100 * (watching - loop) / seconds);
      rc = 0;
    } else {
      std::fprintf(stderr, "online_watch: could not make the room (%s / %s)\n",
                   host.error().c_str(), guest.error().c_str());
    }
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  std::filesystem::remove_all(scratch);
  return rc;
}
