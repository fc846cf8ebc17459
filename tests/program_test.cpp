// The program itself, started as a player would: what it says and does before any window
// opens when it cannot run (its fonts are broken, or another copy uses the data folder).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.hpp"

namespace {

namespace fs = std::filesystem;

struct Scratch {
  Scratch() {
    std::string templ = (fs::temp_directory_path() / "vantrel-program-XXXXXX").string();
    path = ::mkdtemp(templ.data());
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string path;
};

struct Outcome {
  int status = -1;
  std::string output;
};

// Runs the program with a data folder of its own and the headless video driver; a program
// that waited for anything would be stopped by timeout and fail the test.
Outcome run(const std::string& program, const std::string& data) {
  const std::string cmd =
      "XDG_DATA_HOME='" + data + "' SDL_VIDEODRIVER=offscreen timeout 20 '" + program + "' 2>&1";
  Outcome r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) r.output += buf;
  const int w = ::pclose(p);
  r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  return r;
}

// A copy of the program beside its own assets folder, which it prefers to the build's.
std::string copy_with_fonts(const Scratch& dir, const std::string& latin_bytes, bool fifo) {
  const std::string exe = dir.path + "/vantrel";
  fs::copy_file(VANTREL_PROGRAM, exe);
  fs::create_directory(dir.path + "/assets");
  std::ofstream(dir.path + "/assets/rubik-latin-wght-normal.woff2") << latin_bytes;
  const std::string hebrew = dir.path + "/assets/rubik-hebrew-wght-normal.woff2";
  if (fifo) {
    EXPECT_EQ(::mkfifo(hebrew.c_str(), 0600), 0);
  } else {
    fs::copy_file(std::string(VANTREL_TEST_BUILD_DIR) + "/assets/rubik-hebrew-wght-normal.woff2",
                  hebrew);
  }
  return exe;
}

TEST(Program, BrokenFontsStopItWithAMessageNamingTheFile) {
  const std::string latin =
      std::string(VANTREL_TEST_BUILD_DIR) + "/assets/rubik-latin-wght-normal.woff2";
  std::string good;
  ASSERT_EQ(platform::read_regular_file(latin, 1 << 24, &good), platform::FileError::None);
  struct Case {
    const char* why;
    std::string latin;
    bool fifo;
    const char* named;
  } cases[] = {
      {"a latin font that is no font", "not a font at all", false, "rubik-latin-wght-normal"},
      {"a FIFO for the hebrew font", good, true, "rubik-hebrew-wght-normal"},
  };
  for (const Case& c : cases) {
    Scratch dir, data;
    const Outcome r = run(copy_with_fonts(dir, c.latin, c.fifo), data.path);
    EXPECT_EQ(r.status, 1) << c.why << ": " << r.output;
    EXPECT_NE(r.output.find(c.named), std::string::npos) << c.why << ": " << r.output;
    EXPECT_NE(r.output.find("scripts/setup"), std::string::npos) << c.why << ": " << r.output;
  }
}

TEST(Program, ASecondCopyOnTheSameDataFolderSaysSoAndLeaves) {
  Scratch data;
  const std::string folder = data.path + "/Vantrel/vantrel/";
  fs::create_directories(folder);
  using Status = platform::InstanceLock::Status;
  Status status;
  auto lock = platform::InstanceLock::take(folder, &status);
  ASSERT_TRUE(lock);
  const Outcome r = run(VANTREL_PROGRAM, data.path);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("already running"), std::string::npos) << r.output;
  // The running copy's files are untouched: the second one did not even read them.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

}  // namespace
