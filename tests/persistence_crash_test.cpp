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

// Sends one byte to the parent when it starts writing and one after every finished write,
// so the parent can aim its kill at a chosen write however slow the disk or the build is.
[[noreturn]] void write_forever(const std::string& prefix, int progress_fd) {
  Store store(prefix);
  Value current = store.read("crash", Value::map());
  std::int64_t n = current.get_int("n").value_or(0);
  const char tick = 1;
  for (;;) {
    if (::write(progress_fd, &tick, 1) != 1) ::_exit(1);
    store.write("crash", numbered(++n));
  }
}

// Mean microseconds of one write in this process, on this disk, right now.
double mean_write_us(const std::string& prefix) {
  Store store(prefix);
  const int n = 20;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) store.write("calibrate", numbered(i));
  auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(t1 - t0).count() / n;
}

}  // namespace

TEST(StoreCrash, AKilledWriterLeavesAWholeOldOrNewValue) {
  store_test::ScratchDir dir;
  std::mt19937 rng(20261230);
  // Each kill waits for 0 to 3 writes to finish, then for a random part of one more write.
  const double write_us = mean_write_us(dir.prefix());
  std::uniform_int_distribution<int> writes_done(0, 3);
  std::uniform_real_distribution<double> delay_us(0.0, 1.5 * write_us);
  std::int64_t last_seen = 0;
  int progressed = 0;
  int mid_write = 0;  // kills that left a half-done temporary file behind
  const int kills = 220;
  for (int k = 0; k < kills; ++k) {
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) write_forever(dir.prefix(), progress[1]);
    ::close(progress[1]);
    const int wait_for = 1 + writes_done(rng);  // the start signal, then finished writes
    char byte = 0;
    for (int i = 0; i < wait_for; ++i) ASSERT_EQ(::read(progress[0], &byte, 1), 1);
    std::this_thread::sleep_for(std::chrono::duration<double, std::micro>(delay_us(rng)));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ::close(progress[0]);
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
