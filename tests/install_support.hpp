// Helpers for the tests that install the game and start the installed program: child
// processes, a private X server, and a look at what the program put on it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace install_support {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  explicit TempDir(const std::string& tag);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// How a child starts: its working folder and the changes to this process's environment
// (an empty value removes the variable).
struct Launch {
  std::string cwd;
  std::map<std::string, std::string> env;
};

struct Result {
  int exit_code = -1;  // -1: killed by a signal or timed out
  bool timed_out = false;
  std::string output;  // stdout and stderr together
};

// Runs argv to its end, or kills it after timeout_s.
Result run(const std::vector<std::string>& argv, const Launch& how = {}, double timeout_s = 120);

// A child left running; killed when the object goes.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const Launch& how);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool started() const { return pid_ > 0; }
  // Still running (reaps it once it has ended).
  bool running();
  // Sends SIGTERM and waits up to timeout_s; the exit code, or nullopt if it did not end.
  std::optional<int> terminate(double timeout_s);
  // What it wrote so far, stdout and stderr together.
  std::string output();

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int status_ = 0;
  bool reaped_ = false;
  std::string output_;
};

// A private Xvfb server on a display number of its own.
class XServer {
 public:
  XServer(int width, int height);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }  // ":N"
  const std::string& error() const { return error_; }

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::string display_, error_;
};

// The whole screen of an X display, 0xRRGGBB per pixel.
struct Frame {
  int width = 0, height = 0;
  std::vector<std::uint32_t> rgb;
};
std::optional<Frame> grab(const std::string& display);
bool write_png(const Frame& frame, const std::string& path);

// What the home screen is made of: the gold of the title lettering and the first button, and
// a drawn scene rather than a cleared window. `why` says what was seen.
bool shows_home(const Frame& frame, std::string* why);

// Polls the display until shows_home or timeout_s; the last frame grabbed lands in *last.
bool wait_for_home(const std::string& display, double timeout_s, Frame* last, std::string* why);

// How the tests start the game: in cwd, with its per-user files under home, on display (""
// for none), silent.
Launch game_launch(const std::string& cwd, const std::string& home, const std::string& display);

// Starts argv on display, waits for the home screen (the last frame seen is written to
// png_path), then ends the program with SIGTERM, which SDL turns into the window's close
// request. "" when the home screen came and the program ended with status 0; otherwise what
// went wrong, with the program's output.
std::string shows_home_then_closes(const std::vector<std::string>& argv, const Launch& how,
                                   const std::string& display, const std::string& png_path);

// Files and folders.
bool exists(const std::string& path);
bool is_executable(const std::string& path);
std::string read_file(const std::string& path);
// Width and height from a PNG file's header; nullopt when it is not a PNG.
std::optional<std::pair<int, int>> png_size(const std::string& path);

// Where the tests' own build tree and sources are.
std::string build_dir();
std::string source_dir();

}  // namespace install_support
