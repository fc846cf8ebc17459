/*
 * Converts a Value tree to MessagePack bytes and back. Writing walks the tree recursively through
 * msgpack-cxx's packer, except for floats, whose bytes are appended by hand. Reading lets the
 * library's parser call Builder, which keeps one Frame per open container and moves each finished
 * value into its parent. Builder accepts only what Value can hold exactly and ends the parse by
 * returning false with a reason. from_msgpack takes the result only when one complete value used
 * up the whole input.
 */
#include "value/msgpack.hpp"

// Header-only use of msgpack-cxx; the visitor-based parser needs API version 2 or later, and
// nothing here needs Boost.
#ifndef MSGPACK_NO_BOOST
#define MSGPACK_NO_BOOST
#endif
#ifndef MSGPACK_DEFAULT_API_VERSION
#define MSGPACK_DEFAULT_API_VERSION 3
#endif
#include <cstdint>
#include <cstring>
#include <limits>
#include <msgpack.hpp>
#include <set>
#include <utility>
#include <vector>

namespace value {
namespace {

// A packer stream over std::string.
struct StringSink {
  std::string* out;
  void write(const char* data, std::size_t size) { out->append(data, size); }
};

// msgpack-cxx's pack_double writes integral doubles (3.0) as integers, which would turn a
// float into an int on the way back; always write the float64 form.
void pack_float64(std::string& out, double d) {
  // memcpy reads the bit pattern without breaking the aliasing rules that a pointer cast would
  // violate.
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  char buf[9];
  buf[0] = static_cast<char>(0xcb);
  // MessagePack is big-endian, so the top byte goes first whatever the host's order: 3.0 is
  // 0x4008000000000000 and gives cb 40 08 and six zero bytes.
  for (int i = 0; i < 8; ++i) buf[1 + i] = static_cast<char>((bits >> (56 - 8 * i)) & 0xff);
  out.append(buf, sizeof buf);
}

// The packer p must write to the same string as out. Its sink appends at once and holds nothing
// back, so the bytes pack_float64 adds directly fall in the right place between the packer's own.
void pack(msgpack::packer<StringSink>& p, std::string& out, const Value& v) {
  switch (v.kind()) {
    case Kind::Null:
      p.pack_nil();
      break;
    case Kind::Bool:
      if (v.as_bool()) {
        p.pack_true();
      } else {
        p.pack_false();
      }
      break;
    case Kind::Int:
      p.pack_int64(v.as_int());
      break;
    case Kind::Float:
      pack_float64(out, v.as_float());
      break;
    case Kind::String:
      p.pack_str(static_cast<std::uint32_t>(v.as_string().size()));
      p.pack_str_body(v.as_string().data(), static_cast<std::uint32_t>(v.as_string().size()));
      break;
    case Kind::Array:
      p.pack_array(static_cast<std::uint32_t>(v.as_array().size()));
      for (const Value& e : v.as_array()) pack(p, out, e);
      break;
    case Kind::Map:
      p.pack_map(static_cast<std::uint32_t>(v.as_map().size()));
      for (const Entry& e : v.as_map()) {
        if (const auto* i = std::get_if<std::int64_t>(&e.first)) {
          p.pack_int64(*i);
        } else {
          const std::string& s = std::get<std::string>(e.first);
          p.pack_str(static_cast<std::uint32_t>(s.size()));
          p.pack_str_body(s.data(), static_cast<std::uint32_t>(s.size()));
        }
        pack(p, out, e.second);
      }
      break;
  }
}

// Builds a Value tree from the parser's events. Containers are grown element by element as
// their contents actually arrive, so a header claiming four billion entries costs nothing.
class Builder : public msgpack::null_visitor {
 public:
  explicit Builder(std::size_t max_depth) : max_depth_(max_depth) {}

  bool visit_nil() { return add(Value()); }
  bool visit_boolean(bool b) { return add(Value(b)); }
  bool visit_positive_integer(std::uint64_t u) {
    // Casting 2^63 or more to a signed integer would turn it negative, so such a value is refused.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return fail("integer above the signed 64-bit range");
    }
    return add_int(static_cast<std::int64_t>(u));
  }
  bool visit_negative_integer(std::int64_t i) { return add_int(i); }
  // pack writes floats only as float64, so this form is refused rather than widened.
  bool visit_float32(float) { return fail("float32 value"); }
  bool visit_float64(double d) { return add(Value(d)); }
  bool visit_str(const char* data, std::uint32_t size) {
    // The check runs before the string is used, so it covers map keys as well as values.
    if (!valid_utf8(std::string_view(data, size))) return fail("invalid UTF-8 in a string");
    std::string s(data, size);
    if (in_key()) return add_key(Key(std::move(s)));
    return add(Value(std::move(s)));
  }
  bool visit_bin(const char*, std::uint32_t) { return fail("binary value"); }
  bool visit_ext(const char*, std::uint32_t) { return fail("extension value"); }

  bool start_array(std::uint32_t) { return open(Value::array()); }
  bool end_array() { return close(); }
  bool start_map(std::uint32_t) { return open(Value::map()); }
  bool end_map() { return close(); }
  bool start_map_key() {
    // While this is set, strings and integers go to add_key and everything else is refused as a
    // key.
    frames_.back().want_key = true;
    return true;
  }
  bool start_map_value() {
    frames_.back().want_key = false;
    return true;
  }

  void parse_error(std::size_t, std::size_t) {
    // A reason already set by fail() is more exact than this one and is kept.
    if (error_.empty()) error_ = "not MessagePack";
  }
  void insufficient_bytes(std::size_t, std::size_t) {
    if (error_.empty()) error_ = "truncated";
  }

  // A root alone is not enough: the frames must also be empty, or a container is still open.
  bool done() const { return has_root_ && frames_.empty(); }
  Value& root() { return root_; }
  const std::string& error() const { return error_; }

 private:
  struct Frame {
    Value container;
    bool want_key = false;
    // Set between a key's arrival and its value's; add clears it when it stores the pair.
    bool has_key = false;
    Key key;
    std::set<Key> seen;  // keys so far, once the map is large enough for it to matter
  };

  bool in_key() const { return !frames_.empty() && frames_.back().want_key; }

  bool fail(const char* why) {
    error_ = why;
    return false;
  }

  bool add_int(std::int64_t i) {
    if (in_key()) return add_key(Key(i));
    return add(Value(i));
  }

  // Checks the key against the map's earlier ones and parks it in the frame until add receives its
  // value. Unlike the JSON reader, which lets a later key replace an earlier one, a repeat ends
  // the parse.
  bool add_key(Key k) {
    Frame& f = frames_.back();
    const Map& m = f.container.as_map();
    // Linear search is cheaper for the small records that make up most files.
    constexpr std::size_t kLinear = 16;
    if (m.size() < kLinear) {
      for (const Entry& e : m) {
        if (e.first == k) return fail("repeated map key");
      }
    } else {
      // The set is filled once, when the 17th key meets a map of 16 entries. From then on each new
      // key is inserted here, so it stays in step with the map.
      if (f.seen.empty()) {
        for (const Entry& e : m) f.seen.insert(e.first);
      }
      if (!f.seen.insert(k).second) return fail("repeated map key");
    }
    f.key = std::move(k);
    f.has_key = true;
    return true;
  }

  bool add(Value v) {
    if (frames_.empty()) {
      root_ = std::move(v);
      has_root_ = true;
      return true;
    }
    Frame& f = frames_.back();
    // Strings and integers in key position never get here; this catches nil, booleans and floats.
    if (f.want_key) return fail("map key that is not a string or an integer");
    if (f.container.is_array()) {
      f.container.as_array().push_back(std::move(v));
      return true;
    }
    if (!f.has_key) return fail("map value without a key");
    f.container.as_map().emplace_back(std::move(f.key), std::move(v));
    f.has_key = false;
    return true;
  }

  bool open(Value container) {
    if (in_key()) return fail("map key that is not a string or an integer");
    // Checked before the push, so at most max_depth_ containers are open at once.
    if (frames_.size() >= max_depth_) return fail("nested too deeply");
    frames_.push_back(Frame{std::move(container)});
    return true;
  }

  bool close() {
    // The frame is popped first so that add finds the parent on top, or no frame at all when this
    // was the root.
    Value v = std::move(frames_.back().container);
    frames_.pop_back();
    return add(std::move(v));
  }

  std::size_t max_depth_;
  std::vector<Frame> frames_;
  Value root_;
  bool has_root_ = false;
  std::string error_;
};

}  // namespace

std::string to_msgpack(const Value& v) {
  std::string out;
  StringSink sink{&out};
  msgpack::packer<StringSink> p(sink);
  pack(p, out, v);
  return out;
}

bool from_msgpack(std::string_view bytes, Value* out, std::string* error,
                  const MsgpackLimits& limits) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (bytes.empty()) return fail("empty input");
  if (bytes.size() > limits.max_bytes) return fail("input too large");
  try {
    Builder b(limits.max_depth);
    std::size_t off = 0;
    bool ok = msgpack::parse(bytes.data(), bytes.size(), off, b);
    if (!ok || !b.done()) return fail(b.error().empty() ? "not MessagePack" : b.error());
    // parse stops after the first value and leaves off just behind it, so anything left over shows
    // up here. Since out is assigned only after this check, a refused input leaves it as it was.
    if (off != bytes.size()) return fail("trailing bytes after the value");
    *out = std::move(b.root());
    return true;
  } catch (const std::exception& e) {
    return fail(std::string("decoder failure: ") + e.what());
  } catch (...) {
    return fail("decoder failure");
  }
}

// Decodes each sequence to its code point and accepts only the shortest form of a real character.
// For C3 A9 the lead gives 3, and (3 << 6) | 0x29 is 0xE9.
bool valid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    // n counts the bytes that follow the lead byte, not the whole sequence.
    std::size_t n;
    std::uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence needs n + 1 bytes from i on. E2 has n = 2, so with only two bytes left it is cut
    // short, and s[i + k] would read past the end.
    if (size - i <= n) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      unsigned char t = s[i + k];
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // The smallest code point that needs n following bytes. C0 80 decodes to 0, below 0x80, and is
    // refused as overlong; ED A0 80 gives 0xD800, a surrogate, and is refused too.
    static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

}  // namespace value
