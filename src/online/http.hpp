// HTTPS exchanges for the online client, driven from the frame loop: start() queues one
// request and returns at once; step(), called every frame, moves every exchange on and calls
// the completion of each that has ended. No thread per request, and the transport keeps one
// pool of kept-alive connections for all of them.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "value/value.hpp"

namespace online {

// status: the HTTP status, 0 when no usable response came (none, a redirect, a body over the
// limit, a refused address). data: the body parsed as JSON, null when it is not JSON, and an
// empty map when no response came.
struct HttpResult {
  int status = 0;
  value::Value data = value::Value::map();
};

struct HttpRequest {
  std::string url;
  std::optional<std::string> body;  // POST when present, else GET
  std::string content_type;         // with a body
  std::string bearer;               // "" = no Authorization header
};

class Transport {
 public:
  using Done = std::function<void(HttpResult)>;
  virtual ~Transport() = default;
  // Never calls done before returning; a request that cannot start completes on the next step.
  virtual void start(HttpRequest request, Done done) = 0;
  virtual void step() = 0;
  // Exchanges started and not yet completed.
  virtual std::size_t active() const = 0;
};

// The limits every exchange has.
inline constexpr long HTTP_TIMEOUT_MS = 10000;
inline constexpr std::size_t HTTP_BODY_LIMIT = 512 * 1024;

// libcurl's multi interface. Certificates are always verified; plain http:// goes only to
// loopback hosts and the given local-network hosts; redirects are never followed.
// timeout_ms is HTTP_TIMEOUT_MS but for tests.
std::unique_ptr<Transport> curl_transport(std::vector<std::string> local_hosts,
                                          long timeout_ms = HTTP_TIMEOUT_MS);

// The body text of an HttpResult: JSON when it parses, else null.
value::Value parse_body(const std::string& body);

}  // namespace online
