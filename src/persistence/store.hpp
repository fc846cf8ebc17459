// The store: every piece of local data (settings, the saved local match, the history of
// finished matches, the last online match shown) in small checked files.
//
// Each key K lives in prefix + K + ".dat": a 32-byte SHA-256 digest of the payload followed
// by the payload, the MessagePack form of the array [1, value]. A file that is missing yields
// the caller's fallback silently; a file that exists but cannot be trusted (too short, digest
// mismatch, undecodable, wrong envelope, value of another type) yields the fallback and
// leaves K in `invalid`. A file that is there but cannot be read at all (no permission, an
// I/O error, a link or a FIFO in its place) is not damaged: K goes into `invalid` and into
// `unreadable`, and the file is never replaced during the run, since it may be intact.
//
// Writes create K.dat.tmp afresh (exclusively, never through a link), fsync it and rename it
// over K.dat, then fsync the directory; a failed step before the rename sets `write_error`
// for good. Leftover temporary files are removed at start-up.
//
// Without a data folder (an empty prefix) nothing is read or written, and `write_error` is
// set from the start so that the player sees that nothing can be saved.
//
// All calls are synchronous and come from the main thread. One process at a time uses a
// data folder (the program holds its lock); even so, the history is re-read before it is
// written whenever the file changed since this store last saw it, so that an entry written
// by another copy is kept rather than overwritten.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "game_core/game.hpp"
#include "persistence/files.hpp"
#include "persistence/settings.hpp"
#include "value/value.hpp"

namespace persistence {

// The settings as a new store starts them.
inline const Settings DEFAULT{};

// A saved local match: {"state": MatchState as a Value map, "remaining": int ms left in the
// open jump-in window, rounded up; 0 when none}. An empty map means no saved match.
using Snapshot = value::Value;

// One finished local match: {"id": string, "last": int loser seat (0 = the player lost),
// "order": [int] seats in the order they became safe, "rules": string, "skill": int,
// "date": "YYYY-MM-DD" local date when recorded}.
using HistoryEntry = value::Value;

// The file keys.
inline constexpr std::string_view OPTIONS = "options";
inline constexpr std::string_view HISTORY = "history";
inline constexpr std::string_view MATCH = "match";
inline constexpr std::string_view LAST_ONLINE = "last_online";

// Files longer than this are treated as damaged without being read. The largest legitimate
// file, a full history, is about 100 kB; the limit bounds what a crafted file can cost.
inline constexpr std::size_t MAX_FILE_BYTES = 2 * 1024 * 1024;

// The history keeps the newest this many entries; older ones are dropped when the history
// is loaded or grows, and the statistics count the entries kept.
inline constexpr std::size_t MAX_HISTORY = 1000;

// Five integers: matches, safe finishes, last places, safe rate in percent (rounded half
// away from zero), current safe streak (safe finishes since the latest last place).
using Stats = std::array<std::int64_t, 5>;

class Store {
 public:
  // Loads "options", "history" and "match" from prefix (the per-user data directory ending
  // in its separator, platform::data_dir; "" when there is none). files defaults to the real
  // file system; tests pass their own.
  explicit Store(std::string prefix, std::shared_ptr<Files> files = nullptr);

  // Fields read (and, for settings, changed) directly by the shell and the menus.
  Settings settings;                              // starts as DEFAULT
  value::Value history = value::Value::array();   // HistoryEntry maps, oldest first
  Snapshot snapshot = value::Value::map();        // the saved match, or an empty map
  value::Value invalid = value::Value::map();     // key (string) -> true: damaged files
  value::Value unreadable = value::Value::map();  // key -> true: there, but not readable
  std::string prefix;
  bool write_error = false;  // set by every failed write, never cleared

  // Whether key is marked in invalid / in unreadable.
  bool is_invalid(std::string_view key) const;
  bool is_unreadable(std::string_view key) const;

  // Writes value under key durably and atomically. True when the file holds the value; on
  // any failure write_error is set. A failure before the rename leaves the previous file as
  // it was. A file that could not be read is not replaced (false). A failed fsync of the
  // directory after the rename is no failure: the file holds the value, and the next write
  // syncs the directory again. Callers may ignore the result: what the player sees comes
  // from write_error.
  bool write(std::string_view key, const value::Value& value);

  // Writes settings under "options".
  bool save_settings();

  // The stored value, or fallback when the file is missing or not to be trusted; the
  // fallback's kind (map, array, string, ...) is the kind the stored value must have.
  value::Value read(std::string_view key, const value::Value& fallback);

  // Whether a loaded Snapshot may be resumed: {"state": map, "remaining": int} whose state
  // is a match record the engine could have made (game_core::from_value, the one check of
  // a match record, with every invariant of the record).
  bool valid(const Snapshot& snapshot) const;

  // Keeps and writes the local match; records it in the history when it is finished.
  // state is the MatchState as a Value map; remaining is in whole milliseconds.
  // A finished match whose history entry could not be written yet stays in the "match" file
  // (a new match is kept in memory only) until a retried history write succeeds.
  void save_game(value::Value state, std::int64_t remaining);
  void save_game(const game_core::MatchState& state, std::int64_t remaining);

  // Forgets the saved match: snapshot becomes empty and "match" holds an empty map (unless a
  // finished match still waits for its history entry, see save_game).
  void clear_game();

  // The saved match turned out not to be resumable: forget it in memory and mark "match"
  // damaged, as loading would have.
  void discard_snapshot();

  // Appends a finished match to the history and writes it, unless the history file is
  // damaged or the match's id is already recorded.
  void record(const value::Value& state);
  void record(const game_core::MatchState& state);

  // Entries whose "last" is not a seat (0..3) are not counted.
  Stats stats() const;

  // The date of an entry when it is one ("YYYY-MM-DD"), else "".
  static std::string_view entry_date(const HistoryEntry& entry);

  // The local calendar date used for history entries, "YYYY-MM-DD". Replaceable by tests.
  std::function<std::string()> today;

 private:
  void load();
  void unmark(std::string_view key);
  // read() that also gives the file's stored digest ("" when there is none).
  value::Value read_file(std::string_view key, const value::Value& fallback, std::string* digest);
  // Takes in entries another copy wrote since this store last saw the history file.
  bool catch_up_history();
  // Retries a history write that failed; true when nothing is left waiting.
  bool flush_history();

  std::shared_ptr<Files> files_;
  std::string history_digest_;  // of the history file as last read or written here
  std::string waiting_id_;      // a finished match whose history write has not succeeded
};

// Today's local date as "YYYY-MM-DD".
std::string local_date();

}  // namespace persistence
