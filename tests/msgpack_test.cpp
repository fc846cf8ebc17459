/*
 * Checks the MessagePack encoder and decoder against each other and the decoder against
 * hand-written bytes. Most tests build a Value, encode it with to_msgpack, decode it with
 * from_msgpack and compare, while the refusal tests feed raw bytes and expect false, an error text
 * and an untouched output. Depth and byte limits travel in a MsgpackLimits argument and are tried
 * on both sides of their edge. The tests share no state, only the small builders at the top.
 */
#include "value/msgpack.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "value/value.hpp"

using value::from_msgpack;
using value::to_msgpack;
using value::Value;

namespace {

// Uses EXPECT, so a failed decode is reported with its error text and the caller still gets a
// default Value to compare.
Value round_trip(const Value& v) {
  Value back;
  std::string error;
  EXPECT_TRUE(from_msgpack(to_msgpack(v), &back, &error)) << error;
  return back;
}

// Takes ints so that bytes above 127 can be listed without narrowing errors, and appends them one
// by one so that zero bytes stay part of the string.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

// The depth counts the innermost empty array: 1 gives [], 3 gives [[[]]], because the loop wraps
// depth - 1 times.
Value nested_arrays(int depth) {
  Value v = Value::array();
  for (int i = 1; i < depth; ++i) v = Value(value::Array{v});
  return v;
}

}  // namespace

TEST(Msgpack, ScalarsRoundTripWithTheirKinds) {
  const std::int64_t i64min = std::numeric_limits<std::int64_t>::min();
  const std::int64_t i64max = std::numeric_limits<std::int64_t>::max();
  // Each width boundary of the integer encodings, both signs.
  const Value cases[] = {
      Value(),
      Value(true),
      Value(false),
      Value(0),
      Value(127),
      Value(128),
      Value(255),
      Value(256),
      Value(-32),
      Value(-33),
      Value(-128),
      Value(-129),
      Value(65535),
      Value(65536),
      Value(4294967295LL),
      Value(4294967296LL),
      Value(-2147483648LL),
      Value(-2147483649LL),
      Value(i64min),
      Value(i64max),
      Value(0.0),
      Value(-0.0),
      Value(3.0),
      Value(1e300),
      Value(5e-324),
      Value(std::numeric_limits<double>::infinity()),
      Value(""),
      Value("שלום עולם"),
      Value(std::string(70000, 'x')),
  };
  for (const Value& v : cases) {
    Value back = round_trip(v);
    EXPECT_EQ(back, v) << value::to_msgpack(v).size();
    // The kind is compared as well as the value, so an integer that came back as a float could not
    // pass on numeric equality alone.
    EXPECT_EQ(back.kind(), v.kind());
  }
  // -0.0 == 0.0 as doubles; the sign bit must survive too.
  EXPECT_TRUE(std::signbit(round_trip(Value(-0.0)).as_float()));
  // NaN is unequal to itself, so it cannot stand in the table above, where cases are compared with
  // EXPECT_EQ.
  EXPECT_TRUE(std::isnan(round_trip(Value(std::nan(""))).as_float()));
}

TEST(Msgpack, BooleansIntegersAndFloatsStayDistinct) {
  Value v(value::Array{true, 1, 1.0, 0, false, 0.0});
  Value back = round_trip(v);
  ASSERT_EQ(back, v);
  EXPECT_TRUE(back.as_array()[0].is_bool());
  EXPECT_TRUE(back.as_array()[1].is_int());
  EXPECT_TRUE(back.as_array()[2].is_float());
}

TEST(Msgpack, ContainersKeepOrderAndKeyKinds) {
  Value bids;
  // Key 2 goes in before key 0, so a decoder or encoder that sorted integer keys would be caught
  // by the order checks below.
  bids.set(std::int64_t{2}, value::ints({8, 9})).set(std::int64_t{0}, Value::array());
  Value v = value::record({
      {"z", 1},
      {"a", value::Array{Value(), "mixed", 2.5, false, Value::map()}},
      {"bids", bids},
      {"ילד", "Hebrew key"},
  });
  v.set(std::int64_t{-7}, "negative integer key").set("2", "string key that looks like 2");
  Value back = round_trip(v);
  ASSERT_EQ(back, v);
  // Positions follow insertion: z, a, bids and the Hebrew key take 0 to 3, then -7 is 4 and the
  // string "2" is 5, still a string and not the integer 2.
  const value::Map& m = back.as_map();
  EXPECT_EQ(std::get<std::string>(m[0].first), "z");
  EXPECT_EQ(std::get<std::int64_t>(m[4].first), -7);
  EXPECT_EQ(std::get<std::string>(m[5].first), "2");
  const value::Map& b = back.find("bids")->as_map();
  EXPECT_EQ(std::get<std::int64_t>(b[0].first), 2);
  EXPECT_EQ(std::get<std::int64_t>(b[1].first), 0);

  // A map large enough to switch the repeated-key check to its set.
  Value big = Value::map();
  // 7 and 300 share no factor, so i * 7 % 300 visits each key from 0 to 299 once, out of order: 42
  // gives 294 and 43 gives 1.
  for (int i = 0; i < 300; ++i) big.set(std::int64_t{i * 7 % 300}, i);
  EXPECT_EQ(round_trip(big), big);
  Value long_list = Value::array();
  // 70000 elements are more than a 16-bit count can hold, so the 32-bit array header is used.
  for (int i = 0; i < 70000; ++i) long_list.push(i);
  EXPECT_EQ(round_trip(long_list), long_list);
}

TEST(Msgpack, DepthLimitIsExact) {
  value::MsgpackLimits limits;
  Value out;
  EXPECT_TRUE(from_msgpack(to_msgpack(nested_arrays(64)), &out, nullptr, limits));
  EXPECT_EQ(out, nested_arrays(64));
  std::string error;
  EXPECT_FALSE(from_msgpack(to_msgpack(nested_arrays(65)), &out, &error, limits));
  EXPECT_EQ(error, "nested too deeply");
  // Far deeper than any stack would allow if it recursed per byte.
  std::string deep(200000, static_cast<char>(0x91));
  deep.push_back(static_cast<char>(0xc0));
  EXPECT_FALSE(from_msgpack(deep, &out));
}

TEST(Msgpack, RejectsWhatIsNotOneOfOurValues) {
  // Each row breaks one rule. In the broken continuation row, 0x90 & 0x7f is 0x10, which lacks the
  // leading bits 10 that a UTF-8 continuation byte must have.
  struct Case {
    std::string in;
    const char* why;
  } cases[] = {
      {"", "empty input"},
      {bytes({0xc1}), "reserved byte"},
      {bytes({0xc4, 0x01, 0x00}), "binary"},
      {bytes({0xd4, 0x01, 0x00}), "fixext"},
      {bytes({0xc7, 0x01, 0x05, 0x00}), "ext8"},
      {bytes({0xca, 0, 0, 0, 0}), "float32"},
      {bytes({0xcf, 0x80, 0, 0, 0, 0, 0, 0, 0}), "uint64 above int64 range"},
      {bytes({0xcf, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}), "uint64 max"},
      {bytes({0xa2, 0xc0, 0x80}), "overlong UTF-8"},
      {bytes({0xa3, 0xed, 0xa0, 0x80}), "UTF-16 surrogate in UTF-8"},
      {bytes({0xa4, 0xf4, 0x90, 0x80, 0x80}), "above U+10FFFF"},
      {bytes({0xa1, 0xff}), "invalid UTF-8 byte"},
      {bytes({0xa2, 0xd7, 0x90 & 0x7f}), "broken continuation"},
      {bytes({0xa2, 0xd7}), "string shorter than its length"},
      {bytes({0x81, 0xa1, 0xd7, 0x01}), "invalid UTF-8 in a key"},
      {bytes({0x81, 0x90, 0x01}), "array as a map key"},
      {bytes({0x81, 0x80, 0x01}), "map as a map key"},
      {bytes({0x81, 0xc0, 0x01}), "nil as a map key"},
      {bytes({0x81, 0xc3, 0x01}), "bool as a map key"},
      {bytes({0x81, 0xcb, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}), "float as a map key"},
      {bytes({0x82, 0xa1, 'a', 0x01, 0xa1, 'a', 0x02}), "repeated string key"},
      {bytes({0x82, 0x05, 0x01, 0x05, 0x02}), "repeated integer key"},
      {bytes({0x92, 0x01}), "array missing an element"},
      {bytes({0x81, 0x01}), "map missing a value"},
      {bytes({0x01, 0x02}), "trailing bytes"},
      {bytes({0x90, 0x90}), "two values"},
      // Headers that claim four billion entries or bytes, backed by nothing.
      {bytes({0xdd, 0xff, 0xff, 0xff, 0xff, 0x01}), "huge array"},
      {bytes({0xdf, 0xff, 0xff, 0xff, 0xff, 0x01, 0x01}), "huge map"},
      {bytes({0xdb, 0xff, 0xff, 0xff, 0xff, 'a'}), "huge string"},
  };
  for (const Case& c : cases) {
    // The output starts with a known value, which shows that a refused input leaves it alone even
    // when part of it was already parsed.
    Value out("unchanged");
    std::string error;
    EXPECT_FALSE(from_msgpack(c.in, &out, &error)) << c.why;
    EXPECT_FALSE(error.empty()) << c.why;
    EXPECT_EQ(out, Value("unchanged")) << c.why;
  }
  // Valid UTF-8 at the edges of each sequence length is accepted.
  Value out;
  EXPECT_TRUE(from_msgpack(bytes({0xa4, 0xf4, 0x8f, 0xbf, 0xbf}), &out));  // U+10FFFF
  EXPECT_TRUE(from_msgpack(bytes({0xa3, 0xef, 0xbf, 0xbf}), &out));        // U+FFFF
  EXPECT_TRUE(from_msgpack(bytes({0xa2, 0xc2, 0x80}), &out));              // U+0080
}

TEST(Msgpack, ByteLimitIsCheckedBeforeParsing) {
  value::MsgpackLimits limits;
  // A short string costs one header byte, so nine characters make exactly 10 bytes and pass, while
  // ten make 11 and are refused.
  limits.max_bytes = 10;
  Value out;
  std::string error;
  EXPECT_TRUE(from_msgpack(to_msgpack(Value("123456789")), &out, &error, limits));
  EXPECT_FALSE(from_msgpack(to_msgpack(Value("1234567890")), &out, &error, limits));
  EXPECT_EQ(error, "input too large");
}

TEST(Msgpack, EveryStrictPrefixOfAnEncodingFails) {
  Value v = value::record({
      {"id", "m-שלום"},
      {"seed", 4294967295LL},
      {"f", 0.25},
      {"players", value::Array{value::record({{"hand", value::ints({1, 2, 51})}}), Value()}},
      {"t", true},
  });
  const std::string encoded = to_msgpack(v);
  // n stops one short of the full size, and n = 0 covers the empty input. The nested map, array,
  // float and multi-byte text place cuts inside headers, lengths and payloads alike.
  for (std::size_t n = 0; n < encoded.size(); ++n) {
    Value out;
    EXPECT_FALSE(from_msgpack(std::string_view(encoded).substr(0, n), &out)) << n;
  }
}
