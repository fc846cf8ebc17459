// Shared helpers of the online tests: a transport whose exchanges the test answers by hand,
// a clock the test moves, and a config for a local server.
#pragma once

#include <gtest/gtest.h>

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
  return online::parse_config(R"({"projectId":"demo-vantrel","apiKey":"k","identityToolkitUrl":")" +
                              base + R"(","secureTokenUrl":")" + base + R"(","firestoreUrl":")" +
                              base + R"("})");
}

}  // namespace online_test
