/*
 * Converts between Firestore's JSON documents and plain values. Documents wrap each field in a map
 * naming its type, which field() unwraps for the readers built on it; parse_seat() and score() use
 * those to take whole documents apart. Missing or mistyped fields mostly fall back to defaults,
 * while a malformed seat answer as a whole yields nullopt.
 */
#include "online/wire.hpp"

#include <cmath>
#include <limits>

#include "value/json.hpp"

namespace online {

using value::Value;

namespace {

// Works in place and recursively on values, leaving map keys alone: 3.0 becomes 3 and 2.5 stays.
// The range test comes before the cast because converting a double outside the int64 range is
// undefined.
void normalise(Value& v) {
  if (v.is_array()) {
    for (Value& e : v.as_array()) normalise(e);
  } else if (v.is_map()) {
    for (auto& e : v.as_map()) normalise(e.second);
  } else if (v.is_float()) {
    const double d = v.as_float();
    // Only values an int64 can hold exactly; a huge whole float stays a float.
    if (std::isfinite(d) && d == std::floor(d) && d >= -9.2e18 && d <= 9.2e18)
      v = Value(static_cast<std::int64_t>(d));
  }
}

// Reads exactly count digits and writes *out only on success. Running past the end of the text
// counts as failure.
bool digits(std::string_view s, std::size_t from, std::size_t count, int* out) {
  int n = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    n = n * 10 + (s[i] - '0');
  }
  *out = n;
  return true;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t days_from_civil(int y, int m, int d) {
  // Years are counted from March, which puts the leap day last. For 1970-01-01, y becomes 1969,
  // era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

// For {"won": {"integerValue": "7"}}, name "won" and type "integerValue" lead to "7". Null when
// either level is absent.
const Value* field(const Value& fields, std::string_view name, std::string_view type) {
  const Value* f = fields.find(name);
  return f ? f->find(type) : nullptr;
}

}  // namespace

Value integers(Value v) {
  normalise(v);
  return v;
}

// "1970-01-02T00:00:01.25Z" gives 86401.25. The final Z is optional, but any other zone suffix is
// refused.
std::optional<double> read_time(std::string_view text) {
  if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  int y, mo, d, h, mi, s;
  if (text.size() < 19 || !digits(text, 0, 4, &y) || text[4] != '-' || !digits(text, 5, 2, &mo) ||
      text[7] != '-' || !digits(text, 8, 2, &d) || text[10] != 'T' || !digits(text, 11, 2, &h) ||
      text[13] != ':' || !digits(text, 14, 2, &mi) || text[16] != ':' || !digits(text, 17, 2, &s)) {
    return std::nullopt;
  }
  // Second 60, a leap second, is accepted and counts as the first second of the next minute.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return std::nullopt;
  double fraction = 0;
  const std::size_t dot = text.find('.');
  if (dot != std::string_view::npos) {
    double scale = 0.1;
    for (std::size_t i = dot + 1; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      fraction += (text[i] - '0') * scale;
      scale *= 0.1;
    }
  } else if (text.size() != 19) {
    return std::nullopt;
  }
  // The fraction must follow the seconds directly: "12:40:39+02.5" after a date passes the digit
  // loop but is refused here.
  if (dot != std::string_view::npos && dot != 19) return std::nullopt;
  const std::int64_t day = days_from_civil(y, mo, d);
  return static_cast<double>(day * 86400 + h * 3600 + mi * 60 + s) + fraction;
}

Value string_value(std::string s) { return value::record({{"stringValue", Value(std::move(s))}}); }

Value boolean_value(bool b) { return value::record({{"booleanValue", Value(b)}}); }

std::string field_string(const Value& fields, std::string_view name) {
  const Value* v = field(fields, name, "stringValue");
  return v && v->is_string() ? v->as_string() : std::string();
}

std::int64_t field_integer(const Value& fields, std::string_view name) {
  const Value* v = field(fields, name, "integerValue");
  if (!v) return 0;
  if (v->is_int()) return v->as_int();
  if (!v->is_string()) return 0;
  const std::string& s = v->as_string();
  std::size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;
  // At most 18 digits, so n cannot overflow an int64. This also rejects "" and "-", which keeps
  // the s[0] below valid. "-42" gives -42, "+5" gives 0.
  if (i == s.size() || s.size() - i > 18) return 0;
  std::int64_t n = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    n = n * 10 + (s[i] - '0');
  }
  return s[0] == '-' ? -n : n;
}

std::optional<SeatRead> parse_seat(const Value& answer) {
  if (!answer.is_array() || answer.size() != 1) return std::nullopt;
  const Value& item = answer.as_array()[0];
  const std::string* time = item.get_string("readTime");
  if (!time) return std::nullopt;
  SeatRead read;
  const std::optional<double> seconds = read_time(*time);
  if (!seconds) return std::nullopt;
  read.seconds = *seconds;
  const Value* found = item.find("found");
  // The answer must say either "found" or "missing"; a missing document goes on as an empty one,
  // with stamp "missing".
  if (!found && !item.has("missing")) return std::nullopt;
  const Value empty = Value::map();
  const Value& doc = found ? *found : empty;
  if (!doc.is_map()) return std::nullopt;
  const std::string* update = doc.get_string("updateTime");
  read.stamp = update ? *update : "missing";
  const Value* fields = doc.find("fields");
  const Value& f = fields && fields->is_map() ? *fields : empty;
  read.ack = field_string(f, "ack");
  read.error = field_string(f, "error");
  // Only an absent payload gets this default. One that is present but not a string rejects the
  // whole answer.
  std::string text = "{}";
  if (const Value* p = f.find("payload")) {
    const Value* s = p->find("stringValue");
    if (!s || !s->is_string()) return std::nullopt;
    text = s->as_string();
  }
  value::JsonLimits limits;
  limits.max_bytes = 512 * 1024;
  if (!value::from_json(text, &read.payload, nullptr, limits) || !read.payload.is_map())
    return std::nullopt;
  return read;
}

// Absent fields give "" or 0, so the row always has all its keys.
Value score(const Value& doc, std::string_view uid) {
  const Value* fields = doc.find("fields");
  const Value empty = Value::map();
  const Value& f = fields ? *fields : empty;
  const std::string* name = doc.get_string("name");
  // The slash forces a match on the whole last path segment: uid "abc" matches ".../abc" but not
  // ".../xabc". An empty uid matches nothing.
  const std::string tail = "/" + std::string(uid);
  const bool self = name && !uid.empty() && name->size() >= tail.size() &&
                    name->compare(name->size() - tail.size(), tail.size(), tail) == 0;
  return value::record({{"name", Value(field_string(f, "name"))},
                        {"won", Value(field_integer(f, "won"))},
                        {"played", Value(field_integer(f, "played"))},
                        {"streak", Value(field_integer(f, "streak"))},
                        {"self", Value(self)}});
}

// Works byte by byte, so a space becomes %20 and a two-byte UTF-8 character becomes two escapes.
// The unsigned char keeps the table index within 0 to 15 for bytes above 127.
std::string percent_encode(std::string_view text) {
  static const char* HEX = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
  return out;
}

// Each byte gives two digits, high half first, so 10 becomes "0a".
std::string hex(std::string_view bytes) {
  static const char* HEX = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += HEX[c >> 4];
    out += HEX[c & 15];
  }
  return out;
}

}  // namespace online
