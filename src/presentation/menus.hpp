// Menus: the layer of the screen object that draws the home screen and the frame every panel
// is built in. The home screen's full set of panels comes later; for now an opened panel
// shows its frame and title.
#pragma once

#include <string_view>

#include "presentation/board.hpp"

namespace presentation {

class Menus : public Board {
 public:
  using Board::Board;

  // Whether the store holds a saved match that is not finished.
  bool has_saved_match() const;

  void home();
  // The panel frame: clears the hit regions beneath, dims the screen, draws the box, the
  // title, the close button (when `close`) and the separator.
  void panel(std::string_view title, double width = 977, double height = 704, bool close = true);
  // The open modal's frame and title.
  void modal_panel();
};

}  // namespace presentation
