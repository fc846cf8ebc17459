// The two music loops. Both share tempo, key, chords and length, so the tense layer can be
// faded in over the relaxed one at any moment and stay in time with it.
#pragma once

#include "synth.hpp"

namespace clips {

constexpr double BPM = 100.0;
constexpr int BARS = 8;
// Frames in one loop: 8 bars of 4 beats; at 100 BPM a beat is exactly 28800 frames.
constexpr int LOOP_FRAMES = BARS * 4 * RATE * 60 / static_cast<int>(BPM);

Buffer club_loop();  // stereo, LOOP_FRAMES long
Buffer rush_loop();  // stereo, LOOP_FRAMES long

}  // namespace clips
