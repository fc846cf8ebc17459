// Where the program finds its data: beside itself in a build tree, under the prefix once
// installed, and what it says when something is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/assets.hpp"
#include "platform/text.hpp"

namespace {

namespace fs = std::filesystem;

// Each test gets a new, empty temporary root and builds its own folders beneath it, so what a
// lookup finds depends on the folders that test made and not on the machine.
class Layout : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the real name over the XXXXXX in place, so it needs a writable buffer, and
    // root_ can be set only after the call. A failed assertion here makes GoogleTest skip the test
    // body.
    std::string pattern = (fs::temp_directory_path() / "vantrel-assets-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Makes the folder with its parents and returns its path with no trailing slash. Tests that want
  // the slash form add "/" themselves.
  std::string dir(const std::string& rel) {
    fs::create_directories(root_ / rel);
    return (root_ / rel).string();
  }
  // Opening an ofstream does not create folders, so the parents are made first. One byte is
  // enough, since these tests ask only whether a file is there.
  void touch(const std::string& rel) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel) << "x";
  }

  fs::path root_;
};

TEST_F(Layout, InstalledProgramFindsShareBesideItsBinFolder) {
  const std::string bin = dir("usr/bin");
  // From usr/bin/ the lookup goes up to usr and down to share/vantrel. The folder it reports is
  // the parent of assets, not assets itself.
  dir("usr/share/vantrel/assets");
  const platform::DataRoot r = platform::data_root_for(bin + "/");
  EXPECT_TRUE(r.found);
  EXPECT_TRUE(r.installed);
  EXPECT_EQ(r.dir, (root_ / "usr/share/vantrel").string());
}

TEST_F(Layout, BuildTreeProgramFindsTheTreeOneFolderUp) {
  const std::string bin = dir("build/tools");
  dir("build/assets");
  const platform::DataRoot r = platform::data_root_for(bin + "/");
  EXPECT_TRUE(r.found);
  EXPECT_FALSE(r.installed);
  EXPECT_EQ(r.dir, (root_ / "build").string());
  // Both candidates are listed although the second one matched: the share folder of an installed
  // program, then the folder above the program.
  EXPECT_EQ(r.searched.size(), 2u);
}

TEST_F(Layout, InstalledDataWinsOverAnAssetsFolderBesideThePrefix) {
  const std::string bin = dir("opt/bin");
  dir("opt/assets");
  dir("opt/share/vantrel/assets");
  // Both candidates hold an assets folder here, so only the order of the search decides:
  // opt/share/vantrel has to be tried before opt. The path goes in without a trailing slash, which
  // must work as well as with one.
  const platform::DataRoot r = platform::data_root_for(bin);
  EXPECT_TRUE(r.installed);
  EXPECT_EQ(r.dir, (root_ / "opt/share/vantrel").string());
}

TEST_F(Layout, NoDataAnywhereSaysWhereItLooked) {
  const std::string bin = dir("lone/bin");
  const platform::DataRoot r = platform::data_root_for(bin);
  EXPECT_FALSE(r.found);
  ASSERT_EQ(r.searched.size(), 2u);
  // The candidates are reported in the order they are tried, and the message below has to name
  // both.
  EXPECT_EQ(r.searched[0], (root_ / "lone/share/vantrel").string());
  EXPECT_EQ(r.searched[1], (root_ / "lone").string());
  const std::string msg = platform::missing_assets_message(r, platform::missing_assets(r));
  EXPECT_NE(msg.find("game data not found"), std::string::npos) << msg;
  EXPECT_NE(msg.find(r.searched[0]), std::string::npos) << msg;
  EXPECT_NE(msg.find(r.searched[1]), std::string::npos) << msg;
  EXPECT_NE(msg.find("scripts/setup"), std::string::npos) << msg;
}

TEST_F(Layout, AnUnknownProgramFolderNeverFallsBackToTheWorkingFolder) {
  // An empty or relative program folder, if simply joined to the data path, would give a path
  // resolved against the working folder. An absolute result rules that out.
  for (const std::string& exe_dir : {std::string(), std::string("bin/"), std::string("./")}) {
    const platform::DataRoot r = platform::data_root_for(exe_dir);
    EXPECT_TRUE(fs::path(r.dir).is_absolute()) << exe_dir << " -> " << r.dir;
  }
}

TEST_F(Layout, MissingFilesAreListedInOrderAndNamedUpToFour) {
  const std::string bin = dir("p/bin");
  dir("p/share/vantrel/assets");
  const platform::DataRoot r = platform::data_root_for(bin);
  const auto all = platform::required_assets();
  // The checks below read up to all[4] and expect a count of the names left out, so the list has
  // to be long enough for both.
  ASSERT_GT(all.size(), 6u);
  // Everything but the first and the third.
  for (std::size_t i = 0; i < all.size(); ++i)
    if (i != 0 && i != 2) touch("p/share/vantrel/" + std::string(all[i]));
  // Only indexes 0 and 2 were left out above, so exactly those two must come back, in the order of
  // required_assets().
  const auto missing = platform::missing_assets(r);
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_EQ(missing[0], all[0]);
  EXPECT_EQ(missing[1], all[2]);
  const std::string msg = platform::missing_assets_message(r, missing);
  EXPECT_NE(msg.find("game data missing in " + r.dir + ": " + std::string(all[0]) + ", " +
                     std::string(all[2]) + "; reinstall the game"),
            std::string::npos)
      << msg;

  // A bare folder: four names, then a count.
  const std::string bare = dir("q/bin");
  dir("q/share/vantrel/assets");
  const platform::DataRoot q = platform::data_root_for(bare);
  // Nothing was put in this folder, so every required asset is missing. With 10 assets the text
  // would name all[0] to all[3] and end in "and 6 more", and all[4] must not appear.
  const std::string many = platform::missing_assets_message(q, platform::missing_assets(q));
  EXPECT_NE(many.find(std::string(all[3]) + " and " + std::to_string(all.size() - 4) + " more"),
            std::string::npos)
      << many;
  EXPECT_EQ(many.find(std::string(all[4])), std::string::npos) << many;
}

TEST_F(Layout, BuildTreeMessageSaysHowToMakeTheData) {
  // b/src has no share/vantrel beside it, so the root is the folder above, b, and is not marked
  // installed. That selects the advice to run the scripts instead of the advice to reinstall.
  const std::string bin = dir("b/src");
  dir("b/assets");
  const platform::DataRoot r = platform::data_root_for(bin);
  const std::string msg = platform::missing_assets_message(r, {"assets/title.png"});
  EXPECT_NE(msg.find("build tree " + r.dir +
                     ": assets/title.png; run scripts/setup, then "
                     "scripts/build"),
            std::string::npos)
      << msg;
  // An empty list gives an empty message, so a caller can take "" to mean that nothing is missing.
  EXPECT_EQ(platform::missing_assets_message(r, {}), "");
}

// This test program sits in the build tree, which the build has filled.
TEST(DataRoot, TheBuildTreeHoldsEveryAsset) {
  const platform::DataRoot& r = platform::data_root();
  EXPECT_TRUE(r.found);
  EXPECT_FALSE(r.installed);
  // Both sides are made canonical because the same folder can be spelled differently, for example
  // through a symbolic link.
  EXPECT_EQ(fs::canonical(r.dir), fs::canonical(VANTREL_TEST_BUILD_DIR));
  EXPECT_EQ(platform::missing_assets_message(), "");
  EXPECT_EQ(platform::asset_dir(), r.dir + "/assets");
  EXPECT_EQ(platform::data_path("audio/clips"), r.dir + "/audio/clips");
}

}  // namespace
