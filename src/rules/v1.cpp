// The rank rules are constexpr in the header; this unit gives the library a body.
#include "rules/v1.hpp"

namespace rules {
static_assert(rank(0) == 2 && rank(51) == 14);
static_assert(legal(10, 14) && !legal(10, 0, 5));
}  // namespace rules
