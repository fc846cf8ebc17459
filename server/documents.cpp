/*
 * Reads stored documents for a caller and renders them as Firestore JSON, where a nested map keeps
 * its members under mapValue and then fields. Both read calls parse the name, ask readable, and
 * only then touch the store. Mask strings go through split_path, which turns each into a list of
 * names, and lookup and assign walk the stored tree by such lists. batch_get asks for errors in
 * their stream form, get for the plain one.
 */
#include "server/documents.hpp"

#include <algorithm>
#include <set>

#include "server/documents_fields.hpp"

namespace server {

namespace docs_internal {

const std::string DENIED = "Missing or insufficient permissions.";

bool unknown_member(const json& obj, const std::set<std::string>& known, std::string* name) {
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (!known.count(it.key())) {
      *name = it.key();
      return true;
    }
  return false;
}

Reply bad(const std::string& why, bool stream) { return store_error(400, why, stream); }

Reply unknown(const std::string& name, bool stream) {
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
  // "a.`b.c`" gives the two names a and b.c. An empty path enters the loop once and is refused by
  // simple_name. On false, out may hold the segments read so far.
  out->clear();
  std::size_t i = 0;
  while (i <= path.size()) {
    std::string seg;
    if (i < path.size() && path[i] == '`') {
      ++i;
      bool closed = false;
      while (i < path.size()) {
        // A backslash takes the next character literally, so an escaped backquote does not close
        // the name.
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
    // After a closing backquote only a dot or the end may follow, so "`a`b" is refused.
    if (path[i] != '.') return false;
    ++i;
    if (i == path.size()) return false;
  }
  return !out->empty();
}

// The value at a field path of a document's fields; nullptr when absent.
const json* lookup(const json& fields, const std::vector<std::string>& path) {
  // For the path a, b this goes from the entry a through mapValue and fields to the entry b. The
  // result points into fields, so it holds only while fields is alive and unchanged.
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
    // A value on the way that is not a map is replaced by an empty one: setting a.b where a is an
    // integer drops the integer.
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

// A mask keeps only the named fields.
json masked(const json& fields, const std::vector<std::vector<std::string>>& mask) {
  // With fields a (holding b and c) and d, the mask a.b gives a holding only b. Named fields that
  // are absent are skipped, and an empty mask keeps nothing.
  json out = json::object();
  for (const auto& path : mask)
    if (const json* v = lookup(fields, path)) assign(out, path, v);
  return out;
}

// ---- Rules ------------------------------------------------------------------------------

bool readable(const Caller& who, const DocName& d) {
  // An anonymous caller may read nothing, and a user may not read the requests collection, not
  // even their own entry.
  if (who.kind == Caller::admin) return true;
  if (who.kind != Caller::user) return false;
  return (d.collection == "seats" && d.id == who.uid) || d.collection == "leaderboard";
}

}  // namespace docs_internal

using namespace docs_internal;

json Documents::document_json(const Doc& d) const {
  json out = {{"name", doc_name(project_, {d.collection, d.id})}};
  if (!d.fields.empty()) out["fields"] = d.fields;
  out["createTime"] = format_time(d.create_us);
  out["updateTime"] = format_time(d.update_us);
  return out;
}

// ---- batchGet and GET -------------------------------------------------------------------

namespace {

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
  // Known Firestore options that are not supported get a 501 of their own; other unknown members
  // are a plain 400.
  if (unknown_member(body, {"documents", "mask"}, &name)) {
    if (name == "transaction" || name == "newTransaction" || name == "readTime")
      return store_error(501, "Transactions and read times are not supported.", true);
    return unknown(name, true);
  }
  if (!body.contains("documents") || !body["documents"].is_array())
    return bad("Invalid JSON payload received. \"documents\" must be a list.", true);
  if (body["documents"].size() > 1000) return bad("Too many documents.", true);
  std::vector<std::vector<std::string>> mask;
  // Kept apart from mask being empty: without a mask all fields are returned, with an empty one
  // none are.
  bool has_mask = body.contains("mask");
  if (has_mask && !read_mask(body["mask"], &mask)) return bad("Invalid mask.", true);
  std::vector<DocName> names;
  std::set<std::string> seen;
  // Every name is parsed and checked for access before the first store read, so one bad or
  // forbidden name fails the whole call.
  for (const json& n : body["documents"]) {
    DocName d;
    std::string why;
    if (!n.is_string() || !parse_doc_name(n.get<std::string>(), project_, &d, &why))
      return bad(why.empty() ? "A document name must be a string." : why, true);
    if (!readable(who, d)) return store_error(403, DENIED, true);
    // Duplicates are dropped by full name and the first place is kept: A, B, A is answered as A,
    // B.
    if (seen.insert(doc_name(project_, d)).second) names.push_back(d);
  }
  json out = json::array();
  for (const DocName& d : names) {
    // Documents are read one by one, so entries of one answer may carry different read times.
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
  // Access is judged before existence, so a caller without rights gets the same 403 whether or not
  // the document is there.
  if (!readable(who, d)) return store_error(403, DENIED);
  auto doc = store_.get(d.collection, d.id);
  if (!doc) return store_error(404, "Document \"" + name + "\" not found.");
  return {200, document_json(*doc)};
}

}  // namespace server
