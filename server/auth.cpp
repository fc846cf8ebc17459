/*
 * Creates accounts, signs and checks their ID tokens, and answers the sign-up, lookup, provider
 * sign-in and refresh calls. Both sign-in calls check the body first, then in one store write put
 * the account, mirror its provider, record a new refresh token and issue an ID token. issue and
 * verify share key_ and project_, so a change to either makes ID tokens already handed out
 * malformed, while refresh tokens, found by a plain hash, still work.
 */
#include "server/auth.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

namespace server {

// Makes a new secret only when the file cannot be opened for reading. *secret is written only on
// success, and why may be null. A file that is too short is refused, not replaced.
bool load_secret(const std::string& path, std::string* secret, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (in) {
    std::stringstream ss;
    ss << in.rdbuf();
    std::string s = ss.str();
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    if (s.size() < 32) {
      if (why) *why = path + " is too short to be a secret";
      return false;
    }
    *secret = s;
    return true;
  }
  std::string bytes = random_bytes(32);
  if (bytes.empty()) {
    if (why) *why = "no random source";
    return false;
  }
  // 32 bytes become at least 43 base64url characters, so the file passes the length check above at
  // the next start. This text, not the raw bytes, is the key.
  std::string text = base64url(bytes);
  // Owner-only from the start: the file is never readable by anyone else, even briefly.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  // O_EXCL makes the open fail when the path exists, so a file that is there but unreadable, or
  // was just made by another process, is not overwritten.
  if (fd < 0) {
    if (why) *why = "cannot create " + path;
    return false;
  }
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
            ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) {
    if (why) *why = "cannot write " + path;
    return false;
  }
  *secret = text;
  return true;
}

namespace {

std::string new_uid() {
  static const char* A = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  while (out.size() < 28) {
    std::string b = random_bytes(32);
    if (b.empty()) return {};
    // Bytes 0 to 247 hit each of the 62 characters four times. Bytes 248 to 255 would give the
    // first eight a fifth chance, so they are dropped, and the outer loop draws again if fewer
    // than 28 characters remain.
    for (unsigned char c : b)
      if (c < 248 && out.size() < 28) out += A[c % 62];  // 248 = 4 * 62: no bias
  }
  return out;
}

std::int64_t now_ms() { return now_us() / 1000; }

json user_record(const Account& a) {
  json u = {{"localId", a.uid},
            {"lastLoginAt", std::to_string(a.last_login_ms)},
            {"createdAt", std::to_string(a.created_ms)}};
  if (a.provider == "google.com") {
    if (!a.name.empty()) u["displayName"] = a.name;
    if (!a.email.empty()) u["email"] = a.email;
    u["emailVerified"] = a.verified;
    json p = {{"providerId", "google.com"}, {"rawId", a.sub}, {"federatedId", a.sub}};
    if (!a.name.empty()) p["displayName"] = a.name;
    if (!a.email.empty()) p["email"] = a.email;
    u["providerUserInfo"] = json::array({p});
  }
  if (a.disabled) u["disabled"] = true;
  std::string t = format_time(now_us());
  // The time of this call, not a stored one. In a stamp of the form YYYY-MM-DDThh:mm:ss.ffffff the
  // first 23 characters end after the third fraction digit, which leaves milliseconds.
  u["lastRefreshAt"] = t.substr(0, 23) + "Z";
  return u;
}

// Unknown members are refused, as Google's API does for its typed requests.
bool only_known(const json& body, const std::set<std::string>& known, Reply* err) {
  if (!body.is_object()) {
    *err = auth_error(400, "INVALID_ARGUMENT : Invalid JSON payload received.");
    return false;
  }
  for (auto it = body.begin(); it != body.end(); ++it)
    if (!known.count(it.key())) {
      *err = auth_error(400, "INVALID_ARGUMENT : Invalid JSON payload received. Unknown name \"" +
                                 it.key() + "\": Cannot find field.");
      return false;
    }
  return true;
}

Reply storage_failure() { return auth_error(503, "The service is currently unavailable."); }

}  // namespace

std::string Auth::issue(const Account& a, std::int64_t now_s) const {
  // kid is a label that changes with the key without showing it; verify does not read it.
  json header = {{"alg", "HS256"}, {"kid", hex(sha256(key_)).substr(0, 16)}, {"typ", "JWT"}};
  bool google = a.provider == "google.com";
  json identities = json::object();
  if (google) {
    if (!a.email.empty()) identities["email"] = json::array({a.email});
    identities["google.com"] = json::array({a.sub});
  }
  json claims = json::object();
  if (google) {
    if (!a.name.empty()) claims["name"] = a.name;
    if (!a.email.empty()) {
      claims["email"] = a.email;
      claims["email_verified"] = a.verified;
    }
  } else {
    claims["provider_id"] = "anonymous";
  }
  // Taken from the last sign-in, not from now_s, so a refreshed token keeps its old auth_time
  // while iat and exp move on. Milliseconds are cut to seconds: 5999 becomes 5.
  claims["auth_time"] = a.last_login_ms / 1000;
  claims["user_id"] = a.uid;
  claims["firebase"] = {{"identities", identities},
                        {"sign_in_provider", google ? "google.com" : "anonymous"}};
  claims["iat"] = now_s;
  claims["exp"] = now_s + lifetime_;
  claims["aud"] = project_;
  claims["iss"] = "https://securetoken.google.com/" + project_;
  claims["sub"] = a.uid;
  // The signature covers the encoded text with its dot, so verify can check the characters it
  // received without serialising any JSON again.
  std::string head = base64url(dump(header)) + "." + base64url(dump(claims));
  return head + "." + base64url(hmac_sha256(key_, head));
}

// Works from the token alone, so whether the account still exists or is disabled is for the caller
// to look up. out is left untouched on malformed but is filled for both ok and expired.
TokenCheck Auth::verify(const std::string& token, Claims* out, std::int64_t now_s) const {
  if (token.size() > 4096) return TokenCheck::malformed;
  // Exactly two dots are allowed. In "h.p.s" a is 1 and b is 3, so the signed text is "h.p" and
  // the payload is "p". Without a first dot, b becomes npos too and the next test refuses the
  // token.
  auto a = token.find('.');
  auto b = a == std::string::npos ? a : token.find('.', a + 1);
  if (b == std::string::npos || token.find('.', b + 1) != std::string::npos)
    return TokenCheck::malformed;
  std::string sig;
  // Checked before anything else is decoded, so the JSON parser below sees only text that was
  // signed with key_.
  if (!base64url_decode(token.substr(b + 1), &sig) ||
      !same_secret(sig, hmac_sha256(key_, token.substr(0, b))))
    return TokenCheck::malformed;
  std::string header_text, payload_text;
  json header, payload;
  if (!base64url_decode(token.substr(0, a), &header_text) ||
      !base64url_decode(token.substr(a + 1, b - a - 1), &payload_text) ||
      !parse_json(header_text, &header) || !parse_json(payload_text, &payload) ||
      !header.is_object() || header.value("alg", "") != "HS256" || !payload.is_object())
    return TokenCheck::malformed;
  const json* sub = payload.contains("sub") ? &payload["sub"] : nullptr;
  // payload is not const, so indexing a missing exp or iat adds a null, which is no integer and is
  // refused like a wrong type.
  if (!sub || !sub->is_string() || sub->get_ref<const std::string&>().empty() ||
      !payload["exp"].is_number_integer() || !payload["iat"].is_number_integer() ||
      payload.value("aud", "") != project_ ||
      payload.value("iss", "") != "https://securetoken.google.com/" + project_)
    return TokenCheck::malformed;
  out->uid = sub->get<std::string>();
  out->iat = payload["iat"].get<std::int64_t>();
  out->exp = payload["exp"].get<std::int64_t>();
  // The conditional yields a value, so fb refers to a temporary copy that lives until the function
  // ends. A missing firebase claim gives an empty provider, not a malformed token.
  const json& fb = payload.contains("firebase") ? payload["firebase"] : json();
  out->provider = fb.is_object() ? fb.value("sign_in_provider", "") : "";
  // The second exp itself is already too late: issued at 1000 with a lifetime of 3600, a token is
  // good at 4599 and expired at 4600.
  if (now_s >= out->exp) return TokenCheck::expired;
  return TokenCheck::ok;
}

// Runs inside the caller's write, after the account was put, so account, mirror and refresh token
// belong to one transaction. The output strings may be filled even when the result is false, so
// use them only after the whole write has succeeded.
bool Auth::tokens(Txn& t, const Account& a, std::string* id_token, std::string* refresh) {
  // The match server reads the provider from here (a collection no client may read): a
  // ranked match depends on the server's own record, never on what a request claims.
  Doc mirror;
  mirror.collection = "accounts";
  mirror.id = a.uid;
  mirror.fields = {{"provider", {{"stringValue", a.provider}}}};
  auto old = t.get("accounts", a.uid);
  mirror.create_us = old ? old->create_us : t.time();
  mirror.update_us = t.time();
  t.put(mirror);
  std::string bytes = random_bytes(32);
  if (bytes.empty()) return false;
  *refresh = base64url(bytes);
  // The key must be the same hex digest that refresh computes from the client's token, or no
  // refresh token would be found again.
  t.put_refresh(hex(sha256(*refresh)), a.uid);
  *id_token = issue(a, now_us() / 1000000);
  return !t.failed();
}

// tenantId is accepted but not used, and returnSecureToken is checked for its type only: tokens
// are issued whatever its value.
Reply Auth::sign_up(const json& body) {
  Reply err;
  if (!only_known(body, {"returnSecureToken", "tenantId"}, &err)) return err;
  if (body.contains("returnSecureToken") && !body["returnSecureToken"].is_boolean())
    return auth_error(400, "INVALID_ARGUMENT : Invalid value at 'return_secure_token'");
  Account a;
  a.uid = new_uid();
  // The id is drawn before the write, so a failing random source ends the call with the store
  // untouched.
  if (a.uid.empty()) return storage_failure();
  a.created_ms = a.last_login_ms = now_ms();
  std::string id_token, refresh;
  bool ok = store_.write([&](Txn& t) {
    t.put_account(a);
    return tokens(t, a, &id_token, &refresh);
  });
  if (!ok) return storage_failure();
  return {200,
          {{"kind", "identitytoolkit#SignupNewUserResponse"},
           {"localId", a.uid},
           {"idToken", id_token},
           {"refreshToken", refresh},
           {"expiresIn", std::to_string(lifetime_)}}};
}

Reply Auth::lookup(const json& body) {
  if (!body.is_object())
    return auth_error(400, "INVALID_ARGUMENT : Invalid JSON payload received.");
  const json* t = body.contains("idToken") ? &body["idToken"] : nullptr;
  if (!t || !t->is_string() || t->get_ref<const std::string&>().empty())
    return auth_error(400, "MISSING_ID_TOKEN");
  Claims c;
  switch (verify(t->get<std::string>(), &c, now_us() / 1000000)) {
    case TokenCheck::malformed:
      return auth_error(400, "INVALID_ID_TOKEN");
    case TokenCheck::expired:
      return auth_error(400, "TOKEN_EXPIRED");
    case TokenCheck::ok:
      break;
  }
  // A token can outlive changes to its account, so the account is read again and the answer shows
  // its present state.
  auto a = store_.account(c.uid);
  if (!a) return auth_error(400, "USER_NOT_FOUND");
  if (a->disabled) return auth_error(400, "USER_DISABLED");
  return {200,
          {{"kind", "identitytoolkit#GetAccountInfoResponse"},
           {"users", json::array({user_record(*a)})}}};
}

namespace {

// The query and fragment pairs of requestUri, then postBody's pairs over them.
bool idp_pairs(const std::string& uri, const std::string& post,
               std::map<std::string, std::string>* out) {
  // When a key occurs in several places, the fragment wins over postBody and postBody over the
  // query, because later pairs overwrite earlier ones. out is set only when all parts parse.
  std::map<std::string, std::string> pairs, more;
  auto q = uri.find('?');
  auto h = uri.find('#');
  if (q != std::string::npos) {
    // The length stops the query before the fragment: in "x?a=1#b=2" q is 1 and h is 5, so 3
    // characters from index 2 give "a=1".
    if (!parse_form(uri.substr(q + 1, h == std::string::npos ? std::string::npos : h - q - 1),
                    &more))
      return false;
    pairs = more;
  }
  if (!parse_form(post, &more)) return false;
  for (auto& [k, v] : more) pairs[k] = v;
  if (h != std::string::npos) {
    if (!parse_form(uri.substr(h + 1), &more)) return false;
    for (auto& [k, v] : more) pairs[k] = v;
  }
  *out = std::move(pairs);
  return true;
}

}  // namespace

// Nothing is written until the body, form pairs, provider and claims have passed. The sub claim
// then finds the account or leads to a new one.
Reply Auth::sign_in_with_idp(const json& body) {
  Reply err;
  if (!only_known(body,
                  {"requestUri", "postBody", "returnSecureToken", "returnIdpCredential",
                   "sessionId", "tenantId", "pendingToken", "autoCreate", "idToken"},
                  &err))
    return err;
  // These type checks let body.value below ask for strings without throwing on another type.
  for (const char* k :
       {"requestUri", "postBody", "sessionId", "tenantId", "pendingToken", "idToken"})
    if (body.contains(k) && !body[k].is_string())
      return auth_error(400, std::string("INVALID_ARGUMENT : Invalid value at '") + k + "'");
  for (const char* k : {"returnSecureToken", "returnIdpCredential", "autoCreate"})
    if (body.contains(k) && !body[k].is_boolean())
      return auth_error(400, std::string("INVALID_ARGUMENT : Invalid value at '") + k + "'");
  std::string uri = body.value("requestUri", "");
  if (uri.empty()) return auth_error(400, "MISSING_REQUEST_URI");
  std::map<std::string, std::string> pairs;
  if (!idp_pairs(uri, body.value("postBody", ""), &pairs))
    return auth_error(400, "INVALID_IDP_RESPONSE : Unable to parse the credential.");
  auto provider = pairs.find("providerId");
  if (provider == pairs.end() || provider->second.empty())
    return auth_error(400, "INVALID_CREDENTIAL_OR_PROVIDER_ID : Invalid IdP response/credential");
  if (provider->second != "google.com") return auth_error(400, "OPERATION_NOT_ALLOWED");
  auto idt = pairs.find("id_token");
  if (idt == pairs.end() || idt->second.empty())
    return auth_error(400, "INVALID_IDP_RESPONSE : only sign-in with an id_token is supported");
  // A strict JSON object text, or a JWT whose payload is read without checking a signature:
  // Google cannot be reached from here, so every Google account is a test identity.
  json claims;
  // A leading brace means JSON. Anything else is taken as a JWT, whose decoded middle part
  // replaces text: "p" in "h.p.s".
  std::string text = idt->second;
  if (!text.empty() && text[0] != '{') {
    auto a = text.find('.');
    auto b = a == std::string::npos ? a : text.find('.', a + 1);
    std::string payload;
    if (b == std::string::npos || !base64url_decode(text.substr(a + 1, b - a - 1), &payload))
      return auth_error(400, "INVALID_IDP_RESPONSE : Unable to parse id_token");
    text = payload;
  }
  if (!parse_json(text, &claims) || !claims.is_object())
    return auth_error(400, "INVALID_IDP_RESPONSE : Unable to parse id_token");
  const json* sub = claims.contains("sub") ? &claims["sub"] : nullptr;
  if (!sub || !sub->is_string() || sub->get_ref<const std::string&>().empty() ||
      sub->get_ref<const std::string&>().size() > 128 ||
      !valid_segment(sub->get_ref<const std::string&>()))
    return auth_error(400, "INVALID_IDP_RESPONSE : id_token lacks a valid sub");
  // A claim that is missing, not a string or longer than 256 bytes becomes an empty string, and
  // the sign-in goes on without it.
  auto text_claim = [&](const char* k) {
    return claims.contains(k) && claims[k].is_string() && claims[k].get<std::string>().size() <= 256
               ? claims[k].get<std::string>()
               : std::string();
  };
  Account fresh;
  fresh.provider = "google.com";
  fresh.sub = sub->get<std::string>();
  fresh.name = text_claim("name");
  fresh.email = text_claim("email");
  // Only a JSON true counts; the string "true" gives false.
  fresh.verified = claims.contains("email_verified") && claims["email_verified"].is_boolean() &&
                   claims["email_verified"].get<bool>();
  Account a;
  bool created = false, disabled = false;
  std::string id_token, refresh;
  bool ok = store_.write([&](Txn& t) {
    auto existing = t.account_by_sub(fresh.sub);
    if (existing) {
      a = *existing;
      // A disabled account and a store failure both make the lambda return false. The flag tells
      // them apart, which is why it is tested before ok.
      if (a.disabled) {
        disabled = true;
        return false;
      }
      // The profile follows the latest sign-in.
      a.name = fresh.name;
      a.email = fresh.email;
      a.verified = fresh.verified;
    } else {
      a = fresh;
      a.uid = new_uid();
      a.created_ms = now_ms();
      created = true;
    }
    // Must be set before the put and before tokens, because issue turns it into auth_time.
    a.last_login_ms = now_ms();
    t.put_account(a);
    return tokens(t, a, &id_token, &refresh);
  });
  if (disabled) return auth_error(400, "USER_DISABLED");
  if (!ok) return storage_failure();
  json r = {{"kind", "identitytoolkit#VerifyAssertionResponse"},
            {"context", ""},
            {"providerId", "google.com"},
            {"federatedId", "https://accounts.google.com/" + a.sub},
            {"oauthIdToken", idt->second},
            {"localId", a.uid},
            {"idToken", id_token},
            {"refreshToken", refresh},
            {"expiresIn", std::to_string(lifetime_)}};
  if (!a.name.empty()) {
    r["displayName"] = a.name;
    r["fullName"] = a.name;
  }
  if (!a.email.empty()) r["email"] = a.email;
  r["emailVerified"] = a.verified;
  if (created) r["isNewUser"] = true;
  return {200, r};
}

// The client gets the same refresh token back with a new ID token. Nothing is written, so
// last_login_ms, and with it auth_time, stays as it was.
Reply Auth::refresh(const std::map<std::string, std::string>& form) {
  auto g = form.find("grant_type");
  if (g == form.end() || g->second.empty()) return auth_error(400, "MISSING_GRANT_TYPE");
  if (g->second != "refresh_token") return auth_error(400, "INVALID_GRANT_TYPE");
  auto r = form.find("refresh_token");
  if (r == form.end() || r->second.empty()) return auth_error(400, "MISSING_REFRESH_TOKEN");
  // Tokens made by this class are far shorter than 512, so a longer one cannot match and is
  // refused before hashing.
  if (r->second.size() > 512) return auth_error(400, "INVALID_REFRESH_TOKEN");
  auto owner = store_.refresh_owner(hex(sha256(r->second)));
  if (!owner) return auth_error(400, "INVALID_REFRESH_TOKEN");
  auto a = store_.account(*owner);
  if (!a) return auth_error(400, "USER_NOT_FOUND");
  if (a->disabled) return auth_error(400, "USER_DISABLED");
  std::string id_token = issue(*a, now_us() / 1000000);
  return {200,
          {{"id_token", id_token},
           {"access_token", id_token},
           {"expires_in", std::to_string(lifetime_)},
           {"refresh_token", r->second},
           {"token_type", "Bearer"},
           {"user_id", a->uid},
           {"project_id", "12345"}}};
}

}  // namespace server
