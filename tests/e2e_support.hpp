// Whole online matches end to end: one real vantrel-server and two to four games in this
// process, each a whole screen on a recording canvas with the real online client over
// loopback. The games are stepped together on real time, since the server's deadlines and
// the client's read cadence are on real clocks; the players act only by taps and keys where
// the controls were drawn, as people at the game would.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "online/browser_login.hpp"
#include "online/client.hpp"
#include "online/remote.hpp"
#include "online_support.hpp"
#include "persistence_support.hpp"
#include "rules/v1.hpp"
#include "server_support.hpp"
#include "ui_driver.hpp"

namespace e2e {

using game_core::Phase;
using ui_test::lowest_playable;
using ui_test::reveal;
using ui_test::table_place;
using ui_test::UiDriver;
using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// A TCP relay on 127.0.0.1 that holds every chunk for a delay with jitter before passing it
// on, in each direction, keeping the byte order as TCP would. One thread polls every socket.
class DelayProxy {
 public:
  DelayProxy(int upstream_port, int delay_ms, int jitter_ms, std::uint32_t seed = 5)
      : upstream_(upstream_port), delay_(delay_ms), jitter_(jitter_ms), rng_(seed) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 64) != 0) {
      ADD_FAILURE() << "proxy cannot listen";
      return;
    }
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    worker_ = std::thread([this] { run(); });
  }
  ~DelayProxy() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
    for (auto& l : links_) {
      ::close(l.fd[0]);
      ::close(l.fd[1]);
    }
    if (listener_ >= 0) ::close(listener_);
  }
  int port() const { return port_; }
  void retarget(int upstream_port) { upstream_ = upstream_port; }

 private:
  struct Chunk {
    Clock::time_point due;
    std::string bytes;
  };
  struct Link {
    int fd[2];                   // 0: the client's side, 1: the server's
    std::deque<Chunk> queue[2];  // queue[i]: read from fd[i], to be written to fd[1 - i]
    Clock::time_point last[2];
    bool eof[2] = {false, false};
    bool shut[2] = {false, false};
  };

  Clock::time_point due_time(Link& l, int dir) {
    std::uniform_int_distribution<int> jitter(-jitter_, jitter_);
    auto t = Clock::now() + std::chrono::milliseconds(delay_ + jitter(rng_));
    if (t < l.last[dir]) t = l.last[dir];  // a stream never overtakes itself
    l.last[dir] = t;
    return t;
  }

  void accept_new() {
    for (;;) {
      const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<std::uint16_t>(upstream_.load()));
      if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        ::close(c);
        continue;
      }
      int one = 1;
      ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      Link l{};
      l.fd[0] = c;
      l.fd[1] = s;
      l.last[0] = l.last[1] = Clock::now();
      links_.push_back(std::move(l));
    }
  }

  void run() {
    while (!stop_) {
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      auto wake = Clock::now() + std::chrono::milliseconds(20);
      for (auto& l : links_)
        for (int i = 0; i < 2; ++i) {
          fds.push_back({l.fd[i], static_cast<short>(l.eof[i] ? 0 : POLLIN), 0});
          if (!l.queue[i].empty()) wake = std::min(wake, l.queue[i].front().due);
        }
      const auto wait =
          std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count();
      ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(0, wait)));
      if (fds[0].revents & POLLIN) accept_new();
      std::size_t k = 1;
      for (auto& l : links_)
        for (int i = 0; i < 2; ++i, ++k) {
          if (k >= fds.size() || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
          char buf[65536];
          const ssize_t n = ::recv(l.fd[i], buf, sizeof buf, MSG_DONTWAIT);
          if (n > 0)
            l.queue[i].push_back({due_time(l, i), std::string(buf, static_cast<std::size_t>(n))});
          else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            l.eof[i] = true;
        }
      const auto now = Clock::now();
      for (auto& l : links_)
        for (int i = 0; i < 2; ++i) {
          while (!l.queue[i].empty() && l.queue[i].front().due <= now) {
            const std::string& b = l.queue[i].front().bytes;
            ::send(l.fd[1 - i], b.data(), b.size(), MSG_NOSIGNAL);
            l.queue[i].pop_front();
          }
          if (l.eof[i] && l.queue[i].empty() && !l.shut[i]) {
            ::shutdown(l.fd[1 - i], SHUT_WR);
            l.shut[i] = true;
          }
        }
      for (auto it = links_.begin(); it != links_.end();) {
        if (it->shut[0] && it->shut[1]) {
          ::close(it->fd[0]);
          ::close(it->fd[1]);
          it = links_.erase(it);
        } else {
          ++it;
        }
      }
    }
  }

  std::atomic<int> upstream_;
  int delay_, jitter_;
  std::mt19937 rng_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<Link> links_;  // the worker's alone
  std::thread worker_;
};

// The server process, restartable on the same data folder and port.
class Server {
 public:
  explicit Server(std::vector<std::string> extra = {}) : extra_(std::move(extra)) {
    EXPECT_TRUE(start(0));
  }
  bool start(int port) {
    std::vector<std::string> args = {
        "--data", dir_.prefix() + "data", "--port", std::to_string(port), "--rate", "1000"};
    args.insert(args.end(), extra_.begin(), extra_.end());
    if (!process_.start(args)) return false;
    port_ = process_.port();
    return port_ > 0;
  }
  void stop() { process_.stop(); }
  bool restart() {
    stop();
    // The port was just freed; the program binds it again (the listener reuses addresses).
    for (int i = 0; i < 50; ++i) {
      if (start(port_)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  int port() const { return port_; }

 private:
  std::vector<std::string> extra_;
  store_test::ScratchDir dir_;
  server_test::Process process_;
  int port_ = 0;
};

// Stands in for the system browser during a Google sign-in: fetches the relay's page, signs
// in at the server with a Google test identity and posts the refresh token back, as the
// page's script does.
class TestBrowser {
 public:
  TestBrowser(int port, std::string sub) : port_(port), sub_(std::move(sub)) {}
  ~TestBrowser() {
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }
  bool open(const std::string& url) {
    threads_.emplace_back([this, url] {
      const std::size_t slash = url.find('/', 7);
      const std::string origin = url.substr(0, slash), path = url.substr(slash);
      httplib::Client page(origin);
      page.set_read_timeout(10);
      auto got = page.Get(path.c_str());
      if (!got || got->status != 200) return;
      server_test::Api api(port_);
      const server_test::User u = server_test::google_user(api, sub_);
      httplib::Headers h{{"Origin", origin}};
      page.Post(path.c_str(), h, "{\"refresh\":\"" + u.refresh + "\"}", "application/json");
    });
    return true;
  }

 private:
  int port_;
  std::string sub_;
  std::vector<std::thread> threads_;
};

// One game: a whole screen with its own files and the real online client.
struct Game {
  std::shared_ptr<persistence::MemoryFiles> files = std::make_shared<persistence::MemoryFiles>();
  std::unique_ptr<UiDriver> d;
  std::unique_ptr<TestBrowser> browser;
  std::string google;  // the Google test identity, "" for a guest

  online::OnlineClient& net() { return static_cast<online::OnlineClient&>(*d->screen.net); }
  const online::ClientState& state() { return net().state(); }
  online::Remote* remote() { return dynamic_cast<online::Remote*>(d->screen.session.get()); }
  // The text drawn last pass contains `part`.
  bool shows_part(std::string_view part) const {
    for (const auto& t : d->texts())
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
  std::string code() const {
    const std::string* c = d->screen.net->current().get_string("code");
    return c ? *c : "";
  }
};

struct LobbyOptions {
  int games = 2;
  std::vector<std::string> server_args;
  int delay_ms = 0, jitter_ms = 0;  // a DelayProxy between the games and the server
};

class Lobby {
 public:
  explicit Lobby(LobbyOptions o = {}) : server(o.server_args) {
    std::ofstream(page_file()) << "<html>__CONFIG__ __HEBREW__</html>";
    if (o.delay_ms > 0)
      proxy = std::make_unique<DelayProxy>(server.port(), o.delay_ms, o.jitter_ms);
    base_ = "http://127.0.0.1:" + std::to_string(proxy ? proxy->port() : server.port()) + "/";
    games.resize(static_cast<std::size_t>(o.games));
    for (std::size_t i = 0; i < games.size(); ++i) boot(i);
    last_ = Clock::now();
  }

  Server server;
  std::unique_ptr<DelayProxy> proxy;
  std::vector<Game> games;

  Game& operator[](std::size_t i) { return games[i]; }

  // A new screen object on the game's files, as when the program is started again.
  void boot(std::size_t i) {
    Game& g = games[i];
    g.d.reset();
    ui_test::DriverOptions o;
    o.seed = static_cast<std::uint32_t>(17 + i);
    o.files = g.files;
    o.net = [this, &g] {
      online::ClientParts parts;
      parts.files = g.files;
      parts.browser = [this, &g] {
        if (!g.browser) g.browser = std::make_unique<TestBrowser>(server.port(), g.google);
        TestBrowser* b = g.browser.get();
        return std::make_unique<online::Browser>(
            page_file(), [b](const std::string& url) { return b->open(url); });
      };
      return std::make_unique<online::OnlineClient>(online_test::local_config(base_),
                                                    std::move(parts));
    };
    g.d = std::make_unique<UiDriver>(std::move(o));
    g.d->settings().fast = true;
  }

  // One frame of every game, on the real time since the last one.
  void step() {
    const auto now = Clock::now();
    const double dt = std::min(0.1, std::chrono::duration<double>(now - last_).count());
    last_ = now;
    for (auto& g : games) g.d->step(dt);
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  // Steps until pred holds; false after `limit` seconds.
  template <typename Pred>
  bool until(Pred pred, double limit = 20) {
    const auto start = Clock::now();
    while (!pred()) {
      if (seconds_since(start) > limit) return false;
      step();
    }
    return true;
  }
  // The game is ready for a request: a seat read came back and nothing is pending.
  bool ready(std::size_t i) {
    return until([&] {
      const auto& s = games[i].state();
      return !s.last_update.empty() && s.pending.empty() && !s.busy;
    });
  }

 private:
  std::string page_file() const { return page_.prefix() + "login.html"; }
  store_test::ScratchDir page_;
  std::string base_;
  Clock::time_point last_;
};

// What one player did.
struct Tally {
  int moves = 0, jumps = 0, takes = 0, table = 0;
};

// One decision of a player at an online table, by taps only; false when there was nothing
// to do this frame. The lowest playable card with its equal ranks, the pile when blocked,
// table cards once the hand is empty, and every jump-in the window offers.
inline bool act(Game& g, Tally& n) {
  UiDriver& d = *g.d;
  auto& s = d.screen;
  if (s.screen != "game" || !s.table.has_view || !s.modal.empty() || s.table.pending())
    return false;
  const auto& v = s.table.shown;
  const auto& me = v.players[0];
  if (v.phase == Phase::setup) {
    if (me.locked || s.table.motion() > 0) return false;
    std::vector<int> hand(me.hand.begin(), me.hand.end());
    std::sort(hand.begin(), hand.end());
    // A set-up refused because another seat locked first keeps the cards in their slots:
    // the player confirms again.
    if (std::all_of(s.table.placed.begin(), s.table.placed.end(), [](int c) { return c >= 0; }))
      return d.tap("confirm");
    for (int i = 0; i < 3; ++i) {
      if (!d.tap("card/" + std::to_string(hand[hand.size() - 1 - static_cast<std::size_t>(i)])))
        return false;
      if (!d.tap("slot/" + std::to_string(i))) return false;
    }
    return d.tap("confirm");
  }
  if (s.table.can_jump()) {
    if (!d.tap("play")) return false;
    ++n.jumps;
    return true;
  }
  if (!s.table.is_turn()) return false;
  if (!me.hand.empty()) {
    if (s.table.hand_blocked()) {
      ++n.takes;
      return d.tap("take");
    }
    std::vector<int> hand(me.hand.begin(), me.hand.end());
    std::sort(hand.begin(), hand.end());
    const int pick = lowest_playable(v);
    if (pick < 0 || !reveal(d, pick)) return false;
    if (!d.tap("card/" + std::to_string(pick))) return false;
    for (int c : hand)
      if (c != pick && rules::rank(c) == rules::rank(pick) &&
          d.visible("card/" + std::to_string(c)))
        d.tap("card/" + std::to_string(c));
    ++n.moves;
    return d.tap("play");
  }
  const int place = table_place(v);
  if (place < 0) return false;
  if (!d.tap("table/" + std::to_string(place))) return false;
  ++n.table;
  return d.tap("play");
}

}  // namespace e2e
