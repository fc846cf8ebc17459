// ScreenNode: the one screen object of the program, assembled from its layers
// (paint <- board <- menus <- online_panels <- main). It lives for the whole run.
#pragma once

#include "presentation/main.hpp"

namespace presentation {

class ScreenNode final : public Main {
 public:
  using Main::Main;
};

}  // namespace presentation
