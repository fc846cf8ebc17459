// Firestore REST shapes, the access rules and bad input, over real HTTP.
#include <fstream>
#include <sstream>

#include "server_support.hpp"

namespace server_test {
namespace {

// Runs one server process for the whole suite and checks what its commit, batchGet, runQuery and
// plain get calls answer to guests, to the admin and to callers without a valid token. The
// process, its data directory and the admin token are static and shared, while a test gets its own
// client and signs up fresh guests, so tests keep apart by uid. The leaderboard and rooms
// collections are shared between tests, though. The admin token serves to seed documents that
// guests may not write and to look at what was really stored.
class Documents : public ::testing::Test {
 protected:
  // The admin token comes from a file in the data directory, so it is read after start() has seen
  // the server's first line of output.
  static void SetUpTestSuite() {
    dir_ = new std::string(temp_dir("documents"));
    proc_ = new Process();
    // Port 0 lets the system pick a free port, which start() reads back from the printed line. The
    // flood test at the end relies on the rate of 50: a much higher one could let its 400 reads
    // through.
    ASSERT_TRUE(proc_->start({"--data", *dir_, "--port", "0", "--no-match", "--rate", "50"}));
    std::ifstream in(*dir_ + "/admin-token");
    admin_ = new std::string();
    std::getline(in, *admin_);
  }
  static void TearDownTestSuite() {
    // Deleting the Process stops the server and waits for it to exit, so the directory is removed
    // when nothing is writing to it any more.
    delete proc_;
    fs::remove_all(*dir_);
    delete dir_;
    delete admin_;
  }
  // Built anew for each test, after the suite's set-up has run, so the port is already known here.
  Api api{proc_->port()};
  static inline Process* proc_ = nullptr;
  static inline std::string* dir_ = nullptr;
  static inline std::string* admin_ = nullptr;
};

// Builds one write for commit(), with the path relative to DB. A null `pre` leaves out
// currentDocument, which makes the write unconditional.
json put(const std::string& path, const json& fields, const json& pre = nullptr) {
  json w = {{"update", {{"name", DB + "/" + path}, {"fields", fields}}}};
  if (!pre.is_null()) w["currentDocument"] = pre;
  return w;
}

// Puts the writes in one request, in the order given, so they succeed or fail together.
json commit(std::vector<json> writes) { return {{"writes", writes}}; }

// The REST format carries integers as decimal strings: 3 becomes {"integerValue": "3"}.
json ival(int n) { return {{"integerValue", std::to_string(n)}}; }

TEST_F(Documents, CommitAnswersWithUpdateTimesAndTheRequestTime) {
  User u = guest(api);
  Result a = api.docs(":commit", request_write(u.uid, "t1", {{"kind", "create"}}), u.token);
  ASSERT_EQ(a.status, 200) << a.body;
  const json& wr = a.body["writeResults"][0];
  std::string stamp = wr["transformResults"][0]["timestampValue"];
  EXPECT_EQ(wr["updateTime"], a.body["commitTime"]);
  // Microsecond document times; the request time is the commit's, to the millisecond.
  EXPECT_EQ(a.body["commitTime"].get<std::string>().size(), 27u);
  // The first 23 characters reach to the milliseconds, as in 2026-01-02T03:04:05.678. What is left
  // of the transform's stamp must then be three zero digits and the Z.
  EXPECT_EQ(stamp.substr(0, 23), a.body["commitTime"].get<std::string>().substr(0, 23));
  EXPECT_EQ(stamp.substr(23), "000Z");
  Result b = api.docs(":commit", request_write(u.uid, "t2", {{"kind", "create"}}), u.token);
  ASSERT_EQ(b.status, 200);
  // Fixed-width UTC stamps sort as text in time order, so a plain string comparison shows that the
  // second commit is strictly later.
  EXPECT_LT(a.body["commitTime"].get<std::string>(), b.body["commitTime"].get<std::string>());
  // The admin sees the stored document with the transform applied and pending untouched.
  Result g = api.get("/v1/" + DB + "/requests/" + u.uid, *admin_);
  ASSERT_EQ(g.status, 200);
  // Both commits wrote the same document, the user's single request, so the second ticket has
  // replaced the first.
  EXPECT_EQ(g.body["fields"]["ticket"]["stringValue"], "t2");
  EXPECT_EQ(g.body["fields"]["updatedAt"]["timestampValue"],
            b.body["writeResults"][0]["transformResults"][0]["timestampValue"]);
  // Overwriting moves the update time to the second commit but keeps the creation time of the
  // first.
  EXPECT_EQ(g.body["updateTime"], b.body["commitTime"]);
  EXPECT_EQ(g.body["createTime"], a.body["commitTime"]);
}

TEST_F(Documents, BatchGetAndRunQueryAnswerArrays) {
  User u = guest(api);
  // A document that does not exist is still a 200 answer; its name comes back under "missing"
  // instead of "found".
  Result missing = api.docs(":batchGet", {{"documents", {DB + "/seats/" + u.uid}}}, u.token);
  ASSERT_EQ(missing.status, 200);
  ASSERT_TRUE(missing.body.is_array());
  EXPECT_EQ(missing.body[0]["missing"], DB + "/seats/" + u.uid);
  EXPECT_TRUE(missing.body[0].contains("readTime"));

  // Users may not write their own seat, so the admin token seeds it.
  ASSERT_EQ(
      api.docs(":commit", commit({put("seats/" + u.uid, {{"ack", sv("x")}})}), *admin_).status,
      200);
  Result found = api.docs(":batchGet", {{"documents", {DB + "/seats/" + u.uid}}}, u.token);
  EXPECT_EQ(found.body[0]["found"]["fields"]["ack"]["stringValue"], "x");
  EXPECT_TRUE(found.body[0]["found"].contains("updateTime"));

  // The leaderboard: won descending, then name descending (the implicit tie-break).
  std::vector<json> rows;
  // q1 and q3 tie at 3 to exercise the tie-break, and q4 has the lowest count so that the limit of
  // 4 drops it.
  std::vector<std::pair<std::string, int>> board = {
      {"q1", 3}, {"q2", 8}, {"q3", 3}, {"q4", 0}, {"q5", 5}};
  for (auto& [id, won] : board)
    rows.push_back(put("leaderboard/" + id, {{"won", ival(won)}, {"name", sv(id)}}));
  ASSERT_EQ(api.docs(":commit", commit(rows), *admin_).status, 200);
  // The braces decide the JSON shape: from and orderBy are lists of objects, and one pair fewer
  // would give a plain object instead.
  json q = {{"structuredQuery",
             {{"from", {{{"collectionId", "leaderboard"}}}},
              {"orderBy", {{{"field", {{"fieldPath", "won"}}}, {"direction", "DESCENDING"}}}},
              {"limit", 4}}}};
  Result r = api.docs(":runQuery", q, u.token);
  ASSERT_EQ(r.status, 200) << r.body;
  std::vector<std::string> order;
  // "/leaderboard/" is 13 characters long, so cutting DB and 13 more leaves the bare id, such as
  // q2.
  for (const json& e : r.body)
    order.push_back(e["document"]["name"].get<std::string>().substr(DB.size() + 13));
  // The counts run 8, 5, 3, 3, with q3 before q1 because names also descend. Another leaderboard
  // document with a count of 3 or more, stored earlier in the suite, would break this list.
  EXPECT_EQ(order, (std::vector<std::string>{"q2", "q5", "q3", "q1"}));

  // A filter that matches nothing: one element with only a read time.
  json filter = {
      {"fieldFilter",
       {{"field", {{"fieldPath", "won"}}}, {"op", "GREATER_THAN"}, {"value", ival(100)}}}};
  // The highest count stored above is 8, so nothing passes a filter for more than 100.
  json none = {
      {"structuredQuery", {{"from", {{{"collectionId", "leaderboard"}}}}, {"where", filter}}}};
  Result e = api.docs(":runQuery", none, u.token);
  ASSERT_EQ(e.status, 200);
  ASSERT_EQ(e.body.size(), 1u);
  EXPECT_FALSE(e.body[0].contains("document"));
  EXPECT_TRUE(e.body[0].contains("readTime"));

  // The row's id is not the user's uid: a signed-in user may read leaderboard rows of others.
  Result own = api.get("/v1/" + DB + "/leaderboard/q5", u.token);
  EXPECT_EQ(own.status, 200);
  EXPECT_EQ(own.body["fields"]["won"]["integerValue"], "5");
  // Reading this collection is allowed, so an absent row is reported as 404 and not hidden behind
  // a 403.
  Result gone = api.get("/v1/" + DB + "/leaderboard/nobody", u.token);
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(gone.body["error"]["status"], "NOT_FOUND");
  EXPECT_EQ(gone.body["error"]["message"], "Document \"" + DB + "/leaderboard/nobody\" not found.");
}

TEST_F(Documents, PreconditionsFailTheWholeCommit) {
  // Guests may not write rooms, so the admin token is used throughout and the preconditions alone
  // decide the outcome.
  std::string base = "rooms/pre-" + std::to_string(std::rand());
  Result made =
      api.docs(":commit", commit({put(base, {{"n", ival(1)}}, {{"exists", false}})}), *admin_);
  ASSERT_EQ(made.status, 200);
  // The commit time is also the new document's update time, which the last commit of this test
  // needs as its precondition.
  std::string t = made.body["commitTime"];
  struct Case {
    const char* what;
    json pre;
    int status;
    std::string code;
  };
  std::vector<Case> cases = {
      {"exists:false on an existing document", {{"exists", false}}, 409, "ALREADY_EXISTS"},
      {"updateTime of another version",
       {{"updateTime", "2020-01-01T00:00:00.000001Z"}},
       400,
       "FAILED_PRECONDITION"},
  };
  for (const auto& c : cases) {
    // The first write alone would succeed; the commit is all or nothing.
    Result r = api.docs(
        ":commit",
        commit({put(base + "-side", {{"n", ival(9)}}), put(base, {{"n", ival(2)}}, c.pre)}),
        *admin_);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.body["error"]["status"], c.code) << c.what;
    // The side document comes first in the commit and has no precondition, so finding it absent
    // proves that the failure of the second write undid it too.
    EXPECT_EQ(api.get("/v1/" + DB + "/" + base + "-side", *admin_).status, 404) << c.what;
  }
  // With exists:true an absent document is not created; the write fails as an update without a
  // target.
  Result missing = api.docs(
      ":commit", commit({put(base + "-none", {{"n", ival(1)}}, {{"exists", true}})}), *admin_);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body["error"]["message"],
            "No document to update: " + DB + "/" + base + "-none");
  // This passes only if the refused commits left the document at its first version, since a write
  // to it would have moved its update time past t.
  Result ok =
      api.docs(":commit", commit({put(base, {{"n", ival(3)}}, {{"updateTime", t}})}), *admin_);
  EXPECT_EQ(ok.status, 200);
}

// Every combination the rules refuse, for a signed-in user a and another user b.
TEST_F(Documents, TheRulesRefuseEverythingButOwnRequestsSeatsAndTheLeaderboard) {
  User a = guest(api), b = guest(api);
  // A write the rules accept. The variants below depart from it in one respect, so a refusal
  // points at one rule, and the unchanged write is sent at the end to show that it passes.
  json good = request_write(a.uid, "t", {{"kind", "leave"}});
  // Works on a copy of `good` and replaces its whole field map, not single fields.
  auto with_fields = [&](json fields) {
    json w = good;
    w["writes"][0]["update"]["fields"] = fields;
    return w;
  };
  json f = good["writes"][0]["update"]["fields"];
  json extra = f;
  extra["ack"] = sv("x");
  json wrong_type = f;
  wrong_type["pending"] = sv("true");
  // 4097 one-byte characters are one more than 4 KiB, the smallest payload that is too big.
  json big = f;
  big["payload"] = sv(std::string(4097, 'x'));
  // The transform is removed as well, so the time chosen by the writer is the one value given for
  // updatedAt.
  json stamped = good;
  stamped["writes"][0].erase("updateTransforms");
  stamped["writes"][0]["update"]["fields"]["updatedAt"] = {
      {"timestampValue", "2020-01-01T00:00:00Z"}};
  json masked = good;
  masked["writes"][0]["updateMask"] = {{"fieldPaths", {"ticket"}}};
  // The first write would pass alone; the second, for user b, must get the whole commit refused.
  json two = good;
  two["writes"].push_back(request_write(b.uid, "t", {{"kind", "leave"}})["writes"][0]);
  std::string q_seats = R"({"structuredQuery":{"from":[{"collectionId":"seats"}]}})";
  std::string q_requests = R"({"structuredQuery":{"from":[{"collectionId":"requests"}]}})";
  // Turns paths relative to DB into a batchGet body, which wants full document names.
  auto read = [&](std::vector<std::string> names) {
    json d = json::array();
    for (auto& n : names) d.push_back(DB + "/" + n);
    return json{{"documents", d}};
  };
  struct Case {
    const char* what;
    // For POST, `op` is the call's suffix, such as ":commit"; for GET it is a path below DB, and
    // the body is not used.
    std::string method, op;
    json body;
  };
  std::vector<Case> cases = {
      {"write another user's request", "POST", ":commit",
       request_write(b.uid, "t", {{"kind", "leave"}})},
      {"write the own seat", "POST", ":commit",
       commit({put("seats/" + a.uid, {{"ack", sv("x")}})})},
      {"write the leaderboard", "POST", ":commit",
       commit({put("leaderboard/" + a.uid, {{"won", ival(99)}})})},
      {"write a room", "POST", ":commit", commit({put("rooms/r", {{"x", ival(1)}})})},
      {"an extra field", "POST", ":commit", with_fields(extra)},
      {"a field of the wrong type", "POST", ":commit", with_fields(wrong_type)},
      {"a payload over 4 KiB", "POST", ":commit", with_fields(big)},
      {"updatedAt set by the writer", "POST", ":commit", stamped},
      {"an update mask", "POST", ":commit", masked},
      {"own and another's request in one commit", "POST", ":commit", two},
      {"delete the own request", "POST", ":commit",
       json{{"writes", {{{"delete", DB + "/requests/" + a.uid}}}}}},
      {"read another user's seat", "POST", ":batchGet", read({"seats/" + b.uid})},
      {"read the own request", "POST", ":batchGet", read({"requests/" + a.uid})},
      {"read the own seat and a room", "POST", ":batchGet", read({"seats/" + a.uid, "rooms/r"})},
      {"read the account records", "POST", ":batchGet", read({"accounts/" + a.uid})},
      {"query the seats", "POST", ":runQuery", json::parse(q_seats)},
      {"query the requests", "POST", ":runQuery", json::parse(q_requests)},
      {"get another user's seat", "GET", "/seats/" + b.uid, nullptr},
      {"get the own request", "GET", "/requests/" + a.uid, nullptr},
      {"get a room", "GET", "/rooms/r", nullptr},
  };
  for (const auto& c : cases) {
    // The empty string sends no token at all. That must also give 403, unlike a bad token, which
    // gives 401 further down.
    for (const std::string& token : {a.token, std::string()}) {
      Result r =
          c.method == "GET" ? api.get("/v1/" + DB + c.op, token) : api.docs(c.op, c.body, token);
      EXPECT_EQ(r.status, 403) << c.what << (token.empty() ? " (no token)" : "");
      // Some calls answer with a bare error object and others with an array holding it; both are
      // accepted here.
      const json& e = r.body.is_array() ? r.body[0] : r.body;
      EXPECT_EQ(e["error"]["status"], "PERMISSION_DENIED") << c.what;
      EXPECT_EQ(e["error"]["message"], "Missing or insufficient permissions.") << c.what;
    }
  }
  // What is allowed, and nothing was written by the refusals.
  EXPECT_EQ(api.docs(":commit", good, a.token).status, 200);
  // Neither document exists, yet the answer is 200, because batchGet reports absent documents
  // inside its result.
  EXPECT_EQ(api.docs(":batchGet", read({"seats/" + a.uid, "leaderboard/x"}), a.token).status, 200);
  // Would be found if either the write to b's request or the mixed commit had got through.
  EXPECT_EQ(api.get("/v1/" + DB + "/requests/" + b.uid, *admin_).status, 404);
  EXPECT_EQ(api.get("/v1/" + DB + "/leaderboard/" + a.uid, *admin_).status, 404);
  // A token that is not ours is 401, not 403.
  for (std::string bad :
       {std::string("garbage"), a.token + "x", b.token.substr(0, b.token.rfind('.'))}) {
    // The tokens are plain text, a real token with one character added, and a real token without
    // its last dot-separated part. The same body passed above with a's token, so the token alone
    // causes the 401.
    Result r = api.docs(":commit", good, bad);
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.body["error"]["status"], "UNAUTHENTICATED");
  }
}

TEST_F(Documents, BadInputIsRefusedAndChangesNothing) {
  User u = guest(api);
  json good = request_write(u.uid, "t", {{"kind", "leave"}});
  // Changes the document name and nothing else, so the rest of the write stays valid.
  auto name_case = [&](const std::string& name) {
    json w = good;
    w["writes"][0]["update"]["name"] = name;
    return w;
  };
  // Puts a raw value in place of the ticket, under the user's own valid document name.
  auto value_case = [&](const json& v) {
    json w = good;
    w["writes"][0]["update"]["fields"]["ticket"] = v;
    return w;
  };
  json unknown_top = good;
  unknown_top["transaction"] = "x";
  json unknown_write = good;
  unknown_write["writes"][0]["bogus"] = 1;
  // The body is text and not json, because malformed input could not be held in a json value.
  struct Case {
    const char* what;
    std::string body;
    int status;
  };
  // Some inputs look right and fail on meaning: 30 February has the shape of a timestamp but is no
  // date. The nested brackets come to 10,000 bytes, well under the size limit, so their refusal is
  // a 400 and not a 413.
  std::vector<Case> cases = {
      {"malformed JSON", "{\"writes\": [", 400},
      {"not an object", "[]", 400},
      {"writes not a list", R"({"writes":{}})", 400},
      {"unknown top-level field", server::dump(unknown_top), 400},
      {"unknown write field", server::dump(unknown_write), 400},
      {"a name escaping its collection",
       server::dump(name_case(DB + "/requests/../seats/" + u.uid)), 400},
      {"a nested name", server::dump(name_case(DB + "/requests/" + u.uid + "/x/y")), 400},
      {"an empty id", server::dump(name_case(DB + "/requests/")), 400},
      {"another project",
       server::dump(name_case("projects/other/databases/(default)/documents/requests/" + u.uid)),
       400},
      {"a reserved id", server::dump(name_case(DB + "/requests/__x__")), 400},
      {"a value with two members",
       server::dump(value_case({{"stringValue", "a"}, {"integerValue", "1"}})), 400},
      {"an unknown value type", server::dump(value_case({{"textValue", "a"}})), 400},
      {"an integer that is not one", server::dump(value_case({{"integerValue", "12x"}})), 400},
      {"a timestamp that is not one",
       server::dump(value_case({{"timestampValue", "2026-02-30T00:00:00Z"}})), 400},
      {"deep nesting", std::string(5000, '[') + std::string(5000, ']'), 400},
  };
  for (const auto& c : cases) {
    Result r = api.post("/v1/" + DB + ":commit", c.body, u.token);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.body["error"]["code"], c.status) << c.what;
  }
  // The value cases name the user's own request, so it would exist had one of them been stored.
  EXPECT_EQ(api.get("/v1/" + DB + "/requests/" + u.uid, *admin_).status, 404);
  // Over 64 KiB: 413 with a JSON body, before the body is taken in.
  Result huge = api.post("/v1/" + DB + ":commit", std::string(70000, ' '), u.token);
  EXPECT_EQ(huge.status, 413);
  EXPECT_EQ(huge.body["error"]["code"], 413);
  // A streaming call's errors come as an array.
  Result q = api.post("/v1/" + DB + ":runQuery", std::string("{"), u.token);
  EXPECT_EQ(q.status, 400);
  EXPECT_TRUE(q.body.is_array());
}

TEST_F(Documents, AFloodFromOneUserIsHeldBackWhileOthersAreServed) {
  User noisy = guest(api), calm = guest(api);
  json read = {{"documents", {DB + "/seats/" + noisy.uid}}};
  int refused = 0;
  // Stops at the first 429, so `refused` ends as 1, or as 0 if 400 reads in a row were served.
  for (int i = 0; i < 400 && refused == 0; ++i) {
    Result r = api.docs(":batchGet", read, noisy.token);
    if (r.status == 429) {
      ++refused;
      EXPECT_EQ(r.body[0]["error"]["status"], "RESOURCE_EXHAUSTED");
    }
  }
  EXPECT_EQ(refused, 1);
  // Both users share one client connection, so this 200 shows that the limit is counted by user
  // and not by connection.
  EXPECT_EQ(api.docs(":batchGet", {{"documents", {DB + "/seats/" + calm.uid}}}, calm.token).status,
            200);
}

}  // namespace
}  // namespace server_test
