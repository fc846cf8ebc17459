/*
 * Takes HTTP requests for accounts, tokens and documents, passes them to the services behind them
 * and sends each Reply back as JSON. install registers the httplib handlers, whose route reduces a
 * request to plain strings for handle. That picks the kind of call from the path, checks the API
 * key, applies a rate limit and, for documents, settles who is calling before anything is read or
 * written. accounts, token and firestore then parse the body and call auth_ or docs_. The rate
 * limiters keep state between requests, so their buckets are guarded by a mutex.
 */
#include "server/http.hpp"

#include <httplib.h>

#include <cstdio>

namespace server {

// A token bucket per key: it starts full with burst_ tokens, refills at rate_ per second and pays
// one token per allowed call. With burst 10 and rate 2, ten calls pass at once and another passes
// half a second later.
bool RateLimiter::allow(const std::string& key) {
  auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(m_);
  // At most once a minute, buckets idle for over a minute are dropped, so the map does not grow
  // with every key ever seen. A dropped key starts again with a full bucket.
  if (now - swept_ > std::chrono::seconds(60)) {
    for (auto it = buckets_.begin(); it != buckets_.end();)
      it = now - it->second.at > std::chrono::seconds(60) ? buckets_.erase(it) : std::next(it);
    swept_ = now;
  }
  auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, now});
  Bucket& b = it->second;
  if (!fresh) {
    double dt = std::chrono::duration<double>(now - b.at).count();
    b.tokens = std::min(burst_, b.tokens + dt * rate_);
    b.at = now;
  }
  // A refused call costs nothing, and the fraction already refilled stays in the bucket.
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

namespace {

const std::string AUTH_PREFIX = "/identitytoolkit.googleapis.com";
const std::string TOKEN_PREFIX = "/securetoken.googleapis.com";

bool starts_with(const std::string& s, const std::string& p) {
  return s.compare(0, p.size(), p) == 0;
}
bool ends_with(const std::string& s, const std::string& p) {
  // The size test comes first because the subtraction would wrap around for a string shorter than
  // the suffix.
  return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

Reply not_found(const std::string& path) {
  return store_error(404, "The requested URL " + path + " was not found on this server.");
}

}  // namespace

Reply Service::accounts(const std::string& op, const std::string& body) {
  json j;
  if (!parse_json(body, &j))
    return auth_error(400, "INVALID_ARGUMENT : Invalid JSON payload received.");
  if (op == "signUp") return auth_.sign_up(j);
  if (op == "lookup") return auth_.lookup(j);
  if (op == "signInWithIdp") return auth_.sign_in_with_idp(j);
  return auth_error(404, "Not found: accounts:" + op);
}

Reply Service::token(const std::string& content_type, const std::string& body) {
  std::map<std::string, std::string> form;
  std::size_t i = body.find_first_not_of(" \t\r\n");
  // A body that starts with a brace is read as JSON even when the content type says otherwise.
  bool as_json =
      content_type.find("json") != std::string::npos || (i != std::string::npos && body[i] == '{');
  if (as_json) {
    json j;
    if (!parse_json(body, &j) || !j.is_object())
      return auth_error(400, "INVALID_ARGUMENT : Invalid JSON payload received.");
    for (auto it = j.begin(); it != j.end(); ++it) {
      // Only string members are accepted, so that JSON and form bodies give refresh the same kind
      // of map.
      if (!it.value().is_string())
        return auth_error(400, "INVALID_ARGUMENT : Invalid value at '" + it.key() + "'");
      form[it.key()] = it.value().get<std::string>();
    }
  } else if (!parse_form(body, &form)) {
    return auth_error(400, "INVALID_ARGUMENT : Invalid form body.");
  }
  return auth_.refresh(form);
}

Reply Service::firestore(const std::string& method, const std::string& rest, const Caller& who,
                         const std::string& body) {
  const std::string root = database_root(docs_.project());
  if (method == "GET") return docs_.get(who, rest);
  json j;
  std::string why;
  // Settled before the body is parsed, because a parse error must already have the shape the
  // call's client expects.
  bool stream = ends_with(rest, ":batchGet") || ends_with(rest, ":runQuery");
  if (!parse_json(body, &j, &why))
    return store_error(400, "Invalid JSON payload received. " + why, stream);
  if (rest == root + ":commit") return docs_.commit(who, j);
  if (rest == root + ":batchGet") return docs_.batch_get(who, j);
  // The 9 is the length of :runQuery; what remains is the parent, which run_query compares with
  // the database root.
  if (ends_with(rest, ":runQuery")) return docs_.run_query(who, rest.substr(0, rest.size() - 9), j);
  return not_found("/v1/" + rest);
}

Reply Service::handle(const std::string& method, const std::string& path, const std::string& key,
                      bool has_key, const std::string& bearer, const std::string& content_type,
                      const std::string& body, const std::string& address) {
  std::string p = path;
  bool prefixed_auth = starts_with(p, AUTH_PREFIX + "/"),
       prefixed_token = starts_with(p, TOKEN_PREFIX + "/");
  if (prefixed_auth) p = p.substr(AUTH_PREFIX.size());
  if (prefixed_token) p = p.substr(TOKEN_PREFIX.size());
  // A path with one service's prefix cannot reach the other's calls: /v1/token under AUTH_PREFIX
  // is not found.
  bool is_accounts = starts_with(p, "/v1/accounts:") && !prefixed_token;
  bool is_token = p == "/v1/token" && !prefixed_auth;
  bool is_docs = starts_with(p, "/v1/projects/") && !prefixed_auth && !prefixed_token;
  if ((is_accounts || is_token) && !opt_.accounts) return not_found(path);
  if (is_docs && !opt_.documents) return not_found(path);
  if (!is_accounts && !is_token && !is_docs) return not_found(path);
  if ((is_accounts || is_token) && method != "POST") return not_found(path);

  // The key is required on the account calls and checked wherever it is sent.
  if ((is_accounts || is_token) && (!has_key || key.empty()))
    return auth_error(403, "The request is missing a valid API key.");
  if (has_key && !same_secret(key, opt_.api_key)) {
    Reply r = auth_error(400, "API key not valid. Please pass a valid API key.");
    r.body["error"]["status"] = "INVALID_ARGUMENT";
    return r;
  }

  if (is_accounts || is_token) {
    // Account and token calls are charged to the address, before their bodies are parsed.
    if (!addresses_.allow("a:" + address)) return auth_error(429, "TOO_MANY_ATTEMPTS_TRY_LATER");
    if (is_token) return token(content_type, body);
    // The 13 is the length of /v1/accounts: so for /v1/accounts:signUp the operation is signUp.
    return accounts(p.substr(13), body);
  }

  bool stream = ends_with(p, ":batchGet") || ends_with(p, ":runQuery");
  Caller who;
  if (!bearer.empty()) {
    // With no admin token configured, no bearer gives the admin role.
    if (!opt_.admin_token.empty() && same_secret(bearer, opt_.admin_token)) {
      who.kind = Caller::admin;
    } else {
      Claims c;
      // verify takes the time in seconds. A token that fails is refused outright and does not fall
      // back to an anonymous caller.
      if (auth_.verify(bearer, &c, now_us() / 1000000) != TokenCheck::ok)
        return store_error(401,
                           "Request had invalid authentication credentials. Expected OAuth 2 "
                           "access token, login cookie or other valid authentication credential.",
                           stream);
      who.kind = Caller::user;
      who.uid = c.uid;
    }
  }
  // The admin is not limited. A user has one budget across all addresses, and other callers share
  // that of their address. The u: and a: prefixes keep a uid from meeting an address in the same
  // bucket.
  if (who.kind != Caller::admin &&
      !users_.allow(who.kind == Caller::user ? "u:" + who.uid : "a:" + address))
    return store_error(429, "Quota exceeded: too many requests from this user.", stream);
  if (method != "GET" && method != "POST") return not_found(path);
  // Drops the leading /v1/, which is_docs has already found there.
  return firestore(method, p.substr(4), who, body);
}

void Service::install(httplib::Server& s) {
  s.set_payload_max_length(MAX_BODY);
  auto cors = [](const httplib::Request& req, httplib::Response& res) {
    std::string origin = req.get_header_value("Origin");
    res.set_header("Access-Control-Allow-Origin", origin.empty() ? "*" : origin);
    res.set_header("Vary", "Origin, Access-Control-Request-Headers");
  };
  // Answers CORS preflights before routing, since no route is registered for OPTIONS. Other
  // methods pass on to the routes.
  s.set_pre_routing_handler([cors](const httplib::Request& req, httplib::Response& res) {
    if (req.method != "OPTIONS") return httplib::Server::HandlerResponse::Unhandled;
    cors(req, res);
    res.set_header("Access-Control-Allow-Methods", "GET,HEAD,PUT,PATCH,POST,DELETE");
    std::string asked = req.get_header_value("Access-Control-Request-Headers");
    if (!asked.empty()) res.set_header("Access-Control-Allow-Headers", asked);
    if (req.get_header_value("Access-Control-Request-Private-Network") == "true")
      res.set_header("Access-Control-Allow-Private-Network", "true");
    res.set_header("Access-Control-Max-Age", "600");
    res.status = 204;
    return httplib::Server::HandlerResponse::Handled;
  });
  auto send = [cors](const httplib::Request& req, httplib::Response& res, const Reply& r) {
    cors(req, res);
    res.status = r.status;
    res.set_content(dump(r.body), "application/json; charset=UTF-8");
  };
  auto route = [this, send](const httplib::Request& req, httplib::Response& res) {
    auto t0 = std::chrono::steady_clock::now();
    std::string bearer;
    std::string authz = req.get_header_value("Authorization");
    if (authz.size() > 7 &&
        (authz.compare(0, 7, "Bearer ") == 0 || authz.compare(0, 7, "bearer ") == 0))
      bearer = authz.substr(7);
    bool has_key = req.has_param("key");
    // The query parameter wins over the header, even when it is empty.
    std::string key = has_key ? req.get_param_value("key") : req.get_header_value("X-Goog-Api-Key");
    if (!has_key && req.has_header("X-Goog-Api-Key")) has_key = true;
    Reply r = handle(req.method, req.path, key, has_key, bearer,
                     req.get_header_value("Content-Type"), req.body, req.remote_addr);
    send(req, res, r);
    if (opt_.verbose) {
      double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      // The path only: the query holds the API key, headers and bodies hold tokens.
      std::fprintf(stderr, "%s %s %d %.2fms\n", req.method.c_str(), req.path.c_str(), r.status, ms);
    }
  };
  // Methods that handle does not serve are routed too, so they get its JSON answer with the CORS
  // headers.
  s.Get(".*", route);
  s.Post(".*", route);
  s.Put(".*", route);
  s.Patch(".*", route);
  s.Delete(".*", route);
  // httplib calls this for error statuses, including those set by route. Replies that already have
  // a body are left alone; the rest, such as a body over the limit, get one here.
  s.set_error_handler(httplib::Server::HandlerWithResponse(
      [send](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        Reply r = res.status == 413
                      ? store_error(413, "Request payload size exceeds the limit: 65536 bytes.")
                      : store_error(res.status, "The request could not be handled.");
        send(req, res, r);
        return httplib::Server::HandlerResponse::Handled;
      }));
  // The client learns only that the call failed; the exception's text is not passed on.
  s.set_exception_handler(
      [send](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
        send(req, res, store_error(500, "Internal error."));
      });
}

}  // namespace server
