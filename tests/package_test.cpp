// The Debian package: built by CPack from this build tree, installed with apt on this very
// machine, started from the menu's point of view (another folder, a real display), removed.
// It changes the system's package state while it runs, so it leaves the machine exactly as it
// found it, whatever fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "install_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace install_support;

const std::string APP_ID = VANTREL_TEST_APP_ID;
// Other sessions on the machine may hold the dpkg lock for a while.
const std::string LOCK_WAIT = "DPkg::Lock::Timeout=300";

std::string why_apt_is_unusable() {
  if (geteuid() != 0) return "installing a package needs root";
  for (const char* tool : {"apt-get", "dpkg", "dpkg-query", "dpkg-deb"})
    if (run({tool, "--version"}, {}, 30).exit_code != 0)
      return std::string(tool) + " is not usable here";
  return "";
}

bool is_installed(const std::string& package) {
  const Result r = run({"dpkg-query", "-W", "-f=${db:Status-Abbrev}", package});
  return r.exit_code == 0 && r.output.rfind("ii", 0) == 0;
}

// The packages apt says it is adding ("The following NEW packages will be installed:"). Read
// from apt's own report, not from a before-and-after list, so that a package another session
// installs meanwhile is never taken for ours.
std::vector<std::string> new_packages(const std::string& apt_output) {
  std::vector<std::string> out;
  std::istringstream in(apt_output);
  std::string line;
  bool listing = false;
  while (std::getline(in, line)) {
    if (line.rfind("The following NEW packages will be installed", 0) == 0) {
      listing = true;
      continue;
    }
    if (!listing) continue;
    if (line.empty() || line[0] != ' ') break;
    std::istringstream names(line);
    for (std::string n; names >> n;) out.push_back(n);
  }
  return out;
}

// Removes the game and whatever apt brought in for it when the test ends, on every path out.
class Uninstall {
 public:
  Uninstall() = default;
  ~Uninstall() { restore(); }
  Uninstall(const Uninstall&) = delete;
  Uninstall& operator=(const Uninstall&) = delete;

  void add(const std::vector<std::string>& packages) {
    packages_.insert(packages_.end(), packages.begin(), packages.end());
  }
  // Purges them; returns those still installed afterwards.
  std::vector<std::string> restore() {
    std::vector<std::string> present;
    for (const auto& p : packages_)
      if (is_installed(p)) present.push_back(p);
    if (!present.empty()) {
      std::vector<std::string> argv = {"apt-get", "purge", "-y", "-o", LOCK_WAIT};
      argv.insert(argv.end(), present.begin(), present.end());
      last_output_ = run(argv, {{}, {{"DEBIAN_FRONTEND", "noninteractive"}}}, 600).output;
    }
    std::vector<std::string> left;
    for (const auto& p : packages_)
      if (is_installed(p)) left.push_back(p);
    return left;
  }
  const std::string& last_output() const { return last_output_; }

 private:
  std::vector<std::string> packages_{"vantrel"};
  std::string last_output_;
};

TEST(Package, InstallsWithAptStartsFromAnotherFolderAndRemovesCleanly) {
  if (const std::string why = why_apt_is_unusable(); !why.empty())
    GTEST_SKIP() << "package test skipped: " << why;
  if (is_installed("vantrel"))
    GTEST_SKIP() << "package test skipped: a vantrel package is already installed, and "
                    "removing it afterwards would change this machine";

  TempDir tmp("package");
  ASSERT_FALSE(tmp.path().empty());
  const Result built = run({"cpack", "--config", build_dir() + "/CPackConfig.cmake", "-G", "DEB",
                            "-B", tmp.path() + "/out"},
                           {}, 300);
  ASSERT_EQ(built.exit_code, 0) << built.output;
  std::string deb;
  for (const auto& e : fs::directory_iterator(tmp.path() + "/out"))
    if (e.path().extension() == ".deb") deb = e.path().filename().string();
  ASSERT_EQ(deb.rfind("vantrel_", 0), 0u) << "no vantrel_*.deb in " << built.output;

  // Its dependencies come from the libraries the program links, plus the GL loaders that SDL
  // opens at run time.
  const Result depends = run({"dpkg-deb", "-f", tmp.path() + "/out/" + deb, "Depends"});
  for (const char* lib :
       {"libsdl2-2.0-0", "libraqm0", "libvorbisfile3", "libcairo2", "libgl1", "libegl1", "libc6"})
    EXPECT_NE(depends.output.find(lib), std::string::npos) << lib << " in " << depends.output;

  Uninstall guard;
  const Result got =
      run({"apt-get", "install", "-y", "--no-install-recommends", "-o", LOCK_WAIT, "./" + deb},
          {tmp.path() + "/out", {{"DEBIAN_FRONTEND", "noninteractive"}}}, 600);
  guard.add(new_packages(got.output));
  ASSERT_EQ(got.exit_code, 0) << got.output;
  EXPECT_TRUE(is_installed("vantrel")) << got.output;

  const Result files = run({"dpkg-query", "-L", "vantrel"});
  for (const std::string& f : std::vector<std::string>{
           "/usr/bin/vantrel", "/usr/share/vantrel/assets/table",
           "/usr/share/vantrel/assets/title.png", "/usr/share/vantrel/assets/rubik-OFL.txt",
           "/usr/share/vantrel/audio/clips/tick.wav",
           "/usr/share/applications/" + APP_ID + ".desktop",
           "/usr/share/metainfo/" + APP_ID + ".metainfo.xml",
           "/usr/share/icons/hicolor/48x48/apps/" + APP_ID + ".png"})
    EXPECT_NE(files.output.find(f + "\n"), std::string::npos) << f;

  fs::create_directories(tmp.path() + "/elsewhere");
  fs::create_directories(tmp.path() + "/home");
  {
    XServer x(1280, 800);
    ASSERT_TRUE(x.ok()) << x.error();
    // By name, the way the desktop entry starts it.
    EXPECT_EQ(
        shows_home_then_closes(
            {"vantrel"}, game_launch(tmp.path() + "/elsewhere", tmp.path() + "/home", x.display()),
            x.display(), build_dir() + "/tests/package-first-screen.png"),
        "");
  }

  const auto left = guard.restore();
  EXPECT_TRUE(left.empty()) << "still installed after the purge: " << left.front() << "\n"
                            << guard.last_output();
  EXPECT_FALSE(exists("/usr/bin/vantrel"));
  EXPECT_FALSE(exists("/usr/share/vantrel"));
}

}  // namespace
