// A vantrel-server of the build tree, started on 127.0.0.1 with a free port and a scratch
// data folder, stopped (SIGTERM, then waited for) when the object goes.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "persistence_support.hpp"

extern char** environ;

namespace online_test {

// The constructor returns only once the server has printed its first line or 30 seconds have
// passed. port_ stays 0 unless that line names a port, so a test can check port() before relying
// on the server.
class LocalServer {
 public:
  explicit LocalServer(std::vector<std::string> extra = {}) {
    const std::string program =
        std::string(std::getenv("VANTREL_BUILD_DIR")) + "/server/vantrel-server";
    std::vector<std::string> args = {program,  "--data", data_.prefix() + "data", "--port", "0",
                                     "--rate", "1000"};
    args.insert(args.end(), extra.begin(), extra.end());
    // argv points into the strings of args, so args must be complete before this loop and must
    // live until posix_spawn has returned.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    // O_CLOEXEC closes both ends in the child at exec. The copy made on descriptor 1 does not
    // carry the flag, so the child keeps only its standard output.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
      // posix_spawn leaves the pid unspecified on failure; -1 keeps the destructor from signalling
      // some other process.
      pid_ = -1;
      ::close(out[0]);
      ADD_FAILURE() << "cannot start " << program;
      return;
    }
    // Wait for "listening on http://127.0.0.1:P" (https with a certificate).
    std::string said;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (said.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd p{out[0], POLLIN, 0};
      // Waiting in slices of 100 ms lets the loop look at its 30 second limit again while the
      // server is silent.
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      // The parent has closed its own write end, so a server that exits early gives end of file
      // here instead of costing the full 30 seconds.
      if (n <= 0) break;
      said.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    const std::string marker = "://127.0.0.1:";
    const std::size_t at = said.find(marker);
    if (at == std::string::npos) {
      ADD_FAILURE() << "vantrel-server said: " << said;
      return;
    }
    port_ = std::stoi(said.substr(at + marker.size()));
  }
  // The wait comes before data_ is destroyed, as members go after this body, so the server has
  // ended while its folder still exists.
  ~LocalServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  int port() const { return port_; }
  // The scheme is http even when --cert was passed; a test of https builds its address from port()
  // itself.
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::string admin_token() const { return data_.get("data/admin-token"); }

 private:
  store_test::ScratchDir data_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace online_test
