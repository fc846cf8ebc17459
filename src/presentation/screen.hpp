// ScreenNode: the one screen object of the program, assembled from its layers
// (board <- menus <- main; the drawing kit and the online panels are members). It lives for
// the whole run.
#pragma once

#include "presentation/main.hpp"

namespace presentation {

class ScreenNode final : public Main {
 public:
  using Main::Main;
};

}  // namespace presentation
