// The online client against a real vantrel-server on loopback, with a fault-injecting proxy
// in front of it for what a real server does not do. The client's own clock is the test's,
// so cadences and timeouts are exact; the exchanges themselves are real.
#include "online_server.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "online/client.hpp"
#include "online/wire.hpp"
#include "online_http_server.hpp"
#include "online_support.hpp"
#include "persistence_support.hpp"
#include "value/json.hpp"

namespace {

using online_test::FaultProxy;
using online_test::HttpIn;
using online_test::HttpOut;
using online_test::LocalServer;
using value::Value;

struct Player {
  store_test::ScratchDir dir;
  std::int64_t clock = 1000;
  std::unique_ptr<online::OnlineClient> c;
  std::vector<Value> received;

  explicit Player(const std::string& base) {
    online::ClientParts parts;
    parts.clock = [this] { return clock; };
    c = std::make_unique<online::OnlineClient>(online_test::local_config(base), std::move(parts));
    c->configure(dir.prefix());
    c->on_received = [this](const Value& v) { received.push_back(v); };
  }
  const online::ClientState& s() const { return c->state(); }

  // Frames until pred holds (at most 10 s of real time).
  template <typename Pred>
  bool until(Pred pred) {
    for (int i = 0; i < 5000; ++i) {
      c->step(0);
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // Lets the next seat read start and waits for it to end. A read starts only once nothing
  // else is under way (a read already sent, or the account's own calls), so wait for that.
  bool read_now() {
    if ((s().polling || s().busy) && !until([&] { return !s().polling && !s().busy; }))
      return false;
    clock = std::max(clock, s().next_read);
    c->step(0);
    return until([&] { return !s().polling; });
  }
  // Sends one request and waits for its acknowledgement (reads every 320 ms of its clock).
  bool request(const std::string& kind, const Value& args = Value::map()) {
    if (!c->send(kind, args)) return false;
    for (int i = 0; i < 60 && !s().pending.empty(); ++i) {
      if (!until([&] { return !s().polling && s().next_read != 0; }) && s().next_read != 0)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the server's own turn
      read_now();
    }
    return s().pending.empty();
  }
};

TEST(OnlineServer, GuestsOpenJoinAndStartARoom) {
  LocalServer server;
  Player a(server.base()), b(server.base());
  a.c->watch();
  ASSERT_TRUE(a.read_now());
  ASSERT_EQ(a.received.size(), 1u);  // the missing seat document, delivered once
  EXPECT_EQ(a.received[0], Value::map());
  EXPECT_EQ(a.s().last_update, "missing");
  EXPECT_EQ(a.s().next_read - a.clock, 6000);
  EXPECT_FALSE(a.c->google());
  EXPECT_EQ(a.c->alias().substr(0, 6), "Guest ");
  struct stat st;
  ASSERT_EQ(::stat(a.dir.file("account.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_TRUE(a.request("create", value::record({{"rules", "classic-v1"}})));
  EXPECT_EQ(a.s().error, "");
  const Value room = a.s().current;
  const std::string* code = room.get_string("code");
  ASSERT_TRUE(code);
  EXPECT_EQ(code->size(), 6u);
  EXPECT_EQ(*room.get_string("rules"), "classic-v1");
  EXPECT_EQ(room.get_bool("host"), true);
  EXPECT_EQ(room.find("names")->as_array().at(0), Value(a.c->alias()));
  EXPECT_EQ(a.s().next_read - a.clock, 1200);

  b.c->watch();
  ASSERT_TRUE(b.read_now());
  ASSERT_TRUE(
      b.request("join", value::record({{"code", "000000" == *code ? "111111" : "000000"}})));
  EXPECT_EQ(b.s().error, "missing");
  ASSERT_TRUE(b.request("join", value::record({{"code", *code}})));
  EXPECT_EQ(b.s().error, "");
  EXPECT_EQ(b.s().current.get_bool("host"), false);
  ASSERT_TRUE(b.request("start"));
  EXPECT_EQ(b.s().error, "move");  // only the host starts

  ASSERT_TRUE(a.request("start"));
  EXPECT_EQ(a.s().error, "");
  ASSERT_TRUE(a.s().current.has("game"));
  const Value game = online::integers(*a.s().current.find("game"));
  EXPECT_EQ(*game.get_string("phase"), "setup");
  // The deadline is on the server's clock; now() estimates that clock from the read times.
  const double left = *a.s().current.get_float("deadline") - a.c->now();
  EXPECT_GT(left, 55);
  EXPECT_LE(left, 61);
  // B sees the match on its next read; the room leaves with the match forfeited.
  ASSERT_TRUE(b.read_now());
  EXPECT_TRUE(b.s().current.has("game"));
  ASSERT_TRUE(b.request("leave"));
  EXPECT_EQ(b.s().error, "");
}

TEST(OnlineServer, TwoCallersShareOneRefreshAnd401ExpiresTheToken) {
  LocalServer server;
  FaultProxy proxy(server.port());
  std::atomic<int> refreshes{0};
  std::atomic<bool> spoil{false};
  proxy.set(
      [&](const HttpIn& in, const std::function<std::string()>& up) -> std::optional<HttpOut> {
        if (in.target.find("/v1/token") != std::string::npos) ++refreshes;
        if (spoil && in.target.find(":batchGet") != std::string::npos) {
          HttpIn bad = in;
          const std::size_t at = bad.head.find("Bearer ");
          bad.head.replace(at + 7, 10, "0123456789");  // a token the server cannot verify
          return HttpOut{online_test::forward(server.port(), bad)};
        }
        (void)up;
        return std::nullopt;
      });
  Player p(proxy.base());
  p.c->watch();
  ASSERT_TRUE(p.read_now());
  EXPECT_EQ(refreshes, 0);  // a new guest: sign-up, no refresh
  p.clock += online::TOKEN_LIFETIME_MS;
  int answered = 0;
  p.c->database("/leaderboard/x", nullptr, [&](online::HttpResult r) {
    EXPECT_EQ(r.status, 404);
    ++answered;
  });
  p.c->database("/leaderboard/y", nullptr, [&](online::HttpResult r) {
    EXPECT_EQ(r.status, 404);
    ++answered;
  });
  ASSERT_TRUE(p.until([&] { return answered == 2; }));
  EXPECT_EQ(refreshes, 1);
  // A 401 from the server is given back and expires the token; the next read refreshes first.
  // Every read is spoiled until then: a poll already on its way may be the one that meets it.
  spoil = true;
  ASSERT_TRUE(p.read_now());
  EXPECT_EQ(p.s().error, "network");
  EXPECT_EQ(p.s().expires, 0);
  spoil = false;
  const int before = refreshes;
  ASSERT_TRUE(p.read_now());
  EXPECT_EQ(refreshes, before + 1);
  EXPECT_EQ(p.s().error, "");
}

TEST(OnlineServer, RefreshRefusedServerDownAndAnotherUser) {
  LocalServer server;
  FaultProxy proxy(server.port());
  Player p(proxy.base());
  p.c->watch();
  ASSERT_TRUE(p.read_now());
  const std::string uid = p.s().uid, saved = p.dir.get("account.dat");
  struct Case {
    const char* name;
    std::function<std::optional<HttpOut>(const HttpIn&, const std::function<std::string()>&)> rule;
    const char* error;
  } cases[] = {
      {"503",
       [](const HttpIn&, auto&) {
         return HttpOut{online_test::response(503, R"({"error":{"code":503}})")};
       },
       "network"},
      {"429",
       [](const HttpIn&, auto&) {
         return HttpOut{online_test::response(429, R"({"error":{"code":429}})")};
       },
       "network"},
      {"HTML",
       [](const HttpIn&, auto&) {
         return HttpOut{online_test::response(200, "<html/>", "text/html")};
       },
       "network"},
      {"redirect",
       [](const HttpIn&, auto&) {
         return HttpOut{online_test::response(307, "{}", "application/json", "Location: /\r\n")};
       },
       "network"},
      {"over the limit",
       [](const HttpIn&, auto&) {
         return HttpOut{online_test::response(200, "\"" + std::string(600000, 'a') + "\"")};
       },
       "network"},
      {"no answer",
       [](const HttpIn&, auto&) {
         HttpOut o;
         o.raw = "";
         return o;
       },
       "network"},
      {"another user",
       [](const HttpIn&, const std::function<std::string()>& up) {
         std::string real = up();
         const std::size_t at = real.find("\"user_id\":\"");
         real[at + 11] = real[at + 11] == 'A' ? 'B' : 'A';
         return HttpOut{real};
       },
       "network"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    proxy.set(
        [&](const HttpIn& in, const std::function<std::string()>& up) -> std::optional<HttpOut> {
          if (in.target.find("/v1/token") == std::string::npos) return std::nullopt;
          return k.rule(in, up);
        });
    p.clock += online::TOKEN_LIFETIME_MS;
    ASSERT_TRUE(p.read_now());
    EXPECT_EQ(p.s().error, k.error);
    EXPECT_EQ(p.s().uid, uid);
    EXPECT_EQ(p.dir.get("account.dat"), saved);
  }
  // The server itself refuses a refresh token it does not know: 400, and the account goes.
  proxy.set([&](const HttpIn& in, const std::function<std::string()>&) -> std::optional<HttpOut> {
    if (in.target.find("/v1/token") == std::string::npos) return std::nullopt;
    HttpIn bad = in;
    bad.body = "grant_type=refresh_token&refresh_token=not-a-token-of-this-server";
    bad.head.replace(bad.head.find("Content-Length: ") + 16, std::to_string(in.body.size()).size(),
                     std::to_string(bad.body.size()));
    return HttpOut{online_test::forward(server.port(), bad)};
  });
  p.clock += online::TOKEN_LIFETIME_MS;
  ASSERT_TRUE(p.read_now());
  EXPECT_EQ(p.s().error, "login");
  EXPECT_EQ(p.s().uid, "");
  EXPECT_FALSE(p.dir.has("account.dat"));
  EXPECT_FALSE(p.c->watching());
}

TEST(OnlineServer, SignOutDuringASlowSignUp) {
  LocalServer server;
  FaultProxy proxy(server.port());
  proxy.set(
      [&](const HttpIn& in, const std::function<std::string()>& up) -> std::optional<HttpOut> {
        if (in.target.find("accounts:signUp") == std::string::npos) return std::nullopt;
        HttpOut out{up()};
        out.delay_ms = 200;
        return out;
      });
  Player p(proxy.base());
  p.c->watch();
  p.c->step(0);
  p.c->forget();
  ASSERT_TRUE(p.until([&] { return !p.s().refreshing; }));
  EXPECT_EQ(p.s().uid, "");
  EXPECT_FALSE(p.dir.has("account.dat"));
}

TEST(OnlineServer, UnansweredRequestEndsWithServerAfter15Seconds) {
  LocalServer server;
  FaultProxy proxy(server.port());
  Player p(proxy.base());
  p.c->watch();
  ASSERT_TRUE(p.read_now());
  // The write is taken but never reaches the match server.
  proxy.set([](const HttpIn& in, const std::function<std::string()>&) -> std::optional<HttpOut> {
    if (in.target.find(":commit") == std::string::npos) return std::nullopt;
    return HttpOut{online_test::response(200, R"({"writeResults":[{}]})")};
  });
  const std::int64_t sent = p.clock;
  ASSERT_TRUE(p.c->send("create", value::record({{"rules", "israeli-v1"}})));
  ASSERT_TRUE(p.until([&] { return p.s().next_read == 0; }));
  ASSERT_TRUE(p.read_now());
  EXPECT_EQ(p.s().next_read - p.clock, 320);
  p.clock = sent + online::ACK_TIMEOUT_MS;
  ASSERT_TRUE(p.read_now());
  EXPECT_FALSE(p.s().pending.empty());  // exactly 15 s: not yet
  p.clock = sent + online::ACK_TIMEOUT_MS + 1;
  ASSERT_TRUE(p.read_now());
  EXPECT_TRUE(p.s().pending.empty());
  EXPECT_EQ(p.s().error, "server");
  EXPECT_EQ(p.s().next_read - p.clock, 320);  // chosen while the request was still pending
  // A write the database refuses ends at once with "retry".
  proxy.set([](const HttpIn& in, const std::function<std::string()>&) -> std::optional<HttpOut> {
    if (in.target.find(":commit") == std::string::npos) return std::nullopt;
    return HttpOut{
        online_test::response(403, R"({"error":{"code":403,"status":"PERMISSION_DENIED"}})")};
  });
  ASSERT_TRUE(p.c->send("create", value::record({{"rules", "israeli-v1"}})));
  ASSERT_TRUE(p.until([&] { return p.s().pending.empty(); }));
  EXPECT_EQ(p.s().error, "retry");
  EXPECT_EQ(p.s().next_read, 0);
}

TEST(OnlineServer, SeatDocumentThatIsNotUsable) {
  LocalServer server;
  FaultProxy proxy(server.port());
  Player p(proxy.base());
  p.c->watch();
  ASSERT_TRUE(p.read_now());
  for (const char* payload : {"{broken", "[]", "null"}) {
    SCOPED_TRACE(payload);
    proxy.set([&](const HttpIn& in, const std::function<std::string()>&) -> std::optional<HttpOut> {
      if (in.target.find(":batchGet") == std::string::npos) return std::nullopt;
      return HttpOut{online_test::response(
          200,
          R"([{"found":{"name":"n","fields":{"payload":{"stringValue":)" +
              value::to_json(Value(payload)) +
              R"(}},"updateTime":"2026-12-30T12:00:00Z"},"readTime":"2026-12-30T12:00:00Z"}])")};
    });
    ASSERT_TRUE(p.read_now());
    EXPECT_EQ(p.s().error, "network");
    EXPECT_EQ(p.s().next_read - p.clock, 3000);
    EXPECT_EQ(p.received.size(), 1u);
  }
  proxy.set({});
  ASSERT_TRUE(p.read_now());
  EXPECT_EQ(p.s().error, "");
}

// Leaderboard documents written as the match server would, with the admin credential.
void rank(const LocalServer& server, const std::string& uid, const std::string& name, int won) {
  online_test::HttpIn in;
  const std::string body =
      R"({"writes":[{"update":{"name":"projects/demo-vantrel/databases/(default)/documents/leaderboard/)" +
      uid + R"(","fields":{"name":{"stringValue":")" + name + R"("},"won":{"integerValue":")" +
      std::to_string(won) + R"("},"played":{"integerValue":")" + std::to_string(won + 2) +
      R"("},"streak":{"integerValue":"1"}}}}]})";
  in.head =
      "POST /v1/projects/demo-vantrel/databases/(default)/documents:commit HTTP/1.1\r\n"
      "Host: 127.0.0.1\r\nAuthorization: Bearer " +
      server.admin_token() +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n";
  in.body = body;
  const std::string answer = online_test::forward(server.port(), in);
  ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
}

TEST(OnlineServer, LeaderboardWithAndWithoutTheOwnRow) {
  LocalServer server;
  Player p(server.base());
  p.c->authenticate([](bool) {});
  ASSERT_TRUE(p.until([&] { return !p.s().token.empty(); }));
  for (int i = 0; i < 52; ++i)
    rank(server, "top" + std::to_string(i), "Ace T" + std::to_string(i), 10 + i);
  rank(server, p.s().uid, "Ace MINE", 1);
  p.c->leaderboard();
  ASSERT_TRUE(p.until([&] { return !p.c->busy(); }));
  EXPECT_EQ(p.s().error, "");
  ASSERT_EQ(p.s().ranking.size(), 50u);
  EXPECT_EQ(*p.s().ranking.as_array()[0].get_string("name"), "Ace T51");
  EXPECT_EQ(p.s().ranking.as_array()[0].get_int("won"), 61);
  EXPECT_EQ(p.s().mine, Value::map());  // a guest does not ask for its own row
  // The same account as a Google one outside the top 50 gets its row from the second call.
  online::write_account(*std::make_shared<persistence::PosixFiles>(), p.dir.file("account.dat"),
                        {p.s().uid, p.s().refresh, true});
  Player g(server.base());
  g.c->configure(p.dir.prefix());
  g.c->leaderboard();
  ASSERT_TRUE(g.until([&] { return !g.c->busy(); }));
  EXPECT_EQ(g.s().ranking.size(), 50u);
  EXPECT_EQ(value::to_json(g.s().mine),
            R"({"name":"Ace MINE","won":1,"played":3,"streak":1,"self":true})");
}

}  // namespace

namespace {

TEST(OnlineServer, CertificateThatNoAuthorityIssuedIsRefused) {
  store_test::ScratchDir dir;
  const std::string cert = dir.file("cert.pem"), key = dir.file("key.pem");
  const std::string make =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
      "-addext subjectAltName=IP:127.0.0.1 -keyout " +
      key + " -out " + cert + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  LocalServer server({"--cert", cert, "--key", key});
  ASSERT_NE(server.port(), 0);
  Player p("https://127.0.0.1:" + std::to_string(server.port()) + "/");
  ASSERT_TRUE(p.c->config().usable());
  bool result = true, answered = false;
  p.c->authenticate([&](bool ok) {
    result = ok;
    answered = true;
  });
  ASSERT_TRUE(p.until([&] { return answered; }));
  EXPECT_FALSE(result);
  EXPECT_EQ(p.s().error, "network");
  EXPECT_EQ(p.s().uid, "");
}

}  // namespace
