/*
 * Answers each line of JSON with one line of JSON and keeps nothing between requests, so the
 * caller sends the whole match state or seat view every time. serve cuts the input into lines and
 * passes them to handle_line, which parses the request, looks its op up in OPS and runs it. An op
 * first reads its fields through the arg_ readers, which return false and fill in why at the first
 * problem, then calls the game code and puts the result in the reply. When an op returns false,
 * its reply is dropped and why goes out as a BAD_REQUEST error.
 */
#include "engine/ops.hpp"

#include <vector>

#include "value/json.hpp"

#ifdef VANTREL_ENGINE_BOTS
#include "ai/bot.hpp"
#include "game_session/coordinator.hpp"
#endif

namespace engine {

using game_core::CardList;
using game_core::MatchState;
using game_core::SeatView;
using value::Value;

// ---- Argument readers ----------------------------------------------------------------------

namespace {
// Returns false in every case, so a reader can record the reason and fail in one statement. The
// key leads the text: "seat" and "missing" give "seat missing".
bool bad(std::string* why, std::string_view key, std::string_view what) {
  *why = std::string(key) + " " + std::string(what);
  return false;
}
}  // namespace

bool arg_state(const Value& req, std::string_view key, MatchState* out, std::string* why) {
  const Value* v = req.find(key);
  if (!v) return bad(why, key, "missing");
  std::string reason;
  // The decoder's own reason is kept behind the key, so the caller sees both which field failed
  // and why.
  if (!game_core::from_value(*v, out, &reason)) return bad(why, key, "invalid: " + reason);
  return true;
}

bool arg_view(const Value& req, std::string_view key, SeatView* out, std::string* why) {
  const Value* v = req.find(key);
  if (!v) return bad(why, key, "missing");
  std::string reason;
  if (!game_core::from_value(*v, out, &reason)) return bad(why, key, "invalid: " + reason);
  return true;
}

// Both bounds are inclusive. On failure out is left alone, so a default set by the caller
// survives.
bool arg_int(const Value& req, std::string_view key, std::int64_t lo, std::int64_t hi,
             std::int64_t* out, std::string* why) {
  const Value* v = req.find(key);
  if (!v) return bad(why, key, "missing");
  if (!v->is_int()) return bad(why, key, "not an integer");
  if (v->as_int() < lo || v->as_int() > hi) return bad(why, key, "out of range");
  *out = v->as_int();
  return true;
}

bool arg_bool(const Value& req, std::string_view key, bool* out, std::string* why) {
  const Value* v = req.find(key);
  if (!v) return bad(why, key, "missing");
  if (!v->is_bool()) return bad(why, key, "not a boolean");
  *out = v->as_bool();
  return true;
}

bool arg_string(const Value& req, std::string_view key, std::string* out, std::string* why) {
  const Value* v = req.find(key);
  if (!v) return bad(why, key, "missing");
  if (!v->is_string()) return bad(why, key, "not a string");
  *out = v->as_string();
  return true;
}

// With optional set, an absent key succeeds with an empty list, but a key that is present must
// still be valid. Unlike the scalar readers, this one clears out first and may leave it partly
// filled on failure. Repeated cards are accepted here; op_deal checks for them itself.
bool arg_cards(const Value& req, std::string_view key, bool optional, CardList* out,
               std::string* why) {
  out->clear();
  const Value* v = req.find(key);
  if (!v) return optional ? true : bad(why, key, "missing");
  if (!v->is_array()) return bad(why, key, "not a list");
  // Checked before the loop so that push_back never goes beyond the list's fixed capacity.
  if (v->as_array().size() > CardList::capacity) return bad(why, key, "too long");
  for (const Value& x : v->as_array()) {
    if (!x.is_int() || x.as_int() < 0 || x.as_int() > 51) return bad(why, key, "not card ids");
    out->push_back(static_cast<int>(x.as_int()));
  }
  return true;
}

// ---- Ops -----------------------------------------------------------------------------------

namespace {

bool op_deal(const Value& req, Value* reply, std::string* why) {
  // These defaults stand when the request leaves out skill or extended; n, rules, seed and id are
  // required.
  std::int64_t n = 0, seed = 0, skill = 1;
  std::string rules, id;
  bool extended = false;
  if (!arg_int(req, "n", 2, 4, &n, why) || !arg_string(req, "rules", &rules, why) ||
      !arg_int(req, "seed", INT64_MIN, INT64_MAX, &seed, why) || !arg_string(req, "id", &id, why))
    return false;
  // Rules and id are checked before the deal, so a bad one is answered as a request error that
  // names the field.
  if (!game_core::parse_rules(rules)) return bad(why, "rules", "unknown");
  if (id.size() > game_core::MatchId::capacity) return bad(why, "id", "too long");
  if (req.has("skill") && !arg_int(req, "skill", 0, 2, &skill, why)) return false;
  if (req.has("extended") && !arg_bool(req, "extended", &extended, why)) return false;
  // Stays empty when the request names no deck, and is passed to deal that way.
  std::vector<int> deck;
  if (req.has("deck")) {
    CardList d;
    if (!arg_cards(req, "deck", false, &d, why)) return false;
    // arg_cards has already limited the ids to 0..51, so they can index this table. No repeats and
    // a count of 52 together mean that each card is there exactly once.
    bool seen[52] = {};
    for (int c : d) {
      if (seen[c]) return bad(why, "deck", "repeats a card");
      seen[c] = true;
    }
    if (d.size() != 52) return bad(why, "deck", "is not a whole deck");
    deck = d.to_vector();
  }
  MatchState s = game_core::deal(static_cast<int>(n), rules, seed, id, static_cast<int>(skill),
                                 extended, deck);
  reply->set("state", game_core::to_value(s));
  return true;
}

// The upper bound comes from the match, so the state must be read first: with three players, seats
// 0 to 2 pass. A state with no players gives the range 0..-1 and rejects every seat.
bool read_seat(const Value& req, const MatchState& s, int* seat, std::string* why) {
  std::int64_t x = 0;
  if (!arg_int(req, "seat", 0, static_cast<std::int64_t>(s.players.size()) - 1, &x, why))
    return false;
  *seat = static_cast<int>(x);
  return true;
}

bool op_observe(const Value& req, Value* reply, std::string* why) {
  MatchState s;
  int seat = 0;
  if (!arg_state(req, "state", &s, why) || !read_seat(req, s, &seat, why)) return false;
  reply->set("view", game_core::to_value(game_core::observe(s, seat)));
  return true;
}

bool op_jump_cards(const Value& req, Value* reply, std::string* why) {
  MatchState s;
  int seat = 0;
  if (!arg_state(req, "state", &s, why) || !read_seat(req, s, &seat, why)) return false;
  value::Array cards;
  for (int c : game_core::jump_cards(s, seat)) cards.emplace_back(c);
  reply->set("cards", Value(std::move(cards)));
  return true;
}

// A command must have every field of the record with its kind; what the values mean (a
// stale revision, cards that are not in the hand, a repeated key) is the engine's answer.
const Value* arg_command(const Value& req, std::string* why) {
  const Value* c = req.find("command");
  // bad fills in why, and the comma operator then makes the whole expression a null pointer, which
  // tells the caller to stop.
  if (!c) return bad(why, "command", "missing"), nullptr;
  if (!c->is_map()) return bad(why, "command", "not an object"), nullptr;
  for (std::string_view k : {"id", "kind", "key"}) {
    const Value* f = c->find(k);
    if (!f || !f->is_string())
      return bad(why, "command." + std::string(k), "not a string"), nullptr;
  }
  for (std::string_view k : {"rev", "actor", "slot", "window"}) {
    const Value* f = c->find(k);
    if (!f || !f->is_int()) return bad(why, "command." + std::string(k), "not an integer"), nullptr;
  }
  for (std::string_view k : {"cards", "extra"}) {
    const Value* f = c->find(k);
    bool ints = f && f->is_array();
    // ints is part of the loop condition, so the scan stops at the first element that is not an
    // integer, and a missing or non-list field skips it. An empty list passes.
    for (std::size_t i = 0; ints && i < f->as_array().size(); ++i) ints = f->as_array()[i].is_int();
    if (!ints) return bad(why, "command." + std::string(k), "not a list of integers"), nullptr;
  }
  // Points into req, so it is valid only while the request lives.
  return c;
}

bool op_validate(const Value& req, Value* reply, std::string* why) {
  MatchState s;
  if (!arg_state(req, "state", &s, why)) return false;
  const Value* c = arg_command(req, why);
  if (!c) return false;
  // The verdict on a well-formed command is a normal reply, even when the game refuses it; only a
  // malformed request makes this op return false.
  reply->set("error", game_core::validate(s, *c));
  return true;
}

bool op_apply(const Value& req, Value* reply, std::string* why) {
  MatchState s;
  if (!arg_state(req, "state", &s, why)) return false;
  const Value* c = arg_command(req, why);
  if (!c) return false;
  *reply = game_core::to_value(game_core::apply(s, *c));
  return true;
}

// "state" may be a match or a seat view: a command reads only its id, rev and window.
bool op_command(const Value& req, Value* reply, std::string* why) {
  // A slot of -1 stands for a request that gave none; the same value may also be sent explicitly.
  std::int64_t actor = 0, slot = -1;
  std::string kind;
  CardList cards, extra;
  if (!arg_int(req, "actor", -1, 3, &actor, why) || !arg_string(req, "kind", &kind, why) ||
      !arg_cards(req, "cards", true, &cards, why) || !arg_cards(req, "extra", true, &extra, why))
    return false;
  if (req.has("slot") && !arg_int(req, "slot", -1, 2, &slot, why)) return false;
  if (kind.size() > 16) return bad(why, "kind", "too long");
  MatchState s;
  SeatView v;
  std::string as_state;
  game_core::Command c;
  // A match is tried first, with its reason kept apart in as_state. If the view fails too, that
  // first reason replaces the view's in why, so the caller is told what was wrong with the value
  // as a match.
  if (arg_state(req, "state", &s, &as_state)) {
    c = game_core::command(s, static_cast<int>(actor), kind, cards, extra, static_cast<int>(slot));
  } else if (arg_view(req, "state", &v, why)) {
    c = game_core::command(v, static_cast<int>(actor), kind, cards, extra, static_cast<int>(slot));
  } else {
    *why = as_state;
    return false;
  }
  reply->set("command", game_core::to_value(c));
  return true;
}

#ifdef VANTREL_ENGINE_BOTS
// The bots' ops: an absent command (the bot does nothing) is written as {}.
Value command_or_empty(const std::optional<game_core::Command>& c) {
  return c ? game_core::to_value(*c) : Value::map();
}

bool op_next_command(const Value& req, Value* reply, std::string* why) {
  MatchState s;
  bool include_human = false;
  if (!arg_state(req, "state", &s, why)) return false;
  // Without the field, include_human stays false.
  if (req.has("include_human") && !arg_bool(req, "include_human", &include_human, why))
    return false;
  reply->set("command", command_or_empty(game_session::next_command(s, include_human)));
  return true;
}

bool op_decide(const Value& req, Value* reply, std::string* why) {
  SeatView v;
  std::int64_t nonce = 0;
  // Takes a seat view and not a match, so the bot is handed only what that view holds. The nonce
  // may be any 64-bit integer.
  if (!arg_view(req, "view", &v, why) || !arg_int(req, "nonce", INT64_MIN, INT64_MAX, &nonce, why))
    return false;
  reply->set("command", command_or_empty(ai::decide(v, nonce)));
  return true;
}
#endif

// The dispatch table: one line per op.
const Op OPS[] = {
    {"deal", op_deal},
    {"observe", op_observe},
    {"jump_cards", op_jump_cards},
    {"validate", op_validate},
    {"apply", op_apply},
    {"command", op_command},
#ifdef VANTREL_ENGINE_BOTS
    {"next_command", op_next_command},
    {"decide", op_decide},
#endif
};

// Built through the JSON writer, so quotes or line breaks inside a reason are escaped and the
// answer remains one line.
std::string bad_request(std::string_view reason) {
  return value::to_json(value::record({{"error", "BAD_REQUEST: " + std::string(reason)}}));
}

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const Op> ops() { return OPS; }

std::string handle_line(std::string_view line) {
  Value req;
  std::string error;
  if (!value::from_json(line, &req, &error)) return bad_request("not JSON: " + error);
  if (!req.is_map()) return bad_request("not a JSON object");
  const std::string* op = req.get_string("op");
  if (!op) return bad_request("op missing or not a string");
  for (const Op& entry : ops()) {
    // Names must match exactly, including case.
    if (entry.name != *op) continue;
    Value reply = Value::map();
    std::string why;
    if (!entry.run(req, &reply, &why)) return bad_request(why);
    return value::to_json(reply);
  }
  // The unknown name is written as a JSON string inside the reason, which keeps its bounds visible
  // even when it is empty or has spaces.
  return bad_request("unknown op " + value::to_json(Value(*op)));
}

int serve(std::istream& in, std::ostream& out, std::size_t max_line) {
  std::string line;
  bool too_long = false;
  // Tells a last line without a newline from a clean end: "a\nb" gets two answers, "a\n" just one.
  bool any = false;
  auto answer = [&] {
    if (too_long) {
      out << bad_request("line too long");
    } else {
      // Accepts CRLF input. The carriage return has already counted towards max_line by this
      // point.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out << handle_line(line);
    }
    out << '\n';
    // Flushed after every answer, since a caller on a pipe may wait for it before sending the next
    // request.
    out.flush();
    line.clear();
    too_long = false;
    any = false;
  };
  std::streambuf* buf = in.rdbuf();
  for (;;) {
    // Kept as an int so that the end-of-file value stays distinct from every byte, 0xFF included.
    int ch = buf->sbumpc();
    if (ch == std::char_traits<char>::eof()) break;
    if (ch == '\n') {
      answer();
      continue;
    }
    any = true;
    // Bytes past the limit are dropped but still read up to the newline, which bounds memory and
    // lets the next request start cleanly. With max_line 4, "abcdef" keeps "abcd" and is answered
    // as too long without being parsed.
    if (line.size() < max_line)
      line.push_back(static_cast<char>(ch));
    else
      too_long = true;
  }
  if (any) answer();
  return 0;
}

}  // namespace engine
