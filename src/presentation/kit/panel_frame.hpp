// The frame and the rows every panel is drawn with. Coordinates are canvas units for English;
// in Hebrew the rows and switches are mirrored about the board's middle.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "presentation/kit/paint.hpp"

namespace presentation {

inline constexpr Color ROW_FILL = platform::hex(0x0e1838);
inline constexpr Color ROW_EDGE = platform::hex(0x2c3f74);

// The panel frame: clears the hit regions beneath, dims the screen, draws the box, the title,
// the close button (when `close`) and the separator.
void panel(Paint& kit, std::string_view title, double width = 977, double height = 704,
           bool close = true);
// A label and one button per value; button i records `act` with the argument i.
void choose_row(Paint& kit, Act act, std::string_view label, const std::vector<std::string>& values,
                int selected, double y);
// A labelled on/off switch for a setting, centred on (x, y); a tap toggles it.
void switch_row(Paint& kit, std::string_view key, bool on, std::string_view label, double x,
                double y);
// One or two lines of text (wrapped at wrap_point), centred as a block on y.
void para(Paint& kit, std::string_view text, double x, double y, double size,
          const TextStyle& style);

// Where a line of text that is wider than `limit` units at `size` splits into two: the byte
// offset of the space that best balances the two parts while the first one fits, or npos
// when the text fits whole (or has no space to split at).
std::size_t wrap_point(platform::Canvas& canvas, std::string_view text, int weight, double size,
                       double limit);

}  // namespace presentation
