/*
 * Writes a Value tree as compact JSON and reads JSON text back through nlohmann's SAX interface,
 * with no nlohmann document in between. Writing is one recursive walk that appends to a single
 * string. Reading is driven by parser events: values go through Builder's add, open and close,
 * which keep the unfinished containers on a stack and attach a finished one to its parent. A
 * callback that returns false stops the parse, and from_json then reports the reason Builder
 * recorded.
 */
#include "value/json.hpp"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace value {

namespace {

// Bytes that are not valid UTF-8 come out as U+FFFD because of the replace handler; the default
// handler would throw instead.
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

// Appends v to out and calls itself once per nesting level, so the depth of the tree is the depth
// of the call stack.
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
  explicit Builder(int max_depth) : max_depth(max_depth) {}
  int max_depth;
  std::vector<Value> stack;       // open containers
  std::vector<std::string> keys;  // pending key per open map
  Value result;
  bool have_result = false;
  std::string error;

  // Puts a finished value where it belongs: with no container open it is the whole document,
  // otherwise it goes into the innermost one. In a map it uses up the key that key() left in
  // keys.back().
  bool add(Value v) {
    if (stack.empty()) {
      result = std::move(v);
      have_result = true;
      return true;
    }
    Value& top = stack.back();
    if (top.is_array()) {
      top.as_array().push_back(std::move(v));
    } else {
      top.as_map().emplace_back(Key(std::move(keys.back())), std::move(v));
    }
    return true;
  }
  bool open(Value container) {
    // The check comes before the push, so with max_depth 64 the 64th open container is accepted
    // and the 65th stops the parse.
    if (static_cast<int>(stack.size()) >= max_depth) {
      error = "nesting deeper than " + std::to_string(max_depth);
      return false;
    }
    stack.push_back(std::move(container));
    // Arrays get a slot too, though they never use it, so that keys.back() always belongs to
    // stack.back().
    keys.emplace_back();
    return true;
  }
  bool close() {
    // The container leaves both stacks before add runs, so add sees its parent on top. For [1,[2]]
    // the inner array is popped and then appended to the outer one.
    Value v = std::move(stack.back());
    stack.pop_back();
    keys.pop_back();
    return add(std::move(v));
  }

  bool null() override { return add(Value()); }
  bool boolean(bool b) override { return add(Value(b)); }
  bool number_integer(number_integer_t i) override { return add(Value(std::int64_t(i))); }
  bool number_unsigned(number_unsigned_t u) override {
    // 9223372036854775807 still fits as an integer; one more than that becomes a double and may
    // lose low digits.
    if (u <= static_cast<number_unsigned_t>(INT64_MAX)) return add(Value(std::int64_t(u)));
    return add(Value(static_cast<double>(u)));
  }
  bool number_float(number_float_t f, const string_t&) override { return add(Value(f)); }
  bool string(string_t& s) override { return add(Value(std::move(s))); }
  // JSON text has no binary type, but the SAX interface makes this override mandatory.
  bool binary(binary_t&) override {
    error = "binary data";
    return false;
  }
  bool start_object(std::size_t) override { return open(Value::map()); }
  bool key(string_t& k) override {
    // A repeated key keeps its last value, in the place of its first appearance.
    Map& m = stack.back().as_map();
    for (auto it = m.begin(); it != m.end(); ++it) {
      if (std::get<std::string>(it->first) == k) {
        m.erase(it);
        break;
      }
    }
    keys.back() = std::move(k);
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
  Builder b(limits.max_depth);
  bool ok = false;
  try {
    // sax_parse is strict by default, so anything but whitespace after the document is an error
    // too.
    ok = nlohmann::json::sax_parse(text.begin(), text.end(), &b);
  } catch (const std::exception& ex) {
    return fail(std::string("invalid JSON: ") + ex.what());
  }
  // Builder's own reason, such as the depth limit, wins over the general text.
  if (!ok || !b.have_result) return fail(b.error.empty() ? "invalid JSON" : b.error);
  *out = std::move(b.result);
  return true;
}

}  // namespace value
