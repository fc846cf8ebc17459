// Shared helpers of the store tests: a scratch directory, raw file access, and a file layer
// that fails one chosen step.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace store_test
