// The HTTP face of the service: routes (bare and emulator-prefixed paths), the API key, the
// bearer token, CORS, the per-user rate, JSON error bodies and the request log.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/auth.hpp"
#include "server/documents.hpp"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace server {

struct ServiceOptions {
  std::string api_key = "vantrel-local-key";
  std::string admin_token;  // the match server's credential; never handed to a client
  bool verbose = false;
  double rate = 20;       // requests per second per user (per address before sign-in)
  double burst = 60;      // requests a user may send at once
  bool accounts = true;   // serve the account calls
  bool documents = true;  // serve the document calls
};

// Token buckets by key; keys unused for a minute are dropped.
class RateLimiter {
 public:
  RateLimiter(double rate, double burst) : rate_(rate), burst_(burst) {}
  bool allow(const std::string& key);

 private:
  struct Bucket {
    double tokens;
    std::chrono::steady_clock::time_point at;
  };
  double rate_, burst_;
  std::mutex m_;
  std::unordered_map<std::string, Bucket> buckets_;
  std::chrono::steady_clock::time_point swept_ = std::chrono::steady_clock::now();
};

class Service {
 public:
  Service(Auth& auth, Documents& docs, ServiceOptions opt)
      : auth_(auth),
        docs_(docs),
        opt_(std::move(opt)),
        users_(opt_.rate, opt_.burst),
        addresses_(opt_.rate * 10, opt_.burst * 20) {}

  // Installs every route and handler on s.
  void install(httplib::Server& s);

  // One request, without HTTP: what the route for (method, path) answers. `key` is the
  // key= query (empty when absent), `bearer` the Authorization header's token.
  Reply handle(const std::string& method, const std::string& path, const std::string& key,
               bool has_key, const std::string& bearer, const std::string& content_type,
               const std::string& body, const std::string& address);

 private:
  Reply accounts(const std::string& op, const std::string& body);
  Reply token(const std::string& content_type, const std::string& body);
  Reply firestore(const std::string& method, const std::string& rest, const Caller& who,
                  const std::string& body);

  Auth& auth_;
  Documents& docs_;
  ServiceOptions opt_;
  RateLimiter users_;
  RateLimiter addresses_;
};

}  // namespace server
