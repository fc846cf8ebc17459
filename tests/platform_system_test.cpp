/*
 * Checks the platform layer against the real operating system: time and dates, the drawable area,
 * links, the data folder, the language, guarded file reading and the lock that keeps a second copy
 * out. Most tests are tables of inputs with the result wanted for each. Several change state that
 * belongs to the whole process, namely the safe area provider, the environment and the working
 * folder, and each puts it back before it ends. Env restores variables and Scratch removes
 * temporary folders when they go out of scope, so tests sharing this state must not run at once in
 * threads of one process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/system.hpp"

namespace {

// One text and the Unix time it stands for; nullopt means that the parser must refuse the text.
struct UtcCase {
  const char* text;
  std::optional<double> seconds;
};

class ParseUtc : public ::testing::TestWithParam<UtcCase> {};

TEST_P(ParseUtc, Converts) {
  const auto& c = GetParam();
  const auto got = platform::parse_utc(c.text);
  // Both must hold a value or both be empty. A mismatch ends the test here, so the dereference of
  // c.seconds below is reached only when it has a value.
  ASSERT_EQ(got.has_value(), c.seconds.has_value()) << c.text;
  if (got) {
    // Near 1.7e9 neighbouring doubles lie about 2.4e-7 apart, so a tolerance of 1e-6 allows for
    // rounding and still catches a lost fraction.
    EXPECT_NEAR(*got, *c.seconds, 1e-6) << c.text;
  }
}

// An offset is subtracted to reach UTC: 14:34:56+02:00 and 10:04:56-02:30 both mean 12:34:56Z, so
// they share one expected value. A time before 1970 is a valid negative number and not an error.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseUtc,
    ::testing::Values(UtcCase{"1970-01-01T00:00:00Z", 0.0},
                      UtcCase{"2024-02-29T12:34:56Z", 1709210096.0},
                      UtcCase{"2024-02-29T12:34:56.250Z", 1709210096.25},
                      UtcCase{"2024-02-29T14:34:56+02:00", 1709210096.0},
                      UtcCase{"2024-02-29T10:04:56-02:30", 1709210096.0},
                      UtcCase{"1969-12-31T23:59:59Z", -1.0},
                      UtcCase{"2023-02-29T00:00:00Z", std::nullopt},  // not a leap year
                      UtcCase{"2024-13-01T00:00:00Z", std::nullopt},
                      UtcCase{"2024-01-01T24:00:00Z", std::nullopt},
                      UtcCase{"2024-01-01T00:00:00", std::nullopt},  // no zone
                      UtcCase{"2024-01-01T00:00:00.Z", std::nullopt},
                      UtcCase{"2024-01-01T00:00:00Zjunk", std::nullopt},
                      UtcCase{"2024-1-01T00:00:00Z", std::nullopt}, UtcCase{"", std::nullopt}));

TEST(SafeArea, WholeWindowUnlessAProviderNarrowsIt) {
  platform::set_safe_area_provider(nullptr);
  EXPECT_EQ(platform::safe_area(800, 600), (platform::Rect{0, 0, 800, 600}));

  // A notch: the provider's area is clipped to the window.
  platform::set_safe_area_provider([](int w, int h) {
    // For an 800x600 window this is x from -10 to 810 and y from 40 to 560. Clipping cuts x to 0
    // to 800 and leaves y alone, which gives the height of 520.
    return std::optional<platform::Rect>(
        platform::Rect{-10, 40, static_cast<float>(w) + 20, static_cast<float>(h) - 80});
  });
  EXPECT_EQ(platform::safe_area(800, 600), (platform::Rect{0, 40, 800, 520}));

  // No area, an empty one or one outside the window: the whole window.
  for (auto r : {std::optional<platform::Rect>{}, std::optional(platform::Rect{5, 5, 0, 10}),
                 std::optional(platform::Rect{900, 0, 50, 50})}) {
    // The provider stays installed after this pass of the loop, so it holds its own copy of r and
    // no reference to the loop variable.
    platform::set_safe_area_provider([r](int, int) { return r; });
    EXPECT_EQ(platform::safe_area(800, 600), (platform::Rect{0, 0, 800, 600}));
  }
  // The provider is shared by the whole process, so it is cleared to keep later tests from
  // inheriting the last one.
  platform::set_safe_area_provider(nullptr);
}

TEST(OpenUrl, RefusesAnythingButWebAddresses) {
  // Only refusals are tested: a valid address would open a real browser.
  for (const char* url :
       {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "", "HTTPS//x", "/usr/bin/xterm"})
    EXPECT_FALSE(platform::open_url(url)) << url;
  // The scheme is accepted elsewhere, so this refusal has to come from the line break inside the
  // address.
  EXPECT_FALSE(platform::open_url(std::string("https://a/\nb")));
}

TEST(Clocks, MonotonicAndWallClocksAgreeOnElapsedTime) {
  const auto m0 = platform::monotonic_ms();
  const double u0 = platform::unix_time();
  // Spins without sleeping until the monotonic clock has moved 20 ms, and the wall clock is then
  // asked how long that took.
  while (platform::monotonic_ms() - m0 < 20) {
  }
  const double du = platform::unix_time() - u0;
  // 1.6e9 seconds falls in September 2020, so a clock that counts from boot would fail here.
  EXPECT_GT(u0, 1.6e9);
  // The lower bound leaves 1 ms for rounding between the two clocks, and the upper one leaves room
  // for a slow machine.
  EXPECT_GE(du, 0.019);
  EXPECT_LT(du, 1.0);
  const auto d = platform::local_date();
  EXPECT_GE(d.year, 2024);
  EXPECT_TRUE(d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31);
}

}  // namespace

// ---- Environment-driven lookups ---------------------------------------------------------------

namespace {

// Sets (or, for nullptr, unsets) environment variables for one scope.
class Env {
 public:
  // Saves each old value before changing it. List a name only once: the destructor restores in the
  // same order, so a repeated name would end up with its first temporary value.
  Env(std::initializer_list<std::pair<const char*, const char*>> vars) {
    for (auto [name, value] : vars) {
      // The old value is copied into a string at once, because the pointer from getenv may stop
      // being valid after setenv or unsetenv.
      const char* old = std::getenv(name);
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
      if (value)
        ::setenv(name, value, 1);
      else
        ::unsetenv(name);
    }
  }
  ~Env() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  // The old values in the order given; nullopt marks a variable that was not set, which differs
  // from one set to an empty string.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A temporary folder that lives as long as the object.
struct Scratch {
  Scratch() {
    std::string templ = (std::filesystem::temp_directory_path() / "vantrel-sys-XXXXXX").string();
    path = ::mkdtemp(templ.data());
  }
  ~Scratch() {
    // The overload with an error code does not report failures by throwing, and an exception
    // leaving a destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

}  // namespace

TEST(DataDir, FollowsTheXdgRulesAndNeverUsesTheWorkingFolder) {
  Scratch home, data, cwd;
  const std::string file = data.path + "/plain-file";
  std::ofstream(file) << "x";
  // A single name of 5000 characters is over the Linux limits for one name and for a whole path,
  // so the folder cannot be created.
  const std::string too_long = data.path + "/" + std::string(5000, 'd');
  struct Case {
    const char* why;
    std::optional<std::string> xdg;  // nullopt: unset
    std::string want;                // "" for no folder
  } cases[] = {
      {"absolute XDG_DATA_HOME", data.path, data.path + "/Vantrel/vantrel/"},
      {"with a trailing slash", data.path + "/", data.path + "/Vantrel/vantrel/"},
      {"unset", std::nullopt, home.path + "/.local/share/Vantrel/vantrel/"},
      {"empty counts as unset", std::string(), home.path + "/.local/share/Vantrel/vantrel/"},
      {"relative counts as unset", std::string("rel/data"),
       home.path + "/.local/share/Vantrel/vantrel/"},
      {"a file", file, ""},
      {"/proc", std::string("/proc"), ""},
      {"too long", too_long, ""},
  };
  // The working folder is moved to an empty scratch folder, so that anything created through a
  // relative path, such as rel/data, would show up there. It is moved back before the final check,
  // and so before that scratch folder is deleted.
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(cwd.path);
  for (const Case& c : cases) {
    // HOME points to a scratch folder in every case, so the fallback never writes to the real home
    // of whoever runs the tests. The old values return at the end of each pass.
    Env env({{"XDG_DATA_HOME", c.xdg ? c.xdg->c_str() : nullptr}, {"HOME", home.path.c_str()}});
    const std::string dir = platform::data_dir();
    EXPECT_EQ(dir, c.want) << c.why;
    if (!dir.empty()) {
      struct stat st;
      ASSERT_EQ(::stat(dir.c_str(), &st), 0) << c.why;
      EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.why;
      // The mask drops the file type bits and leaves the permissions. The folder has to be open to
      // its owner only.
      EXPECT_EQ(st.st_mode & 0777, 0700u) << c.why;
    }
  }
  std::filesystem::current_path(before);
  EXPECT_TRUE(std::filesystem::is_empty(cwd.path));
}

// LANGUAGE is a list whose first entry wins, and after it come LC_ALL, LC_MESSAGES and LANG. In
// the row with LC_ALL set to C, that value decides the locale, so neither LANGUAGE nor LANG can
// bring Hebrew back. The code iw is the old form of he and must be reported as he.
TEST(SystemLanguage, ReadsTheLocaleVariablesAsGettextDoes) {
  struct Case {
    const char *language, *lc_all, *lc_messages, *lang;
    std::string want;
  } cases[] = {
      {nullptr, nullptr, nullptr, "he_IL.UTF-8", "he"},
      {nullptr, nullptr, nullptr, "en_US.UTF-8", "en"},
      {nullptr, "he_IL.UTF-8", nullptr, "en_US.UTF-8", "he"},
      {nullptr, nullptr, "iw_IL", "en_US.UTF-8", "he"},
      {"he:en", nullptr, nullptr, "en_US.UTF-8", "he"},
      {"en_GB:he", "he_IL.UTF-8", nullptr, nullptr, "en"},
      // LANGUAGE is ignored under the C locale.
      {"he", "C", nullptr, "he_IL.UTF-8", ""},
      {nullptr, nullptr, nullptr, "POSIX", ""},
  };
  for (const Case& c : cases) {
    // All four variables are set or unset in every case, so the locale of the machine cannot
    // affect the result.
    Env env({{"LANGUAGE", c.language},
             {"LC_ALL", c.lc_all},
             {"LC_MESSAGES", c.lc_messages},
             {"LANG", c.lang}});
    EXPECT_EQ(platform::system_language(), c.want)
        << (c.language ? c.language : "-") << " " << (c.lc_all ? c.lc_all : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

// ---- Files from outside -------------------------------------------------------------------

TEST(ReadRegularFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
  // Nothing ever writes to the FIFO, so a plain blocking open for reading would hang the test. The
  // limit is inclusive: the ten bytes pass at 10 and are too large at 9.
  Scratch dir;
  const std::string plain = dir.path + "/plain", fifo = dir.path + "/fifo";
  const std::string link = dir.path + "/link", sub = dir.path + "/sub";
  std::ofstream(plain) << "0123456789";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink(plain.c_str(), link.c_str()), 0);
  std::filesystem::create_directory(sub);
  using platform::FileError;
  struct Case {
    std::string path;
    std::size_t limit;
    bool follow;
    FileError want;
  } cases[] = {
      {plain, 10, true, FileError::None},
      {plain, 9, true, FileError::TooLarge},
      {fifo, 10, true, FileError::NotRegular},
      {sub, 10, true, FileError::NotRegular},
      {link, 10, true, FileError::None},
      {link, 10, false, FileError::NotRegular},
      {dir.path + "/none", 10, true, FileError::Missing},
  };
  for (const Case& c : cases) {
    std::string out = "untouched";
    EXPECT_EQ(platform::read_regular_file(c.path, c.limit, &out, c.follow), c.want) << c.path;
    // On failure the output string must keep its old content, so a caller never sees part of a
    // file.
    EXPECT_EQ(out, c.want == FileError::None ? "0123456789" : "untouched") << c.path;
  }
}

TEST(InstanceLock, OneHolderPerDataFolder) {
  Scratch dir;
  const std::string prefix = dir.path + "/";
  using Status = platform::InstanceLock::Status;
  Status status;
  auto first = platform::InstanceLock::take(prefix, &status);
  ASSERT_TRUE(first);
  EXPECT_EQ(status, Status::Held);
  // A second attempt inside the same process has to fail too. Classic fcntl record locks belong to
  // the process and would let it through.
  EXPECT_FALSE(platform::InstanceLock::take(prefix, &status));
  EXPECT_EQ(status, Status::Busy);
  // Another process sees it held too.
  const pid_t child = ::fork();
  // The child reports through its exit code, because a failed expectation there would not reach
  // the parent. It leaves with _exit so that its copies of the parent's objects are not destroyed,
  // which would delete the scratch folder while the parent still uses it.
  if (child == 0) {
    Status s;
    auto l = platform::InstanceLock::take(prefix, &s);
    ::_exit(!l && s == Status::Busy ? 0 : 1);
  }
  int wstatus = 0;
  ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
  // Released with its holder.
  first.reset();
  // The lock returned here is a temporary and is released at the end of the statement, while
  // status keeps what the attempt reported.
  EXPECT_TRUE(platform::InstanceLock::take(prefix, &status));
  EXPECT_EQ(status, Status::Held);
  // A folder that is not there cannot be locked, and says so.
  std::string error;
  EXPECT_FALSE(platform::InstanceLock::take(prefix + "missing/", &status, &error));
  // Failed is kept apart from Busy, so a folder that cannot be used is not mistaken for another
  // running copy.
  EXPECT_EQ(status, Status::Failed);
  EXPECT_NE(error.find("missing/lock"), std::string::npos) << error;
}
