// What one measured child process runs: the bare SDL2 + GL program or the game, each up to
// its first frame and then through what its mode measures; the figures go to stdout as
// "name value" lines.
#pragma once

namespace measure {

int bare(bool still, bool parts = false);

// What each mode of the game measures after the first frame.
enum class GameRun { first_frame, still, home, first_by_hand, first_suggested };

int game(GameRun what, bool parts = false);
// The game hosts a room on the server of the online config; a bare client joins it, both set
// their tables, and the game's frames and CPU are counted over 10 s of waiting for a move.
int game_online();

}  // namespace measure
