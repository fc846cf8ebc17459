// Exact MessagePack conversion of Value, for save files and anything else binary.
//
// Every kind round-trips exactly: null, booleans (never integers), signed 64-bit integers
// (never floats), doubles (always written as float64), UTF-8 strings, arrays in order, and
// maps in insertion order with their string or integer keys kept as they are.
//
// Decoding treats its input as untrusted: sizes, counts and nesting depth are bounded, and
// anything that is not one complete MessagePack value of our kinds fails cleanly (binary,
// extension and float32 values, integers above the signed 64-bit range, invalid UTF-8,
// keys that are not strings or integers, repeated keys, trailing bytes).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "value/value.hpp"

namespace value {

struct MsgpackLimits {
  std::size_t max_bytes = 64 * 1024 * 1024;  // longer input is refused before parsing
  std::size_t max_depth = 64;                // nested arrays and maps
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s);

// The MessagePack bytes of v. Integers take their shortest form.
std::string to_msgpack(const Value& v);

// Decodes exactly one value filling all of bytes. On failure returns false, describes the
// fault in *error (if given) and leaves *out unchanged. Never throws.
bool from_msgpack(std::string_view bytes, Value* out, std::string* error = nullptr,
                  const MsgpackLimits& limits = {});

}  // namespace value
