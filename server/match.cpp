#include "server/match.hpp"

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "ai/bot.hpp"
#include "game_core/game.hpp"
#include "value/json.hpp"

namespace server {

namespace gc = game_core;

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

namespace {

// ---- Snapshots and commit plans ---------------------------------------------------------

struct Snap {
  bool exists = false;
  std::string update_time;
  json fields = json::object();
};

std::string str_field(const json& fields, const char* name) {
  auto it = fields.find(name);
  if (it == fields.end() || !it->contains("stringValue")) return {};
  return (*it)["stringValue"].get<std::string>();
}

json sv(const std::string& s) { return {{"stringValue", s}}; }

class Plan {
 public:
  explicit Plan(std::string root) : root_(std::move(root)) {}
  std::string name(const std::string& coll, const std::string& id) const {
    return root_ + "/" + coll + "/" + id;
  }
  // A whole document, written only if it is still as it was read.
  void put(const std::string& coll, const std::string& id, const json& fields, const Snap* read) {
    json w = {{"update", {{"name", name(coll, id)}, {"fields", fields}}}};
    if (read)
      w["currentDocument"] =
          read->exists ? json{{"updateTime", read->update_time}} : json{{"exists", false}};
    writes_.push_back(std::move(w));
  }
  // Only the named fields, whatever else the document holds.
  void patch(const std::string& coll, const std::string& id, const json& fields) {
    json paths = json::array();
    for (auto it = fields.begin(); it != fields.end(); ++it) paths.push_back(it.key());
    writes_.push_back({{"update", {{"name", name(coll, id)}, {"fields", fields}}},
                       {"updateMask", {{"fieldPaths", paths}}}});
  }
  void erase(const std::string& coll, const std::string& id, const Snap* read) {
    json w = {{"delete", name(coll, id)}};
    if (read && read->exists) w["currentDocument"] = {{"updateTime", read->update_time}};
    writes_.push_back(std::move(w));
  }
  json body() const { return {{"writes", writes_}}; }

 private:
  std::string root_;
  json writes_ = json::array();
};

// A commit that failed because what it read has changed since: worth working out again.
bool lost_race(const Reply& r) { return r.status == 400 || r.status == 404 || r.status == 409; }

// ---- Rooms ------------------------------------------------------------------------------

struct Room {
  std::string id, code, rules;
  std::vector<std::string> members;  // host first
  std::vector<bool> google;          // by member, from the account records
  int matches = 0;
  // The current or last match.
  bool has_match = false;
  gc::MatchState match;
  std::vector<std::string> seats;  // uid by seat
  std::vector<bool> seat_google;
  std::vector<int> timeouts;  // timeouts in a row by seat
  gc::Events events;          // of the last change, engine seats
  std::int64_t deadline_us = 0;
  std::int64_t window_id = -1;  // the window the deadline belongs to
  std::string reason;
  bool ranked = false;

  bool running() const { return has_match && match.phase != gc::Phase::finished; }
  int member(const std::string& uid) const {
    for (std::size_t i = 0; i < members.size(); ++i)
      if (members[i] == uid) return static_cast<int>(i);
    return -1;
  }
  int seat(const std::string& uid) const {
    for (std::size_t i = 0; i < seats.size(); ++i)
      if (seats[i] == uid) return static_cast<int>(i);
    return -1;
  }
};

json value_json(const value::Value& v) {
  json j;
  parse_json(value::to_json(v), &j);
  return j;
}

json room_json(const Room& r) {
  json j = {{"id", r.id},
            {"code", r.code},
            {"rules", r.rules},
            {"members", r.members},
            {"google", r.google},
            {"matches", r.matches},
            {"seats", r.seats},
            {"seat_google", r.seat_google},
            {"timeouts", r.timeouts},
            {"deadline", r.deadline_us},
            {"window", r.window_id},
            {"reason", r.reason},
            {"ranked", r.ranked}};
  if (r.has_match) {
    j["match"] = value_json(gc::to_value(r.match));
    j["events"] = value_json(gc::to_value(r.events));
  }
  return j;
}

bool room_from(const json& j, Room* r) {
  try {
    r->id = j.at("id").get<std::string>();
    r->code = j.at("code").get<std::string>();
    r->rules = j.at("rules").get<std::string>();
    r->members = j.at("members").get<std::vector<std::string>>();
    r->google = j.at("google").get<std::vector<bool>>();
    r->matches = j.at("matches").get<int>();
    r->seats = j.at("seats").get<std::vector<std::string>>();
    r->seat_google = j.at("seat_google").get<std::vector<bool>>();
    r->timeouts = j.at("timeouts").get<std::vector<int>>();
    r->deadline_us = j.at("deadline").get<std::int64_t>();
    r->window_id = j.at("window").get<std::int64_t>();
    r->reason = j.at("reason").get<std::string>();
    r->ranked = j.at("ranked").get<bool>();
    r->has_match = j.contains("match");
    if (r->has_match) {
      value::Value v;
      if (!value::from_json(dump(j["match"]), &v) || !gc::from_value(v, &r->match)) return false;
      value::Value ev;
      if (!value::from_json(dump(j.at("events")), &ev) || !ev.is_array()) return false;
      r->events.clear();
      for (const auto& e : ev.as_array()) {
        gc::Event x;
        if (!gc::from_value(e, &x) || r->events.size() == gc::Events::capacity) return false;
        r->events.push_back(x);
      }
    }
  } catch (const json::exception&) {
    return false;
  }
  return r->members.size() == r->google.size() && r->seats.size() == r->seat_google.size() &&
         r->timeouts.size() == r->seats.size();
}

// ---- Views ------------------------------------------------------------------------------

// Seat numbers as the viewer counts them: the viewer at 0.
int turn(int seat, int viewer, int n) { return seat < 0 ? seat : (seat - viewer + n) % n; }

json game_view(const Room& r, int viewer) {
  int n = static_cast<int>(r.seats.size());
  gc::SeatView v = gc::observe(r.match, viewer);
  gc::SeatView out = v;
  for (int i = 0; i < n; ++i) out.players[i] = v.players[(i + viewer) % n];
  out.seat = 0;
  out.actor = turn(v.actor, viewer, n);
  out.loser = turn(v.loser, viewer, n);
  out.safe.clear();
  for (int s : v.safe) out.safe.push_back(turn(s, viewer, n));
  json g = value_json(gc::to_value(out));
  gc::Events ev = r.events;
  for (auto& e : ev) e.seat = turn(e.seat, viewer, n);
  g["events"] = value_json(gc::to_value(ev));
  json names = json::array();
  for (int i = 0; i < n; ++i) {
    int s = (i + viewer) % n;
    names.push_back(alias(r.seats[s], r.seat_google[s]));
  }
  g["names"] = names;
  return g;
}

// What `uid` sees of room r (nullptr: no room).
std::string payload(const Room* r, const std::string& uid) {
  if (!r) return "{}";
  json p = json::object();
  int m = r->member(uid);
  int s = r->has_match ? r->seat(uid) : -1;
  if (m < 0 && s < 0) return "{}";
  p["id"] = r->id;
  if (m >= 0) {
    p["code"] = r->code;
    p["rules"] = r->rules;
    json names = json::array();
    for (std::size_t i = 0; i < r->members.size(); ++i)
      names.push_back(alias(r->members[i], r->google[i]));
    p["names"] = names;
    p["host"] = m == 0;
  }
  bool all_google = std::all_of(r->google.begin(), r->google.end(), [](bool g) { return g; });
  p["ranked"] = s >= 0 ? r->ranked : all_google;
  if (s >= 0) {
    p["id"] = r->match.id.str();
    p["game"] = game_view(*r, s);
    p["deadline"] = static_cast<double>(r->deadline_us) / 1e6;
    p["reason"] = r->reason;
  }
  return dump(p);
}

// ---- Engine steps -----------------------------------------------------------------------

std::int64_t window_length(const Room& r, const MatchOptions& o) {
  return o.window_ms > 0 ? o.window_ms : r.match.ms;
}

// The deadline after a change at time now.
void set_deadline(Room& r, const MatchOptions& o, std::int64_t now, bool fresh_turn) {
  const gc::MatchState& s = r.match;
  if (s.phase == gc::Phase::finished) {
    r.deadline_us = 0;
    r.window_id = -1;
  } else if (s.phase == gc::Phase::setup) {
    if (r.deadline_us == 0) r.deadline_us = now + o.setup_ms * 1000;
  } else if (s.phase == gc::Phase::interrupt) {
    // Bids do not extend a window.
    if (r.window_id != s.window->id) {
      r.window_id = s.window->id;
      r.deadline_us = now + window_length(r, o) * 1000;
    }
  } else if (fresh_turn) {
    r.window_id = -1;
    r.deadline_us = now + o.turn_ms * 1000;
  }
}

void forfeit(Room& r, int seat, const std::string& reason) {
  gc::MatchState& s = r.match;
  int n = static_cast<int>(s.players.size());
  s.rev += 1;
  s.key = gc::CommandKey(s.id.str() + "/" + std::to_string(s.rev) + "/" + std::to_string(seat) +
                         "/forfeit");
  s.phase = gc::Phase::finished;
  s.actor = -1;
  s.pending.reset();
  s.window.reset();
  // A finished match holds no opening rank and no seat still choosing, whenever the forfeit
  // came: the record must stay one that the engine reads back.
  s.opening = 0;
  for (auto& p : s.players) p.locked = true;
  // Everyone still playing finishes ahead of the forfeiting seat, in turn order after it.
  for (int k = 1; k < n; ++k) {
    int x = (seat + k) % n;
    if (std::find(s.safe.begin(), s.safe.end(), x) == s.safe.end()) s.safe.push_back(x);
  }
  s.loser = seat;
  r.events.clear();
  gc::Event e;
  e.type = gc::EventType::finish;
  e.seat = seat;
  r.events.push_back(e);
  r.reason = reason;
  r.deadline_us = 0;
  r.window_id = -1;
}

// A Normal bot's move for a seat whose time ran out.
std::optional<gc::Command> bot_move(const Room& r, int seat) {
  gc::SeatView v = gc::observe(r.match, seat);
  v.skill = ai::NORMAL;
  // Mixed in unsigned arithmetic: seeds use all 63 bits, and wrapping is meant.
  std::uint64_t mix = static_cast<std::uint64_t>(r.match.seed) * 1000003u +
                      static_cast<std::uint64_t>(r.match.rev) * 7919u +
                      static_cast<std::uint64_t>(seat) * 131u + 731u;
  return ai::decide(v, static_cast<std::int64_t>(mix & 0x7FFFFFFFFFFFFFFFu));
}

std::string error_code(std::string_view engine, const Room& r, int seat) {
  if (engine == gc::STALE_REVISION || engine == gc::WINDOW_CLOSED || engine == gc::WRONG_MATCH ||
      engine == gc::GAME_FINISHED || engine == gc::DUPLICATE)
    return "late";
  if (std::find(r.match.safe.begin(), r.match.safe.end(), seat) != r.match.safe.end())
    return "safe";
  return "move";
}

const std::vector<std::string> MOVES = {"setup", "play", "jump", "take", "up", "down"};

bool card_list(const json& j, gc::CardList* out) {
  if (!j.is_array() || j.size() > 52) return false;
  out->clear();
  for (const json& c : j) {
    if (!c.is_number_integer()) return false;
    std::int64_t x = c.get<std::int64_t>();
    if (x < -2 || x > 51) return false;
    out->push_back(static_cast<int>(x));
  }
  return true;
}

std::string random_digits() {
  std::string b = random_bytes(4);
  std::uint32_t v = 0;
  for (unsigned char c : b) v = v << 8 | c;
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06u", v % 1000000);
  return buf;
}

}  // namespace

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

namespace {

// Reads documents by (collection, id); false when the service did not answer.
bool read(DocsApi& docs, const Plan& plan,
          const std::vector<std::pair<std::string, std::string>>& which,
          std::map<std::string, Snap>* out) {
  json names = json::array();
  for (const auto& [c, id] : which) names.push_back(plan.name(c, id));
  Reply r = docs.batch_get({{"documents", names}});
  if (r.status != 200 || !r.body.is_array()) return false;
  for (const auto& [c, id] : which) (*out)[c + "/" + id] = Snap{};
  for (const json& e : r.body) {
    if (!e.contains("found")) continue;
    const json& f = e["found"];
    std::string name = f.value("name", "");
    std::string key = name.substr(name.rfind('/', name.rfind('/') - 1) + 1);
    Snap s;
    s.exists = true;
    s.update_time = f.value("updateTime", "");
    if (f.contains("fields")) s.fields = f["fields"];
    (*out)[key] = std::move(s);
  }
  return true;
}

// The documents a change of room r writes: the room, and every member's (and every seat's)
// payload. `gone` lists users who just left r and now see nothing of it.
void write_room(Plan& plan, const Room* r, const std::string& room_id, const Snap* room_snap,
                const std::string& requester, const std::vector<std::string>& gone) {
  if (r) {
    json fields = {{"state", sv(dump(room_json(*r)))}, {"live", {{"booleanValue", true}}}};
    if (r->deadline_us > 0) fields["due"] = {{"timestampValue", format_time(r->deadline_us)}};
    plan.put("rooms", room_id, fields, room_snap);
    std::vector<std::string> seen;
    auto share = [&](const std::string& uid) {
      if (uid == requester || std::find(seen.begin(), seen.end(), uid) != seen.end()) return;
      seen.push_back(uid);
      plan.patch("seats", uid, {{"payload", sv(payload(r, uid))}});
    };
    for (const auto& m : r->members) share(m);
    if (r->has_match)
      for (const auto& s : r->seats) share(s);
  } else {
    plan.erase("rooms", room_id, room_snap);
  }
  for (const auto& g : gone)
    if (g != requester && (!r || (r->member(g) < 0 && (!r->has_match || r->seat(g) < 0))))
      plan.patch("seats", g, {{"payload", sv("{}")}});
}

// Leaderboard rows of a ranked match that has just finished.
bool rank(DocsApi& docs, Plan& plan, const Room& r) {
  if (!r.ranked || r.match.phase != gc::Phase::finished) return true;
  std::vector<std::pair<std::string, std::string>> which;
  for (const auto& s : r.seats) which.push_back({"leaderboard", s});
  std::map<std::string, Snap> snaps;
  if (!read(docs, plan, which, &snaps)) return false;
  for (std::size_t i = 0; i < r.seats.size(); ++i) {
    const Snap& s = snaps["leaderboard/" + r.seats[i]];
    auto num = [&](const char* k) -> std::int64_t {
      auto it = s.fields.find(k);
      if (it == s.fields.end() || !it->contains("integerValue")) return 0;
      return std::stoll((*it)["integerValue"].get<std::string>());
    };
    bool safe = static_cast<int>(i) != r.match.loser;
    std::int64_t won = num("won") + (safe ? 1 : 0), played = num("played") + 1,
                 streak = safe ? num("streak") + 1 : 0;
    json fields = {{"name", sv(alias(r.seats[i], true))},
                   {"won", {{"integerValue", std::to_string(won)}}},
                   {"played", {{"integerValue", std::to_string(played)}}},
                   {"streak", {{"integerValue", std::to_string(streak)}}}};
    plan.put("leaderboard", r.seats[i], fields, &s);
  }
  return true;
}

}  // namespace

bool MatchServer::handle_request(const std::string& uid) {
  if (!valid_segment(uid)) return false;
  for (int attempt = 0; attempt < 8; ++attempt) {
    Plan plan(database_root(opt_.project));
    std::map<std::string, Snap> snaps;
    if (!read(docs_, plan, {{"requests", uid}, {"users", uid}, {"accounts", uid}}, &snaps))
      return false;
    const Snap& req = snaps["requests/" + uid];
    if (!req.exists) return false;
    auto pending = req.fields.find("pending");
    if (pending == req.fields.end() || !pending->contains("booleanValue") ||
        !(*pending)["booleanValue"].get<bool>())
      return false;
    std::int64_t now = now_us();
    // The request is marked handled in the same commit that answers it.
    json done = req.fields;
    done["pending"] = {{"booleanValue", false}};
    plan.put("requests", uid, done, &req);

    const Snap& user = snaps["users/" + uid];
    std::string ticket = str_field(req.fields, "ticket");
    std::vector<std::string> recent;
    if (user.exists && user.fields.contains("recent"))
      for (const json& t : user.fields["recent"]["arrayValue"].value("values", json::array()))
        recent.push_back(t.value("stringValue", ""));
    bool google = str_field(snaps["accounts/" + uid].fields, "provider") == "google.com";
    std::string room_id = str_field(user.fields, "room");

    // A ticket already answered (a replay) or none at all is put down without an answer.
    if (ticket.empty() || std::find(recent.begin(), recent.end(), ticket) != recent.end()) {
      Reply c = docs_.commit(plan.body());
      if (c.status == 200) return true;
      if (lost_race(c)) continue;
      return false;
    }
    recent.push_back(ticket);
    if (recent.size() > 16) recent.erase(recent.begin());

    Room room, other;
    bool in_room = false;
    Snap room_snap, other_snap;
    if (!room_id.empty()) {
      std::map<std::string, Snap> rs;
      if (!read(docs_, plan, {{"rooms", room_id}}, &rs)) return false;
      room_snap = rs["rooms/" + room_id];
      in_room = room_snap.exists && room_from(
                                        [&] {
                                          json j;
                                          parse_json(str_field(room_snap.fields, "state"), &j);
                                          return j;
                                        }(),
                                        &room);
      if (in_room && room.member(uid) < 0) in_room = false;
    }

    std::string error;
    json request;
    std::string kind;
    const json* args = nullptr;
    if (!parse_json(str_field(req.fields, "payload"), &request) || !request.is_object() ||
        !request.contains("kind") || !request["kind"].is_string() ||
        (request.contains("args") && !request["args"].is_object()) ||
        (request.contains("id") && !request["id"].is_string())) {
      error = "invalid";
    } else {
      kind = request["kind"].get<std::string>();
      static const json EMPTY = json::object();
      args = request.contains("args") ? &request["args"] : &EMPTY;
    }

    // What the request changes.
    bool room_changed = false, room_deleted = false, new_room = false;
    std::string new_user_room = room_id;
    std::vector<std::string> gone;
    std::string new_code;
    bool finished_now = false;

    auto leave_room = [&](Room& r) {
      // Leaving: a running match is forfeited, a host hands the room to the next member.
      int m = r.member(uid);
      if (m < 0) return;
      if (r.running()) {
        int s = r.seat(uid);
        if (s >= 0) {
          forfeit(r, s, "forfeit");
          finished_now = true;
        }
      }
      r.members.erase(r.members.begin() + m);
      r.google.erase(r.google.begin() + m);
      gone.push_back(uid);
    };

    if (error.empty() && kind == "create") {
      std::string rules = args->contains("rules") && (*args)["rules"].is_string()
                              ? (*args)["rules"].get<std::string>()
                              : "";
      if (rules != "classic-v1" && rules != "israeli-v1") {
        error = "invalid";
      } else if (in_room && (room.running() || !room.has_match)) {
        error = "active";
      } else {
        if (in_room) {
          other = room;
          other_snap = room_snap;
          leave_room(other);
        }
        room = Room{};
        room.id = hex(random_bytes(8));
        room.code = random_digits();
        room.rules = rules;
        room.members = {uid};
        room.google = {google};
        new_room = true;
        new_user_room = room.id;
        new_code = room.code;
      }
    } else if (error.empty() && kind == "join") {
      std::string code = args->contains("code") && (*args)["code"].is_string()
                             ? (*args)["code"].get<std::string>()
                             : "";
      bool six = code.size() == 6 && std::all_of(code.begin(), code.end(), ::isdigit);
      if (in_room && room.code == code) {
        // Already there: nothing changes.
      } else if (in_room && (room.running() || !room.has_match)) {
        error = "active";
      } else if (!six) {
        error = "missing";
      } else {
        std::map<std::string, Snap> cs;
        if (!read(docs_, plan, {{"codes", code}}, &cs)) return false;
        std::string target = str_field(cs["codes/" + code].fields, "room");
        Room t;
        Snap t_snap;
        bool found = false;
        if (!target.empty()) {
          std::map<std::string, Snap> ts;
          if (!read(docs_, plan, {{"rooms", target}}, &ts)) return false;
          t_snap = ts["rooms/" + target];
          json j;
          found = t_snap.exists && parse_json(str_field(t_snap.fields, "state"), &j) &&
                  room_from(j, &t);
        }
        if (!found) {
          error = "missing";
        } else if (t.members.size() >= 4) {
          error = "full";
        } else if (t.running()) {
          error = "active";
        } else {
          if (in_room) {
            other = room;
            other_snap = room_snap;
            leave_room(other);
          }
          room = t;
          room_snap = t_snap;
          room.members.push_back(uid);
          room.google.push_back(google);
          room_changed = true;
          in_room = true;
          new_user_room = room.id;
        }
      }
    } else if (error.empty() && kind == "start") {
      if (!in_room) {
        error = "missing";
      } else if (room.running()) {
        error = "active";
      } else if (room.member(uid) != 0 || room.members.size() < 2) {
        error = "move";
      } else {
        room.matches += 1;
        std::string seed_bytes = random_bytes(8);
        std::uint64_t bits = 0;
        for (unsigned char c : seed_bytes) bits = bits << 8 | c;
        std::int64_t seed = static_cast<std::int64_t>(bits & 0x7FFFFFFFFFFFFFFFu);
        room.match = gc::deal(static_cast<int>(room.members.size()), room.rules, seed,
                              room.id + "-" + std::to_string(room.matches));
        room.has_match = true;
        room.seats = room.members;
        room.seat_google = room.google;
        room.timeouts.assign(room.seats.size(), 0);
        room.events.clear();
        room.reason = "";
        room.ranked = std::all_of(room.google.begin(), room.google.end(), [](bool g) { return g; });
        room.deadline_us = 0;
        room.window_id = -1;
        set_deadline(room, opt_, now, true);
        room_changed = true;
      }
    } else if (error.empty() && kind == "leave") {
      if (in_room) {
        leave_room(room);
        room_changed = true;
        new_user_room = "";
      }
    } else if (error.empty() && std::find(MOVES.begin(), MOVES.end(), kind) != MOVES.end()) {
      int seat = in_room && room.has_match ? room.seat(uid) : -1;
      if (seat < 0) {
        error = "missing";
      } else if (!room.running() || request.value("id", "") != room.match.id.str()) {
        error = "late";
      } else {
        gc::Command c;
        const json& a = *args;
        bool shape = a.contains("rev") && a["rev"].is_number_integer() && a.contains("window") &&
                     a["window"].is_number_integer() &&
                     card_list(a.value("cards", json::array()), &c.cards) &&
                     card_list(a.value("extra", json::array()), &c.extra) &&
                     (!a.contains("slot") || a["slot"].is_number_integer());
        if (!shape) {
          error = "move";
        } else {
          c.id = room.match.id;
          c.rev = a["rev"].get<std::int64_t>();
          c.actor = seat;
          c.kind = gc::parse_kind(kind);
          c.slot =
              a.contains("slot")
                  ? static_cast<int>(std::clamp<std::int64_t>(a["slot"].get<std::int64_t>(), -1, 3))
                  : -1;
          c.window = a["window"].get<std::int64_t>();
          // Every seat sets up at once, and another seat locking its table moves the
          // revision without changing this seat's cards: a set-up made for an earlier view of
          // this set-up is still the seat's own choice, so it is taken, not answered "late".
          if (c.kind == gc::Kind::setup && room.match.phase == gc::Phase::setup &&
              !room.match.players[seat].locked && c.rev < room.match.rev && c.rev >= 0)
            c.rev = room.match.rev;
          c.key = gc::CommandKey(c.id.str() + "/" + std::to_string(c.rev) + "/" +
                                 std::to_string(seat) + "/" + kind);
          gc::Events ev;
          std::string_view e = gc::apply_in_place(room.match, c, &ev);
          if (!e.empty()) {
            error = error_code(e, room, seat);
          } else {
            room.events = ev;
            room.timeouts[seat] = 0;
            set_deadline(room, opt_, now, true);
            room_changed = true;
            finished_now = room.match.phase == gc::Phase::finished;
          }
        }
      }
    } else if (error.empty()) {
      error = "invalid";
    }

    // The commit.
    if (!error.empty()) {
      room_changed = new_room = false;
      new_user_room = room_id;
    }
    room_deleted = room_changed && room.members.empty();
    // Answered tickets, counted: what the load tool and the tests compare with what was sent.
    std::int64_t handled = 0;
    if (user.fields.contains("handled") && user.fields["handled"].contains("integerValue"))
      handled = std::stoll(user.fields["handled"]["integerValue"].get<std::string>());
    json user_fields = {{"room", sv(new_user_room)},
                        {"handled", {{"integerValue", std::to_string(handled + 1)}}}};
    json tickets = json::array();
    for (const auto& t : recent) tickets.push_back(sv(t));
    user_fields["recent"] = {
        {"arrayValue", tickets.empty() ? json::object() : json{{"values", tickets}}}};
    plan.put("users", uid, user_fields, &user);
    if (!other.id.empty()) {
      write_room(plan, other.members.empty() ? nullptr : &other, other.id, &other_snap, uid, gone);
      // The room left behind had no running match (else the request was refused): nothing
      // to rank.
      if (other.members.empty()) plan.erase("codes", other.code, nullptr);
    }
    const Room* mine = nullptr;
    if (new_room) {
      Snap none;
      plan.put("codes", new_code, {{"room", sv(room.id)}}, &none);
      write_room(plan, &room, room.id, &none, uid, {});
      mine = &room;
    } else if (room_changed) {
      write_room(plan, room_deleted ? nullptr : &room, room.id, &room_snap, uid, gone);
      if (room_deleted) plan.erase("codes", room.code, nullptr);
      if (finished_now && !rank(docs_, plan, room)) return false;
      mine = room_deleted ? nullptr : &room;
    } else if (in_room) {
      mine = &room;
    }
    // A seat that has just forfeited still sees its finished match, without the room.
    const Room* seen = mine ? mine : (!other.id.empty() ? &other : nullptr);
    if (!mine && kind == "leave" && room.has_match) seen = &room;
    std::string own = payload(seen, uid);
    plan.put("seats", uid, {{"ack", sv(ticket)}, {"error", sv(error)}, {"payload", sv(own)}},
             nullptr);
    Reply c = docs_.commit(plan.body());
    if (c.status == 200) return true;
    // A taken room code is drawn again on the next attempt.
    if (lost_race(c)) continue;
    return false;
  }
  return false;
}

bool MatchServer::handle_deadline(const std::string& room_id) {
  if (!valid_segment(room_id)) return false;
  for (int attempt = 0; attempt < 8; ++attempt) {
    Plan plan(database_root(opt_.project));
    std::map<std::string, Snap> rs;
    if (!read(docs_, plan, {{"rooms", room_id}}, &rs)) return false;
    Snap snap = rs["rooms/" + room_id];
    Room room;
    json j;
    if (!snap.exists || !parse_json(str_field(snap.fields, "state"), &j) || !room_from(j, &room))
      return false;
    std::int64_t now = now_us();
    if (!room.running() || room.deadline_us == 0 || room.deadline_us > now) {
      if (room.running()) return false;
      // A stale deadline on a room with nothing to time: drop it.
      room.deadline_us = 0;
      write_room(plan, &room, room.id, &snap, "", {});
      Reply c = docs_.commit(plan.body());
      if (c.status == 200 || !lost_race(c)) return c.status == 200;
      continue;
    }
    gc::MatchState& s = room.match;
    if (s.phase == gc::Phase::interrupt) {
      gc::Command c = gc::command(s, -1, gc::Kind::expire);
      gc::Events ev;
      if (gc::apply_in_place(s, c, &ev).empty()) room.events = ev;
      set_deadline(room, opt_, now, true);
    } else if (s.phase == gc::Phase::setup) {
      // Every seat that has not chosen gets a bot's choice, and a timeout.
      gc::Events all;
      bool forfeited = false;
      for (int seat = 0; seat < static_cast<int>(s.players.size()) && !forfeited; ++seat) {
        if (s.players[seat].locked) continue;
        if (++room.timeouts[seat] >= 2) {
          forfeit(room, seat, "timeout");
          forfeited = true;
          break;
        }
        auto c = bot_move(room, seat);
        gc::Events ev;
        if (c && gc::apply_in_place(s, *c, &ev).empty())
          for (const auto& e : ev)
            if (all.size() < gc::Events::capacity) all.push_back(e);
      }
      if (!forfeited) {
        room.events = all;
        room.deadline_us = 0;
        set_deadline(room, opt_, now, true);
      }
    } else {
      int seat = s.actor;
      if (++room.timeouts[seat] >= 2) {
        forfeit(room, seat, "timeout");
      } else {
        auto c = bot_move(room, seat);
        gc::Events ev;
        if (c && gc::apply_in_place(s, *c, &ev).empty()) {
          room.events = ev;
          set_deadline(room, opt_, now, true);
        } else {
          forfeit(room, seat, "timeout");
        }
      }
    }
    write_room(plan, &room, room.id, &snap, "", {});
    if (s.phase == gc::Phase::finished && !rank(docs_, plan, room)) return false;
    Reply c = docs_.commit(plan.body());
    if (c.status == 200) return true;
    if (!lost_race(c)) return false;
  }
  return false;
}

}  // namespace server
