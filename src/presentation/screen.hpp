// ScreenNode: the one screen object of the program: the shell (main) holding the table
// (board) with the drawing kit, and the units it hands the kit to (menus, online panels). It
// lives for the whole run.
#pragma once

#include "presentation/main.hpp"

namespace presentation {

class ScreenNode final : public Main {
 public:
  using Main::Main;
};

}  // namespace presentation
