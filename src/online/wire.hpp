// Wire helpers: what the seat, request and leaderboard documents look like on the wire, and
// the number normalisation of payloads. Pure functions over Value, no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "value/value.hpp"

namespace online {

// JSON numbers arrive as floats: every float whose value is whole becomes an integer, in
// lists and maps at any depth. Everything else is left as it is.
value::Value integers(value::Value v);

// A Firestore timestamp ("2026-12-30T12:40:39.158129Z") to Unix seconds: the first 19
// characters as UTC to the second plus the digits after the first "." as a fraction.
// nullopt when the text is not of that form.
std::optional<double> read_time(std::string_view text);

// Firestore typed values as the documents use them.
value::Value string_value(std::string s);
value::Value boolean_value(bool b);
// The string in a field's stringValue; "" when the field is absent or of another type.
std::string field_string(const value::Value& fields, std::string_view name);
// The number in a field's integerValue (a decimal string, or a plain number); 0 otherwise.
std::int64_t field_integer(const value::Value& fields, std::string_view name);

// A seat document read with batchGet, taken apart and checked.
struct SeatRead {
  double seconds = 0;      // the read time, Unix seconds
  std::string stamp;       // updateTime, or "missing" when the document does not exist
  std::string ack, error;  // "" when absent
  value::Value payload;    // the parsed RelayPayload, always a map
};
// nullopt for any other shape: not one element, no readable readTime, a document that is
// not an object, or a payload that is not a JSON object. A missing payload counts as "{}".
std::optional<SeatRead> parse_seat(const value::Value& answer);

// A leaderboard document to its ranking row {"name", "won", "played", "streak", "self"};
// self when the document's full name ends with "/" + uid.
value::Value score(const value::Value& doc, std::string_view uid);

// Percent-encoding of everything but the unreserved characters, for forms and queries.
std::string percent_encode(std::string_view text);

// Lower-case hexadecimal of raw bytes.
std::string hex(std::string_view bytes);

}  // namespace online
