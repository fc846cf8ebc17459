/*
 * Receives a login token from the user's browser through a small HTTP server on the loopback
 * interface. start prepares the socket, a random path and the filled-in page, launches serve on a
 * worker thread, and only then opens the URL. The worker handles one connection at a time:
 * read_request gathers bytes and judge_request decides on them, first granting the page and after
 * that one POST carrying the token. The token travels back through the future, which collect
 * empties. The owner and the worker share the cancel flag under a mutex; the page, origin and path
 * are set before the worker starts.
 */
#include "online/browser_login.hpp"

#include <SDL.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <system_error>
#include <thread>
#include <vector>

#include "online/wire.hpp"
#include "persistence/files.hpp"
#include "value/json.hpp"

extern char** environ;

namespace online {

using value::Value;

namespace {

// The default clock. Being steady, it keeps the deadlines right when the system time is changed.
std::int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ASCII only and independent of the locale: 'A' (65) + 32 is 'a' (97), other bytes stay as they
// are.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The search resumes after the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Children started for VANTREL_BROWSER, reaped once they have ended.
std::mutex children_mutex;
std::vector<pid_t> children;

// waitpid gives 0 while a child still runs, which keeps it listed. Its pid (now reaped) or -1
// (nothing to wait for) drops it.
void reap_children() {
  std::lock_guard<std::mutex> lock(children_mutex);
  std::erase_if(children, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

// Splits at spaces without a shell, so quotes have no meaning, and appends the URL as the last
// argument. "app  -x" gives "app" and "-x": the empty word between the two spaces is skipped.
bool run_command(std::string_view command, const std::string& url) {
  std::vector<std::string> words;
  for (std::size_t i = 0; i < command.size();) {
    const std::size_t end = std::min(command.find(' ', i), command.size());
    if (end > i) words.emplace_back(command.substr(i, end - i));
    i = end + 1;
  }
  if (words.empty()) return false;
  words.push_back(url);
  std::vector<char*> argv;
  // argv points into the strings of `words`, so `words` must not change from here until the spawn.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  reap_children();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  std::lock_guard<std::mutex> lock(children_mutex);
  children.push_back(pid);
  return true;
}

}  // namespace

// Judges the whole buffer afresh each time bytes arrive, so it keeps no parsing state. `delivered`
// sets the order: the page is granted only before it, the token only after it.
RelayVerdict judge_request(std::string_view buffer, std::string_view origin, std::string_view path,
                           bool delivered) {
  const RelayVerdict refuse{RelayVerdict::Refuse, ""};
  for (unsigned char c : buffer)
    if (c > 127) return refuse;  // not ASCII text
  const std::size_t blank = buffer.find("\r\n\r\n");
  if (blank == std::string_view::npos) return {};
  const std::string_view head = buffer.substr(0, blank);
  std::string_view request_line;
  std::map<std::string, std::string, std::less<>> headers;
  // The last line has no "\r\n", so `end` becomes head.size() and the next `i` passes it, ending
  // the loop. A repeated header keeps its last value.
  for (std::size_t i = 0, n = 0; i <= head.size(); ++n) {
    const std::size_t end = std::min(head.find("\r\n", i), head.size());
    const std::string_view line = head.substr(i, end - i);
    i = end + 2;
    if (n == 0) {
      request_line = line;
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    headers[lower(line.substr(0, colon))] = std::string(trim(line.substr(colon + 1)));
  }
  auto header = [&](std::string_view name) -> std::string {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  };
  if ("http://" + header("host") != origin) return refuse;
  const std::string get = "GET " + std::string(path) + " HTTP/1.1";
  if (request_line == get && !delivered) return {RelayVerdict::Page, ""};
  const std::string post = "POST " + std::string(path) + " HTTP/1.1";
  if (!delivered || request_line != post) return refuse;
  if (header("origin") != origin || header("content-type") != "application/json") return refuse;
  std::size_t length = 0;
  const std::string declared = header("content-length");
  if (declared.size() > 9) return refuse;  // far beyond the request limit
  for (char c : declared) {
    if (c < '0' || c > '9') return refuse;
    // At most nine digits get here, so the sum stays below 1,000,000,000 and cannot overflow.
    length = length * 10 + static_cast<std::size_t>(c - '0');
  }
  const std::string_view body = buffer.substr(blank + 4);
  if (body.size() < length) return {};
  Value v;
  if (!value::from_json(body, &v) || !v.is_map()) return refuse;
  const std::string* token = v.get_string("refresh");
  if (!token || token->size() <= 20) return refuse;
  return {RelayVerdict::Token, *token};
}

// A non-empty VANTREL_BROWSER replaces SDL's opener entirely; if that command cannot be started,
// SDL is not tried.
bool open_in_browser(const std::string& url) {
  if (const char* command = std::getenv("VANTREL_BROWSER"); command && *command)
    return run_command(command, url);
  return SDL_OpenURL(url.c_str()) == 0;
}

Browser::Browser(std::string page_file, UrlOpener opener, std::function<std::int64_t()> clock)
    : page_file_(std::move(page_file)),
      opener_(std::move(opener)),
      clock_(clock ? std::move(clock) : steady_ms) {}

// The worker uses this object's members, so it has to end before they are destroyed.
Browser::~Browser() { cancel(); }

// Listens before opening the URL, since the browser may connect at once.
bool Browser::start(const Value& config, bool hebrew) {
  if (!listen(config, hebrew)) return false;
  if (!opener_ || !opener_(origin_ + path_)) {
    cancel();
    return false;
  }
  return true;
}

bool Browser::listen(const Value& config, bool hebrew) {
  // Non-blocking, so serve can check for cancellation between accepts; close-on-exec, so a browser
  // started from here does not inherit the socket.
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname then reads back.
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 8) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    cancel();
    return false;
  }
  port_ = ntohs(address.sin_port);
  origin_ = "http://localhost:" + std::to_string(port_);
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    cancel();
    return false;
  }
  path_ = "/" + hex(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
  persistence::PosixFiles files;
  if (files.read(page_file_, 8 * 1024 * 1024, &html_) != persistence::ReadStatus::Ok) {
    cancel();
    return false;
  }
  // The config goes into a script element: "<" is escaped so no value can close it.
  std::string config_json = value::to_json(config);
  replace_all(config_json, "<", "\\u003c");
  replace_all(html_, "__CONFIG__", config_json);
  replace_all(html_, "__HEBREW__", hebrew ? "true" : "false");
  try {
    // Everything serve reads must be in place by now. std::async throws system_error when no
    // thread can be started.
    worker_ = std::async(std::launch::async, [this] { return serve(); });
  } catch (const std::system_error&) {
    cancel();
    return false;
  }
  return true;
}

// The lock is released before waiting, because the worker takes the same mutex in stopped(). get()
// discards any token, so a later collect gives "". The listener is closed only once the worker is
// done with it.
void Browser::cancel() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
  }
  if (worker_.valid()) worker_.get();
  close_listener();
}

bool Browser::running() const {
  return worker_.valid() && worker_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

// Waits for the worker if it is still running. The token can be taken once; after that the future
// is invalid and the result is "".
std::string Browser::collect() { return worker_.valid() ? worker_.get() : std::string(); }

bool Browser::stopped() {
  std::lock_guard<std::mutex> lock(mutex_);
  return cancelled_;
}

void Browser::close_listener() {
  if (listener_ >= 0) ::close(listener_);
  listener_ = -1;
}

void Browser::respond(int peer, std::string_view code, std::string_view body) {
  std::string out = "HTTP/1.1 " + std::string(code) +
                    "\r\n"
                    "Content-Type: text/html; charset=utf-8\r\n"
                    "Cache-Control: no-store\r\n"
                    "Referrer-Policy: no-referrer\r\n"
                    "X-Frame-Options: DENY\r\n"
                    "Connection: close\r\n"
                    "Content-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n";
  out += body;
  std::size_t sent = 0;
  while (sent < out.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return rather than a SIGPIPE that would end the program.
    const ssize_t n = ::send(peer, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the peer is gone or stalled: nothing more to do
    sent += static_cast<std::size_t>(n);
  }
}

// Returns the token, or "" when serve should go on to the next connection. Timeout, cancellation,
// disconnection and refusal all leave the loop and end in the 403 answer.
std::string Browser::read_request(int peer) {
  const std::int64_t until = clock_() + RELAY_REQUEST_MS;
  std::string buffer;
  char chunk[4096];
  while (!stopped() && clock_() < until) {
    // One byte more than still fits, so an oversized request shows itself. With the buffer exactly
    // full, room is 1 rather than 0; a zero-length recv would return 0 and look like a
    // disconnection.
    const std::size_t room = RELAY_REQUEST_LIMIT - buffer.size() + 1;
    const ssize_t n = ::recv(peer, chunk, std::min(sizeof chunk, room), MSG_DONTWAIT);
    if (n == 0) break;  // disconnected
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
      sleep_ms(10);
      continue;
    }
    if (buffer.size() + static_cast<std::size_t>(n) > RELAY_REQUEST_LIMIT) break;
    buffer.append(chunk, static_cast<std::size_t>(n));
    const RelayVerdict v = judge_request(buffer, origin_, path_, delivered_);
    if (v.kind == RelayVerdict::More) continue;
    if (v.kind == RelayVerdict::Page) {
      // Set once the page is granted, whether or not sending it succeeds; a second GET is refused.
      delivered_ = true;
      respond(peer, "200 OK", html_);
      return "";
    }
    if (v.kind == RelayVerdict::Token) {
      respond(peer, "200 OK", "OK");
      return v.token;
    }
    break;
  }
  respond(peer, "403 Forbidden", RELAY_REFUSED);
  return "";
}

// Ends on a token, the overall deadline or cancellation. Connections that yield no token do not
// extend the deadline.
std::string Browser::serve() {
  const std::int64_t deadline = clock_() + RELAY_LIFETIME_MS;
  std::string token;
  while (!stopped() && clock_() < deadline && token.empty()) {
    const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) {
      // Also bounds how long a cancel waits while no browser is connected.
      sleep_ms(25);
      continue;
    }
    // Writes block at most this long; reads never block.
    timeval limit{RELAY_REQUEST_MS / 1000, (RELAY_REQUEST_MS % 1000) * 1000};
    ::setsockopt(peer, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    token = read_request(peer);
    ::close(peer);
  }
  close_listener();
  return token;
}

}  // namespace online
