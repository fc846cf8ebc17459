/*
 * Runs HTTP exchanges on one curl multi handle. start() puts a request in live_, keyed by its curl
 * handle, or in refused_ when it cannot begin; step() empties refused_, lets curl work, turns each
 * ended transfer into an HttpResult and only then calls the callbacks. Nothing here locks those
 * lists, so start() and step() belong on one thread.
 */
#include "online/http.hpp"

#include <curl/curl.h>

#include <deque>
#include <map>
#include <mutex>

#include "online/config.hpp"
#include "value/json.hpp"

namespace online {

using value::Value;

Value parse_body(const std::string& body) {
  Value v;
  value::JsonLimits limits;
  limits.max_bytes = HTTP_BODY_LIMIT;
  if (!value::from_json(body, &v, nullptr, limits)) return Value();
  return v;
}

namespace {

// curl keeps raw pointers to this struct and to body, so it lives behind a unique_ptr and must not
// move or die before release() has detached the handle.
struct Exchange {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string body;      // kept alive while curl sends it
  std::string response;  // what came back
  bool too_big = false;
  Transport::Done done;
};

// The body comes in pieces, so the limit applies to the running total: with 500 KiB held, a 16 KiB
// piece is refused whole. Returning less than n makes curl fail the transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* x = static_cast<Exchange*>(user);
  const size_t n = size * count;
  if (x->response.size() + n > HTTP_BODY_LIMIT) {
    x->too_big = true;
    return 0;  // aborts the transfer
  }
  x->response.append(data, n);
  return n;
}

class CurlTransport final : public Transport {
 public:
  CurlTransport(std::vector<std::string> local_hosts, long timeout_ms)
      : local_hosts_(std::move(local_hosts)), timeout_ms_(timeout_ms) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
  }

  // Handles must leave the multi handle before it is cleaned up. Callbacks still waiting are
  // dropped uncalled.
  ~CurlTransport() override {
    for (auto& [easy, x] : live_) release(*x);
    if (multi_) curl_multi_cleanup(multi_);
  }

  void start(HttpRequest request, Done done) override {
    auto x = std::make_unique<Exchange>();
    x->done = std::move(done);
    // The handle is created last, so a refused address never costs one. The refusal is queued
    // because done must not run inside start().
    if (!multi_ || !allowed_url(request.url, local_hosts_) || !(x->easy = curl_easy_init())) {
      refused_.push_back(std::move(x));
      return;
    }
    CURL* e = x->easy;
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeout_ms_);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // This stops a body whose announced length is too large; collect() catches one that announces
    // none.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(HTTP_BODY_LIMIT));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, x.get());
    if (!request.bearer.empty())
      x->headers =
          curl_slist_append(x->headers, ("Authorization: Bearer " + request.bearer).c_str());
    if (request.body) {
      // CURLOPT_POSTFIELDS does not copy, so the body moves to its final place before its address
      // is taken.
      x->body = std::move(*request.body);
      x->headers = curl_slist_append(x->headers, ("Content-Type: " + request.content_type).c_str());
      // No "Expect: 100-continue" round trip for larger bodies.
      x->headers = curl_slist_append(x->headers, "Expect:");
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, x->body.data());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(x->body.size()));
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, x->headers);
    if (curl_multi_add_handle(multi_, e) != CURLM_OK) {
      release(*x);
      refused_.push_back(std::move(x));
      return;
    }
    live_.emplace(e, std::move(x));
  }

  void step() override {
    if (live_.empty() && refused_.empty()) return;
    // Callbacks wait here until both lists are settled, since one may call start() and change
    // them. A request started that way is first driven by the next step.
    std::vector<std::pair<Done, HttpResult>> finished;
    while (!refused_.empty()) {
      finished.emplace_back(std::move(refused_.front()->done), HttpResult{});
      refused_.pop_front();
    }
    if (!live_.empty()) {
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* m = curl_multi_info_read(multi_, &left)) {
        if (m->msg != CURLMSG_DONE) continue;
        auto it = live_.find(m->easy_handle);
        if (it == live_.end()) continue;
        Exchange& x = *it->second;
        HttpResult r;
        // Stays 0 when no response arrived. A 404 passes through with its parsed body, while a 302
        // leaves the default result with status 0.
        long code = 0;
        curl_easy_getinfo(x.easy, CURLINFO_RESPONSE_CODE, &code);
        // A redirect is not followed and counts, like a cut-off body, as no response.
        if (m->data.result == CURLE_OK && !x.too_big && code >= 100 &&
            !(code >= 300 && code < 400)) {
          r.status = static_cast<int>(code);
          r.data = parse_body(x.response);
        }
        finished.emplace_back(std::move(x.done), std::move(r));
        // Removing the handle invalidates m, so its result is read above. x refers into the map
        // entry, so the erase comes last.
        release(x);
        live_.erase(it);
      }
    }
    for (auto& [done, result] : finished)
      if (done) done(std::move(result));
  }

  std::size_t active() const override { return live_.size() + refused_.size(); }

 private:
  // The header list is freed after the handle that uses it. The nulled pointers make a second call
  // harmless.
  void release(Exchange& x) {
    if (x.easy) {
      curl_multi_remove_handle(multi_, x.easy);
      curl_easy_cleanup(x.easy);
      x.easy = nullptr;
    }
    curl_slist_free_all(x.headers);
    x.headers = nullptr;
  }

  std::vector<std::string> local_hosts_;
  long timeout_ms_;
  CURLM* multi_ = nullptr;
  std::map<CURL*, std::unique_ptr<Exchange>> live_;
  std::deque<std::unique_ptr<Exchange>> refused_;
};

}  // namespace

std::unique_ptr<Transport> curl_transport(std::vector<std::string> local_hosts, long timeout_ms) {
  return std::make_unique<CurlTransport>(std::move(local_hosts), timeout_ms);
}

}  // namespace online
