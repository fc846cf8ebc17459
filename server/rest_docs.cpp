/*
 * Sends document calls as JSON POSTs to a REST service and turns the answer, or the lack of one,
 * into a Reply. Commits, batch gets and queries all run through one routine that borrows a
 * connection, attaches the bearer token and renews that token once after a 401. Concurrent callers
 * share the token and the connection pool, each under its own mutex, and neither mutex is held
 * during the HTTP call.
 */
#include "server/rest_docs.hpp"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

namespace {

// Keeps only the first line, so "abc\r\ndef" gives "abc". If the command cannot be started the
// result is empty, and post then sends no Authorization header.
std::string run_command(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p)) {
    out += buf;
    if (out.find('\n') != std::string::npos) break;
  }
  ::pclose(p);
  auto nl = out.find_first_of("\r\n");
  if (nl != std::string::npos) out.resize(nl);
  return out;
}

class RestDocs : public DocsApi {
 public:
  RestDocs(std::string base, std::string prefix, std::string project, std::string command)
      : base_(std::move(base)),
        prefix_(std::move(prefix)),
        project_(std::move(project)),
        command_(std::move(command)) {}

  Reply commit(const json& body) override { return post(":commit", body, false); }
  Reply batch_get(const json& body) override { return post(":batchGet", body, true); }
  Reply run_query(const json& body) override { return post(":runQuery", body, true); }
  void wait(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

 private:
  // The lock stays held while the command runs, so callers that arrive meanwhile wait and then
  // find the new token.
  std::string bearer(bool renew) {
    std::lock_guard lock(token_mutex_);
    auto now = std::chrono::steady_clock::now();
    if (!command_.empty() &&
        (renew || token_.empty() || now - fetched_ > std::chrono::minutes(45))) {
      token_ = run_command(command_);
      fetched_ = now;
    }
    return token_;
  }

  // One kept-alive connection per concurrent caller.
  std::unique_ptr<httplib::Client> lease() {
    {
      std::lock_guard lock(pool_mutex_);
      if (!pool_.empty()) {
        auto c = std::move(pool_.back());
        pool_.pop_back();
        return c;
      }
    }
    // Reached only when no idle client was waiting, so the pool grows to the largest number of
    // calls made at once.
    auto c = std::make_unique<httplib::Client>(base_);
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true);
    c->set_connection_timeout(5);
    c->set_read_timeout(10);
    c->set_write_timeout(10);
    return c;
  }
  void give_back(std::unique_ptr<httplib::Client> c) {
    std::lock_guard lock(pool_mutex_);
    pool_.push_back(std::move(c));
  }

  Reply post(const std::string& op, const json& body, bool stream) {
    std::string path = prefix_ + "/v1/" + database_root(project_) + op;
    std::string text = dump(body);
    auto client = lease();
    Reply out = store_error(401, "The document service refused the credential.", stream);
    for (int attempt = 0; attempt < 2; ++attempt) {
      httplib::Headers h;
      std::string t = bearer(attempt > 0);
      if (!t.empty()) h.emplace("Authorization", "Bearer " + t);
      auto res = client->Post(path.c_str(), h, text, "application/json");
      if (!res) {
        // No second try here: a commit whose answer was lost may already have been applied.
        out = store_error(503, "The document service did not answer.", stream);
        break;
      }
      // Only the first 401 leads to another round, where bearer(true) runs the command again; a
      // second 401 is handled like any other status.
      if (res->status == 401 && attempt == 0) continue;
      out.status = res->status;
      if (!parse_json(res->body, &out.body))
        out = store_error(502, "The document service answered no JSON.", stream);
      break;
    }
    give_back(std::move(client));
    return out;
  }

  std::string base_, prefix_, project_, command_, token_;
  std::mutex token_mutex_, pool_mutex_;
  std::vector<std::unique_ptr<httplib::Client>> pool_;
  std::chrono::steady_clock::time_point fetched_;
};

}  // namespace

std::unique_ptr<DocsApi> make_rest_docs(const std::string& url, const std::string& project,
                                        const std::string& token_command) {
  auto scheme = url.find("://");
  if (scheme == std::string::npos) return nullptr;
  auto slash = url.find('/', scheme + 3);
  std::string base = slash == std::string::npos ? url : url.substr(0, slash);
  std::string prefix = slash == std::string::npos ? "" : url.substr(slash);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  auto d = std::make_unique<RestDocs>(base, prefix, project, token_command);
  return d;
}

}  // namespace server
