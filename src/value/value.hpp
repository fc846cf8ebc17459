// Value: the dynamic record that everything from outside (files, network, tool input)
// becomes before it is checked and turned into a typed struct.
//
// Kinds: null, bool, 64-bit integer, double, UTF-8 string, ordered array, and map whose
// keys are strings or integers (the key's kind is kept). Maps keep insertion order, so a
// record written field by field reads and prints in that order. Integers and floats are
// distinct kinds: 3 and 3.0 are not equal, and neither is true.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace value {

class Value;

// A map key: an integer or a string.
using Key = std::variant<std::int64_t, std::string>;
using Array = std::vector<Value>;
using Entry = std::pair<Key, Value>;
using Map = std::vector<Entry>;

enum class Kind { Null, Bool, Int, Float, String, Array, Map };

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  template <typename I,
            std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
  Value(I i) : v_(static_cast<std::int64_t>(i)) {}
  Value(double d) : v_(d) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Map m) : v_(std::move(m)) {}

  // An empty map / array (a bare {} would be ambiguous).
  static Value map() { return Value(Map{}); }
  static Value array() { return Value(Array{}); }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_int() const { return kind() == Kind::Int; }
  bool is_float() const { return kind() == Kind::Float; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_map() const { return kind() == Kind::Map; }

  // Unchecked accessors: the caller has tested the kind.
  bool as_bool() const { return std::get<bool>(v_); }
  std::int64_t as_int() const { return std::get<std::int64_t>(v_); }
  double as_float() const { return std::get<double>(v_); }
  const std::string& as_string() const { return std::get<std::string>(v_); }
  const Array& as_array() const { return std::get<Array>(v_); }
  Array& as_array() { return std::get<Array>(v_); }
  const Map& as_map() const { return std::get<Map>(v_); }
  Map& as_map() { return std::get<Map>(v_); }

  // Map lookup; nullptr when this is not a map or the key is absent.
  const Value* find(std::string_view key) const;
  const Value* find(std::int64_t key) const;
  Value* find(std::string_view key);
  Value* find(std::int64_t key);
  bool has(std::string_view key) const { return find(key) != nullptr; }

  // Map insert-or-assign, keeping the position of an existing key. A null value turns into
  // an empty map first. Returns *this so records can be built in one expression.
  Value& set(std::string_view key, Value v);
  Value& set(std::int64_t key, Value v);
  // Array append; a null value turns into an empty array first.
  Value& push(Value v);

  // Checked reads of a map field: nullopt when absent or of another kind.
  std::optional<std::int64_t> get_int(std::string_view key) const;
  std::optional<bool> get_bool(std::string_view key) const;
  std::optional<double> get_float(std::string_view key) const;
  const std::string* get_string(std::string_view key) const;
  const Array* get_array(std::string_view key) const;

  // Number of array elements or map entries; 0 for scalars.
  std::size_t size() const;

  friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, Array, Map> v_;
};

// Builds a string-keyed map from {"key", value} pairs in the given order.
Value record(std::initializer_list<std::pair<std::string_view, Value>> fields);

// Builds an array of integers.
Value ints(const std::vector<int>& xs);

}  // namespace value
