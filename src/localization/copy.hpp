// Copy: the language helper. Every text on screen exists in English and Hebrew; the screen
// keeps one Copy and asks it at drawing time, so switching language needs only a redraw.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace localization {

class Copy {
 public:
  // True when texts are shown in Hebrew. Starts false; the shell sets it from the settings.
  bool hebrew = false;
  // Seat names of the online match being shown (index = seat), empty for a local match.
  std::vector<std::string> names;

  // The text in the current language. Returned by value: callers often pass temporaries.
  std::string t(std::string_view en, std::string_view he) const;

  // Display name of a seat (0 to 3). Seat 0 is always the local player. A room name is used
  // for seats 1.. when the room supplied one; anything out of range falls back to the fixed
  // local names, and a seat outside 0..3 gives "".
  std::string player(int seat) const;
};

// The fixed seat names used when no room name applies.
inline constexpr std::string_view SEAT_NAMES_EN[4] = {"You", "Maya", "Leo", "Nico"};
inline constexpr std::string_view SEAT_NAMES_HE[4] = {"אני", "מאיה", "ליאו", "ניקו"};

}  // namespace localization
