// Shared helpers of the online tests: a transport whose exchanges the test answers by hand,
// a clock the test moves, and a config for a local server.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <string>

#include "online/client.hpp"
#include "online/config.hpp"
#include "online/http.hpp"
#include "value/json.hpp"

namespace online_test {

struct Exchange {
  online::HttpRequest request;
  online::Transport::Done done;
  value::Value body() const {
    value::Value v;
    if (request.body) value::from_json(*request.body, &v);
    return v;
  }
};

// Every started exchange waits in `open` until the test answers it.
class FakeTransport : public online::Transport {
 public:
  std::deque<Exchange> open;

  void start(online::HttpRequest request, Done done) override {
    open.push_back({std::move(request), std::move(done)});
  }
  void step() override {}
  std::size_t active() const override { return open.size(); }
};

// Answers the oldest open exchange, which must go to a URL containing `path`.
inline void answer(FakeTransport& t, const std::string& path, int status, const std::string& json) {
  ASSERT_FALSE(t.open.empty()) << "no exchange open for " << path;
  Exchange x = std::move(t.open.front());
  t.open.pop_front();
  ASSERT_NE(x.request.url.find(path), std::string::npos) << x.request.url;
  online::HttpResult r;
  r.status = status;
  r.data = status == 0 ? value::Value::map() : online::parse_body(json);
  x.done(std::move(r));
}

inline online::OnlineConfig local_config(const std::string& base = "http://127.0.0.1:9/") {
  return online::parse_config(
      R"({"projectId":"demo-vantrel","apiKey":"vantrel-local-key","identityToolkitUrl":")" + base +
      R"(","secureTokenUrl":")" + base + R"(","firestoreUrl":")" + base + R"("})");
}

// Raw loopback sockets, for talking to the sign-in relay as a browser would.
inline int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline void send_all(int fd, const std::string& s) { ::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }

// Everything the relay writes until it closes the connection.
inline std::string read_all(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

inline std::string exchange(int port, const std::string& request) {
  const int fd = connect_to(port);
  if (fd < 0) return "no connection";
  send_all(fd, request);
  std::string out = read_all(fd);
  ::close(fd);
  return out;
}

}  // namespace online_test
