#include "server/match.hpp"

#include <algorithm>
#include <chrono>
#include <deque>
#include <set>
#include <thread>

namespace server {

// ---- LocalDocs --------------------------------------------------------------------------

LocalDocs::LocalDocs(Store& store, Documents& docs) : docs_(docs) {
  store.on_change([this](const std::string& collection) {
    if (collection == "requests") wake();
  });
}

namespace {
const Caller ADMIN{Caller::admin, ""};
}

Reply LocalDocs::commit(const json& body) { return docs_.commit(ADMIN, body); }
Reply LocalDocs::batch_get(const json& body) { return docs_.batch_get(ADMIN, body); }
Reply LocalDocs::run_query(const json& body) {
  return docs_.run_query(ADMIN, database_root(docs_.project()), body);
}

void LocalDocs::wait(int ms) {
  std::unique_lock lock(m_);
  cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return changed_; });
  changed_ = false;
}

void LocalDocs::wake() {
  {
    std::lock_guard lock(m_);
    changed_ = true;
  }
  cv_.notify_all();
}

// ---- Names ------------------------------------------------------------------------------

std::string alias(const std::string& uid, bool google) {
  std::string h = hex(sha256(uid)).substr(0, 5);
  for (char& c : h) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return (google ? "Ace " : "Guest ") + h;
}

// ---- The loop ---------------------------------------------------------------------------

namespace {

// A query of one field of one collection, in order of that field when `ordered`.
json field_query(const std::string& collection, const std::string& field, const std::string& op,
                 const json& value, bool ordered, int limit) {
  json q = {{"from", json::array({{{"collectionId", collection}}})},
            {"where",
             {{"fieldFilter", {{"field", {{"fieldPath", field}}}, {"op", op}, {"value", value}}}}},
            {"limit", limit}};
  if (ordered) q["orderBy"] = json::array({{{"field", {{"fieldPath", field}}}}});
  return {{"structuredQuery", q}};
}

std::vector<std::string> ids(const Reply& r) {
  std::vector<std::string> out;
  if (r.status != 200 || !r.body.is_array()) return out;
  for (const json& e : r.body)
    if (e.contains("document")) {
      std::string name = e["document"].value("name", "");
      out.push_back(name.substr(name.rfind('/') + 1));
    }
  return out;
}

}  // namespace

void MatchServer::run(std::atomic<bool>& stop) {
  // One loop finds pending requests and passed deadlines; workers work them out side by
  // side, never two for the same user or room at once. Two requests of one room meet at the
  // room's precondition, and the loser works its request out again.
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::string> queue;  // "u" + uid or "r" + room id
  std::set<std::string> busy;     // queued or being worked out
  std::vector<std::thread> workers;
  for (int k = 0; k < std::max(1, opt_.workers); ++k)
    workers.emplace_back([&] {
      while (true) {
        std::string task;
        {
          std::unique_lock l(m);
          cv.wait(l, [&] { return stop.load() || !queue.empty(); });
          if (queue.empty()) return;
          task = std::move(queue.front());
          queue.pop_front();
        }
        if (task[0] == 'u')
          handle_request(task.substr(1));
        else
          handle_deadline(task.substr(1));
        std::lock_guard l(m);
        busy.erase(task);
      }
    });
  json pending = field_query("requests", "pending", "EQUAL", {{"booleanValue", true}}, false, 1000);
  while (!stop.load()) {
    std::vector<std::string> found;
    for (const auto& uid : ids(docs_.run_query(pending))) found.push_back("u" + uid);
    json due = field_query("rooms", "due", "LESS_THAN_OR_EQUAL",
                           {{"timestampValue", format_time(now_us())}}, true, 500);
    for (const auto& room : ids(docs_.run_query(due))) found.push_back("r" + room);
    {
      std::lock_guard l(m);
      for (auto& t : found)
        if (busy.insert(t).second) queue.push_back(std::move(t));
    }
    cv.notify_all();
    docs_.wait(opt_.idle_ms);
  }
  {
    std::lock_guard l(m);
    queue.clear();
  }
  cv.notify_all();
  for (auto& w : workers) w.join();
}

}  // namespace server
