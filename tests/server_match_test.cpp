// The match server through request and seat documents, between scripted players, over real
// HTTP: rooms, whole matches, timeouts, ranking, a restart, and two match servers at once.
#include <fstream>
#include <future>
#include <set>

#include "server_support.hpp"

namespace server_test {
namespace {

std::string admin_token(const std::string& dir) {
  std::ifstream in(dir + "/admin-token");
  std::string t;
  std::getline(in, t);
  return t;
}

std::vector<std::string> names(const json& p) {
  std::vector<std::string> out;
  for (const json& n : p.value("names", json::array())) out.push_back(n);
  return out;
}

std::string alias_of(const User& u, bool google) {
  std::string h = server::hex(server::sha256(u.uid)).substr(0, 5);
  for (char& c : h) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return (google ? "Ace " : "Guest ") + h;
}

// Opens a room of `ps` (the first is the host) and starts its match; gives the room code.
std::string open_room(std::vector<Player*> ps, const std::string& rules) {
  EXPECT_EQ(ps[0]->send("create", {{"rules", rules}}), "");
  std::string code = ps[0]->last().value("code", "");
  for (std::size_t i = 1; i < ps.size(); ++i) EXPECT_EQ(ps[i]->send("join", {{"code", code}}), "");
  EXPECT_EQ(ps[0]->send("start"), "");
  return code;
}

struct Outcome {
  bool finished = false;
  int moves = 0;
  int refused = 0;          // answers other than "" and "late"
  std::vector<int> losers;  // the loser as each player sees it
  std::string reason;
  std::int64_t rev = 0;
};

// Plays the running match of `ps` with each player's bot until every one sees it finished.
Outcome play(std::vector<Player*> ps, std::chrono::seconds limit = std::chrono::seconds(90)) {
  Outcome o;
  auto until = std::chrono::steady_clock::now() + limit;
  std::vector<json> last(ps.size());
  while (std::chrono::steady_clock::now() < until) {
    bool all_done = true, moved = false;
    for (std::size_t i = 0; i < ps.size(); ++i) {
      json p = ps[i]->payload();
      last[i] = p;
      if (!p.contains("game")) {
        all_done = false;
        continue;
      }
      if (p["game"]["phase"] == "finished") continue;
      all_done = false;
      auto mv = Player::choose(p);
      if (!mv) continue;
      std::string e = ps[i]->send(mv->first, mv->second, p["id"]);
      ++o.moves;
      moved = true;
      if (!e.empty() && e != "late") {
        ++o.refused;
        ADD_FAILURE() << "move refused: " << e << " " << mv->first << " " << mv->second;
      }
    }
    if (all_done) {
      o.finished = true;
      break;
    }
    if (!moved) std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  for (const json& p : last) {
    if (!p.contains("game")) continue;
    o.losers.push_back(p["game"]["loser"]);
    o.reason = p.value("reason", "");
    o.rev = p["game"]["rev"];
  }
  return o;
}

// Every view of a finished match names the same loser, counted from each viewer.
void expect_consistent(const Outcome& o, int seats) {
  ASSERT_EQ(o.losers.size(), static_cast<std::size_t>(seats));
  int engine_loser = o.losers[0];  // seat in the host's order
  for (int i = 0; i < seats; ++i)
    EXPECT_EQ(o.losers[i], ((engine_loser - i) % seats + seats) % seats);
}

struct Spec {
  int seats;
  std::string rules;
};

const std::vector<Spec> SPECS = {{2, "classic-v1"}, {3, "classic-v1"}, {4, "classic-v1"},
                                 {2, "israeli-v1"}, {3, "israeli-v1"}, {4, "israeli-v1"}};

// Each spec's match played by its own thread of scripted players; every request answered
// exactly once (the server's per-user count of answered tickets equals the sends).
void run_all(int port, const std::string& admin, const std::vector<Spec>& specs) {
  Api api(port);
  std::vector<std::future<void>> games;
  for (const Spec& s : specs) {
    games.push_back(std::async(std::launch::async, [&, s] {
      std::vector<std::unique_ptr<Player>> ps;
      for (int i = 0; i < s.seats; ++i) {
        Api a(port);
        ps.push_back(std::make_unique<Player>(port, guest(a)));
      }
      std::vector<Player*> raw;
      for (auto& p : ps) raw.push_back(p.get());
      open_room(raw, s.rules);
      Outcome o = play(raw);
      EXPECT_TRUE(o.finished) << s.seats << " " << s.rules;
      EXPECT_EQ(o.refused, 0);
      EXPECT_EQ(o.reason, "");
      expect_consistent(o, s.seats);
      // Nothing lost, nothing doubled.
      for (auto& p : ps) {
        Result u = api.get("/v1/" + DB + "/users/" + p->user().uid, admin);
        Result r = api.get("/v1/" + DB + "/requests/" + p->user().uid, admin);
        EXPECT_EQ(r.body["fields"]["pending"]["booleanValue"], false);
        EXPECT_EQ(u.body["fields"]["handled"]["integerValue"], std::to_string(p->sent()))
            << s.seats << " " << s.rules;
      }
    }));
  }
  for (auto& g : games) g.get();
}

class Matches : public ::testing::Test {
 protected:
  void start(std::vector<std::string> extra = {}) {
    dir_ = temp_dir("match");
    std::vector<std::string> args = {"--data",      dir_, "--port", "0",
                                     "--window-ms", "30", "--rate", "1000"};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(proc_.start(args));
    admin_ = admin_token(dir_);
  }
  void TearDown() override {
    proc_.stop();
    fs::remove_all(dir_);
  }
  Player player(bool google = false) {
    Api a(proc_.port());
    return Player(proc_.port(), google ? google_user(a, "g" + std::to_string(++subs_)) : guest(a));
  }
  Process proc_;
  std::string dir_, admin_;
  int subs_ = std::rand() % 100000;
};

TEST_F(Matches, RoomLifecycle) {
  start();
  Player a = player(), b = player(), c = player(), d = player(), e = player();
  EXPECT_EQ(a.send("create", {{"rules", "israeli-v1"}}), "");
  json pa = a.last();
  std::string code = pa["code"];
  EXPECT_EQ(code.size(), 6u);
  EXPECT_EQ(pa["rules"], "israeli-v1");
  EXPECT_EQ(pa["host"], true);
  EXPECT_EQ(pa["ranked"], false);
  EXPECT_EQ(names(pa), std::vector<std::string>{alias_of(a.user(), false)});

  EXPECT_EQ(b.send("join", {{"code", "12345"}}), "missing");
  EXPECT_EQ(b.send("join", {{"code", code == "000000" ? "000001" : "000000"}}), "missing");
  EXPECT_EQ(b.send("join", {{"code", code}}), "");
  EXPECT_EQ(b.last()["host"], false);
  // A change rewrites every member's payload.
  EXPECT_EQ(names(a.payload()),
            (std::vector<std::string>{alias_of(a.user(), false), alias_of(b.user(), false)}));
  EXPECT_EQ(a.send("create", {{"rules", "classic-v1"}}), "active");
  EXPECT_EQ(c.send("join", {{"code", code}}), "");
  EXPECT_EQ(d.send("join", {{"code", code}}), "");
  EXPECT_EQ(e.send("join", {{"code", code}}), "full");
  EXPECT_EQ(b.send("start"), "move");
  EXPECT_EQ(a.send("bogus"), "invalid");

  // The host leaves: the next member hosts.
  EXPECT_EQ(a.send("leave"), "");
  EXPECT_FALSE(a.last().contains("code"));
  json pb = b.payload();
  EXPECT_EQ(pb["host"], true);
  EXPECT_EQ(names(pb),
            (std::vector<std::string>{alias_of(b.user(), false), alias_of(c.user(), false),
                                      alias_of(d.user(), false)}));
  EXPECT_EQ(b.send("start"), "");
  EXPECT_EQ(e.send("join", {{"code", code}}), "active");
  json g = b.last();
  ASSERT_TRUE(g.contains("game"));
  EXPECT_EQ(g["id"], g["game"]["id"]);
  EXPECT_EQ(g["game"]["phase"], "setup");
  EXPECT_EQ(g["game"]["seat"], 0);
  EXPECT_EQ(g["game"]["players"].size(), 3u);
  EXPECT_EQ(g["game"]["players"][0]["hand"].size(), 6u);
  EXPECT_EQ(g["game"]["players"][1]["hand"].size(), 0u);
  EXPECT_EQ(names(g["game"])[0], alias_of(b.user(), false));
  EXPECT_GT(g["deadline"].get<double>(), static_cast<double>(server::now_us()) / 1e6);
  // Each viewer sits at seat 0 of its own view.
  json gc = c.payload();
  EXPECT_EQ(names(gc["game"])[0], alias_of(c.user(), false));
  EXPECT_EQ(gc["game"]["players"][0]["hand"].size(), 6u);
  EXPECT_FALSE(a.payload().contains("code"));

  // A move for a stale revision or another match is late; a malformed one is refused.
  auto mv = Player::choose(gc);
  ASSERT_TRUE(mv);
  json stale = mv->second;
  stale["rev"] = 99;
  EXPECT_EQ(c.send(mv->first, stale, gc["id"]), "late");
  EXPECT_EQ(c.send(mv->first, mv->second, "elsewhere"), "late");
  EXPECT_EQ(c.send("play", {{"rev", "x"}}, gc["id"]), "move");
  EXPECT_EQ(e.send("take", mv->second, gc["id"]), "missing");
  EXPECT_EQ(c.send(mv->first, mv->second, gc["id"]), "");
  EXPECT_EQ(c.send(mv->first, mv->second, gc["id"]), "late");  // made for the revision before
}

TEST_F(Matches, SetUpsMadeAtOnceAreAllTakenAndARepeatedOneIsLate) {
  start();
  Player a = player(), b = player(), c = player();
  open_room({&a, &b, &c}, "classic-v1");
  json pa = a.payload(), pb = b.payload(), pc = c.payload();
  ASSERT_EQ(pa["game"]["phase"], "setup");
  ASSERT_EQ(pa["game"]["rev"], pb["game"]["rev"]);
  auto ma = Player::choose(pa), mb = Player::choose(pb), mc = Player::choose(pc);
  ASSERT_TRUE(ma && mb && mc);
  // All three chose from the same view; each lock moves the revision past the others' views.
  EXPECT_EQ(a.send(ma->first, ma->second, pa["id"]), "");
  EXPECT_EQ(b.send(mb->first, mb->second, pb["id"]), "");
  EXPECT_EQ(b.send(mb->first, mb->second, pb["id"]), "late");
  EXPECT_EQ(c.send(mc->first, mc->second, pc["id"]), "");
  EXPECT_EQ(c.payload()["game"]["phase"], "turn");
}

TEST_F(Matches, AReplayedTicketIsSetAsideWithoutAnAnswer) {
  start();
  Player a = player();
  ASSERT_EQ(a.send("create", {{"rules", "classic-v1"}}), "");
  std::string ticket = a.seat()["ack"]["stringValue"];
  Api api(proc_.port());
  auto doc = [&](const std::string& path) {
    return api.get("/v1/" + DB + "/" + path, admin_).body;
  };
  json seat_before = doc("seats/" + a.user().uid);
  // The same ticket written again (a replay) with a request that would change the room.
  ASSERT_EQ(api.docs(":commit",
                     request_write(a.user().uid, ticket,
                                   {{"kind", "leave"}, {"id", ""}, {"args", json::object()}}),
                     a.user().token)
                .status,
            200);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (doc("requests/" + a.user().uid)["fields"]["pending"]["booleanValue"] == true &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(doc("requests/" + a.user().uid)["fields"]["pending"]["booleanValue"], false);
  EXPECT_EQ(doc("seats/" + a.user().uid)["updateTime"], seat_before["updateTime"]);
  EXPECT_EQ(doc("users/" + a.user().uid)["fields"]["handled"]["integerValue"], "1");
  EXPECT_TRUE(a.payload().contains("code"));  // still in the room
}

TEST_F(Matches, WholeMatchesOfTwoToFourSeatsUnderBothRuleSets) {
  start();
  run_all(proc_.port(), admin_, SPECS);
}

TEST_F(Matches, ATimedOutTurnGetsABotMoveAndASecondOneForfeits) {
  start({"--turn-seconds", "1"});
  Player a = player(), b = player();
  open_room({&a, &b}, "classic-v1");
  for (Player* p : {&a, &b}) {
    auto mv = Player::choose(p->payload());
    ASSERT_TRUE(mv);
    EXPECT_EQ(p->send(mv->first, mv->second, p->payload()["id"]), "");
  }
  // Whoever is on turn idles through one turn: a bot plays for it.
  json pa = a.payload();
  Player* idle = pa["game"]["actor"] == 0 ? &a : &b;
  Player* other = idle == &a ? &b : &a;
  std::int64_t rev = idle->payload()["game"]["rev"];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  json now;
  while (std::chrono::steady_clock::now() < deadline) {
    now = idle->payload();
    if (now["game"]["rev"] > rev) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_GT(now["game"]["rev"], rev);
  EXPECT_NE(now["game"]["phase"], "finished");
  EXPECT_EQ(now["reason"], "");
  ASSERT_FALSE(now["game"]["events"].empty());
  EXPECT_EQ(now["game"]["events"][0]["seat"], 0);  // the move was the idle seat's
  // The other plays until the idle seat is on turn again, which then idles a second time.
  while (std::chrono::steady_clock::now() < deadline + std::chrono::seconds(5)) {
    json p = other->payload();
    if (p["game"]["phase"] == "finished") break;
    if (p["game"]["actor"] == 0) {
      auto mv = Player::choose(p);
      if (mv) other->send(mv->first, mv->second, p["id"]);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  json fin = idle->payload();
  EXPECT_EQ(fin["game"]["phase"], "finished");
  EXPECT_EQ(fin["reason"], "timeout");
  EXPECT_EQ(fin["game"]["loser"], 0);
  EXPECT_EQ(other->payload()["game"]["loser"], 1);
}

TEST_F(Matches, RankedResultsUpdateTheLeaderboardInOrder) {
  start();
  Player a = player(true), b = player(true), c = player(true), guest_player = player();
  EXPECT_EQ(a.send("create", {{"rules", "classic-v1"}}), "");
  EXPECT_EQ(a.last()["ranked"], true);
  std::string code = a.last()["code"];
  EXPECT_EQ(b.send("join", {{"code", code}}), "");
  EXPECT_EQ(c.send("join", {{"code", code}}), "");
  EXPECT_EQ(a.send("start"), "");
  EXPECT_EQ(a.last()["ranked"], true);
  // Leaving a running match forfeits it: the leaver is last, the others safe.
  EXPECT_EQ(c.send("leave"), "");
  json pa = a.payload();
  EXPECT_EQ(pa["game"]["phase"], "finished");
  EXPECT_EQ(pa["reason"], "forfeit");
  EXPECT_EQ(pa["game"]["safe"].size() + 1, 3u);
  EXPECT_EQ(c.payload()["game"]["loser"], 0);  // the forfeiting seat receives the finished view
  // A second match in the same room, then b forfeits.
  EXPECT_EQ(a.send("start"), "");
  EXPECT_EQ(b.send("leave"), "");
  auto board = [&] {
    Result r = a.api().docs(
        ":runQuery",
        {{"structuredQuery",
          {{"from", {{{"collectionId", "leaderboard"}}}},
           {"orderBy", {{{"field", {{"fieldPath", "won"}}}, {"direction", "DESCENDING"}}}},
           {"limit", 50}}}},
        a.user().token);
    EXPECT_EQ(r.status, 200);
    std::vector<std::vector<std::string>> rows;
    for (const json& e : r.body) {
      const json& f = e["document"]["fields"];
      rows.push_back({f["name"]["stringValue"], f["won"]["integerValue"],
                      f["played"]["integerValue"], f["streak"]["integerValue"]});
    }
    return rows;
  };
  const std::vector<std::vector<std::string>> expected = {
      {alias_of(a.user(), true), "2", "2", "2"},
      {alias_of(b.user(), true), "1", "2", "0"},
      {alias_of(c.user(), true), "0", "1", "0"}};
  EXPECT_EQ(board(), expected);
  // a, alone in the finished room, joins another: nothing is ranked again, and the room
  // joined is kept while the one left behind goes.
  Player d = player(true);
  EXPECT_EQ(d.send("create", {{"rules", "classic-v1"}}), "");
  std::string code2 = d.last()["code"];
  ASSERT_EQ(a.send("join", {{"code", code2}}), "");
  EXPECT_EQ(names(d.payload()).size(), 2u);
  EXPECT_EQ(board(), expected);
  EXPECT_EQ(c.send("join", {{"code", code}}), "missing");
  // One guest makes a room unranked, whatever its request claims.
  ASSERT_EQ(guest_player.send("join", {{"code", code2}}), "");
  EXPECT_EQ(d.payload()["ranked"], false);
}

TEST_F(Matches, AKilledServerGoesOnWithItsRoomsAndMatches) {
  start();
  Player a = player(), b = player(), c = player();
  open_room({&a, &b, &c}, "israeli-v1");
  Outcome partial = play({&a, &b, &c}, std::chrono::seconds(1));
  ASSERT_FALSE(partial.finished);
  std::string id = a.payload()["id"];
  std::int64_t rev = a.payload()["game"]["rev"];
  proc_.stop(SIGKILL);
  ASSERT_TRUE(proc_.start({"--data", dir_, "--port", "0", "--window-ms", "30", "--rate", "1000"}));
  Player a2(proc_.port(), a.user()), b2(proc_.port(), b.user()), c2(proc_.port(), c.user());
  json p = a2.payload();
  EXPECT_EQ(p["id"], id);
  EXPECT_GE(p["game"]["rev"].get<std::int64_t>(), rev);
  Outcome rest = play({&a2, &b2, &c2});
  EXPECT_TRUE(rest.finished);
  EXPECT_EQ(rest.refused, 0);
  expect_consistent(rest, 3);
}

// The same matches with two match servers against one document server.
TEST(MatchServers, TwoMatchOnlyProcessesShareOneDocumentServer) {
  std::string dir = temp_dir("shared");
  Process docs, m1, m2;
  ASSERT_TRUE(docs.start({"--data", dir, "--port", "0", "--no-match", "--rate", "100000"}));
  std::string url = "http://127.0.0.1:" + std::to_string(docs.port());
  for (Process* m : {&m1, &m2})
    ASSERT_TRUE(m->start({"--match-only", "--documents", url, "--token-command",
                          "cat " + dir + "/admin-token", "--window-ms", "30"}));
  run_all(docs.port(), admin_token(dir), SPECS);
  m1.stop();
  m2.stop();
  docs.stop();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace server_test
