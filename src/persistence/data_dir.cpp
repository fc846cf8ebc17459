#include "persistence/data_dir.hpp"

#include <SDL.h>

namespace persistence {

std::string data_dir() {
  // SDL_GetPrefPath creates the directory and ends the path in the platform's separator.
  char* path = SDL_GetPrefPath("vantrel", "vantrel");
  if (path == nullptr) return std::string();
  std::string result(path);
  SDL_free(path);
  return result;
}

}  // namespace persistence
