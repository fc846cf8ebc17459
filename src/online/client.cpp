/*
 * Keeps one player's account, room and leaderboard in step with Firebase, driven by step().
 * Database traffic goes through database(), where authenticate() first supplies a live token and
 * request() then hands the exchange to the transport. send() writes a ticketed request document,
 * and poll() later finds its answer in the player's seat document. The state lives in s_, and
 * callbacks compare the generation or ticket they captured with the present one, so that a reply
 * from before a sign-out or a new sign-in is dropped. configure() has to run before the account is
 * saved, as it sets the file's path.
 */
#include "online/client.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <chrono>

#include "online/browser_login.hpp"
#include "online/wire.hpp"
#include "persistence/checksum.hpp"
#include "persistence/files.hpp"
#include "value/json.hpp"
#include "value/msgpack.hpp"

namespace online {

using value::Value;

namespace {

// Counts from the first call, so with this clock a next_read of 0 is already due.
std::int64_t steady_ms() {
  using namespace std::chrono;
  static const auto start = steady_clock::now();
  return duration_cast<milliseconds>(steady_clock::now() - start).count();
}

// An empty string counts as absent. The pointer looks into data, so whoever needs the string for
// longer has to copy it.
const std::string* text(const Value& data, std::string_view key) {
  const std::string* s = data.get_string(key);
  return s && !s->empty() ? s : nullptr;
}

bool google_provider(const Value& lookup) {
  const Value* users = lookup.find("users");
  if (!users || !users->is_array() || users->size() == 0) return false;
  const Value* providers = users->as_array()[0].find("providerUserInfo");
  if (!providers || !providers->is_array()) return false;
  for (const Value& p : providers->as_array()) {
    const std::string* id = p.get_string("providerId");
    if (id && *id == "google.com") return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<Client> make_online_client() {
  return std::make_unique<OnlineClient>(load_config(config_path()));
}

std::string new_ticket() {
  unsigned char bytes[12];
  // An empty ticket means the random source failed. send() then refuses, because an empty pending
  // stands for no request waiting.
  if (RAND_bytes(bytes, sizeof bytes) != 1) return "";
  return hex(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

std::string alias_of(const std::string& uid, bool google) {
  std::string code = hex(persistence::checksum(uid)).substr(0, 5);
  // Shifts only a to f: 'b' is 98, and 98 - 32 is 66, 'B'. Digits stay as they are.
  for (char& c : code) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 32 : c);
  return (google ? "Ace " : "Guest ") + code;
}

// ---- The account file ------------------------------------------------------------------

std::optional<AccountFile> read_account(persistence::Files& files, const std::string& path) {
  std::string bytes;
  if (files.read(path, 64 * 1024, &bytes) != persistence::ReadStatus::Ok) return std::nullopt;
  Value v;
  if (!value::from_msgpack(bytes, &v) || !v.is_map()) return std::nullopt;
  const std::string* uid = v.get_string("uid");
  const std::string* refresh = v.get_string("refresh");
  const std::optional<bool> google = v.get_bool("google");
  if (!uid || !refresh || !google) return std::nullopt;
  return AccountFile{*uid, *refresh, *google};
}

bool write_account(persistence::Files& files, const std::string& path, const AccountFile& a) {
  const std::string bytes = value::to_msgpack(value::record(
      {{"uid", Value(a.uid)}, {"refresh", Value(a.refresh)}, {"google", Value(a.google)}}));
  // A crash while overwriting in place would lose the account: the new bytes go to a fresh
  // owner-only file that replaces the old one only once it is complete and durable.
  const std::string tmp = path + ".tmp";
  // Clears what an interrupted write may have left, so that open() starts on a free path.
  files.remove(tmp);
  const int h = files.open(tmp);
  if (h < 0) return false;
  bool ok = files.write(h, bytes.data(), bytes.size()) && files.flush(h) && files.sync(h);
  // close() stands first so that it runs even after a failed write; with ok first, the handle
  // would stay open.
  ok = files.close(h) && ok;
  if (!ok || !files.rename(tmp, path)) {
    files.remove(tmp);
    return false;
  }
  // The rename is a change to the directory, so that is synced too: for "save/account.dat" it is
  // "save/". The result is not checked, as the new file is already in place.
  const std::size_t slash = path.rfind('/');
  files.sync_dir(slash == std::string::npos ? "" : path.substr(0, slash + 1));
  return true;
}

// ---- Construction -----------------------------------------------------------------------

OnlineClient::OnlineClient(OnlineConfig config, ClientParts parts)
    : config_(std::move(config)),
      transport_(std::move(parts.transport)),
      clock_(parts.clock ? std::move(parts.clock) : steady_ms),
      files_(parts.files ? std::move(parts.files) : std::make_shared<persistence::PosixFiles>()),
      make_browser_(std::move(parts.browser)) {
  s_.db = "projects/" + config_.project_id + "/databases/(default)/documents";
  if (!transport_) transport_ = curl_transport(config_.local_hosts);
  if (!make_browser_) {
    std::string page = parts.page_file.empty() ? asset_dir() + "/login.html" : parts.page_file;
    // Captures page by value, because the factory runs at each sign-in, after this constructor's
    // locals are gone.
    make_browser_ = [page] { return std::make_unique<Browser>(page); };
  }
}

OnlineClient::~OnlineClient() {
  if (browser_) browser_->cancel();
  transport_.reset();  // drops every exchange still in flight, without calling back
}

void OnlineClient::changed() {
  if (on_changed) on_changed();
}

// Documents are named by uid, so submit() and poll() ask for the name only after authenticate(),
// which signs up a guest when there is no account.
std::string OnlineClient::document(const std::string& collection) const {
  return s_.db + "/" + collection + "/" + s_.uid;
}

// ---- Account and tokens -------------------------------------------------------------------

void OnlineClient::configure(const std::string& prefix) {
  s_.auth_path = prefix + "account.dat";
  // Without a readable file the state stays as it is, and an empty refresh token makes the next
  // authenticate() sign up a guest.
  if (auto a = read_account(*files_, s_.auth_path)) {
    s_.uid = a->uid;
    s_.refresh = a->refresh;
    s_.google = a->google;
  }
}

std::string OnlineClient::alias() const { return alias_of(s_.uid, s_.google); }

// Raising the generation cuts off replies still on their way, which could otherwise bring the old
// account back. refreshing and polling are left alone, because the callbacks of those exchanges
// reset them.
void OnlineClient::forget() {
  stop();
  ++s_.generation;
  s_.token.clear();
  s_.refresh.clear();
  s_.uid.clear();
  s_.google = false;
  s_.expires = 0;
  s_.ranking = Value::array();
  s_.mine = Value::map();
  s_.error.clear();
  s_.busy = false;
  if (!s_.auth_path.empty() && files_->exists(s_.auth_path)) files_->remove(s_.auth_path);
  changed();
}

void OnlineClient::save_account() {
  if (!write_account(*files_, s_.auth_path, AccountFile{s_.uid, s_.refresh, s_.google}))
    s_.error = "storage";
}

// Starts the relay and returns; step() picks up the result. busy stays set through the token
// exchange that follows, and holds off send(), leaderboard() and new seat reads meanwhile.
void OnlineClient::sign_in(bool hebrew) {
  if (s_.busy) return;
  stop();
  ++s_.generation;
  s_.error.clear();
  browser_ = config_.usable() ? make_browser_() : nullptr;
  s_.busy = browser_ && browser_->start(config_.map, hebrew);
  if (!s_.busy) {
    browser_.reset();
    s_.error = "browser";
  }
  changed();
}

void OnlineClient::cancel_login() {
  if (browser_) {
    // cancel() returns once the worker has ended, so the object can be destroyed right after.
    browser_->cancel();
    browser_.reset();
    s_.busy = false;
  }
  changed();
}

void OnlineClient::step(double) {
  // Replies come first, so that a next_read they set counts in this same step.
  transport_->step();
  if (browser_ && !browser_->running()) {
    // collect() is for an ended worker, hence the running() test. The relay is dropped before
    // finish_login(), so signing_in() is already false while busy still holds.
    const std::string credential = browser_->collect();
    browser_.reset();
    finish_login(credential);
  }
  if (s_.watching && !s_.polling && !s_.busy && clock() >= s_.next_read) poll();
}

// A null body leaves body and content type unset. With form, a string goes out raw, since
// to_json() would put it in quotes.
void OnlineClient::request(const std::string& url, const Value* body, const std::string& bearer,
                           bool form, Done done) {
  HttpRequest r;
  r.url = url;
  r.bearer = bearer;
  if (body) {
    r.body = form && body->is_string() ? body->as_string() : value::to_json(*body);
    r.content_type = form ? "application/x-www-form-urlencoded" : "application/json";
  }
  if (!config_.usable()) r.url.clear();  // refused by the transport: no response
  transport_->start(std::move(r), std::move(done));
}

void OnlineClient::exchange(const std::string& credential, Done done) {
  const Value form("grant_type=refresh_token&refresh_token=" + percent_encode(credential));
  request(config_.secure_token + "v1/token?key=" + percent_encode(config_.api_key), &form, "", true,
          std::move(done));
}

// Ignores a stale generation, so that the failure of an abandoned sign-in cannot clear the busy
// flag of a newer one.
void OnlineClient::login_failed(std::int64_t g) {
  if (s_.generation != g) return;
  s_.busy = false;
  s_.error = "login";
  changed();
}

// Signing in takes two exchanges: the credential is traded for an ID token, then a lookup with
// that token must list Google as a provider. The account fields change only after both succeed, so
// a failure leaves the former account as it was. An empty credential means the relay got no token.
void OnlineClient::finish_login(const std::string& credential) {
  const std::int64_t g = s_.generation;
  if (credential.empty()) return login_failed(g);
  exchange(credential, [this, g](HttpResult x) {
    const std::string* id = text(x.data, "id_token");
    const std::string* refresh = text(x.data, "refresh_token");
    const std::string* user = text(x.data, "user_id");
    if (x.status != 200 || s_.generation != g || !id || !refresh || !user) return login_failed(g);
    const Value body = value::record({{"idToken", Value(*id)}});
    // The pointers look into x, which ends with this callback, so the inner one takes copies of
    // the strings.
    request(config_.identity_toolkit + "v1/accounts:lookup?key=" + percent_encode(config_.api_key),
            &body, "", false, [this, g, id = *id, refresh = *refresh, user = *user](HttpResult l) {
              if (s_.generation != g) return;
              if (l.status != 200 || !google_provider(l.data)) return login_failed(g);
              s_.uid = user;
              s_.token = id;
              s_.refresh = refresh;
              s_.google = true;
              // 55 minutes ahead, short of the hour a Firebase ID token lasts: one taken at clock
              // 10000 counts as expired from 3310000.
              s_.expires = clock() + TOKEN_LIFETIME_MS;
              save_account();
              s_.busy = false;
              if (on_signed_in) on_signed_in();
              changed();
            });
  });
}

// Calls done at once while the token is live, otherwise after a refresh. Callers that arrive
// during a refresh wait in auth_ready_, so that one exchange serves them all and no second guest
// is signed up.
void OnlineClient::authenticate(std::function<void(bool)> done) {
  if (!s_.token.empty() && clock() < s_.expires) return done(true);
  if (s_.refreshing) {
    auth_ready_.push_back(
        [this, done = std::move(done)] { done(!s_.token.empty() && clock() < s_.expires); });
    return;
  }
  s_.refreshing = true;
  refresh_session([this, done = std::move(done)](bool ok) {
    // The flag is cleared and the queue moved out before anyone is called, because a callback may
    // call authenticate() again and push to auth_ready_ during the loop.
    s_.refreshing = false;
    auto waiting = std::move(auth_ready_);
    auth_ready_.clear();
    for (auto& w : waiting) w();
    done(ok);
  });
}

// Trades the refresh token for a new pair, or signs up a guest when there is none. Both ways end
// in succeed(), which stores the pair and saves the file.
void OnlineClient::refresh_session(std::function<void(bool)> done) {
  const std::int64_t g = s_.generation;
  auto succeed = [this, done](const std::string& token, const std::string& refresh) {
    s_.token = token;
    s_.refresh = refresh;
    s_.expires = clock() + TOKEN_LIFETIME_MS;
    save_account();
    done(true);
  };
  if (!s_.refresh.empty()) {
    exchange(s_.refresh, [this, g, done, succeed](HttpResult x) {
      if (s_.generation != g) return done(false);
      const std::string* id = text(x.data, "id_token");
      const std::string* refresh = text(x.data, "refresh_token");
      const std::string* user = x.data.get_string("user_id");
      if (x.status != 200 || !id || !refresh || !user || *user != s_.uid) {
        // 400 and 401 count as a refused refresh token: the account is dropped and the next
        // attempt starts as a guest. Other failures keep it for a later try.
        if (x.status == 400 || x.status == 401) {
          forget();
          // Set after forget(), which clears the error.
          s_.error = "login";
        } else {
          s_.error = "network";
        }
        return done(false);
      }
      succeed(*id, *refresh);
    });
    return;
  }
  const Value body = value::record({{"returnSecureToken", Value(true)}});
  request(config_.identity_toolkit + "v1/accounts:signUp?key=" + percent_encode(config_.api_key),
          &body, "", false, [this, g, done, succeed](HttpResult r) {
            if (s_.generation != g) return done(false);
            const std::string* uid = text(r.data, "localId");
            const std::string* id = text(r.data, "idToken");
            const std::string* refresh = text(r.data, "refreshToken");
            if (r.status != 200 || !uid || !id || !refresh) {
              s_.error = "network";
              return done(false);
            }
            // Set before succeed(), which writes the uid to the account file.
            s_.uid = *uid;
            succeed(*id, *refresh);
          });
}

// Copies the body, because the caller's may be a local that is gone by the time authenticate()
// calls back.
void OnlineClient::database(const std::string& path, const Value* body, Done done) {
  std::optional<Value> copy;
  if (body) copy = *body;
  authenticate([this, path, copy = std::move(copy), done = std::move(done)](bool ok) mutable {
    if (!ok) {
      HttpResult none;
      none.data = Value();
      return done(std::move(none));
    }
    request(config_.firestore + "v1/" + s_.db + path, copy ? &*copy : nullptr, s_.token, false,
            [this, done = std::move(done)](HttpResult r) {
              // Makes the next call refresh the token. This one is not repeated, and done still
              // sees the 401.
              if (r.status == 401) s_.expires = 0;
              done(std::move(r));
            });
  });
}

// ---- Room and match relay -----------------------------------------------------------------

void OnlineClient::watch() {
  stop();
  s_.watching = true;
  s_.next_read = 0;
  changed();
}

// Clearing pending also disowns a request on its way, since submit() compares tickets. A seat read
// in flight runs on, but its data is dropped if watching is still false.
void OnlineClient::stop() {
  s_.watching = false;
  s_.pending.clear();
  s_.current = Value::map();
  s_.last_update.clear();
  s_.error.clear();
}

// Allows one request at a time: pending holds its ticket until the seat acknowledges it, it fails
// or it times out. True means issued, not succeeded.
bool OnlineClient::send(const std::string& kind, const Value& args) {
  if (!s_.pending.empty() || s_.busy || !s_.watching) return false;
  const std::string ticket = new_ticket();
  if (ticket.empty()) return false;
  s_.pending = ticket;
  s_.sent = clock();
  s_.error.clear();
  submit(kind, args, ticket);
  changed();
  return true;
}

void OnlineClient::submit(const std::string& kind, const Value& args, const std::string& ticket) {
  authenticate([this, kind, args, ticket](bool ok) {
    if (!ok || s_.pending != ticket) {
      if (s_.pending == ticket) {
        s_.pending.clear();
        changed();
      }
      return;
    }
    const std::string* id = s_.current.get_string("id");
    const Value payload =
        value::record({{"kind", Value(kind)}, {"id", Value(id ? *id : "")}, {"args", args}});
    const Value fields = value::record({{"pending", boolean_value(true)},
                                        {"google", boolean_value(s_.google)},
                                        {"ticket", string_value(ticket)},
                                        {"payload", string_value(value::to_json(payload))}});
    // The commit has the server stamp updatedAt with its own time, so the player's clock plays no
    // part.
    Value write = value::record(
        {{"update", value::record({{"name", Value(document("requests"))}, {"fields", fields}})},
         {"updateTransforms",
          Value(value::Array{value::record({{"fieldPath", Value("updatedAt")},
                                            {"setToServerValue", Value("REQUEST_TIME")}})})}});
    const Value body = value::record({{"writes", Value(value::Array{std::move(write)})}});
    database(":commit", &body, [this, ticket](HttpResult r) {
      if (s_.pending != ticket) return;
      if (r.status != 200) {
        s_.error = r.status == 403 ? "retry" : "network";
        s_.pending.clear();
      }
      // Brings the next seat read forward. A 200 only says that the request was stored, so pending
      // is kept until poll() finds the answer.
      s_.next_read = 0;
      changed();
    });
  });
}

// Reads the seat once. The answer, failed or not, clears polling; without that, step() would not
// start another read.
void OnlineClient::poll() {
  s_.polling = true;
  const std::int64_t g = s_.generation;
  authenticate([this, g](bool ok) {
    const std::int64_t started = clock();
    auto answer = [this, g, started](HttpResult r) {
      s_.polling = false;
      if (!s_.watching || s_.generation != g) return changed();
      std::int64_t delay = 1200;
      std::optional<SeatRead> read;
      if (r.status == 200) read = parse_seat(r.data);
      if (read) {
        const std::int64_t received = clock();
        // Matches the server's time to the middle of the round trip; 0.0005 halves the sum and
        // turns milliseconds into seconds. Started at 1000 and received at 1400 gives 1.2, so a
        // server time of 501.2 makes the offset 500.
        s_.clock_offset = read->seconds - static_cast<double>(received + started) * 0.0005;
        if (s_.error == "network") s_.error.clear();
        // An unchanged stamp is a seat already handled, so on_received does not fire again.
        if (read->stamp != s_.last_update) {
          s_.last_update = read->stamp;
          if (!s_.pending.empty() && read->ack == s_.pending) {
            s_.pending.clear();
            s_.error = read->error;
          }
          s_.current = std::move(read->payload);
          if (on_received) on_received(s_.current);
        }
        const Value* game = s_.current.find("game");
        const std::string* phase = game ? game->get_string("phase") : nullptr;
        // The first match wins: 320 ms while an answer is awaited, 530 ms in the interrupt phase,
        // 6 s with an empty payload, otherwise 1.2 s.
        if (!s_.pending.empty())
          delay = 320;
        else if (phase && *phase == "interrupt")
          delay = 530;
        else if (s_.current.size() == 0)
          delay = 6000;
      } else {
        s_.error = "network";
        delay = 3000;
      }
      // Checked after failed reads too, so that a request cannot wait forever while reads fail.
      // One sent at 20000 is given up by an answer at 35001, but not at 35000.
      if (!s_.pending.empty() && clock() - s_.sent > ACK_TIMEOUT_MS) {
        s_.pending.clear();
        s_.error = "server";
      }
      s_.next_read = clock() + delay;
      changed();
    };
    if (!ok) {
      HttpResult none;
      none.data = Value();
      return answer(std::move(none));
    }
    const Value body =
        value::record({{"documents", Value(value::Array{Value(document("seats"))})}});
    database(":batchGet", &body, std::move(answer));
  });
}

double OnlineClient::now() const { return static_cast<double>(clock()) * 0.001 + s_.clock_offset; }

double OnlineClient::due_in() const {
  // Replies are collected by stepping the transport, so an exchange in flight wants every
  // frame; a browser sign-in is looked at a few times a second.
  if (transport_->active() > 0) return 0;
  if (browser_) return 0.1;
  // A read 1200 ms ahead gives 1.2; one already overdue gives 0, not a negative wait.
  if (s_.watching && !s_.polling && !s_.busy)
    return std::max<double>(0, static_cast<double>(s_.next_read - clock()) * 0.001);
  return NOTHING_DUE;
}

// Loads up to 50 rows, highest won first. A second read fetches the player's own row only when the
// first lacks it and the account is a Google one.
void OnlineClient::leaderboard() {
  if (s_.busy) return;
  s_.busy = true;
  s_.error.clear();
  s_.ranking = Value::array();
  s_.mine = Value::map();
  changed();
  const std::int64_t g = s_.generation;
  auto finish = [this] {
    s_.busy = false;
    changed();
  };
  static const Value QUERY = [] {
    Value order = value::record({{"field", value::record({{"fieldPath", Value("won")}})},
                                 {"direction", Value("DESCENDING")}});
    Value from = value::record({{"collectionId", Value("leaderboard")}});
    return value::record(
        {{"structuredQuery", value::record({{"from", Value(value::Array{from})},
                                            {"orderBy", Value(value::Array{order})},
                                            {"limit", Value(50)}})}});
  }();
  database(":runQuery", &QUERY, [this, g, finish](HttpResult r) {
    // Leaves without finish(), because forget() has already cleared busy and a newer task may have
    // set it again.
    if (s_.generation != g) return;
    if (r.status != 200 || !r.data.is_array()) {
      s_.error = "network";
      return finish();
    }
    for (const Value& e : r.data.as_array()) {
      const Value* doc = e.find("document");
      // Firestore can send query entries that carry no document, only a read time.
      if (!doc || !doc->is_map()) continue;
      Value row = score(*doc, s_.uid);
      if (row.get_bool("self").value_or(false)) s_.mine = row;
      s_.ranking.push(std::move(row));
    }
    if (s_.mine.size() > 0 || !s_.google) return finish();
    database("/leaderboard/" + s_.uid, nullptr, [this, g, finish](HttpResult own) {
      if (s_.generation != g) return;
      if (own.status == 200 && own.data.is_map()) s_.mine = score(own.data, s_.uid);
      finish();
    });
  });
}

}  // namespace online
