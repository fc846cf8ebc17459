// Accounts and tokens: the Identity Toolkit and Secure Token calls the game and the Firebase
// JS SDK make, over the store's account tables.
//
// ID tokens are JWTs with Firebase's claims, signed HS256 with a key kept in the data folder.
// Refresh tokens are 32 random bytes; only their SHA-256 is stored. A Google account here
// is a test identity: signInWithIdp takes the unsigned id_token that the JS SDK sends for
// GoogleAuthProvider.credential(<JSON text>) and does not check it with Google.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "server/store.hpp"

namespace server {

// What a valid ID token says.
struct Claims {
  std::string uid;
  std::string provider;  // firebase.sign_in_provider
  std::int64_t iat = 0, exp = 0;
};

enum class TokenCheck { ok, malformed, expired };

// Reads the secret in file `path` (created with 32 random bytes, mode 0600, when missing).
bool load_secret(const std::string& path, std::string* secret, std::string* why);

class Auth {
 public:
  Auth(Store& store, std::string project, std::string key, std::int64_t lifetime_s = 3600)
      : store_(store), project_(std::move(project)), key_(std::move(key)), lifetime_(lifetime_s) {}

  std::string issue(const Account& a, std::int64_t now_s) const;
  TokenCheck verify(const std::string& token, Claims* out, std::int64_t now_s) const;

  Reply sign_up(const json& body);
  Reply lookup(const json& body);
  Reply sign_in_with_idp(const json& body);
  // The refresh grant, from a form or a JSON body already taken apart into pairs.
  Reply refresh(const std::map<std::string, std::string>& form);

  std::int64_t lifetime() const { return lifetime_; }
  const std::string& project() const { return project_; }

 private:
  // Issues an ID token and a new refresh token for a; false when the store failed.
  bool tokens(Txn& t, const Account& a, std::string* id_token, std::string* refresh);

  Store& store_;
  std::string project_;
  std::string key_;
  std::int64_t lifetime_;
};

}  // namespace server
