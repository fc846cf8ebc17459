// The commit of the document service: a body's writes checked against the rules, then
// applied in one transaction under their preconditions.
#include <optional>

#include "server/documents.hpp"
#include "server/documents_fields.hpp"

namespace server {

using namespace docs_internal;

namespace {

// A user's write: the whole request document, its own, with the request's fields only.
bool request_write_allowed(const Caller& who, const DocName& d, const json& write,
                           const json& fields) {
  if (who.kind == Caller::admin) return true;
  if (who.kind != Caller::user) return false;
  // A user can write one document only, the one in requests whose id is their own uid. For uid u1,
  // requests/u1 passes this line and requests/u2 does not.
  if (d.collection != "requests" || d.id != who.uid) return false;
  // Without a mask the write replaces the stored document, so the fields checked below are all it
  // will hold besides the transform's. A mask would merge with old fields that this check never
  // sees.
  if (!write.contains("update") || write.contains("updateMask")) return false;
  static const std::map<std::string, std::string> TYPES = {{"pending", "booleanValue"},
                                                           {"google", "booleanValue"},
                                                           {"ticket", "stringValue"},
                                                           {"payload", "stringValue"}};
  // Each decoded value is an object keyed by its type, so this tests both the name and the type. A
  // plain updatedAt field is refused here because it is not in TYPES; pending and google may be
  // missing.
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    auto t = TYPES.find(it.key());
    if (t == TYPES.end() || !it.value().contains(t->second)) return false;
  }
  if (!fields.contains("ticket") || !fields.contains("payload")) return false;
  // size() counts bytes, not characters. The loop above has proved that the stringValue member
  // exists, which matters because operator[] on a const json must not be given a missing key.
  if (fields["ticket"]["stringValue"].get_ref<const std::string&>().size() > 64) return false;
  if (fields["payload"]["stringValue"].get_ref<const std::string&>().size() > MAX_PAYLOAD)
    return false;
  // The time of the request is the database's, never the writer's.
  const json* tr = write.contains("updateTransforms") ? &write["updateTransforms"] : nullptr;
  if (!tr || tr->size() != 1) return false;
  // read_write has already refused anything but an array of objects with string paths here, so
  // value() can be called without a type error.
  const json& t = (*tr)[0];
  return t.value("fieldPath", "") == "updatedAt" &&
         t.value("setToServerValue", "") == "REQUEST_TIME" && t.size() == 2;
}

struct Transform {
  std::vector<std::string> path;
};

// read_write fills one of these per write and apply_write carries it out. At most one of exists
// and update_time is set, since currentDocument may hold a single member.
struct Write {
  DocName name;
  bool erase = false;
  json fields = json::object();
  // Kept apart from mask because an empty mask differs from none: with no mask the document is
  // replaced, with an empty one all its old fields stay.
  bool has_mask = false;
  std::vector<std::vector<std::string>> mask;
  std::vector<Transform> transforms;
  int exists = -1;  // -1 no condition, 0 must not exist, 1 must exist
  std::int64_t update_time = -1;
};

// One write of a commit body, read and checked against the rules; the refusal, if any.
std::optional<Reply> read_write(const Caller& who, const std::string& project, const json& w,
                                Write* p) {
  // The write is filled in as the checks go, so after a refusal p may be half filled; commit
  // returns at once and drops it.
  std::string name, why;
  if (!w.is_object()) return bad("Invalid JSON payload received. A write must be an object.");
  if (unknown_member(w, {"update", "delete", "updateMask", "updateTransforms", "currentDocument"},
                     &name))
    return unknown(name);
  // Equal answers mean both members are present or neither is, and both cases are refused.
  if (w.contains("update") == w.contains("delete"))
    return bad("A write needs exactly one of update and delete.");
  if (w.contains("delete")) {
    if (!w["delete"].is_string()) return bad("Invalid value at 'writes.delete'.");
    if (!parse_doc_name(w["delete"].get<std::string>(), project, &p->name, &why)) return bad(why);
    if (w.contains("updateMask") || w.contains("updateTransforms"))
      return bad("A delete takes no mask and no transforms.");
    p->erase = true;
  } else {
    const json& u = w["update"];
    if (!u.is_object()) return bad("Invalid value at 'writes.update'.");
    if (unknown_member(u, {"name", "fields", "createTime", "updateTime"}, &name))
      return unknown(name);
    if (!u.contains("name") || !u["name"].is_string()) return bad("A document needs a name.");
    if (!parse_doc_name(u["name"].get<std::string>(), project, &p->name, &why)) return bad(why);
    if (u.contains("fields") && !decode_fields(u["fields"], &p->fields, &why)) return bad(why);
    if (w.contains("updateMask")) {
      const json& m = w["updateMask"];
      // An empty object is accepted as a mask and ends up the same as an empty fieldPaths list.
      if (!m.is_object() || (m.size() > 0 && (!m.contains("fieldPaths") || m.size() != 1 ||
                                              !m["fieldPaths"].is_array())))
        return bad("Invalid value at 'writes.update_mask'.");
      p->has_mask = true;
      if (m.contains("fieldPaths"))
        for (const json& f : m["fieldPaths"]) {
          std::vector<std::string> path;
          if (!f.is_string() || !split_path(f.get<std::string>(), &path))
            return bad("Invalid field path in the update mask.");
          p->mask.push_back(path);
        }
    }
    if (w.contains("updateTransforms")) {
      if (!w["updateTransforms"].is_array()) return bad("Invalid value at 'update_transforms'.");
      for (const json& t : w["updateTransforms"]) {
        if (!t.is_object()) return bad("Invalid value at 'update_transforms'.");
        if (unknown_member(t, {"fieldPath", "setToServerValue"}, &name)) {
          // These transforms get a 501 of their own, so that a client can tell them from a
          // misspelt member.
          if (name == "increment" || name == "maximum" || name == "minimum" ||
              name == "appendMissingElements" || name == "removeAllFromArray")
            return store_error(501, "Only the REQUEST_TIME transform is supported.");
          return unknown(name);
        }
        Transform tr;
        if (!t.contains("fieldPath") || !t["fieldPath"].is_string() ||
            !split_path(t["fieldPath"].get<std::string>(), &tr.path))
          return bad("Invalid field path in a transform.");
        // The json default makes a missing member compare as null, and lets a value that is not a
        // string be refused here instead of throwing.
        if (t.value("setToServerValue", json()) != "REQUEST_TIME")
          return bad("Invalid value at 'set_to_server_value'.");
        p->transforms.push_back(tr);
      }
    }
  }
  if (w.contains("currentDocument")) {
    const json& c = w["currentDocument"];
    if (!c.is_object() || c.size() != 1) return bad("Invalid value at 'current_document'.");
    if (c.contains("exists")) {
      if (!c["exists"].is_boolean()) return bad("Invalid value at 'current_document.exists'.");
      p->exists = c["exists"].get<bool>() ? 1 : 0;
    } else if (c.contains("updateTime")) {
      if (!c["updateTime"].is_string() ||
          !parse_time(c["updateTime"].get<std::string>(), &p->update_time))
        return bad("Invalid value at 'current_document.update_time'.");
    } else {
      return unknown(c.begin().key());
    }
  }
  // The rules come last because they need the parsed name and decoded fields, so a malformed write
  // gets its own error before any 403. Deletes are for the admin only.
  if (who.kind != Caller::admin && (p->erase || !request_write_allowed(who, p->name, w, p->fields)))
    return store_error(403, DENIED);
  return std::nullopt;
}

// One checked write inside the transaction; false, with the failure, when its
// precondition does not hold.
bool apply_write(Txn& t, const Write& p, const std::string& text, const std::string& project,
                 std::int64_t when, json* results, Reply* failure) {
  // The pair holds the create time first and the update time second; it is empty when the document
  // does not exist.
  auto cur = t.times(p.name.collection, p.name.id);
  std::string full = doc_name(project, p.name);
  if (p.exists == 1 && !cur) {
    *failure = store_error(404, "No document to update: " + full);
    return false;
  }
  if (p.exists == 0 && cur) {
    *failure = store_error(409, "Document already exists: " + full);
    return false;
  }
  // A missing document fails this condition too, and the message then gives its version as none.
  if (p.update_time >= 0 && (!cur || cur->second != p.update_time)) {
    *failure = store_error(
        400,
        "the stored version (" + (cur ? format_time(cur->second) : std::string("none")) +
            ") does not match the required base version (" + format_time(p.update_time) + ")",
        false, "FAILED_PRECONDITION");
    return false;
  }
  // Deleting a missing document succeeds unless a precondition forbids it. The empty result keeps
  // the results in step with the writes.
  if (p.erase) {
    if (cur) t.erase(p.name.collection, p.name.id);
    results->push_back(json::object());
    return true;
  }
  json r = {{"updateTime", format_time(when)}};
  // Rewriting an existing document keeps its first create time.
  std::int64_t created = cur ? cur->first : when;
  // Text serialized by commit is stored as it is. A document without fields still dumps to {}, so
  // it takes this path as well.
  if (!text.empty()) {
    t.put_text(p.name.collection, p.name.id, text, created, when);
    results->push_back(r);
    return true;
  }
  Doc d;
  d.collection = p.name.collection;
  d.id = p.name.id;
  if (p.has_mask) {
    auto old = t.get(p.name.collection, p.name.id);
    d.fields = old ? old->fields : json::object();
    // A masked path missing from the update is removed. With old fields a=1, b=2, an update of a=5
    // and a mask of a and b, a becomes 5 and b goes.
    for (const auto& path : p.mask) assign(d.fields, path, lookup(p.fields, path));
  } else {
    d.fields = p.fields;
  }
  json tr_results = json::array();
  // REQUEST_TIME has millisecond precision.
  json stamp = {{"timestampValue", format_time(when / 1000 * 1000)}};
  // Transforms run after the fields are in place, so a stamp replaces any value sent for the same
  // path. For when = 1700000000123456 the stamp holds 1700000000123000, while updateTime keeps the
  // microseconds.
  for (const auto& tr : p.transforms) {
    assign(d.fields, tr.path, &stamp);
    tr_results.push_back(stamp);
  }
  d.create_us = created;
  d.update_us = when;
  t.put(d);
  if (!tr_results.empty()) r["transformResults"] = tr_results;
  results->push_back(r);
  return true;
}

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
  // Every write is read before the transaction opens, so a refusal of the third leaves the first
  // two unapplied.
  for (const json& w : writes) {
    Write p;
    if (auto refused = read_write(who, project_, w, &p)) return *refused;
    plan.push_back(std::move(p));
  }

  // Documents written whole are put in text form before the transaction, which holds the
  // one writer.
  std::vector<std::string> texts;
  // One entry is pushed per write so that texts[i] belongs to plan[i]. Masked writes need the old
  // fields and transforms need the commit time, so neither can be serialized yet.
  for (const Write& p : plan)
    texts.push_back(!p.erase && !p.has_mask && p.transforms.empty() ? dump(p.fields) : "");
  Reply failure;
  json results = json::array();
  std::int64_t when = 0;
  bool storage = false;
  bool ok = store_.write(
      [&](Txn& t) {
        // One time serves the whole commit, so every updateTime equals commitTime. An empty list
        // of writes still gets its time here.
        when = t.time();
        for (std::size_t i = 0; i < plan.size(); ++i)
          if (!apply_write(t, plan[i], texts[i], project_, when, &results, &failure)) return false;
        return true;
      },
      &storage);
  // The storage flag tells a failing store from a precondition that did not hold; in the second
  // case apply_write has filled failure.
  if (!ok) return storage ? store_error(503, "The datastore is unavailable.") : failure;
  return {200, {{"writeResults", results}, {"commitTime", format_time(when)}}};
}

}  // namespace server
