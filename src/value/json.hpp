// Exact JSON conversion of Value.
//
// Integers stay integers and floats stay floats (3.0 is written "3.0" and read back as a
// float). An integer-keyed map is written as an object with decimal keys; reading JSON always
// gives string keys, and the typed converters that expect integer keys accept decimal strings.
#pragma once

#include <string>
#include <string_view>

#include "value/value.hpp"

namespace value {

struct JsonLimits {
  std::size_t max_bytes = 16 * 1024 * 1024;
  int max_depth = 64;
  // Every value counts, containers included; each costs far more memory than its text.
  std::size_t max_values = 1 << 18;
};

// Compact JSON. Non-finite floats, which JSON cannot hold, are written as null.
std::string to_json(const Value& v);

// Parses one JSON document. On failure returns false and describes the fault in *error
// (if given); *out is left unchanged. Never throws. Integers that do not fit in 64 bits
// are read as floats.
bool from_json(std::string_view text, Value* out, std::string* error = nullptr,
               const JsonLimits& limits = {});

}  // namespace value
