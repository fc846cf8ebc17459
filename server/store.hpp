// The service's one SQLite file: accounts, refresh-token hashes and documents.
//
// WAL journal, synchronous=FULL: a change is on disk before its request is answered. Every
// change runs inside `write`, all or nothing, on the one writer connection. Changes that
// arrive while a commit is being written to disk go into the next one together (each inside
// a savepoint of its own), so one fsync serves many callers. Reads use pooled connections of
// their own and never wait for a commit.
#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/wire.hpp"

namespace server {

struct Doc {
  std::string collection;
  std::string id;
  json fields = json::object();  // name -> typed value, in stored form
  std::int64_t create_us = 0;
  std::int64_t update_us = 0;
};

struct Account {
  std::string uid;
  std::string provider = "anonymous";  // "anonymous" or "google.com"
  std::string sub;                     // the Google account's id (google.com only)
  std::string name, email;
  bool verified = false;
  std::int64_t created_ms = 0;
  std::int64_t last_login_ms = 0;
  bool disabled = false;
};

// A part of a query that SQLite can check from an index before the exact test in C++:
// `fields.<field>.<type> <op> ?`. Only forms that cannot drop a matching document are made.
struct Prefilter {
  std::string field;  // [A-Za-z_][A-Za-z0-9_]*
  std::string type;   // booleanValue, stringValue or timestampValue
  std::string op;     // =, <, <=, >, >=
  json value;         // bool or string
};

class Store;

// The view of the database inside one write transaction.
class Txn {
 public:
  std::optional<Doc> get(const std::string& collection, const std::string& id);
  // (create, update) times only, without reading the fields.
  std::optional<std::pair<std::int64_t, std::int64_t>> times(const std::string& collection,
                                                             const std::string& id);
  void put(const Doc& d);
  // The fields already in stored text form.
  void put_text(const std::string& collection, const std::string& id, const std::string& fields,
                std::int64_t create_us, std::int64_t update_us);
  void erase(const std::string& collection, const std::string& id);
  // Commit time: strictly above every earlier one, so update times only grow.
  std::int64_t time();

  std::optional<Account> account(const std::string& uid);
  std::optional<Account> account_by_sub(const std::string& sub);
  void put_account(const Account& a);
  void put_refresh(const std::string& hash, const std::string& uid);

  bool failed() const { return failed_; }

 private:
  friend class Store;
  explicit Txn(Store* s) : store_(s) {}
  Store* store_;
  std::int64_t time_ = 0;
  bool failed_ = false;
};

class Store {
 public:
  ~Store();
  // Opens or creates the file; nullptr with a reason when it cannot. `durable` false skips
  // the fsyncs (for the fuzz target, never for the service).
  static std::unique_ptr<Store> open(const std::string& path, std::string* why,
                                     bool durable = true);

  // Runs fn in one transaction. fn returns false to roll back (its own refusal); the result
  // is false then, or when SQLite failed (then *why says so and *storage_error is true).
  bool write(const std::function<bool(Txn&)>& fn, bool* storage_error = nullptr,
             std::string* why = nullptr);

  // Reads outside any write (each one a consistent snapshot of itself).
  std::optional<Doc> get(const std::string& collection, const std::string& id);
  std::vector<Doc> scan(const std::string& collection, const std::vector<Prefilter>& pre);
  std::optional<Account> account(const std::string& uid);
  std::optional<std::string> refresh_owner(const std::string& hash);

  // Set by any write to a document of this collection (the match server's wake-up).
  void on_change(std::function<void(const std::string& collection)> fn) {
    std::lock_guard lock(write_mutex_);
    changed_ = std::move(fn);
  }

 private:
  friend class Txn;
  Store() = default;
  sqlite3* reader();

  std::string path_;
  sqlite3* writer_ = nullptr;
  struct Job;
  void run_batch(std::vector<Job*>& batch);
  std::mutex write_mutex_;  // the writer connection and the fields below
  std::mutex queue_mutex_;  // queue_ and leader_
  std::condition_variable queue_cv_;
  std::vector<Job*> queue_;
  bool leader_ = false;
  std::int64_t last_time_ = 0;
  std::vector<std::string> touched_;
  std::map<std::string, sqlite3_stmt*> cache_;  // the writer's prepared statements
  std::function<void(const std::string&)> changed_;
  std::mutex readers_mutex_;
  std::vector<sqlite3*> readers_;
  std::mutex checkpoint_mutex_;
  std::condition_variable checkpoint_cv_;
  bool closing_ = false;
  std::thread checkpointer_;
};

}  // namespace server
