/*
 * Picks each text and seat name by the current value of `hebrew`, keeping no result between calls.
 */
#include "localization/copy.hpp"

namespace localization {

std::string Copy::t(std::string_view en, std::string_view he) const {
  return std::string(hebrew ? he : en);
}

std::string Copy::player(int seat) const {
  if (seat > 0 && static_cast<std::size_t>(seat) < names.size()) return names[seat];
  // Keeps the index inside the four-name arrays.
  if (seat < 0 || seat > 3) return "";
  return std::string(hebrew ? SEAT_NAMES_HE[seat] : SEAT_NAMES_EN[seat]);
}

}  // namespace localization
