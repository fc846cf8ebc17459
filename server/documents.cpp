#include "server/documents.hpp"

#include <algorithm>
#include <set>

namespace server {

namespace {

const std::string DENIED = "Missing or insufficient permissions.";

bool unknown_member(const json& obj, const std::set<std::string>& known, std::string* name) {
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (!known.count(it.key())) {
      *name = it.key();
      return true;
    }
  return false;
}

Reply bad(const std::string& why, bool stream = false) { return store_error(400, why, stream); }

Reply unknown(const std::string& name, bool stream = false) {
  return bad("Invalid JSON payload received. Unknown name \"" + name + "\": Cannot find field.",
             stream);
}

// ---- Field paths ------------------------------------------------------------------------

bool simple_name(const std::string& s) {
  if (s.empty() || s.size() > 1500) return false;
  if (!(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// "a.b.c" or "__name__"; segments are simple names or `backquoted` names.
bool split_path(const std::string& path, std::vector<std::string>* out) {
  out->clear();
  std::size_t i = 0;
  while (i <= path.size()) {
    std::string seg;
    if (i < path.size() && path[i] == '`') {
      ++i;
      bool closed = false;
      while (i < path.size()) {
        if (path[i] == '\\' && i + 1 < path.size()) {
          seg += path[i + 1];
          i += 2;
        } else if (path[i] == '`') {
          closed = true;
          ++i;
          break;
        } else {
          seg += path[i++];
        }
      }
      if (!closed || seg.empty()) return false;
    } else {
      std::size_t dot = path.find('.', i);
      if (dot == std::string::npos) dot = path.size();
      seg = path.substr(i, dot - i);
      i = dot;
      if (!simple_name(seg)) return false;
    }
    out->push_back(seg);
    if (i == path.size()) break;
    if (path[i] != '.') return false;
    ++i;
    if (i == path.size()) return false;
  }
  return !out->empty();
}

// The value at a field path of a document's fields; nullptr when absent.
const json* lookup(const json& fields, const std::vector<std::string>& path) {
  const json* cur = &fields;
  for (std::size_t i = 0; i < path.size(); ++i) {
    auto it = cur->find(path[i]);
    if (it == cur->end()) return nullptr;
    if (i + 1 == path.size()) return &*it;
    auto m = it->find("mapValue");
    if (m == it->end()) return nullptr;
    auto f = m->find("fields");
    if (f == m->end()) return nullptr;
    cur = &*f;
  }
  return nullptr;
}

// Sets (or with value == nullptr removes) the field at path, making maps on the way.
void assign(json& fields, const std::vector<std::string>& path, const json* value) {
  json* cur = &fields;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    json& slot = (*cur)[path[i]];
    if (!slot.is_object() || !slot.contains("mapValue")) slot = json{{"mapValue", json::object()}};
    json& mv = slot["mapValue"];
    if (!mv.contains("fields")) mv["fields"] = json::object();
    cur = &mv["fields"];
  }
  if (value)
    (*cur)[path.back()] = *value;
  else
    cur->erase(path.back());
}

// ---- Rules ------------------------------------------------------------------------------

bool readable(const Caller& who, const DocName& d) {
  if (who.kind == Caller::admin) return true;
  if (who.kind != Caller::user) return false;
  return (d.collection == "seats" && d.id == who.uid) || d.collection == "leaderboard";
}

// A user's write: the whole request document, its own, with the request's fields only.
bool request_write_allowed(const Caller& who, const DocName& d, const json& write,
                           const json& fields) {
  if (who.kind == Caller::admin) return true;
  if (who.kind != Caller::user) return false;
  if (d.collection != "requests" || d.id != who.uid) return false;
  if (!write.contains("update") || write.contains("updateMask")) return false;
  static const std::map<std::string, std::string> TYPES = {{"pending", "booleanValue"},
                                                           {"google", "booleanValue"},
                                                           {"ticket", "stringValue"},
                                                           {"payload", "stringValue"}};
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    auto t = TYPES.find(it.key());
    if (t == TYPES.end() || !it.value().contains(t->second)) return false;
  }
  if (!fields.contains("ticket") || !fields.contains("payload")) return false;
  if (fields["ticket"]["stringValue"].get_ref<const std::string&>().size() > 64) return false;
  if (fields["payload"]["stringValue"].get_ref<const std::string&>().size() > MAX_PAYLOAD)
    return false;
  // The time of the request is the database's, never the writer's.
  const json* tr = write.contains("updateTransforms") ? &write["updateTransforms"] : nullptr;
  if (!tr || tr->size() != 1) return false;
  const json& t = (*tr)[0];
  return t.value("fieldPath", "") == "updatedAt" &&
         t.value("setToServerValue", "") == "REQUEST_TIME" && t.size() == 2;
}

}  // namespace

json Documents::document_json(const Doc& d) const {
  json out = {{"name", doc_name(project_, {d.collection, d.id})}};
  if (!d.fields.empty()) out["fields"] = d.fields;
  out["createTime"] = format_time(d.create_us);
  out["updateTime"] = format_time(d.update_us);
  return out;
}

// ---- commit -----------------------------------------------------------------------------

namespace {

struct Transform {
  std::vector<std::string> path;
};

struct Write {
  DocName name;
  bool erase = false;
  json fields = json::object();
  bool has_mask = false;
  std::vector<std::vector<std::string>> mask;
  std::vector<Transform> transforms;
  int exists = -1;  // -1 no condition, 0 must not exist, 1 must exist
  std::int64_t update_time = -1;
};

}  // namespace

Reply Documents::commit(const Caller& who, const json& body) {
  std::string name;
  if (!body.is_object()) return bad("Invalid JSON payload received. Expected an object.");
  if (unknown_member(body, {"writes"}, &name)) return unknown(name);
  if (!body.contains("writes") || !body["writes"].is_array())
    return bad("Invalid JSON payload received. \"writes\" must be a list.");
  const json& writes = body["writes"];
  if (writes.size() > MAX_WRITES) return bad("A commit holds at most 500 writes.");
  std::vector<Write> plan;
  for (const json& w : writes) {
    Write p;
    std::string why;
    if (!w.is_object()) return bad("Invalid JSON payload received. A write must be an object.");
    if (unknown_member(w, {"update", "delete", "updateMask", "updateTransforms", "currentDocument"},
                       &name))
      return unknown(name);
    if (w.contains("update") == w.contains("delete"))
      return bad("A write needs exactly one of update and delete.");
    if (w.contains("delete")) {
      if (!w["delete"].is_string()) return bad("Invalid value at 'writes.delete'.");
      if (!parse_doc_name(w["delete"].get<std::string>(), project_, &p.name, &why)) return bad(why);
      if (w.contains("updateMask") || w.contains("updateTransforms"))
        return bad("A delete takes no mask and no transforms.");
      p.erase = true;
    } else {
      const json& u = w["update"];
      if (!u.is_object()) return bad("Invalid value at 'writes.update'.");
      if (unknown_member(u, {"name", "fields", "createTime", "updateTime"}, &name))
        return unknown(name);
      if (!u.contains("name") || !u["name"].is_string()) return bad("A document needs a name.");
      if (!parse_doc_name(u["name"].get<std::string>(), project_, &p.name, &why)) return bad(why);
      if (u.contains("fields") && !decode_fields(u["fields"], &p.fields, &why)) return bad(why);
      if (w.contains("updateMask")) {
        const json& m = w["updateMask"];
        if (!m.is_object() || (m.size() > 0 && (!m.contains("fieldPaths") || m.size() != 1 ||
                                                !m["fieldPaths"].is_array())))
          return bad("Invalid value at 'writes.update_mask'.");
        p.has_mask = true;
        if (m.contains("fieldPaths"))
          for (const json& f : m["fieldPaths"]) {
            std::vector<std::string> path;
            if (!f.is_string() || !split_path(f.get<std::string>(), &path))
              return bad("Invalid field path in the update mask.");
            p.mask.push_back(path);
          }
      }
      if (w.contains("updateTransforms")) {
        if (!w["updateTransforms"].is_array()) return bad("Invalid value at 'update_transforms'.");
        for (const json& t : w["updateTransforms"]) {
          if (!t.is_object()) return bad("Invalid value at 'update_transforms'.");
          if (unknown_member(t, {"fieldPath", "setToServerValue"}, &name)) {
            if (name == "increment" || name == "maximum" || name == "minimum" ||
                name == "appendMissingElements" || name == "removeAllFromArray")
              return store_error(501, "Only the REQUEST_TIME transform is supported.");
            return unknown(name);
          }
          Transform tr;
          if (!t.contains("fieldPath") || !t["fieldPath"].is_string() ||
              !split_path(t["fieldPath"].get<std::string>(), &tr.path))
            return bad("Invalid field path in a transform.");
          if (t.value("setToServerValue", json()) != "REQUEST_TIME")
            return bad("Invalid value at 'set_to_server_value'.");
          p.transforms.push_back(tr);
        }
      }
    }
    if (w.contains("currentDocument")) {
      const json& c = w["currentDocument"];
      if (!c.is_object() || c.size() != 1) return bad("Invalid value at 'current_document'.");
      if (c.contains("exists")) {
        if (!c["exists"].is_boolean()) return bad("Invalid value at 'current_document.exists'.");
        p.exists = c["exists"].get<bool>() ? 1 : 0;
      } else if (c.contains("updateTime")) {
        if (!c["updateTime"].is_string() ||
            !parse_time(c["updateTime"].get<std::string>(), &p.update_time))
          return bad("Invalid value at 'current_document.update_time'.");
      } else {
        return unknown(c.begin().key());
      }
    }
    if (who.kind != Caller::admin && (p.erase || !request_write_allowed(who, p.name, w, p.fields)))
      return store_error(403, DENIED);
    plan.push_back(std::move(p));
  }

  // Documents written whole are put in text form before the transaction, which holds the
  // one writer.
  std::vector<std::string> texts;
  for (const Write& p : plan)
    texts.push_back(!p.erase && !p.has_mask && p.transforms.empty() ? dump(p.fields) : "");
  Reply failure;
  json results = json::array();
  std::int64_t when = 0;
  bool storage = false;
  bool ok = store_.write(
      [&](Txn& t) {
        when = t.time();
        for (std::size_t i = 0; i < plan.size(); ++i) {
          const Write& p = plan[i];
          auto cur = t.times(p.name.collection, p.name.id);
          std::string full = doc_name(project_, p.name);
          if (p.exists == 1 && !cur) {
            failure = store_error(404, "No document to update: " + full);
            return false;
          }
          if (p.exists == 0 && cur) {
            failure = store_error(409, "Document already exists: " + full);
            return false;
          }
          if (p.update_time >= 0 && (!cur || cur->second != p.update_time)) {
            failure = store_error(400,
                                  "the stored version (" +
                                      (cur ? format_time(cur->second) : std::string("none")) +
                                      ") does not match the required base version (" +
                                      format_time(p.update_time) + ")",
                                  false, "FAILED_PRECONDITION");
            return false;
          }
          if (p.erase) {
            if (cur) t.erase(p.name.collection, p.name.id);
            results.push_back(json::object());
            continue;
          }
          json r = {{"updateTime", format_time(when)}};
          std::int64_t created = cur ? cur->first : when;
          if (!texts[i].empty()) {
            t.put_text(p.name.collection, p.name.id, texts[i], created, when);
            results.push_back(r);
            continue;
          }
          Doc d;
          d.collection = p.name.collection;
          d.id = p.name.id;
          if (p.has_mask) {
            auto old = t.get(p.name.collection, p.name.id);
            d.fields = old ? old->fields : json::object();
            for (const auto& path : p.mask) assign(d.fields, path, lookup(p.fields, path));
          } else {
            d.fields = p.fields;
          }
          json tr_results = json::array();
          // REQUEST_TIME has millisecond precision.
          json stamp = {{"timestampValue", format_time(when / 1000 * 1000)}};
          for (const auto& tr : p.transforms) {
            assign(d.fields, tr.path, &stamp);
            tr_results.push_back(stamp);
          }
          d.create_us = created;
          d.update_us = when;
          t.put(d);
          if (!tr_results.empty()) r["transformResults"] = tr_results;
          results.push_back(r);
        }
        return true;
      },
      &storage);
  if (!ok) return storage ? store_error(503, "The datastore is unavailable.") : failure;
  return {200, {{"writeResults", results}, {"commitTime", format_time(when)}}};
}

// ---- batchGet and GET -------------------------------------------------------------------

namespace {

// A mask keeps only the named fields.
json masked(const json& fields, const std::vector<std::vector<std::string>>& mask) {
  json out = json::object();
  for (const auto& path : mask)
    if (const json* v = lookup(fields, path)) assign(out, path, v);
  return out;
}

bool read_mask(const json& m, std::vector<std::vector<std::string>>* out) {
  if (!m.is_object() ||
      (m.size() > 0 && (m.size() != 1 || !m.contains("fieldPaths") || !m["fieldPaths"].is_array())))
    return false;
  if (m.contains("fieldPaths"))
    for (const json& f : m["fieldPaths"]) {
      std::vector<std::string> path;
      if (!f.is_string() || !split_path(f.get<std::string>(), &path)) return false;
      out->push_back(path);
    }
  return true;
}

}  // namespace

Reply Documents::batch_get(const Caller& who, const json& body) {
  std::string name;
  if (!body.is_object()) return bad("Invalid JSON payload received.", true);
  if (unknown_member(body, {"documents", "mask"}, &name)) {
    if (name == "transaction" || name == "newTransaction" || name == "readTime")
      return store_error(501, "Transactions and read times are not supported.", true);
    return unknown(name, true);
  }
  if (!body.contains("documents") || !body["documents"].is_array())
    return bad("Invalid JSON payload received. \"documents\" must be a list.", true);
  if (body["documents"].size() > 1000) return bad("Too many documents.", true);
  std::vector<std::vector<std::string>> mask;
  bool has_mask = body.contains("mask");
  if (has_mask && !read_mask(body["mask"], &mask)) return bad("Invalid mask.", true);
  std::vector<DocName> names;
  std::set<std::string> seen;
  for (const json& n : body["documents"]) {
    DocName d;
    std::string why;
    if (!n.is_string() || !parse_doc_name(n.get<std::string>(), project_, &d, &why))
      return bad(why.empty() ? "A document name must be a string." : why, true);
    if (!readable(who, d)) return store_error(403, DENIED, true);
    if (seen.insert(doc_name(project_, d)).second) names.push_back(d);
  }
  json out = json::array();
  for (const DocName& d : names) {
    auto doc = store_.get(d.collection, d.id);
    std::string read_time = format_time(now_us());
    if (doc) {
      if (has_mask) doc->fields = masked(doc->fields, mask);
      out.push_back({{"found", document_json(*doc)}, {"readTime", read_time}});
    } else {
      out.push_back({{"missing", doc_name(project_, d)}, {"readTime", read_time}});
    }
  }
  return {200, out};
}

Reply Documents::get(const Caller& who, const std::string& name) {
  DocName d;
  std::string why;
  if (!parse_doc_name(name, project_, &d, &why)) return bad(why);
  if (!readable(who, d)) return store_error(403, DENIED);
  auto doc = store_.get(d.collection, d.id);
  if (!doc) return store_error(404, "Document \"" + name + "\" not found.");
  return {200, document_json(*doc)};
}

// ---- runQuery ---------------------------------------------------------------------------

namespace {

struct Filter {
  enum Kind { field, composite, unary };
  Kind kind = field;
  std::vector<std::string> path;  // empty for __name__
  bool by_name = false;
  std::string op;
  json value;
  std::vector<Filter> parts;  // composite
};

bool read_field_ref(const json& j, std::vector<std::string>* path, bool* by_name) {
  if (!j.is_object() || j.size() != 1 || !j.contains("fieldPath") || !j["fieldPath"].is_string())
    return false;
  std::string p = j["fieldPath"].get<std::string>();
  *by_name = p == "__name__";
  if (*by_name) {
    path->clear();
    return true;
  }
  return split_path(p, path);
}

bool read_filter(const json& j, Filter* out, std::string* why, int depth) {
  if (depth > 8 || !j.is_object() || j.size() != 1) {
    *why = "Invalid filter.";
    return false;
  }
  const std::string& k = j.begin().key();
  const json& f = j.begin().value();
  if (!f.is_object()) {
    *why = "Invalid filter.";
    return false;
  }
  if (k == "fieldFilter") {
    static const std::set<std::string> OPS = {
        "LESS_THAN", "LESS_THAN_OR_EQUAL", "GREATER_THAN", "GREATER_THAN_OR_EQUAL", "EQUAL",
        "NOT_EQUAL", "ARRAY_CONTAINS",     "IN",           "ARRAY_CONTAINS_ANY",    "NOT_IN"};
    out->kind = Filter::field;
    if (!f.contains("field") || !read_field_ref(f["field"], &out->path, &out->by_name) ||
        !f.contains("op") || !f["op"].is_string() || !OPS.count(f["op"].get<std::string>()) ||
        !f.contains("value") || f.size() != 3 || !decode_value(f["value"], &out->value, why)) {
      if (why->empty()) *why = "Invalid field filter.";
      return false;
    }
    out->op = f["op"].get<std::string>();
    bool list_op = out->op == "IN" || out->op == "NOT_IN" || out->op == "ARRAY_CONTAINS_ANY";
    if (list_op && !out->value.contains("arrayValue")) {
      *why = "'" + out->op + "' requires an array value.";
      return false;
    }
    if (out->by_name && !out->value.contains("referenceValue") && !list_op) {
      *why = "__name__ filters need a reference value.";
      return false;
    }
    return true;
  }
  if (k == "compositeFilter") {
    out->kind = Filter::composite;
    if (!f.contains("op") || !f["op"].is_string() || (f["op"] != "AND" && f["op"] != "OR") ||
        !f.contains("filters") || !f["filters"].is_array() || f.size() != 2) {
      *why = "Invalid composite filter.";
      return false;
    }
    out->op = f["op"].get<std::string>();
    for (const json& part : f["filters"]) {
      Filter p;
      if (!read_filter(part, &p, why, depth + 1)) return false;
      out->parts.push_back(std::move(p));
    }
    return true;
  }
  if (k == "unaryFilter") {
    out->kind = Filter::unary;
    if (!f.contains("field") || !read_field_ref(f["field"], &out->path, &out->by_name) ||
        !f.contains("op") || !f["op"].is_string() || f.size() != 2) {
      *why = "Invalid unary filter.";
      return false;
    }
    out->op = f["op"].get<std::string>();
    if (out->op != "IS_NULL" && out->op != "IS_NAN" && out->op != "IS_NOT_NULL" &&
        out->op != "IS_NOT_NAN") {
      *why = "Invalid unary filter op.";
      return false;
    }
    return true;
  }
  *why = "Invalid JSON payload received. Unknown name \"" + k + "\".";
  return false;
}

bool is_nan(const json& v) {
  auto d = v.find("doubleValue");
  if (d == v.end()) return false;
  return (d->is_string() && *d == "NaN") || (d->is_number_float() && std::isnan(d->get<double>()));
}

int type_group(const json& v) {
  const std::string& t = v.begin().key();
  if (t == "integerValue" || t == "doubleValue") return 2;
  static const std::vector<std::string> ORDER = {"nullValue",      "booleanValue",  "",
                                                 "timestampValue", "stringValue",   "bytesValue",
                                                 "referenceValue", "geoPointValue", "arrayValue",
                                                 "mapValue"};
  for (std::size_t i = 0; i < ORDER.size(); ++i)
    if (ORDER[i] == t) return static_cast<int>(i);
  return -1;
}

bool matches(const Filter& f, const json& fields, const json& name_value) {
  if (f.kind == Filter::composite) {
    if (f.op == "AND") {
      for (const auto& p : f.parts)
        if (!matches(p, fields, name_value)) return false;
      return true;
    }
    for (const auto& p : f.parts)
      if (matches(p, fields, name_value)) return true;
    return f.parts.empty();
  }
  const json* v = f.by_name ? &name_value : lookup(fields, f.path);
  if (f.kind == Filter::unary) {
    if (!v) return false;
    bool null = v->contains("nullValue");
    if (f.op == "IS_NULL") return null;
    if (f.op == "IS_NOT_NULL") return !null;
    if (f.op == "IS_NAN") return is_nan(*v);
    return !is_nan(*v) && !null;
  }
  if (!v) return false;
  const json& x = f.value;
  static const json empty = json::array();
  auto elements = [](const json& a) -> const json& {
    const json& av = a["arrayValue"];
    return av.contains("values") ? av["values"] : empty;
  };
  if (f.op == "EQUAL") return !is_nan(x) && compare_values(*v, x) == 0;
  if (f.op == "NOT_EQUAL") return !v->contains("nullValue") && compare_values(*v, x) != 0;
  if (f.op == "ARRAY_CONTAINS" || f.op == "ARRAY_CONTAINS_ANY") {
    if (!v->contains("arrayValue")) return false;
    for (const json& e : elements(*v)) {
      if (f.op == "ARRAY_CONTAINS" && compare_values(e, x) == 0) return true;
      if (f.op == "ARRAY_CONTAINS_ANY")
        for (const json& y : elements(x))
          if (compare_values(e, y) == 0) return true;
    }
    return false;
  }
  if (f.op == "IN" || f.op == "NOT_IN") {
    bool found = false;
    for (const json& y : elements(x))
      if (compare_values(*v, y) == 0) found = true;
    return f.op == "IN" ? found : (!found && !v->contains("nullValue"));
  }
  // Range filters match values of the same type group only.
  if (type_group(*v) != type_group(x) || is_nan(*v) || is_nan(x)) return false;
  int c = compare_values(*v, x);
  if (f.op == "LESS_THAN") return c < 0;
  if (f.op == "LESS_THAN_OR_EQUAL") return c <= 0;
  if (f.op == "GREATER_THAN") return c > 0;
  return c >= 0;
}

// Conditions SQLite can test from the stored text before the exact test here.
void prefilters(const Filter& f, std::vector<Prefilter>* out) {
  if (f.kind == Filter::composite) {
    if (f.op == "AND")
      for (const auto& p : f.parts) prefilters(p, out);
    return;
  }
  if (f.kind != Filter::field || f.by_name || f.path.size() != 1) return;
  const std::string& t = f.value.begin().key();
  static const std::map<std::string, std::string> OPS = {{"EQUAL", "="},
                                                         {"LESS_THAN", "<"},
                                                         {"LESS_THAN_OR_EQUAL", "<="},
                                                         {"GREATER_THAN", ">"},
                                                         {"GREATER_THAN_OR_EQUAL", ">="}};
  auto op = OPS.find(f.op);
  if (op == OPS.end() || !simple_name(f.path[0])) return;
  bool eq_ok = f.op == "EQUAL" && (t == "booleanValue" || t == "stringValue");
  bool range_ok = f.op != "EQUAL" && (t == "timestampValue" || t == "stringValue");
  if (eq_ok || range_ok) out->push_back({f.path[0], t, op->second, f.value.begin().value()});
}

struct Order {
  std::vector<std::string> path;
  bool by_name = false;
  bool descending = false;
};

}  // namespace

Reply Documents::run_query(const Caller& who, const std::string& parent, const json& body) {
  std::string name, why;
  if (parent != database_root(project_)) return bad("Queries run on the database root only.", true);
  if (!body.is_object()) return bad("Invalid JSON payload received.", true);
  if (unknown_member(body, {"structuredQuery"}, &name)) {
    if (name == "transaction" || name == "newTransaction" || name == "readTime")
      return store_error(501, "Transactions and read times are not supported.", true);
    return unknown(name, true);
  }
  if (!body.contains("structuredQuery") || !body["structuredQuery"].is_object())
    return bad("A structured query is required.", true);
  const json& q = body["structuredQuery"];
  if (unknown_member(q, {"select", "from", "where", "orderBy", "limit", "offset"}, &name)) {
    if (name == "startAt" || name == "endAt" || name == "findNearest")
      return store_error(501, "Cursors are not supported.", true);
    return unknown(name, true);
  }
  if (!q.contains("from") || !q["from"].is_array() || q["from"].size() != 1 ||
      !q["from"][0].is_object())
    return bad("A query reads exactly one collection.", true);
  const json& from = q["from"][0];
  if (unknown_member(from, {"collectionId", "allDescendants"}, &name)) return unknown(name, true);
  if (!from.contains("collectionId") || !from["collectionId"].is_string() ||
      !valid_segment(from["collectionId"].get<std::string>()))
    return bad("Invalid collection id.", true);
  if (from.contains("allDescendants") &&
      (!from["allDescendants"].is_boolean() || from["allDescendants"].get<bool>()))
    return store_error(501, "Collection group queries are not supported.", true);
  std::string coll = from["collectionId"].get<std::string>();
  std::optional<Filter> where;
  if (q.contains("where")) {
    Filter f;
    if (!read_filter(q["where"], &f, &why, 0)) return bad(why, true);
    where = std::move(f);
  }
  std::vector<Order> order;
  if (q.contains("orderBy")) {
    if (!q["orderBy"].is_array()) return bad("Invalid orderBy.", true);
    for (const json& o : q["orderBy"]) {
      Order ord;
      if (!o.is_object() || !o.contains("field") ||
          unknown_member(o, {"field", "direction"}, &name) ||
          !read_field_ref(o["field"], &ord.path, &ord.by_name))
        return bad("Invalid orderBy.", true);
      std::string dir = o.contains("direction") && o["direction"].is_string()
                            ? o["direction"].get<std::string>()
                            : "ASCENDING";
      if (o.contains("direction") && !o["direction"].is_string())
        return bad("Invalid direction.", true);
      if (dir != "ASCENDING" && dir != "DESCENDING" && dir != "DIRECTION_UNSPECIFIED")
        return bad("Invalid direction.", true);
      ord.descending = dir == "DESCENDING";
      order.push_back(ord);
    }
  }
  // The implicit tie-break: __name__ in the direction of the last order.
  if (order.empty() || !order.back().by_name) {
    Order n;
    n.by_name = true;
    n.descending = !order.empty() && order.back().descending;
    order.push_back(n);
  }
  std::int64_t limit = -1, offset = 0;
  if (q.contains("limit")) {
    const json& l =
        q["limit"].is_object() && q["limit"].contains("value") ? q["limit"]["value"] : q["limit"];
    if (!l.is_number_integer() || l.get<std::int64_t>() < 0) return bad("Invalid limit.", true);
    limit = l.get<std::int64_t>();
  }
  if (q.contains("offset")) {
    if (!q["offset"].is_number_integer() || q["offset"].get<std::int64_t>() < 0)
      return bad("Invalid offset.", true);
    offset = q["offset"].get<std::int64_t>();
  }
  std::vector<std::vector<std::string>> select;
  bool has_select = false;
  if (q.contains("select")) {
    const json& s = q["select"];
    if (!s.is_object() || unknown_member(s, {"fields"}, &name)) return bad("Invalid select.", true);
    has_select = true;
    if (s.contains("fields")) {
      if (!s["fields"].is_array()) return bad("Invalid select.", true);
      for (const json& f : s["fields"]) {
        std::vector<std::string> path;
        bool by_name;
        if (!read_field_ref(f, &path, &by_name)) return bad("Invalid select.", true);
        if (!by_name) select.push_back(path);
      }
    }
  }
  // Rules are not filters: a query that could return a document the caller may not read
  // fails whole.
  if (who.kind != Caller::admin && (who.kind != Caller::user || coll != "leaderboard"))
    return store_error(403, DENIED, true);

  std::vector<Prefilter> pre;
  if (where) prefilters(*where, &pre);
  std::vector<Doc> docs = store_.scan(coll, pre);
  struct Row {
    Doc* doc;
    json name;
  };
  std::vector<Row> rows;
  for (Doc& d : docs) {
    json nv = {{"referenceValue", doc_name(project_, {d.collection, d.id})}};
    if (where && !matches(*where, d.fields, nv)) continue;
    bool has_all = true;
    for (const auto& o : order)
      if (!o.by_name && !lookup(d.fields, o.path)) has_all = false;
    if (has_all) rows.push_back({&d, std::move(nv)});
  }
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    for (const auto& o : order) {
      int c = o.by_name
                  ? compare_values(a.name, b.name)
                  : compare_values(*lookup(a.doc->fields, o.path), *lookup(b.doc->fields, o.path));
      if (c != 0) return o.descending ? c > 0 : c < 0;
    }
    return false;
  });
  json out = json::array();
  std::string read_time = format_time(now_us());
  std::int64_t i = 0, n = 0;
  for (const Row& r : rows) {
    if (i++ < offset) continue;
    if (limit >= 0 && n >= limit) break;
    ++n;
    Doc d = *r.doc;
    if (has_select) d.fields = masked(d.fields, select);
    out.push_back({{"document", document_json(d)}, {"readTime", read_time}});
  }
  if (out.empty()) {
    json only = {{"readTime", read_time}};
    if (offset > 0) only["skippedResults"] = std::min<std::int64_t>(offset, rows.size());
    out.push_back(only);
  }
  return {200, out};
}

}  // namespace server
