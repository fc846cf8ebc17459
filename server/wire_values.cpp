// Firestore's document model as the wire carries it: typed values (checked, put in stored
// form and ordered) and document names.
#include <cmath>

#include "server/wire.hpp"
#include "value/msgpack.hpp"

namespace server {

// ---- Typed values -----------------------------------------------------------------------

namespace {

bool fail(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

bool reserved_name(std::string_view s) {
  return s.size() >= 4 && s.substr(0, 2) == "__" && s.substr(s.size() - 2) == "__";
}

bool parse_int64(std::string_view s, std::int64_t* out) {
  if (s.empty() || s.size() > 20) return false;
  std::size_t i = 0;
  bool neg = false;
  if (s[0] == '-') {
    neg = true;
    i = 1;
    if (s.size() == 1) return false;
  }
  unsigned long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    unsigned long long next = v * 10 + static_cast<unsigned>(s[i] - '0');
    if (next / 10 != v) return false;
    v = next;
  }
  if (neg) {
    if (v > 9223372036854775808ULL) return false;
    *out = v == 9223372036854775808ULL ? INT64_MIN : -static_cast<std::int64_t>(v);
  } else {
    if (v > 9223372036854775807ULL) return false;
    *out = static_cast<std::int64_t>(v);
  }
  return true;
}

}  // namespace

bool decode_fields(const json& in, json* out, std::string* why, int depth) {
  if (!in.is_object()) return fail(why, "fields must be an object");
  json result = json::object();
  for (auto it = in.begin(); it != in.end(); ++it) {
    const std::string& k = it.key();
    if (k.empty() || k.size() > 1500 || reserved_name(k))
      return fail(why, "Invalid field name \"" + k + "\"");
    json v;
    if (!decode_value(it.value(), &v, why, depth)) return false;
    result[k] = std::move(v);
  }
  *out = std::move(result);
  return true;
}

namespace {

// The compound values, each checked member by member.
bool decode_geo_point(const json& v, json* out, std::string* why) {
  if (!v.is_object()) return fail(why, "Invalid value for geoPointValue");
  double lat = 0, lng = 0;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (!it.value().is_number()) return fail(why, "Invalid value for geoPointValue");
    if (it.key() == "latitude")
      lat = it.value().get<double>();
    else if (it.key() == "longitude")
      lng = it.value().get<double>();
    else
      return fail(why, "Invalid value for geoPointValue");
  }
  if (!(lat >= -90 && lat <= 90 && lng >= -180 && lng <= 180))
    return fail(why, "Invalid value for geoPointValue");
  *out = json{{"geoPointValue", {{"latitude", lat}, {"longitude", lng}}}};
  return true;
}

bool decode_array(const json& v, json* out, std::string* why, int depth) {
  if (!v.is_object()) return fail(why, "Invalid value for arrayValue");
  json values = json::array();
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (it.key() != "values" || !it.value().is_array())
      return fail(why, "Invalid value for arrayValue");
    for (const auto& e : it.value()) {
      json d;
      if (!decode_value(e, &d, why, depth + 1)) return false;
      if (d.contains("arrayValue")) return fail(why, "an array cannot hold an array");
      values.push_back(std::move(d));
    }
  }
  *out = values.empty() ? json{{"arrayValue", json::object()}}
                        : json{{"arrayValue", {{"values", std::move(values)}}}};
  return true;
}

bool decode_map(const json& v, json* out, std::string* why, int depth) {
  if (!v.is_object()) return fail(why, "Invalid value for mapValue");
  json fields = json::object();
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (it.key() != "fields") return fail(why, "Invalid value for mapValue");
    if (!decode_fields(it.value(), &fields, why, depth + 1)) return false;
  }
  *out = fields.empty() ? json{{"mapValue", json::object()}}
                        : json{{"mapValue", {{"fields", std::move(fields)}}}};
  return true;
}

}  // namespace

bool decode_value(const json& in, json* out, std::string* why, int depth) {
  if (depth > MAX_VALUE_DEPTH) return fail(why, "value nested too deeply");
  if (!in.is_object() || in.size() != 1)
    return fail(why, "a value must be an object with exactly one member");
  const std::string& type = in.begin().key();
  const json& v = in.begin().value();
  if (type == "nullValue") {
    if (!v.is_null() && !(v.is_string() && v.get_ref<const std::string&>() == "NULL_VALUE"))
      return fail(why, "Invalid value for nullValue");
    *out = json{{"nullValue", nullptr}};
  } else if (type == "booleanValue") {
    if (!v.is_boolean()) return fail(why, "Invalid value for booleanValue");
    *out = json{{"booleanValue", v}};
  } else if (type == "integerValue") {
    std::int64_t n = 0;
    if (v.is_number_integer() && v.is_number_unsigned() &&
        v.get<std::uint64_t>() > 9223372036854775807ULL)
      return fail(why, "Invalid value for integerValue");
    if (v.is_number_integer())
      n = v.get<std::int64_t>();
    else if (!v.is_string() || !parse_int64(v.get_ref<const std::string&>(), &n))
      return fail(why, "Invalid value for integerValue");
    *out = json{{"integerValue", std::to_string(n)}};
  } else if (type == "doubleValue") {
    if (v.is_number()) {
      *out = json{{"doubleValue", v.get<double>()}};
    } else if (v.is_string()) {
      const auto& s = v.get_ref<const std::string&>();
      if (s != "NaN" && s != "Infinity" && s != "-Infinity")
        return fail(why, "Invalid value for doubleValue");
      *out = json{{"doubleValue", s}};
    } else {
      return fail(why, "Invalid value for doubleValue");
    }
  } else if (type == "timestampValue") {
    std::int64_t us;
    if (!v.is_string() || !parse_time(v.get_ref<const std::string&>(), &us))
      return fail(why, "Invalid value for timestampValue");
    *out = json{{"timestampValue", format_time(us)}};
  } else if (type == "stringValue") {
    if (!v.is_string()) return fail(why, "Invalid value for stringValue");
    *out = json{{"stringValue", v}};
  } else if (type == "bytesValue") {
    std::string bytes;
    if (!v.is_string() || !base64_decode(v.get_ref<const std::string&>(), &bytes))
      return fail(why, "Invalid value for bytesValue");
    *out = json{{"bytesValue", v}};
  } else if (type == "referenceValue") {
    if (!v.is_string() || v.get_ref<const std::string&>().empty())
      return fail(why, "Invalid value for referenceValue");
    *out = json{{"referenceValue", v}};
  } else if (type == "geoPointValue") {
    return decode_geo_point(v, out, why);
  } else if (type == "arrayValue") {
    return decode_array(v, out, why, depth);
  } else if (type == "mapValue") {
    return decode_map(v, out, why, depth);
  } else {
    return fail(why, "Invalid JSON payload received. Unknown name \"" + type + "\"");
  }
  return true;
}

namespace {

int type_rank(const std::string& t) {
  if (t == "nullValue") return 0;
  if (t == "booleanValue") return 1;
  if (t == "integerValue" || t == "doubleValue") return 2;
  if (t == "timestampValue") return 3;
  if (t == "stringValue") return 4;
  if (t == "bytesValue") return 5;
  if (t == "referenceValue") return 6;
  if (t == "geoPointValue") return 7;
  if (t == "arrayValue") return 8;
  return 9;
}

template <typename T>
int cmp(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// NaN sorts below every other number, as in Firestore.
double as_number(const json& v, bool* nan) {
  *nan = false;
  if (v.contains("integerValue")) {
    std::int64_t n = 0;
    parse_int64(v["integerValue"].get_ref<const std::string&>(), &n);
    return static_cast<double>(n);
  }
  const json& d = v["doubleValue"];
  if (d.is_number()) {
    double x = d.get<double>();
    *nan = std::isnan(x);
    return x;
  }
  const auto& s = d.get_ref<const std::string&>();
  if (s == "NaN") {
    *nan = true;
    return 0;
  }
  return s == "Infinity" ? INFINITY : -INFINITY;
}

}  // namespace

int compare_values(const json& a, const json& b) {
  const std::string& ta = a.begin().key();
  const std::string& tb = b.begin().key();
  int ra = type_rank(ta), rb = type_rank(tb);
  if (ra != rb) return cmp(ra, rb);
  const json& va = a.begin().value();
  const json& vb = b.begin().value();
  switch (ra) {
    case 0:
      return 0;
    case 1:
      return cmp(va.get<bool>(), vb.get<bool>());
    case 2: {
      if (ta == "integerValue" && tb == "integerValue") {
        std::int64_t x = 0, y = 0;
        parse_int64(va.get_ref<const std::string&>(), &x);
        parse_int64(vb.get_ref<const std::string&>(), &y);
        return cmp(x, y);
      }
      bool na, nb;
      double x = as_number(a, &na), y = as_number(b, &nb);
      if (na || nb) return cmp(!na, !nb);
      return cmp(x, y);
    }
    case 3:
    case 4:
    case 5:
    case 6:
      return cmp(va.get_ref<const std::string&>(), vb.get_ref<const std::string&>());
    case 7: {
      int c = cmp(va["latitude"].get<double>(), vb["latitude"].get<double>());
      return c ? c : cmp(va["longitude"].get<double>(), vb["longitude"].get<double>());
    }
    case 8: {
      static const json empty = json::array();
      const json& xa = va.contains("values") ? va["values"] : empty;
      const json& xb = vb.contains("values") ? vb["values"] : empty;
      for (std::size_t i = 0; i < xa.size() && i < xb.size(); ++i)
        if (int c = compare_values(xa[i], xb[i])) return c;
      return cmp(xa.size(), xb.size());
    }
    default: {
      static const json empty = json::object();
      const json& fa = va.contains("fields") ? va["fields"] : empty;
      const json& fb = vb.contains("fields") ? vb["fields"] : empty;
      // nlohmann objects iterate in key order, which is Firestore's map order.
      auto ia = fa.begin(), ib = fb.begin();
      for (; ia != fa.end() && ib != fb.end(); ++ia, ++ib) {
        if (int c = cmp(ia.key(), ib.key())) return c;
        if (int c = compare_values(ia.value(), ib.value())) return c;
      }
      return cmp(ia == fa.end() ? 0 : 1, ib == fb.end() ? 0 : 1);
    }
  }
}

// ---- Names ------------------------------------------------------------------------------

std::string database_root(std::string_view project) {
  return "projects/" + std::string(project) + "/databases/(default)/documents";
}

bool valid_utf8(std::string_view s) { return value::valid_utf8(s); }

bool valid_segment(std::string_view s) {
  if (s.empty() || s.size() > 1500 || s == "." || s == ".." || reserved_name(s)) return false;
  for (char c : s)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return valid_utf8(s);
}

bool parse_doc_name(std::string_view name, std::string_view project, DocName* out,
                    std::string* why) {
  std::string root = database_root(project) + "/";
  if (name.substr(0, root.size()) != root)
    return fail(why, "Document name \"" + std::string(name) + "\" lies outside the database.");
  std::string_view rest = name.substr(root.size());
  auto slash = rest.find('/');
  if (slash == std::string_view::npos)
    return fail(why, "Document name \"" + std::string(name) + "\" has no document id.");
  std::string_view coll = rest.substr(0, slash), id = rest.substr(slash + 1);
  if (!valid_segment(coll) || !valid_segment(id))
    return fail(why, "Invalid document name \"" + std::string(name) + "\".");
  out->collection = std::string(coll);
  out->id = std::string(id);
  return true;
}

std::string doc_name(std::string_view project, const DocName& d) {
  return database_root(project) + "/" + d.collection + "/" + d.id;
}

}  // namespace server
