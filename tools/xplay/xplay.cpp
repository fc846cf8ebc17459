// vantrel-xplay: the game in a real window on an X display, playing an online match by the
// mouse. It is the program's own loop (window, shell, screen object, online client); after
// each drawn frame it picks the control a player would press next and moves the X pointer
// there with xdotool and clicks, so every press comes back in through the X server and SDL
// like a person's. Several copies on one display share the pointer under a file lock.
//
//   vantrel-xplay --online-config F --room FILE (--host RULES | --join) --at X,Y
//                 [--hebrew 0|1] [--shots DIR] [--limit SECONDS]
//   vantrel-xplay --capture FILE.png      (a picture of the display now)
//
// The host opens a room and writes its code to FILE; a joiner waits for the file and types the
// code on the keypad. The host starts once the room has two members. Each new screen or panel
// is saved as DIR/<name>-<n>-<what>.png (the whole display).
#include <SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "online/config.hpp"
#include "platform/app.hpp"
#include "presentation/main_loop.hpp"
#include "rules/v1.hpp"

extern char** environ;

// The whole X display (every window on it) as a PNG; capture.cpp.
bool save_display(const std::string& path);

namespace {

using game_core::Phase;

int run(const std::vector<std::string>& argv) {
  std::vector<char*> a;
  std::vector<std::string> copy = argv;
  for (auto& s : copy) a.push_back(s.data());
  a.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, a[0], nullptr, nullptr, a.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Options {
  std::string room_file, shots, name = "game";
  std::string host_rules;  // "" = join
  int x = 0, y = 0;
  bool hebrew = false;
  double limit = 600;
};

class Player {
 public:
  Player(Options o, platform::App& app, presentation::Shell& shell)
      : o_(std::move(o)), app_(app), shell_(shell), s_(shell.screen()) {}

  // Presses the control `id` by the X pointer; false when it is not on screen.
  bool click(std::string_view id) {
    const auto p = spot(id);
    if (!p) return false;
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(app_.window(), &wx, &wy);
    const std::string x = std::to_string(wx + static_cast<int>(p->x));
    const std::string y = std::to_string(wy + static_cast<int>(p->y));
    // One pointer for every window on the display: move and click under one lock.
    run({"flock", lock_file(), "xdotool", "mousemove", "--sync", x, y, "click", "1"});
    // Let the press and release come in before deciding again.
    pump(0.15);
    ++clicks_;
    return true;
  }

  void key(const std::string& k) {
    run({"flock", lock_file(), "xdotool", "key", k});
    pump(0.1);
  }

  void pump(double seconds) {
    const double t0 = now_s();
    do {
      app_.step(shell_, 5);
      shoot_if_new();
    } while (now_s() - t0 < seconds);
  }

  template <typename Pred>
  bool until(Pred pred, double limit) {
    const double t0 = now_s();
    while (!pred()) {
      if (now_s() - t0 > limit) return false;
      pump(0.02);
    }
    return true;
  }

  int play() {
    s_.storage->settings.fast = true;
    if (o_.hebrew && !s_.kit.lang.hebrew) s_.action({presentation::Act::language});
    SDL_SetWindowPosition(app_.window(), o_.x, o_.y);
    pump(1.0);
    if (!click("online")) return fail("no Play Online button");
    if (!until([&] { return ready(); }, 20)) return fail("no seat read");
    if (!o_.host_rules.empty()) {
      click(o_.host_rules == "classic-v1" ? "rule/1" : "rule/0");
      click("create");
      if (!until([&] { return !code().empty(); }, 20)) return fail("no room");
      std::ofstream(o_.room_file + ".tmp") << code();
      std::rename((o_.room_file + ".tmp").c_str(), o_.room_file.c_str());
      if (!until([&] { return members() >= 2 && ready(); }, 120)) return fail("nobody joined");
      click("deal");
    } else {
      std::string c;
      if (!until(
              [&] {
                std::ifstream in(o_.room_file);
                return static_cast<bool>(in >> c) && c.size() == 6;
              },
              120))
        return fail("no room code");
      for (char d : c) click(std::string("digit/") + d);
      click("digit/join");
      if (!until([&] { return code() == c; }, 20)) return fail("could not join");
    }
    if (!until([&] { return s_.screen == "game"; }, 60)) return fail("no match");
    const double t0 = now_s();
    while (s_.screen != "result" && now_s() - t0 < o_.limit) {
      pump(0.03);
      decide();
    }
    if (s_.screen != "result") return fail("the match did not end");
    pump(1.5);
    shoot("result");
    const int loser = s_.table.shown.loser;
    click("leaders");
    until([&] { return s_.modal == "leaders" && !s_.net->busy(); }, 20);
    pump(0.5);
    shoot("leaders");
    std::printf("%s: result after %d clicks, loser seat %d\n", o_.name.c_str(), clicks_, loser);
    return 0;
  }

 private:
  std::optional<presentation::Vec2> spot(std::string_view id) const {
    const auto& hits = s_.kit.hits;
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
      if (presentation::to_string(it->action) != id) continue;
      const auto& r = it->rect;
      for (int iy = 2; iy >= 1; --iy)
        for (int ix = 1; ix <= 3; ++ix) {
          presentation::Vec2 p{r.x + r.w * ix / 4.0, r.y + r.h * iy / 3.0};
          if (presentation::to_string(s_.locate(p)) == id) return to_window(p);
        }
      return std::nullopt;
    }
    return std::nullopt;
  }
  // Board units to window pixels, through the current fit.
  presentation::Vec2 to_window(presentation::Vec2 p) const {
    const presentation::Vec2 o = s_.to_board(0, 0), one = s_.to_board(1, 1);
    const double z = 1.0 / (one.x - o.x);
    return {(p.x - o.x) * z, (p.y - o.y) * z};
  }

  bool ready() const {
    return !s_.net->last_update().empty() && !s_.net->pending() && !s_.net->busy();
  }
  std::string code() const {
    const std::string* c = s_.net->current().get_string("code");
    return c ? *c : "";
  }
  std::size_t members() const {
    const value::Value* n = s_.net->current().find("names");
    return n ? n->as_array().size() : 0;
  }

  // One decision at the table, as the tests' players make it.
  void decide() {
    if (s_.screen != "game" || !s_.table.has_view || !s_.modal.empty() || s_.table.pending())
      return;
    const auto& v = s_.table.shown;
    const auto& me = v.players[0];
    if (v.phase == Phase::setup) {
      if (me.locked || s_.table.motion() > 0) return;
      // Refused because another seat locked first: the cards stay placed; confirm again.
      if (std::all_of(s_.table.placed.begin(), s_.table.placed.end(),
                      [](int c) { return c >= 0; })) {
        click("confirm");
        return;
      }
      std::vector<int> hand(me.hand.begin(), me.hand.end());
      std::sort(hand.begin(), hand.end());
      for (int i = 0; i < 3; ++i) {
        click("card/" + std::to_string(hand[hand.size() - 1 - static_cast<std::size_t>(i)]));
        click("slot/" + std::to_string(i));
      }
      click("confirm");
      return;
    }
    if (s_.table.can_jump()) {
      click("play");
      return;
    }
    if (!s_.table.is_turn()) return;
    if (!me.hand.empty()) {
      if (s_.table.hand_blocked()) {
        click("take");
        return;
      }
      std::vector<int> hand(me.hand.begin(), me.hand.end());
      std::sort(hand.begin(), hand.end());
      for (int c : hand)
        if (presentation::playable(v, c)) {
          const std::string id = "card/" + std::to_string(c);
          for (int i = 0; i < 12 && !spot(id); ++i) {
            const auto layout = s_.table.hand_layout();
            if (layout.cards.empty()) break;
            click(c > layout.cards.back().id ? "scroll/1" : "scroll/-1");
          }
          if (click(id)) click("play");
          return;
        }
      return;
    }
    int place = -1;
    for (int i = 0; i < 3 && place < 0; ++i) {
      const int u = me.up[static_cast<std::size_t>(i)];
      if (u >= 0 && presentation::playable(v, u)) place = i;
    }
    for (int i = 0; i < 3 && place < 0; ++i)
      if (me.up[static_cast<std::size_t>(i)] >= 0) place = i;
    for (int i = 0; i < 3 && place < 0; ++i)
      if (me.down[static_cast<std::size_t>(i)] != -1) place = i;
    if (place >= 0 && click("table/" + std::to_string(place))) click("play");
  }

  // A picture of the whole display for every new screen or panel.
  void shoot_if_new() {
    if (o_.shots.empty()) return;
    std::string what = s_.screen + (s_.modal.empty() ? "" : "-" + s_.modal);
    if (s_.modal == "online" && !code().empty()) what += "-room";
    if (seen_.insert(what).second) shoot(what);
  }
  void shoot(const std::string& what) {
    if (o_.shots.empty()) return;
    pump_once();
    char n[16];
    std::snprintf(n, sizeof n, "%02d", ++shots_);
    const std::string out = o_.shots + "/" + o_.name + "-" + n + "-" + what + ".png";
    if (!save_display(out)) std::fprintf(stderr, "vantrel-xplay: cannot save %s\n", out.c_str());
  }
  void pump_once() {
    s_.action({presentation::Act::none});
    app_.step(shell_, 5);
  }
  std::string lock_file() const { return o_.room_file + ".pointer"; }
  int fail(const char* why) {
    shoot("failed");
    std::fprintf(stderr, "vantrel-xplay %s: %s (screen %s, panel %s, error %s)\n", o_.name.c_str(),
                 why, s_.screen.c_str(), s_.modal.c_str(), s_.net->error().c_str());
    return 1;
  }

  Options o_;
  platform::App& app_;
  presentation::Shell& shell_;
  presentation::Main& s_;
  std::set<std::string> seen_;
  int shots_ = 0, clicks_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // A picture of the display alone, for looking at a run while it goes on.
  if (argc == 3 && std::string_view(argv[1]) == "--capture") return save_display(argv[2]) ? 0 : 1;
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--online-config") {
      online::set_config_path(v);
    } else if (k == "--room") {
      o.room_file = v;
    } else if (k == "--host") {
      o.host_rules = v;
    } else if (k == "--name") {
      o.name = v;
    } else if (k == "--shots") {
      o.shots = v;
    } else if (k == "--limit") {
      o.limit = std::stod(v);
    } else if (k == "--at") {
      std::sscanf(v.c_str(), "%d,%d", &o.x, &o.y);
    } else if (k == "--hebrew") {
      o.hebrew = v == "1";
    } else {
      std::fprintf(stderr,
                   "usage: vantrel-xplay --online-config F --room FILE [--host RULES] --at X,Y "
                   "[--name N] [--hebrew 0|1] [--shots DIR] [--limit S]\n");
      return 2;
    }
  }
  if (o.room_file.empty()) {
    std::fprintf(stderr, "vantrel-xplay: --room is required\n");
    return 2;
  }
  platform::prepare_process();
  auto work = presentation::StartupWork::begin();
  std::string error;
  platform::WindowOptions w;
  w.width = 960;
  w.height = 540;
  auto app = platform::App::create(w, &error);
  if (!app) {
    std::fprintf(stderr, "vantrel-xplay: %s\n", error.c_str());
    return 1;
  }
  presentation::Shell shell(*app, std::move(work));
  Player p(o, *app, shell);
  return p.play();
}
