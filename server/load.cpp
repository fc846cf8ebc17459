// vantrel-load: N scripted players against a vantrel-server on loopback, for a bounded time.
//
// Each player signs up as a guest, joins a room of four (the first opens it, the host starts
// every match and a new one when a match ends) and plays with the Normal bot on its own view,
// reading its seat document at the game client's cadence: 320 ms while a request awaits its
// acknowledgement, 530 ms in a jump-in window, 1200 ms otherwise, and right after a write.
// It reports requests per second, latency per call, the time from a move's write to its
// acknowledgement (both on the server's clock: the commit time of the request and the update
// time of the seat that acknowledges it), lost and doubled requests, and the server's CPU and
// resident memory.
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ai/bot.hpp"
#include "game_core/game.hpp"
#include "server/wire.hpp"
#include "value/json.hpp"

namespace {

using server::json;
using Clock = std::chrono::steady_clock;

// Goes to stderr with exit status 2 for an unknown option, an option without its value, or values
// main rejects: players must be a multiple of 4 and at least 4, seconds at least 1.
const char* USAGE = R"(usage: vantrel-load [options]
  --players N     scripted players, in rooms of 4 (default 800)
  --seconds T     how long they play (default 60)
  --rules ID      classic-v1 (default) or israeli-v1
  --server PATH   the vantrel-server to start (default: beside this program)
  --threads N     the server's HTTP threads (default 256; players + 64 with --keep-alive)
  --workers N     the match server's workers (default: the server's)
  --keep-alive N  the server's --keep-alive (default: the server's)
)";

// Shared by the player threads. m guards the containers and the plain counters; requests is
// atomic, so post can bump it without the lock. steady_from is set before the first thread starts
// and only read afterwards. main prints the totals without locking because the threads have been
// joined by then.
struct Stats {
  std::mutex m;
  std::map<std::string, std::vector<double>> calls;  // ms
  std::vector<double> acks;                          // ms, server clock
  std::vector<double> steady_acks;                   // those after the first 10 s
  long lost = 0, refused = 0, matches = 0;
  std::atomic<long> requests{0};
  Clock::time_point steady_from;
  void call(const std::string& what, double ms) {
    std::lock_guard l(m);
    calls[what].push_back(ms);
  }
};

// Meeting point of one host and three guests. An empty code means the room is not open yet. joined
// counts guests only, so a full room shows 3, and it rises once a guest's join attempt is over,
// whatever the answer was.
struct Room {
  std::mutex m;
  std::condition_variable cv;
  std::string code;
  int joined = 0;
};

// Set once in main before the threads start and read-only from then on; it prefixes the requests,
// seats and users paths.
std::string DB;
// Has to equal the server's default API key, because the server is started without --api-key.
std::string KEY = "vantrel-local-key";

// Each player thread owns one, so a connection is not shared between players; only the Stats
// behind it is.
class Net {
 public:
  Net(int port, Stats& s) : c_("127.0.0.1", port), s_(s) {
    c_.set_keep_alive(true);
    c_.set_tcp_nodelay(true);
    c_.set_read_timeout(20);
    c_.set_connection_timeout(20);
  }
  // Returns the HTTP status, or 0 when no response came, in which case out is left as it was. A
  // response body that does not parse sets out to null, so callers check the status or the type
  // before reading fields.
  int post(const std::string& what, const std::string& path, const json& body, json* out,
           const std::string& bearer = "") {
    httplib::Headers h;
    if (!bearer.empty()) h.emplace("Authorization", "Bearer " + bearer);
    auto t0 = Clock::now();
    auto r = c_.Post(path.c_str(), h, server::dump(body), "application/json");
    // Timed before the result is looked at, so failed and timed-out requests count in the latency
    // figures and in the request total too.
    s_.call(what, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    s_.requests++;
    if (!r) return 0;
    if (out && !server::parse_json(r->body, out)) *out = json();
    return r->status;
  }

 private:
  httplib::Client c_;
  Stats& s_;
};

// Turns a seat payload into the bot's next move as a pair of kind and arguments. Gives nullopt
// when there is no game, the view does not decode, or the bot has no move to make.
std::optional<std::pair<std::string, json>> choose(const json& p) {
  if (!p.contains("game")) return std::nullopt;
  // A copy, so erasing keys here leaves the player's stored payload whole.
  json g = p["game"];
  g.erase("events");
  g.erase("names");
  value::Value v;
  game_core::SeatView view;
  if (!value::from_json(server::dump(g), &v) || !game_core::from_value(v, &view))
    return std::nullopt;
  // The second argument depends on the revision alone (revision 10 gives 317), so a repeated poll
  // of the same revision passes the same value.
  auto c = ai::decide(view, view.rev * 31 + 7);
  if (!c) return std::nullopt;
  json cards = json::array(), extra = json::array();
  for (int x : c->cards) cards.push_back(x);
  for (int x : c->extra) extra.push_back(x);
  // rev records which revision the move was worked out on, since the seat may have moved on by the
  // time the request is handled.
  return std::make_pair(std::string(game_core::name(c->kind)), json{{"rev", view.rev},
                                                                    {"window", c->window},
                                                                    {"cards", cards},
                                                                    {"extra", extra},
                                                                    {"slot", c->slot}});
}

// Written by one player thread and read by main after the join, so it needs no lock. An empty uid
// means the sign-up failed; sent counts only commits answered with 200.
struct PlayerResult {
  std::string uid;
  long sent = 0;
};

// One player's whole life: sign up, open or join the room, then poll and move until end, and last
// wait for the request in flight. write and poll share pending, the ticket of the one request
// awaiting its acknowledgement; empty means a new request may be written.
void player(int index, int port, const std::string& rules, Clock::time_point end, Room& room,
            Stats& st, PlayerResult* result) {
  Net net(port, st);
  json r;
  int status =
      net.post("signUp", "/v1/accounts:signUp?key=" + KEY, {{"returnSecureToken", true}}, &r);
  if (status != 200) {
    if (std::getenv("LOAD_DEBUG"))
      std::fprintf(stderr, "sign-up %d %s\n", status, server::dump(r).c_str());
    return;
  }
  std::string uid = r["localId"], token = r["idToken"];
  result->uid = uid;
  // Players 0, 4, 8 and so on are hosts; main hands out rooms by index / 4, so players 4 to 7
  // share room 1 and 4 opens it.
  bool host = index % 4 == 0;
  std::string pending, commit_time;
  auto pending_since = Clock::now();
  // The last seat payload read. It outlives a poll that finds no payload, so decisions rest on the
  // newest one seen.
  json current = json::object();

  // Commits one request to the player's own document, which every later write replaces; callers
  // therefore write only while pending is empty. pending, commit_time and sent change only after a
  // 200, so a failed commit leaves nothing to wait for and is not expected in the server's count.
  auto write = [&](const std::string& kind, const json& args) {
    // A fresh random ticket of 12 bytes, 24 hex digits, tells the acknowledgement of this request
    // from that of the one before.
    std::string ticket = server::hex(server::random_bytes(12));
    json payload = {{"kind", kind}, {"id", current.value("id", "")}, {"args", args}};
    json body = {
        {"writes", json::array({{{"update",
                                  {{"name", DB + "/requests/" + uid},
                                   {"fields",
                                    {{"pending", {{"booleanValue", true}}},
                                     {"google", {{"booleanValue", false}}},
                                     {"ticket", {{"stringValue", ticket}}},
                                     {"payload", {{"stringValue", server::dump(payload)}}}}}}},
                                 {"updateTransforms",
                                  json::array({{{"fieldPath", "updatedAt"},
                                                {"setToServerValue", "REQUEST_TIME"}}})}}})}};
    json out;
    if (net.post("commit", "/v1/" + DB + ":commit", body, &out, token) != 200) return false;
    pending = ticket;
    commit_time = out.value("commitTime", "");
    pending_since = Clock::now();
    result->sent++;
    return true;
  };
  // Reads the seat; gives the next delay in ms.
  auto poll = [&](std::string* error) -> int {
    json out;
    int s = net.post("batchGet", "/v1/" + DB + ":batchGet", {{"documents", {DB + "/seats/" + uid}}},
                     &out, token);
    // A failed read says nothing about the seat, so the state is kept and the next try comes 3 s
    // later.
    if (s != 200 || !out.is_array() || out.empty()) return 3000;
    json found = out[0].value("found", json::object());
    json fields = found.value("fields", json::object());
    if (fields.contains("payload"))
      server::parse_json(fields["payload"].value("stringValue", "{}"), &current);
    // The seat repeats the ticket it has answered; an older ticket still standing there does not
    // match and the wait goes on.
    if (!pending.empty() && fields.contains("ack") &&
        fields["ack"].value("stringValue", "") == pending) {
      std::int64_t a = 0, b = 0;
      // Both times come from the server, so the difference is free of client clock and polling
      // delay. It is divided by 1000 to give milliseconds: 42000 becomes 42.0. If either time does
      // not parse, the sample is dropped but the request still counts as acknowledged.
      if (server::parse_time(found.value("updateTime", ""), &b) &&
          server::parse_time(commit_time, &a)) {
        std::lock_guard l(st.m);
        st.acks.push_back(static_cast<double>(b - a) / 1000.0);
        if (Clock::now() > st.steady_from)
          st.steady_acks.push_back(static_cast<double>(b - a) / 1000.0);
      }
      *error = fields.value("error", json::object()).value("stringValue", "");
      pending.clear();
    }
    // Giving up clears pending so the player can go on. An acknowledgement arriving later is
    // ignored, and the final comparison with the server's count decides whether the request was
    // really handled.
    if (!pending.empty() && Clock::now() - pending_since > std::chrono::seconds(15)) {
      std::lock_guard l(st.m);
      st.lost++;
      pending.clear();
    }
    // Checked before the phase, because a waiting request sets the pace even during a jump-in
    // window.
    if (!pending.empty()) return 320;
    if (current.contains("game") && current["game"].value("phase", "") == "interrupt") return 530;
    // Nothing has been read from the seat yet, so it is polled slowly.
    return current.empty() ? 6000 : 1200;
  };
  // Polls until poll clears pending, either as acknowledged or as lost. The first read comes after
  // 16 ms, the later ones at poll's pace. Returns at once when the write before it failed.
  auto wait_ack = [&](std::string* error) {
    int delay = 16;
    while (!pending.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      delay = poll(error);
    }
  };

  std::string error;
  if (host) {
    write("create", {{"rules", rules}});
    wait_ack(&error);
    // Taken only after the wait, so guests can reach the mutex while the host is still polling. If
    // the create failed the code stays empty, and guests go on after their 60 s.
    std::lock_guard l(room.m);
    room.code = current.value("code", "");
    room.cv.notify_all();
  } else {
    std::string code;
    {
      // The inner block ends this lock before the join is written. The same mutex is locked again
      // below, which would deadlock if this one were still held.
      std::unique_lock l(room.m);
      // The predicate is tested before sleeping, so a code published before this guest arrived is
      // not missed.
      room.cv.wait_for(l, std::chrono::seconds(60), [&] { return !room.code.empty(); });
      code = room.code;
    }
    write("join", {{"code", code}});
    wait_ack(&error);
    std::lock_guard l(room.m);
    room.joined++;
    room.cv.notify_all();
  }
  if (host) {
    std::unique_lock l(room.m);
    // After 60 s the host goes on even if a guest never made it, so one failed sign-up does not
    // stall the room for the whole run.
    room.cv.wait_for(l, std::chrono::seconds(60), [&] { return room.joined == 3; });
  }
  bool started = false;
  int delay = 0;
  while (Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    error.clear();
    delay = poll(&error);
    // An answer of "late" is left out of the refused count; other error texts are counted.
    if (!error.empty() && error != "late") {
      std::lock_guard l(st.m);
      st.refused++;
    }
    // Keeps to one request at a time: no move is chosen until the last one is acknowledged or
    // given up.
    if (!pending.empty()) continue;
    bool has_game = current.contains("game");
    bool finished = has_game && current["game"].value("phase", "") == "finished";
    // Starts the first match once, then a new one whenever the seat shows a finished game. started
    // stops a second start while the first has been answered but no game shows yet.
    if (host && (!has_game || finished) && (!started || finished)) {
      if (finished) {
        // Only the host counts the match, so its three guests do not add it again.
        std::lock_guard l(st.m);
        st.matches++;
      }
      if (write("start", json::object())) {
        started = true;
        delay = 16;
      }
      continue;
    }
    if (!has_game || finished) continue;
    auto mv = choose(current);
    // After a write the seat is read 16 ms later; without a move the delay poll chose stands.
    if (mv && write(mv->first, mv->second)) delay = 16;
  }
  // Whatever is still in flight gets the client's 15 s.
  wait_ack(&error);
}

// Nearest rank on a sorted copy, which is why v is taken by value. For 200 samples, p 0.99 gives
// 0.99 * 199 + 0.5 = 197.51, so index 197. Empty input gives 0.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// The disk's own fsync latency, beside which the server's figures are read: 200 appends of
// 4 KiB, each followed by fdatasync, in the server's data folder.
std::pair<double, double> fsync_baseline(const std::string& dir) {
  std::string path = dir + "/fsync-probe";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<double> ms;
  if (fd < 0) return {0, 0};
  std::string block(4096, 'x');
  for (int i = 0; i < 200; ++i) {
    auto t0 = Clock::now();
    // A short write or failed sync ends the probe early, and the percentiles then cover the
    // appends that did finish.
    if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()) ||
        ::fdatasync(fd) != 0)
      break;
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  ::close(fd);
  ::unlink(path.c_str());
  return {percentile(ms, 0.5), percentile(ms, 0.99)};
}

// cpu_s is the total since the process started, so a run's share is the difference between two
// readings.
struct Usage {
  double cpu_s = 0;
  long rss_kb = 0, hwm_kb = 0;
};

Usage usage(pid_t pid) {
  Usage u;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name stands in parentheses and may itself hold spaces or brackets, so the fields
  // are counted from the last closing one. State, field 3, then lands at index 0, utime at 11 and
  // stime at 12.
  auto close = s.rfind(')');
  if (close != std::string::npos) {
    std::istringstream in(s.substr(close + 2));
    std::string f;
    std::vector<std::string> fields;
    while (in >> f) fields.push_back(f);
    // Fields after the name start at state (3); utime is 14, stime 15.
    if (fields.size() > 13)
      u.cpu_s = static_cast<double>(std::stol(fields[11]) + std::stol(fields[12])) /
                static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The label is 6 characters long; stol skips the blanks after it and stops at the unit.
    if (line.rfind("VmRSS:", 0) == 0) u.rss_kb = std::stol(line.substr(6));
    if (line.rfind("VmHWM:", 0) == 0) u.hwm_kb = std::stol(line.substr(6));
  }
  return u;
}

}  // namespace

int main(int argc, char** argv) {
  // Zero leaves threads and workers to a default. keep_alive uses -1 for that, since 0 is a real
  // setting to pass on.
  long players = 800, seconds = 60, threads = 0, workers = 0, keep_alive = -1;
  std::string rules = "classic-v1";
  std::string server_bin =
      (std::filesystem::path(argv[0]).parent_path() / "vantrel-server").string();
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool has = i + 1 < argc;
    if (a == "--players" && has)
      players = std::atol(argv[++i]);
    else if (a == "--seconds" && has)
      seconds = std::atol(argv[++i]);
    else if (a == "--rules" && has)
      rules = argv[++i];
    else if (a == "--server" && has)
      server_bin = argv[++i];
    else if (a == "--threads" && has)
      threads = std::atol(argv[++i]);
    else if (a == "--workers" && has)
      workers = std::atol(argv[++i]);
    else if (a == "--keep-alive" && has)
      keep_alive = std::atol(argv[++i]);
    else {
      std::fputs(USAGE, stderr);
      return 2;
    }
  }
  if (players < 4 || players % 4 != 0 || seconds < 1 ||
      (rules != "classic-v1" && rules != "israeli-v1")) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  // A kept-alive connection holds a server thread for as long as it stays open.
  if (threads == 0) threads = keep_alive > 0 ? players + 64 : 256;
  // The project id must be the server's default one, as no --project is passed.
  DB = server::database_root("demo-vantrel");
  std::string dir =
      (std::filesystem::temp_directory_path() / ("vantrel-load-" + std::to_string(::getpid())))
          .string();
  std::filesystem::remove_all(dir);

  int out[2];
  if (::pipe(out) != 0) return 1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    std::string t = std::to_string(threads), w = std::to_string(workers),
                k = std::to_string(keep_alive);
    // Port 0 lets the system pick a free port. The rate of 100 a second, with its burst of 300,
    // keeps the per-user limit well above a player's polling. The pointers refer to strings that
    // stay alive until execv.
    std::vector<const char*> args = {server_bin.c_str(), "--data",  dir.c_str(), "--port", "0",
                                     "--threads",        t.c_str(), "--rate",    "100"};
    if (workers > 0) {
      args.push_back("--workers");
      args.push_back(w.c_str());
    }
    if (keep_alive >= 0) {
      args.push_back("--keep-alive");
      args.push_back(k.c_str());
    }
    args.push_back(nullptr);
    ::execv(server_bin.c_str(), const_cast<char* const*>(args.data()));
    ::_exit(127);
  }
  ::close(out[1]);
  FILE* f = ::fdopen(out[0], "r");
  char line[256] = {};
  // Blocks until the server prints its first line. The parent has closed its own write end, so a
  // server that exits early gives end of file here instead of a hang.
  if (!f || !std::fgets(line, sizeof line, f)) {
    std::fprintf(stderr, "vantrel-load: the server did not start\n");
    return 1;
  }
  std::string l = line;
  // The port follows the last colon: a line ending in ":40123" gives 40123, and atoi stops at the
  // newline.
  int port = std::atoi(l.substr(l.rfind(':') + 1).c_str());
  std::string admin;
  // The server loads this file before it prints its line, so it can be read by now.
  std::ifstream(dir + "/admin-token") >> admin;

  Stats st;
  std::filesystem::create_directories(dir);
  // Measured before the players start, so their load does not colour the disk's figures.
  auto [fsync50, fsync99] = fsync_baseline(dir);
  // Sized once and never grown: the threads keep references and pointers into both vectors, and a
  // Room cannot be moved because of its mutex.
  std::vector<Room> rooms(static_cast<std::size_t>(players / 4));
  std::vector<PlayerResult> results(static_cast<std::size_t>(players));
  Usage u0 = usage(pid);
  auto t0 = Clock::now();
  auto end = t0 + std::chrono::seconds(seconds);
  st.steady_from = t0 + std::chrono::seconds(10);
  std::vector<std::thread> ts;
  for (long i = 0; i < players; ++i)
    ts.emplace_back(player, static_cast<int>(i), port, rules, end,
                    std::ref(rooms[static_cast<std::size_t>(i / 4)]), std::ref(st),
                    &results[static_cast<std::size_t>(i)]);
  // Resident memory is sampled while the players play.
  long rss_peak = 0;
  while (Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    rss_peak = std::max(rss_peak, usage(pid).rss_kb);
  }
  // Usage, elapsed time and request count are taken before the join, so the players' last waits do
  // not water down the rates.
  Usage u1 = usage(pid);
  double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
  long requests_at_end = st.requests.load();
  for (auto& t : ts) t.join();

  // Every ticket a player wrote is answered exactly once: compare with the server's count.
  long doubled = 0, missing = 0, sent = 0;
  {
    httplib::Client c("127.0.0.1", port);
    for (const auto& r : results) {
      if (r.uid.empty()) {
        ++missing;
        continue;
      }
      sent += r.sent;
      auto g =
          c.Get(("/v1/" + DB + "/users/" + r.uid).c_str(), {{"Authorization", "Bearer " + admin}});
      // Stays 0 when the read fails, so everything that player sent is then reported as missing.
      long handled = 0;
      json j;
      if (g && g->status == 200 && server::parse_json(g->body, &j))
        handled = std::stol(j["fields"]["handled"]["integerValue"].get<std::string>());
      // With 40 sent, 41 handled adds 1 to doubled and 38 handled adds 2 to missing.
      if (handled > r.sent) doubled += handled - r.sent;
      if (handled < r.sent) missing += r.sent - handled;
      if (handled != r.sent && std::getenv("LOAD_DEBUG"))
        std::fprintf(stderr, "%s sent %ld handled %ld status %d\n", r.uid.c_str(), r.sent, handled,
                     g ? g->status : -1);
    }
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  std::filesystem::remove_all(dir);

  std::printf("players %ld (%ld rooms of 4), %s, %ld s on loopback\n", players, players / 4,
              rules.c_str(), seconds);
  std::printf("requests/s %.1f (%ld requests)\n", static_cast<double>(requests_at_end) / elapsed,
              requests_at_end);
  std::printf("%-10s %9s %9s %9s\n", "call", "count", "p50 ms", "p99 ms");
  for (auto& [what, v] : st.calls)
    std::printf("%-10s %9zu %9.2f %9.2f\n", what.c_str(), v.size(), percentile(v, 0.5),
                percentile(v, 0.99));
  std::printf("%-10s %9zu %9.2f %9.2f   (request write to acknowledgement, server clock)\n", "ack",
              st.acks.size(), percentile(st.acks, 0.5), percentile(st.acks, 0.99));
  std::printf("%-10s %9zu %9.2f %9.2f   (the same, after the first 10 s)\n", "ack steady",
              st.steady_acks.size(), percentile(st.steady_acks, 0.5),
              percentile(st.steady_acks, 0.99));
  std::printf("disk fdatasync of 4 KiB before the run: p50 %.2f ms, p99 %.2f ms\n", fsync50,
              fsync99);
  // The first lost figure compares the server's count with what was sent; the one in brackets is
  // what players gave up on after 15 s.
  std::printf(
      "requests written %ld, lost %ld (no ack in 15 s: %ld), doubled %ld, refused %ld, matches "
      "%ld\n",
      sent, missing, st.lost, doubled, st.refused, st.matches);
  // 30 s of CPU over a 60 s run prints 50%; several busy cores can take it past 100%.
  std::printf(
      "server CPU %.0f%% of one core, resident %.1f MB at the end, %.1f MB peak sampled, %.1f MB "
      "high-water\n",
      100.0 * (u1.cpu_s - u0.cpu_s) / elapsed, static_cast<double>(u1.rss_kb) / 1024.0,
      static_cast<double>(rss_peak) / 1024.0, static_cast<double>(u1.hwm_kb) / 1024.0);
  // Refused requests do not fail the run, but a run without one acknowledgement does, since it has
  // proved nothing.
  return (missing == 0 && doubled == 0 && st.lost == 0 && !st.acks.empty()) ? 0 : 1;
}
