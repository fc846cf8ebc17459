// The engine tool's bot ops answer exactly what the library answers, {} for "nothing".
#include <gtest/gtest.h>

#include "ai/bot.hpp"
#include "engine/ops.hpp"
#include "game_session/coordinator.hpp"
#include "value/json.hpp"

namespace {

using value::Value;

// Each request makes a full round trip: it is serialized to JSON, handed to the engine as one
// line, and the answer is parsed back into a Value. The tests then compare that reply with what a
// direct library call gives for the same match, or look for an error in it. A reply that does not
// parse fails the test, but the helper still returns.
Value ask(const Value& request) {
  Value reply;
  EXPECT_TRUE(value::from_json(engine::handle_line(value::to_json(request)), &reply));
  return reply;
}

TEST(EngineOps, NextCommandAndDecide) {
  game_core::MatchState s = game_core::deal(3, rules::ISRAELI, 35, "ops");
  const Value state = game_core::to_value(s);

  // Seat 0's set-up is the player's unless a bot drives seat 0 too.
  Value r = ask(value::record({{"op", "next_command"}, {"state", state}}));
  EXPECT_EQ(*r.find("command"), game_core::to_value(*game_session::next_command(s)));
  EXPECT_EQ(r.find("command")->get_int("actor"), 1);
  r = ask(value::record({{"op", "next_command"}, {"state", state}, {"include_human", true}}));
  EXPECT_EQ(r.find("command")->get_int("actor"), 0);

  const game_core::SeatView v = game_core::observe(s, 2);
  // The reply must match a direct call with the same view and nonce, so a negative nonce has to
  // survive the JSON trip.
  r = ask(value::record({{"op", "decide"}, {"view", game_core::to_value(v)}, {"nonce", -77}}));
  EXPECT_EQ(*r.find("command"), game_core::to_value(*ai::decide(v, -77)));

  // A locked seat has nothing to do: an empty record.
  ASSERT_EQ(game_core::apply_in_place(s, *game_session::bot_command(s, 2)), "");
  // Observed afresh, because v was taken before seat 2 locked.
  r = ask(value::record(
      {{"op", "decide"}, {"view", game_core::to_value(game_core::observe(s, 2))}, {"nonce", 1}}));
  EXPECT_EQ(*r.find("command"), Value::map());
}

TEST(EngineOps, BadArgumentsAreBadRequests) {
  const Value state = game_core::to_value(game_core::deal(2, rules::CLASSIC, 1, "ops"));
  const Value view =
      game_core::to_value(game_core::observe(game_core::deal(2, rules::CLASSIC, 1, "ops"), 0));
  // In order: nonce absent, nonce fractional, view not a record, state absent, include_human a
  // number instead of a boolean.
  for (const Value& request :
       {value::record({{"op", "decide"}, {"view", view}}),
        value::record({{"op", "decide"}, {"view", view}, {"nonce", 1.5}}),
        value::record({{"op", "decide"}, {"view", 3}, {"nonce", 1}}),
        value::record({{"op", "next_command"}}),
        value::record({{"op", "next_command"}, {"state", state}, {"include_human", 1}})}) {
    const Value r = ask(request);
    const std::string* error = r.get_string("error");
    ASSERT_TRUE(error) << value::to_json(request);
    // rfind from position 0 can match only at the start, making this a prefix test.
    EXPECT_EQ(error->rfind("BAD_REQUEST: ", 0), 0u);
  }
}

}  // namespace
