#include "persistence/store.hpp"

#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>

#include "persistence/checksum.hpp"
#include "persistence/data_dir.hpp"
#include "value/msgpack.hpp"

namespace persistence {

using value::Value;

const Settings& default_settings() {
  static const Settings defaults = value::record({
      {"language", "en"},
      {"sound", true},
      {"music", true},
      {"haptic", true},
      {"hints", true},
      {"reduced", false},
      {"extended", false},
      {"fast", false},
      {"gentle", false},
      {"players", 3},
      {"skill", 1},
      {"jumps", true},
  });
  return defaults;
}

namespace {

constexpr std::size_t kDigestBytes = 32;
constexpr std::int64_t kFormatVersion = 1;

bool in(const std::string& s, std::initializer_list<std::string_view> options) {
  for (std::string_view o : options) {
    if (s == o) return true;
  }
  return false;
}

bool has_all(const Value& record, std::initializer_list<std::string_view> keys) {
  for (std::string_view k : keys) {
    if (!record.has(k)) return false;
  }
  return true;
}

// Appends the card ids of list to cards; false if an entry is not an integer.
bool collect(const Value& list, bool skip_empty_slots, std::vector<std::int64_t>* cards) {
  for (const Value& c : list.as_array()) {
    if (!c.is_int()) return false;
    if (skip_empty_slots && c.as_int() == -1) continue;
    cards->push_back(c.as_int());
  }
  return true;
}

std::int64_t clamp_setting(const Settings& s, std::string_view key, std::int64_t lo,
                           std::int64_t hi) {
  return std::clamp(*s.get_int(key), lo, hi);
}

// The directory part of a path, with its trailing separator; "" for a bare name.
std::string directory_of(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return path.substr(0, slash + 1);
}

}  // namespace

std::string local_date() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (localtime_r(&now, &tm) == nullptr) return "1970-01-01";
  char text[16];
  std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return n > 0 ? std::string(text, n) : std::string("1970-01-01");
}

Store::Store() : Store(data_dir()) {}

Store::Store(std::string prefix_in, std::shared_ptr<Files> files)
    : prefix(std::move(prefix_in)), today(local_date), files_(std::move(files)) {
  if (!files_) files_ = std::make_shared<PosixFiles>();
  load();
}

void Store::load() {
  settings = DEFAULT;
  history = Value::array();
  snapshot = Value::map();
  invalid = Value::map();
  write_error = false;

  Value stored = read(OPTIONS, Value::map());
  for (auto& [key, def] : settings.as_map()) {
    const Value* v = stored.find(std::get<std::string>(key));
    if (v != nullptr && v->kind() == def.kind()) def = *v;
  }
  settings.set("players", clamp_setting(settings, "players", 2, 4));
  settings.set("skill", clamp_setting(settings, "skill", 0, 2));

  history = read(HISTORY, Value::array());

  Value match = read(MATCH, Value::map());
  if (match.size() > 0) {
    if (valid(match)) {
      snapshot = std::move(match);
    } else {
      invalid.set(MATCH, true);
    }
  }
  if (snapshot.size() > 0) {
    const Value& state = *snapshot.find("state");
    const std::string* phase = state.get_string("phase");
    if (phase != nullptr && *phase == "finished") record(state);
  }
}

bool Store::is_invalid(std::string_view key) const { return invalid.has(key); }

void Store::unmark(std::string_view key) {
  std::erase_if(invalid.as_map(), [&](const value::Entry& e) {
    const auto* s = std::get_if<std::string>(&e.first);
    return s != nullptr && *s == key;
  });
}

bool Store::write(std::string_view key, const Value& v) {
  const std::string path = prefix + std::string(key) + ".dat";
  const std::string tmp = path + ".tmp";
  auto failed = [&] {
    write_error = true;
    return false;
  };

  // The envelope [1, value]: a two-element array header and the version, then the value,
  // without copying the value into an array first.
  static_assert(kFormatVersion == 1);
  std::string payload = "\x92\x01";
  payload += value::to_msgpack(v);
  const std::string digest = checksum(payload);
  if (digest.size() != kDigestBytes) return failed();

  int h = files_->open(tmp);
  if (h < 0) return failed();
  bool ok = files_->write(h, digest.data(), digest.size()) &&
            files_->write(h, payload.data(), payload.size()) && files_->flush(h) && files_->sync(h);
  ok = files_->close(h) && ok;
  if (!ok || !files_->rename(tmp, path)) {
    // The previous file is untouched; a half-written temporary is of no use to anyone.
    files_->remove(tmp);
    return failed();
  }
  // The file now holds the value, so it is no longer damaged, even if the rename may not
  // survive a power loss because the directory could not be synced.
  unmark(key);
  if (!files_->sync_dir(directory_of(path))) return failed();
  return true;
}

Value Store::read(std::string_view key, const Value& fallback) {
  const std::string path = prefix + std::string(key) + ".dat";
  if (!files_->exists(path)) return fallback;
  invalid.set(key, true);

  std::string bytes;
  if (files_->read(path, MAX_FILE_BYTES, &bytes) != ReadStatus::Ok) return fallback;
  if (bytes.size() <= kDigestBytes) return fallback;
  std::string_view all(bytes);
  std::string_view payload = all.substr(kDigestBytes);
  if (checksum(payload) != all.substr(0, kDigestBytes)) return fallback;

  Value envelope;
  if (!value::from_msgpack(payload, &envelope)) return fallback;
  if (!envelope.is_array() || envelope.size() != 2) return fallback;
  const Value& version = envelope.as_array()[0];
  if (!version.is_int() || version.as_int() != kFormatVersion) return fallback;
  Value& stored = envelope.as_array()[1];
  if (stored.kind() != fallback.kind()) return fallback;

  unmark(key);
  return std::move(stored);
}

bool Store::valid(const Snapshot& snap) const {
  // 1. The envelope of the saved match.
  if (!snap.is_map()) return false;
  const Value* sp = snap.find("state");
  const Value* remaining = snap.find("remaining");
  if (sp == nullptr || !sp->is_map() || remaining == nullptr || !remaining->is_int()) {
    return false;
  }
  const Value& s = *sp;

  // 2.-3. Version, rule set and phase.
  if (s.get_int("schema") != 1) return false;
  const std::string* rules = s.get_string("rules");
  if (rules == nullptr || !in(*rules, {"classic-v1", "israeli-v1"})) return false;
  const std::string* phase = s.get_string("phase");
  if (phase == nullptr || !in(*phase, {"setup", "turn", "interrupt", "finished"})) {
    return false;
  }

  // 4.-5. Field kinds.
  for (std::string_view k : {"players", "stock", "burned", "pile", "safe"}) {
    if (s.get_array(k) == nullptr) return false;
  }
  for (std::string_view k :
       {"rev", "actor", "rng", "limit", "opening", "ms", "loser", "skill", "seed"}) {
    if (!s.get_int(k)) return false;
  }

  // 6.-7.
  const value::Array& players = *s.get_array("players");
  const std::int64_t n = static_cast<std::int64_t>(players.size());
  if (n < 2 || n > 4) return false;
  const std::int64_t skill = *s.get_int("skill");
  if (skill < 0 || skill > 2) return false;
  if (s.get_string("id") == nullptr) return false;
  const Value* window = s.find("window");
  const Value* pending = s.find("pending");
  if (window == nullptr || !window->is_map() || pending == nullptr || !pending->is_map()) {
    return false;
  }

  // 8. An open jump-in window carries its records.
  if (*phase == "interrupt") {
    if (!has_all(*window, {"id", "bids", "type", "rank", "need"})) return false;
    const std::string* type = window->get_string("type");
    if (type == nullptr || !in(*type, {"drawn", "fresh", "complete"})) return false;
    if (!has_all(*pending, {"anchor", "drawn", "retain", "skip", "rank", "count"})) {
      return false;
    }
  }

  // 9. The seat on turn is a live seat.
  const value::Array& safe = *s.get_array("safe");
  if (*phase == "turn") {
    const std::int64_t actor = *s.get_int("actor");
    if (actor < 0 || actor >= n) return false;
    for (const Value& seat : safe) {
      if (seat.is_int() && seat.as_int() == actor) return false;
    }
  }

  // 10.-11. Seats, and every card exactly once.
  std::vector<std::int64_t> cards;
  cards.reserve(52);
  for (const Value& p : players) {
    if (!p.is_map()) return false;
    const value::Array* hand = p.get_array("hand");
    const value::Array* up = p.get_array("up");
    const value::Array* down = p.get_array("down");
    if (hand == nullptr || !p.get_bool("locked") || up == nullptr || down == nullptr ||
        up->size() != 3 || down->size() != 3) {
      return false;
    }
    if (!collect(*p.find("hand"), false, &cards) || !collect(*p.find("up"), true, &cards) ||
        !collect(*p.find("down"), true, &cards)) {
      return false;
    }
  }
  for (std::string_view k : {"stock", "pile", "burned"}) {
    if (!collect(*s.find(k), false, &cards)) return false;
  }
  if (cards.size() != 52) return false;
  std::sort(cards.begin(), cards.end());
  for (std::size_t i = 0; i < cards.size(); ++i) {
    if (cards[i] != static_cast<std::int64_t>(i)) return false;
  }

  // The engine indexes seats, slots and cards without checking them again, so a resumed
  // match must also be one it accepts as a record.
  game_core::MatchState typed;
  return game_core::from_value(s, &typed);
}

void Store::save_game(Value state, std::int64_t remaining) {
  // Built by moves: this runs after every move and the state is the bulk of it.
  Value snap = Value::map();
  snap.set("state", std::move(state)).set("remaining", remaining);
  snapshot = std::move(snap);
  write(MATCH, snapshot);
  const Value& saved = *snapshot.find("state");
  const std::string* phase = saved.get_string("phase");
  if (phase != nullptr && *phase == "finished") record(saved);
}

void Store::save_game(const game_core::MatchState& state, std::int64_t remaining) {
  save_game(game_core::to_value(state), remaining);
}

void Store::clear_game() {
  snapshot = Value::map();
  write(MATCH, snapshot);
}

void Store::record(const Value& state) {
  // A damaged history file is never overwritten: the player may still recover it.
  if (is_invalid(HISTORY)) return;
  const std::string* id = state.get_string("id");
  if (id == nullptr) return;
  for (const Value& e : history.as_array()) {
    const std::string* other = e.get_string("id");
    if (other != nullptr && *other == *id) return;
  }
  const Value* safe = state.find("safe");
  const Value* rules = state.find("rules");
  const Value* loser = state.find("loser");
  const Value* skill = state.find("skill");
  history.push(value::record({
      {"id", *id},
      {"last", loser ? *loser : Value(-1)},
      {"order", safe ? *safe : Value::array()},
      {"rules", rules ? *rules : Value("")},
      {"skill", skill ? *skill : Value(0)},
      {"date", today ? today() : local_date()},
  }));
  write(HISTORY, history);
}

void Store::record(const game_core::MatchState& state) { record(game_core::to_value(state)); }

Stats Store::stats() const {
  std::int64_t n = 0, last = 0, streak = 0;
  for (const Value& e : history.as_array()) {
    // Entries are not checked when loaded; one without a seat for the loser is skipped.
    std::optional<std::int64_t> seat = e.get_int("last");
    if (!seat) continue;
    ++n;
    if (*seat == 0) {
      ++last;
      streak = 0;
    } else {
      ++streak;
    }
  }
  const std::int64_t safe = n - last;
  const std::int64_t d = std::max<std::int64_t>(1, n);
  const std::int64_t rate = (200 * safe + d) / (2 * d);
  return {n, safe, last, rate, streak};
}

}  // namespace persistence
