// Match play on the clock: deadlines, forfeits, and the bot moves and timeouts of a seat
// whose time ran out.
#include <algorithm>
#include <map>
#include <optional>

#include "ai/bot.hpp"
#include "server/match_room.hpp"

namespace server {

using namespace match_internal;

namespace {

std::int64_t window_length(const Room& r, const MatchOptions& o) {
  return o.window_ms > 0 ? o.window_ms : r.match.ms;
}

}  // namespace

namespace match_internal {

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

}  // namespace match_internal

namespace {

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

}  // namespace

bool MatchServer::handle_deadline(const std::string& room_id) {
  if (!valid_segment(room_id)) return false;
  for (int attempt = 0; attempt < 8; ++attempt) {
    Plan plan(database_root(opt_.project));
    Snap snap;
    Room room;
    bool found = false;
    if (!read_room(docs_, plan, room_id, &snap, &room, &found) || !found) return false;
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
