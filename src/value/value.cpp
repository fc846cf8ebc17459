/*
 * Map reads and writes all go through the const find overloads, a linear scan over the entries.
 * The setters search before appending, which keeps keys unique, so building a map of n keys costs
 * about n * n / 2 comparisons. The typed getters check the kind after the lookup and convert
 * nothing.
 */
#include "value/value.hpp"

namespace value {

const Value* Value::find(std::string_view key) const {
  if (!is_map()) return nullptr;
  // The key's kind must match too: find("1") passes over an entry keyed by the integer 1.
  for (const auto& e : as_map())
    if (const auto* k = std::get_if<std::string>(&e.first); k && *k == key) return &e.second;
  return nullptr;
}

const Value* Value::find(std::int64_t key) const {
  if (!is_map()) return nullptr;
  for (const auto& e : as_map())
    if (const auto* k = std::get_if<std::int64_t>(&e.first); k && *k == key) return &e.second;
  return nullptr;
}

Value* Value::find(std::string_view key) {
  return const_cast<Value*>(static_cast<const Value*>(this)->find(key));
}

Value* Value::find(std::int64_t key) {
  return const_cast<Value*>(static_cast<const Value*>(this)->find(key));
}

Value& Value::set(std::string_view key, Value v) {
  if (is_null()) v_ = Map{};
  if (Value* existing = find(key)) {
    *existing = std::move(v);
  } else {
    // On a non-null value that is not a map, find gives nullptr and as_map throws
    // std::bad_variant_access. Appending may reallocate, which invalidates pointers from earlier
    // find calls.
    as_map().emplace_back(Key(std::string(key)), std::move(v));
  }
  return *this;
}

Value& Value::set(std::int64_t key, Value v) {
  if (is_null()) v_ = Map{};
  if (Value* existing = find(key)) {
    *existing = std::move(v);
  } else {
    as_map().emplace_back(Key(key), std::move(v));
  }
  return *this;
}

Value& Value::push(Value v) {
  if (is_null()) v_ = Array{};
  as_array().push_back(std::move(v));
  return *this;
}

std::optional<std::int64_t> Value::get_int(std::string_view key) const {
  const Value* v = find(key);
  if (!v || !v->is_int()) return std::nullopt;
  return v->as_int();
}

std::optional<bool> Value::get_bool(std::string_view key) const {
  const Value* v = find(key);
  if (!v || !v->is_bool()) return std::nullopt;
  return v->as_bool();
}

std::optional<double> Value::get_float(std::string_view key) const {
  const Value* v = find(key);
  // A stored integer 3 yields nullopt here, not 3.0.
  if (!v || !v->is_float()) return std::nullopt;
  return v->as_float();
}

const std::string* Value::get_string(std::string_view key) const {
  const Value* v = find(key);
  // The pointer refers into this map, so changing the map can invalidate it.
  return v && v->is_string() ? &v->as_string() : nullptr;
}

const Array* Value::get_array(std::string_view key) const {
  const Value* v = find(key);
  return v && v->is_array() ? &v->as_array() : nullptr;
}

std::size_t Value::size() const {
  if (is_array()) return as_array().size();
  if (is_map()) return as_map().size();
  return 0;
}

Value record(std::initializer_list<std::pair<std::string_view, Value>> fields) {
  Value r = Value::map();
  // A repeated key keeps its first position and takes the last value.
  for (const auto& [k, v] : fields) r.set(k, v);
  return r;
}

Value ints(const std::vector<int>& xs) {
  Array a;
  a.reserve(xs.size());
  for (int x : xs) a.emplace_back(x);
  return Value(std::move(a));
}

}  // namespace value
