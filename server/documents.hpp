// Firestore REST v1 over the store: commit, batchGet, runQuery and a document GET, with the
// access rules of the game's three collections.
//
// Rules: a signed-in user may write only requests/{own uid} (the request fields, payload at
// most 4 KiB, updatedAt set by the database), read only seats/{own uid} and the leaderboard;
// everything else is refused with 403. The admin (the match server) may do anything.
#pragma once

#include <string>

#include "server/store.hpp"

namespace server {

struct Caller {
  enum Kind { anonymous, user, admin };
  Kind kind = anonymous;
  std::string uid;
};

inline constexpr std::size_t MAX_PAYLOAD = 4096;
inline constexpr std::size_t MAX_WRITES = 500;

class Documents {
 public:
  Documents(Store& store, std::string project) : store_(store), project_(std::move(project)) {}

  Reply commit(const Caller& who, const json& body);
  Reply batch_get(const Caller& who, const json& body);
  // `parent` is the path after "/v1/" and before ":runQuery".
  Reply run_query(const Caller& who, const std::string& parent, const json& body);
  // `name` is the full document name after "/v1/".
  Reply get(const Caller& who, const std::string& name);

  const std::string& project() const { return project_; }

  // The output form of a stored document.
  json document_json(const Doc& d) const;

 private:
  Store& store_;
  std::string project_;
};

}  // namespace server
