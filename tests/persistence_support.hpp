// Shared helpers of the store tests: a scratch directory, raw file access, and a file layer
// that fails one chosen step.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "persistence/checksum.hpp"
#include "persistence/files.hpp"
#include "value/msgpack.hpp"
#include "value/value.hpp"

namespace store_test {

// A fresh directory under the system's temp dir, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "vantrel-store-XXXXXX").string();
    char* made = ::mkdtemp(templ.data());
    EXPECT_NE(made, nullptr);
    path_ = templ;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // The directory with its trailing separator, as the store wants its prefix.
  std::string prefix() const { return path_ + "/"; }
  std::string file(const std::string& name) const { return prefix() + name; }

  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::string get(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool has(const std::string& name) const { return std::filesystem::exists(file(name)); }

 private:
  std::string path_;
};

// The bytes of a key file holding payload behind its correct digest.
inline std::string signed_file(const std::string& payload) {
  return persistence::checksum(payload) + payload;
}

// The bytes of a well-formed key file holding v.
inline std::string key_file(const value::Value& v) {
  return signed_file(value::to_msgpack(value::Value(value::Array{1, v})));
}

// The real file system, except that one named step fails ("open", "write", "flush", "sync",
// "close", "rename", "sync_dir") while `fail` is set.
class FaultyFiles : public persistence::PosixFiles {
 public:
  std::string fail;

  int open(const std::string& path) override {
    return fail == "open" ? -1 : PosixFiles::open(path);
  }
  bool write(int h, const char* data, std::size_t size) override {
    if (fail == "write") {
      // A short write: part of the bytes reach the file before the error.
      PosixFiles::write(h, data, size / 2);
      return false;
    }
    return PosixFiles::write(h, data, size);
  }
  bool flush(int h) override { return fail != "flush" && PosixFiles::flush(h); }
  bool sync(int h) override { return fail != "sync" && PosixFiles::sync(h); }
  bool close(int h) override {
    bool ok = PosixFiles::close(h);
    return fail != "close" && ok;
  }
  bool rename(const std::string& from, const std::string& to) override {
    return fail != "rename" && PosixFiles::rename(from, to);
  }
  bool sync_dir(const std::string& dir) override {
    return fail != "sync_dir" && PosixFiles::sync_dir(dir);
  }
};

// A consistent mid-match record of three seats: every seat has locked its table cards,
// seat 1 is on turn, two cards lie on the pile and the rest is stock.
inline value::Value sample_state(std::string_view phase = "turn") {
  const bool finished = phase == "finished";
  value::Value players = value::Value::array();
  for (int seat = 0; seat < 3; ++seat) {
    int base = seat * 9;
    players.push(value::record({
        {"hand", value::ints({base, base + 1, base + 2})},
        {"up", value::ints({base + 3, base + 4, base + 5})},
        {"down", value::ints({base + 6, base + 7, base + 8})},
        {"locked", true},
    }));
  }
  if (finished) {
    // Seats 0 and 1 got rid of everything; seat 2 holds their cards and its own.
    std::vector<int> hand;
    for (int c = 0; c < 21; ++c) hand.push_back(c);
    for (int seat = 0; seat < 2; ++seat) {
      value::Value& p = players.as_array()[static_cast<std::size_t>(seat)];
      p.set("hand", value::Value::array()).set("up", value::ints({-1, -1, -1}));
      p.set("down", value::ints({-1, -1, -1}));
    }
    players.as_array()[2].set("hand", value::ints(hand));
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
      {"burned", value::Value::array()},
      {"limit", 9},
      {"opening", 0},
      {"actor", finished ? -1 : 1},
      {"pending", value::Value::map()},
      {"window", value::Value::map()},
      {"safe", finished ? value::ints({1, 0}) : value::Value::array()},
      {"loser", finished ? 2 : -1},
      {"key", "m-1/6/0/play"},
  });
}

inline value::Value snapshot_of(const value::Value& state, std::int64_t remaining = 0) {
  return value::record({{"state", state}, {"remaining", remaining}});
}

inline value::Value history_entry(std::string id, int last) {
  return value::record({{"id", id},
                        {"last", last},
                        {"order", value::ints({1, 2})},
                        {"rules", "classic-v1"},
                        {"skill", 1},
                        {"date", "2026-01-02"}});
}

}  // namespace store_test
