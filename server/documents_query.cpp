// runQuery of the document service: structured queries over one collection, with SQLite
// narrowing the rows by what it can test from the stored text.
#include <algorithm>
#include <cmath>
#include <optional>

#include "server/documents.hpp"
#include "server/documents_fields.hpp"

namespace server {

using namespace docs_internal;

namespace {

// A node of the filter tree. A field filter uses path or by_name, op and value; a unary one has no
// value; a composite one uses just op and parts.
struct Filter {
  enum Kind { field, composite, unary };
  Kind kind = field;
  std::vector<std::string> path;  // empty for __name__
  bool by_name = false;
  std::string op;
  json value;
  std::vector<Filter> parts;  // composite
};

// __name__ leaves the path empty and sets by_name, so callers must test by_name before they look
// the path up.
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

// Parses a filter by recursion, starting from depth 0. Depth 8 is still accepted, so a field
// filter may sit inside eight composites but not nine. The bound also limits the recursion of
// matches and prefilters, which walk the same tree.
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
    // The size test, after the three members are known to be present, rules out extra ones.
    // decode_value runs last and may set its own reason; the general message is used when it left
    // none.
    if (!f.contains("field") || !read_field_ref(f["field"], &out->path, &out->by_name) ||
        !f.contains("op") || !f["op"].is_string() || !OPS.count(f["op"].get<std::string>()) ||
        !f.contains("value") || f.size() != 3 || !decode_value(f["value"], &out->value, why)) {
      if (why->empty()) *why = "Invalid field filter.";
      return false;
    }
    out->op = f["op"].get<std::string>();
    bool list_op = out->op == "IN" || out->op == "NOT_IN" || out->op == "ARRAY_CONTAINS_ANY";
    // matches reads arrayValue from the operand of these operators without testing for it, so it
    // has to be proved here.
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
    // An empty list of filters is accepted, and matches lets every document through it for AND and
    // OR alike.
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

// A NaN can arrive as the string "NaN", since JSON has no number for it, or be held as a float.
bool is_nan(const json& v) {
  auto d = v.find("doubleValue");
  if (d == v.end()) return false;
  return (d->is_string() && *d == "NaN") || (d->is_number_float() && std::isnan(d->get<double>()));
}

// Gives the type's place in the order of types, used by matches to see whether two values may be
// compared by range. Integers and doubles share group 2, whose slot in ORDER is only held open, so
// timestampValue gives 3. An unlisted type gives -1.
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

// The exact test that decides whether a scanned document belongs to the result. name_value is the
// document's full name as a reference value, used in place of a field when by_name is set.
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
  // A missing field matches no operator, negative ones included: a document without the field a is
  // not returned for a NOT_EQUAL 1.
  if (!v) return false;
  const json& x = f.value;
  // Static because elements returns a reference, which would dangle if it pointed to a temporary.
  // It stands in for arrays sent without a values member.
  static const json empty = json::array();
  auto elements = [](const json& a) -> const json& {
    const json& av = a["arrayValue"];
    return av.contains("values") ? av["values"] : empty;
  };
  // A NaN operand equals nothing, not even a stored NaN. NOT_EQUAL leaves out documents whose
  // value is null.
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
    // NOT_IN also leaves out null values: against the list 1, 2 a stored 3 matches, while a stored
    // null does not.
    return f.op == "IN" ? found : (!found && !v->contains("nullValue"));
  }
  // Range filters match values of the same type group only.
  if (type_group(*v) != type_group(x) || is_nan(*v) || is_nan(x)) return false;
  int c = compare_values(*v, x);
  if (f.op == "LESS_THAN") return c < 0;
  if (f.op == "LESS_THAN_OR_EQUAL") return c <= 0;
  if (f.op == "GREATER_THAN") return c > 0;
  // Only GREATER_THAN_OR_EQUAL can be left here, because read_filter refuses unknown operators and
  // the others have returned above.
  return c >= 0;
}

// Conditions SQLite can test from the stored text before the exact test here.
void prefilters(const Filter& f, std::vector<Prefilter>* out) {
  // The parts of an AND must all hold, so each may narrow the scan by itself. A document can fail
  // one branch of an OR and pass another, so an OR adds nothing. Leaving a condition out costs
  // time only, as matches tests the rows again; one that is too strict would lose results.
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
  // A prefilter names a single type, while integers and doubles share a group in matches, so
  // number conditions are not passed on.
  bool eq_ok = f.op == "EQUAL" && (t == "booleanValue" || t == "stringValue");
  bool range_ok = f.op != "EQUAL" && (t == "timestampValue" || t == "stringValue");
  // For state EQUAL the string open this adds state, stringValue, = and open.
  if (eq_ok || range_ok) out->push_back({f.path[0], t, op->second, f.value.begin().value()});
}

struct Order {
  std::vector<std::string> path;
  bool by_name = false;
  bool descending = false;
};

// A structured query as read from its body.
struct Query {
  std::string coll;
  std::optional<Filter> where;
  std::vector<Order> order;
  // A limit of -1 means none was given; 0 is a valid limit that returns no documents.
  std::int64_t limit = -1, offset = 0;
  std::vector<std::vector<std::string>> select;
  // Needed because a select naming only __name__ leaves the list empty and must still strip the
  // fields.
  bool has_select = false;
};

// The fields a select keeps (__name__ is always kept).
bool read_select(const json& s, std::vector<std::vector<std::string>>* out) {
  std::string name;
  if (!s.is_object() || unknown_member(s, {"fields"}, &name)) return false;
  if (s.contains("fields")) {
    if (!s["fields"].is_array()) return false;
    for (const json& f : s["fields"]) {
      std::vector<std::string> path;
      // read_field_ref sets this before it returns true, and it is not read otherwise.
      bool by_name;
      if (!read_field_ref(f, &path, &by_name)) return false;
      if (!by_name) out->push_back(path);
    }
  }
  return true;
}

// The body's query; the refusal, if any.
std::optional<Reply> read_query(const json& body, Query* out) {
  // The true passed to the error helpers here and in run_query asks for the stream form of the
  // answer.
  std::string name, why;
  if (!body.is_object()) return bad("Invalid JSON payload received.", true);
  if (unknown_member(body, {"structuredQuery"}, &name)) {
    // Members that the service recognises but does not support answer 501 instead of being called
    // unknown.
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
  // An explicit false is accepted, as it asks for the same thing as leaving the member out.
  if (from.contains("allDescendants") &&
      (!from["allDescendants"].is_boolean() || from["allDescendants"].get<bool>()))
    return store_error(501, "Collection group queries are not supported.", true);
  out->coll = from["collectionId"].get<std::string>();
  if (q.contains("where")) {
    Filter f;
    if (!read_filter(q["where"], &f, &why, 0)) return bad(why, true);
    out->where = std::move(f);
  }
  if (q.contains("orderBy")) {
    if (!q["orderBy"].is_array()) return bad("Invalid orderBy.", true);
    for (const json& o : q["orderBy"]) {
      Order ord;
      if (!o.is_object() || !o.contains("field") ||
          unknown_member(o, {"field", "direction"}, &name) ||
          !read_field_ref(o["field"], &ord.path, &ord.by_name))
        return bad("Invalid orderBy.", true);
      // A direction that is not a string takes the default here for a moment and is refused by the
      // next test.
      std::string dir = o.contains("direction") && o["direction"].is_string()
                            ? o["direction"].get<std::string>()
                            : "ASCENDING";
      if (o.contains("direction") && !o["direction"].is_string())
        return bad("Invalid direction.", true);
      if (dir != "ASCENDING" && dir != "DESCENDING" && dir != "DIRECTION_UNSPECIFIED")
        return bad("Invalid direction.", true);
      // DIRECTION_UNSPECIFIED therefore sorts ascending.
      ord.descending = dir == "DESCENDING";
      out->order.push_back(ord);
    }
  }
  // The implicit tie-break: __name__ in the direction of the last order.
  if (out->order.empty() || !out->order.back().by_name) {
    // Ordering by score descending adds __name__ descending, and no order at all gives __name__
    // ascending. Names are unique within the collection, so no ties remain and pages taken with
    // offset and limit do not depend on the scan's order.
    Order n;
    n.by_name = true;
    n.descending = !out->order.empty() && out->order.back().descending;
    out->order.push_back(n);
  }
  if (q.contains("limit")) {
    // The limit may be a bare integer or an object that wraps it in value.
    const json& l =
        q["limit"].is_object() && q["limit"].contains("value") ? q["limit"]["value"] : q["limit"];
    if (!l.is_number_integer() || l.get<std::int64_t>() < 0) return bad("Invalid limit.", true);
    out->limit = l.get<std::int64_t>();
  }
  if (q.contains("offset")) {
    if (!q["offset"].is_number_integer() || q["offset"].get<std::int64_t>() < 0)
      return bad("Invalid offset.", true);
    out->offset = q["offset"].get<std::int64_t>();
  }
  if (q.contains("select")) {
    if (!read_select(q["select"], &out->select)) return bad("Invalid select.", true);
    out->has_select = true;
  }
  return std::nullopt;
}

}  // namespace

// Reads the query, applies the read rule, then narrows in stages: SQLite's scan, the exact filter,
// the presence of the order fields, the sort, and last the offset, limit and select. Errors and
// results alike take the stream form.
Reply Documents::run_query(const Caller& who, const std::string& parent, const json& body) {
  if (parent != database_root(project_)) return bad("Queries run on the database root only.", true);
  Query query;
  if (auto refused = read_query(body, &query)) return *refused;
  const std::string& coll = query.coll;
  const std::optional<Filter>& where = query.where;
  const std::vector<Order>& order = query.order;
  // Rules are not filters: a query that could return a document the caller may not read
  // fails whole.
  if (who.kind != Caller::admin && (who.kind != Caller::user || coll != "leaderboard"))
    return store_error(403, DENIED, true);

  std::vector<Prefilter> pre;
  if (where) prefilters(*where, &pre);
  // The rows below point into this vector, so it must not be changed while they are in use.
  std::vector<Doc> docs = store_.scan(coll, pre);
  struct Row {
    Doc* doc;
    json name;
  };
  std::vector<Row> rows;
  for (Doc& d : docs) {
    json nv = {{"referenceValue", doc_name(project_, {d.collection, d.id})}};
    if (where && !matches(*where, d.fields, nv)) continue;
    // A document lacking a field that the query orders by is left out of the result. The sort
    // relies on this, since it dereferences each lookup without a test.
    bool has_all = true;
    for (const auto& o : order)
      if (!o.by_name && !lookup(d.fields, o.path)) has_all = false;
    if (has_all) rows.push_back({&d, std::move(nv)});
  }
  // The first order whose values differ decides. Equal values go on to the next order and never
  // count as less, in either direction, as the sort requires.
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
    // With offset 2 and limit 3 over ten rows, the first two are skipped, the next three are
    // returned and the loop stops at the sixth.
    if (i++ < query.offset) continue;
    if (query.limit >= 0 && n >= query.limit) break;
    ++n;
    // The select works on a copy and after the sort, so a query can filter and order by fields
    // that it does not return.
    Doc d = *r.doc;
    if (query.has_select) d.fields = masked(d.fields, query.select);
    out.push_back({{"document", document_json(d)}, {"readTime", read_time}});
  }
  // An empty result still carries one element with the read time. The skipped count is capped by
  // the rows found: offset 5 over three rows reports 3.
  if (out.empty()) {
    json only = {{"readTime", read_time}};
    if (query.offset > 0)
      only["skippedResults"] = std::min<std::int64_t>(query.offset, rows.size());
    out.push_back(only);
  }
  return {200, out};
}

}  // namespace server
