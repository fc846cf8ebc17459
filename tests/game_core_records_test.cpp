// The records' Value forms, and commands that arrive from outside as Values.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "game_core_support.hpp"

namespace {

using namespace game_core;
using namespace game_core_test;
using value::Value;

// ---- Commands as Values from outside ---------------------------------------------------------

TEST(ValueCommands, MalformedFieldsGetTheCodeOfTheCheckThatReadsThem) {
  // A hand-made position keeps revision 0 and puts seat 0 on turn. That is why the wrongly typed
  // 0.0, false and "0" below are chosen: each would match if the check converted types instead of
  // requiring an integer.
  const MatchState s = turn_position();
  const Value good = to_value(command(s, 0, Kind::play, CardList{C(6, 0)}));
  // The unchanged command has to pass first. Otherwise a refusal further down could come from
  // something other than the one field a case alters.
  ASSERT_EQ(validate(s, good), "");
  // Works on a copy, so no case sees the edit made by another.
  auto with = [&](std::string_view key, Value v) {
    Value c = good;
    c.set(key, std::move(v));
    return c;
  };
  // Rebuilds the map entry by entry and skips one key, which makes the field truly absent rather
  // than present with a null value.
  auto without = [&](std::string_view key) {
    Value c = Value::map();
    for (const auto& [k, v] : good.as_map())
      if (std::get<std::string>(k) != key) c.set(std::get<std::string>(k), v);
    return c;
  };
  struct Case {
    const char* what;
    Value command;
    // An empty string means the command is accepted, as in the two "ignored" rows.
    std::string_view expected;
  };
  const Case cases[] = {
      {"an array", Value(value::Array{good}), WRONG_MATCH},
      {"a number", Value(3), WRONG_MATCH},
      {"null", Value(), WRONG_MATCH},
      {"id not a string", with("id", 5), WRONG_MATCH},
      {"id missing", without("id"), WRONG_MATCH},
      {"rev as a float", with("rev", 0.0), STALE_REVISION},
      {"rev as a bool", with("rev", false), STALE_REVISION},
      {"rev as a string", with("rev", "0"), STALE_REVISION},
      {"key missing", without("key"), DUPLICATE},
      {"key not a string", with("key", 1), DUPLICATE},
      {"key empty", with("key", ""), DUPLICATE},
      {"key too long to record", with("key", std::string(200, 'k')), DUPLICATE},
      {"cards not a list", with("cards", "17"), INVALID_SOURCE},
      {"extra missing", without("extra"), INVALID_SOURCE},
      {"actor a string", with("actor", "0"), INVALID_SOURCE},
      {"actor a float", with("actor", 0.0), INVALID_SOURCE},
      {"slot missing", without("slot"), INVALID_SOURCE},
      {"kind missing", without("kind"), INVALID_SOURCE},
      {"kind a number", with("kind", 2), INVALID_SOURCE},
      {"cards hold a string", with("cards", value::Array{Value("17")}), INVALID_SOURCE},
      {"cards hold a non-card", with("cards", value::Array{Value(100)}), INVALID_SOURCE},
      {"cards hold a float", with("cards", value::Array{Value(17.0)}), INVALID_SOURCE},
      {"a huge actor", with("actor", std::numeric_limits<std::int64_t>::max()), NOT_YOUR_TURN},
      {"window ignored outside jump and expire", with("window", "x"), ""},
      {"unknown fields ignored", with("colour", "red"), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validate(s, c.command), c.expected) << c.what;
    // The same Value goes through both entry points, so a check present in only one of them shows
    // up as a differing code.
    const ApplyResult r = apply(s, c.command);
    EXPECT_EQ(r.error, c.expected) << c.what;
    // Only refused commands must hand back the old state; the accepted rows move the match on and
    // are left out here.
    if (!c.expected.empty()) {
      EXPECT_EQ(r.state, s) << c.what;
    }
  }
  // Both forms of the same play must lead to equal states, so reading a command from a Value loses
  // nothing that matters to the engine.
  EXPECT_EQ(apply(s, good).state, apply(s, command(s, 0, Kind::play, CardList{C(6, 0)})).state);

  // A list of non-cards still counts as cards carried: a take with it is refused for that,
  // before the turn is looked at.
  Value take = to_value(command(s, 1, Kind::take));
  // Seat 1 is out of turn here, so a bare take gets the turn error. Once the list holds "x" the
  // answer changes to INVALID_SOURCE, which proves the order of the two checks.
  ASSERT_EQ(validate(s, take), NOT_YOUR_TURN);
  take.set("cards", value::Array{Value("x")});
  EXPECT_EQ(validate(s, take), INVALID_SOURCE);
  Value bad_extra = good;
  bad_extra.set("extra", value::Array{Value(-5)});
  EXPECT_EQ(validate(s, bad_extra), INVALID_SOURCE);
}

TEST(ValueCommands, WindowFieldMustBeTheOpenWindowsInteger) {
  const MatchState s = arrange(nines(rules::ISRAELI));
  // Seat 1's pair of 9s opens a window while seat 2 holds the other two. The window's id is what
  // an expire or a jump has to quote.
  const MatchState w = must_apply(s, command(s, 1, Kind::play, CardList{C(9, 0), C(9, 1)})).state;
  Value expire = to_value(command(w, -1, Kind::expire));
  ASSERT_EQ(validate(w, expire), "");
  // The double and the string both spell the right id and fail on type alone, while id + 1 has the
  // right type and fails on value. Each pass overwrites the same field, so the bad values do not
  // add up.
  for (Value bad : {Value(static_cast<double>(w.window->id)), Value(std::to_string(w.window->id)),
                    Value(), Value(w.window->id + 1)}) {
    expire.set("window", bad);
    EXPECT_EQ(validate(w, expire), WINDOW_CLOSED) << value::to_json(bad);
  }
  Value jump = to_value(command(w, 2, Kind::jump, CardList{C(9, 2), C(9, 3)}));
  ASSERT_EQ(validate(w, jump), "");
  // The jump was accepted just above with its integer id, so the boolean is the only possible
  // reason for this refusal.
  jump.set("window", true);
  EXPECT_EQ(validate(w, jump), WINDOW_CLOSED);
}

// ---- Value forms of the records --------------------------------------------------------------

TEST(Records, MatchStateRoundTripsThroughJson) {
  const MatchState s = arrange(nines(rules::ISRAELI));
  MatchState w = must_apply(s, command(s, 1, Kind::play, CardList{C(9, 0), C(9, 1)})).state;
  // The jump is recorded as a bid and the window stays open, which gives the round trip a nested
  // map to carry as well.
  w = must_apply(w, command(w, 2, Kind::jump, CardList{C(9, 2), C(9, 3)})).state;
  const std::string json = value::to_json(to_value(w));
  // Seats become string keys in JSON. Seat 2 bids C(9, 2) and C(9, 3): (9 - 2) * 4 + 2 = 30, and
  // the next suit is 31.
  EXPECT_NE(json.find(R"("bids":{"2":[30,31]})"), std::string::npos) << json;
  Value parsed;
  ASSERT_TRUE(value::from_json(json, &parsed));
  MatchState back;
  std::string why;
  ASSERT_TRUE(from_value(parsed, &back, &why)) << why;
  EXPECT_EQ(back, w);

  // The view, the command and the result skip the JSON text and go only through their Value forms.
  SeatView view;
  ASSERT_TRUE(from_value(to_value(observe(w, 2)), &view, &why)) << why;
  EXPECT_EQ(view, observe(w, 2));
  Command c;
  ASSERT_TRUE(from_value(to_value(command(w, -1, Kind::expire)), &c, &why)) << why;
  EXPECT_EQ(c, command(w, -1, Kind::expire));
  ApplyResult r = apply(w, c);
  ApplyResult r_back;
  ASSERT_TRUE(from_value(to_value(r), &r_back, &why)) << why;
  EXPECT_EQ(r_back.state, r.state);
  EXPECT_EQ(r_back.events, r.events);
  EXPECT_EQ(r_back.error, r.error);
}

TEST(Records, MatchStateFromOutsideIsRangeChecked) {
  const MatchState s = arrange(nines(rules::ISRAELI));
  const MatchState w = must_apply(s, command(s, 1, Kind::play, CardList{C(9, 0), C(9, 1)})).state;
  const Value good = to_value(w);
  // Hands the edit a fresh copy by reference, so each case is the valid record with just its own
  // damage.
  auto changed = [&](auto edit) {
    Value v = good;
    edit(v);
    return v;
  };
  struct Case {
    const char* what;
    Value state;
  };
  const Case cases[] = {
      {"schema 2", changed([](Value& v) { v.set("schema", 2); })},
      {"rev as a float", changed([](Value& v) { v.set("rev", 3.0); })},
      {"rng 0", changed([](Value& v) { v.set("rng", 0); })},
      {"unknown rules", changed([](Value& v) { v.set("rules", "house-v1"); })},
      {"skill 3", changed([](Value& v) { v.set("skill", 3); })},
      {"one seat", changed([](Value& v) { v.find("players")->as_array().resize(1); })},
      {"a card twice", changed([](Value& v) { v.find("pile")->push(Value(C(9, 0))); })},
      {"a card missing", changed([](Value& v) { v.find("burned")->as_array().pop_back(); })},
      {"card 52", changed([](Value& v) { v.find("stock")->push(Value(52)); })},
      {"four slots",
       changed([](Value& v) { v.find("players")->as_array()[0].find("up")->push(Value(-1)); })},
      {"limit 7", changed([](Value& v) { v.set("limit", 7); })},
      {"actor 5", changed([](Value& v) { v.set("actor", 5); })},
      {"no window while interrupted", changed([](Value& v) { v.set("window", Value::map()); })},
      {"window outside interrupt", changed([](Value& v) { v.set("phase", "turn"); })},
      {"bid from seat 3 of 3", changed([](Value& v) {
         // Three seats are numbered 0 to 2, so key "3" is the first one out of range. Card 30
         // itself is a real card, held by seat 2.
         v.find("window")->find("bids")->set("3", value::Array{Value(30)});
       })},
      {"a bid of cards the bidder lacks", changed([](Value& v) {
         // Seat 0 exists but holds 12, 16 and 36. Card 30 lies in seat 2's hand, so the bid fails
         // on ownership and not on its seat number.
         v.find("window")->find("bids")->set("0", value::Array{Value(30)});
       })},
      {"skip 9", changed([](Value& v) { v.find("pending")->set("skip", 9); })},
      // One play holds at most the four cards of its rank, drawn follow-ups included.
      {"count 5", changed([](Value& v) { v.find("pending")->set("count", 5); })},
      {"need 0", changed([](Value& v) { v.find("window")->set("need", 0); })},
      {"id too long", changed([](Value& v) { v.set("id", std::string(100, 'x')); })},
      {"not a record", Value(value::Array{})},
  };
  MatchState out;
  std::string why;
  ASSERT_TRUE(from_value(good, &out, &why)) << why;
  for (const Case& c : cases) {
    // Cleared before each case, since a message left by the previous one would satisfy the check
    // that a reason was given.
    why.clear();
    EXPECT_FALSE(from_value(c.state, &out, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }

  MatchState turn = arrange(nines(rules::CLASSIC));
  // Seat 1's cards move to the burned pile before its record is replaced. Dropping them would
  // break the rule that each card exists exactly once, and the record would be refused for that
  // instead.
  for (int c : turn.players[1].hand) turn.burned.push_back(c);
  for (int c : turn.players[1].down) turn.burned.push_back(c);
  turn.players[1] = PlayerState{{}, EMPTY_SLOTS, EMPTY_SLOTS, true};
  turn.safe = SeatList{1};
  // The exact text shows that the actor rule is the only one broken, so the refusal below can have
  // no other cause.
  ASSERT_EQ(broken_invariant(turn), "[3] actor 1 may not act; ");
  EXPECT_FALSE(from_value(to_value(turn), &out, &why)) << "the actor is safe";
}

}  // namespace
