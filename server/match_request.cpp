// A user's request worked out: the room it creates, joins, starts or leaves, or the move it
// makes, and the one commit that answers it.
#include <algorithm>
#include <map>

#include "server/match_room.hpp"

namespace server {

using namespace match_internal;

namespace {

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

// One request being worked out: who asks, the room they are in, and what the request
// changes.
struct Change {
  DocsApi& docs;
  Plan& plan;
  const MatchOptions& opt;
  std::string uid;
  bool google = false;
  std::int64_t now = 0;

  Room room, other;  // other: the room left behind for a new one
  bool in_room = false;
  Snap room_snap, other_snap;

  std::string error;
  bool room_changed = false, new_room = false;
  std::string new_user_room;
  std::vector<std::string> gone;
  std::string new_code;
  bool finished_now = false;

  void leave_room(Room& r) {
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
  }

  // Before a new or joined room: the one the user is in is left behind.
  void leave_current() {
    if (!in_room) return;
    other = room;
    other_snap = room_snap;
    leave_room(other);
  }

  void create(const json& args) {
    std::string rules =
        args.contains("rules") && args["rules"].is_string() ? args["rules"].get<std::string>() : "";
    if (rules != "classic-v1" && rules != "israeli-v1") {
      error = "invalid";
    } else if (in_room && (room.running() || !room.has_match)) {
      error = "active";
    } else {
      leave_current();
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
  }

  // False when the service did not answer.
  bool join(const json& args) {
    std::string code =
        args.contains("code") && args["code"].is_string() ? args["code"].get<std::string>() : "";
    bool six = code.size() == 6 && std::all_of(code.begin(), code.end(), ::isdigit);
    if (in_room && room.code == code) {
      // Already there: nothing changes.
    } else if (in_room && (room.running() || !room.has_match)) {
      error = "active";
    } else if (!six) {
      error = "missing";
    } else {
      std::map<std::string, Snap> cs;
      if (!read(docs, plan, {{"codes", code}}, &cs)) return false;
      std::string target = str_field(cs["codes/" + code].fields, "room");
      Room t;
      Snap t_snap;
      bool found = false;
      if (!target.empty() && !read_room(docs, plan, target, &t_snap, &t, &found)) return false;
      if (!found) {
        error = "missing";
      } else if (t.members.size() >= 4) {
        error = "full";
      } else if (t.running()) {
        error = "active";
      } else {
        leave_current();
        room = t;
        room_snap = t_snap;
        room.members.push_back(uid);
        room.google.push_back(google);
        room_changed = true;
        in_room = true;
        new_user_room = room.id;
      }
    }
    return true;
  }

  void start() {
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
      set_deadline(room, opt, now, true);
      room_changed = true;
    }
  }

  void leave() {
    if (in_room) {
      leave_room(room);
      room_changed = true;
      new_user_room = "";
    }
  }

  void move(const std::string& kind, const json& request, const json& a) {
    int seat = in_room && room.has_match ? room.seat(uid) : -1;
    if (seat < 0) {
      error = "missing";
      return;
    }
    if (!room.running() || request.value("id", "") != room.match.id.str()) {
      error = "late";
      return;
    }
    gc::Command c;
    bool shape = a.contains("rev") && a["rev"].is_number_integer() && a.contains("window") &&
                 a["window"].is_number_integer() &&
                 card_list(a.value("cards", json::array()), &c.cards) &&
                 card_list(a.value("extra", json::array()), &c.extra) &&
                 (!a.contains("slot") || a["slot"].is_number_integer());
    if (!shape) {
      error = "move";
      return;
    }
    c.id = room.match.id;
    c.rev = a["rev"].get<std::int64_t>();
    c.actor = seat;
    c.kind = gc::parse_kind(kind);
    c.slot = a.contains("slot")
                 ? static_cast<int>(std::clamp<std::int64_t>(a["slot"].get<std::int64_t>(), -1, 3))
                 : -1;
    c.window = a["window"].get<std::int64_t>();
    // Every seat sets up at once, and another seat locking its table moves the
    // revision without changing this seat's cards: a set-up made for an earlier view of
    // this set-up is still the seat's own choice, so it is taken, not answered "late".
    if (c.kind == gc::Kind::setup && room.match.phase == gc::Phase::setup &&
        !room.match.players[seat].locked && c.rev < room.match.rev && c.rev >= 0)
      c.rev = room.match.rev;
    c.key = gc::CommandKey(c.id.str() + "/" + std::to_string(c.rev) + "/" + std::to_string(seat) +
                           "/" + kind);
    gc::Events ev;
    std::string_view e = gc::apply_in_place(room.match, c, &ev);
    if (!e.empty()) {
      error = error_code(e, room, seat);
    } else {
      room.events = ev;
      room.timeouts[seat] = 0;
      set_deadline(room, opt, now, true);
      room_changed = true;
      finished_now = room.match.phase == gc::Phase::finished;
    }
  }
  // The commit's writes: the user's record, the rooms changed or left behind, and the
  // requester's answer. False when the service did not answer.
  bool write(const Snap& user, const std::vector<std::string>& recent, const std::string& ticket,
             const std::string& room_id, const std::string& kind) {
    if (!error.empty()) {
      room_changed = new_room = false;
      new_user_room = room_id;
    }
    bool room_deleted = room_changed && room.members.empty();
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
      if (finished_now && !rank(docs, plan, room)) return false;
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
    return true;
  }
};

// The request's own document, checked; false when it is not one the server can read.
bool read_request(const Snap& req, json* request, std::string* kind, const json** args) {
  if (!parse_json(str_field(req.fields, "payload"), request) || !request->is_object() ||
      !request->contains("kind") || !(*request)["kind"].is_string() ||
      (request->contains("args") && !(*request)["args"].is_object()) ||
      (request->contains("id") && !(*request)["id"].is_string()))
    return false;
  *kind = (*request)["kind"].get<std::string>();
  static const json EMPTY = json::object();
  *args = request->contains("args") ? &(*request)["args"] : &EMPTY;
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

    Change ch{docs_, plan, opt_, uid};
    ch.google = str_field(snaps["accounts/" + uid].fields, "provider") == "google.com";
    ch.now = now;
    ch.new_user_room = room_id;
    Room& room = ch.room;
    if (!room_id.empty()) {
      if (!read_room(docs_, plan, room_id, &ch.room_snap, &room, &ch.in_room)) return false;
      if (ch.in_room && room.member(uid) < 0) ch.in_room = false;
    }

    json request;
    std::string kind;
    const json* args = nullptr;
    if (!read_request(req, &request, &kind, &args)) {
      ch.error = "invalid";
    } else if (kind == "create") {
      ch.create(*args);
    } else if (kind == "join") {
      if (!ch.join(*args)) return false;
    } else if (kind == "start") {
      ch.start();
    } else if (kind == "leave") {
      ch.leave();
    } else if (std::find(MOVES.begin(), MOVES.end(), kind) != MOVES.end()) {
      ch.move(kind, request, *args);
    } else {
      ch.error = "invalid";
    }

    if (!ch.write(user, recent, ticket, room_id, kind)) return false;
    Reply c = docs_.commit(plan.body());
    if (c.status == 200) return true;
    // A taken room code is drawn again on the next attempt.
    if (lost_race(c)) continue;
    return false;
  }
  return false;
}

}  // namespace server
