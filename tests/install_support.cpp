/*
 * Starts programs as child processes, gives them a private X server and judges the picture they
 * draw. Everything is launched through spawn, which hands back a pid and a non-blocking output
 * pipe; run waits for the end, while Child and XServer keep the process and stop it in their
 * destructors. The pipe of a run or Child has to be drained while the process lives, so their
 * waiting loops do that on each turn. shows_home_then_closes joins the parts: it launches the
 * game, polls screen grabs until the home screen is recognised, then asks the program to end.
 */
#include "install_support.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

namespace install_support {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The steady clock keeps timeouts right when the system time is changed.
double since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Starts argv with stdout and stderr on one pipe (returned in *out_fd, non-blocking) and
// stdin on /dev/null; extra_fd, when given, arrives as descriptor 3. The child leads a
// process group of its own, so that a kill reaches whatever it started.
pid_t spawn(const std::vector<std::string>& argv, const Launch& how, int* out_fd,
            int extra_fd = -1) {
  int fds[2];
  // Close-on-exec keeps the original descriptors out of the started program, which gets only the
  // dup2 copies. A stray write end would keep the pipe from ever reading as closed.
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    // The group id becomes the child's pid, which is what the kill(-pid) calls rely on.
    setpgid(0, 0);
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    if (extra_fd >= 0) dup2(extra_fd, 3);  // dup2 clears close-on-exec on the copy
    // The folder changes before execvp, so a relative program path containing a slash is resolved
    // against cwd. _exit leaves without flushing stdio buffers copied from the parent.
    if (!how.cwd.empty() && chdir(how.cwd.c_str()) != 0) _exit(126);
    for (const auto& [k, v] : how.env) {
      if (v.empty())
        unsetenv(k.c_str());
      else
        setenv(k.c_str(), v.c_str(), 1);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. The fork has already succeeded by then, so the caller sees a
    // missing program as exit code 127, not as a failed spawn.
    _exit(127);
  }
  // While the parent held its own write end, read could never return 0 and drain would never
  // report the pipe closed.
  close(fds[1]);
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  *out_fd = fds[0];
  return pid;
}

// Appends what the pipe holds now; false once it is closed.
bool drain(int fd, std::string& into) {
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return false;
    // EAGAIN means the pipe is empty but a writer still has it open. Errors other than these two
    // count as closed.
    return errno == EAGAIN || errno == EINTR;
  }
}

// An exit with status 3 gives 3; death by a signal gives -1.
int decode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

TempDir::TempDir(const std::string& tag) {
  std::string pattern = (fs::temp_directory_path() / ("vantrel-" + tag + "-XXXXXX")).string();
  // mkdtemp replaces the six X characters in place, hence the writable buffer. On failure path_
  // stays empty, and the destructor then removes nothing.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

Result run(const std::vector<std::string>& argv, const Launch& how, double timeout_s) {
  Result r;
  int fd = -1;
  const pid_t pid = spawn(argv, how, &fd);
  if (pid < 0) {
    r.output = "cannot start " + argv.front();
    return r;
  }
  const auto start = Clock::now();
  bool open = true;
  int status = 0;
  for (;;) {
    // Reading on every turn matters: a child that fills the pipe blocks in its write and would
    // never reach its end.
    if (open) open = drain(fd, r.output);
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (since(start) > timeout_s) {
      // The negative pid kills the whole group. The waitpid after it can block without a limit
      // because SIGKILL cannot be caught, and it leaves no zombie.
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      r.timed_out = true;
      break;
    }
    // Wakes early for new output, otherwise after 50 ms to check the child and the deadline. Once
    // the pipe is closed, the count of 0 turns this into a plain sleep, where polling a closed
    // pipe would return at once and spin.
    pollfd p{fd, POLLIN, 0};
    poll(&p, open ? 1 : 0, 50);
  }
  // Picks up what was written between the last drain and the end of the child.
  if (open) drain(fd, r.output);
  close(fd);
  r.exit_code = r.timed_out ? -1 : decode(status);
  return r;
}

Child::Child(const std::vector<std::string>& argv, const Launch& how) {
  pid_ = spawn(argv, how, &out_fd_);
}

Child::~Child() {
  // After reaping, the system may give the pid to another process, so it must not be signalled any
  // more.
  if (pid_ > 0 && !reaped_) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  if (out_fd_ >= 0) close(out_fd_);
}

bool Child::running() {
  if (pid_ <= 0 || reaped_) return false;
  if (out_fd_ >= 0) drain(out_fd_, output_);
  if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

std::optional<int> Child::terminate(double timeout_s) {
  if (pid_ <= 0) return std::nullopt;
  // Only the child itself gets SIGTERM, unlike the group kill in the destructor. The loop polls
  // through running(), which also drains the output. On a timeout the child is left alive for the
  // destructor to kill.
  if (!reaped_) kill(pid_, SIGTERM);
  const auto start = Clock::now();
  while (running() && since(start) < timeout_s)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!reaped_) return std::nullopt;
  return decode(status_);
}

std::string Child::output() {
  if (out_fd_ >= 0) drain(out_fd_, output_);
  return output_;
}

XServer::XServer(int width, int height) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error_ = "no pipe";
    return;
  }
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  int out = -1;
  // -displayfd: the server picks a free display and writes its number, so tests running at
  // once never share one.
  const pid_t pid =
      spawn({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, {},
            &out, fds[1]);
  // With this copy closed, a server that dies early ends the read below at once instead of using
  // up the 30 seconds.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    error_ = "cannot start Xvfb";
    return;
  }
  // Xvfb's messages stay unread in the pipe (a closed pipe would end it on its first one).
  out_fd_ = out;
  // Stored before the wait for the number, so the destructor stops the server even if the
  // constructor gives up below.
  pid_ = pid;
  std::string number;
  const auto start = Clock::now();
  // The number may arrive in pieces, so only the newline marks it complete: "7\n" becomes ":7".
  while (since(start) < 30 && number.find('\n') == std::string::npos) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buf[32];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<std::size_t>(n));
    }
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    error_ = "Xvfb did not report a display";
    return;
  }
  display_ = ":" + number.substr(0, number.find('\n'));
}

XServer::~XServer() {
  if (pid_ > 0) {
    // SIGTERM comes first so that Xvfb can remove its lock file and socket; SIGKILL follows after
    // 5 seconds.
    kill(-pid_, SIGTERM);
    int status = 0;
    const auto start = Clock::now();
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (since(start) > 5) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (out_fd_ >= 0) close(out_fd_);
}

std::optional<Frame> grab(const std::string& display) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return std::nullopt;
  const Window root = DefaultRootWindow(dpy);
  XWindowAttributes attrs;
  std::optional<Frame> out;
  if (XGetWindowAttributes(dpy, root, &attrs)) {
    XImage* img = XGetImage(dpy, root, 0, 0, static_cast<unsigned>(attrs.width),
                            static_cast<unsigned>(attrs.height), AllPlanes, ZPixmap);
    if (img) {
      Frame f;
      f.width = attrs.width;
      f.height = attrs.height;
      f.rgb.resize(static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height));
      // Xvfb's 24-bit visual is plain 0xRRGGBB.
      for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
          f.rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width) +
                static_cast<std::size_t>(x)] =
              static_cast<std::uint32_t>(XGetPixel(img, x, y) & 0xffffff);
      XDestroyImage(img);
      out = std::move(f);
    }
  }
  XCloseDisplay(dpy);
  return out;
}

bool write_png(const Frame& frame, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back to this setjmp, so a failure in any later call also ends
  // in this cleanup. The null checks come first because png_jmpbuf needs a valid png.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width),
               static_cast<png_uint_32>(frame.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(frame.width) * 3);
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const std::uint32_t p =
          frame.rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) +
                    static_cast<std::size_t>(x)];
      // The casts keep the low 8 bits: 0x123456 is stored as 0x12, 0x34, 0x56.
      row[static_cast<std::size_t>(x) * 3] = static_cast<png_byte>(p >> 16);
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>(p >> 8);
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(p);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes the buffered rest, so a full disk may show only here.
  return std::fclose(f) == 0;
}

bool shows_home(const Frame& frame, std::string* why) {
  if (frame.rgb.empty()) {
    if (why) *why = "empty frame";
    return false;
  }
  std::size_t gold = 0;
  std::set<std::uint32_t> colours;
  for (const std::uint32_t p : frame.rgb) {
    const int r = static_cast<int>(p >> 16) & 255, g = static_cast<int>(p >> 8) & 255,
              b = static_cast<int>(p) & 255;
    // For example 224, 176, 64 counts as gold, while pure yellow fails on its green of 255.
    if (r >= 200 && g >= 130 && g <= 235 && b <= 130 && r > g) ++gold;
    // Dropping the low three bits merges near shades, such as 0x101010 and 0x171717, so slight
    // noise does not pass for a rich scene.
    colours.insert(p & 0xf8f8f8);
  }
  const double gold_share = static_cast<double>(gold) / static_cast<double>(frame.rgb.size());
  std::ostringstream s;
  s << frame.width << "x" << frame.height << ", gold " << gold_share * 100 << "% (needs 1%), "
    << colours.size() << " colours (needs 200)";
  if (why) *why = s.str();
  return gold_share >= 0.01 && colours.size() >= 200;
}

bool wait_for_home(const std::string& display, double timeout_s, Frame* last, std::string* why) {
  const auto start = Clock::now();
  for (;;) {
    if (auto f = grab(display)) {
      const bool ok = shows_home(*f, why);
      if (last) *last = std::move(*f);
      if (ok) return true;
    } else if (why) {
      *why = "cannot read the display " + display;
    }
    // Checked after the grab, so even a timeout of 0 looks at the display once.
    if (since(start) > timeout_s) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

Launch game_launch(const std::string& cwd, const std::string& home, const std::string& display) {
  Launch how;
  how.cwd = cwd;
  // The XDG folders are set along with HOME because values inherited from the user's session would
  // take precedence over it.
  how.env = {{"HOME", home},
             {"XDG_DATA_HOME", home + "/data"},
             {"XDG_CONFIG_HOME", home + "/config"},
             {"XDG_CACHE_HOME", home + "/cache"},
             {"DISPLAY", display},
             {"SDL_VIDEODRIVER", ""},
             {"WAYLAND_DISPLAY", ""},
             {"SDL_AUDIODRIVER", "dummy"},
             // The sanitizer build's program would report the GL driver's leaks at exit.
             {"ASAN_OPTIONS", "detect_leaks=0"}};
  return how;
}

std::string shows_home_then_closes(const std::vector<std::string>& argv, const Launch& how,
                                   const std::string& display, const std::string& png_path) {
  Child game(argv, how);
  if (!game.started()) return "cannot start " + argv.front();
  Frame last;
  std::string why;
  const bool home = wait_for_home(display, 90, &last, &why);
  // Written before the verdict, so a failed run leaves its last picture too.
  write_png(last, png_path);
  if (!home) return "no home screen: " + why + "\n" + game.output();
  // Without this check, a program that had already quit with status 0 would pass as one that
  // closed on request.
  if (!game.running()) return "the game ended by itself\n" + game.output();
  const auto code = game.terminate(20);
  if (!code) return "the game did not end on SIGTERM\n" + game.output();
  if (*code != 0)
    return "the game ended with status " + std::to_string(*code) + "\n" + game.output();
  return "";
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool is_executable(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a program counts. Folders carry execute bits too, which is
  // why the regular-file test is needed.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

std::string read_file(const std::string& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<std::pair<int, int>> png_size(const std::string& path) {
  // The 24 bytes are the 8-byte signature, the chunk length, the type at 12, the width at 16 and
  // the height at 20.
  const std::string head = read_file(path).substr(0, 24);
  if (head.size() < 24 || head.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      head.compare(12, 4, "IHDR") != 0)
    return std::nullopt;
  auto be32 = [&](std::size_t at) {
    int v = 0;
    // Most significant byte first: 00 00 05 00 gives 1280. The unsigned cast stops bytes from 0x80
    // up from turning negative.
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(head[at + i]);
    return v;
  };
  return std::make_pair(be32(16), be32(20));
}

std::string build_dir() {
  // The environment variable wins over the path compiled in, so a built test can be pointed at
  // another tree; source_dir works the same way.
  const char* b = std::getenv("VANTREL_BUILD_DIR");
  return b ? b : VANTREL_TEST_BUILD_DIR;
}

std::string source_dir() {
  const char* s = std::getenv("VANTREL_SOURCE_DIR");
  return s ? s : VANTREL_TEST_SOURCE_DIR;
}

}  // namespace install_support
