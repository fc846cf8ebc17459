// Accounts and tokens over real HTTP against a started vantrel-server.
#include <fstream>
#include <sstream>

#include "server_support.hpp"

namespace server_test {
namespace {

// One server process serves all the tests of this fixture, so accounts made by one test are still
// there in the next. The tests stay apart by using a different Google subject each, or a new
// guest.
class Accounts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::string(temp_dir("accounts"));
    proc_ = new Process();
    // Port 0 lets the system pick a free port, which is read back through port().
    ASSERT_TRUE(proc_->start({"--data", *dir_, "--port", "0", "--no-match"}));
  }
  static void TearDownTestSuite() {
    // The process object goes before the directory that its server was started on.
    delete proc_;
    fs::remove_all(*dir_);
    delete dir_;
  }
  // Made anew for each test, after the suite's set-up has run, so the port is already known here.
  Api api{proc_->port()};
  static inline Process* proc_ = nullptr;
  static inline std::string* dir_ = nullptr;
};

// Reads the claims from the middle part of a JWT and does not check the signature. For "h.p.s" the
// dots are at 1 and 3, so substr(2, 1) gives "p".
json claims_of(const std::string& jwt) {
  auto a = jwt.find('.'), b = jwt.find('.', a + 1);
  std::string text;
  json j;
  EXPECT_TRUE(server::base64url_decode(jwt.substr(a + 1, b - a - 1), &text));
  EXPECT_TRUE(server::parse_json(text, &j));
  return j;
}

// Signs up a guest, then looks the account up by the token it was given, so the reply, the claims
// and the stored account must all agree on one uid.
TEST_F(Accounts, GuestSignUpGivesTheFieldsAndTypesOfGoogle) {
  Result r = api.auth("signUp", {{"returnSecureToken", true}});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body["kind"], "identitytoolkit#SignupNewUserResponse");
  // The lifetime is a string in the reply, while the claims hold numbers; the check on exp - iat
  // below ties both to the same 3600 seconds.
  EXPECT_EQ(r.body["expiresIn"], "3600");
  std::string uid = r.body["localId"];
  EXPECT_EQ(uid.size(), 28u);
  EXPECT_GE(r.body["refreshToken"].get<std::string>().size(), 43u);
  json c = claims_of(r.body["idToken"]);
  EXPECT_EQ(c["sub"], uid);
  EXPECT_EQ(c["user_id"], uid);
  EXPECT_EQ(c["aud"], PROJECT);
  EXPECT_EQ(c["iss"], "https://securetoken.google.com/" + PROJECT);
  EXPECT_EQ(c["provider_id"], "anonymous");
  EXPECT_EQ(c["firebase"]["sign_in_provider"], "anonymous");
  EXPECT_EQ(c["exp"].get<std::int64_t>() - c["iat"].get<std::int64_t>(), 3600);

  Result l = api.auth("lookup", {{"idToken", r.body["idToken"]}});
  ASSERT_EQ(l.status, 200);
  ASSERT_EQ(l.body["users"].size(), 1u);
  const json& u = l.body["users"][0];
  EXPECT_EQ(u["localId"], uid);
  EXPECT_TRUE(u["createdAt"].is_string());
  EXPECT_TRUE(u["lastLoginAt"].is_string());
  // A guest has no linked provider, and the member is then left out, not sent as an empty list.
  EXPECT_FALSE(u.contains("providerUserInfo"));
}

// Signs in twice with the same subject, first through the helper and then with a literal body. The
// account is matched by the subject, so the second reply must carry the first uid.
TEST_F(Accounts, GoogleTestIdentityKeepsItsAccountAcrossSignIns) {
  User first = google_user(api, "200000000000000000001", "Bea Example");
  ASSERT_FALSE(first.uid.empty());
  // The JS SDK's body, byte for byte: postBody starts with "&".
  Result again = api.post(
      "/identitytoolkit.googleapis.com/v1/accounts:signInWithIdp?key=" + KEY,
      std::string(
          R"({"requestUri":"http://localhost","returnSecureToken":true,"postBody":"&id_token=%7B%22sub%22%3A%22200000000000000000001%22%2C%22email%22%3A%22bea%40example.com%22%2C%22email_verified%22%3Atrue%2C%22name%22%3A%22Bea%20Example%22%7D&providerId=google.com"})"));
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(again.body["localId"], first.uid);
  // For a returning account the member is absent, not false; the next test shows it as true for a
  // new one.
  EXPECT_FALSE(again.body.contains("isNewUser"));
  EXPECT_EQ(again.body["providerId"], "google.com");
  EXPECT_EQ(again.body["federatedId"], "https://accounts.google.com/200000000000000000001");
  EXPECT_EQ(claims_of(again.body["idToken"])["firebase"]["sign_in_provider"], "google.com");

  // The lookup uses the second token, to show that the provider's details are held by the account
  // itself and not only echoed in the sign-in reply.
  Result l = api.auth("lookup", {{"idToken", again.body["idToken"]}});
  ASSERT_EQ(l.status, 200);
  const json& p = l.body["users"][0]["providerUserInfo"][0];
  EXPECT_EQ(p["providerId"], "google.com");
  EXPECT_EQ(p["rawId"], "200000000000000000001");
  EXPECT_EQ(l.body["users"][0]["email"], "bea@example.com");
}

TEST_F(Accounts, AnUnsignedJwtIdTokenIsAcceptedLikeTheEmulator) {
  // The token ends in a dot with nothing after it: the signature part is there but empty.
  std::string jwt = "eyJhbGciOiJub25lIn0." + server::base64url(R"({"sub":"3141"})") + ".";
  Result r =
      api.auth("signInWithIdp", {{"requestUri", "http://localhost"},
                                 {"postBody", "id_token=" + jwt + "&providerId=google.com"}});
  ASSERT_EQ(r.status, 200) << r.body;
  // No other test here uses the subject 3141, so this sign-in has to create the account.
  EXPECT_EQ(r.body["isNewUser"], true);
}

// Exchanges one refresh token twice, first as a form and then as JSON. The second exchange works
// because the first hands back the same refresh token instead of replacing it.
TEST_F(Accounts, RefreshKeepsTheUserAndTheProvider) {
  User g = google_user(api, "777");
  Result r = api.post("/securetoken.googleapis.com/v1/token?key=" + KEY,
                      "grant_type=refresh_token&refresh_token=" + server::percent_encode(g.refresh),
                      "", "application/x-www-form-urlencoded");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body["user_id"], g.uid);
  EXPECT_EQ(r.body["refresh_token"], g.refresh);
  EXPECT_EQ(r.body["id_token"], r.body["access_token"]);
  EXPECT_EQ(r.body["expires_in"], "3600");
  EXPECT_EQ(r.body["token_type"], "Bearer");
  // The new token is made without a new sign-in, so the provider must have been kept from the
  // first one.
  EXPECT_EQ(claims_of(r.body["id_token"])["firebase"]["sign_in_provider"], "google.com");
  // A JSON body works too, on the bare path.
  Result j = api.post("/v1/token?key=" + KEY,
                      json{{"grant_type", "refresh_token"}, {"refresh_token", g.refresh}});
  EXPECT_EQ(j.status, 200);
}

// A table of requests, each wrong in one way, run through one set of checks on the status and the
// error body.
TEST_F(Accounts, ErrorsCarryGooglesCodesAndBodies) {
  // A real account is needed for the rows that must fail for one reason only: a good refresh token
  // without a grant type, and a good id token with another signature.
  User u = guest(api);
  // The field what names the row in a failure; message is the code or sentence expected before any
  // " : " detail.
  struct Case {
    const char* what;
    std::string path, body, type;
    int status;
    std::string message;
  };
  std::string form = "application/x-www-form-urlencoded";
  // The forged row keeps the token up to and including its last dot and puts another signature
  // behind it: "h.p.s" becomes "h.p.AAAA". Header and claims stay valid, so only the signature can
  // be the cause of the refusal.
  std::vector<Case> cases = {
      {"unknown refresh token", "/v1/token?key=" + KEY,
       "grant_type=refresh_token&refresh_token=nope", form, 400, "INVALID_REFRESH_TOKEN"},
      {"no grant type", "/v1/token?key=" + KEY, "refresh_token=" + u.refresh, form, 400,
       "MISSING_GRANT_TYPE"},
      {"wrong grant type", "/v1/token?key=" + KEY, "grant_type=password&refresh_token=x", form, 400,
       "INVALID_GRANT_TYPE"},
      {"no refresh token", "/v1/token?key=" + KEY, "grant_type=refresh_token", form, 400,
       "MISSING_REFRESH_TOKEN"},
      {"no key", "/v1/accounts:signUp", "{}", "application/json", 403,
       "The request is missing a valid API key."},
      {"wrong key", "/v1/accounts:signUp?key=other", "{}", "application/json", 400,
       "API key not valid. Please pass a valid API key."},
      {"bad json", "/v1/accounts:signUp?key=" + KEY, "{", "application/json", 400,
       "INVALID_ARGUMENT"},
      {"unknown field", "/v1/accounts:signUp?key=" + KEY, R"({"returnSecureToken":true,"x":1})",
       "application/json", 400, "INVALID_ARGUMENT"},
      {"no id token", "/v1/accounts:lookup?key=" + KEY, "{}", "application/json", 400,
       "MISSING_ID_TOKEN"},
      {"garbage id token", "/v1/accounts:lookup?key=" + KEY, R"({"idToken":"a.b.c"})",
       "application/json", 400, "INVALID_ID_TOKEN"},
      {"forged signature", "/v1/accounts:lookup?key=" + KEY,
       server::dump(json{{"idToken", u.token.substr(0, u.token.rfind('.') + 1) + "AAAA"}}),
       "application/json", 400, "INVALID_ID_TOKEN"},
      {"id_token not JSON", "/v1/accounts:signInWithIdp?key=" + KEY,
       R"({"requestUri":"http://localhost","postBody":"&id_token=notjson&providerId=google.com"})",
       "application/json", 400, "INVALID_IDP_RESPONSE"},
      {"no provider", "/v1/accounts:signInWithIdp?key=" + KEY,
       R"({"requestUri":"http://localhost","postBody":"&id_token=%7B%7D"})", "application/json",
       400, "INVALID_CREDENTIAL_OR_PROVIDER_ID"},
      {"no sub", "/v1/accounts:signInWithIdp?key=" + KEY,
       R"({"requestUri":"http://localhost","postBody":"&id_token=%7B%7D&providerId=google.com"})",
       "application/json", 400, "INVALID_IDP_RESPONSE"},
      {"no request uri", "/v1/accounts:signInWithIdp?key=" + KEY,
       R"({"postBody":"&providerId=google.com"})", "application/json", 400, "MISSING_REQUEST_URI"},
  };
  // Besides the message, each row checks that the status is repeated in the body. The status
  // member is expected in the 403 row and in the one 400 row whose message starts with "API key",
  // and must be absent in the others.
  for (const auto& c : cases) {
    Result r = api.post(c.path, c.body, "", c.type);
    EXPECT_EQ(r.status, c.status) << c.what;
    std::string m = r.body["error"].value("message", "");
    // Google's messages may add a detail after " : ", as in "CODE : detail", which is cut to
    // "CODE". Without that mark, find gives npos and the whole message is compared.
    EXPECT_EQ(m.substr(0, m.find(" : ")), c.message) << c.what;
    EXPECT_EQ(r.body["error"]["code"], c.status) << c.what;
    EXPECT_EQ(r.body["error"]["errors"][0]["message"], r.body["error"]["message"]) << c.what;
    // 400s carry no status member, as Google's.
    EXPECT_EQ(r.body["error"].contains("status"),
              c.status != 400 || c.message.rfind("API key", 0) == 0)
        << c.what;
  }
}

// A browser sends the OPTIONS request before a cross-origin call and needs the allowed origin on
// the real reply as well, so both are checked. Two different origins show that the header follows
// the request and is not a fixed value.
TEST_F(Accounts, PreflightReflectsOriginAndHeaders) {
  httplib::Headers h = {{"Origin", "http://localhost:19200"},
                        {"Access-Control-Request-Method", "POST"},
                        {"Access-Control-Request-Headers", "content-type,x-client-version"}};
  auto r = api.raw().Options("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=x", h);
  // The result is false when no response came at all, and must be checked before it is
  // dereferenced.
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 204);
  EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "http://localhost:19200");
  EXPECT_EQ(r->get_header_value("Access-Control-Allow-Headers"), "content-type,x-client-version");
  // A text/plain body is one that browsers send across origins without a preflight. The reply must
  // still be JSON and name the origin.
  auto p = api.raw().Post("/v1/accounts:signUp?key=" + KEY, {{"Origin", "http://localhost:1"}},
                          "{}", "text/plain");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->get_header_value("Access-Control-Allow-Origin"), "http://localhost:1");
  EXPECT_EQ(p->get_header_value("Content-Type"), "application/json; charset=UTF-8");
}

// A server whose tokens live one second.
TEST(AccountExpiry, ExpiredTokensAreRefusedAndRefreshGivesAWorkingOne) {
  std::string dir = temp_dir("expiry");
  Process p;
  ASSERT_TRUE(p.start({"--data", dir, "--port", "0", "--no-match", "--token-seconds", "1"}));
  Api api(p.port());
  User u = guest(api);
  // The same read is sent three times, with the fresh token, the expired one and the refreshed
  // one, so the token is the only thing that changes between the answers.
  json read = {{"documents", {DB + "/seats/" + u.uid}}};
  EXPECT_EQ(api.docs(":batchGet", read, u.token).status, 200);
  // Token times are whole seconds. More than two seconds of waiting passes the end of a one-second
  // token wherever in a second it was issued.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  Result late = api.docs(":batchGet", read, u.token);
  EXPECT_EQ(late.status, 401);
  // This call answers with an array, so the error sits in its first element; the accounts call
  // below returns a plain object and names the cause as TOKEN_EXPIRED.
  EXPECT_EQ(late.body[0]["error"]["status"], "UNAUTHENTICATED");
  Result l = api.auth("lookup", {{"idToken", u.token}});
  EXPECT_EQ(l.body["error"]["message"], "TOKEN_EXPIRED");
  Result r = api.post("/v1/token?key=" + KEY,
                      "grant_type=refresh_token&refresh_token=" + server::percent_encode(u.refresh),
                      "", "application/x-www-form-urlencoded");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(api.docs(":batchGet", read, r.body["id_token"]).status, 200);
  p.stop();
  fs::remove_all(dir);
}

// Makes three requests that carry a key or tokens, then reads what the server printed.
TEST(AccountLog, OneLinePerRequestWithoutTokensOrKeys) {
  std::string dir = temp_dir("log");
  Process p;
  // The second argument is the file that takes the server's output. It lies beside the data
  // directory, not in it.
  ASSERT_TRUE(p.start({"--data", dir + "/data", "--port", "0", "--verbose"}, dir + "/log"));
  Api api(p.port());
  User u = guest(api);
  api.docs(":commit", request_write(u.uid, "t", {{"kind", "leave"}}), u.token);
  api.post("/v1/token?key=" + KEY, "grant_type=refresh_token&refresh_token=" + u.refresh, "",
           "application/x-www-form-urlencoded");
  // The server is stopped before the log is read, so that its last lines are in the file.
  p.stop();
  std::ifstream in(dir + "/log");
  std::stringstream ss;
  ss << in.rdbuf();
  std::string log = ss.str();
  // The status directly after the path shows that the query, which holds the API key, is not
  // logged.
  EXPECT_NE(log.find("POST /v1/accounts:signUp 200"), std::string::npos) << log;
  EXPECT_NE(log.find("documents:commit 200"), std::string::npos) << log;
  EXPECT_NE(log.find("POST /v1/token 200"), std::string::npos) << log;
  // Sign-up, commit and token exchange give exactly three lines, so any other output, such as a
  // start-up message, would fail here.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
  // The 40-character prefix is there to catch a token that was logged cut short, which the search
  // for the whole token would miss.
  for (const std::string& secret : {u.token, u.refresh, KEY, u.token.substr(0, 40)})
    EXPECT_EQ(log.find(secret), std::string::npos);
  fs::remove_all(dir);
}

TEST(AccountTls, HttpsWithTheGivenCertificate) {
  std::string dir = temp_dir("tls");
  std::string cert = dir + "/cert.pem", key = dir + "/key.pem";
  // The certificate signs itself and lasts one day. It names the IP address as a subject
  // alternative name because the client connects by address and checks the certificate against it.
  // The openssl command must be installed.
  std::string cmd =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
      "-addext subjectAltName=IP:127.0.0.1 -keyout " +
      key + " -out " + cert + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  Process p;
  ASSERT_TRUE(p.start(
      {"--data", dir + "/data", "--port", "0", "--no-match", "--cert", cert, "--key", key}));
  httplib::SSLClient c("127.0.0.1", p.port());
  // A self-signed certificate is its own authority, so the same file is given to the client as the
  // one to verify against.
  c.set_ca_cert_path(cert.c_str());
  c.enable_server_certificate_verification(true);
  auto r = c.Post(("/v1/accounts:signUp?key=" + KEY).c_str(), "{}", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // Plain HTTP to the TLS port gets no answer.
  Api plain(p.port());
  // Status 0 is what the helper reports when no HTTP response arrived.
  EXPECT_EQ(plain.auth("signUp", {{"returnSecureToken", true}}).status, 0);
  p.stop();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace server_test
