#include "game_core/game.hpp"
