// The installed game: `cmake --install` into a fresh prefix, then the installed program
// started from an unrelated folder on a private X server, as a player's menu would start it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "install_support.hpp"
#include "platform/assets.hpp"

namespace {

namespace fs = std::filesystem;
using namespace install_support;

const std::string APP_ID = VANTREL_TEST_APP_ID;

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    prefix_ = tmp_.path() + "/prefix";
    const Result r = run({"cmake", "--install", build_dir(), "--prefix", prefix_});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    fs::create_directories(tmp_.path() + "/elsewhere");
    fs::create_directories(tmp_.path() + "/home");
  }

  std::string data() const { return prefix_ + "/share/vantrel"; }

  TempDir tmp_{"install"};
  std::string prefix_;
};

TEST_F(InstallTest, PutsProgramDataAndDesktopFilesUnderThePrefix) {
  EXPECT_TRUE(is_executable(prefix_ + "/bin/vantrel"));
  ASSERT_FALSE(platform::required_assets().empty());
  for (std::string_view name : platform::required_assets())
    EXPECT_TRUE(exists(data() + "/" + std::string(name))) << name;
  // The fonts' licence travels with them.
  EXPECT_NE(read_file(data() + "/assets/rubik-OFL.txt").find("SIL Open Font License"),
            std::string::npos);

  const std::string desktop = prefix_ + "/share/applications/" + APP_ID + ".desktop";
  const std::string entry = read_file(desktop);
  EXPECT_NE(entry.find("\nExec=vantrel\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nIcon=" + APP_ID + "\n"), std::string::npos) << entry;
  const std::string meta = read_file(prefix_ + "/share/metainfo/" + APP_ID + ".metainfo.xml");
  EXPECT_NE(meta.find("<launchable type=\"desktop-id\">" + APP_ID + ".desktop</launchable>"),
            std::string::npos);

  // Every icon is a PNG of the size its folder promises.
  for (int px : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    const std::string dir = std::to_string(px) + "x" + std::to_string(px);
    const auto size =
        png_size(prefix_ + "/share/icons/hicolor/" + dir + "/apps/" + APP_ID + ".png");
    ASSERT_TRUE(size.has_value()) << dir;
    EXPECT_EQ(*size, std::make_pair(px, px)) << dir;
  }
}

// AppStream's own check of the installed tree: the metainfo, the desktop entry it launches
// and the icons that entry names, together.
TEST_F(InstallTest, InstalledTreePassesAppStreamsTreeCheck) {
  const Result r = run({"appstreamcli", "validate-tree", "--no-net", prefix_}, {}, 60);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // An empty tree passes too, with a note that it found nothing.
  EXPECT_NE(r.output.find(APP_ID + ".metainfo.xml"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("dir-no-metadata-found"), std::string::npos) << r.output;
}

TEST_F(InstallTest, InstalledProgramShowsTheHomeScreenStartedFromAnotherFolder) {
  XServer x(1280, 800);
  ASSERT_TRUE(x.ok()) << x.error();
  EXPECT_EQ(shows_home_then_closes(
                {prefix_ + "/bin/vantrel"},
                game_launch(tmp_.path() + "/elsewhere", tmp_.path() + "/home", x.display()),
                x.display(), build_dir() + "/tests/install-first-screen.png"),
            "");
  // It kept its files in the per-user folder it was given, none in the working folder.
  EXPECT_TRUE(fs::is_empty(tmp_.path() + "/elsewhere"));
}

TEST_F(InstallTest, InstalledProgramNamesMissingDataAndStops) {
  fs::remove(data() + "/assets/title.png");
  fs::remove(data() + "/audio/clips/tick.wav");
  // Needs no display: the check comes before the window.
  const Result r = run({prefix_ + "/bin/vantrel"},
                       game_launch(tmp_.path() + "/elsewhere", tmp_.path() + "/home", ""), 30);
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_NE(r.output.find("game data missing in " + data()), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("assets/title.png"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("audio/clips/tick.wav"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("reinstall"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("assets/table"), std::string::npos) << "present files are not named";
}

TEST_F(InstallTest, ProgramAwayFromItsDataDoesNotTakeTheWorkingFoldersData) {
  // A copy of the program with no data beside it, started inside the build tree, whose
  // assets/ and audio/clips/ sit right in the working folder.
  const std::string lone = tmp_.path() + "/lone/bin";
  fs::create_directories(lone);
  fs::copy_file(prefix_ + "/bin/vantrel", lone + "/vantrel");
  fs::permissions(lone + "/vantrel", fs::perms::owner_all);
  ASSERT_TRUE(exists(build_dir() + "/assets/table"));
  const Result r =
      run({lone + "/vantrel"}, game_launch(build_dir(), tmp_.path() + "/home", ""), 30);
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_NE(r.output.find("game data not found"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(tmp_.path() + "/lone/share/vantrel"), std::string::npos) << r.output;
}

}  // namespace
