// Kills a process that is writing a key over and over, at random moments, and checks after
// every kill that the file still loads as one whole value: the last one written or the one
// before it, never a mixture and never damaged.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "persistence/store.hpp"
#include "persistence_support.hpp"

using persistence::Store;
using value::Value;

namespace {

// Each value carries redundant parts that must agree; their size varies so that writes of
// different lengths replace each other.
Value numbered(std::int64_t n) {
  std::string pad(static_cast<std::size_t>(200 + (n * 37) % 3000), static_cast<char>('a' + n % 26));
  return value::record({{"n", n}, {"pad", pad}, {"check", n * 7 + 3}});
}

bool consistent(const Value& v) {
  std::optional<std::int64_t> n = v.get_int("n");
  return n && v == numbered(*n);
}

[[noreturn]] void write_forever(const std::string& prefix) {
  Store store(prefix);
  Value current = store.read("crash", Value::map());
  std::int64_t n = current.get_int("n").value_or(0);
  for (;;) store.write("crash", numbered(++n));
}

}  // namespace

TEST(StoreCrash, AKilledWriterLeavesAWholeOldOrNewValue) {
  store_test::ScratchDir dir;
  std::mt19937 rng(20261230);
  // Most kills land within a few writes of the child's start; some wait long enough for
  // many writes to go by.
  std::uniform_int_distribution<int> delay_us(0, 4000);
  std::int64_t last_seen = 0;
  int progressed = 0;
  int mid_write = 0;  // kills that left a half-done temporary file behind
  const int kills = 220;
  for (int k = 0; k < kills; ++k) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) write_forever(dir.prefix());
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "kill " << k;

    if (dir.has("crash.dat.tmp")) ++mid_write;
    Store store(dir.prefix());
    Value got = store.read("crash", Value::map());
    ASSERT_FALSE(store.is_invalid("crash")) << "kill " << k;
    if (got.size() == 0) {
      // Only before the very first write has completed.
      ASSERT_EQ(last_seen, 0) << "kill " << k;
      continue;
    }
    ASSERT_TRUE(consistent(got)) << "kill " << k;
    std::int64_t n = *got.get_int("n");
    ASSERT_GE(n, last_seen) << "kill " << k;  // never an older value than one already seen
    if (n > last_seen) ++progressed;
    last_seen = n;
  }
  // The kills must have interrupted a writer that was actually getting writes done.
  EXPECT_GT(progressed, kills / 4);
  EXPECT_GT(mid_write, kills / 4);
}
