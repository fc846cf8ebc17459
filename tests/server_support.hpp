// Test helpers for vantrel-server: a started server process on a free loopback port, a small
// REST client, and scripted players that play through request and seat documents.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ai/bot.hpp"
#include "game_core/game.hpp"
#include "server/wire.hpp"
#include "value/json.hpp"

namespace server_test {

using server::json;
namespace fs = std::filesystem;

// Lets a test start a server as a child process and act as its users. Process yields the port that
// an Api connects to, so start() must have succeeded before port() is used. guest() and
// google_user() sign in through an Api and return a User, whose token goes with later document
// calls. A Player joins the two: it writes its request document, then polls its seat document
// until the ticket it sent shows up there as acknowledged.
inline const std::string KEY = "vantrel-local-key";
inline const std::string PROJECT = "demo-vantrel";
// Prefix of full document names; URLs put "/v1/" before it. It spells out the project again, so it
// must change together with PROJECT.
inline const std::string DB = "projects/demo-vantrel/databases/(default)/documents";

// The process id keeps test programs running side by side apart. Leftovers under the same name are
// cleared first, so the directory starts empty; removing it afterwards is up to the caller.
inline std::string temp_dir(const std::string& tag) {
  std::string d =
      (fs::temp_directory_path() /
       ("vantrel-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand())))
          .string();
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// One vantrel-server child process.
class Process {
 public:
  ~Process() { stop(); }
  // Starts the program with args and waits for its "listening on"/"matching" line.
  // `log`, when given, receives the program's standard error.
  bool start(const std::vector<std::string>& args, const std::string& log = "") {
    // Carries the child's standard output: out[0] is the reading end, out[1] the writing end.
    int out[2];
    if (::pipe(out) != 0) return false;
    pid_ = ::fork();
    // The child either becomes the server or leaves through _exit with 127, so it does not run on
    // into the test program's own code.
    if (pid_ == 0) {
      if (!log.empty()) {
        FILE* e = std::fopen(log.c_str(), "w");
        if (e) ::dup2(::fileno(e), 2);
      }
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      std::vector<char*> argv;
      std::string bin = std::string(VANTREL_TEST_BUILD_DIR) + "/server/vantrel-server";
      argv.push_back(bin.data());
      // execv wants mutable, null-terminated pointers, so the strings are copied, and the copies
      // must live until the call.
      std::vector<std::string> copy = args;
      for (auto& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(bin.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    FILE* f = ::fdopen(out[0], "r");
    char line[256];
    // Blocks until the child prints a line. The parent has closed its writing end, so a child that
    // dies first gives end of file here and not an endless wait.
    bool ok = f && std::fgets(line, sizeof line, f);
    if (f) std::fclose(f);
    // pid_ stays set, so stop() or the destructor still collects the child.
    if (!ok) return false;
    std::string l = line;
    auto colon = l.rfind(':');
    // rfind with position 0 tests for a prefix. The number after the last colon is the port: a
    // line ending in ":8080" gives 8080.
    if (l.rfind("listening on ", 0) == 0 && colon != std::string::npos)
      port_ = std::stoi(l.substr(colon + 1));
    // A "matching" line is a success too, but it leaves port_ as it was.
    return l.rfind("listening on ", 0) == 0 || l.rfind("matching", 0) == 0;
  }
  // Returns once the child has exited, so a test can then delete the data directory or start a new
  // process on it.
  void stop(int sig = SIGTERM) {
    // Needed because kill() with -1 would signal every process the user may signal. It also makes
    // a second stop() harmless.
    if (pid_ <= 0) return;
    ::kill(pid_, sig);
    int status;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// A status of 0 means that no HTTP answer came, for example on a refused connection or a timeout.
struct Result {
  int status = 0;
  json body;
};

class Api {
 public:
  explicit Api(int port) : c_("127.0.0.1", port) {
    c_.set_keep_alive(true);
    // Sends small requests at once instead of holding them back to be merged, which matters for
    // players that poll every few milliseconds.
    c_.set_tcp_nodelay(true);
    c_.set_read_timeout(10);
  }
  Result post(const std::string& path, const std::string& body, const std::string& bearer = "",
              const std::string& type = "application/json") {
    httplib::Headers h;
    // An empty bearer sends no Authorization header, which is how tests act as a caller without a
    // token.
    if (!bearer.empty()) h.emplace("Authorization", "Bearer " + bearer);
    auto r = c_.Post(path.c_str(), h, body, type.c_str());
    return wrap(r);
  }
  // A string literal converts to both std::string and json, so callers with raw text wrap it in
  // std::string to choose the overload above.
  Result post(const std::string& path, const json& body, const std::string& bearer = "") {
    return post(path, server::dump(body), bearer);
  }
  Result get(const std::string& path, const std::string& bearer = "") {
    httplib::Headers h;
    if (!bearer.empty()) h.emplace("Authorization", "Bearer " + bearer);
    return wrap(c_.Get(path.c_str(), h));
  }
  Result auth(const std::string& op, const json& body) {
    return post("/v1/accounts:" + op + "?key=" + KEY, body);
  }
  Result docs(const std::string& op, const json& body, const std::string& bearer) {
    return post("/v1/" + DB + op, body, bearer);
  }
  httplib::Client& raw() { return c_; }

 private:
  static Result wrap(const httplib::Result& r) {
    Result out;
    if (!r) return out;
    out.status = r->status;
    server::parse_json(r->body, &out.body);
    return out;
  }
  httplib::Client c_;
};

struct User {
  std::string uid, token, refresh;
};

// Uses EXPECT because ASSERT needs a void function. On a failed sign-up the test goes on, with
// empty strings for absent members.
inline User guest(Api& api) {
  Result r = api.auth("signUp", {{"returnSecureToken", true}});
  EXPECT_EQ(r.status, 200) << r.body;
  return {r.body.value("localId", ""), r.body.value("idToken", ""),
          r.body.value("refreshToken", "")};
}

inline User google_user(Api& api, const std::string& sub, const std::string& name = "Test User") {
  json claims = {
      {"sub", sub}, {"email", sub + "@example.com"}, {"email_verified", true}, {"name", name}};
  // The id_token is the bare claims as JSON, not a signed token. It is percent-encoded because &
  // and = separate the fields of this string.
  std::string post =
      "&id_token=" + server::percent_encode(server::dump(claims)) + "&providerId=google.com";
  Result r = api.auth(
      "signInWithIdp",
      {{"requestUri", "http://localhost"}, {"returnSecureToken", true}, {"postBody", post}});
  EXPECT_EQ(r.status, 200) << r.body;
  return {r.body.value("localId", ""), r.body.value("idToken", ""),
          r.body.value("refreshToken", "")};
}

inline json sv(const std::string& s) { return {{"stringValue", s}}; }

// The request write of the game's client.
inline json request_write(const std::string& uid, const std::string& ticket, const json& payload,
                          bool google = false) {
  // The payload travels as JSON text inside a string field, and updatedAt is left to the server
  // through the transform, since the rules refuse a time set by the writer.
  return {{"writes", json::array({{{"update",
                                    {{"name", DB + "/requests/" + uid},
                                     {"fields",
                                      {{"pending", {{"booleanValue", true}}},
                                       {"google", {{"booleanValue", google}}},
                                       {"ticket", sv(ticket)},
                                       {"payload", sv(server::dump(payload))}}}}},
                                   {"updateTransforms",
                                    json::array({{{"fieldPath", "updatedAt"},
                                                  {"setToServerValue", "REQUEST_TIME"}}})}}})}};
}

// A scripted player: sends requests as the game's client does and reads its seat document.
class Player {
 public:
  Player(int port, User u) : api_(port), user_(std::move(u)) {}
  const User& user() const { return user_; }

  // The seat document's fields ({} when missing).
  json seat() {
    Result r = api_.docs(":batchGet", {{"documents", {DB + "/seats/" + user_.uid}}}, user_.token);
    // Failures and an absent seat look the same to callers, an empty object, so polling simply
    // tries again.
    if (r.status != 200 || !r.body.is_array() || r.body.empty() || !r.body[0].contains("found"))
      return json::object();
    return r.body[0]["found"].value("fields", json::object());
  }
  json payload() {
    json s = seat();
    json p = json::object();
    if (s.contains("payload"))
      server::parse_json(s["payload"]["stringValue"].get<std::string>(), &p);
    return p;
  }
  // Sends one request and waits for its acknowledgement; gives the error code, or
  // "no-ack" after the client's 15 s.
  std::string send(const std::string& kind, const json& args = json::object(),
                   const std::string& id = "") {
    // 12 random bytes make 24 hex digits, fresh for each send, so an acknowledgement of an earlier
    // request is not taken for this one.
    std::string ticket = server::hex(server::random_bytes(12));
    json payload = {{"kind", kind}, {"id", id}, {"args", args}};
    Result w = api_.docs(":commit", request_write(user_.uid, ticket, payload), user_.token);
    // A refused write is reported as, say, "write 403" and is not counted in sent_, which the
    // match tests compare with the server's count of handled requests.
    if (w.status != 200) return "write " + std::to_string(w.status);
    ++sent_;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < until) {
      json s = seat();
      // The seat keeps the last acknowledged ticket, so until it equals this one the error and
      // payload belong to an earlier request.
      if (s.contains("ack") && s["ack"]["stringValue"] == ticket) {
        last_ = json::object();
        server::parse_json(s["payload"]["stringValue"].get<std::string>(), &last_);
        return s["error"]["stringValue"].get<std::string>();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return "no-ack";
  }
  const json& last() const { return last_; }
  // Requests written so far.
  int sent() const { return sent_; }

  // The bot's move for the current view of `p` (a payload with a game), as request args.
  static std::optional<std::pair<std::string, json>> choose(const json& p) {
    if (!p.contains("game")) return std::nullopt;
    // A copy, so that dropping fields from it leaves the caller's payload whole.
    json g = p["game"];
    g.erase("events");
    g.erase("names");
    value::Value v;
    game_core::SeatView view;
    if (!value::from_json(server::dump(g), &v) || !game_core::from_value(v, &view))
      return std::nullopt;
    // The second argument depends on the revision alone: revision 4 gives 131, so asking again
    // about the same view passes the same number.
    auto c = ai::decide(view, view.rev * 31 + 7);
    if (!c) return std::nullopt;
    json cards = json::array(), extra = json::array();
    for (int x : c->cards) cards.push_back(x);
    for (int x : c->extra) extra.push_back(x);
    // The revision tells the server which view the move was made for; an outdated one can be
    // answered with "late". A window of -1 stands for no open window.
    return std::make_pair(std::string(game_core::name(c->kind)),
                          json{{"rev", view.rev},
                               {"window", view.window ? view.window->id : -1},
                               {"cards", cards},
                               {"extra", extra},
                               {"slot", c->slot}});
  }

  Api& api() { return api_; }

 private:
  Api api_;
  User user_;
  // Payload of the last acknowledged send; a refused write or a missing acknowledgement leaves it
  // unchanged.
  json last_;
  int sent_ = 0;
};

}  // namespace server_test
