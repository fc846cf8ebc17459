// The match server: reads `requests/{uid}`, decides rooms and matches with the engine, and
// writes `seats/{uid}` and `leaderboard/{uid}`.
//
// Its whole state lives in documents the clients cannot read: `users/{uid}` (the user's room
// and recent tickets), `rooms/{id}` (members, the match record, deadlines), `codes/{code}`
// (live room codes) and `accounts/{uid}` (written by the account service: the provider).
// Each handled request, and each deadline, is one commit guarded by preconditions on every
// document it read, so any number of match servers may run against one database: a commit
// that lost a race fails its precondition and is worked out again from fresh reads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "server/documents.hpp"

namespace server {

// What the match server needs from a document service; the calls and bodies are those of
// Firestore REST, made with admin rights.
class DocsApi {
 public:
  virtual ~DocsApi() = default;
  virtual Reply commit(const json& body) = 0;
  virtual Reply batch_get(const json& body) = 0;
  virtual Reply run_query(const json& body) = 0;
  // Sleeps up to ms, or less when requests may have changed.
  virtual void wait(int ms) = 0;
};

// The documents of this process's own store.
class LocalDocs : public DocsApi {
 public:
  LocalDocs(Store& store, Documents& docs);
  Reply commit(const json& body) override;
  Reply batch_get(const json& body) override;
  Reply run_query(const json& body) override;
  void wait(int ms) override;
  void wake();

 private:
  Documents& docs_;
  std::mutex m_;
  std::condition_variable cv_;
  bool changed_ = true;
};

struct MatchOptions {
  std::string project = "demo-vantrel";
  std::int64_t setup_ms = 60000;
  std::int64_t turn_ms = 30000;
  std::int64_t window_ms = 0;  // 0: the match's own window length
  int idle_ms = 25;            // poll period when nothing wakes the loop
  int workers = 32;            // requests worked out side by side
};

// The public name of a user: "Ace " (Google) or "Guest ", then the first five hexadecimal
// digits of SHA-256(uid), upper case.
std::string alias(const std::string& uid, bool google);

class MatchServer {
 public:
  MatchServer(DocsApi& docs, MatchOptions opt) : docs_(docs), opt_(std::move(opt)) {}
  // Handles requests and deadlines until stop is set (checked whenever the DocsApi's wait
  // ends).
  void run(std::atomic<bool>& stop);

 private:
  bool handle_request(const std::string& uid);
  bool handle_deadline(const std::string& room_id);

  DocsApi& docs_;
  MatchOptions opt_;
};

}  // namespace server
