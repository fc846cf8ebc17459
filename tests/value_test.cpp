/*
 * Pins down how a Value tells its kinds apart, how a map stores entries, and what survives a trip
 * through JSON text. The first tests build values in memory, while the later ones go through
 * to_json and from_json, which fills an out parameter and returns whether it succeeded. Equality
 * is strict about kind, so a round trip that turned an integer into a float would fail.
 */
#include "value/value.hpp"

#include <gtest/gtest.h>

#include "value/json.hpp"

using value::from_json;
using value::to_json;
using value::Value;

TEST(Value, KindsAreDistinct) {
  EXPECT_NE(Value(3), Value(3.0));
  EXPECT_NE(Value(1), Value(true));
  EXPECT_NE(Value("3"), Value(3));
  EXPECT_EQ(Value(std::int64_t{3}), Value(3));
  Value m = value::record({{"a", 1}});
  EXPECT_EQ(m.get_int("a"), 1);
  EXPECT_FALSE(m.get_bool("a").has_value());
  EXPECT_EQ(m.find(std::int64_t{0}), nullptr);  // string key "a" is not integer key 0
}

TEST(Value, SetKeepsPositionAndKeyKind) {
  Value m;
  // The second "b" overwrites 1 with 4 in the first slot, so four calls leave three entries.
  m.set("b", 1).set(std::int64_t{2}, "two").set("a", 3).set("b", 4);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(std::get<std::string>(m.as_map()[0].first), "b");
  EXPECT_EQ(m.get_int("b"), 4);
  EXPECT_EQ(*m.find(std::int64_t{2}), Value("two"));
  EXPECT_EQ(m.find("2"), nullptr);
}

TEST(Json, RoundTripKeepsIntegersFloatsAndOrder) {
  // The two long integers are the ends of the int64 range; reading them through a double would
  // round the upper one.
  const char* cases[] = {
      R"({"z":1,"a":2.5,"m":3.0,"s":"שלום","n":null,"t":true,"l":[1,-9223372036854775808,9223372036854775807]})",
      R"([])",
      R"({})",
      R"("x\ny\"")",
      R"(-0.0)",
      R"(1e+300)",
  };
  for (const char* text : cases) {
    Value v;
    ASSERT_TRUE(from_json(text, &v)) << text;
    Value again;
    // Parsed values are compared, not texts, so a number may be spelled differently on output.
    ASSERT_TRUE(from_json(to_json(v), &again)) << to_json(v);
    EXPECT_EQ(v, again) << text;
  }
  Value v;
  ASSERT_TRUE(from_json(R"({"m":3.0,"i":3})", &v));
  EXPECT_TRUE(v.find("m")->is_float());
  EXPECT_TRUE(v.find("i")->is_int());
  EXPECT_EQ(to_json(v), R"({"m":3.0,"i":3})");
}

TEST(Json, IntegerKeysBecomeDecimalStrings) {
  Value bids;
  // Key 2 goes in before 0, and the output keeps that order instead of sorting.
  bids.set(std::int64_t{2}, value::ints({8, 9})).set(std::int64_t{0}, Value::array());
  EXPECT_EQ(to_json(bids), R"({"2":[8,9],"0":[]})");
}

TEST(Json, RejectsBadInputWithoutThrowing) {
  // The 100 nested arrays are balanced, so only their depth can fail them.
  struct Case {
    std::string text;
    const char* why;
  } cases[] = {
      {"", "empty"},
      {"{", "unterminated"},
      {"{\"a\":1} x", "trailing garbage"},
      {"[1,]", "trailing comma"},
      {"NaN", "not JSON"},
      {std::string(100, '[') + std::string(100, ']'), "too deep"},
      {"\"\xff\"", "invalid UTF-8"},
  };
  for (const auto& c : cases) {
    // The 7 must survive, showing that a failed parse leaves the output untouched.
    Value v = 7;
    std::string error;
    EXPECT_FALSE(from_json(c.text, &v, &error)) << c.why;
    EXPECT_FALSE(error.empty()) << c.why;
    EXPECT_EQ(v, Value(7)) << c.why;
  }
}

TEST(Json, HugeUnsignedBecomesFloatAndDuplicateKeyKeepsLast) {
  Value v;
  // The first "a" is 2^64 - 1, too big for int64, and the later 2 replaces it, leaving two
  // entries.
  ASSERT_TRUE(from_json(R"({"a":18446744073709551615,"b":1,"a":2})", &v));
  EXPECT_EQ(v.size(), 2u);
  EXPECT_EQ(v.get_int("a"), 2);
  EXPECT_TRUE(from_json("18446744073709551615", &v));
  EXPECT_TRUE(v.is_float());
}
