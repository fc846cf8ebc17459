// A small HTTP/1.1 server on 127.0.0.1 for the online tests, one thread per connection:
// each request goes to a handler that says what to send back (or to hold the connection
// silent). FaultProxy puts it in front of a real server and forwards everything the test's
// rules do not answer themselves.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "online_support.hpp"

namespace online_test {

struct HttpIn {
  std::string method, target, head, body;
  std::string header(const std::string& name) const {
    std::string lower_head;
    for (char c : head) lower_head += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    const std::size_t at = lower_head.find("\r\n" + name + ":");
    if (at == std::string::npos) return "";
    const std::size_t from = at + name.size() + 3, end = head.find("\r\n", from);
    std::string v = head.substr(from, end - from);
    while (!v.empty() && v.front() == ' ') v.erase(0, 1);
    return v;
  }
};

struct HttpOut {
  std::string raw;     // the whole response
  bool hold = false;   // send nothing and keep the connection open until the server stops
  int delay_ms = 0;    // wait this long before answering
  bool close = false;  // close the connection after the answer
};

inline std::string response(int status, const std::string& body,
                            const std::string& type = "application/json",
                            const std::string& extra = "") {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
}

class TestHttpServer {
 public:
  using Handler = std::function<HttpOut(const HttpIn&)>;

  explicit TestHttpServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 64);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
    accepter_ = std::thread([this] { accept_loop(); });
  }
  ~TestHttpServer() {
    stop_ = true;
    accepter_.join();
    for (auto& t : threads_) t.join();
    ::close(listener_);
  }

  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int connections() const { return connections_; }
  int requests() const { return requests_; }

 private:
  bool wait_readable(int fd) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }

  void accept_loop() {
    while (wait_readable(listener_)) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++connections_;
      std::lock_guard<std::mutex> lock(mutex_);
      threads_.emplace_back([this, fd] { serve(fd); });
    }
  }

  // One connection: requests one after another until the peer closes.
  void serve(int fd) {
    std::string buffer;
    char chunk[65536];
    for (;;) {
      std::size_t blank;
      while ((blank = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (!wait_readable(fd)) return close_fd(fd);
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return close_fd(fd);
        buffer.append(chunk, static_cast<std::size_t>(n));
      }
      HttpIn in;
      in.head = buffer.substr(0, blank + 2);
      const std::size_t sp = in.head.find(' ');
      in.method = in.head.substr(0, sp);
      in.target = in.head.substr(sp + 1, in.head.find(' ', sp + 1) - sp - 1);
      const std::string length = in.header("content-length");
      const std::size_t want = length.empty() ? 0 : std::stoul(length);
      while (buffer.size() < blank + 4 + want) {
        if (!wait_readable(fd)) return close_fd(fd);
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return close_fd(fd);
        buffer.append(chunk, static_cast<std::size_t>(n));
      }
      in.body = buffer.substr(blank + 4, want);
      buffer.erase(0, blank + 4 + want);
      ++requests_;
      const HttpOut out = handler_(in);
      if (out.hold) {
        while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return close_fd(fd);
      }
      if (out.delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(out.delay_ms));
      std::size_t sent = 0;
      while (sent < out.raw.size()) {
        const ssize_t n = ::send(fd, out.raw.data() + sent, out.raw.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return close_fd(fd);
        sent += static_cast<std::size_t>(n);
      }
      if (out.raw.empty() || out.close || in.header("connection") == "close") return close_fd(fd);
    }
  }

  static void close_fd(int fd) { ::close(fd); }

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0}, requests_{0};
  std::thread accepter_;
  std::mutex mutex_;
  std::list<std::thread> threads_;
};

// One forwarded exchange with the upstream server, over a fresh connection.
inline std::string forward(int upstream_port, const HttpIn& in) {
  const int fd = connect_to(upstream_port);
  if (fd < 0) return "";
  std::string head = in.head;
  // One request per upstream connection, so the whole answer is what arrives until close.
  head += "Connection: close\r\n";
  std::string out = head.substr(0, head.find("\r\n") + 2);
  std::size_t at = out.size();
  while (at < head.size()) {
    const std::size_t end = head.find("\r\n", at);
    std::string line = head.substr(at, end - at);
    std::string lower;
    for (char c : line) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (lower.rfind("connection:", 0) != 0 || line == "Connection: close") out += line + "\r\n";
    at = end + 2;
  }
  out += "\r\n" + in.body;
  ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
  std::string answer;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    answer.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return answer;
}

// Forwards to upstream; a rule that gives a response answers instead. A rule sees the request
// and, through `upstream`, can fetch the real answer to change it.
class FaultProxy {
 public:
  using Rule = std::function<std::optional<HttpOut>(const HttpIn&,
                                                    const std::function<std::string()>& upstream)>;

  explicit FaultProxy(int upstream_port)
      : upstream_(upstream_port), server_([this](const HttpIn& in) { return handle(in); }) {}

  void set(Rule rule) {
    std::lock_guard<std::mutex> lock(mutex_);
    rule_ = std::move(rule);
  }
  std::string base() const { return server_.base(); }

 private:
  HttpOut handle(const HttpIn& in) {
    Rule rule;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      rule = rule_;
    }
    auto up = [&] { return forward(upstream_, in); };
    if (rule)
      if (auto out = rule(in, up)) return *out;
    HttpOut out;
    out.raw = up();
    return out;
  }

  int upstream_;
  std::mutex mutex_;
  Rule rule_;
  TestHttpServer server_;
};

}  // namespace online_test
