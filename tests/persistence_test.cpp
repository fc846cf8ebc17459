/*
 * Tests how settings, history and the running match survive on disk, and how damaged or
 * inconsistent files are refused. Most tests put bytes in place, build a Store, whose constructor
 * loads the files, and inspect its public fields and its marks of invalid keys. To see what really
 * reached the disk, they build a second Store on the same folder, since the first also keeps its
 * data in memory. A key file is a 32-byte digest followed by a MessagePack array of the version 1
 * and the value, so tests that aim past the digest must sign their payload again. Scratch
 * directories serve the real file layer; in-memory files serve runs with thousands of loads or a
 * limited capacity.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game_core/game.hpp"
#include "persistence/checksum.hpp"
#include "persistence/files.hpp"
#include "persistence/store.hpp"
#include "persistence_support.hpp"
#include "value/json.hpp"
#include "value/msgpack.hpp"

using persistence::Store;
using store_test::FaultyFiles;
using store_test::history_entry;
using store_test::key_file;
using store_test::sample_state;
using store_test::ScratchDir;
using store_test::signed_file;
using store_test::snapshot_of;
using value::Value;

namespace {

// A real match from the engine, three seats of "israeli-v1", played by a simple policy
// (lowest legal single card, else take) until a jump-in window is open.
game_core::MatchState engine_match() {
  using game_core::Kind;
  // The fixed seed makes every call deal and play the same match, so tests that call this
  // separately can compare results.
  game_core::MatchState s = game_core::deal(3, "israeli-v1", 35, "m-engine-1");
  for (int seat = 0; seat < 3; ++seat) {
    const auto& hand = s.players[static_cast<std::size_t>(seat)].hand;
    game_core::CardList up{hand[0], hand[1], hand[2]};
    // Each seat lays its first three hand cards on the table. An empty string from apply_in_place
    // means the command was accepted.
    EXPECT_EQ(game_core::apply_in_place(s, game_core::command(s, seat, Kind::setup, up)), "");
  }
  // The loop ends when the phase leaves turn. The limit of 200 steps keeps a policy that gets
  // nowhere from running forever.
  for (int step = 0; step < 200 && s.phase == game_core::Phase::turn; ++step) {
    bool played = false;
    // An accepted play changes the very hand this loop walks over, so the loop must be left at
    // once afterwards. A refused play is taken to leave the hand alone, and the next card is
    // tried.
    for (int card : s.players[static_cast<std::size_t>(s.actor)].hand) {
      game_core::CardList one{card};
      if (game_core::apply_in_place(s, game_core::command(s, s.actor, Kind::play, one)) == "") {
        played = true;
        break;
      }
    }
    if (!played) {
      EXPECT_EQ(game_core::apply_in_place(s, game_core::command(s, s.actor, Kind::take)), "");
    }
  }
  // Running out of steps or finishing the match without an open window fails here, so no caller
  // goes on unnoticed with a match in another phase.
  EXPECT_EQ(s.phase, game_core::Phase::interrupt);
  return s;
}

}  // namespace

TEST(Store, NoFilesMeansDefaultsAndNoMarks) {
  ScratchDir dir;
  Store store(dir.prefix());
  EXPECT_EQ(store.settings, persistence::DEFAULT);
  EXPECT_EQ(store.history, Value::array());
  EXPECT_EQ(store.snapshot, Value::map());
  EXPECT_EQ(store.invalid, Value::map());
  EXPECT_FALSE(store.write_error);
  EXPECT_EQ(store.stats(), (persistence::Stats{0, 0, 0, 0, 0}));
  // A key that was never written gives the caller's fallback and, unlike a damaged one, leaves no
  // mark.
  EXPECT_EQ(store.read("last_online", Value("")), Value(""));
  EXPECT_EQ(store.invalid, Value::map());
}

TEST(Store, StoredSettingsAreTakenOnlyWithTheDefaultsKindAndClamped) {
  // Numbers are clamped, players to 2 through 4 and skill to 0 through 2. The value 1 << 40 must
  // be clamped at full width: its low 32 bits are zero, so narrowing first would end at 2 instead
  // of 4. A value of another kind than the default's is dropped for that key alone, so a float for
  // players leaves 3 while the skill beside it is taken. Strings are not compared with a list,
  // which is why "fr" stays.
  struct Case {
    Value stored;
    const char* key;
    Value expected;
  } cases[] = {
      {value::record({{"players", 7}}), "players", 4},
      {value::record({{"players", 1}}), "players", 2},
      {value::record({{"players", std::int64_t{1} << 40}}), "players", 4},
      {value::record({{"skill", -3}}), "skill", 0},
      {value::record({{"skill", 5}}), "skill", 2},
      {value::record({{"players", 3.0}, {"skill", 2}}), "players", 3},
      {value::record({{"players", 3.0}, {"skill", 2}}), "skill", 2},
      {value::record({{"sound", 1}, {"music", false}}), "sound", true},
      {value::record({{"sound", 1}, {"music", false}}), "music", false},
      {value::record({{"language", "he"}}), "language", "he"},
      {value::record({{"language", "fr"}}), "language", "fr"},
      {value::record({{"language", true}}), "language", "en"},
      {value::record({{"fast", true}, {"unknown", 5}}), "fast", true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.put("options.dat", key_file(c.stored));
    Store store(dir.prefix());
    const Value file_form = persistence::to_value(store.settings);
    EXPECT_EQ(*file_form.find(c.key), c.expected) << c.key << " from " << value::to_json(c.stored);
    // A setting of the wrong kind or out of range does not make the file itself invalid.
    EXPECT_EQ(store.invalid, Value::map());
  }
}

// The file holds every key in its fixed order with its own kind, so a file written by this
// build reads back the same and is written back byte for byte.
TEST(Store, TheSettingsFileIsTheMapOfEveryKeyInOrder) {
  // Every value here differs from its default, so a key that was skipped on reading or writing
  // would show up as the default. The order matters too, because the files are compared byte for
  // byte.
  const Value every_changed = value::record({
      {"language", "he"},
      {"sound", false},
      {"music", false},
      {"haptic", false},
      {"hints", false},
      {"reduced", true},
      {"extended", true},
      {"fast", true},
      {"gentle", true},
      {"players", 2},
      {"skill", 2},
      {"jumps", false},
      {"fullscreen", true},
      {"window_x", -900},
      {"window_y", 30},
      {"window_w", 1600},
      {"window_h", 900},
  });
  const Value defaults = value::record({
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
      {"fullscreen", false},
      {"window_x", 0},
      {"window_y", 0},
      {"window_w", 0},
      {"window_h", 0},
  });
  EXPECT_EQ(persistence::to_value(persistence::DEFAULT), defaults);
  for (const Value& stored : {defaults, every_changed}) {
    ScratchDir dir;
    dir.put("options.dat", key_file(stored));
    Store store(dir.prefix());
    // Equality with the defaults has to hold for the default file and fail for the changed one,
    // which shows that the file was really read.
    EXPECT_EQ(store.settings == persistence::DEFAULT, stored == defaults);
    ASSERT_TRUE(store.save_settings());
    EXPECT_EQ(dir.get("options.dat"), key_file(stored)) << value::to_json(stored);
  }
  // A key the record does not know is not carried over into the next file.
  ScratchDir dir;
  Value extra = every_changed;
  // Settings load into a record with fixed fields, so a foreign key has nowhere to stay and the
  // file written next equals the one without it.
  extra.set("volume", 7);
  dir.put("options.dat", key_file(extra));
  Store store(dir.prefix());
  ASSERT_TRUE(store.save_settings());
  EXPECT_EQ(dir.get("options.dat"), key_file(every_changed));

  // A file of an earlier build, without the window's keys, keeps every setting it has; the
  // window keys join it at their defaults.
  Value earlier = Value::map(), expected = Value::map();
  for (const auto& [k, v] : every_changed.as_map()) {
    const std::string& key = std::get<std::string>(k);
    // rfind with position 0 can match at the start alone, so this is a prefix test. Together with
    // "fullscreen" it picks five of the seventeen keys, and twelve remain in the earlier file.
    const bool window = key == "fullscreen" || key.rfind("window_", 0) == 0;
    if (!window) earlier.set(key, v);
    expected.set(key, window ? *defaults.find(key) : v);
  }
  ScratchDir old_dir;
  old_dir.put("options.dat", key_file(earlier));
  Store reread(old_dir.prefix());
  EXPECT_EQ(persistence::to_value(reread.settings), expected);
}

TEST(Store, UntrustedFilesGiveTheFallbackAndStayMarked) {
  // A sound file to damage: 32 bytes of digest, then the payload.
  const std::string good = key_file(value::record({{"sound", false}}));
  // The cases go from the outside in: length, digest, decoding, then the shape of the array.
  // Position 40 is 8 bytes into the payload, so the digest no longer matches there. The signed
  // cases pass the digest, and the version must be the integer 1 in an array of exactly two
  // elements. An empty file counts as damaged, not as missing.
  struct Case {
    std::string bytes;
    const char* why;
  } cases[] = {
      {"", "empty"},
      {std::string(32, 'x'), "exactly 32 bytes"},
      {good.substr(0, 32), "digest only"},
      {good.substr(0, good.size() - 1), "truncated"},
      {std::string(good).replace(40, 1, "\x7f"), "payload changed"},
      {signed_file("\xc1\xc1"), "digest right, payload not MessagePack"},
      {signed_file(value::to_msgpack(Value(value::Array{2, Value::map()}))), "version 2"},
      {signed_file(value::to_msgpack(Value(value::Array{1.0, Value::map()}))), "version 1.0"},
      {signed_file(value::to_msgpack(Value(value::Array{true, Value::map()}))), "version true"},
      {signed_file(value::to_msgpack(Value(value::Array{1, Value::map(), 3}))), "three elements"},
      {signed_file(value::to_msgpack(Value(value::Array{1}))), "one element"},
      {signed_file(value::to_msgpack(Value::map())), "not an array"},
      {key_file(Value::array()), "array where a map belongs"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.put("options.dat", c.bytes);
    Store store(dir.prefix());
    EXPECT_EQ(store.settings, persistence::DEFAULT) << c.why;
    EXPECT_TRUE(store.is_invalid("options")) << c.why;
    // One damaged file marks its own key and no other.
    EXPECT_EQ(store.invalid.size(), 1u) << c.why;
    // The damaged file stays until the key is written successfully.
    EXPECT_EQ(dir.get("options.dat"), c.bytes) << c.why;
    // Only a successful write replaces the damaged bytes and lifts the mark.
    EXPECT_TRUE(store.save_settings());
    EXPECT_FALSE(store.is_invalid("options")) << c.why;
  }
  // A directory where the file should be cannot be read: damaged, not missing.
  ScratchDir dir;
  // The path exists but cannot be read as a file. Treating that as missing would let it pass for a
  // first start.
  std::filesystem::create_directory(dir.file("history.dat"));
  Store store(dir.prefix());
  EXPECT_TRUE(store.is_invalid("history"));
}

TEST(Store, WriteAndReadRoundTripEveryKindOfValue) {
  ScratchDir dir;
  Store store(dir.prefix());
  Value bids;
  // Integer keys, set here out of numeric order, have to survive as integers. The record around
  // them adds non-ASCII text, a whole-numbered float and a bool.
  bids.set(std::int64_t{2}, value::ints({8})).set(std::int64_t{0}, value::ints({9, 10}));
  Value record = value::record({{"bids", bids}, {"name", "מאיה"}, {"f", 3.0}, {"b", true}});
  ASSERT_TRUE(store.write("misc", record));
  ASSERT_TRUE(store.write("last_online", Value("room-123456")));
  // Writing goes through a temporary file that is renamed into place, so none may be left after
  // success.
  EXPECT_FALSE(dir.has("misc.dat.tmp"));

  Store again(dir.prefix());
  EXPECT_EQ(again.read("misc", Value::map()), record);
  EXPECT_EQ(again.read("last_online", Value("")), Value("room-123456"));
  EXPECT_EQ(again.invalid, Value::map());
  // The fallback fixes the kind: a string where a map is expected is not trusted.
  EXPECT_EQ(again.read("last_online", Value::map()), Value::map());
  // The mark follows the latest read of the key: asking for a map sets it, and asking for a string
  // again, with the file unchanged, clears it.
  EXPECT_TRUE(again.is_invalid("last_online"));
  EXPECT_EQ(again.read("last_online", Value("")), Value("room-123456"));
  EXPECT_FALSE(again.is_invalid("last_online"));
}

TEST(Store, ValidAcceptsAConsistentMatch) {
  ScratchDir dir;
  Store store(dir.prefix());
  EXPECT_TRUE(store.valid(snapshot_of(sample_state())));
  EXPECT_TRUE(store.valid(snapshot_of(sample_state("finished"))));
  // A match in an open window, played by the engine itself, so the check is also held against
  // records that were not written by hand.
  EXPECT_TRUE(store.valid(snapshot_of(game_core::to_value(engine_match()), 1500)));
}

TEST(Store, ValidRefusesAnOpenWindowTheEngineCannotResolve) {
  Value s = game_core::to_value(engine_match());
  ScratchDir dir;
  Store store(dir.prefix());
  // The unedited match must pass first; otherwise the refusals below would say nothing about the
  // edits.
  ASSERT_TRUE(store.valid(snapshot_of(s)));
  Value far_anchor = s;
  // The match has seats 0 to 2, so an anchor at seat 7 would point outside the players.
  far_anchor.find("pending")->set("anchor", 7);
  EXPECT_FALSE(store.valid(snapshot_of(far_anchor)));
  Value bid_seat = s;
  // Bids are keyed by seat, so here the key itself is out of range while the card list looks
  // normal.
  bid_seat.find("window")->find("bids")->set(std::int64_t{8}, value::ints({1}));
  EXPECT_FALSE(store.valid(snapshot_of(bid_seat)));
}

TEST(Store, ValidRefusesBrokenMatchesAndLoadingMarksThem) {
  using Edit = std::function<void(Value&)>;
  // The reference return type is essential: without it the lambda would return a copy, the edits
  // would miss the snapshot, and the cases would test an unbroken match.
  auto state = [](Value& snap) -> Value& { return *snap.find("state"); };
  auto seat = [&](Value& snap, int i) -> Value& {
    return state(snap).find("players")->as_array()[static_cast<std::size_t>(i)];
  };
  // Each case makes one edit to the sample match. Its cards add up to a full deck: 0 to 26 with
  // the players, 27 and 28 on the pile, 29 to 51 in the stock. That is why pushing 29 onto the
  // pile doubles a card and popping the stock loses one. Seat 1 is on turn, so listing it as safe
  // contradicts the actor.
  struct Case {
    const char* why;
    Edit edit;
  } cases[] = {
      {"remaining is a float", [](Value& s) { s.set("remaining", 0.0); }},
      {"state is an array", [](Value& s) { s.set("state", Value::array()); }},
      {"schema 2", [&](Value& s) { state(s).set("schema", 2); }},
      {"unknown rules", [&](Value& s) { state(s).set("rules", "classic-v2"); }},
      {"unknown phase", [&](Value& s) { state(s).set("phase", "paused"); }},
      {"stock is a map", [&](Value& s) { state(s).set("stock", Value::map()); }},
      {"rev is a float", [&](Value& s) { state(s).set("rev", 7.0); }},
      {"seed is a bool", [&](Value& s) { state(s).set("seed", true); }},
      {"one player", [&](Value& s) { state(s).find("players")->as_array().resize(1); }},
      {"skill 3", [&](Value& s) { state(s).set("skill", 3); }},
      {"id is an int", [&](Value& s) { state(s).set("id", 5); }},
      {"window is an array", [&](Value& s) { state(s).set("window", Value::array()); }},
      {"interrupt without a window", [&](Value& s) { state(s).set("phase", "interrupt"); }},
      {"actor in safe", [&](Value& s) { state(s).set("safe", value::ints({1})); }},
      {"actor out of range", [&](Value& s) { state(s).set("actor", 3); }},
      {"locked is an int", [&](Value& s) { seat(s, 0).set("locked", 1); }},
      {"two up slots", [&](Value& s) { seat(s, 0).find("up")->as_array().pop_back(); }},
      {"a card missing", [&](Value& s) { state(s).find("stock")->as_array().pop_back(); }},
      {"a card doubled", [&](Value& s) { state(s).find("pile")->push(29); }},
      {"-2 in a down slot", [&](Value& s) { seat(s, 2).find("down")->as_array()[0] = -2; }},
      {"a card as a float", [&](Value& s) { state(s).find("pile")->as_array()[0] = 27.0; }},
      {"card 52", [&](Value& s) { state(s).find("pile")->as_array()[0] = 52; }},
      // Shapes the engine would index out of range or cannot continue from.
      {"generator state 0", [&](Value& s) { state(s).set("rng", 0); }},
      {"loser seat 5", [&](Value& s) { state(s).set("loser", 5); }},
      {"safe seat 9", [&](Value& s) { state(s).set("safe", value::ints({9})); }},
      {"key is an int", [&](Value& s) { state(s).set("key", 1); }},
      {"setup phase with actor 6",
       [&](Value& s) { state(s).set("phase", "setup").set("actor", 6); }},
      {"window outside interrupt",
       [&](Value& s) {
         // The sample is in the phase turn, where no window may be open.
         state(s).set("window", value::record({{"id", 1}}));
       }},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so the edits never add up.
    Value snap = snapshot_of(sample_state());
    c.edit(snap);
    ScratchDir dir;
    Store store(dir.prefix());
    // The same broken snapshot goes through both ways in: directly through valid here, and through
    // a file when the next Store is built. The file carries a correct digest, so the refusal there
    // comes from the contents.
    EXPECT_FALSE(store.valid(snap)) << c.why;
    dir.put("match.dat", key_file(snap));
    Store loaded(dir.prefix());
    EXPECT_EQ(loaded.snapshot, Value::map()) << c.why;
    EXPECT_TRUE(loaded.is_invalid("match")) << c.why;
  }
}

TEST(Store, ValidChecksAnOpenWindowsRecords) {
  Value window = value::record(
      {{"id", 6}, {"type", "complete"}, {"bids", Value::map()}, {"rank", 9}, {"need", 2}});
  Value pending = value::record({{"anchor", 0},
                                 {"rank", 9},
                                 {"count", 1},
                                 {"drawn", Value::array()},
                                 {"retain", false},
                                 {"skip", 0}});
  Value s = sample_state("interrupt");
  // sample_state sets the phase but leaves both records empty, so they must be filled in for an
  // interrupt to be complete.
  s.set("window", window).set("pending", pending);
  ScratchDir dir;
  Store store(dir.prefix());
  // With both records in place the match is accepted, so each refusal below stems from its single
  // edit.
  EXPECT_TRUE(store.valid(snapshot_of(s, 800)));
  Value bad_type = s;
  bad_type.find("window")->set("type", "late");
  EXPECT_FALSE(store.valid(snapshot_of(bad_type)));
  Value no_skip = s;
  // Removes one entry from the pending record. Each field is required, and a missing one is not
  // replaced by a default. The get relies on the keys being strings.
  std::erase_if(no_skip.find("pending")->as_map(),
                [](const value::Entry& e) { return std::get<std::string>(e.first) == "skip"; });
  EXPECT_FALSE(store.valid(snapshot_of(no_skip)));
}

TEST(Store, SavedMatchLoadsAndClearedMatchIsNoMatch) {
  ScratchDir dir;
  {
    // The inner scope ends this Store before the next one opens the folder, so the next can only
    // know the match from the file.
    Store store(dir.prefix());
    store.save_game(sample_state(), 800);
    EXPECT_EQ(store.snapshot, snapshot_of(sample_state(), 800));
  }
  {
    Store store(dir.prefix());
    EXPECT_EQ(store.snapshot, snapshot_of(sample_state(), 800));
    EXPECT_EQ(store.invalid, Value::map());
    EXPECT_EQ(store.history, Value::array());  // not finished: nothing recorded
    // Clearing writes an empty match instead of deleting the file. The file therefore still exists
    // below, and loads as no match without a mark.
    store.clear_game();
    EXPECT_EQ(store.snapshot, Value::map());
  }
  ASSERT_TRUE(dir.has("match.dat"));
  Store store(dir.prefix());
  EXPECT_EQ(store.snapshot, Value::map());
  EXPECT_EQ(store.invalid, Value::map());
}

TEST(Store, SavingANewMatchClearsTheDamagedMark) {
  ScratchDir dir;
  // As long as a digest with no payload behind it, so it is refused.
  dir.put("match.dat", std::string(32, '\0'));
  Store store(dir.prefix());
  EXPECT_TRUE(store.is_invalid("match"));
  store.save_game(sample_state(), 0);
  EXPECT_FALSE(store.is_invalid("match"));
  EXPECT_FALSE(store.write_error);
}

TEST(Store, AFinishedMatchIsRecordedOnceAcrossStartUps) {
  ScratchDir dir;
  {
    Store store(dir.prefix());
    // The date comes from a replaceable function, which lets the whole entry be compared with a
    // fixed value.
    store.today = [] { return std::string("2026-03-04"); };
    store.save_game(sample_state("finished"), 0);
    ASSERT_EQ(store.history.size(), 1u);
    // The entry is drawn from the finished state: last is its loser, 2, and order is its safe
    // list, seat 1 before seat 0.
    EXPECT_EQ(store.history.as_array()[0], value::record({{"id", "m-1"},
                                                          {"last", 2},
                                                          {"order", value::ints({1, 0})},
                                                          {"rules", "israeli-v1"},
                                                          {"skill", 1},
                                                          {"date", "2026-03-04"}}));
  }
  // Every start finds the finished match still in its file and could record it again. The entry's
  // id tells that it is already there, so the count stays at 1 after both starts.
  for (int start = 0; start < 2; ++start) {
    Store store(dir.prefix());
    EXPECT_EQ(store.history.size(), 1u);
    EXPECT_EQ(*store.snapshot.find("state")->get_string("phase"), "finished");
  }
  // A finished match found in "match.dat" without a history entry is recorded at start-up.
  ScratchDir other;
  // The state left when a program stops after saving the match but before writing the history. The
  // first start adds the entry and the second finds it by id.
  other.put("match.dat", key_file(snapshot_of(sample_state("finished"))));
  for (int start = 0; start < 2; ++start) {
    Store store(other.prefix());
    ASSERT_EQ(store.history.size(), 1u);
    EXPECT_EQ(*store.history.as_array()[0].get_string("id"), "m-1");
    // The match record holds no date, so the entry gets the day of the start-up that recorded it.
    EXPECT_EQ(*store.history.as_array()[0].get_string("date"), persistence::local_date());
  }
}

TEST(Store, ADamagedHistoryIsNeverOverwritten) {
  ScratchDir dir;
  // Long enough to hold a digest and some payload, but the digest does not match.
  const std::string damaged = std::string(40, 'h');
  dir.put("history.dat", damaged);
  Store store(dir.prefix());
  EXPECT_TRUE(store.is_invalid("history"));
  store.save_game(sample_state("finished"), 0);
  // With the history marked invalid, the finished match is not even added in memory. The missing
  // temporary file below shows that no write was begun, so the damaged bytes stay available.
  EXPECT_EQ(store.history, Value::array());
  EXPECT_EQ(dir.get("history.dat"), damaged);
  EXPECT_FALSE(dir.has("history.dat.tmp"));
  EXPECT_EQ(store.stats(), (persistence::Stats{0, 0, 0, 0, 0}));
}

TEST(Store, StatsCountSafeFinishesAndTheStreak) {
  struct Case {
    std::vector<int> lasts;  // loser seat per match, oldest first
    // In order: matches counted, matches seat 0 did not lose, matches it lost, the percentage not
    // lost, and the current run without a loss. Losers 1, 0, 2, 1 give 4 matches, 3 not lost, 1
    // lost, 75 percent and a run of 2 since the loss. Percentages are rounded, halves upwards: 2
    // of 3 gives 67, and 1 of 8 is 12.5 and gives 13. With no matches the percentage is 0, not a
    // division by zero.
    persistence::Stats expected;
  } cases[] = {
      {{}, {0, 0, 0, 0, 0}},
      {{1, 0, 2, 1}, {4, 3, 1, 75, 2}},
      {{1, 0, 1}, {3, 2, 1, 67, 1}},
      {{0, 0, 0, 1, 0, 0, 0, 0}, {8, 1, 7, 13, 0}},
      {{0}, {1, 0, 1, 0, 0}},
      {{3, 3}, {2, 2, 0, 100, 2}},
      {{1, 1, 0, 1, 1, 1}, {6, 5, 1, 83, 3}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    Value history = Value::array();
    for (std::size_t i = 0; i < c.lasts.size(); ++i) {
      // The ids differ by index, so no entry can pass for a repeat of another.
      history.push(history_entry("m" + std::to_string(i), c.lasts[i]));
    }
    dir.put("history.dat", key_file(history));
    Store store(dir.prefix());
    EXPECT_EQ(store.stats(), c.expected) << c.lasts.size();
  }
}

TEST(Store, HistoryEntriesWithoutALoserSeatAreSkipped) {
  ScratchDir dir;
  Value history = Value::array();
  history.push(history_entry("a", 1)).push("not a record").push(value::record({{"id", "b"}}));
  history.push(history_entry("c", 0)).push(value::record({{"last", 2.0}}));
  // Seats that no match has: not counted as safe finishes.
  history.push(history_entry("d", 7)).push(history_entry("e", -1));
  dir.put("history.dat", key_file(history));
  Store store(dir.prefix());
  // Of the seven entries only "a" and "c" count: one not lost and one lost by seat 0, so 50
  // percent. The run is 0 because "c" is the later of the two.
  EXPECT_EQ(store.stats(), (persistence::Stats{2, 1, 1, 50, 0}));
  // A finished match is still recorded after them, once.
  store.save_game(sample_state("finished"), 0);
  store.save_game(sample_state("finished"), 0);
  // The seven old entries stay, the uncounted ones included, and the match is added once although
  // it was saved twice. Its loser is seat 2, which makes 2 of 3 not lost, or 67 percent.
  EXPECT_EQ(store.history.size(), 8u);
  EXPECT_EQ(store.stats(), (persistence::Stats{3, 2, 1, 67, 1}));
}

TEST(Store, AFailedWriteStepKeepsTheOldFileAndTheErrorForGood) {
  // The steps up to and including the rename, where a failure means the new bytes never took the
  // old file's place. The directory sync comes after that point and has its own test.
  for (const char* step : {"open", "write", "flush", "sync", "close", "rename"}) {
    ScratchDir dir;
    auto files = std::make_shared<FaultyFiles>();
    {
      Store store(dir.prefix(), files);
      // This save succeeds, as no step is set to fail yet. It puts the match with 100 remaining on
      // disk, the version every failed save has to leave intact.
      store.save_game(sample_state(), 100);
      ASSERT_FALSE(store.write_error) << step;
      files->fail = step;
      Value later = sample_state();
      later.set("rev", 8);
      store.save_game(later, 200);
      EXPECT_TRUE(store.write_error) << step;
      // A failed write still updates the snapshot in memory, so play can go on with the newer
      // state.
      EXPECT_EQ(*store.snapshot.get_int("remaining"), 200) << step;  // kept in memory
      files->fail.clear();
      // The file layer works again, and this write succeeds for another key. The error must stay
      // set all the same, because the match on disk is still the old one.
      EXPECT_TRUE(store.save_settings()) << step;
      EXPECT_TRUE(store.write_error) << step;  // never cleared while the program runs
    }
    Store next(dir.prefix(), files);
    // The file holds the first save, with 100 remaining and not 200. Even the "write" case, where
    // half of the bytes reach the temporary file, leaves it whole.
    EXPECT_EQ(next.snapshot, snapshot_of(sample_state(), 100)) << step;
    EXPECT_EQ(next.invalid, Value::map()) << step;
    EXPECT_FALSE(next.write_error) << step;
    EXPECT_FALSE(dir.has("match.dat.tmp")) << step;
  }
}

TEST(Store, AFailedDirectorySyncAfterTheRenameIsNoFailedSave) {
  ScratchDir dir;
  auto files = std::make_shared<FaultyFiles>();
  {
    Store store(dir.prefix(), files);
    store.save_game(sample_state(), 100);
    // By the time the directory is synced, the rename has already put the new file in place.
    // Reporting failure would claim that the old value is still there.
    files->fail = "sync_dir";
    EXPECT_TRUE(store.write("last_online", Value("abc")));
    EXPECT_FALSE(store.write_error);
    EXPECT_FALSE(store.is_invalid("last_online"));
  }
  Store next(dir.prefix());
  EXPECT_EQ(next.read("last_online", Value("")), Value("abc"));
}

TEST(Store, EveryTruncationAndBitFlipOfASavedMatchFallsBack) {
  ScratchDir dir;
  const game_core::MatchState match = engine_match();
  {
    Store store(dir.prefix());
    store.save_game(match, 1234);
    ASSERT_FALSE(store.write_error);
  }
  // The saved bytes are the starting point for every variant below. More than 300 bytes means over
  // 300 truncations and over 2400 bit flips, each loaded by its own Store.
  const std::string file = dir.get("match.dat");
  ASSERT_GT(file.size(), 300u);
  auto files = std::make_shared<persistence::MemoryFiles>();
  auto load = [&](const std::string& bytes) {
    // Whatever an earlier load left behind is removed, so each Store sees the match file and
    // nothing else.
    files->files.clear();
    files->files["/m/match.dat"] = bytes;
    return Store("/m/", files);
  };
  Store intact = load(file);
  // The unchanged bytes must load through the same helper, or the refusals below could come from
  // the helper itself.
  ASSERT_EQ(intact.snapshot, snapshot_of(game_core::to_value(match), 1234));
  // From no bytes at all up to one byte short of the whole file.
  for (std::size_t n = 0; n < file.size(); ++n) {
    Store store = load(file.substr(0, n));
    EXPECT_EQ(store.snapshot, Value::map()) << n;
    EXPECT_TRUE(store.is_invalid("match")) << n;
  }
  for (std::size_t bit = 0; bit < file.size() * 8; ++bit) {
    std::string flipped = file;
    // Flips one bit: bit 13 is in byte 13 / 8 = 1 and has the mask 1 << 5 = 32. The digest bytes
    // at the front are covered as well as the payload.
    flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
    Store store = load(flipped);
    EXPECT_EQ(store.snapshot, Value::map()) << bit;
    EXPECT_TRUE(store.is_invalid("match")) << bit;
  }
}

// The digest stops random damage before decoding; re-signing each flipped payload sends it
// through the decoder and `valid`, which must refuse it or accept a match that is sound.
TEST(Store, ResignedBitFlipsAreRefusedOrLoadAsASoundMatch) {
  // The bare payload without its digest, which is added only after each flip.
  const std::string payload = value::to_msgpack(
      Value(value::Array{1, snapshot_of(game_core::to_value(engine_match()), 1234)}));
  auto files = std::make_shared<persistence::MemoryFiles>();
  int accepted = 0;
  for (std::size_t bit = 0; bit < payload.size() * 8; ++bit) {
    std::string flipped = payload;
    flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
    files->files.clear();
    // The digest is computed over the flipped bytes, so it matches and the decoder gets to see
    // them.
    files->files["/m/match.dat"] = signed_file(flipped);
    Store store("/m/", files);
    // A loaded snapshot means this flip was accepted. It must then carry no mark, pass valid
    // again, and convert to a match the engine can resume. In the other branch an empty snapshot
    // needs the mark, so no flip may vanish silently.
    if (store.snapshot.size() > 0) {
      ++accepted;
      EXPECT_FALSE(store.is_invalid("match")) << bit;
      EXPECT_TRUE(store.valid(store.snapshot)) << bit;
      game_core::MatchState resumed;
      EXPECT_TRUE(game_core::from_value(*store.snapshot.find("state"), &resumed)) << bit;
    } else {
      EXPECT_TRUE(store.is_invalid("match")) << bit;
    }
  }
  // Flips inside integers and strings that valid does not examine still load.
  EXPECT_GT(accepted, 0);
}

TEST(Checksum, IsSha256) {
  // The well-known digest of "abc".
  const unsigned char abc[32] = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
                                 0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
                                 0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
  // The length is given explicitly because the digest contains a zero byte, at which a plain C
  // string would end.
  EXPECT_EQ(persistence::checksum("abc"), std::string(reinterpret_cast<const char*>(abc), 32));
  // Empty input has a full digest too, so the payload starts at byte 32 in every file.
  EXPECT_EQ(persistence::checksum("").size(), 32u);
}

TEST(PosixFiles, ReadIsBoundedAndTellsMissingFromUnreadable) {
  ScratchDir dir;
  dir.put("ten", "0123456789");
  std::filesystem::create_directory(dir.file("sub"));
  persistence::PosixFiles files;
  std::string out = "untouched";
  // The limit is inclusive: ten bytes are refused at 9 and read at 10. A refused read leaves the
  // output string as it was.
  EXPECT_EQ(files.read(dir.file("ten"), 9, &out), persistence::ReadStatus::TooLarge);
  EXPECT_EQ(out, "untouched");
  EXPECT_EQ(files.read(dir.file("ten"), 10, &out), persistence::ReadStatus::Ok);
  EXPECT_EQ(out, "0123456789");
  EXPECT_EQ(files.read(dir.file("none"), 10, &out), persistence::ReadStatus::Missing);
  // A directory exists but does not read as a file. Failed, as opposed to Missing, is what lets
  // the store mark a key instead of taking it for never written.
  EXPECT_EQ(files.read(dir.file("sub"), 10, &out), persistence::ReadStatus::Failed);
  EXPECT_FALSE(files.exists(dir.file("none")));
  EXPECT_TRUE(files.exists(dir.file("sub")));
}

TEST(Store, AFileOverTheSizeLimitIsDamagedWithoutBeingRead) {
  ScratchDir dir;
  // Starts as a correct history file; growing it to one byte past the limit is what makes it
  // unacceptable.
  dir.put("history.dat", key_file(Value::array()));
  // Sparse: costs no disk space.
  std::filesystem::resize_file(dir.file("history.dat"), persistence::MAX_FILE_BYTES + 1);
  Store store(dir.prefix());
  EXPECT_TRUE(store.is_invalid("history"));
  EXPECT_EQ(store.history, Value::array());
}

// ---- One check of a loaded match: every invariant of the record ---------------------------

// Each case breaks one invariant of a record that the checks of kinds and ranges alone let
// through; the file is re-signed, so only the check of the record itself can refuse it.
TEST(Store, EveryInvariantOfTheMatchRecordIsCheckedOnLoad) {
  // Both helpers return references, so an edit reaches the snapshot itself and not a copy.
  auto state = [](Value& snap) -> Value& { return *snap.find("state"); };
  auto seat = [&](Value& snap, int i) -> Value& {
    return state(snap).find("players")->as_array()[static_cast<std::size_t>(i)];
  };
  // A fresh deal is still in setup with no seat locked, which the sample match cannot offer as a
  // base.
  const Value setup = game_core::to_value(game_core::deal(3, "classic-v1", 35, "m-setup"));
  struct Case {
    const char* why;
    Value base;
    std::function<void(Value&)> edit;
    // Compared with the start of the checker's message, so a case cannot pass by being refused for
    // some other reason.
    const char* field;  // the field the checker names
  } cases[] = {
      {"a card doubled", sample_state(), [&](Value& s) { state(s).find("pile")->push(29); },
       "cards"},
      {"schema 2", sample_state(), [&](Value& s) { state(s).set("schema", 2); }, "schema"},
      {"skill 3", sample_state(), [&](Value& s) { state(s).set("skill", 3); }, "skill"},
      {"the actor is safe", sample_state(),
       [&](Value& s) { state(s).set("safe", value::ints({1})); }, "actor"},
      {"interrupt without its records", sample_state(),
       [&](Value& s) { state(s).set("phase", "interrupt"); }, "anchor"},
      {"a limit on an empty pile", sample_state(),
       [&](Value& s) {
         // The two pile cards move to the stock, so all 52 cards are still present once. What
         // remains wrong is the limit of 9 with no card on the pile to set it.
         state(s).set("pile", Value::array());
         state(s).find("stock")->push(27).push(28);
       },
       "limit"},
      {"an opening rank over played cards", sample_state(),
       [&](Value& s) { state(s).set("opening", 5); }, "opening"},
      {"a safe seat that still holds cards", sample_state(),
       [&](Value& s) { state(s).set("safe", value::ints({0})); }, "safe"},
      {"a loser mid-match", sample_state(), [&](Value& s) { state(s).set("loser", 2); }, "loser"},
      {"a finished match with an actor", sample_state("finished"),
       [&](Value& s) { state(s).set("actor", 2); }, "actor"},
      {"a safe loser", sample_state("finished"), [&](Value& s) { state(s).set("loser", 0); },
       "loser"},
      {"finished with two seats left", sample_state("finished"),
       [&](Value& s) { state(s).set("safe", value::ints({1})); }, "loser"},
      {"a table chosen without locking", sample_state(),
       [&](Value& s) { seat(s, 0).set("locked", false); }, "up"},
      {"every seat chose but setup goes on", setup,
       [&](Value& s) {
         // With every seat locked, setup should already be over, so it is the phase that
         // contradicts the rest.
         for (int i = 0; i < 3; ++i) seat(s, i).set("locked", true);
       },
       "phase"},
      {"an actor during setup", setup, [&](Value& s) { state(s).set("actor", 1); }, "actor"},
      {"a revision past the bound", sample_state(),
       [&](Value& s) { state(s).set("rev", game_core::MAX_REV + 1); }, "rev"},
  };
  for (const Case& c : cases) {
    Value snap = snapshot_of(c.base);
    c.edit(snap);
    game_core::MatchState out;
    std::string why;
    // The checker is called directly first, because a Store reports only that a match is invalid
    // and not which field was wrong.
    EXPECT_FALSE(game_core::from_value(state(snap), &out, &why)) << c.why;
    // rfind at position 0 finds the field only at the very start of the message.
    EXPECT_EQ(why.rfind(c.field, 0), 0u) << c.why << ": " << why;
    auto files = std::make_shared<persistence::MemoryFiles>();
    files->files["/m/match.dat"] = key_file(snap);
    Store loaded("/m/", files);
    EXPECT_EQ(loaded.snapshot, Value::map()) << c.why;
    EXPECT_TRUE(loaded.is_invalid("match")) << c.why;
  }
  // The unbroken bases load.
  for (const Value& base : {sample_state(), sample_state("finished"), setup}) {
    auto files = std::make_shared<persistence::MemoryFiles>();
    files->files["/m/match.dat"] = key_file(snapshot_of(base));
    // All three bases must load unchanged; a base that was itself refused would make its cases
    // meaningless.
    EXPECT_EQ(Store("/m/", files).snapshot, snapshot_of(base));
  }
}

// ---- A full disk while the history is written --------------------------------------------

TEST(Store, AFinishedMatchWaitsInItsFileUntilTheHistoryIsWritten) {
  auto files = std::make_shared<persistence::MemoryFiles>();
  // A long history makes its write the one that no longer fits.
  Value old = Value::array();
  // 600 entries of more than 50 bytes each come to over 30000 bytes, far beyond the 4096 spare
  // bytes granted below, while a single match fits in them.
  for (int i = 0; i < 600; ++i) old.push(history_entry("old-" + std::to_string(i), 1));
  files->files["/d/history.dat"] = key_file(old);
  Value next = sample_state();
  next.set("id", "m-2");
  {
    Store store("/d/", files);
    store.save_game(sample_state(), 0);
    // The capacity is set to the bytes already stored, summed over all files, plus the spare room.
    files->capacity = 0;
    for (const auto& [path, bytes] : files->files) files->capacity += bytes.size();
    files->capacity += 4096;  // room for a match, not for the history
    store.save_game(sample_state("finished"), 0);
    EXPECT_TRUE(store.write_error);
    // The new entry is the 601st. It exists in memory and, on disk, only inside the finished
    // match, so overwriting the match file now would lose it for good.
    EXPECT_EQ(store.history.size(), 601u);  // kept in memory
    // Home, then a new match: neither replaces the finished match on disk.
    store.clear_game();
    store.save_game(next, 0);
  }
  {
    Store restarted("/d/", files);
    // If clearing or the save of "m-2" had replaced the match file, the restart would find just
    // the 600 old entries.
    EXPECT_EQ(restarted.history.size(), 601u);  // recorded from the match file at last
    EXPECT_EQ(restarted.history.as_array().back().get_string("id")->c_str(), std::string("m-1"));
  }
  // Once space is freed, the waiting entry is written first and the new match is saved.
  files->files["/d/history.dat"] = key_file(old);
  // Summed again because the files have changed, so the history write is once more the one that
  // does not fit.
  files->capacity = 0;
  for (const auto& [path, bytes] : files->files) files->capacity += bytes.size();
  files->capacity += 4096;
  Store store("/d/", files);  // the start-up's own recording of it fails again
  EXPECT_EQ(store.history.size(), 601u);
  // From here every write fits. The order now matters: the waiting history entry has to reach the
  // disk before the match file that still holds it is replaced.
  files->capacity = SIZE_MAX;
  store.clear_game();
  store.save_game(next, 0);
  // A new Store reads from the files, so this proves that the entry was written and not just
  // remembered. The next line shows that the new match was saved as well.
  EXPECT_EQ(Store("/d/", files).history.size(), 601u);
  EXPECT_EQ(*Store("/d/", files).snapshot.find("state")->get_string("id"), "m-2");
}

// ---- Two copies on one folder -----------------------------------------------------------

TEST(Store, AStaleCopyKeepsTheEntriesAnotherCopyWrote) {
  ScratchDir dir;
  // Both copies load the empty folder before either writes, so each starts with an empty history
  // in memory.
  Store first(dir.prefix());
  Store second(dir.prefix());
  Value a = sample_state("finished");
  a.set("id", "m-a");
  Value b = sample_state("finished");
  b.set("id", "m-b");
  // The file goes from "m-a" to "m-a", "m-b" and then stays. The second call must merge with the
  // file instead of writing its own list over it, and the third must look for the id in the file,
  // not in memory.
  first.record(a);
  second.record(b);  // its history in memory never saw m-a
  first.record(b);   // nor this one m-b: the file already holds it
  Store reloaded(dir.prefix());
  ASSERT_EQ(reloaded.history.size(), 2u);
  EXPECT_EQ(*reloaded.history.as_array()[0].get_string("id"), "m-a");
  EXPECT_EQ(*reloaded.history.as_array()[1].get_string("id"), "m-b");
}

// ---- History limits ---------------------------------------------------------------------------

TEST(Store, TheHistoryKeepsItsNewestEntries) {
  auto files = std::make_shared<persistence::MemoryFiles>();
  Value long_history = Value::array();
  // Five entries too many, named by age: h0 is the oldest.
  for (std::size_t i = 0; i < persistence::MAX_HISTORY + 5; ++i)
    long_history.push(history_entry("h" + std::to_string(i), i % 2 == 0 ? 0 : 1));
  files->files["/d/history.dat"] = key_file(long_history);
  Store store("/d/", files);
  ASSERT_EQ(store.history.size(), persistence::MAX_HISTORY);
  // Loading drops h0 to h4, so h5 comes first. Recording one more match pushes out h5 as well,
  // which leaves h6 in front and "m-1" at the end.
  EXPECT_EQ(*store.history.as_array()[0].get_string("id"), "h5");
  store.record(sample_state("finished"));
  // Loaded again to show that the shortened list is what was written, not just what was held in
  // memory.
  Store again("/d/", files);
  ASSERT_EQ(again.history.size(), persistence::MAX_HISTORY);
  EXPECT_EQ(*again.history.as_array()[0].get_string("id"), "h6");
  EXPECT_EQ(*again.history.as_array().back().get_string("id"), "m-1");
}

TEST(Store, EntryDatesAreShownOnlyWhenTheyAreDates) {
  // An entry's date may be any value found in a file, so it is shown only when it has the form of
  // four digits, two and two with dashes between. A missing zero, slashes, a letter among the
  // digits, a very long text or a number all give an empty string.
  struct Case {
    Value date;
    std::string_view shown;
  } cases[] = {
      {"2026-01-02", "2026-01-02"},
      {std::string(100000, '9'), ""},
      {"2026-1-02", ""},
      {"2026/01/02", ""},
      {"20a6-01-02", ""},
      {5, ""},
  };
  for (const Case& c : cases) {
    Value e = history_entry("x", 1);
    e.set("date", c.date);
    EXPECT_EQ(Store::entry_date(e), c.shown);
  }
  // An entry that is not a record at all gives the same empty result instead of failing on the
  // lookup.
  EXPECT_EQ(Store::entry_date(Value("not an entry")), "");
}
