// The online client against a transport the test answers by hand, with a clock the test
// moves: tokens, the account file, requests and tickets, the polling cadence, the server
// clock and the leaderboard.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "online/browser_login.hpp"
#include "online/client.hpp"
#include "online/wire.hpp"
#include "online_support.hpp"
#include "persistence_support.hpp"
#include "value/json.hpp"

namespace {

using online_test::answer;
using online_test::FakeTransport;
using value::Value;

// The sign-up reply that makes the guest account u1 with token id-1. Later checks for these values
// show that the guest is still in place.
const std::string SIGN_UP =
    R"({"localId":"u1","idToken":"id-1","refreshToken":"refresh-token-of-u1-guest","expiresIn":"3600"})";

// Builds a :batchGet reply with one entry. The stamp "missing" gives an entry for an absent
// document and ignores fields; any other stamp becomes the updateTime, by which the client tells a
// changed document from one it has seen. fields is a raw JSON object and read is the server's
// time.
std::string seat(const std::string& stamp, const std::string& fields,
                 const std::string& read = "2026-12-30T12:00:00Z") {
  if (stamp == "missing")
    return R"([{"missing":"projects/demo-vantrel/databases/(default)/documents/seats/u1","readTime":")" +
           read + R"("}])";
  return R"([{"found":{"name":"projects/demo-vantrel/databases/(default)/documents/seats/u1","fields":)" +
         fields + R"(,"updateTime":")" + stamp + R"("},"readTime":")" + read + R"("}])";
}

// The payload is JSON held inside a JSON string, so the text is wrapped in a Value and encoded
// again to escape its quotes.
std::string payload_field(const std::string& payload_json) {
  return R"("payload":{"stringValue":)" + value::to_json(Value(payload_json)) + "}";
}

// One client with its fake transport, its files in a scratch directory and a clock in milliseconds
// that moves only when a test changes it. The callbacks capture this, so a Rig must stay where it
// was built.
struct Rig {
  store_test::ScratchDir dir;
  std::shared_ptr<store_test::FaultyFiles> files = std::make_shared<store_test::FaultyFiles>();
  // Not owned: the client holds the transport, so this pointer is dead once c is reset.
  FakeTransport* t = nullptr;
  std::int64_t clock = 1000;
  std::unique_ptr<online::OnlineClient> c;
  std::vector<Value> received;
  int signed_in = 0;

  std::string opened;  // the address the relay asked the browser to open
  bool browser_opens = true;
  std::function<std::int64_t()> relay_clock;  // the relay's own clock; real time when empty

  Rig() {
    online::ClientParts parts;
    dir.put("login.html", "<p>sign in</p>");
    parts.browser = [this] {
      // The members are read when the factory and the opener run, so a test can set relay_clock or
      // browser_opens after building the Rig, as long as it does so before signing in.
      return std::make_unique<online::Browser>(
          dir.file("login.html"),
          [this](const std::string& url) {
            opened = url;
            return browser_opens;
          },
          relay_clock);
    };
    auto transport = std::make_unique<FakeTransport>();
    // The raw pointer has to be taken before the transport is moved into the parts.
    t = transport.get();
    parts.transport = std::move(transport);
    parts.clock = [this] { return clock; };
    parts.files = files;
    c = std::make_unique<online::OnlineClient>(online_test::local_config(), std::move(parts));
    c->configure(dir.prefix());
    c->on_received = [this](const Value& v) { received.push_back(v); };
    c->on_signed_in = [this] { ++signed_in; };
  }
  const online::ClientState& s() const { return c->state(); }

  // Watching, the guest account made and the first seat read open.
  void watching() {
    c->watch();
    // With no saved account the first step has to sign up, and the seat read opens only once that
    // is answered. The ASSERTs below leave this helper only, not the test that called it.
    c->step(0);
    answer(*t, "accounts:signUp", 200, SIGN_UP);
    ASSERT_EQ(t->open.size(), 1u);
    ASSERT_NE(t->open.front().request.url.find(":batchGet"), std::string::npos);
  }
};

// Each case answers the first seat read in a fresh Rig and checks the wait until the next: 6000 ms
// without a room, 1200 ms in a room or a turn, 530 ms in the interrupt phase and 3000 ms after a
// failure. A 200 whose body cannot be used counts as a network failure like a 503.
TEST(OnlineClient, CadenceFollowsWhatTheReadFound) {
  const std::string room = payload_field(R"({"id":"r1","code":"123456","names":["a"]})");
  const std::string jump =
      payload_field(R"({"id":"m1","code":"123456","game":{"phase":"interrupt","rev":4.0}})");
  const std::string turn =
      payload_field(R"({"id":"m1","code":"123456","game":{"phase":"turn","rev":4.0}})");
  // The two-document body joins two one-entry lists: the first loses both brackets, the second
  // only its opening one, which gives valid JSON with one entry too many.
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::int64_t delay;
    const char* error;
  } cases[] = {
      {"no seat document", 200, seat("missing", ""), 6000, ""},
      {"empty payload", 200, seat("2026-12-30T11:00:00Z", "{}"), 6000, ""},
      {"a room", 200, seat("2026-12-30T11:00:00Z", "{" + room + "}"), 1200, ""},
      {"a jump-in window", 200, seat("2026-12-30T11:00:00Z", "{" + jump + "}"), 530, ""},
      {"a turn", 200, seat("2026-12-30T11:00:00Z", "{" + turn + "}"), 1200, ""},
      {"service unavailable", 503, R"([{"error":{"code":503}}])", 3000, "network"},
      {"too many requests", 429, R"({"error":{"code":429}})", 3000, "network"},
      {"refused", 403, R"([{"error":{"code":403}}])", 3000, "network"},
      {"no response", 0, "", 3000, "network"},
      {"HTML instead of JSON", 200, "<html>busy</html>", 3000, "network"},
      {"two documents", 200,
       "[" + seat("missing", "").substr(1, seat("missing", "").size() - 2) + "," +
           seat("missing", "").substr(1),
       3000, "network"},
      {"payload not JSON", 200, seat("2026-12-30T11:00:00Z", "{" + payload_field("{nope") + "}"),
       3000, "network"},
      {"payload not an object", 200, seat("2026-12-30T11:00:00Z", "{" + payload_field("[1]") + "}"),
       3000, "network"},
      {"no read time", 200, R"([{"missing":"x"}])", 3000, "network"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Rig r;
    r.watching();
    // The 40 ms between request and answer show that the delay is counted from the answer, not
    // from the sending.
    r.clock += 40;
    answer(*r.t, ":batchGet", k.status, k.body);
    EXPECT_EQ(r.s().next_read - r.clock, k.delay);
    EXPECT_EQ(r.s().error, k.error);
    // A successful first read is delivered even when there is no document or no payload; a failed
    // one delivers nothing.
    EXPECT_EQ(r.received.size(), std::string(k.error).empty() ? 1u : 0u);
    EXPECT_FALSE(r.s().polling);
    // Nothing is read again before the delay has passed, then exactly one read starts.
    r.clock = r.s().next_read - 1;
    r.c->step(0);
    EXPECT_TRUE(r.t->open.empty());
    r.clock += 1;
    r.c->step(0);
    r.c->step(0);
    EXPECT_EQ(r.t->open.size(), 1u);
  }
}

// due_in answers in seconds while the clock runs in milliseconds: 6000 ms gives 6.0, and 4500 ms
// later 1.5 is left. Another 2000 ms would give -0.5, which is reported as 0.
TEST(OnlineClient, DueInSaysWhenTheNextStepHasWork) {
  Rig r;
  EXPECT_EQ(r.c->due_in(), online::Client::NOTHING_DUE);  // not watching: nothing ever due
  r.c->watch();
  EXPECT_EQ(r.c->due_in(), 0);  // the first read at once
  r.c->step(0);
  EXPECT_EQ(r.c->due_in(), 0);  // the sign-up in flight: its reply is collected by stepping
  answer(*r.t, "accounts:signUp", 200, SIGN_UP);
  answer(*r.t, ":batchGet", 200, seat("missing", ""));
  EXPECT_DOUBLE_EQ(r.c->due_in(), 6.0);  // the next read of a missing seat document
  r.clock += 4500;
  EXPECT_DOUBLE_EQ(r.c->due_in(), 1.5);
  r.clock += 2000;
  EXPECT_EQ(r.c->due_in(), 0);  // overdue, never negative
  r.c->stop();
  EXPECT_EQ(r.c->due_in(), online::Client::NOTHING_DUE);
}

// The word "missing" serves as the stamp of an absent document, so a second missing answer counts
// as unchanged and is not delivered. The last read is unchanged too, yet it clears the error, so
// clearing depends on the read succeeding and not on new content.
TEST(OnlineClient, UnchangedDocumentDeliversNothingAndFailureClearsOnlyOnSuccess) {
  Rig r;
  r.watching();
  answer(*r.t, ":batchGet", 200, seat("missing", ""));
  ASSERT_EQ(r.received.size(), 1u);
  EXPECT_EQ(r.received[0], Value::map());
  EXPECT_EQ(r.s().last_update, "missing");
  r.clock = r.s().next_read;
  r.c->step(0);
  answer(*r.t, ":batchGet", 200, seat("missing", ""));
  EXPECT_EQ(r.received.size(), 1u);
  r.clock = r.s().next_read;
  r.c->step(0);
  answer(*r.t, ":batchGet", 503, "{}");
  EXPECT_EQ(r.s().error, "network");
  r.clock = r.s().next_read;
  r.c->step(0);
  answer(*r.t, ":batchGet", 200, seat("missing", ""));
  EXPECT_EQ(r.s().error, "");
}

TEST(OnlineClient, ReadTimeSetsTheClockOffsetAtTheRoundTripMidpoint) {
  Rig r;
  r.watching();
  // Drops the read that watching() left open, so the answer below can only reach the one sent at
  // 10.0 s.
  r.t->open.clear();
  r.clock = 10000;
  r.c->poll();  // sent at 10.0 s, token still fresh
  r.clock = 10400;
  answer(*r.t, ":batchGet", 200, seat("missing", "", "2026-12-30T12:00:00.5Z"));
  const double read = *online::read_time("2026-12-30T12:00:00.5Z");
  // Sent at 10.0 s and answered at 10.4 s, the server's time is taken to belong to the midpoint,
  // 10.2 s. At 10.2 s now() therefore equals the read time, and at 10.5 s it is 0.3 s later.
  EXPECT_DOUBLE_EQ(r.s().clock_offset, read - 10.2);
  r.clock = 10200;
  EXPECT_DOUBLE_EQ(r.c->now(), read);
  r.clock = 10500;
  EXPECT_NEAR(r.c->now(), read + 0.3, 1e-6);
}

// Both calls find the token expired, but only one refresh goes out and both wait for it. Once it
// is answered, the two held requests are sent with the new token.
TEST(OnlineClient, TwoCallsWithAnExpiredTokenShareOneRefresh) {
  Rig r;
  r.watching();
  answer(*r.t, ":batchGet", 200, seat("missing", ""));
  r.clock += online::TOKEN_LIFETIME_MS;  // the token has expired
  std::vector<int> statuses;
  r.c->database("/leaderboard/a", nullptr,
                [&](online::HttpResult x) { statuses.push_back(x.status); });
  r.c->database("/leaderboard/b", nullptr,
                [&](online::HttpResult x) { statuses.push_back(x.status); });
  ASSERT_EQ(r.t->open.size(), 1u);
  EXPECT_EQ(*r.t->open.front().request.body,
            "grant_type=refresh_token&refresh_token=refresh-token-of-u1-guest");
  EXPECT_EQ(r.t->open.front().request.content_type, "application/x-www-form-urlencoded");
  // The refresh carries no bearer, since the only token at hand has expired.
  EXPECT_TRUE(r.t->open.front().request.bearer.empty());
  answer(*r.t, "v1/token", 200,
         R"({"id_token":"id-2","refresh_token":"refresh-2-of-u1-guest-xx","user_id":"u1"})");
  ASSERT_EQ(r.t->open.size(), 2u);
  for (const auto& x : r.t->open) EXPECT_EQ(x.request.bearer, "id-2");
  // Each answer settles one open request, so the same line is needed twice to finish both calls.
  answer(*r.t, "/leaderboard/", 200, "{}");
  answer(*r.t, "/leaderboard/", 200, "{}");
  EXPECT_EQ(statuses, (std::vector<int>{200, 200}));
  // The server handed out a new refresh token with the refresh, and it must be on disk, or the
  // next start would use the old one.
  EXPECT_EQ(online::read_account(*r.files, r.dir.file("account.dat"))->refresh,
            "refresh-2-of-u1-guest-xx");
}

// Only a 400 or 401 means the refresh token itself is refused, and then the account and its file
// are dropped. An outage, a reply for another user or a reply without tokens must leave the file
// byte for byte and the old token in place, because a guest account lost here could not be signed
// into again.
TEST(OnlineClient, RefusedRefreshForgetsTheAccountOtherFailuresKeepIt) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    bool forgotten;
    const char* error;
  } cases[] = {
      {"400", 400, R"({"error":{"code":400,"message":"INVALID_REFRESH_TOKEN"}})", true, "login"},
      {"401", 401, R"({"error":{"code":401}})", true, "login"},
      {"503", 503, R"({"error":{"code":503}})", false, "network"},
      {"no response", 0, "", false, "network"},
      {"another user", 200,
       R"({"id_token":"x","refresh_token":"refresh-of-u9-xxxxxxx","user_id":"u9"})", false,
       "network"},
      {"200 without tokens", 200, R"({"user_id":"u1"})", false, "network"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Rig r;
    r.watching();
    answer(*r.t, ":batchGet", 200, seat("missing", ""));
    const std::string before = r.dir.get("account.dat");
    r.clock += online::TOKEN_LIFETIME_MS;
    // Starts as true, so a false afterwards proves that the callback ran.
    bool result = true;
    r.c->authenticate([&](bool ok) { result = ok; });
    answer(*r.t, "v1/token", k.status, k.body);
    EXPECT_FALSE(result);
    EXPECT_EQ(r.s().error, k.error);
    EXPECT_EQ(r.dir.has("account.dat"), !k.forgotten);
    EXPECT_EQ(r.s().uid, k.forgotten ? "" : "u1");
    if (!k.forgotten) {
      EXPECT_EQ(r.dir.get("account.dat"), before);
      EXPECT_EQ(r.s().token, "id-1");
    }
  }
}

// A 401 on a read sets expires to 0 instead of retrying at once. The caller sees a network error,
// and the next due read first refreshes the token and then goes out with id-2.
TEST(OnlineClient, UnauthorisedAnswerIsGivenBackAndTheNextCallRefreshesFirst) {
  Rig r;
  r.watching();
  answer(*r.t, ":batchGet", 401, R"([{"error":{"code":401}}])");
  EXPECT_EQ(r.s().expires, 0);
  EXPECT_EQ(r.s().error, "network");
  r.clock = r.s().next_read;
  r.c->step(0);
  answer(*r.t, "v1/token", 200,
         R"({"id_token":"id-2","refresh_token":"refresh-2-of-u1-guest-xx","user_id":"u1"})");
  ASSERT_EQ(r.t->open.size(), 1u);
  EXPECT_EQ(r.t->open.front().request.bearer, "id-2");
}

// The late reply is a perfectly good sign-up, so it is dropped only because the sign-out came
// first. refreshing must also be back to false, as a flag left set would suggest a sign-up still
// under way.
TEST(OnlineClient, SignOutDuringSignUpDropsTheLateAnswer) {
  Rig r;
  r.c->watch();
  r.c->step(0);
  ASSERT_EQ(r.t->open.size(), 1u);
  r.c->forget();
  answer(*r.t, "accounts:signUp", 200, SIGN_UP);
  EXPECT_EQ(r.s().uid, "");
  EXPECT_EQ(r.s().token, "");
  EXPECT_FALSE(r.dir.has("account.dat"));
  EXPECT_TRUE(r.t->open.empty());
  EXPECT_FALSE(r.s().refreshing);
}

// Status 200 is not enough: without idToken and refreshToken the reply makes no account, and
// nothing is written to disk.
TEST(OnlineClient, SignUpRefusedLeavesNoAccount) {
  Rig r;
  bool result = true;
  r.c->authenticate([&](bool ok) { result = ok; });
  answer(*r.t, "accounts:signUp", 200, R"({"localId":"u1"})");
  EXPECT_FALSE(result);
  EXPECT_EQ(r.s().error, "network");
  EXPECT_FALSE(r.dir.has("account.dat"));
}

// send returns false without writing anything when the client is not watching or an earlier
// request is still pending. The accepted request is then taken apart to fix the document it
// writes: the name ends in the user's id, and the ticket field is the same string as pending.
TEST(OnlineClient, SendRefusedWhilePendingBusyOrNotWatching) {
  Rig r;
  EXPECT_FALSE(r.c->send("create", value::record({{"rules", "classic-v1"}})));
  EXPECT_TRUE(r.t->open.empty());
  r.watching();
  answer(*r.t, ":batchGet", 200, seat("missing", ""));
  ASSERT_TRUE(r.c->send("create", value::record({{"rules", "classic-v1"}})));
  EXPECT_EQ(r.s().pending.size(), 24u);
  EXPECT_FALSE(r.c->send("join", value::record({{"code", "123456"}})));
  ASSERT_EQ(r.t->open.size(), 1u);  // only the first request's write
  const Value body = r.t->open.front().body();
  const Value& write = body.find("writes")->as_array().at(0);
  EXPECT_EQ(*write.find("update")->get_string("name"),
            "projects/demo-vantrel/databases/(default)/documents/requests/u1");
  const Value& fields = *write.find("update")->find("fields");
  EXPECT_EQ(online::field_string(fields, "ticket"), r.s().pending);
  EXPECT_EQ(*fields.find("pending")->get_bool("booleanValue"), true);
  EXPECT_EQ(*fields.find("google")->get_bool("booleanValue"), false);
  // The text is compared whole, so the order kind, id, args is part of the check. The id is empty
  // here, where the only seat read so far found no document.
  EXPECT_EQ(online::field_string(fields, "payload"),
            R"({"kind":"create","id":"","args":{"rules":"classic-v1"}})");
  // The time is filled in by the server, so the client's own clock does not enter the document.
  EXPECT_EQ(value::to_json(*write.find("updateTransforms")),
            R"([{"fieldPath":"updatedAt","setToServerValue":"REQUEST_TIME"}])");
}

// Follows several requests through one client. A ticket stays pending until a changed document
// carries it as ack, until the time limit passes, or until the write fails. Time moves only where
// the clock is set, so the steps depend on their order.
TEST(OnlineClient, AcknowledgementEndsTheCycleAndOlderTicketsDoNot) {
  Rig r;
  r.watching();
  answer(*r.t, ":batchGet", 200, seat("missing", ""));
  const std::int64_t sent = r.clock;
  ASSERT_TRUE(r.c->send("join", value::record({{"code", "123456"}})));
  const std::string ticket = r.s().pending;
  answer(*r.t, ":commit", 200, R"({"writeResults":[{}]})");
  // A next_read of 0 lies before any clock value used here, so the following step reads without
  // waiting.
  EXPECT_EQ(r.s().next_read, 0);  // read on the next frame
  r.c->step(0);
  // Another player's change: a new document with an older ack delivers, the ticket stays.
  answer(*r.t, ":batchGet", 200,
         seat("2026-12-30T11:00:01Z",
              R"({"ack":{"stringValue":"0123456789abcdef01234567"},"error":{"stringValue":""},)" +
                  payload_field(R"({"id":"r","code":"123456"})") + "}"));
  EXPECT_EQ(r.s().pending, ticket);
  EXPECT_EQ(r.received.size(), 2u);
  // With a ticket still pending the next read comes after 320 ms, although the same room would
  // give 1200 ms without one.
  EXPECT_EQ(r.s().next_read - r.clock, 320);
  // The same document again: no delivery even though a request is pending.
  r.clock = r.s().next_read;
  r.c->step(0);
  // This answer does carry the right ack, but its stamp equals the last one, so the document is
  // not looked at and the ticket stays.
  answer(*r.t, ":batchGet", 200,
         seat("2026-12-30T11:00:01Z",
              R"({"ack":{"stringValue":")" + ticket + R"("},"error":{"stringValue":"full"}})"));
  EXPECT_EQ(r.s().pending, ticket);
  EXPECT_EQ(r.received.size(), 2u);
  // 15 s after send without the acknowledgement the next read ends it.
  r.clock = sent + online::ACK_TIMEOUT_MS + 1;
  r.c->step(0);
  answer(*r.t, ":batchGet", 200, seat("2026-12-30T11:00:01Z", "{}"));
  EXPECT_EQ(r.s().pending, "");
  EXPECT_EQ(r.s().error, "server");
  // A new request acknowledged with an error code; a missing error field counts as success.
  ASSERT_TRUE(r.c->send("join", value::record({{"code", "654321"}})));
  answer(*r.t, ":commit", 200, "{}");
  r.c->step(0);
  // The commit made the next read due at once, so no clock change is needed. The ack matches, and
  // the error code in the document becomes the client's error.
  answer(*r.t, ":batchGet", 200,
         seat("2026-12-30T11:00:02Z", R"({"ack":{"stringValue":")" + r.s().pending +
                                          R"("},"error":{"stringValue":"missing"}})"));
  EXPECT_EQ(r.s().pending, "");
  EXPECT_EQ(r.s().error, "missing");
  // Sent while the error is still "missing", so the empty error at the end shows that the
  // acknowledgement without an error field cleared it.
  ASSERT_TRUE(r.c->send("create", value::record({{"rules", "israeli-v1"}})));
  answer(*r.t, ":commit", 200, "{}");
  r.c->step(0);
  answer(*r.t, ":batchGet", 200,
         seat("2026-12-30T11:00:03Z", R"({"ack":{"stringValue":")" + r.s().pending + R"("}})"));
  EXPECT_EQ(r.s().pending, "");
  EXPECT_EQ(r.s().error, "");
}

// A refused write, 403, is reported as "retry", and an outage or no response as "network". In each
// case the ticket is dropped at once rather than at the time limit, and the next step reads the
// seat without the clock having moved.
TEST(OnlineClient, FailedWriteEndsTheCycleAtOnce) {
  for (int status : {403, 503, 0}) {
    SCOPED_TRACE(status);
    Rig r;
    r.watching();
    answer(*r.t, ":batchGet", 200, seat("missing", ""));
    ASSERT_TRUE(r.c->send("start"));
    answer(*r.t, ":commit", status, R"({"error":{}})");
    EXPECT_EQ(r.s().pending, "");
    EXPECT_EQ(r.s().error, status == 403 ? "retry" : "network");
    r.c->step(0);
    ASSERT_EQ(r.t->open.size(), 1u);
    EXPECT_NE(r.t->open.front().request.url.find(":batchGet"), std::string::npos);
  }
}

// First a write and then a read are answered after stop(). The 403 would otherwise set "retry",
// and the document would otherwise be delivered.
TEST(OnlineClient, StopDropsTheLateWriteAndRead) {
  Rig r;
  r.watching();
  answer(*r.t, ":batchGet", 200, seat("missing", ""));
  ASSERT_TRUE(r.c->send("leave"));
  r.c->stop();
  answer(*r.t, ":commit", 403, "{}");
  EXPECT_EQ(r.s().error, "");
  r.c->watch();
  r.c->step(0);
  r.c->stop();
  answer(*r.t, ":batchGet", 200,
         seat("2026-12-30T11:00:01Z", "{" + payload_field(R"({"code":"1"})") + "}"));
  EXPECT_EQ(r.s().current, Value::map());
  // The first read had set this to "missing", so it has been reset since. A stamp kept from the
  // earlier watch would make an unchanged document look already delivered.
  EXPECT_EQ(r.s().last_update, "");
}

TEST(OnlineClient, LeaderboardRowsAndTheOwnRow) {
  // The second entry has only a readTime, as a query reply may, and must not become a row. Counts
  // arrive as strings in integerValue and come out as numbers.
  const std::string top =
      R"([{"document":{"name":"projects/demo-vantrel/databases/(default)/documents/leaderboard/u7",
          "fields":{"name":{"stringValue":"Ace 12ABC"},"won":{"integerValue":"8"},
          "played":{"integerValue":"10"},"streak":{"integerValue":"2"}}},"readTime":"2026-12-30T12:00:00Z"},
          {"readTime":"2026-12-30T12:00:00Z"}])";
  // The row of u1, who is not in the top list. It is asked for only with a Google account; for a
  // guest no further request may open and mine stays empty.
  const std::string own =
      R"({"name":"projects/demo-vantrel/databases/(default)/documents/leaderboard/u1",
          "fields":{"name":{"stringValue":"Ace 00000"},"won":{"integerValue":"1"},
          "played":{"integerValue":"3"},"streak":{"integerValue":"0"}}})";
  for (bool google : {false, true}) {
    SCOPED_TRACE(google);
    Rig r;
    if (google)
      online::write_account(*r.files, r.dir.file("account.dat"),
                            {"u1", "refresh-token-of-u1-guest", true});
    r.c->configure(r.dir.prefix());
    r.c->leaderboard();
    EXPECT_TRUE(r.s().busy);
    r.c->sign_in(false);  // ignored while the leaderboard loads
    EXPECT_EQ(r.s().error, "");
    answer(*r.t, google ? "v1/token" : "accounts:signUp", 200,
           google ? R"({"id_token":"id-2","refresh_token":"refresh-2-of-u1-googl","user_id":"u1"})"
                  : SIGN_UP);
    answer(*r.t, ":runQuery", 200, top);
    if (google) answer(*r.t, "/leaderboard/u1", 200, own);
    EXPECT_TRUE(r.t->open.empty());
    EXPECT_FALSE(r.s().busy);
    ASSERT_EQ(r.s().ranking.size(), 1u);
    EXPECT_EQ(value::to_json(r.s().ranking.as_array()[0]),
              R"({"name":"Ace 12ABC","won":8,"played":10,"streak":2,"self":false})");
    EXPECT_EQ(value::to_json(r.s().mine),
              google ? R"({"name":"Ace 00000","won":1,"played":3,"streak":0,"self":true})" : "{}");
  }
}

// A failure has to clear busy, or the second call would be ignored. That call goes straight to the
// query, as the token from the sign-up still holds.
TEST(OnlineClient, LeaderboardFailureAndOwnRowInTheTop) {
  Rig r;
  r.c->leaderboard();
  answer(*r.t, "accounts:signUp", 200, SIGN_UP);
  answer(*r.t, ":runQuery", 503, R"([{"error":{}}])");
  EXPECT_EQ(r.s().error, "network");
  EXPECT_FALSE(r.s().busy);
  r.c->leaderboard();
  answer(
      *r.t, ":runQuery", 200,
      R"([{"document":{"name":"projects/demo-vantrel/databases/(default)/documents/leaderboard/u1",
             "fields":{"name":{"stringValue":"Guest 1"},"won":{"integerValue":"x"}}}}])");
  // The own row is already in the top list, so mine is taken from there without another request,
  // for a guest as well. The won value "x" is not a number and the other counts are absent, and
  // all of them become 0.
  EXPECT_EQ(r.s().error, "");
  EXPECT_EQ(value::to_json(r.s().mine),
            R"({"name":"Guest 1","won":0,"played":0,"streak":0,"self":true})");
}

// Plays the browser's part: loads the page and posts the token back (nothing when empty).
void browser_posts(Rig& r, const std::string& token) {
  // 7 is the length of the http scheme with its two slashes, so this finds the slash that ends
  // host and port. The host keeps its port, as the Host and Origin headers need both.
  const std::size_t slash = r.opened.find('/', 7);
  const std::string host = r.opened.substr(7, slash - 7), path = r.opened.substr(slash);
  const int port = std::stoi(host.substr(host.find(':') + 1));
  // The page is loaded even when nothing will be posted, so a test without a token has still been
  // through the first half of the exchange.
  online_test::exchange(port, "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
  if (!token.empty()) {
    const std::string body = R"({"refresh":")" + token + R"("})";
    online_test::exchange(port, "POST " + path + " HTTP/1.1\r\nHost: " + host +
                                    "\r\nOrigin: http://" + host +
                                    "\r\nContent-Type: application/json\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body);
  }
}

// Steps the client until the relay has led to a request or the sign-in has ended. The relay works
// over real sockets, so this waits in real time and not on the Rig's clock; 500 rounds of 10 ms
// bound it at about 5 seconds.
void until_relay_ends(Rig& r) {
  for (int i = 0; i < 500 && r.t->open.empty() && r.c->busy(); ++i) {
    r.c->step(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The Google provider stands second in the list, so a client that looked only at the first entry
// would refuse this account.
const std::string GOOGLE_LOOKUP =
    R"({"users":[{"localId":"g7","providerUserInfo":[{"providerId":"password"},{"providerId":"google.com","rawId":"1"}]}]})";
const std::string GOOGLE_TOKENS =
    R"({"id_token":"id-g","refresh_token":"refresh-token-of-g7-google","user_id":"g7"})";

// The whole path: the page posts a refresh token, the client exchanges it for an id token, looks
// the account up with that token, and only then replaces the guest in memory and on disk.
TEST(OnlineClient, BrowserSignInReplacesTheGuestWithTheGoogleAccount) {
  Rig r;
  r.watching();
  answer(*r.t, ":batchGet", 200, seat("missing", ""));
  const std::int64_t generation = r.s().generation;
  r.c->sign_in(true);
  EXPECT_TRUE(r.c->busy());
  EXPECT_TRUE(r.c->signing_in());
  EXPECT_FALSE(r.c->watching());
  // Starting a sign-in raises the generation by one. The ignored second call must leave it alone,
  // or answers belonging to the running sign-in could be taken for old ones.
  EXPECT_EQ(r.s().generation, generation + 1);
  r.c->sign_in(true);  // a second sign-in is ignored
  EXPECT_EQ(r.s().generation, generation + 1);
  browser_posts(r, "refresh-token-from-the-page");
  until_relay_ends(r);
  EXPECT_FALSE(r.c->signing_in());
  ASSERT_EQ(r.t->open.size(), 1u);
  EXPECT_EQ(*r.t->open.front().request.body,
            "grant_type=refresh_token&refresh_token=refresh-token-from-the-page");
  answer(*r.t, "v1/token", 200, GOOGLE_TOKENS);
  // The exchange alone does not finish the sign-in: it opens the lookup, which has to confirm a
  // Google provider.
  EXPECT_EQ(r.t->open.front().body(), value::record({{"idToken", "id-g"}}));
  answer(*r.t, "accounts:lookup", 200, GOOGLE_LOOKUP);
  EXPECT_EQ(r.signed_in, 1);
  EXPECT_FALSE(r.c->busy());
  EXPECT_TRUE(r.c->google());
  EXPECT_EQ(r.s().uid, "g7");
  EXPECT_EQ(r.c->alias().substr(0, 4), "Ace ");
  const auto saved = online::read_account(*r.files, r.dir.file("account.dat"));
  EXPECT_EQ(saved->uid, "g7");
  EXPECT_TRUE(saved->google);
}

// The sign-in is broken off at each stage in turn, and each time the guest, its file and the uid
// must stay and the error must be "login".
TEST(OnlineClient, FailedBrowserSignInKeepsTheGuest) {
  struct Case {
    const char* name;
    std::string posted;  // "" = the page is loaded but never posts: the relay runs out
    int exchange_status;
    std::string lookup;  // "" = no lookup expected
  } cases[] = {
      {"no credential", "", 0, ""},
      {"credential refused", "refresh-token-from-the-page", 400, ""},
      {"not a Google account", "refresh-token-from-the-page", 200,
       R"({"users":[{"localId":"g7"}]})"},
      {"lookup failed", "refresh-token-from-the-page", 200, "503"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Rig r;
    // The relay's clock: real time, until the test moves it past the relay's lifetime.
    auto ahead = std::make_shared<std::atomic<std::int64_t>>(0);
    r.relay_clock = [ahead] {
      using namespace std::chrono;
      return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() +
             ahead->load();
    };
    // A guest has to exist first, otherwise there would be nothing to keep.
    r.c->authenticate([](bool) {});
    answer(*r.t, "accounts:signUp", 200, SIGN_UP);
    r.c->sign_in(false);
    browser_posts(r, k.posted);
    // Moved only after the page was loaded, so the relay ends by running out of time and not by
    // being out of time from the start.
    if (k.posted.empty()) *ahead = online::RELAY_LIFETIME_MS;
    until_relay_ends(r);
    if (!k.posted.empty()) {
      // A 400 here refuses the token from the page, not the guest's own, so unlike in a normal
      // refresh the saved account is not forgotten.
      answer(*r.t, "v1/token", k.exchange_status,
             k.exchange_status == 200 ? GOOGLE_TOKENS : R"({"error":{"code":400}})");
      // "503" in the lookup column is a marker for the status to send, not a body.
      if (k.lookup == "503")
        answer(*r.t, "accounts:lookup", 503, "{}");
      else if (!k.lookup.empty())
        answer(*r.t, "accounts:lookup", 200, k.lookup);
    }
    EXPECT_EQ(r.s().error, "login");
    EXPECT_FALSE(r.c->busy());
    EXPECT_FALSE(r.c->google());
    EXPECT_EQ(r.s().uid, "u1");
    EXPECT_EQ(r.signed_in, 0);
    EXPECT_FALSE(online::read_account(*r.files, r.dir.file("account.dat"))->google);
  }
}

// Cancelling is not a failure: no error is set, the generation stays and no request follows. The
// 200 ms bound shows that it does not wait for the relay to run out.
TEST(OnlineClient, CancelledSignInEndsQuietly) {
  Rig r;
  r.c->sign_in(false);
  const std::int64_t generation = r.s().generation;
  const auto start = std::chrono::steady_clock::now();
  r.c->cancel_sign_in();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_FALSE(r.c->busy());
  EXPECT_FALSE(r.c->signing_in());
  EXPECT_EQ(r.s().generation, generation);
  EXPECT_EQ(r.s().error, "");
  r.c->step(0);
  EXPECT_TRUE(r.t->open.empty());
}

TEST(OnlineClient, TearingDownTheClientCancelsTheSignIn) {
  Rig r;
  r.c->sign_in(false);
  const std::size_t slash = r.opened.find('/', 7);
  // Searching backwards from the slash finds the colon just before the port.
  const int port = std::stoi(r.opened.substr(r.opened.rfind(':', slash) + 1));
  const auto start = std::chrono::steady_clock::now();
  r.c.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  // -1 means that the connection was refused, so the relay's port is closed by the time the client
  // is gone.
  EXPECT_EQ(online_test::connect_to(port), -1);
}

// The opener returns false, and the sign-in has to end within the call itself: no step is needed
// before the error and the cleared flags show.
TEST(OnlineClient, BrowserThatCannotOpenReportsBrowser) {
  Rig r;
  r.browser_opens = false;
  r.c->sign_in(false);
  EXPECT_EQ(r.s().error, "browser");
  EXPECT_FALSE(r.c->busy());
  EXPECT_FALSE(r.c->signing_in());
}

// The exchange has succeeded and the lookup would confirm the account, but the sign-out in between
// wins: no uid, no file and no error.
TEST(OnlineClient, SignOutDuringTheLookupDropsItsAnswer) {
  Rig r;
  r.c->sign_in(false);
  browser_posts(r, "refresh-token-from-the-page");
  until_relay_ends(r);
  answer(*r.t, "v1/token", 200, GOOGLE_TOKENS);
  r.c->forget();
  answer(*r.t, "accounts:lookup", 200, GOOGLE_LOOKUP);
  EXPECT_FALSE(r.c->google());
  EXPECT_EQ(r.s().uid, "");
  EXPECT_FALSE(r.dir.has("account.dat"));
  EXPECT_EQ(r.s().error, "");
}

// The saved account is taken only as a whole: a map with uid, refresh and a real boolean for
// google. The integer 1 is not accepted as true.
TEST(OnlineClient, AccountFileKeysAndTypesAreChecked) {
  struct Case {
    const char* name;
    std::string bytes;
    bool taken;
  } cases[] = {
      {"good",
       value::to_msgpack(value::record({{"uid", "u1"}, {"refresh", "r"}, {"google", true}})), true},
      {"google not a boolean",
       value::to_msgpack(value::record({{"uid", "u1"}, {"refresh", "r"}, {"google", 1}})), false},
      {"not a map", value::to_msgpack(Value(value::Array{Value("u1")})), false},
      {"missing refresh", value::to_msgpack(value::record({{"uid", "u1"}, {"google", true}})),
       false},
      {"garbage", "\xc1\xc1\xc1", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Rig r;
    r.dir.put("account.dat", k.bytes);
    r.c->configure(r.dir.prefix());
    EXPECT_EQ(r.s().uid, k.taken ? "u1" : "");
    EXPECT_EQ(r.c->google(), k.taken);
    EXPECT_TRUE(r.dir.has("account.dat"));  // left where it is
  }
}

TEST(OnlineClient, AccountFileIsOwnerOnlyAndSurvivesAFailedWrite) {
  Rig r;
  r.c->authenticate([](bool) {});
  answer(*r.t, "accounts:signUp", 200, SIGN_UP);
  struct stat st;
  ASSERT_EQ(::stat(r.dir.file("account.dat").c_str(), &st), 0);
  // The mask drops the file type bits, which leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string saved = r.dir.get("account.dat");
  for (const char* step : {"open", "write", "sync", "close", "rename"}) {
    SCOPED_TRACE(step);
    // Makes the named step of saving fail. Whichever it is, the old account file must stay as it
    // was and the temporary file must be gone, so the new content can only take its place through
    // the final rename.
    r.files->fail = step;
    // Cleared on each round, so "storage" has to come from this step and not from the one before.
    r.c->clear_error();
    r.c->save_account();
    EXPECT_EQ(r.s().error, "storage");
    EXPECT_EQ(r.dir.get("account.dat"), saved);
    EXPECT_FALSE(r.dir.has("account.dat.tmp"));
  }
  r.files->fail.clear();
  // A stale temporary file with loose permissions is not reused as it is.
  r.dir.put("account.dat.tmp", "old");
  ::chmod(r.dir.file("account.dat.tmp").c_str(), 0644);
  r.c->save_account();
  ASSERT_EQ(::stat(r.dir.file("account.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(OnlineClient, AliasPrefixAndDigest) {
  const std::string guest = online::alias_of("u1", false), ace = online::alias_of("u1", true);
  EXPECT_EQ(guest.substr(0, 6), "Guest ");
  EXPECT_EQ(ace.substr(0, 4), "Ace ");
  // The prefixes are 6 and 4 characters long, so this compares only the digest part, which depends
  // on the uid and not on the kind of account.
  EXPECT_EQ(guest.substr(6), ace.substr(4));
  // SHA-256("u1") begins with "bb820".
  EXPECT_EQ(online::hex(persistence::checksum("u1")).substr(0, 5), "bb820");
  // The first five hex digits of the digest, in capitals.
  EXPECT_EQ(ace, "Ace BB820");
}

TEST(OnlineClient, BrokenConfigTurnsOnlinePlayOffWithoutFailing) {
  // The texts are empty, cut short, not an object, incomplete, with a path in the project id, and
  // with plain http to a host that is not local. Each has to give a client that can be built and
  // that names its problem.
  for (
      const char* text :
      {"", "{", "[]", R"({"projectId":"p"})",
       R"({"projectId":"p/../x","apiKey":"k","identityToolkitUrl":"https://a/","secureTokenUrl":"https://a/","firestoreUrl":"https://a/"})",
       R"({"projectId":"p","apiKey":"k","identityToolkitUrl":"http://example.com/","secureTokenUrl":"https://a/","firestoreUrl":"https://a/"})"}) {
    SCOPED_TRACE(text);
    const online::OnlineConfig c = online::parse_config(text);
    EXPECT_FALSE(c.usable());
    online::ClientParts parts;
    auto t = std::make_unique<FakeTransport>();
    FakeTransport* fake = t.get();
    parts.transport = std::move(t);
    online::OnlineClient client(c, std::move(parts));
    EXPECT_NE(client.problem(), "");
    bool result = true;
    client.authenticate([&](bool ok) { result = ok; });
    // The request is still handed to the transport, with an empty address, so the failure comes
    // back through the usual callback and callers need no separate path.
    ASSERT_EQ(fake->open.size(), 1u);
    EXPECT_EQ(fake->open.front().request.url, "");  // refused by the transport
    answer(*fake, "", 0, "");
    EXPECT_FALSE(result);
  }
  EXPECT_TRUE(online_test::local_config().usable());
  // Plain http is accepted for a host listed in localNetworkHosts, whatever its capitals, and for
  // the IPv6 loopback address.
  EXPECT_TRUE(online::parse_config(R"({"projectId":"p","apiKey":"k","localNetworkHosts":["Box.Lan"],
      "identityToolkitUrl":"http://box.lan:8790/","secureTokenUrl":"https://a/","firestoreUrl":"http://[::1]:1/"})")
                  .usable());
}

}  // namespace

namespace {

// The path set from the command line wins over the environment variable, which wins over the file
// in the asset directory. The checks add one source at a time, from the weakest to the strongest.
TEST(OnlineConfig, FileChoiceAndAMissingFile) {
  unsetenv("VANTREL_ONLINE_CONFIG");
  EXPECT_EQ(online::config_path(), online::asset_dir() + "/firebase_config.json");
  // The shipped file is usable and points at this machine.
  const online::OnlineConfig shipped = online::load_config(online::config_path());
  EXPECT_TRUE(shipped.usable()) << shipped.problem;
  // rfind with position 0 can only match at the start, so this is a prefix test that leaves the
  // port open.
  EXPECT_EQ(shipped.identity_toolkit.rfind("http://127.0.0.1:", 0), 0u);
  setenv("VANTREL_ONLINE_CONFIG", "/from/the/environment.json", 1);
  EXPECT_EQ(online::config_path(), "/from/the/environment.json");
  online::set_config_path("/from/the/command/line.json");
  EXPECT_EQ(online::config_path(), "/from/the/command/line.json");
  const online::OnlineConfig missing = online::load_config(online::config_path());
  EXPECT_FALSE(missing.usable());
  // The problem text names the file, so whoever reads it can tell which of the three sources was
  // used.
  EXPECT_NE(missing.problem.find("/from/the/command/line.json"), std::string::npos);
  EXPECT_EQ(online::make_online_client()->problem(), missing.problem);
  // Both settings belong to the whole process, so they are put back for the tests that run after
  // this one.
  online::set_config_path("");
  unsetenv("VANTREL_ONLINE_CONFIG");
}

}  // namespace
