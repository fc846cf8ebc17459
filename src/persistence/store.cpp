#include "persistence/store.hpp"

#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>

#include "persistence/checksum.hpp"
#include "value/msgpack.hpp"

namespace persistence {

using value::Value;

namespace {

constexpr std::size_t kDigestBytes = 32;
constexpr std::int64_t kFormatVersion = 1;
// Every file key; their leftover temporary files are removed at start-up.
constexpr std::string_view kKeys[] = {OPTIONS, HISTORY, MATCH, LAST_ONLINE};

// The directory part of a path, with its trailing separator; "" for a bare name.
std::string directory_of(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return path.substr(0, slash + 1);
}

// The temporary file of a key, and the second name used when something that cannot be
// removed (a directory with files in it) stands on the first.
std::string temporary(const std::string& path) { return path + ".tmp"; }
std::string second_temporary(const std::string& path) { return path + ".tmp.1"; }

bool erase_key(value::Value& marks, std::string_view key) {
  return std::erase_if(marks.as_map(), [&](const value::Entry& e) {
           const auto* s = std::get_if<std::string>(&e.first);
           return s != nullptr && *s == key;
         }) > 0;
}

const std::string* id_of(const Value& v) { return v.is_map() ? v.get_string("id") : nullptr; }

bool has_id(const value::Array& list, const std::string& id) {
  for (const Value& e : list) {
    const std::string* other = id_of(e);
    if (other != nullptr && *other == id) return true;
  }
  return false;
}

void keep_newest(Value& history) {
  value::Array& a = history.as_array();
  if (a.size() > MAX_HISTORY) a.erase(a.begin(), a.end() - MAX_HISTORY);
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
  unreadable = Value::map();
  write_error = false;
  history_digest_.clear();
  waiting_id_.clear();

  if (prefix.empty()) {
    // No folder to keep anything in: say so before the first save is even tried.
    write_error = true;
    return;
  }
  // A write that was cut short left its temporary file; nothing else uses those names.
  for (std::string_view key : kKeys) {
    const std::string path = prefix + std::string(key) + ".dat";
    for (const std::string& tmp : {temporary(path), second_temporary(path)}) {
      if (files_->exists(tmp)) files_->remove(tmp);
    }
  }

  settings = settings_from_value(read(OPTIONS, Value::map()));

  history = read_file(HISTORY, Value::array(), &history_digest_);
  keep_newest(history);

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

bool Store::is_unreadable(std::string_view key) const { return unreadable.has(key); }

void Store::unmark(std::string_view key) { erase_key(invalid, key); }

bool Store::write(std::string_view key, const Value& v) {
  auto failed = [&] {
    write_error = true;
    return false;
  };
  // Without a folder there is nowhere to write; a file that could not be read may be intact.
  if (prefix.empty() || is_unreadable(key)) return failed();
  const std::string path = prefix + std::string(key) + ".dat";

  // The envelope [1, value]: a two-element array header and the version, then the value,
  // without copying the value into an array first.
  static_assert(kFormatVersion == 1);
  std::string payload = "\x92\x01";
  payload += value::to_msgpack(v);
  const std::string digest = checksum(payload);
  if (digest.size() != kDigestBytes) return failed();

  std::string tmp = temporary(path);
  int h = files_->open(tmp);
  if (h < 0 && files_->exists(tmp)) {
    tmp = second_temporary(path);
    h = files_->open(tmp);
  }
  if (h < 0) return failed();
  bool ok = files_->write(h, digest.data(), digest.size()) &&
            files_->write(h, payload.data(), payload.size()) && files_->flush(h) && files_->sync(h);
  ok = files_->close(h) && ok;
  if (!ok || !files_->rename(tmp, path)) {
    // The previous file is untouched; a half-written temporary is of no use to anyone.
    files_->remove(tmp);
    return failed();
  }
  // The file now holds the value, so it is no longer damaged. A directory that cannot be
  // synced (some file systems refuse) leaves the rename in place for every reader; the next
  // write syncs it again.
  unmark(key);
  if (key == HISTORY) history_digest_ = digest;
  files_->sync_dir(directory_of(path));
  return true;
}

bool Store::save_settings() { return write(OPTIONS, to_value(settings)); }

Value Store::read(std::string_view key, const Value& fallback) {
  std::string digest;
  return read_file(key, fallback, &digest);
}

Value Store::read_file(std::string_view key, const Value& fallback, std::string* digest) {
  digest->clear();
  if (prefix.empty()) return fallback;
  const std::string path = prefix + std::string(key) + ".dat";
  if (!files_->exists(path)) return fallback;
  invalid.set(key, true);

  std::string bytes;
  const ReadStatus status = files_->read(path, MAX_FILE_BYTES, &bytes);
  if (status == ReadStatus::Missing) {
    unmark(key);
    return fallback;
  }
  if (status == ReadStatus::Failed) {
    unreadable.set(key, true);
    return fallback;
  }
  erase_key(unreadable, key);
  if (status != ReadStatus::Ok || bytes.size() <= kDigestBytes) return fallback;
  std::string_view all(bytes);
  std::string_view payload = all.substr(kDigestBytes);
  *digest = std::string(all.substr(0, kDigestBytes));
  if (checksum(payload) != *digest) return fallback;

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
  if (!snap.is_map()) return false;
  const Value* state = snap.find("state");
  const Value* remaining = snap.find("remaining");
  if (state == nullptr || remaining == nullptr || !remaining->is_int()) return false;
  // The engine indexes seats, slots and cards without checking them again, so a resumed
  // match must be a record it could have made itself; from_value checks exactly that.
  game_core::MatchState typed;
  return game_core::from_value(*state, &typed);
}

bool Store::flush_history() {
  if (waiting_id_.empty()) return true;
  if (catch_up_history() && write(HISTORY, history)) waiting_id_.clear();
  return waiting_id_.empty();
}

void Store::save_game(Value state, std::int64_t remaining) {
  // Built by moves: this runs after every move and the state is the bulk of it.
  Value snap = Value::map();
  snap.set("state", std::move(state)).set("remaining", remaining);
  snapshot = std::move(snap);
  const Value& saved = *snapshot.find("state");
  const std::string* id = saved.get_string("id");
  // The "match" file is the only place a finished match waits for its history entry.
  if (flush_history() || (id != nullptr && *id == waiting_id_)) {
    write(MATCH, snapshot);
  } else {
    write_error = true;
  }
  const std::string* phase = saved.get_string("phase");
  if (phase != nullptr && *phase == "finished") record(saved);
}

void Store::save_game(const game_core::MatchState& state, std::int64_t remaining) {
  save_game(game_core::to_value(state), remaining);
}

void Store::clear_game() {
  snapshot = Value::map();
  if (flush_history()) write(MATCH, snapshot);
}

void Store::discard_snapshot() {
  snapshot = Value::map();
  invalid.set(MATCH, true);
}

bool Store::catch_up_history() {
  const std::string path = prefix + std::string(HISTORY) + ".dat";
  std::string bytes;
  const ReadStatus status = files_->read(path, MAX_FILE_BYTES, &bytes);
  if (status == ReadStatus::Missing) return true;
  if (status == ReadStatus::Ok && bytes.size() > kDigestBytes &&
      std::string_view(bytes).substr(0, kDigestBytes) == history_digest_) {
    return true;
  }
  // Another copy wrote the file since: its entries first, then ours that it lacks.
  std::string digest;
  Value disk = read_file(HISTORY, Value::array(), &digest);
  if (is_invalid(HISTORY)) return false;
  for (Value& e : history.as_array()) {
    const std::string* id = id_of(e);
    if (id == nullptr || !has_id(disk.as_array(), *id)) disk.push(std::move(e));
  }
  history = std::move(disk);
  history_digest_ = digest;
  keep_newest(history);
  return true;
}

void Store::record(const Value& state) {
  // A damaged history file is never overwritten: the player may still recover it.
  if (is_invalid(HISTORY) || prefix.empty()) return;
  const std::string* id = state.get_string("id");
  if (id == nullptr) return;
  if (!catch_up_history()) return;
  if (has_id(history.as_array(), *id)) return;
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
  keep_newest(history);
  if (!write(HISTORY, history)) waiting_id_ = *id;
}

void Store::record(const game_core::MatchState& state) { record(game_core::to_value(state)); }

Stats Store::stats() const {
  std::int64_t n = 0, last = 0, streak = 0;
  for (const Value& e : history.as_array()) {
    // Entries are not checked when loaded; one without a seat for the loser is skipped.
    std::optional<std::int64_t> seat = e.is_map() ? e.get_int("last") : std::nullopt;
    if (!seat || *seat < 0 || *seat > 3) continue;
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

std::string_view Store::entry_date(const HistoryEntry& entry) {
  const std::string* date = entry.is_map() ? entry.get_string("date") : nullptr;
  if (date == nullptr || date->size() != 10) return {};
  for (std::size_t i = 0; i < 10; ++i) {
    const char c = (*date)[i];
    if (i == 4 || i == 7 ? c != '-' : (c < '0' || c > '9')) return {};
  }
  return *date;
}

}  // namespace persistence
