// The outside bytes of the service taken apart and put together: JSON bodies, Firestore
// typed values and document names, RFC 3339 times, forms, and the small crypto helpers.
//
// Nothing here throws to its caller: every decoder returns false and says why.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace server {

using json = nlohmann::json;

// Bodies above this are refused with 413 before they are read.
inline constexpr std::size_t MAX_BODY = 64 * 1024;
// Nesting of JSON bodies and of typed values (Firestore allows 20 levels of maps/arrays).
inline constexpr int MAX_JSON_DEPTH = 48;
inline constexpr int MAX_VALUE_DEPTH = 20;

// ---- JSON -----------------------------------------------------------------------------------

// Parses one JSON document; false on bad syntax, invalid UTF-8 or nesting deeper than
// MAX_JSON_DEPTH.
bool parse_json(std::string_view text, json* out, std::string* why = nullptr);
// Compact text; invalid UTF-8 in strings (which our decoders never let in) is replaced.
std::string dump(const json& j);

// ---- Times ------------------------------------------------------------------------------

// Microseconds since the Unix epoch from the system clock.
std::int64_t now_us();
// "2026-12-30T12:40:39.158129Z": always UTC, always six fractional digits, so that equal
// precision makes text order the time order.
std::string format_time(std::int64_t us);
// RFC 3339 with any number of fractional digits (cut to microseconds) and a "Z" or a numeric
// offset; years 0001 to 9999.
bool parse_time(std::string_view text, std::int64_t* us);

// ---- Firestore typed values --------------------------------------------------------------

// Checks a typed value as a client writes it and gives it in stored form: integers as
// decimal strings, timestamps in format_time's form, "NULL_VALUE" as null, doubles as numbers
// (or the strings "NaN", "Infinity", "-Infinity"), empty arrays and maps as {}.
bool decode_value(const json& in, json* out, std::string* why, int depth = 0);
// A `fields` map: names are non-empty, at most 1500 bytes, and not of the reserved __x__ form.
bool decode_fields(const json& in, json* out, std::string* why, int depth = 0);
// Firestore's order of stored values: null < booleans < numbers < timestamps < strings <
// bytes < references < geo points < arrays < maps; numbers compare across int and double.
int compare_values(const json& a, const json& b);

// ---- Document names ---------------------------------------------------------------------

// "projects/P/databases/(default)/documents"
std::string database_root(std::string_view project);

struct DocName {
  std::string collection;
  std::string id;
};
// A segment of a document path: non-empty, at most 1500 bytes, no "/", not "." or "..",
// not of the reserved __x__ form, valid UTF-8 without control characters.
bool valid_segment(std::string_view s);
// "<root>/<collection>/<id>" for our project only (documents live in top-level collections).
bool parse_doc_name(std::string_view name, std::string_view project, DocName* out,
                    std::string* why);
std::string doc_name(std::string_view project, const DocName& d);

// ---- Forms and encodings ----------------------------------------------------------------

// application/x-www-form-urlencoded ("+" is a space, %XX escapes); empty pairs are skipped,
// so a body that starts with "&" parses; the first value of a repeated key wins. False on a
// broken escape.
bool parse_form(std::string_view text, std::map<std::string, std::string>* out);
std::string percent_encode(std::string_view s);

std::string base64url(std::string_view bytes);
bool base64url_decode(std::string_view text, std::string* out);
bool base64_decode(std::string_view text, std::string* out);  // standard alphabet, padded
std::string hex(std::string_view bytes);
std::string sha256(std::string_view bytes);
std::string hmac_sha256(std::string_view key, std::string_view bytes);
// Cryptographically secure random bytes; empty when the source fails.
std::string random_bytes(std::size_t n);
// Constant-time comparison of secrets.
bool same_secret(std::string_view a, std::string_view b);

// Valid UTF-8 (no overlongs, no surrogates).
bool valid_utf8(std::string_view s);

}  // namespace server

namespace server {

// One answer: an HTTP status and its JSON body.
struct Reply {
  int status = 200;
  json body = json::object();
};

// Identity Toolkit / Secure Token error body. 400s carry no `status` member, as Google's.
Reply auth_error(int code, const std::string& message);
// Firestore error body {"error": {code, message, status}}; `stream` wraps it in an array, as
// batchGet and runQuery answer.
Reply store_error(int code, const std::string& message, bool stream = false,
                  const std::string& status = "");
// The canonical status name of an HTTP code (400 -> INVALID_ARGUMENT, ...).
std::string status_name(int code);

}  // namespace server
