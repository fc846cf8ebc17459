// vantrel-engine: the match engine over a line protocol on stdin/stdout (see engine/ops.hpp).
#include <iostream>

#include "engine/ops.hpp"

int main() {
  std::ios::sync_with_stdio(false);
  return engine::serve(std::cin, std::cout);
}
