// The sign-in relay over raw loopback sockets: what it serves, what it accepts, what it
// refuses, and how it ends.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "online/browser_login.hpp"
#include "online_support.hpp"
#include "persistence_support.hpp"

namespace {

using namespace std::chrono_literals;
using online_test::connect_to;
using online_test::exchange;
using online_test::read_all;
using online_test::send_all;

// A steady clock does not jump when the system time is set, so the lifetime test can add its own
// offset to it.
std::int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The refusal is compared as a whole, headers included, so the same answer is expected whatever
// was wrong with the request. The body's 37 bytes have to match its Content-Length if the wording
// changes.
const std::string REFUSED =
    "HTTP/1.1 403 Forbidden\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: "
    "no-store\r\nReferrer-Policy: no-referrer\r\nX-Frame-Options: DENY\r\nConnection: "
    "close\r\nContent-Length: 37\r\n\r\nReturn to Vantrel to restart sign-in.";

// A started relay with its page in a scratch directory. The directory is declared before the relay
// and so destroyed after it, which keeps the page file in place for as long as the relay exists.
struct Relay {
  store_test::ScratchDir dir;
  std::unique_ptr<online::Browser> b;
  std::string opened;

  // The opener stores the address through this, so the object has to stay where it was built. A
  // failed start is reported with EXPECT, because ASSERT cannot be used in a constructor.
  explicit Relay(std::function<std::int64_t()> clock = {}) {
    // The second __HEBREW__ stands outside the script to show that each occurrence is filled, not
    // just the first.
    dir.put("login.html", "<script>cfg=__CONFIG__;he=__HEBREW__;</script>__HEBREW__");
    b = std::make_unique<online::Browser>(
        dir.file("login.html"),
        [this](const std::string& url) {
          opened = url;
          return true;
        },
        std::move(clock));
    EXPECT_TRUE(b->start(value::record({{"projectId", "p"}, {"x", "</script>"}}), true));
  }
  std::string host() const { return "localhost:" + std::to_string(b->port()); }
  std::string get(const std::string& path) const {
    return "GET " + path + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n";
  }
  // Extra headers are added after the regular ones and do not replace them. Passing another Origin
  // or Content-Length therefore makes a request that carries that header twice.
  std::string post(const std::string& body, const std::string& headers = "") const {
    return "POST " + b->path() + " HTTP/1.1\r\nHost: " + host() + "\r\nOrigin: http://" + host() +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n" + headers + "\r\n" + body;
  }
  std::string page() { return exchange(b->port(), get(b->path())); }
  // Waits up to about 4 s (400 times 10 ms) for the relay to end by itself, then takes the token;
  // the result is empty when none came.
  std::string finish() {
    for (int i = 0; i < 400 && b->running(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(b->running());
    return b->collect();
  }
};

// The shortest token these tests see accepted: with 21 characters it passes, and the case with 20
// is refused.
const std::string TOKEN21 = "abcdefghijklmnopqrstu";

TEST(OnlineRelay, ServesThePageOnceWithItsPlaceholdersFilled) {
  Relay r;
  EXPECT_EQ(r.opened, "http://localhost:" + std::to_string(r.b->port()) + r.b->path());
  // One slash and 64 hex digits. The search below starts at index 1 to skip the slash.
  EXPECT_EQ(r.b->path().size(), 65u);
  EXPECT_EQ(r.b->path().find_first_not_of("0123456789abcdef", 1), std::string::npos);
  const std::string page = r.page();
  EXPECT_EQ(page.rfind("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n", 0), 0u);
  const std::string body = page.substr(page.find("\r\n\r\n") + 4);
  EXPECT_EQ(body, R"(<script>cfg={"projectId":"p","x":"\u003c/script>"};he=true;</script>true)");
  // The length has to be that of the filled page, since filling the placeholders changes the size
  // of the template.
  EXPECT_NE(page.find("Content-Length: " + std::to_string(body.size()) + "\r\n"),
            std::string::npos);
  EXPECT_EQ(r.page(), REFUSED);  // a second load, or a reload
  EXPECT_TRUE(r.b->running());
  const std::string ok = exchange(r.b->port(), r.post(R"({"refresh":")" + TOKEN21 + R"("})"));
  EXPECT_EQ(ok.substr(ok.size() - 4), "\r\nOK");
  // An accepted token ends the relay without a call to cancel, so finish only has to wait for it.
  EXPECT_EQ(r.finish(), TOKEN21);
}

TEST(OnlineRelay, RefusesEveryMalformedOrForeignRequestAndKeepsListening) {
  Relay r;
  const std::string body = R"({"refresh":")" + TOKEN21 + R"("})";
  // Before the page has been served, even a valid POST is refused.
  EXPECT_EQ(exchange(r.b->port(), r.post(body)), REFUSED);
  // The page is loaded first, because before that even a good POST is refused and the cases below
  // would prove nothing.
  ASSERT_NE(r.page(), REFUSED);
  const std::string port = std::to_string(r.b->port());
  const std::string json = "\r\nContent-Type: application/json\r\nContent-Length: ";
  // The cases cover the request line, the headers and the body. "foreign origin" and "bad length"
  // keep the good header and add a second one, "not ASCII" puts two bytes just before the path,
  // and the last body holds 17000 letters against a limit of 16384 bytes.
  struct Case {
    const char* name;
    std::string request;
  } cases[] = {
      {"GET of /", r.get("/")},
      {"GET with a query", r.get(r.b->path() + "?a=1")},
      {"numeric host", "POST " + r.b->path() + " HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                           "\r\nOrigin: http://localhost:" + port + json +
                           std::to_string(body.size()) + "\r\n\r\n" + body},
      {"host in capitals", "POST " + r.b->path() + " HTTP/1.1\r\nHost: LOCALHOST:" + port +
                               "\r\nOrigin: http://localhost:" + port + json +
                               std::to_string(body.size()) + "\r\n\r\n" + body},
      {"no host", "POST " + r.b->path() + " HTTP/1.1\r\nOrigin: http://localhost:" + port + json +
                      std::to_string(body.size()) + "\r\n\r\n" + body},
      {"charset", "POST " + r.b->path() + " HTTP/1.1\r\nHost: localhost:" + port +
                      "\r\nOrigin: http://localhost:" + port +
                      "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body},
      {"no origin", "POST " + r.b->path() + " HTTP/1.1\r\nHost: localhost:" + port + json +
                        std::to_string(body.size()) + "\r\n\r\n" + body},
      {"foreign origin", r.post(body, "Origin: http://evil.example\r\n")},
      {"other path", "POST /" + std::string(64, '0') + " HTTP/1.1\r\nHost: localhost:" + port +
                         "\r\nOrigin: http://localhost:" + port + json +
                         std::to_string(body.size()) + "\r\n\r\n" + body},
      {"HTTP/1.0", "POST " + r.b->path() + " HTTP/1.0\r\nHost: localhost:" + port +
                       "\r\nOrigin: http://localhost:" + port + json + std::to_string(body.size()) +
                       "\r\n\r\n" + body},
      {"token of 20", r.post(R"({"refresh":"abcdefghijklmnopqrst"})")},
      {"token not a string", r.post(R"({"refresh":12345678901234567890123})")},
      {"body not JSON", r.post("refresh=abcdefghijklmnopqrstuvwxyz")},
      {"bad length", r.post(body, "Content-Length: 12x\r\n")},
      {"not ASCII", r.post(R"({"refresh":"abcdefghijklmnopqrstu\u00e9"})").insert(5, "\xc3\xa9")},
      {"over 16 KiB", r.post(R"({"refresh":")" + std::string(17000, 'a') + R"("})")},
  };
  // One relay takes all the requests in turn, so a refusal must neither end it nor use up the one
  // sign-in it waits for.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(exchange(r.b->port(), k.request), REFUSED);
    EXPECT_TRUE(r.b->running());
  }
  // Still listening: the real POST, its headers and body in separate pieces, is taken.
  const std::string full = r.post(body);
  const std::size_t split = full.find("\r\n\r\n") + 4;
  const int fd = connect_to(r.b->port());
  // split is where the body begins. The first piece stops 10 bytes before it, the second carries
  // those 10 and 5 bytes of the body, and the third the rest. The pauses let the pieces arrive
  // apart.
  send_all(fd, full.substr(0, split - 10));
  std::this_thread::sleep_for(60ms);
  send_all(fd, full.substr(split - 10, 15));
  std::this_thread::sleep_for(60ms);
  send_all(fd, full.substr(split + 5));
  const std::string ok = read_all(fd);
  ::close(fd);
  EXPECT_EQ(ok.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_EQ(r.finish(), TOKEN21);
}

TEST(OnlineRelay, SilentConnectionIsDroppedAfterItsTimeAndTheWholeRelayAfterItsLifetime) {
  // The relay's clock is real time plus what the test adds.
  std::atomic<std::int64_t> ahead{0};
  // ahead is declared before the relay, so it outlives the clock that refers to it. It is atomic
  // because the relay can read the clock while the test adds to it.
  Relay r([&] { return steady_ms() + ahead.load(); });
  const int fd = connect_to(r.b->port());
  send_all(fd, "GET " + r.b->path() + " HTTP/1.1\r\nHost: ");
  // The relay needs a moment to accept the connection before the clock jumps; otherwise the
  // waiting time would only start after the jump.
  std::this_thread::sleep_for(50ms);
  ahead += online::RELAY_REQUEST_MS;
  EXPECT_EQ(read_all(fd), REFUSED);
  ::close(fd);
  EXPECT_NE(r.page(), REFUSED);  // the relay went on listening
  EXPECT_TRUE(r.b->running());
  // Together with the first step this adds the whole lifetime, so the relay ends although no
  // request asked it to.
  ahead += online::RELAY_LIFETIME_MS - online::RELAY_REQUEST_MS;
  EXPECT_EQ(r.finish(), "");
  EXPECT_EQ(connect_to(r.b->port()), -1);
}

TEST(OnlineRelay, CancelWhileIdleReturnsQuicklyAndClosesThePort) {
  Relay r;
  // Gives the relay time to settle into waiting, so that the cancel has to interrupt an idle wait.
  std::this_thread::sleep_for(30ms);
  const auto start = std::chrono::steady_clock::now();
  r.b->cancel();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
  EXPECT_FALSE(r.b->running());
  EXPECT_EQ(connect_to(r.b->port()), -1);
  r.b->cancel();  // harmless again
  EXPECT_EQ(r.b->collect(), "");
}

TEST(OnlineRelay, StartFailsWhenTheBrowserCannotOpenOrThePageIsMissing) {
  store_test::ScratchDir dir;
  dir.put("login.html", "x");
  online::Browser no_browser(dir.file("login.html"), [](const std::string&) { return false; });
  EXPECT_FALSE(no_browser.start(value::Value::map(), false));
  EXPECT_FALSE(no_browser.running());
  // A failed start must not leave the port open, even though the relay had to have an address to
  // offer the browser.
  EXPECT_EQ(connect_to(no_browser.port()), -1);
  // The opener would succeed here, so only the absent page can make the start fail.
  online::Browser no_page(dir.file("absent.html"), [](const std::string&) { return true; });
  EXPECT_FALSE(no_page.start(value::Value::map(), false));
}

}  // namespace
