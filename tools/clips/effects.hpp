// Recipes of the one-shot effects and the applause.
#pragma once

#include "synth.hpp"

namespace clips {

Buffer flick(int variant);  // variant 0..2
Buffer land(int variant);   // variant 0..2
Buffer shuffle();
Buffer fan();
Buffer swish();
Buffer burn();
Buffer tick();
Buffer jump();
Buffer reset();
Buffer ghost();
Buffer low();
Buffer skip();
Buffer heart();
Buffer safe();
Buffer deny();
Buffer victory();
Buffer loss();
Buffer applause();  // stereo

}  // namespace clips
