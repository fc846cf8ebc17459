#include <gtest/gtest.h>

#include <cmath>

#include "platform/system.hpp"

namespace {

struct UtcCase {
  const char* text;
  std::optional<double> seconds;
};

class ParseUtc : public ::testing::TestWithParam<UtcCase> {};

TEST_P(ParseUtc, Converts) {
  const auto& c = GetParam();
  const auto got = platform::parse_utc(c.text);
  ASSERT_EQ(got.has_value(), c.seconds.has_value()) << c.text;
  if (got) {
    EXPECT_NEAR(*got, *c.seconds, 1e-6) << c.text;
  }
}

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
    return std::optional<platform::Rect>(
        platform::Rect{-10, 40, static_cast<float>(w) + 20, static_cast<float>(h) - 80});
  });
  EXPECT_EQ(platform::safe_area(800, 600), (platform::Rect{0, 40, 800, 520}));

  // No area, an empty one or one outside the window: the whole window.
  for (auto r : {std::optional<platform::Rect>{}, std::optional(platform::Rect{5, 5, 0, 10}),
                 std::optional(platform::Rect{900, 0, 50, 50})}) {
    platform::set_safe_area_provider([r](int, int) { return r; });
    EXPECT_EQ(platform::safe_area(800, 600), (platform::Rect{0, 0, 800, 600}));
  }
  platform::set_safe_area_provider(nullptr);
}

TEST(OpenUrl, RefusesAnythingButWebAddresses) {
  // Only refusals are tested: a valid address would open a real browser.
  for (const char* url :
       {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "", "HTTPS//x", "/usr/bin/xterm"})
    EXPECT_FALSE(platform::open_url(url)) << url;
  EXPECT_FALSE(platform::open_url(std::string("https://a/\nb")));
}

TEST(Clocks, MonotonicAndWallClocksAgreeOnElapsedTime) {
  const auto m0 = platform::monotonic_ms();
  const double u0 = platform::unix_time();
  while (platform::monotonic_ms() - m0 < 20) {
  }
  const double du = platform::unix_time() - u0;
  EXPECT_GT(u0, 1.6e9);
  EXPECT_GE(du, 0.019);
  EXPECT_LT(du, 1.0);
  const auto d = platform::local_date();
  EXPECT_GE(d.year, 2024);
  EXPECT_TRUE(d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31);
}

}  // namespace
