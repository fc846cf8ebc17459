/*
 * Keeps documents, accounts and refresh hashes in one SQLite file, with one connection for writing
 * and a pool for reading. Callers of write queue their functions; one caller at a time takes the
 * whole queue and runs it in a single transaction, giving each function a Txn that works on the
 * writer connection and notes the collections it changes. A caller whose job succeeded then
 * reports those collections to the change callback. Reads bypass the queue, and a background
 * thread moves the log into the database file.
 */
#include "server/store.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

namespace server {

namespace {

// A prepared statement that finalizes itself, or one borrowed from a cache (the writer's
// frequent statements are prepared once) that is reset when done.
class Stmt {
 public:
  // The SQL text is the cache key, so two live Stmt objects with the same text would share one
  // statement and its bindings; let one end before making the next.
  Stmt(sqlite3* db, const std::string& sql, std::map<std::string, sqlite3_stmt*>* cache = nullptr)
      : cached_(cache != nullptr) {
    if (cache) {
      auto it = cache->find(sql);
      if (it != cache->end()) {
        st_ = it->second;
        return;
      }
    }
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st_, nullptr) !=
        SQLITE_OK)
      st_ = nullptr;
    if (cache && st_) (*cache)[sql] = st_;
  }
  ~Stmt() {
    // A cached statement left at a row, as Txn::times leaves it, cannot take new bindings until it
    // is reset. A reset alone would keep the old values.
    if (cached_) {
      sqlite3_reset(st_);
      sqlite3_clear_bindings(st_);
    } else {
      sqlite3_finalize(st_);
    }
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  bool ok() const { return st_ != nullptr; }
  Stmt& bind(int i, const std::string& s) {
    if (st_) sqlite3_bind_text(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& bind(int i, std::int64_t v) {
    if (st_) sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return st_ ? sqlite3_step(st_) : SQLITE_ERROR; }
  // The byte count is asked for after the text, because fetching the text may convert the value.
  // NULL reads as an empty string.
  std::string text(int i) {
    const unsigned char* p = sqlite3_column_text(st_, i);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<std::size_t>(sqlite3_column_bytes(st_, i)))
             : std::string();
  }
  std::int64_t integer(int i) { return sqlite3_column_int64(st_, i); }

 private:
  sqlite3_stmt* st_ = nullptr;
  bool cached_ = false;
};

bool exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Runs at each open, hence IF NOT EXISTS. The two JSON indexes serve only queries that repeat
// their expression and WHERE clause, so the path form here and the one built in Store::scan must
// change together. accounts_sub skips NULL, so many accounts may have no sub.
constexpr const char* SCHEMA = R"(
CREATE TABLE IF NOT EXISTS docs(
  coll TEXT NOT NULL, id TEXT NOT NULL, fields TEXT NOT NULL,
  ctime INTEGER NOT NULL, utime INTEGER NOT NULL, UNIQUE(coll, id));
CREATE INDEX IF NOT EXISTS docs_pending
  ON docs(json_extract(fields, '$."pending".booleanValue')) WHERE coll = 'requests';
CREATE INDEX IF NOT EXISTS docs_due
  ON docs(json_extract(fields, '$."due".timestampValue')) WHERE coll = 'rooms';
CREATE TABLE IF NOT EXISTS accounts(
  uid TEXT PRIMARY KEY, provider TEXT NOT NULL, sub TEXT, name TEXT NOT NULL,
  email TEXT NOT NULL, verified INTEGER NOT NULL, created INTEGER NOT NULL,
  last_login INTEGER NOT NULL, disabled INTEGER NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX IF NOT EXISTS accounts_sub ON accounts(sub) WHERE sub IS NOT NULL;
CREATE TABLE IF NOT EXISTS refresh(hash TEXT PRIMARY KEY, uid TEXT NOT NULL,
  created INTEGER NOT NULL) WITHOUT ROWID;
)";

// SQLITE_OPEN_NOMUTEX leaves locking to the callers: no connection may be used by two threads at
// once.
sqlite3* open_connection(const std::string& path, bool readonly, std::string* why) {
  sqlite3* db = nullptr;
  int flags = (readonly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
              SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    if (why) *why = db ? sqlite3_errmsg(db) : "cannot open the database";
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 5000);
  return db;
}

Doc row_doc(Stmt& st, const std::string& coll, int first) {
  Doc d;
  d.collection = coll;
  d.id = st.text(first);
  json f;
  // Stored text was written by us from checked values; a damaged row reads as no fields.
  if (parse_json(st.text(first + 1), &f) && f.is_object()) d.fields = std::move(f);
  d.create_us = st.integer(first + 2);
  d.update_us = st.integer(first + 3);
  return d;
}

// column goes into the SQL as it stands, so it must be a fixed column name; only key is bound.
std::optional<Account> read_account(sqlite3* db, const std::string& column,
                                    const std::string& key) {
  Stmt st(db,
          "SELECT uid, provider, COALESCE(sub,''), name, email, verified, created, last_login, "
          "disabled FROM accounts WHERE " +
              column + " = ?");
  st.bind(1, key);
  if (st.step() != SQLITE_ROW) return std::nullopt;
  Account a;
  a.uid = st.text(0);
  a.provider = st.text(1);
  a.sub = st.text(2);
  a.name = st.text(3);
  a.email = st.text(4);
  a.verified = st.integer(5) != 0;
  a.created_ms = st.integer(6);
  a.last_login_ms = st.integer(7);
  a.disabled = st.integer(8) != 0;
  return a;
}

std::optional<Doc> read_doc(sqlite3* db, const std::string& coll, const std::string& id) {
  Stmt st(db, "SELECT id, fields, ctime, utime FROM docs WHERE coll = ? AND id = ?");
  st.bind(1, coll).bind(2, id);
  if (st.step() != SQLITE_ROW) return std::nullopt;
  return row_doc(st, coll, 0);
}

}  // namespace

// ---- Txn --------------------------------------------------------------------------------

std::optional<Doc> Txn::get(const std::string& collection, const std::string& id) {
  return read_doc(store_->writer_, collection, id);
}

std::optional<std::pair<std::int64_t, std::int64_t>> Txn::times(const std::string& collection,
                                                                const std::string& id) {
  Stmt st(store_->writer_, "SELECT ctime, utime FROM docs WHERE coll = ? AND id = ?",
          &store_->cache_);
  st.bind(1, collection).bind(2, id);
  if (st.step() != SQLITE_ROW) return std::nullopt;
  return std::make_pair(st.integer(0), st.integer(1));
}

void Txn::put(const Doc& d) {
  put_text(d.collection, d.id, dump(d.fields), d.create_us, d.update_us);
}

// For an existing document only fields and utime are replaced: put with times 10, 10 and then 20,
// 20, it ends with ctime 10 and utime 20. A failure sets failed_, which makes run_batch undo the
// job even if its function returns true.
void Txn::put_text(const std::string& collection, const std::string& id, const std::string& fields,
                   std::int64_t create_us, std::int64_t update_us) {
  Stmt st(store_->writer_,
          "INSERT INTO docs(coll, id, fields, ctime, utime) VALUES(?,?,?,?,?) "
          "ON CONFLICT(coll, id) DO UPDATE SET fields = excluded.fields, utime = excluded.utime",
          &store_->cache_);
  st.bind(1, collection).bind(2, id).bind(3, fields).bind(4, create_us).bind(5, update_us);
  if (st.step() != SQLITE_DONE) failed_ = true;
  store_->touched_.push_back(collection);
}

void Txn::erase(const std::string& collection, const std::string& id) {
  Stmt st(store_->writer_, "DELETE FROM docs WHERE coll = ? AND id = ?", &store_->cache_);
  st.bind(1, collection).bind(2, id);
  if (st.step() != SQLITE_DONE) failed_ = true;
  store_->touched_.push_back(collection);
}

std::int64_t Txn::time() {
  // The first call fixes the time for the whole Txn. With last_time_ at 1000 and the clock at 990
  // it gives 1001, so a clock set back cannot repeat or lower a time.
  if (time_ == 0) {
    time_ = std::max(now_us(), store_->last_time_ + 1);
    store_->last_time_ = time_;
  }
  return time_;
}

std::optional<Account> Txn::account(const std::string& uid) {
  return read_account(store_->writer_, "uid", uid);
}

std::optional<Account> Txn::account_by_sub(const std::string& sub) {
  return read_account(store_->writer_, "sub", sub);
}

void Txn::put_account(const Account& a) {
  Stmt st(store_->writer_,
          "INSERT OR REPLACE INTO accounts(uid, provider, sub, name, email, verified, created, "
          "last_login, disabled) VALUES(?,?,?,?,?,?,?,?,?)");
  st.bind(1, a.uid).bind(2, a.provider);
  // An empty sub stays unbound and is stored as NULL, outside the unique index; stored as an empty
  // string, a second such account would replace the first.
  if (!a.sub.empty()) st.bind(3, a.sub);
  st.bind(4, a.name).bind(5, a.email).bind(6, std::int64_t{a.verified}).bind(7, a.created_ms);
  st.bind(8, a.last_login_ms).bind(9, std::int64_t{a.disabled});
  if (st.step() != SQLITE_DONE) failed_ = true;
}

void Txn::put_refresh(const std::string& hash, const std::string& uid) {
  Stmt st(store_->writer_, "INSERT OR REPLACE INTO refresh(hash, uid, created) VALUES(?,?,?)");
  st.bind(1, hash).bind(2, uid).bind(3, now_us());
  if (st.step() != SQLITE_DONE) failed_ = true;
}

// ---- Store ------------------------------------------------------------------------------

Store::~Store() {
  {
    // Set under the mutex so the checkpoint thread cannot miss it between testing closing_ and
    // going to sleep.
    std::lock_guard lock(checkpoint_mutex_);
    closing_ = true;
  }
  checkpoint_cv_.notify_all();
  if (checkpointer_.joinable()) checkpointer_.join();
  // sqlite3_close refuses a connection that still has open statements, so these go first.
  for (auto& [sql, st] : cache_) sqlite3_finalize(st);
  for (sqlite3* r : readers_) sqlite3_close(r);
  sqlite3_close(writer_);
}

std::unique_ptr<Store> Store::open(const std::string& path, std::string* why, bool durable) {
  std::unique_ptr<Store> s(new Store());
  s->path_ = path;
  s->writer_ = open_connection(path, false, why);
  if (!s->writer_) return nullptr;
  if (!exec(s->writer_, "PRAGMA journal_mode=WAL;") ||
      !exec(s->writer_, durable ? "PRAGMA synchronous=FULL;" : "PRAGMA synchronous=OFF;") ||
      !exec(s->writer_, SCHEMA)) {
    if (why) *why = sqlite3_errmsg(s->writer_);
    return nullptr;
  }
  {
    // Resumes from the newest stored update time, so new times stay above it after a restart even
    // if the clock went back.
    Stmt st(s->writer_, "SELECT COALESCE(MAX(utime), 0) FROM docs");
    if (st.step() == SQLITE_ROW) s->last_time_ = st.integer(0);
  }
  // Checkpoints copy the log into the database file and fsync it; a thread of their own does
  // that, so commits never wait for it.
  sqlite3* cp = open_connection(path, false, why);
  if (!cp || !exec(s->writer_, "PRAGMA wal_autocheckpoint=0;")) {
    sqlite3_close(cp);
    return nullptr;
  }
  Store* raw = s.get();
  s->checkpointer_ = std::thread([raw, cp] {
    std::unique_lock lock(raw->checkpoint_mutex_);
    // After 200 ms without closing_ the wait returns false and a checkpoint runs; once closing_ is
    // set the loop ends. The lock is dropped meanwhile so the destructor can set the flag. PASSIVE
    // copies what it can without waiting for readers or writers.
    while (!raw->checkpoint_cv_.wait_for(lock, std::chrono::milliseconds(200),
                                         [raw] { return raw->closing_; })) {
      lock.unlock();
      sqlite3_wal_checkpoint_v2(cp, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      lock.lock();
    }
    lock.unlock();
    sqlite3_wal_checkpoint_v2(cp, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    sqlite3_close(cp);
  });
  return s;
}

// One per write call, on that caller's stack. storage tells an SQLite failure from a refusal by
// fn.
struct Store::Job {
  const std::function<bool(Txn&)>* fn;
  bool done = false, ok = false, storage = false;
  std::string why;
  std::vector<std::string> touched;
};

void Store::run_batch(std::vector<Job*>& batch) {
  std::lock_guard lock(write_mutex_);
  auto fail_all = [&](const char* why) {
    for (Job* j : batch) {
      // Jobs that had succeeded or not yet run become storage failures; a job its own function
      // refused keeps that result.
      if (j->ok || !j->done) {
        j->ok = false;
        j->storage = true;
        j->why = why;
      }
      j->done = true;
    }
  };
  if (!exec(writer_, "BEGIN IMMEDIATE")) {
    fail_all(sqlite3_errmsg(writer_));
    return;
  }
  std::int64_t saved_time = last_time_;
  for (Job* j : batch) {
    touched_.clear();
    bool begun = exec(writer_, "SAVEPOINT job");
    Txn t(this);
    bool wanted = begun && (*j->fn)(t);
    if (begun && wanted && !t.failed()) {
      j->ok = exec(writer_, "RELEASE job");
      j->touched.swap(touched_);
    }
    // When fn itself refused, storage stays false. ROLLBACK TO undoes this job's changes but
    // leaves the savepoint open, so RELEASE must follow to remove it; earlier jobs in the batch
    // keep their changes.
    if (!j->ok) {
      if (wanted || !begun) {
        j->storage = true;
        j->why = sqlite3_errmsg(writer_);
      }
      exec(writer_, "ROLLBACK TO job");
      exec(writer_, "RELEASE job");
    }
    j->done = true;
  }
  if (!exec(writer_, "COMMIT")) {
    std::string why = sqlite3_errmsg(writer_);
    exec(writer_, "ROLLBACK");
    last_time_ = saved_time;
    fail_all(why.c_str());
  }
}

// fn may run on another caller's thread, with write_mutex_ held. It must not call write: the inner
// call would wait for a leader that is itself waiting for fn.
bool Store::write(const std::function<bool(Txn&)>& fn, bool* storage_error, std::string* why) {
  Job job;
  job.fn = &fn;
  {
    std::unique_lock q(queue_mutex_);
    queue_.push_back(&job);
    while (!job.done) {
      if (!leader_) {
        // This caller writes everything queued so far in one transaction.
        leader_ = true;
        // Swapping under the lock puts each job in exactly one batch. The lock is then released so
        // that others can queue: if B and C arrive while A writes, the next leader takes both.
        std::vector<Job*> batch;
        batch.swap(queue_);
        q.unlock();
        run_batch(batch);
        q.lock();
        leader_ = false;
        queue_cv_.notify_all();
      } else {
        queue_cv_.wait(q);
      }
    }
  }
  if (storage_error) *storage_error = job.storage;
  if (why) *why = job.why;
  if (job.ok) {
    std::function<void(const std::string&)> notify;
    {
      // The callback is copied under the lock but called without it, so it may itself call write
      // or on_change.
      std::lock_guard lock(write_mutex_);
      notify = changed_;
    }
    std::sort(job.touched.begin(), job.touched.end());
    job.touched.erase(std::unique(job.touched.begin(), job.touched.end()), job.touched.end());
    if (notify)
      for (const auto& c : job.touched) notify(c);
  }
  return job.ok;
}

namespace {

// One reader connection borrowed from the pool for one read.
class Lease {
 public:
  // An empty pool means a new connection, opened outside the lock, so the pool grows with the
  // number of simultaneous reads. get() is null if opening failed.
  Lease(std::mutex& m, std::vector<sqlite3*>& pool, const std::string& path) : m_(m), pool_(pool) {
    {
      std::lock_guard lock(m_);
      if (!pool_.empty()) {
        db_ = pool_.back();
        pool_.pop_back();
      }
    }
    if (!db_) db_ = open_connection(path, true, nullptr);
  }
  ~Lease() {
    // Statements must be finalized before the connection goes back: in scan, st is declared after
    // l and so is destroyed first.
    if (!db_) return;
    std::lock_guard lock(m_);
    pool_.push_back(db_);
  }
  sqlite3* get() const { return db_; }

 private:
  std::mutex& m_;
  std::vector<sqlite3*>& pool_;
  sqlite3* db_ = nullptr;
};

}  // namespace

std::optional<Doc> Store::get(const std::string& collection, const std::string& id) {
  Lease l(readers_mutex_, readers_, path_);
  if (!l.get()) return std::nullopt;
  return read_doc(l.get(), collection, id);
}

std::vector<Doc> Store::scan(const std::string& collection, const std::vector<Prefilter>& pre) {
  Lease l(readers_mutex_, readers_, path_);
  std::vector<Doc> out;
  if (!l.get()) return out;
  // The match server's two collections go in as literals, so that SQLite can use their
  // partial indexes; any other name is bound.
  bool known = collection == "requests" || collection == "rooms";
  std::string sql = "SELECT id, fields, ctime, utime FROM docs WHERE coll = " +
                    (known ? "'" + collection + "'" : std::string("?"));
  // field, type and op become SQL text and must keep to the forms Prefilter lists. A test of due
  // with <= becomes json_extract(fields, '$."due".timestampValue') <= ?, the expression docs_due
  // is built on.
  for (const auto& p : pre)
    sql += " AND json_extract(fields, '$.\"" + p.field + "\"." + p.type + "') " + p.op + " ?";
  Stmt st(l.get(), sql);
  int i = 1;
  // Placeholders count from 1 in the order the text was built, so binding must follow that order.
  // Booleans are bound as 0 or 1, which is how json_extract returns them.
  if (!known) st.bind(i++, collection);
  for (const auto& p : pre) {
    if (p.value.is_boolean())
      st.bind(i++, std::int64_t{p.value.get<bool>()});
    else
      st.bind(i++, p.value.get<std::string>());
  }
  while (st.step() == SQLITE_ROW) out.push_back(row_doc(st, collection, 0));
  return out;
}

std::optional<Account> Store::account(const std::string& uid) {
  Lease l(readers_mutex_, readers_, path_);
  if (!l.get()) return std::nullopt;
  return read_account(l.get(), "uid", uid);
}

// Looks only at the refresh table; the state of the account is not consulted.
std::optional<std::string> Store::refresh_owner(const std::string& hash) {
  Lease l(readers_mutex_, readers_, path_);
  if (!l.get()) return std::nullopt;
  Stmt st(l.get(), "SELECT uid FROM refresh WHERE hash = ?");
  st.bind(1, hash);
  if (st.step() != SQLITE_ROW) return std::nullopt;
  return st.text(0);
}

}  // namespace server
