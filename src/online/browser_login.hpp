// Browser: the sign-in relay. It serves the sign-in page once from a one-off HTTP/1.1
// listener on 127.0.0.1, on a worker thread that lives at most 180 s, and waits for the page
// to post back the Firebase refresh token. A random 32-byte path ties the requests to this
// sign-in; everything else is refused with one 403 answer, and the relay keeps listening.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <string_view>

#include "value/value.hpp"

namespace online {

inline constexpr std::int64_t RELAY_LIFETIME_MS = 180000;
inline constexpr std::int64_t RELAY_REQUEST_MS = 2500;
inline constexpr std::size_t RELAY_REQUEST_LIMIT = 16384;
inline constexpr const char* RELAY_REFUSED = "Return to Vantrel to restart sign-in.";

// One buffered request judged against the relay's origin and path (no I/O, so it can be
// tested and fuzzed alone).
struct RelayVerdict {
  enum Kind { More, Page, Token, Refuse } kind = More;
  std::string token;  // with Token
};
RelayVerdict judge_request(std::string_view buffer, std::string_view origin, std::string_view path,
                           bool delivered);

// Opens an address in the browser; true when the system took the request.
using UrlOpener = std::function<bool(const std::string& url)>;
// SDL's URL opener, or, when VANTREL_BROWSER is set, that command (words split at spaces,
// run without a shell) with the address as its last argument.
bool open_in_browser(const std::string& url);

class Browser {
 public:
  // page_file: login.html; clock: monotonic milliseconds (tests run it faster).
  Browser(std::string page_file, UrlOpener opener = open_in_browser,
          std::function<std::int64_t()> clock = {});
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // listen, then ask the browser to open origin + path; false (and everything released)
  // when either fails.
  bool start(const value::Value& config, bool hebrew);
  // The listener, the page and the worker.
  bool listen(const value::Value& config, bool hebrew);
  // Stops the worker and the listener; returns once the worker has ended.
  void cancel();

  // Whether the worker is still serving (false before listen and once it has ended).
  bool running() const;
  // Joins the ended worker and gives its result: the refresh token, or "".
  std::string collect();

  const std::string& origin() const { return origin_; }
  const std::string& path() const { return path_; }
  int port() const { return port_; }

 private:
  bool stopped();
  void respond(int peer, std::string_view code, std::string_view body);
  std::string read_request(int peer);
  std::string serve();
  void close_listener();

  std::string page_file_;
  UrlOpener opener_;
  std::function<std::int64_t()> clock_;
  int listener_ = -1;
  int port_ = 0;
  std::string origin_, path_, html_;
  std::future<std::string> worker_;
  std::mutex mutex_;
  bool cancelled_ = false;  // guarded by mutex_
  bool delivered_ = false;  // the worker's alone
};

}  // namespace online
