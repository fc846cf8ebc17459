#include "value/json.hpp"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <unordered_map>

namespace value {

namespace {

void write_string(std::string& out, std::string_view s) {
  // nlohmann's serializer escapes exactly as JSON requires and validates UTF-8.
  out +=
      nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void write_float(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  // Shortest text that reads back to the same double, always marked as a float.
  out += nlohmann::json(d).dump();
}

void write(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Kind::Null:
      out += "null";
      break;
    case Kind::Bool:
      out += v.as_bool() ? "true" : "false";
      break;
    case Kind::Int:
      out += std::to_string(v.as_int());
      break;
    case Kind::Float:
      write_float(out, v.as_float());
      break;
    case Kind::String:
      write_string(out, v.as_string());
      break;
    case Kind::Array: {
      out += '[';
      bool first = true;
      for (const auto& e : v.as_array()) {
        if (!first) out += ',';
        first = false;
        write(out, e);
      }
      out += ']';
      break;
    }
    case Kind::Map: {
      out += '{';
      bool first = true;
      for (const auto& [k, e] : v.as_map()) {
        if (!first) out += ',';
        first = false;
        if (const auto* i = std::get_if<std::int64_t>(&k)) {
          out += '"';
          out += std::to_string(*i);
          out += '"';
        } else {
          write_string(out, std::get<std::string>(k));
        }
        out += ':';
        write(out, e);
      }
      out += '}';
      break;
    }
  }
}

// Builds a Value straight from the parser's events, so nesting depth is bounded before
// anything recursive runs.
struct Builder : nlohmann::json_sax<nlohmann::json> {
  explicit Builder(const JsonLimits& limits) : limits(limits) {}
  const JsonLimits& limits;
  std::vector<Value> stack;  // open containers
  struct Pending {
    std::string key;
    std::size_t at = SIZE_MAX;  // the entry a repeated key replaces; SIZE_MAX for a new one
  };
  std::vector<Pending> keys;  // pending key per open map
  // Where each key of an open map stands, kept once the map is large enough for a linear
  // search to cost more (an object of many keys would otherwise take quadratic time).
  std::vector<std::unordered_map<std::string, std::size_t>> index;
  std::size_t values = 0;
  Value result;
  bool have_result = false;
  std::string error;

  bool add(Value v) {
    if (++values > limits.max_values) {
      error = "more than " + std::to_string(limits.max_values) + " values";
      return false;
    }
    if (stack.empty()) {
      result = std::move(v);
      have_result = true;
      return true;
    }
    Value& top = stack.back();
    if (top.is_array()) {
      top.as_array().push_back(std::move(v));
    } else if (keys.back().at != SIZE_MAX) {
      top.as_map()[keys.back().at].second = std::move(v);
    } else {
      top.as_map().emplace_back(Key(std::move(keys.back().key)), std::move(v));
    }
    return true;
  }
  bool open(Value container) {
    if (static_cast<int>(stack.size()) >= limits.max_depth) {
      error = "nesting deeper than " + std::to_string(limits.max_depth);
      return false;
    }
    stack.push_back(std::move(container));
    keys.emplace_back();
    index.emplace_back();
    return true;
  }
  bool close() {
    Value v = std::move(stack.back());
    stack.pop_back();
    keys.pop_back();
    index.pop_back();
    return add(std::move(v));
  }

  bool null() override { return add(Value()); }
  bool boolean(bool b) override { return add(Value(b)); }
  bool number_integer(number_integer_t i) override { return add(Value(std::int64_t(i))); }
  bool number_unsigned(number_unsigned_t u) override {
    if (u <= static_cast<number_unsigned_t>(INT64_MAX)) return add(Value(std::int64_t(u)));
    return add(Value(static_cast<double>(u)));
  }
  bool number_float(number_float_t f, const string_t&) override { return add(Value(f)); }
  bool string(string_t& s) override { return add(Value(std::move(s))); }
  bool binary(binary_t&) override {
    error = "binary data";
    return false;
  }
  bool start_object(std::size_t) override { return open(Value::map()); }
  bool key(string_t& k) override {
    // A repeated key keeps its last value, in the place of its first appearance.
    const Map& m = stack.back().as_map();
    auto& where = index.back();
    constexpr std::size_t kLinear = 16;
    std::size_t at = SIZE_MAX;
    if (m.size() < kLinear) {
      for (std::size_t i = 0; i < m.size() && at == SIZE_MAX; ++i)
        if (std::get<std::string>(m[i].first) == k) at = i;
    } else {
      if (where.empty())
        for (std::size_t i = 0; i < m.size(); ++i)
          where.emplace(std::get<std::string>(m[i].first), i);
      auto [it, fresh] = where.emplace(k, m.size());
      if (!fresh) at = it->second;
    }
    keys.back() = Pending{std::move(k), at};
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Value::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t pos, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    error = "invalid JSON at byte " + std::to_string(pos) + ": " + ex.what();
    return false;
  }
};

}  // namespace

std::string to_json(const Value& v) {
  std::string out;
  write(out, v);
  return out;
}

bool from_json(std::string_view text, Value* out, std::string* error, const JsonLimits& limits) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (text.size() > limits.max_bytes) return fail("document larger than the limit");
  Builder b(limits);
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text.begin(), text.end(), &b);
  } catch (const std::exception& ex) {
    return fail(std::string("invalid JSON: ") + ex.what());
  }
  if (!ok || !b.have_result) return fail(b.error.empty() ? "invalid JSON" : b.error);
  *out = std::move(b.result);
  return true;
}

}  // namespace value
