// The store where the file system works against it: files that are there but cannot be
// read, links, FIFOs and directories where its files belong, no data folder at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "persistence/files.hpp"
#include "persistence/store.hpp"
#include "persistence_support.hpp"

using persistence::Store;
using store_test::history_entry;
using store_test::key_file;
using store_test::sample_state;
using store_test::ScratchDir;
using store_test::snapshot_of;
using value::Value;

// ---- Files that are there but cannot be read ------------------------------------------------

// The reads fail as they do without permission (tests run as root, where mode 000 is still
// readable, so the in-memory file system refuses them instead). Such a file may be intact:
// it is reported, and it is never replaced.
TEST(Store, AnUnreadableFileIsReportedAndNeverReplaced) {
  for (const char* key : {"options", "match", "history"}) {
    auto files = std::make_shared<persistence::MemoryFiles>();
    const std::string path = std::string("/d/") + key + ".dat";
    const std::string intact =
        std::string(key) == "history" ? key_file(Value(value::Array{history_entry("h", 1)}))
        : std::string(key) == "match" ? key_file(snapshot_of(sample_state()))
                                      : key_file(value::record({{"players", 4}}));
    files->files[path] = intact;
    files->unreadable.insert(path);
    Store store("/d/", files);
    EXPECT_TRUE(store.is_unreadable(key)) << key;
    EXPECT_TRUE(store.is_invalid(key)) << key;
    EXPECT_EQ(store.snapshot, Value::map()) << key;

    store.settings.sound = false;
    store.save_settings();
    Value finished = sample_state("finished");
    finished.set("id", "m-new");
    store.save_game(finished, 0);
    EXPECT_EQ(files->files[path], intact) << key;
    // A history that could not be read is, like a damaged one, simply not written.
    EXPECT_EQ(store.write_error, std::string(key) != "history") << key;
    EXPECT_EQ(store.history.size(), std::string(key) == "history" ? 0u : 1u) << key;
  }
}

// ---- Links, FIFOs and directories where the files should be -------------------------------

TEST(Store, SavingNeverWritesThroughAPlantedLink) {
  for (const char* name : {"match.dat.tmp", "options.dat.tmp", "match.dat"}) {
    ScratchDir dir;
    dir.put("victim", "precious");
    ASSERT_EQ(::symlink(dir.file("victim").c_str(), dir.file(name).c_str()), 0);
    {
      Store store(dir.prefix());
      EXPECT_TRUE(store.save_settings());
      store.save_game(sample_state(), 0);
    }
    EXPECT_EQ(dir.get("victim"), "precious") << name;
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file(std::string(name) + ".tmp"))) << name;
  }
}

TEST(Store, ALinkInPlaceOfASaveFileIsNotFollowed) {
  ScratchDir dir;
  ScratchDir elsewhere;
  elsewhere.put("match.dat", key_file(snapshot_of(sample_state())));
  ASSERT_EQ(::symlink(elsewhere.file("match.dat").c_str(), dir.file("match.dat").c_str()), 0);
  Store store(dir.prefix());
  EXPECT_EQ(store.snapshot, Value::map());
  EXPECT_TRUE(store.is_unreadable("match"));
  EXPECT_FALSE(store.is_invalid("match") && !store.is_unreadable("match"));
}

TEST(Store, AFifoInPlaceOfAFileNeitherBlocksNorIsReplaced) {
  for (const char* name : {"options.dat", "history.dat", "match.dat"}) {
    ScratchDir dir;
    ASSERT_EQ(::mkfifo(dir.file(name).c_str(), 0600), 0);
    // Without a writer on the FIFO, a blocking open would never return.
    Store store(dir.prefix());
    const std::string key = std::string(name).substr(0, std::string(name).find('.'));
    EXPECT_TRUE(store.is_unreadable(key)) << name;
    store.save_settings();
    store.save_game(sample_state(), 0);
    EXPECT_TRUE(std::filesystem::is_fifo(dir.file(name))) << name;
  }
  // A FIFO left where the temporary file goes is stale: removed, and the save goes through.
  ScratchDir dir;
  ASSERT_EQ(::mkfifo(dir.file("match.dat.tmp").c_str(), 0600), 0);
  Store store(dir.prefix());
  EXPECT_FALSE(std::filesystem::exists(dir.file("match.dat.tmp")));
  ASSERT_EQ(::mkfifo(dir.file("match.dat.tmp").c_str(), 0600), 0);
  store.save_game(sample_state(), 0);
  EXPECT_FALSE(store.write_error);
  EXPECT_EQ(Store(dir.prefix()).snapshot, snapshot_of(sample_state()));
}

TEST(Store, ADirectoryWhereTheTemporaryFileGoesDoesNotStopSaving) {
  for (bool with_files : {false, true}) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("match.dat.tmp"));
    if (with_files) dir.put("match.dat.tmp/keep", "not ours");
    Store store(dir.prefix());
    for (int i = 0; i < 2; ++i) store.save_game(sample_state(), i);
    EXPECT_FALSE(store.write_error) << with_files;
    EXPECT_EQ(Store(dir.prefix()).snapshot, snapshot_of(sample_state(), 1)) << with_files;
    // A directory with files in it is left alone.
    EXPECT_EQ(std::filesystem::exists(dir.file("match.dat.tmp/keep")), with_files);
  }
}

TEST(Store, LeftoverTemporaryFilesAreRemovedAtStartUp) {
  ScratchDir dir;
  for (const char* name :
       {"match.dat.tmp", "options.dat.tmp", "history.dat.tmp.1", "last_online.dat.tmp"})
    dir.put(name, "half a write");
  dir.put("notes.tmp", "someone else's");
  Store store(dir.prefix());
  EXPECT_FALSE(dir.has("match.dat.tmp"));
  EXPECT_FALSE(dir.has("options.dat.tmp"));
  EXPECT_FALSE(dir.has("history.dat.tmp.1"));
  EXPECT_FALSE(dir.has("last_online.dat.tmp"));
  EXPECT_TRUE(dir.has("notes.tmp"));
}

// ---- No data folder -------------------------------------------------------------------------

TEST(Store, WithoutADataFolderNothingIsWrittenAndThePlayerIsTold) {
  ScratchDir cwd;
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(cwd.prefix());
  {
    Store store("");
    EXPECT_TRUE(store.write_error);
    EXPECT_FALSE(store.save_settings());
    store.save_game(sample_state("finished"), 0);
    EXPECT_EQ(store.settings, persistence::DEFAULT);
  }
  std::filesystem::current_path(before);
  EXPECT_TRUE(std::filesystem::is_empty(cwd.prefix()));
}

// A folder the player cannot read at all (mode 000). Tests run as root, which reads it
// anyway, so the check runs in a child process that drops to the "nobody" user first.
TEST(Store, AnUnreadableFolderIsReportedAsUnreadableNotDamaged) {
  ScratchDir dir;
  dir.put("match.dat", key_file(snapshot_of(sample_state())));
  dir.put("options.dat", key_file(persistence::to_value(persistence::DEFAULT)));
  ASSERT_EQ(::chmod(dir.prefix().c_str(), 0), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
    Store store(dir.prefix());
    int failed = 0;
    if (!store.is_unreadable("match") || !store.is_unreadable("options")) failed |= 1;
    if (store.snapshot.size() != 0) failed |= 2;
    store.save_game(sample_state(), 5);
    if (!store.write_error) failed |= 4;
    ::_exit(failed);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(dir.prefix().c_str(), 0700);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not unreadable, 2: loaded, 4: no write error";
  // Nothing was replaced: the match still loads once the folder can be read.
  EXPECT_EQ(Store(dir.prefix()).snapshot, snapshot_of(sample_state()));
}
