// What the commit, read and query parts of the document service share: their error
// answers, field paths inside a document's fields and the read rule.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "server/documents.hpp"

namespace server::docs_internal {

extern const std::string DENIED;

// True, with its name, when obj holds a member not in `known`.
bool unknown_member(const json& obj, const std::set<std::string>& known, std::string* name);
Reply bad(const std::string& why, bool stream = false);
Reply unknown(const std::string& name, bool stream = false);

// ---- Field paths ------------------------------------------------------------------------

bool simple_name(const std::string& s);
// "a.b.c" or "__name__"; segments are simple names or `backquoted` names.
bool split_path(const std::string& path, std::vector<std::string>* out);
// The value at a field path of a document's fields; nullptr when absent.
const json* lookup(const json& fields, const std::vector<std::string>& path);
// Sets (or with value == nullptr removes) the field at path, making maps on the way.
void assign(json& fields, const std::vector<std::string>& path, const json* value);
// A mask keeps only the named fields.
json masked(const json& fields, const std::vector<std::vector<std::string>>& mask);

// ---- Rules ------------------------------------------------------------------------------

bool readable(const Caller& who, const DocName& d);

}  // namespace server::docs_internal
