// ScreenNode: the one screen object of the program: the shell (main) on the table's layer
// (board), holding the drawing kit and the units it hands it to (menus, online panels). It
// lives for the whole run.
#pragma once

#include "presentation/main.hpp"

namespace presentation {

class ScreenNode final : public Main {
 public:
  using Main::Main;
};

}  // namespace presentation
