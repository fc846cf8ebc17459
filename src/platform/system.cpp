/*
 * Wraps the C++ clocks and SDL's system calls in plain values, with a failure shown as an empty
 * string, an empty optional, false or a default date. Timestamp parsing is done by hand: fixed
 * columns are read first, then the fraction and offset, and the checked calendar date is turned
 * into a day count. The safe area comes from one process-wide provider, and is clipped to the
 * window on each query.
 */
#include "platform/system.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace platform {
namespace {

SafeAreaProvider& provider() {
  static SafeAreaProvider p;
  return p;
}

// Accepts ASCII digits only, with no sign or space. After a false return, out may hold part of the
// number.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

int days_in_month(int y, int m) {
  static constexpr int D[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // m must be 1 to 12, as it indexes the table; parse_utc checks the month first. 2000 is a leap
  // year, 1900 is not.
  return m == 2 && leap ? 29 : D[m - 1];
}

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
std::int64_t days_from_civil(int y, int m, int d) {
  // Years are counted from March, so a leap day falls at the year's end: January and February
  // belong to the year before.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = static_cast<int>(y - era * 400);
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the year becomes 1969, so era is 4, yoe 369, doy 306 and doe 135080; 4 * 146097
  // + 135080 - 719468 is 0.
  return era * 146097 + doe - 719468;
}

}  // namespace

std::int64_t monotonic_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

double unix_time() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

Date local_date() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (!localtime_r(&now, &tm)) return {};
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::optional<double> parse_utc(std::string_view s) {
  if (s.size() > 40) return std::nullopt;
  int y, mo, d, h, mi, se;
  // The length test comes before any fixed column is indexed. Twenty characters is the shortest
  // form: 19 for date and time, then "Z".
  if (!digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, h) ||
      s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, se))
    return std::nullopt;
  // A second of 60 is let through for leap seconds and counts as the first second of the next
  // minute.
  if (mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, mo) || h > 23 || mi > 59 || se > 60)
    return std::nullopt;
  std::size_t i = 19;
  double frac = 0;
  if (i < s.size() && s[i] == '.') {
    double scale = 0.1;
    const std::size_t start = ++i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, scale /= 10)
      frac += (s[i] - '0') * scale;
    if (i == start) return std::nullopt;
  }
  int offset = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int oh, om;
    // The length is tested again before the colon is read, since the text may stop after the
    // offset's hours.
    if (!digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' ||
        !digits(s, i + 4, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    offset = (s[i] == '+' ? 1 : -1) * (oh * 3600 + om * 60);
    i += 6;
  } else {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // The offset is subtracted because local time is ahead of UTC when it is positive:
  // 12:00:00+02:00 is 10:00:00 UTC.
  const std::int64_t secs = days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + se - offset;
  return static_cast<double>(secs) + frac;
}

std::string system_language() {
  SDL_Locale* list = SDL_GetPreferredLocales();
  std::string lang;
  if (list && list[0].language) {
    // Stopping at three characters leaves room for three-letter codes.
    for (const char* c = list[0].language; *c && lang.size() < 3; ++c)
      lang.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*c))));
    // Old systems report Hebrew as "iw".
    if (lang == "iw") lang = "he";
  }
  SDL_free(list);
  return lang;
}

std::string data_dir() {
  char* path = SDL_GetPrefPath("Vantrel", "vantrel");
  if (!path) return "";
  std::string out(path);
  SDL_free(path);
  return out;
}

bool open_url(std::string_view url) {
  if (url.size() > 4096) return false;
  const bool web = url.starts_with("https://") || url.starts_with("http://");
  // The explicit length 3 keeps the leading NUL in the search set. A NUL inside the address would
  // otherwise cut it short at c_str().
  if (!web || url.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos)
    return false;
  return SDL_OpenURL(std::string(url).c_str()) == 0;
}

void set_safe_area_provider(SafeAreaProvider p) { provider() = std::move(p); }

Rect safe_area(int w, int h) {
  const Rect whole{0, 0, static_cast<float>(w), static_cast<float>(h)};
  if (!provider()) return whole;
  const std::optional<Rect> r = provider()(w, h);
  // Written as a negated "greater than" so that NaN sizes also fall back to the whole window.
  if (!r || !(r->w > 0 && r->h > 0)) return whole;
  const float x0 = std::max(0.0f, r->x), y0 = std::max(0.0f, r->y);
  const float x1 = std::min(whole.w, r->x + r->w), y1 = std::min(whole.h, r->y + r->h);
  // A rectangle entirely outside the window leaves nothing after clipping, so it counts as no
  // answer.
  if (x1 <= x0 || y1 <= y0) return whole;
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace platform
