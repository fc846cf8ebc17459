// The per-user data directory where every local file of the program lives.
#pragma once

#include <string>

namespace persistence {

// The per-user data directory, ending in its separator, created if it does not exist yet
// (SDL_GetPrefPath("vantrel", "vantrel"), which needs no SDL_Init). Empty when the platform
// cannot provide one; names are then relative to the working directory.
std::string data_dir();

}  // namespace persistence
