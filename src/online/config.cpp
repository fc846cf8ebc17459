/*
 * Turns the JSON config into an OnlineConfig and decides which addresses the client may talk to.
 * config_path() picks the file, load_config() reads it and parse_config() checks it. A failure
 * comes back as a sentence in problem, so callers still get an object. The base addresses have to
 * pass allowed_url(), which lets plain http through only for loopback or a host that the config
 * itself lists.
 */
#include "online/config.hpp"

#include <arpa/inet.h>

#include <cstdlib>

#include "persistence/files.hpp"
#ifdef VANTREL_ONLINE_DATA_ROOT
#include "platform/assets.hpp"
#endif
#include "value/json.hpp"

namespace online {

using value::Value;

namespace {

std::string chosen_path;  // from the command line; set once at start-up

// "scheme://host[:port]/..." -> scheme and host (brackets kept off IPv6 literals).
bool split_url(std::string_view url, std::string* scheme, std::string* host) {
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos) return false;
  *scheme = std::string(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 3);
  const std::size_t end = rest.find_first_of("/?#");
  // Without a delimiter end is npos, and substr takes all of rest.
  std::string_view authority = rest.substr(0, end);
  if (authority.find('@') != std::string_view::npos) return false;  // no credentials in URLs
  if (!authority.empty() && authority[0] == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    *host = std::string(authority.substr(1, close - 1));
  } else {
    *host = std::string(authority.substr(0, authority.find(':')));
  }
  for (char& c : *host) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return !host->empty();
}

bool loopback(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  in_addr a;  // a numeric IPv4 address in 127.0.0.0/8, not a name that starts with "127."
  return inet_pton(AF_INET, host.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

}  // namespace

// The host arrives here in lower case and is compared exactly, so local_hosts must be lower-case
// too, as parse_config() makes them.
bool allowed_url(std::string_view url, const std::vector<std::string>& local_hosts) {
  std::string scheme, host;
  if (!split_url(url, &scheme, &host)) return false;
  if (scheme == "https") return true;
  if (scheme != "http") return false;
  if (loopback(host)) return true;
  for (const std::string& h : local_hosts)
    if (h == host) return true;
  return false;
}

OnlineConfig parse_config(std::string_view text) {
  OnlineConfig c;
  Value v;
  if (!value::from_json(text, &v) || !v.is_map()) {
    c.problem = "the online config is not a JSON object";
    return c;
  }
  // Kept whole, because sign_in() hands the map on to the browser relay.
  c.map = v;
  const std::string* project = v.get_string("projectId");
  const std::string* key = v.get_string("apiKey");
  if (!project || project->empty() || !key || key->empty()) {
    c.problem = "the online config lacks projectId or apiKey";
    return c;
  }
  // The project id becomes part of every document path: keep it to the characters Firebase
  // allows, so a config cannot reach other paths.
  for (char ch : *project) {
    if (!((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-')) {
      c.problem = "the online config's projectId is not a project id";
      return c;
    }
  }
  c.project_id = *project;
  c.api_key = *key;
  // Read before the base addresses, whose check needs the list. Entries that are not strings are
  // skipped.
  if (const Value* hosts = v.find("localNetworkHosts"); hosts && hosts->is_array()) {
    for (const Value& h : hosts->as_array()) {
      if (!h.is_string()) continue;
      std::string lower = h.as_string();
      for (char& ch : lower) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
      c.local_hosts.push_back(lower);
    }
  }
  struct Base {
    const char* key;
    std::string* out;
  } bases[] = {{"identityToolkitUrl", &c.identity_toolkit},
               {"secureTokenUrl", &c.secure_token},
               {"firestoreUrl", &c.firestore}};
  for (const Base& b : bases) {
    const std::string* url = v.get_string(b.key);
    // The client appends paths such as "v1/token?key=", so a base has to end in '/', and a '?' or
    // '#' inside it would turn them into part of a query or fragment.
    if (!url || url->empty() || url->back() != '/' ||
        url->find_first_of("?# \r\n") != std::string::npos) {
      c.problem = std::string("the online config's ") + b.key + " is missing or not a base address";
      return c;
    }
    if (!allowed_url(*url, c.local_hosts)) {
      c.problem = std::string("the online config's ") + b.key +
                  " must use https (plain http only to this machine or a listed local host)";
      return c;
    }
    *b.out = *url;
  }
  return c;
}

OnlineConfig load_config(const std::string& path) {
  persistence::PosixFiles files;
  std::string text;
  switch (files.read(path, 64 * 1024, &text)) {
    case persistence::ReadStatus::Ok:
      return parse_config(text);
    case persistence::ReadStatus::Missing: {
      OnlineConfig c;
      c.problem = "the online config " + path + " was not found";
      return c;
    }
    default: {
      OnlineConfig c;
      c.problem = "the online config " + path + " could not be read";
      return c;
    }
  }
}

void set_config_path(std::string path) { chosen_path = std::move(path); }

std::string asset_dir() {
#ifdef VANTREL_ONLINE_DATA_ROOT
  return platform::data_path("assets/online");
#else
  return VANTREL_ONLINE_ASSET_DIR;
#endif
}

std::string config_path() {
  // The first match wins: the path that was set, then a non-empty environment variable, then the
  // file in the asset directory.
  if (!chosen_path.empty()) return chosen_path;
  if (const char* env = std::getenv("VANTREL_ONLINE_CONFIG"); env && *env) return env;
  return asset_dir() + "/firebase_config.json";
}

}  // namespace online
