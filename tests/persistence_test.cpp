#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game_core/game.hpp"
#include "persistence/checksum.hpp"
#include "persistence/data_dir.hpp"
#include "persistence/files.hpp"
#include "persistence/store.hpp"
#include "persistence_support.hpp"
#include "value/msgpack.hpp"

using persistence::Store;
using store_test::FaultyFiles;
using store_test::key_file;
using store_test::ScratchDir;
using store_test::signed_file;
using value::Value;

namespace {

// A consistent mid-match record of three seats: every seat has locked its table cards,
// seat 1 is on turn, two cards lie on the pile and the rest is stock.
Value sample_state(std::string_view phase = "turn") {
  Value players = Value::array();
  for (int seat = 0; seat < 3; ++seat) {
    int base = seat * 9;
    players.push(value::record({
        {"hand", value::ints({base, base + 1, base + 2})},
        {"up", value::ints({base + 3, base + 4, base + 5})},
        {"down", value::ints({base + 6, base + 7, base + 8})},
        {"locked", true},
    }));
  }
  std::vector<int> stock;
  for (int c = 29; c < 52; ++c) stock.push_back(c);
  return value::record({
      {"schema", 1},
      {"id", "m-1"},
      {"rev", 7},
      {"seed", 4294967295LL},
      {"rng", 123456},
      {"rules", "israeli-v1"},
      {"skill", 1},
      {"ms", 1500},
      {"phase", phase},
      {"players", players},
      {"stock", value::ints(stock)},
      {"pile", value::ints({27, 28})},
      {"burned", Value::array()},
      {"limit", 9},
      {"opening", 0},
      {"actor", phase == "finished" ? -1 : 1},
      {"pending", Value::map()},
      {"window", Value::map()},
      {"safe", Value::array()},
      {"loser", phase == "finished" ? 2 : -1},
      {"key", "m-1/6/0/play"},
  });
}

// A real match from the engine, three seats of "israeli-v1", played by a simple policy
// (lowest legal single card, else take) until a jump-in window is open.
game_core::MatchState engine_match() {
  using game_core::Kind;
  game_core::MatchState s = game_core::deal(3, "israeli-v1", 35, "m-engine-1");
  for (int seat = 0; seat < 3; ++seat) {
    const auto& hand = s.players[static_cast<std::size_t>(seat)].hand;
    game_core::CardList up{hand[0], hand[1], hand[2]};
    EXPECT_EQ(game_core::apply_in_place(s, game_core::command(s, seat, Kind::setup, up)), "");
  }
  for (int step = 0; step < 200 && s.phase == game_core::Phase::turn; ++step) {
    bool played = false;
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
  EXPECT_EQ(s.phase, game_core::Phase::interrupt);
  return s;
}

Value snapshot_of(const Value& state, std::int64_t remaining = 0) {
  return value::record({{"state", state}, {"remaining", remaining}});
}

Value history_entry(std::string id, int last) {
  return value::record({{"id", id},
                        {"last", last},
                        {"order", value::ints({1, 2})},
                        {"rules", "classic-v1"},
                        {"skill", 1},
                        {"date", "2026-01-02"}});
}

std::vector<std::string> keys_of(const Value& map) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : map.as_map()) keys.push_back(std::get<std::string>(k));
  return keys;
}

}  // namespace

TEST(Store, NoFilesMeansDefaultsAndNoMarks) {
  ScratchDir dir;
  Store store(dir.prefix());
  EXPECT_EQ(store.settings, persistence::DEFAULT);
  EXPECT_EQ(keys_of(store.settings),
            (std::vector<std::string>{"language", "sound", "music", "haptic", "hints", "reduced",
                                      "extended", "fast", "gentle", "players", "skill", "jumps"}));
  EXPECT_EQ(store.history, Value::array());
  EXPECT_EQ(store.snapshot, Value::map());
  EXPECT_EQ(store.invalid, Value::map());
  EXPECT_FALSE(store.write_error);
  EXPECT_EQ(store.stats(), (persistence::Stats{0, 0, 0, 0, 0}));
  EXPECT_EQ(store.read("last_online", Value("")), Value(""));
  EXPECT_EQ(store.invalid, Value::map());
}

TEST(Store, StoredSettingsAreTakenOnlyWithTheDefaultsKindAndClamped) {
  struct Case {
    Value stored;
    const char* key;
    Value expected;
  } cases[] = {
      {value::record({{"players", 7}}), "players", 4},
      {value::record({{"players", 1}}), "players", 2},
      {value::record({{"skill", -3}}), "skill", 0},
      {value::record({{"skill", 5}}), "skill", 2},
      {value::record({{"players", 3.0}, {"skill", 2}}), "players", 3},
      {value::record({{"players", 3.0}, {"skill", 2}}), "skill", 2},
      {value::record({{"sound", 1}, {"music", false}}), "sound", true},
      {value::record({{"sound", 1}, {"music", false}}), "music", false},
      {value::record({{"language", "he"}}), "language", "he"},
      {value::record({{"language", true}}), "language", "en"},
      {value::record({{"fast", true}, {"unknown", 5}}), "fast", true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.put("options.dat", key_file(c.stored));
    Store store(dir.prefix());
    EXPECT_EQ(*store.settings.find(c.key), c.expected) << value::to_msgpack(c.stored).size();
    EXPECT_EQ(store.settings.size(), 12u);
    EXPECT_EQ(store.invalid, Value::map());
  }
}

TEST(Store, UntrustedFilesGiveTheFallbackAndStayMarked) {
  const std::string good = key_file(value::record({{"sound", false}}));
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
    EXPECT_EQ(store.invalid.size(), 1u) << c.why;
    // The damaged file stays until the key is written successfully.
    EXPECT_EQ(dir.get("options.dat"), c.bytes) << c.why;
    EXPECT_TRUE(store.write("options", store.settings));
    EXPECT_FALSE(store.is_invalid("options")) << c.why;
  }
  // A directory where the file should be cannot be read: damaged, not missing.
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("history.dat"));
  Store store(dir.prefix());
  EXPECT_TRUE(store.is_invalid("history"));
}

TEST(Store, WriteAndReadRoundTripEveryKindOfValue) {
  ScratchDir dir;
  Store store(dir.prefix());
  Value bids;
  bids.set(std::int64_t{2}, value::ints({8})).set(std::int64_t{0}, value::ints({9, 10}));
  Value record = value::record({{"bids", bids}, {"name", "מאיה"}, {"f", 3.0}, {"b", true}});
  ASSERT_TRUE(store.write("misc", record));
  ASSERT_TRUE(store.write("last_online", Value("room-123456")));
  EXPECT_FALSE(dir.has("misc.dat.tmp"));

  Store again(dir.prefix());
  EXPECT_EQ(again.read("misc", Value::map()), record);
  EXPECT_EQ(again.read("last_online", Value("")), Value("room-123456"));
  EXPECT_EQ(again.invalid, Value::map());
  // The fallback fixes the kind: a string where a map is expected is not trusted.
  EXPECT_EQ(again.read("last_online", Value::map()), Value::map());
  EXPECT_TRUE(again.is_invalid("last_online"));
  EXPECT_EQ(again.read("last_online", Value("")), Value("room-123456"));
  EXPECT_FALSE(again.is_invalid("last_online"));
}

TEST(Store, ValidAcceptsAConsistentMatch) {
  ScratchDir dir;
  Store store(dir.prefix());
  EXPECT_TRUE(store.valid(snapshot_of(sample_state())));
  EXPECT_TRUE(store.valid(snapshot_of(sample_state("finished"))));
  EXPECT_TRUE(store.valid(snapshot_of(game_core::to_value(engine_match()), 1500)));
}

TEST(Store, ValidRefusesAnOpenWindowTheEngineCannotResolve) {
  Value s = game_core::to_value(engine_match());
  ScratchDir dir;
  Store store(dir.prefix());
  ASSERT_TRUE(store.valid(snapshot_of(s)));
  Value far_anchor = s;
  far_anchor.find("pending")->set("anchor", 7);
  EXPECT_FALSE(store.valid(snapshot_of(far_anchor)));
  Value bid_seat = s;
  bid_seat.find("window")->find("bids")->set(std::int64_t{8}, value::ints({1}));
  EXPECT_FALSE(store.valid(snapshot_of(bid_seat)));
}

TEST(Store, ValidRefusesBrokenMatchesAndLoadingMarksThem) {
  using Edit = std::function<void(Value&)>;
  auto state = [](Value& snap) -> Value& { return *snap.find("state"); };
  auto seat = [&](Value& snap, int i) -> Value& {
    return state(snap).find("players")->as_array()[static_cast<std::size_t>(i)];
  };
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
         state(s).set("window", value::record({{"id", 1}}));
       }},
  };
  for (const Case& c : cases) {
    Value snap = snapshot_of(sample_state());
    c.edit(snap);
    ScratchDir dir;
    Store store(dir.prefix());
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
  s.set("window", window).set("pending", pending);
  ScratchDir dir;
  Store store(dir.prefix());
  EXPECT_TRUE(store.valid(snapshot_of(s, 800)));
  Value bad_type = s;
  bad_type.find("window")->set("type", "late");
  EXPECT_FALSE(store.valid(snapshot_of(bad_type)));
  Value no_skip = s;
  std::erase_if(no_skip.find("pending")->as_map(),
                [](const value::Entry& e) { return std::get<std::string>(e.first) == "skip"; });
  EXPECT_FALSE(store.valid(snapshot_of(no_skip)));
}

TEST(Store, SavedMatchLoadsAndClearedMatchIsNoMatch) {
  ScratchDir dir;
  {
    Store store(dir.prefix());
    store.save_game(sample_state(), 800);
    EXPECT_EQ(store.snapshot, snapshot_of(sample_state(), 800));
  }
  {
    Store store(dir.prefix());
    EXPECT_EQ(store.snapshot, snapshot_of(sample_state(), 800));
    EXPECT_EQ(store.invalid, Value::map());
    EXPECT_EQ(store.history, Value::array());  // not finished: nothing recorded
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
    store.today = [] { return std::string("2026-03-04"); };
    store.save_game(sample_state("finished"), 0);
    ASSERT_EQ(store.history.size(), 1u);
    EXPECT_EQ(store.history.as_array()[0], value::record({{"id", "m-1"},
                                                          {"last", 2},
                                                          {"order", Value::array()},
                                                          {"rules", "israeli-v1"},
                                                          {"skill", 1},
                                                          {"date", "2026-03-04"}}));
  }
  for (int start = 0; start < 2; ++start) {
    Store store(dir.prefix());
    EXPECT_EQ(store.history.size(), 1u);
    EXPECT_EQ(*store.snapshot.find("state")->get_string("phase"), "finished");
  }
  // A finished match found in "match.dat" without a history entry is recorded at start-up.
  ScratchDir other;
  other.put("match.dat", key_file(snapshot_of(sample_state("finished"))));
  for (int start = 0; start < 2; ++start) {
    Store store(other.prefix());
    ASSERT_EQ(store.history.size(), 1u);
    EXPECT_EQ(*store.history.as_array()[0].get_string("id"), "m-1");
    EXPECT_EQ(*store.history.as_array()[0].get_string("date"), persistence::local_date());
  }
}

TEST(Store, ADamagedHistoryIsNeverOverwritten) {
  ScratchDir dir;
  const std::string damaged = std::string(40, 'h');
  dir.put("history.dat", damaged);
  Store store(dir.prefix());
  EXPECT_TRUE(store.is_invalid("history"));
  store.save_game(sample_state("finished"), 0);
  EXPECT_EQ(store.history, Value::array());
  EXPECT_EQ(dir.get("history.dat"), damaged);
  EXPECT_FALSE(dir.has("history.dat.tmp"));
  EXPECT_EQ(store.stats(), (persistence::Stats{0, 0, 0, 0, 0}));
}

TEST(Store, StatsCountSafeFinishesAndTheStreak) {
  struct Case {
    std::vector<int> lasts;  // loser seat per match, oldest first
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
  dir.put("history.dat", key_file(history));
  Store store(dir.prefix());
  EXPECT_EQ(store.stats(), (persistence::Stats{2, 1, 1, 50, 0}));
  // A finished match is still recorded after them, once.
  store.save_game(sample_state("finished"), 0);
  store.save_game(sample_state("finished"), 0);
  EXPECT_EQ(store.history.size(), 6u);
  EXPECT_EQ(store.stats(), (persistence::Stats{3, 2, 1, 67, 1}));
}

TEST(Store, AFailedWriteStepKeepsTheOldFileAndTheErrorForGood) {
  for (const char* step : {"open", "write", "flush", "sync", "close", "rename"}) {
    ScratchDir dir;
    auto files = std::make_shared<FaultyFiles>();
    {
      Store store(dir.prefix(), files);
      store.save_game(sample_state(), 100);
      ASSERT_FALSE(store.write_error) << step;
      files->fail = step;
      Value later = sample_state();
      later.set("rev", 8);
      store.save_game(later, 200);
      EXPECT_TRUE(store.write_error) << step;
      EXPECT_EQ(*store.snapshot.get_int("remaining"), 200) << step;  // kept in memory
      files->fail.clear();
      EXPECT_TRUE(store.write("options", store.settings)) << step;
      EXPECT_TRUE(store.write_error) << step;  // never cleared while the program runs
    }
    Store next(dir.prefix(), files);
    EXPECT_EQ(next.snapshot, snapshot_of(sample_state(), 100)) << step;
    EXPECT_EQ(next.invalid, Value::map()) << step;
    EXPECT_FALSE(next.write_error) << step;
    EXPECT_FALSE(dir.has("match.dat.tmp")) << step;
  }
}

TEST(Store, AFailedDirectorySyncSetsTheErrorButTheNewFileStays) {
  ScratchDir dir;
  auto files = std::make_shared<FaultyFiles>();
  {
    Store store(dir.prefix(), files);
    store.save_game(sample_state(), 100);
    files->fail = "sync_dir";
    EXPECT_FALSE(store.write("last_online", Value("abc")));
    EXPECT_TRUE(store.write_error);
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
  const std::string file = dir.get("match.dat");
  ASSERT_GT(file.size(), 300u);
  auto files = std::make_shared<persistence::MemoryFiles>();
  auto load = [&](const std::string& bytes) {
    files->files.clear();
    files->files["/m/match.dat"] = bytes;
    return Store("/m/", files);
  };
  Store intact = load(file);
  ASSERT_EQ(intact.snapshot, snapshot_of(game_core::to_value(match), 1234));
  for (std::size_t n = 0; n < file.size(); ++n) {
    Store store = load(file.substr(0, n));
    EXPECT_EQ(store.snapshot, Value::map()) << n;
    EXPECT_TRUE(store.is_invalid("match")) << n;
  }
  for (std::size_t bit = 0; bit < file.size() * 8; ++bit) {
    std::string flipped = file;
    flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
    Store store = load(flipped);
    EXPECT_EQ(store.snapshot, Value::map()) << bit;
    EXPECT_TRUE(store.is_invalid("match")) << bit;
  }
}

// The digest stops random damage before decoding; re-signing each flipped payload sends it
// through the decoder and `valid`, which must refuse it or accept a match that is sound.
TEST(Store, ResignedBitFlipsAreRefusedOrLoadAsASoundMatch) {
  const std::string payload = value::to_msgpack(
      Value(value::Array{1, snapshot_of(game_core::to_value(engine_match()), 1234)}));
  auto files = std::make_shared<persistence::MemoryFiles>();
  int accepted = 0;
  for (std::size_t bit = 0; bit < payload.size() * 8; ++bit) {
    std::string flipped = payload;
    flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
    files->files.clear();
    files->files["/m/match.dat"] = signed_file(flipped);
    Store store("/m/", files);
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

TEST(DataDir, IsCreatedUnderTheUsersDataHome) {
  ScratchDir home;
  const char* old = std::getenv("XDG_DATA_HOME");
  std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", home.prefix().c_str(), 1);
  std::string dir = persistence::data_dir();
  Store default_store;  // without a prefix the store lives in that same directory
  if (old) {
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(dir.rfind(home.prefix(), 0), 0u) << dir;
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  EXPECT_EQ(default_store.prefix, dir);
  // The store works in it as in any other directory.
  Store store(dir);
  EXPECT_TRUE(store.write("last_online", Value("x")));
  EXPECT_TRUE(std::filesystem::exists(dir + "last_online.dat"));
}

TEST(Checksum, IsSha256) {
  // The well-known digest of "abc".
  const unsigned char abc[32] = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
                                 0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
                                 0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
  EXPECT_EQ(persistence::checksum("abc"), std::string(reinterpret_cast<const char*>(abc), 32));
  EXPECT_EQ(persistence::checksum("").size(), 32u);
}

TEST(PosixFiles, ReadIsBoundedAndTellsMissingFromUnreadable) {
  ScratchDir dir;
  dir.put("ten", "0123456789");
  std::filesystem::create_directory(dir.file("sub"));
  persistence::PosixFiles files;
  std::string out = "untouched";
  EXPECT_EQ(files.read(dir.file("ten"), 9, &out), persistence::ReadStatus::TooLarge);
  EXPECT_EQ(out, "untouched");
  EXPECT_EQ(files.read(dir.file("ten"), 10, &out), persistence::ReadStatus::Ok);
  EXPECT_EQ(out, "0123456789");
  EXPECT_EQ(files.read(dir.file("none"), 10, &out), persistence::ReadStatus::Missing);
  EXPECT_EQ(files.read(dir.file("sub"), 10, &out), persistence::ReadStatus::Failed);
  EXPECT_FALSE(files.exists(dir.file("none")));
  EXPECT_TRUE(files.exists(dir.file("sub")));
}

TEST(Store, AFileOverTheSizeLimitIsDamagedWithoutBeingRead) {
  ScratchDir dir;
  dir.put("history.dat", key_file(Value::array()));
  // Sparse: costs no disk space.
  std::filesystem::resize_file(dir.file("history.dat"), persistence::MAX_FILE_BYTES + 1);
  Store store(dir.prefix());
  EXPECT_TRUE(store.is_invalid("history"));
  EXPECT_EQ(store.history, Value::array());
}
