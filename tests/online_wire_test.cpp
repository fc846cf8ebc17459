// Wire helpers: number normalisation, read times, typed fields and seat documents.
#include <gtest/gtest.h>

#include "online/wire.hpp"
#include "value/json.hpp"

namespace {

using value::Value;

Value json(const std::string& text) {
  Value v;
  EXPECT_TRUE(value::from_json(text, &v)) << text;
  return v;
}

TEST(OnlineWire, IntegersTurnsWholeFloatsIntoIntegersAtAnyDepth) {
  const Value in = json(R"([1.0, 2.5, {"a": 3.0, "b": "4", "c": true, "d": [-0.0, 1e300]}])");
  const Value out = online::integers(in);
  EXPECT_EQ(value::to_json(out), R"([1,2.5,{"a":3,"b":"4","c":true,"d":[0,1e+300]}])");
  EXPECT_TRUE(out.as_array()[2].find("d")->as_array()[1].is_float());  // too big for int64
}

TEST(OnlineWire, ReadTime) {
  const double base = 1798632000;  // 2026-12-30T12:00:00Z
  struct Case {
    const char* text;
    double seconds;
  } good[] = {{"2026-12-30T12:00:00Z", base},
              {"2026-12-30T12:00:00.5Z", base + 0.5},
              {"2026-12-30T12:00:00.000001Z", base + 0.000001},
              {"1970-01-01T00:00:00Z", 0},
              {"2024-02-29T23:59:59.25Z", 1709251199.25}};
  for (const Case& k : good) {
    SCOPED_TRACE(k.text);
    ASSERT_TRUE(online::read_time(k.text));
    EXPECT_NEAR(*online::read_time(k.text), k.seconds, 1e-6);
  }
  for (const char* bad :
       {"", "2026-12-30", "2026-12-30 12:00:00Z", "2026-13-30T12:00:00Z",
        "2026-12-30T12:00:00+02:00", "2026-12-30T12:00:00.5xZ", "2026-12-30T12:00:0aZ"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(online::read_time(bad));
  }
}

TEST(OnlineWire, TypedFields) {
  const Value f =
      json(R"({"s":{"stringValue":"x"},"i":{"integerValue":"-42"},"n":{"integerValue":7},
                          "bad":{"integerValue":"4x"},"wrong":{"booleanValue":true}})");
  EXPECT_EQ(online::field_string(f, "s"), "x");
  EXPECT_EQ(online::field_string(f, "wrong"), "");
  EXPECT_EQ(online::field_string(f, "absent"), "");
  EXPECT_EQ(online::field_integer(f, "i"), -42);
  EXPECT_EQ(online::field_integer(f, "n"), 7);
  EXPECT_EQ(online::field_integer(f, "bad"), 0);
  EXPECT_EQ(online::field_integer(f, "s"), 0);
}

TEST(OnlineWire, SeatDocument) {
  const auto found = online::parse_seat(json(
      R"([{"found":{"name":"n","fields":{"ack":{"stringValue":"t"},"error":{"stringValue":"late"},
          "payload":{"stringValue":"{\"code\":\"123456\"}"}},"updateTime":"2026-12-30T12:00:00.1Z"},
          "readTime":"2026-12-30T12:00:01Z"}])"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->stamp, "2026-12-30T12:00:00.1Z");
  EXPECT_EQ(found->ack, "t");
  EXPECT_EQ(found->error, "late");
  EXPECT_EQ(value::to_json(found->payload), R"({"code":"123456"})");
  const auto missing =
      online::parse_seat(json(R"([{"missing":"n","readTime":"2026-12-30T12:00:01Z"}])"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->stamp, "missing");
  EXPECT_EQ(missing->payload, Value::map());
  for (
      const char* bad :
      {R"({})", R"([])", R"([{"readTime":"2026-12-30T12:00:01Z"}])",
       R"([{"found":[],"readTime":"2026-12-30T12:00:01Z"}])",
       R"([{"found":{"fields":{"payload":{"integerValue":"1"}}},"readTime":"2026-12-30T12:00:01Z"}])",
       R"([{"found":{"fields":{"payload":{"stringValue":"null"}}},"readTime":"2026-12-30T12:00:01Z"}])"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(online::parse_seat(json(bad)));
  }
}

TEST(OnlineWire, PercentEncoding) {
  EXPECT_EQ(online::percent_encode("aZ09-._~"), "aZ09-._~");
  EXPECT_EQ(online::percent_encode("a+b/c=&%"), "a%2Bb%2Fc%3D%26%25");
}

}  // namespace
