// End to end: the relay serves the built sign-in page, headless Chromium signs in against a
// real vantrel-server with a test Google identity, the relay receives the token and the client
// ends up with the Google account. Also a token the server refuses and a page that never posts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "online/browser_login.hpp"
#include "online/client.hpp"
#include "online_server.hpp"
#include "online_support.hpp"
#include "persistence_support.hpp"

namespace {

using online_test::LocalServer;

struct SignIn {
  store_test::ScratchDir dir;
  std::unique_ptr<online::OnlineClient> c;
  int signed_in = 0;

  SignIn(const LocalServer& server, const std::string& mode, bool time_out = false) {
    const std::string build = std::getenv("VANTREL_BUILD_DIR");
    const std::string source = std::getenv("VANTREL_SOURCE_DIR");
    setenv("VANTREL_WEB_MODULES", (source + "/build/web/node_modules").c_str(), 1);
    setenv("VANTREL_E2E_DONE", dir.file("done").c_str(), 1);
    setenv("VANTREL_BROWSER",
           ("node " + source + "/tests/online_login_browser.mjs " + mode).c_str(), 1);
    online::ClientParts parts;
    const std::string page = build + "/assets/online/login.html";
    const std::string done = dir.file("done");
    parts.browser = [page, done, time_out] {
      // Timing out: the relay's clock jumps past its 180 s once the browser has loaded the page
      // and gone, however long the browser took to start.
      std::function<std::int64_t()> clock;
      if (time_out)
        clock = [done] {
          using namespace std::chrono;
          const std::int64_t now =
              duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
          return now + (std::filesystem::exists(done) ? online::RELAY_LIFETIME_MS : 0);
        };
      return std::make_unique<online::Browser>(page, online::open_in_browser, clock);
    };
    const std::string base = server.base();
    c = std::make_unique<online::OnlineClient>(online_test::local_config(base), std::move(parts));
    c->configure(dir.prefix());
    c->on_signed_in = [this] { ++signed_in; };
  }

  template <typename Pred>
  bool until(Pred pred, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      c->step(0);
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // What the browser script said when it finished.
  std::string browser_outcome() {
    until([&] { return dir.has("done"); }, 120);
    return dir.get("done");
  }
  void guest() {
    c->authenticate([](bool) {});
    ASSERT_TRUE(until([&] { return !c->state().token.empty(); }, 10));
  }
};

TEST(OnlineLoginE2e, GoogleSignInInAHeadlessBrowser) {
  LocalServer server;
  for (bool hebrew : {false, true}) {
    SCOPED_TRACE(hebrew);
    setenv("VANTREL_E2E_HEBREW", hebrew ? "1" : "0", 1);
    SignIn r(server, "google");
    r.guest();
    const std::string guest = r.c->state().uid;
    r.c->sign_in(hebrew);
    ASSERT_EQ(r.c->error(), "");
    ASSERT_TRUE(r.until([&] { return !r.c->busy(); }, 200));
    EXPECT_EQ(r.browser_outcome(), "ok");
    EXPECT_EQ(r.c->error(), "");
    EXPECT_TRUE(r.c->google());
    EXPECT_EQ(r.c->alias().substr(0, 4), "Ace ");
    EXPECT_NE(r.c->state().uid, guest);
    EXPECT_EQ(r.signed_in, 1);
    auto files = std::make_shared<persistence::PosixFiles>();
    const auto saved = online::read_account(*files, r.dir.file("account.dat"));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->google);
    // The Google account's token works for the database.
    int status = 0;
    r.c->database("/leaderboard/" + r.c->state().uid, nullptr,
                  [&](online::HttpResult x) { status = x.status; });
    ASSERT_TRUE(r.until([&] { return status != 0; }, 10));
    EXPECT_EQ(status, 404);
  }
}

TEST(OnlineLoginE2e, RefusedAndTimedOutSignInsKeepTheGuest) {
  LocalServer server;
  setenv("VANTREL_E2E_HEBREW", "0", 1);
  for (const char* mode : {"refused", "silent"}) {
    SCOPED_TRACE(mode);
    SignIn r(server, mode, std::string(mode) == "silent");
    r.guest();
    const std::string guest = r.c->state().uid;
    r.c->sign_in(false);
    ASSERT_TRUE(r.until([&] { return !r.c->busy(); }, 200));
    EXPECT_EQ(r.browser_outcome(), "ok");
    EXPECT_EQ(r.c->error(), "login");
    EXPECT_FALSE(r.c->google());
    EXPECT_EQ(r.c->state().uid, guest);
    EXPECT_EQ(r.signed_in, 0);
  }
}

}  // namespace
