#include "platform/system.hpp"

#include <SDL.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace platform {
namespace {

SafeAreaProvider& provider() {
  static SafeAreaProvider p;
  return p;
}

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
  return m == 2 && leap ? 29 : D[m - 1];
}

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
std::int64_t days_from_civil(int y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = static_cast<int>(y - era * 400);
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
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
  if (!digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, h) ||
      s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, se))
    return std::nullopt;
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
    if (!digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' ||
        !digits(s, i + 4, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    offset = (s[i] == '+' ? 1 : -1) * (oh * 3600 + om * 60);
    i += 6;
  } else {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  const std::int64_t secs = days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + se - offset;
  return static_cast<double>(secs) + frac;
}

namespace {

// The language of a POSIX locale name ("he_IL.UTF-8" -> "he"); "" for "C", "POSIX" or none.
std::string locale_language(std::string_view name) {
  std::string lang;
  for (char c : name) {
    if (c == '_' || c == '.' || c == '@' || c == '-' || lang.size() > 8) break;
    lang.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  if (lang == "c" || lang == "posix") return "";
  if (lang.size() > 3) lang.resize(3);
  // Old systems report Hebrew as "iw".
  return lang == "iw" ? "he" : lang;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

std::string system_language() {
#if defined(__unix__) && !defined(__ANDROID__)
  // As gettext reads them: a locale set by LC_ALL, LC_MESSAGES or LANG (the first that is
  // set), and LANGUAGE's list of preferences ahead of it unless that locale is "C".
  std::string locale = env("LC_ALL");
  if (locale.empty()) locale = env("LC_MESSAGES");
  if (locale.empty()) locale = env("LANG");
  const std::string base = locale_language(locale);
  if (!base.empty()) {
    const std::string list = env("LANGUAGE");
    const std::string first = locale_language(list.substr(0, list.find(':')));
    return first.empty() ? base : first;
  }
  if (!locale.empty()) return "";
#endif
  SDL_Locale* list = SDL_GetPreferredLocales();
  std::string lang;
  if (list && list[0].language) lang = locale_language(list[0].language);
  SDL_free(list);
  return lang;
}

namespace {

// Makes every missing folder of path (absolute, ending in '/'), owner-only; true when path
// is then a directory we can write into.
bool make_folders(const std::string& path) {
  for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(path.c_str(), W_OK | X_OK) == 0;
}

// The user's home folder: HOME when it is an absolute path, else the password database.
std::string home_folder() {
  const std::string home = env("HOME");
  if (!home.empty() && home[0] == '/') return home;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/')
    return found->pw_dir;
  return "";
}

}  // namespace

std::string data_dir() {
#if defined(__unix__) && !defined(__ANDROID__)
  // The XDG base directory rules: XDG_DATA_HOME only when it is an absolute path (empty or
  // relative counts as unset), else ~/.local/share. The folder names are those the program
  // has always used, so existing saves are found.
  std::string base = env("XDG_DATA_HOME");
  if (base.empty() || base[0] != '/') {
    const std::string home = home_folder();
    if (home.empty()) return "";
    base = home + "/.local/share";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string dir = base + "/Vantrel/vantrel/";
  // A name this long cannot be opened; say there is no folder rather than fail on every save.
  if (dir.size() + 32 > PATH_MAX) return "";
  return make_folders(dir) ? dir : "";
#else
  char* path = SDL_GetPrefPath("Vantrel", "vantrel");
  if (!path) return "";
  std::string out(path);
  SDL_free(path);
  return out;
#endif
}

bool open_url(std::string_view url) {
  if (url.size() > 4096) return false;
  const bool web = url.starts_with("https://") || url.starts_with("http://");
  if (!web || url.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos)
    return false;
  return SDL_OpenURL(std::string(url).c_str()) == 0;
}

void set_safe_area_provider(SafeAreaProvider p) { provider() = std::move(p); }

Rect safe_area(int w, int h) {
  const Rect whole{0, 0, static_cast<float>(w), static_cast<float>(h)};
  if (!provider()) return whole;
  const std::optional<Rect> r = provider()(w, h);
  if (!r || !(r->w > 0 && r->h > 0)) return whole;
  const float x0 = std::max(0.0f, r->x), y0 = std::max(0.0f, r->y);
  const float x1 = std::min(whole.w, r->x + r->w), y1 = std::min(whole.h, r->y + r->h);
  if (x1 <= x0 || y1 <= y0) return whole;
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace platform
