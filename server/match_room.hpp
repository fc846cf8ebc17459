// What the match server's parts share: a room as its document holds it, what a user sees of
// it, and the commit plans that read and write rooms, seats and leaderboard rows.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game_core/game.hpp"
#include "server/match.hpp"

namespace server::match_internal {

namespace gc = game_core;

// ---- Snapshots and commit plans ---------------------------------------------------------

struct Snap {
  bool exists = false;
  std::string update_time;
  json fields = json::object();
};

std::string str_field(const json& fields, const char* name);

inline json sv(const std::string& s) { return {{"stringValue", s}}; }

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
inline bool lost_race(const Reply& r) {
  return r.status == 400 || r.status == 404 || r.status == 409;
}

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

bool room_from(const json& j, Room* r);
// What `uid` sees of room r (nullptr: no room).
std::string payload(const Room* r, const std::string& uid);

// ---- Reads and writes -------------------------------------------------------------------

// Reads documents by (collection, id); false when the service did not answer.
bool read(DocsApi& docs, const Plan& plan,
          const std::vector<std::pair<std::string, std::string>>& which,
          std::map<std::string, Snap>* out);
// Reads room `id` into *r; false when the service did not answer. *found says whether a
// room record was there and read back whole.
bool read_room(DocsApi& docs, const Plan& plan, const std::string& id, Snap* snap, Room* r,
               bool* found);
// The documents a change of room r writes: the room, and every member's (and every seat's)
// payload. `gone` lists users who just left r and now see nothing of it.
void write_room(Plan& plan, const Room* r, const std::string& room_id, const Snap* room_snap,
                const std::string& requester, const std::vector<std::string>& gone);
// Leaderboard rows of a ranked match that has just finished.
bool rank(DocsApi& docs, Plan& plan, const Room& r);

// ---- Engine steps -----------------------------------------------------------------------

// The deadline after a change at time now.
void set_deadline(Room& r, const MatchOptions& o, std::int64_t now, bool fresh_turn);
void forfeit(Room& r, int seat, const std::string& reason);

}  // namespace server::match_internal
