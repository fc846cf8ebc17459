// Device services that are not drawing: clocks, the system language, the per-user data
// folder, the browser, the mobile-platform test and the display's safe area.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/canvas.hpp"

namespace platform {

// Runs `job` on a worker thread of its own; the future's get() waits for the result, and so
// does its destructor, so no worker outlives its future. Where no thread can be started the
// job runs in get() instead.
template <typename Job>
auto on_worker(Job job) {
  try {
    return std::async(std::launch::async, job);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, job);
  }
}

// Milliseconds from an arbitrary start; never goes backwards.
std::int64_t monotonic_ms();
// Seconds since 1970-01-01 UTC, with fraction.
double unix_time();

struct Date {
  int year = 1970, month = 1, day = 1;
  constexpr bool operator==(const Date&) const = default;
};
// Today in the local time zone.
Date local_date();
// "2024-05-06T07:08:09Z", with optional fraction of a second and optional "+hh:mm" /
// "-hh:mm" offset instead of "Z", to Unix seconds. Anything else (or an impossible date or
// time) is nullopt.
std::optional<double> parse_utc(std::string_view text);

// Two-letter lower-case language code of the user's first preferred locale ("he", "en"),
// or "" when the system does not say. On Linux and other Unix desktops from LANGUAGE,
// LC_ALL, LC_MESSAGES and LANG as gettext reads them; elsewhere from the system.
std::string system_language();

// True on phones and tablets (Android, iOS); decided at compile time.
constexpr bool is_mobile() {
#if defined(__ANDROID__) || (defined(__APPLE__) && defined(TARGET_OS_IPHONE) && TARGET_OS_IPHONE)
  return true;
#else
  return false;
#endif
}

// The per-user folder for the program's files, created (owner-only) if needed, ending in
// '/'; "" when there is none that can be used. On Linux and other Unix desktops:
// $XDG_DATA_HOME/Vantrel/vantrel/ when XDG_DATA_HOME is an absolute path, else
// $HOME/.local/share/Vantrel/vantrel/ (the password database's home when HOME is not an
// absolute path). Never a relative path, so nothing lands in the working folder.
std::string data_dir();

// Opens an http:// or https:// address in the default browser. Other schemes are refused
// (false), so an address that came from outside cannot launch local files or programs.
bool open_url(std::string_view url);

// The part of the window, in drawable pixels, not covered by notches and system bars.
// Desktop: the whole window. Phone ports install a provider that reports the display's
// safe area already mapped into window pixels; a provider's empty answer means "none".
using SafeAreaProvider = std::function<std::optional<Rect>(int drawable_w, int drawable_h)>;
void set_safe_area_provider(SafeAreaProvider provider);
// The provider's rectangle intersected with the window, or the whole window.
Rect safe_area(int drawable_w, int drawable_h);

}  // namespace platform
