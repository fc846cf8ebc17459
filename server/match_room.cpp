// Rooms in their documents: the record a room document holds, what each member and seat
// sees of it, and the reads and writes of a change.
#include "server/match_room.hpp"

#include <algorithm>

#include "value/json.hpp"

namespace server::match_internal {

// Gives an empty string both for an absent field and for one of another type, so callers cannot
// tell either from a stored empty string.
std::string str_field(const json& fields, const char* name) {
  auto it = fields.find(name);
  if (it == fields.end() || !it->contains("stringValue")) return {};
  return (*it)["stringValue"].get<std::string>();
}

namespace {

// Crosses from the engine's value type to json by way of text: one side prints it, the other
// parses it.
json value_json(const value::Value& v) {
  json j;
  parse_json(value::to_json(v), &j);
  return j;
}

// The keys must stay in step with room_from, which reads each of them with at(): a key missing
// from a stored record makes the whole room unreadable.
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

}  // namespace

// Returns false on a missing key, a wrong type or a match the engine will not take back. By then r
// may be partly filled, so its contents count only when the result is true.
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
    // No flag is stored for this: the presence of the "match" key is the flag, and "events" must
    // then be present too.
    r->has_match = j.contains("match");
    if (r->has_match) {
      value::Value v;
      if (!value::from_json(dump(j["match"]), &v) || !gc::from_value(v, &r->match)) return false;
      value::Value ev;
      if (!value::from_json(dump(j.at("events")), &ev) || !ev.is_array()) return false;
      r->events.clear();
      for (const auto& e : ev.as_array()) {
        gc::Event x;
        // The event list has a fixed capacity, so a record holding more is refused before the push
        // that would overrun it.
        if (!gc::from_value(e, &x) || r->events.size() == gc::Events::capacity) return false;
        r->events.push_back(x);
      }
    }
  } catch (const json::exception&) {
    return false;
  }
  // These lists are parallel, matched by index: google goes with members, seat_google and timeouts
  // go with seats. Other code indexes one by a position found in another, so unequal lengths are
  // refused here.
  return r->members.size() == r->google.size() && r->seats.size() == r->seat_google.size() &&
         r->timeouts.size() == r->seats.size();
}

// ---- Views ------------------------------------------------------------------------------

namespace {

// Seat numbers as the viewer counts them: the viewer at 0.
int turn(int seat, int viewer, int n) { return seat < 0 ? seat : (seat - viewer + n) % n; }

// Turns the whole table so that the viewer sits at 0. With n = 4 and viewer 2, seats 2, 3, 0, 1
// become 0, 1, 2, 3, and an actor at seat 1 becomes (1 - 2 + 4) % 4 = 3. Negative seats, meaning
// nobody, pass through unchanged.
json game_view(const Room& r, int viewer) {
  int n = static_cast<int>(r.seats.size());
  gc::SeatView v = gc::observe(r.match, viewer);
  gc::SeatView out = v;
  // Reads from v and writes to out, because turning one list in place would overwrite players not
  // yet moved.
  for (int i = 0; i < n; ++i) out.players[i] = v.players[(i + viewer) % n];
  out.seat = 0;
  out.actor = turn(v.actor, viewer, n);
  out.loser = turn(v.loser, viewer, n);
  out.safe.clear();
  for (int s : v.safe) out.safe.push_back(turn(s, viewer, n));
  json g = value_json(gc::to_value(out));
  // Works on a copy: the room's own events keep the match's seat numbers, which the next viewer's
  // payload starts from.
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

}  // namespace

// What `uid` sees of room r (nullptr: no room).
std::string payload(const Room* r, const std::string& uid) {
  if (!r) return "{}";
  json p = json::object();
  // Membership and seat are looked up separately. Someone who left may still hold a seat in the
  // last match, and someone who joined after it was dealt is a member without a seat.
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
  // A seat holder sees the flag fixed when the match started; anyone else sees whether all present
  // members have Google accounts, which is what a match started now would get.
  p["ranked"] = s >= 0 ? r->ranked : all_google;
  if (s >= 0) {
    // Replaces the room id set above, since move() compares a request's id with the match id and
    // answers "late" when they differ.
    p["id"] = r->match.id.str();
    p["game"] = game_view(*r, s);
    // Microseconds become seconds, so 1500000 is sent as 1.5; 0 still means no deadline.
    p["deadline"] = static_cast<double>(r->deadline_us) / 1e6;
    p["reason"] = r->reason;
  }
  return dump(p);
}

// Reads documents by (collection, id); false when the service did not answer.
bool read(DocsApi& docs, const Plan& plan,
          const std::vector<std::pair<std::string, std::string>>& which,
          std::map<std::string, Snap>* out) {
  json names = json::array();
  for (const auto& [c, id] : which) names.push_back(plan.name(c, id));
  Reply r = docs.batch_get({{"documents", names}});
  if (r.status != 200 || !r.body.is_array()) return false;
  // Each requested key gets an empty entry first, so a document that was not found reads as exists
  // == false.
  for (const auto& [c, id] : which) (*out)[c + "/" + id] = Snap{};
  for (const json& e : r.body) {
    if (!e.contains("found")) continue;
    const json& f = e["found"];
    std::string name = f.value("name", "");
    // Keeps the last two segments of the name: in "x/rooms/ab12" the inner search finds the slash
    // at 7, the outer one the slash at 1, leaving "rooms/ab12".
    std::string key = name.substr(name.rfind('/', name.rfind('/') - 1) + 1);
    Snap s;
    s.exists = true;
    s.update_time = f.value("updateTime", "");
    if (f.contains("fields")) s.fields = f["fields"];
    (*out)[key] = std::move(s);
  }
  return true;
}

// False means only that the service did not answer. A missing room and one whose state cannot be
// read both return true with found false.
bool read_room(DocsApi& docs, const Plan& plan, const std::string& id, Snap* snap, Room* r,
               bool* found) {
  std::map<std::string, Snap> rs;
  if (!read(docs, plan, {{"rooms", id}}, &rs)) return false;
  *snap = rs["rooms/" + id];
  json j;
  *found = snap->exists && parse_json(str_field(snap->fields, "state"), &j) && room_from(j, r);
  return true;
}

// The documents a change of room r writes: the room, and every member's (and every seat's)
// payload. `gone` lists users who just left r and now see nothing of it.
void write_room(Plan& plan, const Room* r, const std::string& room_id, const Snap* room_snap,
                const std::string& requester, const std::vector<std::string>& gone) {
  if (r) {
    json fields = {{"state", sv(dump(room_json(*r)))}, {"live", {{"booleanValue", true}}}};
    // The loop's query filters on due, so a room without that field is not picked up for a
    // deadline.
    if (r->deadline_us > 0) fields["due"] = {{"timestampValue", format_time(r->deadline_us)}};
    plan.put("rooms", room_id, fields, room_snap);
    std::vector<std::string> seen;
    // The requester is skipped because the seat document with their answer is written separately;
    // a deadline passes an empty requester. The seen list keeps a member who also holds a seat
    // from being written twice.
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
  // Someone who left but still holds a seat was already sent the match by share, and blanking them
  // here would undo that.
  for (const auto& g : gone)
    if (g != requester && (!r || (r->member(g) < 0 && (!r->has_match || r->seat(g) < 0))))
      plan.patch("seats", g, {{"payload", sv("{}")}});
}

// Leaderboard rows of a ranked match that has just finished.
bool rank(DocsApi& docs, Plan& plan, const Room& r) {
  // An unranked or unfinished match counts as success with nothing added. False means the rows
  // could not be read, and callers then give up without committing.
  if (!r.ranked || r.match.phase != gc::Phase::finished) return true;
  std::vector<std::pair<std::string, std::string>> which;
  for (const auto& s : r.seats) which.push_back({"leaderboard", s});
  std::map<std::string, Snap> snaps;
  if (!read(docs, plan, which, &snaps)) return false;
  for (std::size_t i = 0; i < r.seats.size(); ++i) {
    const Snap& s = snaps["leaderboard/" + r.seats[i]];
    auto num = [&](const char* k) -> std::int64_t {
      auto it = s.fields.find(k);
      // A player without a row starts from 0. Firestore's REST form carries integers as strings,
      // hence the stoll.
      if (it == s.fields.end() || !it->contains("integerValue")) return 0;
      return std::stoll((*it)["integerValue"].get<std::string>());
    };
    // Only the loser fails to win. From won 4, played 9, streak 2, a safe seat goes to 5, 10, 3
    // and the loser to 4, 10, 0.
    bool safe = static_cast<int>(i) != r.match.loser;
    std::int64_t won = num("won") + (safe ? 1 : 0), played = num("played") + 1,
                 streak = safe ? num("streak") + 1 : 0;
    // The alias can assume Google, because a match is ranked only if every member had such an
    // account at the start.
    json fields = {{"name", sv(alias(r.seats[i], true))},
                   {"won", {{"integerValue", std::to_string(won)}}},
                   {"played", {{"integerValue", std::to_string(played)}}},
                   {"streak", {{"integerValue", std::to_string(streak)}}}};
    // The new totals are computed from the row as read, so its snapshot goes along with the write;
    // otherwise two matches finishing together could lose a count.
    plan.put("leaderboard", r.seats[i], fields, &s);
  }
  return true;
}

}  // namespace server::match_internal
