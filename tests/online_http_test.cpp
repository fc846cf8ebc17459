// The libcurl transport against a small loopback HTTP server: what counts as a response, the
// limits, the headers it sends and the kept-alive connection.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "online/config.hpp"
#include "online/http.hpp"
#include "online_http_server.hpp"
#include "value/json.hpp"

namespace {

using online_test::HttpIn;
using online_test::HttpOut;
using online_test::response;
using online_test::TestHttpServer;

// Drives one request to its end on the calling thread. The callback stores the result while step()
// runs, and -1 marks "not finished", a value apart from the 0 the transport reports when there is
// no usable response. After 2000 rounds of at least 2 ms, so no sooner than 4 s, it gives up and
// returns the -1, and a stuck request fails the caller's check instead of hanging the test.
online::HttpResult fetch(online::Transport& t, online::HttpRequest r) {
  online::HttpResult out;
  out.status = -1;
  t.start(std::move(r), [&](online::HttpResult x) { out = std::move(x); });
  for (int i = 0; i < 2000 && out.status == -1; ++i) {
    t.step();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return out;
}

online::HttpRequest get(const std::string& url) {
  online::HttpRequest r;
  r.url = url;
  return r;
}

TEST(OnlineHttp, WhatCountsAsAResponse) {
  // Two quotes plus HTTP_BODY_LIMIT - 2 letters make a JSON string of exactly the limit. "/over"
  // adds one space, which is still valid JSON, so size alone can be the reason it is refused. The
  // string is declared before the server because the handler reads it by reference on the server's
  // threads until the destructor joins them.
  const std::string limit_body = "\"" + std::string(online::HTTP_BODY_LIMIT - 2, 'a') + "\"";
  TestHttpServer server([&](const HttpIn& in) {
    HttpOut out;
    if (in.target == "/json")
      out.raw = response(200, R"({"a":[1,2.5]})");
    else if (in.target == "/error")
      out.raw = response(404, R"({"error":{"code":404}})");
    else if (in.target == "/html")
      out.raw = response(200, "<html>x</html>", "text/html");
    else if (in.target == "/redirect")
      out.raw = response(302, "{}", "application/json", "Location: /json\r\n");
    else if (in.target == "/limit")
      out.raw = response(200, limit_body);
    else if (in.target == "/over")
      out.raw = response(200, limit_body + " ");
    else if (in.target == "/chunked")
      out.raw =
          "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
          "4\r\n{\"a\"\r\n3\r\n:1}\r\n0\r\n\r\n";
    else if (in.target == "/cut") {
      // Promises 50 bytes and sends 4. The close is what ends the transfer short; without it the
      // client would go on waiting for the other 46.
      out.raw = "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"a\"";
      out.close = true;
    } else
      out.raw = "";  // closes without an answer
    return out;
  });
  auto t = online::curl_transport({});
  struct Case {
    const char* path;
    int status;
    std::string data;  // JSON of data; "null" = not JSON
  } cases[] = {
      {"json", 200, R"({"a":[1,2.5]})"},
      {"error", 404, R"({"error":{"code":404}})"},
      {"html", 200, "null"},
      {"redirect", 0, "{}"},
      {"limit", 200, limit_body},
      {"over", 0, "{}"},
      {"chunked", 200, R"({"a":1})"},
      {"cut", 0, "{}"},
      {"nothing", 0, "{}"},
  };
  // The order matters for the request count below: "cut" closes its connection, so "nothing"
  // starts on a fresh one. libcurl can resend a request when a reused connection closes before any
  // answer, which would add a tenth.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    const online::HttpResult r = fetch(*t, get(server.base() + k.path));
    EXPECT_EQ(r.status, k.status);
    EXPECT_EQ(value::to_json(r.data), k.data);
  }
  // The redirect was not followed: one request for it, none to its target.
  EXPECT_EQ(server.requests(), 9);
}

TEST(OnlineHttp, HeadersBodyAndOneKeptAliveConnection) {
  std::vector<HttpIn> seen;
  std::mutex m;
  // Runs on a server thread, hence the lock. Each request is recorded before its answer is sent,
  // so once both fetches have returned 200 the list holds both.
  TestHttpServer server([&](const HttpIn& in) {
    std::lock_guard<std::mutex> lock(m);
    seen.push_back(in);
    return HttpOut{response(200, "{}")};
  });
  auto t = online::curl_transport({});
  online::HttpRequest post = get(server.base() + "v1/token?key=k");
  post.body = std::string(3000, 'x');  // large enough that curl would ask for 100-continue
  post.content_type = "application/x-www-form-urlencoded";
  EXPECT_EQ(fetch(*t, post).status, 200);
  online::HttpRequest authorised = get(server.base() + "v1/doc");
  authorised.bearer = "id-token";
  EXPECT_EQ(fetch(*t, authorised).status, 200);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].header("content-type"), "application/x-www-form-urlencoded");
  // header() gives "" for a header that was not sent, and finds names only when they are asked for
  // in lower case.
  EXPECT_EQ(seen[0].header("expect"), "");
  EXPECT_EQ(seen[0].header("authorization"), "");
  EXPECT_EQ(seen[0].body, std::string(3000, 'x'));
  EXPECT_EQ(seen[1].method, "GET");
  EXPECT_EQ(seen[1].header("authorization"), "Bearer id-token");
  // The GET follows a POST on the same transport, so nothing set for the first request may carry
  // over into the second.
  EXPECT_EQ(seen[1].header("content-type"), "");
  EXPECT_EQ(server.connections(), 1);
}

TEST(OnlineHttp, SilentServerEndsAtTheTimeoutAndTlsIsVerified) {
  TestHttpServer server([](const HttpIn&) {
    HttpOut out;
    out.hold = true;
    return out;
  });
  // The 10 s limit, shortened here; the mechanism is the same.
  auto t = online::curl_transport({}, 300);
  const auto start = std::chrono::steady_clock::now();
  // The server holds the connection open until it is destroyed, so only the transport's own 300 ms
  // limit can produce this 0; fetch giving up would leave -1.
  EXPECT_EQ(fetch(*t, get(server.base() + "x")).status, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // A plain HTTP server does not pass for HTTPS.
  TestHttpServer plain([](const HttpIn&) { return HttpOut{response(200, "{}")}; });
  EXPECT_EQ(fetch(*t, get("https://127.0.0.1:" + std::to_string(plain.port()) + "/")).status, 0);
}

TEST(OnlineHttp, RefusedAddressesCompleteOnTheNextStepWithoutTraffic) {
  auto t = online::curl_transport({});
  bool done = false;
  t->start(get("ftp://127.0.0.1/"), [&](online::HttpResult r) {
    EXPECT_EQ(r.status, 0);
    done = true;
  });
  // The refusal must not call back from inside start(): a caller can finish its own setup first
  // and gets the result from step(), as with other requests.
  EXPECT_FALSE(done);
  t->step();
  EXPECT_TRUE(done);
}

// The host has to match as a whole and in any letter case, whatever the port:
// "127.0.0.1.example.com" merely begins like loopback and is refused. A user name before the host,
// a missing scheme and a private network address that is not listed are refused too.
TEST(OnlineHttp, PlainHttpOnlyToLoopbackAndListedHosts) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://firestore.googleapis.com/v1/", true},
      {"http://127.0.0.1:8790/", true},
      {"http://127.4.5.6/", true},
      {"http://localhost:1/", true},
      {"http://LocalHost/", true},
      {"http://[::1]:80/", true},
      {"http://box.lan:8790/", true},
      {"http://example.com/", false},
      {"http://127.0.0.1.example.com/", false},
      {"http://user@127.0.0.1/", false},
      {"ftp://127.0.0.1/", false},
      {"127.0.0.1", false},
      {"http://192.168.1.2/", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.url);
    EXPECT_EQ(online::allowed_url(k.url, {"box.lan"}), k.allowed);
  }
}

}  // namespace
