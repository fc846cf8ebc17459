// Client: what the screen asks of the online client. OnlineClient is the real one (accounts
// and tokens over Firebase Authentication, requests and seat reads over Firestore, the
// leaderboard, the browser sign-in); OfflineClient stands in where online play is off: no
// account, no requests, nothing ever arrives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "online/config.hpp"
#include "online/http.hpp"
#include "value/value.hpp"

namespace persistence {
class Files;
}

namespace online {

class Browser;

class Client {
 public:
  virtual ~Client() = default;

  // Points the client at the per-user data directory (where its account file lives).
  virtual void configure(const std::string& prefix) = 0;
  // Per-frame work (finishing a browser sign-in, seat reads that are due).
  virtual void step(double dt) = 0;

  // The account: signed in with Google, and its display alias.
  virtual bool google() const = 0;
  virtual std::string alias() const = 0;
  // The last error code, "" when none.
  virtual std::string error() const = 0;
  virtual void clear_error() {}
  // A request is in flight and not answered yet.
  virtual bool pending() const = 0;
  // The room or match payload being shown; an empty map when none.
  virtual const value::Value& current() const = 0;
  virtual void clear_current() = 0;

  // Starts reading the player's seat document; stop ends that (and any request polling).
  virtual void watch() = 0;
  virtual void stop() = 0;
  // Abandons a browser sign-in in progress.
  virtual void cancel_sign_in() = 0;

  // Why online play is off ("" when it is on): a missing or broken online config.
  virtual std::string problem() const { return "online play is not available"; }
  // A browser sign-in or a leaderboard load is under way; a browser sign-in runs.
  virtual bool busy() const { return false; }
  virtual bool signing_in() const { return false; }
  virtual bool watching() const { return false; }
  // The updateTime of the last seat document seen ("missing", or "" since watch).
  virtual std::string last_update() const { return ""; }
  // Leaderboard rows, best first, and the player's own row (empty map when none).
  virtual const value::Value& ranking() const { return empty_list_; }
  virtual const value::Value& mine() const { return empty_map_; }
  // The estimated server time, Unix seconds.
  virtual double now() const { return 0; }
  // Seconds until the per-frame work has something to do (a reply to collect, a seat read
  // that falls due, a browser sign-in to finish); NOTHING_DUE while it has nothing at all.
  static constexpr double NOTHING_DUE = 1e9;
  virtual double due_in() const { return NOTHING_DUE; }
  // Issues one request of the room and match relay; true when it was issued.
  virtual bool send(const std::string&, const value::Value& = value::Value::map()) { return false; }
  virtual void sign_in(bool) {}
  virtual void forget() {}
  virtual void leaderboard() {}

  // Notifications: something shown changed; a payload arrived; a sign-in finished.
  std::function<void()> on_changed;
  std::function<void(const value::Value&)> on_received;
  std::function<void()> on_signed_in;

 private:
  value::Value empty_list_ = value::Value::array();
  value::Value empty_map_ = value::Value::map();
};

class OfflineClient final : public Client {
 public:
  void configure(const std::string& prefix) override { prefix_ = prefix; }
  void step(double) override {}
  bool google() const override { return false; }
  std::string alias() const override { return ""; }
  std::string error() const override { return ""; }
  bool pending() const override { return false; }
  const value::Value& current() const override { return current_; }
  void clear_current() override { current_ = value::Value::map(); }
  void watch() override {}
  void stop() override {}
  void cancel_sign_in() override {}

  const std::string& prefix() const { return prefix_; }

 private:
  std::string prefix_;
  value::Value current_ = value::Value::map();
};

// The client's own state, by the names the panels and tests read.
struct ClientState {
  std::string db;         // "projects/<id>/databases/(default)/documents"
  std::string auth_path;  // the account file
  std::string uid;
  bool google = false;
  std::string token, refresh;
  std::int64_t expires = 0;  // monotonic ms from which token counts as expired
  std::int64_t generation = 0;
  bool busy = false;
  bool refreshing = false;
  std::string error;
  value::Value ranking = value::Value::array();
  value::Value mine = value::Value::map();
  bool watching = false;
  bool polling = false;
  std::int64_t next_read = 0;
  std::string pending;
  std::int64_t sent = 0;
  std::string last_update;
  value::Value current = value::Value::map();
  double clock_offset = 0;
};

// What the client is built with; tests replace the transport, the clock, the files and the
// relay. Defaults are the real ones.
struct ClientParts {
  std::unique_ptr<Transport> transport;
  std::function<std::int64_t()> clock;  // monotonic milliseconds
  std::shared_ptr<persistence::Files> files;
  std::function<std::unique_ptr<Browser>()> browser;
  std::string page_file;  // login.html
};

inline constexpr std::int64_t TOKEN_LIFETIME_MS = 3300000;
inline constexpr std::int64_t ACK_TIMEOUT_MS = 15000;

class OnlineClient final : public Client {
 public:
  explicit OnlineClient(OnlineConfig config, ClientParts parts = {});
  ~OnlineClient() override;

  // -- Client
  void configure(const std::string& prefix) override;
  void step(double dt) override;
  bool google() const override { return s_.google; }
  std::string alias() const override;
  std::string error() const override { return s_.error; }
  void clear_error() override { s_.error.clear(); }
  bool pending() const override { return !s_.pending.empty(); }
  const value::Value& current() const override { return s_.current; }
  void clear_current() override { s_.current = value::Value::map(); }
  void watch() override;
  void stop() override;
  void cancel_sign_in() override { cancel_login(); }
  std::string problem() const override { return config_.problem; }
  bool busy() const override { return s_.busy; }
  bool signing_in() const override { return browser_ != nullptr; }
  bool watching() const override { return s_.watching; }
  std::string last_update() const override { return s_.last_update; }
  const value::Value& ranking() const override { return s_.ranking; }
  const value::Value& mine() const override { return s_.mine; }
  double now() const override;
  double due_in() const override;
  bool send(const std::string& kind, const value::Value& args = value::Value::map()) override;
  void sign_in(bool hebrew) override;
  void forget() override;
  void leaderboard() override;

  // -- The account and its tokens
  void save_account();
  void cancel_login();
  using Done = std::function<void(HttpResult)>;
  void request(const std::string& url, const value::Value* body, const std::string& bearer,
               bool form, Done done);
  void exchange(const std::string& credential, Done done);
  void finish_login(const std::string& credential);
  void authenticate(std::function<void(bool)> done);
  void refresh_session(std::function<void(bool)> done);
  void database(const std::string& path, const value::Value* body, Done done);

  // -- The room and match relay
  void submit(const std::string& kind, const value::Value& args, const std::string& ticket);
  void poll();

  const ClientState& state() const { return s_; }
  const OnlineConfig& config() const { return config_; }
  // The documents' full names.
  std::string document(const std::string& collection) const;

 private:
  void changed();
  std::int64_t clock() const { return clock_(); }
  void login_failed(std::int64_t g);

  OnlineConfig config_;
  ClientState s_;
  std::unique_ptr<Transport> transport_;
  std::function<std::int64_t()> clock_;
  std::shared_ptr<persistence::Files> files_;
  std::function<std::unique_ptr<Browser>()> make_browser_;
  std::unique_ptr<Browser> browser_;
  std::vector<std::function<void()>> auth_ready_;  // callers waiting for the refresh
};

// The client the program uses: the online config from config_path(). A missing or broken
// config still gives a client, with online play off and the reason in problem().
std::unique_ptr<Client> make_online_client();

// A new ticket: 12 random bytes as 24 lower-case hexadecimal characters.
std::string new_ticket();

// "Ace " or "Guest " and five upper-case hexadecimal characters of the uid's SHA-256.
std::string alias_of(const std::string& uid, bool google);

// The account file: read (nullopt unless the three keys have their types) and write (a
// temporary file made owner-only, synced and renamed over the old one).
struct AccountFile {
  std::string uid, refresh;
  bool google = false;
};
std::optional<AccountFile> read_account(persistence::Files& files, const std::string& path);
bool write_account(persistence::Files& files, const std::string& path, const AccountFile& a);

}  // namespace online
