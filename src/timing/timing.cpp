/*
 * Turns a move's events and the player's pace settings into durations. event_seconds gives the
 * unscaled time of one event; impact_seconds and move_seconds build on it, and move_seconds
 * applies the pace to the sum.
 */
#include "timing/timing.hpp"

#include <algorithm>

namespace timing {

using game_core::EventType;

double event_seconds(const game_core::Event& e) {
  switch (e.type) {
    case EventType::play:
      return e.source == game_core::Zone::down ? PLAY_DOWN : PLAY;
    case EventType::burn:
      return BURN;
    case EventType::take:
      return TAKE;
    case EventType::draw:
      // Three cards take 0.16 + 0.055 * 2 = 0.27 s; a count of 0 takes no time.
      return e.count > 0 ? DRAW_FIRST + DRAW_EACH * (e.count - 1) : 0.0;
    case EventType::safe:
      return SAFE;
    case EventType::setup:
      return SETUP;
    default:
      return 0.0;
  }
}

double impact_seconds(std::span<const game_core::Event> events) {
  if (events.empty() || events[0].type != EventType::play) return 0;
  return event_seconds(events[0]);
}

double move_seconds(std::span<const game_core::Event> events, Pace pace) {
  double sum = 0.0;
  for (const game_core::Event& e : events) sum += event_seconds(e);
  if (pace.fast) sum *= FAST;
  // Cutting after scaling means a move already shorter than the limit keeps its own length.
  if (pace.reduced) sum = std::min(sum, REDUCED_MOVE);
  return sum;
}

double deal_seconds(Pace pace) { return pace.reduced ? 0.0 : pace.fast ? FAST_DEAL : DEAL; }

double bot_delay_ms(Pace pace) { return pace.fast ? FAST_BOT_DELAY_MS : BOT_DELAY_MS; }

double cue_scale(Pace pace) { return pace.reduced ? REDUCED_CUES : pace.fast ? FAST : 1.0; }

double unscaled(double elapsed, Pace pace) { return pace.fast ? elapsed / FAST : elapsed; }

}  // namespace timing
